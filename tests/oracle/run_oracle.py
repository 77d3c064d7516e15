#!/usr/bin/env python3
"""Random cases for zakrista-cli against the plain model in model.py.

Each case makes a small CP932 corpus (Japanese text, half-width kana, both widths of
letters and digits, traps behind lead bytes, CR-only and LF-only files, stray bytes,
0x1A, now and then lines longer than the engine's read blocks, hits at the blocks' edges)
and a random keyword box, runs `extract`, `and` (twice, so that old marks age) and
`divide`, and compares every record and every output line with the model.

    run_oracle.py --cli PATH [--cases N] [--seed S] [--case K] [--keep]

ZAKRISTA_ORACLE_CASES in the environment overrides --cases (the long run). A failure
prints the seed and case number (replay with --seed S --case K), the keyword box, the
options and the corpus, keeps the case's folder and exits 1.
"""

import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import model  # noqa: E402


def c(text):
    return text.encode("cp932")


ASCII_WORDS = [b"abc", b"ABC", b"Abc", b"needle", b"NEEDLE", b"x", b"A", b"z9", b"123",
               b"a b", b"foo bar", b"[x]", b"~", b"-", b"a.b", b"\\", b"@", b"aab"]
FULL = [c(s) for s in ["ＡＢＣ", "ａｂｃ", "Ａｂｃ", "１２３", "ｎｅｅｄｌｅ", "Ｎｅｅｄｌｅ", "ｘ",
                       "Ｚ９"]]
KANA = [c(s) for s in ["ア", "ガ", "カ", "パ", "ハ", "ヴ", "ウ", "ヵ", "ヰ", "ヮ", "ー", "ニードル",
                       "ソ", "ぁ", "あいう", "デ", "ッ", "ン"]]
HALF = [b"\xb1", b"\xb6\xde", b"\xb6", b"\xca\xdf", b"\xc6\xb0\xc4\xde\xd9", b"\xb3\xde",
        b"\xa6", b"\xdd", b"\xb0", b"\xde", b"\xdf"]
KANJI = [c(s) for s in ["見積", "針金", "日本語", "表", "能", "十", "申", "予", "御見積依頼", "部品"]]
SYMBOLS = [c(s) for s in ["　", "（", "）", "、", "。", "！", "？", "＝", "・", "～", "－", "／",
                          "＠", "［", "］", "：", "￥", "”", "￣", "＼",
                          "‘", "’", "“", "＾", "｜"]]
SPACES = [b" ", b"  ", c("　"), b" " + c("　")]
STRAY = [b"\x80", b"\xa0", b"\xfd", b"\xff", b"\t", b"\n", b"\x00", b"\x1f",
         b"\x83 ", b"\x81\x20\x81", b"\x82\t", b"\x83\n", b"\x81\x40\x40"]

NAMES = ["a.txt", "B.TXT", "c.log", "d", "e.html", "f.htm", "g.exe", "h.c", "i.h", "j.cpp",
         "日本.txt", "x-y.txt", "x.y.txt", "k.Txt", "m.dll", "n.zz", "a.doc", "c.txt", "p.cut",
         "p.txt", ".txt", ".h.txt", "dot.", os.fsdecode(b"\x83\\\x95\\.txt"), "a\\b.txt"]
FOLDERS = ["sub", "sub-a", "Sub0", "深い", "s.t"]
FILTERS = [b"*.*", b"*.*", b"*.*", b"*.*", b"*.txt", b"*.txt", b"*.txt;*.log", b"*.TXT", b"*.html", b"*.htm",
           b"*.c;*.h", b"txt", b"*.txt|*.c"]


# Letters that no folding touches (Greek, Cyrillic), numbers in circles and Roman numerals
# (NEC rows and their IBM twins), and the neighbours of the folded ranges.
OTHER = [c(s) for s in ["ΑΒΓ", "αβγ", "АБВ", "абв", "①②", "Ⅰ", "ⅰ", "㈱"]] + [
    b"\xfa\x40", b"\xee\xef", b"\x82\x59", b"\x82\x7a", b"\x82\x80", b"\x82\x9b",
    b"\x82\x4e", b"\x83\x97", b"\x83\x3f", b"\x81\x3f", b"\x81\xfc"]


