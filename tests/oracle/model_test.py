#!/usr/bin/env python3
"""The model's own cases: the worked examples of the search rules, so that the model that
judges the engine is itself held to them."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import model as m  # noqa: E402


def c(text):
    return text.encode("cp932")


class Matching(unittest.TestCase):
    def test_examples(self):
        o = m.Options
        cases = [
            # keyword, line, options, matches
            (b"ABC", b"xabcx", o(), True),
            (b"ABC", b"xabcx", o(ul=True), False),
            (c("１２３"), b"x123", o(), True),
            (c("１２３"), b"x123", o(zh=True), False),
            (c("ア"), b"\xb1", o(), True),
            (b"\xb6\xde", c("ガ"), o(), True),
            (b"\xb6", c("ガ"), o(), True),
            (b"a b", b"xab", o(sp=True), True),
            (c("ａ　ｂ"), b"ab", o(sp=True), True),
            (c("ａ　ｂ"), b"ab", o(sp=True, zh=True), False),
            (b"  ", b"anything", o(sp=True), False),
            (b"  ", b"anything", o(sp=True, position="top"), True),
            (b"  ", b"", o(sp=True, position="same"), True),
            (b"  ", b"x", o(sp=True, position="same"), False),
            (b"x", b"", o(), False),
            (b"A", c("ア"), o(ul=True, zh=True), False),
            (c("ヴ"), b"\xb3\xde", o(), True),
            (c("ヵ"), b"\xb6", o(), False),
            (c("・"), b"\xa5", o(), False),
            (c("ー"), b"\xb0", o(), True),
            (c("Ａ"), c("ａ"), o(zh=True), True),
            (b"abc", b"\x83abc", o(), False),  # "a" is the second byte of a character
            (b"bc", b"\x83abc", o(), True),
            (b"ab", b"abc", o(position="top"), True),
            (b"bc", b"abc", o(position="top"), False),
            (b"abc", b"ABC", o(position="same"), True),
        ]
        for keyword, line, opt, want in cases:
            with self.subTest(keyword=keyword, line=line, opt=opt):
                got = m.match_line([m.prepare(keyword, opt)], line, opt) is not None
                self.assertEqual(got, want)

    def test_first_keyword_wins(self):
        self.assertEqual(m.match_line([b"b", b"a", b"c"], b"abc", m.Options()), 0)

    def test_mbcs_pos(self):
        self.assertEqual(m.mbcs_pos(b"", b"a"), -1)
        self.assertEqual(m.mbcs_pos(b"a", b""), -1)
        self.assertEqual(m.mbcs_pos(c("ア"), b"x" + c("ア")), 2)
        self.assertEqual(m.mbcs_pos(b"\x83\x41", b"\x82\x83\x41"), 0)
        self.assertEqual(m.mbcs_pos(b"x", b"\x83"), 0)


class Lines(unittest.TestCase):
    def test_line_rule(self):
        cases = [(b"", []), (b"a", [b"a"]), (b"a\r\n", [b"a"]), (b"a\r\r\n", [b"a", b""]),
                 (b"a\nb\rc", [b"a\nb", b"c"]), (b"x\r\n\x1ay\r\n", [b"x"]),
                 (b"\x83\r\n", [b"\x83"]), (b"\r\n", [b""])]
        for data, want in cases:
            with self.subTest(data=data):
                self.assertEqual(m.read_lines(data), want)


class Extraction(unittest.TestCase):
    def run_lines(self, hits, before, after, total=30):
        data = b"".join(b"hit\r\n" if n in hits else b"x\r\n" for n in range(1, total + 1))
        recs, _ = m.extract([b"/f.txt"], [b"hit"], m.Options(), before, after,
                            read=lambda p: data)
        return [(int(r[2]), r[4], r[5]) for r in recs]

    def test_ranges_and_marks(self):
        self.assertEqual(self.run_lines({10, 20, 23, 24}, 3, 9, 40),
                         [(10, b"", b"0309"), (20, b"t", b"0009")])
        self.assertEqual(self.run_lines({10, 23}, 3, 9, 40),
                         [(10, b"", b"0309"), (23, b"t", b"0309")])
        self.assertEqual(self.run_lines({10, 24}, 3, 9, 40),
                         [(10, b"", b"0309"), (24, b"", b"0309")])
        self.assertEqual(self.run_lines({4}, 3, 0), [(4, b"t", b"0300")])
        self.assertEqual(self.run_lines({2}, 3, 0), [(2, b"", b"0100")])
        self.assertEqual(self.run_lines({1}, 3, 0), [(1, b"", b"0000")])
        self.assertEqual(self.run_lines({3, 5}, 0, 9), [(3, b"", b"0009")])

    def test_format_range(self):
        self.assertEqual(m.format_range(0, 0), b"0000")
        self.assertEqual(m.format_range(5, 120), b"0599")
        self.assertEqual(m.format_range(10, 7), b"1007")

    def test_files_read(self):
        self.assertFalse(m.is_read(b"x.EXE", b"*.*"))
        self.assertFalse(m.is_read(b"a.doc", b"*.txt"))
        self.assertFalse(m.is_read(b"a.txt", b"txt"))
        self.assertTrue(m.is_read(b"B.Txt", b"*.TXT"))
        self.assertTrue(m.is_read(b"x.c", b"*.c;*.h"))
        self.assertFalse(m.is_read(b"z.cpp", b"*.c;*.h"))
        self.assertTrue(m.is_read(b"d", b"*.*"))
        self.assertFalse(m.is_read(b"d", b"*.txt"))

    def test_row_limit_stops_after_the_batch_that_passes_it(self):
        data = b"a\r\n" * 10120
        recs, stopped = m.extract([b"/f"], [b"a"], m.Options(), 0, 0, read=lambda p: data)
        self.assertTrue(stopped)
        self.assertEqual(len(recs), 9912)


class Division(unittest.TestCase):
    def test_empty_keyword(self):
        lines = [b"a", b"", b"b"]
        self.assertEqual(m.divide(lines, [b""], m.Options(position="top")), (lines, []))
        self.assertEqual(m.divide(lines, [b""], m.Options(position="same")),
                         ([b""], [b"a", b"b"]))
        self.assertEqual(m.divide(lines, [b""], m.Options()), ([], lines))


class AndSearch(unittest.TestCase):
    def test_title_only(self):
        recs = [[b"Title", b"Title", b"1", b"abc", b"", b"0000"],
                [b"/f", b"f", b"1", b"xAbcx", b"e", b"0000"],
                [b"/f", b"f", b"2", b"x" * 253 + b"abc", b"", b"0000"],
                [b"/f", b"f", b"3", b"none", b"d", b"0000"]]
        marks, count = m.and_search(recs, [b"abc", b"ABC"], True, False)
        self.assertEqual((marks, count), ([b"e", b"e", b"", b"d"], 2))
        marks, count = m.and_search(recs, [b"none"], False, False)
        self.assertEqual((marks, count), ([b"", b"e", b"", b"d"], 1))

    def test_all_area_counts_every_keyword_of_the_first_line(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "s.txt").encode()
            with open(path, "wb") as f:
                f.write(b"zero\r\nabc ABC\r\nabc\r\n")
            recs = [[path, b"s.txt", b"3", b"", b"", b"0100"],
                    [path + b"gone", b"x", b"1", b"abc", b"", b"0000"]]
            marks, count = m.and_search(recs, [b"abc", b"c a"], True, True)
            self.assertEqual((marks, count), ([b"e", b"n"], 2))


if __name__ == "__main__":
    unittest.main()
