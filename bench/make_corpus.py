#!/usr/bin/env python3
"""Writes a tree of CP932 text files (CR LF lines) with needles planted at a known rate, and
prints a JSON summary with the exact number of lines each benchmark query must find.

    make_corpus.py OUT_DIR [--size 256M] [--files 1000] [--depth 2] [--fanout 8] [--seed 1]
                   [--needle-share 0.001] [--trap-share 0.0002] > summary.json

The text mixes kanji, hiragana, katakana of both widths, ASCII words, numbers, full-width
letters and digits, both kinds of space and punctuation. Lines are drawn from three pools:
filler lines (checked to hold no needle in any form at any byte offset), needle lines (one or
two needle forms among filler text) and trap lines (a needle's bytes starting on the second
byte of a two-byte character, which a byte search counts and a CP932-aware search must not).
Every pool line's query results are worked out once, so the summary's counts are exact sums.

Query kinds in "counts":
  bytes:X       the line's bytes hold the CP932 bytes of X
  bytes-ci:X    the same with ASCII letters of the bytes folded to lower case
  chars:X       X occurs on a character boundary of the decoded line
  chars-ci:X    the same with ASCII case ignored
  norm:X        after width folding (NFKC) and case folding
  norm-nospace:X  the same after removing half- and full-width spaces

Standard library only. The same arguments and seed give the same bytes.
"""

import argparse
import hashlib
import json
import os
import random
import sys
import time
import unicodedata

NEEDLE_FORMS = [  # (text, share of needle lines)
    ("Needle", 30), ("needle", 10), ("NEEDLE", 8), ("nEEdLe", 2), ("NeEdle", 2),
    ("Ｎｅｅｄｌｅ", 10), ("ＮＥＥＤＬＥ", 3), ("Ｎeedｌe", 2),
    ("ニードル", 10), ("ﾆｰﾄﾞﾙ", 8), ("針金", 10),
    ("Nee　dle", 2.5), ("ニー ドル", 2.5),
]
TRAP_NEEDLES = ["Needle", "needle", "Ｎｅｅｄｌｅ", "ニードル", "ﾆｰﾄﾞﾙ", "針金"]
QUERIES = (
    [("bytes", x) for x in TRAP_NEEDLES]
    + [("bytes-ci", "needle")]
    + [("chars", x) for x in ["Needle", "Ｎｅｅｄｌｅ", "ニードル", "ﾆｰﾄﾞﾙ", "針金"]]
    + [("chars-ci", "needle")]
    + [("norm", "needle"), ("norm", "ニードル"), ("norm-nospace", "needle"), ("norm-nospace", "ニードル")]
)


def cp932(text):
    return text.encode("cp932")


def fold(text, nospace=False):
    text = unicodedata.normalize("NFKC", text).lower()
    if nospace:
        text = text.replace(" ", "").replace("\u3000", "")
    return text


def query_hits(line):
    """Which queries the line (CP932 bytes, no line end) satisfies, as a tuple of 0/1."""
    text = line.decode("cp932")
    lower_bytes = line.lower()
    folded = fold(text)
    folded_nospace = fold(text, True)
    hits = []
    for kind, x in QUERIES:
        if kind == "bytes":
            hit = cp932(x) in line
        elif kind == "bytes-ci":
            hit = cp932(x) in lower_bytes
        elif kind == "chars":
            hit = x in text
        elif kind == "chars-ci":
            hit = x.lower() in text.lower()
        elif kind == "norm":
            hit = fold(x) in folded
        else:
            hit = fold(x, True) in folded_nospace
        hits.append(1 if hit else 0)
    return tuple(hits)


def decodable_chars(rng_lo, rng_hi, lead_lo, lead_hi):
    out = []
    for lead in range(lead_lo, lead_hi + 1):
        for trail in range(rng_lo, rng_hi + 1):
            if trail == 0x7F:
                continue
            try:
                out.append(bytes([lead, trail]).decode("cp932"))
            except UnicodeDecodeError:
                pass
    return out