def pick_piece(r):
    if r.random() < 0.04:
        # any two-byte pair, so that every edge of the folding tables is met in time
        trail = r.choice([x for x in range(0x40, 0xFD) if x != 0x7F])
        return bytes([r.choice([0x81, 0x82, 0x83, 0x84, 0x87, 0x88, 0xED, 0xEE, 0xFA]), trail])
    group = r.choice([ASCII_WORDS, FULL, KANA, HALF, KANJI, SYMBOLS, SPACES, OTHER])
    return r.choice(group)


def variant(r, k):
    """A form of k that some folding may bring back to it: the other width, the other case,
    spaces between characters."""
    choice = r.randrange(5)
    try:
        text = k.decode("cp932")
    except UnicodeDecodeError:
        return k
    if choice == 0:
        text = text.swapcase()
    elif choice == 1:
        text = "".join(chr(ord(ch) + 0xFEE0) if "!" <= ch <= "~" else ch for ch in text)
    elif choice == 2:
        text = "".join(chr(ord(ch) - 0xFEE0) if "！" <= ch <= "～" else ch for ch in text)
    elif choice == 3 and len(text) > 1:
        at = r.randrange(1, len(text))
        text = text[:at] + r.choice([" ", "　"]) + text[at:]
    try:
        return text.encode("cp932")
    except UnicodeEncodeError:
        return k


LEADS = [b for b in range(0x81, 0xFD) if 0x81 <= b <= 0x9F or 0xE0 <= b <= 0xFC]


def trap(r, k):
    """k's bytes standing behind a lead byte, so that only a search that starts on the
    second byte of a character finds it; or behind a run of bytes that are lead and trail
    alike (ャャャ...), where only counting from the line's start tells whether k begins a
    character."""
    if r.random() < 0.3:
        run = bytes(r.choice(LEADS) for _ in range(r.choice([1, 2, 3, 16, 63, 64, 65, 300])))
        return run + k
    return bytes([r.choice([0x81, 0x82, 0x83, 0x88, 0x95, 0xE0, 0xFC])]) + k


def make_line(r, keywords, hit_rate):
    parts = []
    for _ in range(r.randrange(0, 9)):
        roll = r.random()
        if roll < 0.05:
            parts.append(r.choice(STRAY))
        elif roll < 0.12 and keywords:
            parts.append(trap(r, r.choice(keywords)))
        else:
            parts.append(pick_piece(r))
    if keywords and r.random() < hit_rate:
        k = r.choice(keywords)
        k = variant(r, k) if r.random() < 0.5 else k
        if r.random() < 0.25:
            return k  # the whole line: what top and same want
        parts.insert(r.randrange(len(parts) + 1) if parts else 0, k)
    if r.random() < 0.03:
        parts.append(bytes([r.choice([0x81, 0x83, 0x9F, 0xE0, 0xFC])]))  # a lead at the end
    line = b"".join(parts)
    if keywords and r.random() < 0.05:
        # A crowd of near misses: the keyword's start over and over, then maybe the keyword.
        k = r.choice(keywords)
        line += k[:max(1, len(k) - 1)] * r.randrange(2, 40) + (k if r.random() < 0.5 else b"")
    if r.random() < 0.08:
        # Around the 253 bytes of a text the AND search looks at: a keyword before, across
        # or after that edge, now and then behind a two-byte character cut by it.
        k = r.choice(keywords) if keywords else b"abc"
        pad = r.randrange(240, 256) - len(k) // 2
        line = (r.choice([b"x", c("日")]) * pad)[:pad] + k + line
    return line


