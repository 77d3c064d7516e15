#!/usr/bin/env python3
"""Keeps the folders' layers: fails when a folder includes one above it, or the core a Qt header.

The chain, lowest first:  base <- files <- settings, addressdata <- engine <- cli, ui <- app.
settings and addressdata stand side by side and may not include each other. codec (CP932
conversion for the front ends) includes no other folder and is included only by cli and ui.
tests/, bench/ and fuzz/ may include anything and are not checked.

    check_layers.py [--root DIR]            check; prints one line per fault, exit 1 on any
    check_layers.py [--root DIR] --graph    print the folder -> folder include edges and
                                            whether they form a circle

Uses nothing beyond the standard library.
"""

import argparse
import os
import re
import sys

CORE = ["base", "files", "settings", "addressdata", "engine"]

# What each folder may include besides itself.
ALLOWED = {
    "base": set(),
    "files": {"base"},
    "settings": {"base", "files"},
    "addressdata": {"base", "files"},
    "engine": {"base", "files", "settings", "addressdata"},
    "codec": set(),
    "cli": set(CORE) | {"codec"},
    "ui": set(CORE) | {"codec"},
    "app": set(CORE) | {"codec", "ui"},
}

# Folders that may use Qt.
QT_ALLOWED = {"ui", "app"}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
QT_HEADER = re.compile(r"^(Q[A-Za-z]|qt)")
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")


def sources(root):
    """(folder, path relative to root) of every source file in the checked folders."""
    for folder in ALLOWED:
        top = os.path.join(root, folder)
        for dirpath, dirnames, filenames in os.walk(top):
            dirnames.sort()
            for name in sorted(filenames):
                if name.endswith(SOURCE_SUFFIXES):
                    yield folder, os.path.relpath(os.path.join(dirpath, name), root)


def includes(root, relpath):
    """(line number, bracket, included name) of every #include outside block comments."""
    in_comment = False
    with open(os.path.join(root, relpath), encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            if in_comment:
                end = line.find("*/")
                if end < 0:
                    continue
                line = line[end + 2:]
                in_comment = False
            start = line.find("/*")
            if start >= 0 and line.find("*/", start) < 0:
                in_comment = True
                line = line[:start]
            m = INCLUDE.match(line)
            if m:
                yield number, m.group(1), m.group(2)


def target_folder(root, relpath, bracket, name):
    """The checked folder an include names, or None for a header from outside them."""
    parts = name.replace("\\", "/").split("/")
    if bracket == '"' and (".." in parts or len(parts) == 1):
        # Relative to the including file (a bare name, or one that climbs out).
        full = os.path.normpath(os.path.join(os.path.dirname(relpath), name))
        if len(parts) == 1 and not os.path.exists(os.path.join(root, full)):
            return None  # not beside the file: a header from the include path
        parts = full.split(os.sep)
    if len(parts) > 1 and parts[0] in ALLOWED:
        return parts[0]
    return None


def scan(root):
    """Returns (faults, edges): fault lines and {(from, to): count} of folder includes."""
    faults = []
    edges = {}
    for folder, relpath in sources(root):
        for number, bracket, name in includes(root, relpath):
            where = f"{relpath}:{number}"
            if folder not in QT_ALLOWED and QT_HEADER.match(name):
                faults.append(f"{where}: {folder}/ may not include the Qt header {name}")
                continue
            to = target_folder(root, relpath, bracket, name)
            if to is None or to == folder:
                continue
            edges[(folder, to)] = edges.get((folder, to), 0) + 1
            if to not in ALLOWED[folder]:
                allowed = ", ".join(sorted(ALLOWED[folder])) or "no other folder"
                faults.append(f"{where}: {folder}/ may not include {name} "
                              f"({folder}/ may include {allowed})")
    return faults, edges


def find_circle(edges):
    """A list of folders forming a circle in the edges, or None."""
    graph = {}
    for a, b in edges:
        graph.setdefault(a, set()).add(b)
    state = {}  # folder -> "open" while on the path, "done" after

    def visit(node, path):
        state[node] = "open"
        path.append(node)
        for nxt in sorted(graph.get(node, ())):
            if state.get(nxt) == "open":
                return path[path.index(nxt):] + [nxt]
            if nxt not in state:
                found = visit(nxt, path)
                if found:
                    return found
        path.pop()
        state[node] = "done"
        return None

    for node in sorted(graph):
        if node not in state:
            found = visit(node, [])
            if found:
                return found
    return None


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(__file__), ".."),
                        help="the source tree (default: the one this script is in)")
    parser.add_argument("--graph", action="store_true",
                        help="print the folder include edges and whether they form a circle")
    args = parser.parse_args(argv)
    root = os.path.abspath(args.root)

    faults, edges = scan(root)
    circle = find_circle(edges)
    if args.graph:
        for (a, b), count in sorted(edges.items()):
            print(f"{a} -> {b}  ({count})")
        print("circle: " + " -> ".join(circle) if circle else "no circle")
    for fault in faults:
        print(fault, file=sys.stderr)
    if circle and not args.graph:
        print("folders include each other in a circle: " + " -> ".join(circle), file=sys.stderr)
    if faults or circle:
        print(f"layer check failed: {len(faults)} wrong include(s)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