class TextMaker:
    def __init__(self, rng):
        self.rng = rng
        # JIS level 1 kanji: leads 0x88 (from 0x9F) to 0x98 (to 0x72).
        kanji = decodable_chars(0x40, 0xFC, 0x88, 0x98)
        self.kanji = [k for k in kanji if unicodedata.category(k) == "Lo"]
        self.common_kanji = self.kanji[:400]
        self.hiragana = [chr(c) for c in range(0x3041, 0x3094)]
        self.particles = ["は", "が", "を", "に", "で", "と", "の", "へ", "から", "まで", "です", "ます", "した"]
        kata = [chr(c) for c in range(0x30A1, 0x30F5)]
        self.katakana_words = ["".join(rng.choice(kata) for _ in range(rng.randint(2, 6))) + rng.choice(["", "ー"])
                               for _ in range(500)]
        half = {}
        for b in range(0xA6, 0xE0):
            h = bytes([b]).decode("cp932")
            half[unicodedata.normalize("NFKC", h)] = h
        self.half_katakana_words = [self.to_half(w, half) for w in self.katakana_words[:200]]
        letters = "abcdefghijklmopqrstuvwxyz"  # no "n": keeps ASCII words from spelling a needle
        self.ascii_words = []
        for _ in range(800):
            word = "".join(rng.choice(letters) for _ in range(rng.randint(2, 9)))
            self.ascii_words.append(rng.choice([word, word.capitalize(), word.upper()]))
        self.punct = ["、", "。", "「", "」", "・", "（", "）", ",", ".", ":", "-", "/", "!", "?", "【", "】"]

    @staticmethod
    def to_half(word, half):
        """The half-width spelling of a full-width katakana word (voiced marks apart)."""
        out = []
        for ch in word:
            base, *mark = unicodedata.normalize("NFD", ch)
            h = half.get(base)
            if h is None:
                continue
            out.append(h + ("ﾞ" if mark == ["\u3099"] else "ﾟ" if mark == ["\u309a"] else ""))
        return "".join(out) or "ｱ"

    def token(self):
        r = self.rng.random()
        rng = self.rng
        if r < 0.30:
            pool = self.common_kanji if rng.random() < 0.7 else self.kanji
            return "".join(rng.choice(pool) for _ in range(rng.randint(1, 4)))
        if r < 0.50:
            return "".join(rng.choice(self.hiragana) for _ in range(rng.randint(1, 4))) + rng.choice(self.particles)
        if r < 0.60:
            return rng.choice(self.katakana_words)
        if r < 0.65:
            return rng.choice(self.half_katakana_words)
        if r < 0.75:
            return rng.choice(self.ascii_words)
        if r < 0.80:
            return str(rng.randint(0, 99999))
        if r < 0.83:
            return "%04d/%02d/%02d %02d:%02d" % (rng.randint(1990, 2030), rng.randint(1, 12), rng.randint(1, 28),
                                                 rng.randint(0, 23), rng.randint(0, 59))
        if r < 0.86:
            return "".join(chr(0xFF10 + rng.randint(0, 9)) for _ in range(rng.randint(1, 4)))
        if r < 0.88:
            return "".join(chr(0xFF21 + rng.randint(0, 25)) for _ in range(rng.randint(1, 4)))
        if r < 0.92:
            return rng.choice([" ", "\u3000", "\t"])
        return rng.choice(self.punct)

    def text(self, target_bytes):
        parts, size = [], 0
        while size < target_bytes:
            t = self.token()
            parts.append(t)
            size += len(cp932(t))
        return "".join(parts)

    def line_length(self):
        r = self.rng.random()
        if r < 0.04:
            return 0
        if r < 0.041:
            return self.rng.randint(2000, 12000)
        return min(300, max(1, int(self.rng.lognormvariate(4.0, 0.7))))


def parse_size(text):
    mult = {"K": 1 << 10, "M": 1 << 20, "G": 1 << 30}
    if text[-1].upper() in mult:
        return int(float(text[:-1]) * mult[text[-1].upper()])
    return int(text)