def make_file(r, keywords):
    style = r.choices(["crlf", "cr", "lf", "mixed"], [6, 1, 1, 2])[0]
    hit_rate = r.choice([0.0, 0.1, 0.3, 0.5, 0.8])
    out = bytearray()
    for _ in range(r.randrange(0, r.choice([8, 40, 150]))):
        out += make_line(r, keywords, hit_rate)
        end = {"crlf": b"\r\n", "cr": b"\r", "lf": b"\n"}.get(style) or r.choice(
            [b"\r\n", b"\r", b"\n", b"\r\n", b"\r\r\n"])
        out += end
    if r.random() < 0.2 and out.endswith(b"\n"):
        out = out[:-1]
    if r.random() < 0.2:
        out += make_line(r, keywords, hit_rate)  # no line end after the last line
    if r.random() < 0.04:
        at = r.randrange(len(out) + 1)
        out[at:at] = b"\x1a"
    return bytes(out)


def long_text(r, size):
    """size bytes of random pieces, folding forms mixed in, cut at a random byte."""
    parts = []
    total = 0
    group = r.choice([FULL, KANA, HALF, ASCII_WORDS, SYMBOLS + KANJI])
    while total < size:
        piece = r.choice(group) if r.random() < 0.7 else pick_piece(r)
        parts.append(piece)
        total += len(piece)
    return b"".join(parts)[:size]


def make_big_file(r, keywords):
    """Around the read blocks' edges: a keyword, a CR LF or a two-byte character cut by an
    edge; lines longer than a block with keywords in them, also across the places where a
    block or a window of one ends."""
    block = r.choice([65536, 262144])
    k = r.choice(keywords) if keywords else b"abc"
    kind = r.randrange(3)
    out = bytearray()
    if kind == 0:
        while len(out) < block - 400:
            out += long_text(r, r.randrange(10, 200)) + r.choice([b"\r\n", b"\r\n", b"\r"])
        seq = r.choice([k, b"\x83" + k, k + b"\r\n", b"\r\n" + k, c("見積") + k, variant(r, k),
                        b"\r" + k, k + b"\x83\r\n"])
        at = block * r.choice([1, 1, 2]) - r.randrange(0, len(seq) + 1)
        while len(out) < at - 300:
            out += long_text(r, r.randrange(10, 200)) + b"\r\n"
        out += b"." * max(0, at - len(out)) + seq + b"\r\n"
    elif kind == 1:
        line = bytearray(long_text(r, int(block * r.uniform(1.0, 2.5))))
        for _ in range(r.randrange(1, 4)):
            where = r.choice([block, 2 * block, r.randrange(len(line) + 1)])
            where = min(len(line), max(0, where - r.randrange(0, len(k) + 2)))
            planted = variant(r, k) if r.random() < 0.5 else k
            if r.random() < 0.4:
                planted = trap(r, planted)
            line[where:where] = planted
        out += b"".join(make_line(r, keywords, 0.3) + b"\r\n" for _ in range(r.randrange(4)))
        out += line + r.choice([b"\r\n", b"\r", b""])
    else:
        while len(out) < block * r.choice([1, 2]) + r.randrange(-100, 100):
            out += make_line(r, keywords, 0.1) + r.choice([b"\r\n", b"\r\n", b"\r", b"\n"])
    out += make_line(r, keywords, 0.5) + b"\r\n"
    return bytes(out)


def make_keywords(r):
    box = []
    for _ in range(r.randrange(1, 5) if r.random() < 0.9 else r.randrange(5, 30)):
        roll = r.random()
        if roll < 0.08:
            box.append(b"")
        elif roll < 0.13:
            box.append(r.choice(SPACES))
        elif roll < 0.2:
            box.append(r.choice([b"-", b"+", b'"', b"!"]) + pick_piece(r))
        elif roll < 0.3:
            box.append(pick_piece(r) + pick_piece(r))
        else:
            box.append(pick_piece(r))
    return box


