#!/usr/bin/env python3
"""Installs the build into a temporary prefix and checks what a desktop needs of it.

    install_test.py BUILD_DIR

The programs and the help page land where the program and the desktop look for them, the
menu entry is valid (desktop-file-validate, when installed) and names the .zkr type, the mime
package maps *.zkr to that type (update-mime-database, when installed, accepts it), and the
icon is an SVG document. Exit status 1 and one line per fault otherwise.
"""

import configparser
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

MIME_TYPE = "application/x-zakrista-address-data"
MIME_NS = "{http://www.freedesktop.org/standards/shared-mime-info}"


def main():
    build = sys.argv[1]
    faults = []
    with tempfile.TemporaryDirectory(prefix="zk-install-") as prefix:
        env = dict(os.environ)
        env.pop("DESTDIR", None)
        run = subprocess.run(["cmake", "--install", build, "--prefix", prefix],
                             capture_output=True, text=True, env=env)
        if run.returncode != 0:
            print("cmake --install failed:\n" + run.stdout + run.stderr)
            return 1

        def path(*parts):
            return os.path.join(prefix, *parts)

        for program in ("zakrista", "zakrista-cli"):
            if not os.access(path("bin", program), os.X_OK):
                faults.append("bin/%s is missing or not executable" % program)
        help_page = path("share", "zakrista", "zakrista.html")
        if not os.path.isfile(help_page) or "<html" not in open(help_page, encoding="utf-8",
                                                               errors="replace").read().lower():
            faults.append("share/zakrista/zakrista.html is missing or no HTML page")

        # The installed command-line tool runs from its new place.
        cli = subprocess.run([path("bin", "zakrista-cli"), "help"], capture_output=True)
        if cli.returncode != 0 or b"extract" not in cli.stdout + cli.stderr:
            faults.append("the installed zakrista-cli does not run: %r" % cli.stderr[:200])

        desktop = path("share", "applications", "zakrista.desktop")
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        try:
            entry.read(desktop, encoding="utf-8")
            d = entry["Desktop Entry"]
            if d.get("Exec", "").split()[:1] != ["zakrista"] or "%F" not in d.get("Exec", ""):
                faults.append("Exec does not start zakrista with the files: %r" % d.get("Exec"))
            if MIME_TYPE not in d.get("MimeType", "").split(";"):
                faults.append("MimeType does not name " + MIME_TYPE)
            for key in ("Name", "Name[ja]", "Icon"):
                if not d.get(key):
                    faults.append("the desktop entry has no " + key)
            if d.get("Icon") != "zakrista":
                faults.append("Icon is not the installed icon's name")
        except (KeyError, configparser.Error) as e:
            faults.append("share/applications/zakrista.desktop: %s" % e)
        validator = shutil.which("desktop-file-validate")
        if validator:
            v = subprocess.run([validator, desktop], capture_output=True, text=True)
            if v.returncode != 0 or v.stdout.strip():
                faults.append("desktop-file-validate: " + (v.stdout + v.stderr).strip())

        icon = path("share", "icons", "hicolor", "scalable", "apps", "zakrista.svg")
        try:
            if ET.parse(icon).getroot().tag != "{http://www.w3.org/2000/svg}svg":
                faults.append("the icon is no SVG document")
        except (OSError, ET.ParseError) as e:
            faults.append("icon: %s" % e)

        package = path("share", "mime", "packages", "zakrista.xml")
        try:
            types = ET.parse(package).getroot().findall(MIME_NS + "mime-type")
            globs = [g.get("pattern") for t in types if t.get("type") == MIME_TYPE
                     for g in t.findall(MIME_NS + "glob")]
            if globs != ["*.zkr"]:
                faults.append("the mime package maps %r to %s" % (globs, MIME_TYPE))
        except (OSError, ET.ParseError) as e:
            faults.append("mime package: %s" % e)
        if shutil.which("update-mime-database"):
            # The install ran it on the prefix: the cache knows the glob.
            globs2 = path("share", "mime", "globs2")
            text = open(globs2, encoding="utf-8").read() if os.path.isfile(globs2) else ""
            if MIME_TYPE + ":*.zkr" not in text:
                faults.append("update-mime-database did not take the .zkr type")

    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