def build_pools(rng, maker, fillers=60000, needles=20000, traps=2000):
    zero = tuple(0 for _ in QUERIES)
    filler_pool = []
    while len(filler_pool) < fillers:
        line = cp932(maker.text(maker.line_length()))
        if query_hits(line) == zero:
            filler_pool.append(line)

    forms = [f for f, _ in NEEDLE_FORMS]
    weights = [w for _, w in NEEDLE_FORMS]
    needle_pool = []
    while len(needle_pool) < needles:
        length = rng.randint(2000, 12000) if rng.random() < 0.01 else max(12, maker.line_length())
        pieces = [maker.text(rng.randint(0, length // 2)), rng.choices(forms, weights)[0]]
        if rng.random() < 0.1:
            pieces += [maker.text(rng.randint(1, 20)), rng.choices(forms, weights)[0]]
        pieces.append(maker.text(rng.randint(0, length // 2)))
        line = cp932("".join(pieces))
        needle_pool.append((line, query_hits(line)))

    leads = list(range(0x81, 0xA0)) + list(range(0xE0, 0xF0))
    trap_pool = []
    while len(trap_pool) < traps:
        needle = cp932(rng.choice(TRAP_NEEDLES))
        lead = rng.choice(leads)
        body = bytes([lead]) + needle
        line = cp932(maker.text(rng.randint(0, 40))) + body + cp932(maker.text(rng.randint(0, 40)))
        try:
            text = line.decode("cp932")
        except UnicodeDecodeError:
            continue
        # The needle must really sit behind a lead byte: the decoded text may not hold it.
        if any(n in text for n in TRAP_NEEDLES):
            continue
        trap_pool.append((line, query_hits(line)))
    return filler_pool, needle_pool, trap_pool


def folders_of(depth, fanout):
    out = [""]
    level = [""]
    for d in range(depth):
        nxt = []
        for parent in level:
            for i in range(fanout):
                nxt.append(os.path.join(parent, "d%02d" % i))
        out += nxt
        level = nxt
    return out


def main():
    ap = argparse.ArgumentParser(description="CP932 benchmark corpus")
    ap.add_argument("out_dir")
    ap.add_argument("--size", default="256M")
    ap.add_argument("--files", type=int, default=1000)
    ap.add_argument("--depth", type=int, default=2)
    ap.add_argument("--fanout", type=int, default=8)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--needle-share", type=float, default=0.001)
    ap.add_argument("--trap-share", type=float, default=0.0002)
    args = ap.parse_args()

    if os.path.exists(args.out_dir) and os.listdir(args.out_dir):
        sys.exit("make_corpus.py: %s is not empty" % args.out_dir)
    started = time.time()
    rng = random.Random(args.seed)
    maker = TextMaker(rng)
    filler_pool, needle_pool, trap_pool = build_pools(rng, maker)
    filler_bytes = [l + b"\r\n" for l in filler_pool]
    mean_line = sum(len(l) for l in filler_bytes) / len(filler_bytes)

    total = parse_size(args.size)
    folders = folders_of(args.depth, args.fanout)
    for f in folders:
        os.makedirs(os.path.join(args.out_dir, f), exist_ok=True)

    # Log-normal file sizes scaled to the total.
    raw = [rng.lognormvariate(0, 0.8) for _ in range(args.files)]
    scale = total / sum(raw)
    sizes = [max(1, int(r * scale)) for r in raw]

    counts = [0] * len(QUERIES)
    digest = hashlib.sha256()
    lines_total = bytes_total = needle_lines = trap_lines = longest = 0
    for index, size in enumerate(sizes):
        n = max(1, int(size / mean_line))
        chosen = rng.choices(filler_bytes, k=n)
        planted = {}  # position -> (query hits, is needle, is trap); a later plant replaces an earlier
        for pool, share, kind in ((needle_pool, args.needle_share, (1, 0)), (trap_pool, args.trap_share, (0, 1))):
            mean = n * share
            for _ in range(max(0, int(rng.gauss(mean, mean ** 0.5) + 0.5))):
                line, hits = rng.choice(pool)
                at = rng.randrange(n)
                chosen[at] = line + b"\r\n"
                planted[at] = (hits,) + kind
        data = b"".join(chosen)
        longest = max(longest, max(len(line) for line in chosen))
        path = os.path.join(args.out_dir, folders[index % len(folders)], "doc%05d.txt" % index)
        with open(path, "wb") as out:
            out.write(data)
        digest.update(data)
        lines_total += n
        bytes_total += len(data)
        for hits, is_needle, is_trap in planted.values():
            for i, h in enumerate(hits):
                counts[i] += h
            needle_lines += is_needle
            trap_lines += is_trap

    summary = {
        "out_dir": os.path.abspath(args.out_dir), "seed": args.seed, "files": args.files,
        "folders": len(folders), "bytes": bytes_total, "lines": lines_total,
        "longest_line_bytes": longest - 2, "needle_lines": needle_lines, "trap_lines": trap_lines,
        "files_ending_0x1a": 0, "sha256": digest.hexdigest(), "seconds": round(time.time() - started, 1),
        "cp932_hex": {x: cp932(x).hex() for x in TRAP_NEEDLES},
        "counts": {"%s:%s" % q: c for q, c in zip(QUERIES, counts)},
    }
    json.dump(summary, sys.stdout, ensure_ascii=False, indent=1)
    print()


if __name__ == "__main__":
    main()
