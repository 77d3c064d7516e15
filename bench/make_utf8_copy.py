#!/usr/bin/env python3
"""Writes a UTF-8 copy of a tree of CP932 text files: every file's text decoded from CP932 and
written as UTF-8, line ends kept, so every line stands where it stood and every query of the
CP932 tree's summary counts the same lines in the copy. A byte that is no CP932 character
becomes U+FFFD (the copy stays valid UTF-8, as the files of a UTF-8 tree are).

    make_utf8_copy.py SRC_DIR DST_DIR

Standard library only.
"""

import os
import sys


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    src, dst = argv
    done = dst + ".partial"
    files = 0
    for folder, dirnames, filenames in os.walk(src):
        dirnames.sort()
        target = os.path.join(done, os.path.relpath(folder, src))
        os.makedirs(target, exist_ok=True)
        for name in sorted(filenames):
            with open(os.path.join(folder, name), "rb") as f:
                text = f.read().decode("cp932", errors="replace")
            with open(os.path.join(target, name), "wb") as f:
                f.write(text.encode("utf-8"))
            files += 1
    os.replace(done, dst)
    print(f"{files} files copied as UTF-8 to {dst}", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