class Case:
    def __init__(self, seed, index, root):
        self.seed, self.index, self.root = seed, index, root
        r = random.Random("%d/%d" % (seed, index))
        self.r = r
        self.box = make_keywords(r)
        self.opt = model.Options(ul=r.random() < 0.3, zh=r.random() < 0.3, sp=r.random() < 0.3,
                                 position=r.choices(["include", "top", "same"], [6, 2, 2])[0])
        self.before = r.choice([0, 1, 2, 3, 3, 5, 9, 99])
        self.after = r.choice([0, 0, 1, 2, 3, 9, 9, 99])
        self.jobs = r.choice([1, 2, 4, 0])
        self.speed = r.choice(["1000", "200", "20"])
        self.mode = r.choice(["F", "D1", "D+"])
        self.mask = r.choice(FILTERS)
        self.row_limit = r.random() < 0.015
        self.typed_box = r.random() < 0.3
        self.auto = r.random() < 0.3
        self.title = r.choice([b"", b"", c("見積一覧"), b"abc", c("ＡＢＣ") + b" x"])
        self.files = {}
        corpus = os.path.join(root, "c")
        os.makedirs(corpus)
        keywords = [k for k in self.box if k.strip(b" ")]
        folders = [corpus]
        for name in r.sample(FOLDERS, r.randrange(0, 3)):
            parent = r.choice(folders)
            folders.append(os.path.join(parent, name))
            os.makedirs(folders[-1])
        many = r.random() < 0.1
        for name in (r.sample(FOLDERS, r.randrange(2, 5)) if many else []):
            folders.append(os.path.join(r.choice(folders), name))
            os.makedirs(folders[-1], exist_ok=True)
        for _ in range(r.randrange(15, 40) if many else r.randrange(1, 6)):
            path = os.path.join(r.choice(folders), r.choice(NAMES))
            if self.row_limit and not self.files:
                data = b"".join(r.choice([b"a\r\n", b"xa\r\n", b"ab\r\n"]) for _ in range(10120))
                self.box, self.opt.position, self.after = [b"a"], "include", r.choice([0, 1])
            elif r.random() < 0.05:
                data = make_big_file(r, keywords)
            else:
                data = make_file(r, keywords)
            self.files[os.fsencode(path)] = data
            with open(path, "wb") as f:
                f.write(data)
        if r.random() < 0.05:
            # Links: one to a file is that file, one to a folder is not walked.
            real = r.choice(sorted(self.files))
            link = os.path.join(r.choice(folders), "link-" + r.choice(["f.txt", "g"]))
            if not os.path.lexists(link):
                os.symlink(real, link)
                self.files[os.fsencode(link)] = self.files[real]
            link = os.path.join(r.choice(folders), "dirlink")
            if not os.path.lexists(link):
                os.symlink(r.choice(folders), link)
        if self.mode == "F":
            names = list(self.files)
            r.shuffle(names)
            self.entries = names[:r.randrange(1, len(names) + 1)]
            if r.random() < 0.15:
                self.entries.append(r.choice(self.entries))
        else:
            chosen = r.sample(folders, r.randrange(1, min(3, len(folders)) + 1))
            if corpus not in chosen and r.random() < 0.6:
                chosen.insert(r.randrange(len(chosen) + 1), corpus)
            self.entries = [os.fsencode(f) + b"/" for f in chosen]
            if r.random() < 0.15:
                self.entries.append(r.choice(self.entries))

    def describe(self):
        lines = ["seed %d case %d (replay: --seed %d --case %d)" % (
            self.seed, self.index, self.seed, self.index),
            "keyword box: %r" % self.box, "options: %r" % self.opt,
            "before %d after %d jobs %d mode %s filter %r" % (
                self.before, self.after, self.jobs, self.mode, self.mask),
            "entries: %r" % self.entries, "corpus:"]
        for path, data in self.files.items():
            shown = data if len(data) <= 400 else data[:200] + b"..." + data[-200:]
            lines.append("  %r (%d bytes): %r" % (path, len(data), shown))
        lines.append("folder kept: %s" % self.root)
        return "\n".join(lines)


