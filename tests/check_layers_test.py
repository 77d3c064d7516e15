#!/usr/bin/env python3
"""Cases for check_layers.py: small trees with one include each, and what the check says."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_layers  # noqa: E402

# (case, files {path: text}, expected fault fragments; empty means the tree passes)
CASES = [
    ("include downwards passes",
     {"engine/A.cpp": '#include "addressdata/B.h"\n#include "base/C.h"\n',
      "cli/D.cpp": '#include "engine/A.h"\n#include "codec/Codec.h"\n',
      "app/main.cpp": '#include "ui/Frame.h"\n#include <QApplication>\n'}, []),
    ("upward include from files", {"files/A.cpp": '#include "engine/Matching.h"\n'},
     ["files/A.cpp:1: files/ may not include engine/Matching.h"]),
    ("base includes nothing", {"base/A.h": '#include "files/FileSystem.h"\n'},
     ["base/A.h:1: base/ may not include files/FileSystem.h"]),
    ("settings and addressdata stay apart",
     {"settings/A.cpp": '#include "addressdata/AddressList.h"\n',
      "addressdata/B.cpp": '#include "settings/SettingsFile.h"\n'},
     ["settings/A.cpp:1:", "addressdata/B.cpp:1:"]),
    ("engine may not reach the front ends", {"engine/A.cpp": '#include "ui/Frame.h"\n'},
     ["engine/A.cpp:1: engine/ may not include ui/Frame.h"]),
    ("the core does not use the codec", {"addressdata/A.cpp": '#include "codec/Codec.h"\n'},
     ["addressdata/ may not include codec/Codec.h"]),
    ("the codec includes no other folder", {"codec/Codec.cpp": '#include "base/Cp932.h"\n'},
     ["codec/ may not include base/Cp932.h"]),
    ("cli and ui stay apart", {"cli/A.cpp": '#include "ui/MessageBoxes.h"\n'},
     ["cli/ may not include ui/MessageBoxes.h"]),
    ("a relative path that climbs up counts",
     {"files/A.cpp": '#include "../engine/Rctex.h"\n'}, ["files/ may not include ../engine/Rctex.h"]),
    ("angle brackets name a folder too", {"base/A.h": "#include <engine/Rctex.h>\n"},
     ["base/ may not include engine/Rctex.h"]),
    ("spaces after the hash", {"files/A.h": '  #  include "settings/S.h"\n'},
     ["files/A.h:1:"]),
    ("Qt header in the core", {"engine/A.cpp": "#include <QString>\n"},
     ["engine/A.cpp:1: engine/ may not include the Qt header QString"]),
    ("Qt module path in the cli", {"cli/A.cpp": "#include <QtCore/QObject>\n"},
     ["cli/ may not include the Qt header QtCore/QObject"]),
    ("lower-case Qt header", {"files/A.cpp": "#include <qtconcurrentrun.h>\n"},
     ["files/ may not include the Qt header qtconcurrentrun.h"]),
    ("standard headers starting with q are no Qt", {"engine/A.cpp": "#include <queue>\n"}, []),
    ("commented-out includes are ignored",
     {"files/A.cpp": '// #include "engine/X.h"\n/*\n#include "ui/Y.h"\n*/\n#include "base/Z.h"\n'},
     []),
    ("a bare name beside the file is the folder itself",
     {"files/A.cpp": '#include "A.h"\n', "files/A.h": ""}, []),
    ("tests may include anything", {"tests/ui/T.cpp": '#include "ui/Frame.h"\n#include <QTest>\n'},
     []),
]


def make_tree(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)


class CheckLayersTest(unittest.TestCase):
    def test_cases(self):
        for name, files, expected in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                make_tree(root, files)
                faults, _ = check_layers.scan(root)
                self.assertEqual(len(faults), len(expected), faults)
                for fragment in expected:
                    self.assertTrue(any(fragment in f for f in faults), f"{fragment!r} in {faults}")

    def test_exit_status_and_graph(self):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, {"engine/A.cpp": '#include "files/F.h"\n',
                             "files/F.cpp": '#include "base/B.h"\n#include "base/C.h"\n'})
            self.assertEqual(check_layers.main(["--root", root]), 0)
            _, edges = check_layers.scan(root)
            self.assertEqual(edges, {("engine", "files"): 1, ("files", "base"): 2})
            make_tree(root, {"files/G.cpp": '#include "engine/A.h"\n'})
            self.assertEqual(check_layers.main(["--root", root]), 1)

    def test_circle_is_found(self):
        edges = {("files", "base"): 1, ("base", "engine"): 1, ("engine", "files"): 1,
                 ("ui", "engine"): 1}
        circle = check_layers.find_circle(edges)
        self.assertIsNotNone(circle)
        self.assertEqual(circle[0], circle[-1])
        self.assertEqual(set(circle), {"base", "engine", "files"})
        self.assertIsNone(check_layers.find_circle({("engine", "files"): 1, ("files", "base"): 1}))


if __name__ == "__main__":
    unittest.main()