def run(cmd, cwd):
    return subprocess.run(cmd, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def parse_zkr(data):
    """Records of an address data file: a field line split at TABs (at "/" when it has
    none), the text line as the fourth field."""
    lines = model.read_lines(data)
    records = []
    for i in range(0, len(lines), 2):
        field_line = lines[i]
        text = lines[i + 1] if i + 1 < len(lines) else b""
        sep = b"\t" if b"\t" in field_line else b"/"
        fields = field_line.split(sep)[:-1]
        records.append(fields[:3] + [text] + fields[3:])
    return records


class Mismatch(Exception):
    pass


# What the cases reached, printed at the end so that a generator that stops reaching
# something shows.
STATS = {"hit records": 0, "row limits": 0, "and marks": 0, "and deletions": 0,
         "cut lines": 0, "rem lines": 0, "refusals": 0, "zkr records": 0,
         "report lines": 0}


def compare_lists(what, ours, want):
    if ours == want:
        return
    for i, (a, b) in enumerate(zip(ours, want)):
        if a != b:
            raise Mismatch("%s: record %d differs\n  ours:  %r\n  model: %r" % (what, i, a, b))
    raise Mismatch("%s: %d records, the model has %d; first extra: %r" % (
        what, len(ours), len(want), (ours[len(want):] or want[len(ours):])[0]))


def typeable(k):
    """k as the text a user types, or None: only characters, no controls, and only bytes
    that come back from the text unchanged."""
    try:
        text = k.decode("cp932")
        if text.encode("cp932") != k:
            return None
    except UnicodeError:
        return None
    if any(ord(ch) < 0x20 or 0x7F <= ord(ch) <= 0x9F or 0xE000 <= ord(ch) <= 0xF8FF
           for ch in text):
        return None
    # The NEC and IBM rows: which spelling of a twin a converter picks is its own choice.
    if any(ch.encode("cp932")[0] in (0x87, 0xED, 0xEE, 0xFA, 0xFB, 0xFC) for ch in text):
        return None
    return text


def box_args(case, box_file):
    """The keyword box as a raw file, or now and then as -k texts, as a user types them."""
    texts = [typeable(k) for k in case.box]
    if None not in texts and case.typed_box:
        return [arg for t in texts for arg in ("-k", t)]
    return ["--keywords-file", box_file]


def surely_cp932(data):
    """Whether the automatic encoding check reads data as CP932: no byte-order mark, and a
    first 64 KiB that is not UTF-8 holding a character beyond ASCII (a head cut inside a
    UTF-8 sequence counts as unsure)."""
    if data[:3] == b"\xef\xbb\xbf" or data[:2] in (b"\xff\xfe", b"\xfe\xff"):
        return False
    head = data[:65536]
    try:
        head.decode("utf-8")
    except UnicodeDecodeError as e:
        return e.reason != "unexpected end of data"
    return max(head, default=0) < 0x80


def encoding(case):
    """cp932, or now and then auto (the default) where it must come to the same."""
    if case.auto and all(surely_cp932(data) for data in case.files.values()):
        return "auto"
    return "cp932"


def matching_args(case, box_file):
    args = box_args(case, box_file) + ["--position", case.opt.position,
            "--mode", case.mode, "--filter", case.mask.decode(), "--speed", case.speed,
            "--encoding", encoding(case)]
    for flag, on in (("--ul", case.opt.ul), ("--zh", case.opt.zh), ("--sp", case.opt.sp)):
        if on:
            args.append(flag)
    return args + ["--"] + [os.fsdecode(e) for e in case.entries]


def check_report(what, stream, want, is_report_line):
    """The report lines among the messages, where every path is UTF-8 (others are shown
    through the lossless decoding, which this does not redo)."""
    try:
        for line in want:
            line.decode("utf-8")
    except UnicodeDecodeError:
        return
    have = [line for line in stream.split(b"\n") if is_report_line(line)]
    if have != want:
        raise Mismatch("%s: report lines\n  ours:  %r\n  model: %r" % (what, have, want))
    STATS["report lines"] += len(want)


def check_extract(cli, case, box_file):
    out = os.path.join(case.root, "out.zkr")
    # Without -o the list goes to standard output, and a run over one folder then walks
    # and reads at once: another path through the run.
    to_file = case.r.random() < 0.5
    cmd = [cli, "extract", "-B%d" % case.before, "-A%d" % case.after]
    if to_file:
        cmd += ["-o", out]
    if case.title:
        cmd += ["--title", case.title.decode("cp932")]
    if case.jobs:
        cmd.append("-j%d" % case.jobs)
    cmd.append("--report")
    p = run(cmd + matching_args(case, box_file), case.root)
    targets = model.resolve_targets(case.mode, case.entries, case.mask)
    report = []
    want, stopped = model.extract(targets, case.box, case.opt, case.before, case.after,
                                  read=case.files.__getitem__, mask=case.mask, report=report)
    check_report("extract", p.stderr, [b"%s\t( %d )" % entry for entry in report],
                 lambda line: b"\t( " in line)
    refusal = None
    if not targets:
        refusal = "該当ファイルがありません。"
    elif not any(case.box):
        refusal = "検索文字を入力してください。"
    if refusal:
        STATS["refusals"] += 1
        if (p.returncode != 2 or refusal.encode() not in p.stderr or os.path.exists(out)
                or p.stdout):
            raise Mismatch("extract: the model refuses with %s; exit %d, stderr %r" % (
                refusal, p.returncode, p.stderr.decode(errors="replace")))
        return None
    if not want:
        if p.returncode != 1 or os.path.exists(out) or p.stdout:
            raise Mismatch("extract: the model finds nothing; exit %d, stderr %r" % (
                p.returncode, p.stderr.decode(errors="replace")))
        return None
    if p.returncode != 0:
        raise Mismatch("extract exited %d: %s" % (p.returncode, p.stderr.decode(errors="replace")))
    if not to_file:
        with open(out, "wb") as f:
            f.write(p.stdout)
    with open(out, "rb") as f:
        ours = parse_zkr(f.read())
    title = [b"Title", b"Title", b"1", case.title, b"", b"0000"]
    compare_lists("extract", ours, [title] + [list(rec) for rec in want])
    STATS["hit records"] += len(want)
    STATS["row limits"] += stopped
    said = "上限".encode() in p.stderr
    if said != stopped:
        raise Mismatch("extract: row limit said %r, the model stopped %r" % (said, stopped))
    return out


def write_zkr(path, records):
    with open(path, "wb") as f:
        for rec in records:
            f.write(b"".join(x + b"\t" for x in rec[:3] + rec[4:]) + b"\r\n" + rec[3] + b"\r\n")


def mutate(r, records):
    """Records as a user may have edited them: odd line numbers and ranges, empty paths,
    missing files, a folder for a file, marks left by earlier searches, a file name
    "Title"."""
    out = [list(records[0])]
    for rec in records[1:]:
        rec = list(rec)
        if r.random() < 0.3:
            field = r.randrange(5)
            if field == 0:
                rec[2] = r.choice([b"", b"0", b"x", b"99999", b"12a"])
            elif field == 1:
                rec[5] = r.choice([b"", b"xx05", b"05xx", b"0a0b", b"9999", b"0000", b"0100"])
            elif field == 2:
                rec[4] = r.choice([b"e", b"d", b"o", b"4", b"m", b"", b"t"])
            elif field == 3:
                rec[0] = r.choice([b"", rec[0] + b".gone", rec[0][:rec[0].rfind(b"/")]])
            else:
                rec[1] = b"Title"
        out.append(rec)
    return out


def check_extract_zkr(cli, case, listing):
    """An address data file among the targets: a hit on a record's text line gives that
    record back."""
    r = case.r
    folder = os.path.join(case.root, "z")
    os.mkdir(folder)
    target = os.path.join(folder, "list.zkr")
    shutil.copyfile(listing, target)
    targets = [os.fsencode(target)]
    others = [p for p in case.files if os.path.exists(p)]
    if others and r.random() < 0.5:
        targets.insert(r.randrange(2), r.choice(others))
    records = parse_zkr(model.read_file(listing))
    box = [rec[3][:r.randrange(1, 6)] for rec in r.sample(records, min(len(records), 2))]
    box = [k for k in box if k and typeable(k) is not None] or [b"a"]
    box_file = os.path.join(folder, "box.txt")
    with open(box_file, "wb") as f:
        f.write(b"".join(k + b"\r\n" for k in box))
    out = os.path.join(folder, "out.zkr")
    cmd = [cli, "extract", "-B%d" % case.before, "-A%d" % case.after, "-o", out,
           "--keywords-file", box_file, "--position", case.opt.position, "--encoding", "cp932"]
    cmd += [flag for flag, on in (("--ul", case.opt.ul), ("--zh", case.opt.zh),
                                  ("--sp", case.opt.sp)) if on]
    p = run(cmd + ["--"] + [os.fsdecode(t) for t in targets], case.root)
    want, _ = model.extract(targets, box, case.opt, case.before, case.after)
    what = "extract over an address data file, box %r, targets %r" % (box, targets)
    if not want:
        if p.returncode != 1:
            raise Mismatch("%s: the model finds nothing; exit %d" % (what, p.returncode))
        return
    title = [b"Title", b"Title", b"1", b"", b"", b"0000"]
    compare_lists(what, parse_zkr(model.read_file(out)), [title] + [list(x) for x in want])
    STATS["zkr records"] += len(want)


def check_and(cli, case, listing, step):
    r = case.r
    records = parse_zkr(model.read_file(listing))
    if r.random() < 0.3:
        records = mutate(r, records)
        listing = os.path.join(case.root, "edited%d.zkr" % step)
        write_zkr(listing, records)
    texts = [rec[3] for rec in records[1:]]
    keywords = []
    for _ in range(r.randrange(1, 5)):
        if texts and r.random() < 0.7:
            t = r.choice(texts)
            start = r.randrange(len(t) + 1)
            piece = t[start:start + r.randrange(1, 7)]
        else:
            piece = pick_piece(r)
        piece = variant(r, piece) if r.random() < 0.4 else piece
        if piece and typeable(piece) is not None:
            keywords.append(typeable(piece))
    if not keywords:
        return listing
    extract_mode = r.random() < 0.6
    all_area = r.random() < 0.4
    zh, ul, yes = r.random() < 0.3, r.random() < 0.3, r.random() < 0.5
    out = os.path.join(case.root, "and%d.zkr" % step)
    cmd = [cli, "and", "--extract" if extract_mode else "--delete", "--encoding", encoding(case),
           "-o", out]
    for flag, on in (("--all-area", all_area), ("--zh", zh), ("--ul", ul), ("--yes", yes)):
        if on:
            cmd.append(flag)
    for k in keywords:
        cmd += ["-k", k]
    cmd.append(listing)
    p = run(cmd, case.root)
    marks, count = model.and_search(records, [k.encode("cp932") for k in keywords],
                                    extract_mode, all_area, zh=zh, ul=ul)
    want = [rec[:4] + [m] + rec[5:] for rec, m in zip(records, marks)]
    if yes and count:
        kept = model.delete_by_mark(records, marks, b"" if extract_mode else b"d")
        want = [rec[:4] + [m] + rec[5:] for rec, m in kept]
    what = "and %s%s zh=%r ul=%r yes=%r keywords %r" % (
        "--extract" if extract_mode else "--delete", " --all-area" if all_area else "",
        zh, ul, yes, keywords)
    if (p.returncode == 0) != (count > 0) or p.returncode not in (0, 1):
        raise Mismatch("%s: exit %d, the model counts %d; %s" % (
            what, p.returncode, count, p.stderr.decode(errors="replace")))
    if not os.path.exists(out):
        if count:
            raise Mismatch("%s: nothing written" % what)
        return listing
    compare_lists(what, parse_zkr(model.read_file(out)), want)
    STATS["and marks"] += sum(1 for m in marks if m in (b"e", b"d", b"n"))
    STATS["and deletions"] += len(records) - len(want)
    return out


def snapshot(folders):
    """path -> bytes of every file under the folders."""
    found = {}
    for top in folders:
        for dirpath, _, names in os.walk(top):
            for name in names:
                path = os.path.join(os.fsencode(dirpath), os.fsencode(name))
                found[path] = model.read_file(path)
    return found


def check_divide(cli, case, box_file):
    r = case.r
    cut_ext = r.choice([b".cut", b".cut", b".ct", b".txt", b".log", b".rem"])
    rem_ext = r.choice([b".rem", b".rem", b".rm", b".txt", b".cut"])
    want_cut, want_rem = r.choice([(True, True), (True, True), (True, False), (False, True)])
    out_dir = os.path.join(case.root, "out") if r.random() < 0.25 else None
    cmd = [cli, "divide", "--report", "--cut-ext", cut_ext.decode(), "--rem-ext",
           rem_ext.decode()]
    if not want_cut:
        cmd.append("--no-cut")
    if not want_rem:
        cmd.append("--no-rem")
    if out_dir:
        os.mkdir(out_dir)
        cmd += ["--out-dir", out_dir]
    cmd += matching_args(case, box_file)
    what = "divide cut %r rem %r%s%s%s" % (cut_ext, rem_ext, "" if want_cut else " --no-cut",
                                            "" if want_rem else " --no-rem",
                                            " --out-dir" if out_dir else "")
    folders = [os.path.join(case.root, "c")] + ([out_dir] if out_dir else [])
    before = snapshot(folders)
    mode = "D1" if case.mode == "D+" else case.mode
    targets = model.resolve_targets(mode, case.entries, case.mask)
    p = run(cmd, case.root)
    if not targets:
        if p.returncode != 2 or "該当ファイルがありません。".encode() not in p.stderr:
            raise Mismatch("%s: no target; exit %d, stderr %r" % (
                what, p.returncode, p.stderr.decode(errors="replace")))
        return
    want = dict(before)
    report = []
    refused = model.divide_run(targets, case.box, case.opt, case.mask, want, cut_ext, rem_ext,
                               want_cut, want_rem,
                               os.fsencode(out_dir) + b"/" if out_dir else None, report)
    if not refused:
        check_report(what, p.stdout, report, lambda line: bool(line))
    if p.returncode != (2 if refused else 0):
        raise Mismatch("%s: exit %d, the model refuses %r: %s" % (
            what, p.returncode, refused, p.stderr.decode(errors="replace")))
    have = snapshot(folders)
    for name in sorted(set(have) | set(want)):
        a, b = have.get(name), want.get(name)
        if a != b:
            raise Mismatch("%s: %r\n  ours:  %r\n  model: %r" % (
                what, name, a if a is None or len(a) < 400 else a[:400] + b"...",
                b if b is None or len(b) < 400 else b[:400] + b"..."))
        if name not in before and b is not None:
            STATS["cut lines" if name.endswith(b".cut") else "rem lines"] += b.count(b"\r\n")
    STATS["refusals"] += bool(refused)


def run_case(cli, seed, index, keep):
    root = tempfile.mkdtemp(prefix="zk-oracle-%d-%d-" % (seed, index))
    case = Case(seed, index, os.path.realpath(root))
    box_file = os.path.join(case.root, "box.txt")
    with open(box_file, "wb") as f:
        f.write(b"".join(k + b"\r\n" for k in case.box))
    try:
        listing = check_extract(cli, case, box_file)
        check_divide(cli, case, box_file)
        if listing:
            if case.r.random() < 0.2:
                os.remove(case.r.choice(sorted(case.files)))  # a source gone since
            first = listing
            for step in (1, 2):
                listing = check_and(cli, case, listing, step)
            if case.r.random() < 0.25:
                check_extract_zkr(cli, case, first)
    except Mismatch as e:
        print("MISMATCH %s\n%s" % (e, case.describe()), file=sys.stderr)
        return False
    if not keep:
        shutil.rmtree(case.root)
    return True


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cli", required=True)
    ap.add_argument("--cases", type=int, default=60)
    ap.add_argument("--seed", type=int, default=20261220)
    ap.add_argument("--case", type=int)
    ap.add_argument("--keep", action="store_true")
    ap.add_argument("--max-failures", type=int, default=1)
    a = ap.parse_args()
    a.cli = os.path.abspath(a.cli)
    cases = int(os.environ.get("ZAKRISTA_ORACLE_CASES", a.cases))
    indexes = [a.case] if a.case is not None else range(cases)
    started = time.time()
    failed = 0
    for index in indexes:
        if not run_case(a.cli, a.seed, index, a.keep):
            failed += 1
            if failed >= a.max_failures:
                break
    ran = index + 1 if a.case is None else 1
    print("reached: " + ", ".join("%s %d" % kv for kv in STATS.items()))
    print("%d passed, %d failed (seed %d, %.1f s)" % (ran - failed, failed, a.seed,
                                                      time.time() - started))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
