"""A plain, slow model of what an extraction, a division and an AND search must find.

Written from the rules of the search, not from the C++: every function here does the
obvious thing one byte or one line at a time, so that a rule misread in the engine's fast
paths and in its plain path alike shows up as a difference. Standard library only.

All texts are CP932 byte strings (bytes). Paths are the file system's bytes.
"""

import os
import unicodedata

# --- CP932 bytes -----------------------------------------------------------------------


def is_lead(b):
    return 0x81 <= b <= 0x9F or 0xE0 <= b <= 0xFC


def read_lines(data):
    """The text-line rule: a line ends at CR or CR LF, a lone LF stays in the line, 0x1A
    ends the file. Text after the last line end is a line of its own when it is not empty
    (a file ending in CR LF has no empty last line).

    The rule is byte-wise: a lead byte right before a CR does not take the CR as its
    second byte (CR is no trail byte), so the line ends there with a lone lead byte."""
    end = data.find(b"\x1a")
    if end >= 0:
        data = data[:end]
    pieces = data.split(b"\r")
    # Every piece after the first follows a CR: a LF right there is that CR's partner.
    lines = [pieces[0]] + [p[1:] if p.startswith(b"\n") else p for p in pieces[1:]]
    if not lines[-1]:
        lines.pop()
    return lines


def mbcs_pos(sub, s):
    """1-based position of sub in s, never starting on a second byte; -1 when either is
    empty, 0 when not found.

    A keyword that is one lone lead byte is left out of the random cases: whether it can
    match a two-byte character's first byte is not settled (the comparison of 'the first
    two bytes' has no second byte to compare)."""
    if not sub or not s:
        return -1
    if len(s) < len(sub):
        return 0
    i = 0
    last = len(s) - len(sub)
    sub_lead = is_lead(sub[0])
    while i <= last:
        if sub_lead:
            if is_lead(s[i]) and i < len(s) - 1:
                if s[i:i + len(sub)] == sub:
                    return i + 1
                i += 2
            else:
                i += 1
        else:
            if is_lead(s[i]):
                i += 2
            else:
                if s[i:i + len(sub)] == sub:
                    return i + 1
                i += 1
    return 0


# --- folding -------------------------------------------------------------------------

# Full-width symbol -> one byte.
SYMBOLS = {
    0x8140: 0x20, 0x816A: 0x29, 0x815B: 0xB0, 0x8141: 0x2C, 0x8142: 0x2E, 0x8165: 0x60,
    0x818F: 0x5C, 0x814F: 0x5E, 0x8169: 0x28, 0x8143: 0x2C, 0x8144: 0x2E, 0x8149: 0x21,
    0x8168: 0x22, 0x8194: 0x23, 0x8190: 0x24, 0x8193: 0x25, 0x8195: 0x26, 0x8166: 0x27,
    0x8181: 0x3D, 0x8162: 0x7C, 0x8150: 0x7E, 0x817B: 0x2B, 0x8196: 0x2A, 0x8170: 0x7D,
    0x816F: 0x7B, 0x8183: 0x3C, 0x8184: 0x3E, 0x8148: 0x3F, 0x8151: 0x5F, 0x8197: 0x40,
    0x816D: 0x5B, 0x8147: 0x3B, 0x8146: 0x3A, 0x816E: 0x5D, 0x815E: 0x2F, 0x817C: 0x2D,
}
assert len(SYMBOLS) == 36

PLAIN_KANA = ("ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌネノ"
              "ハヒフヘホマミムメモヤユヨラリルレロワン")
VOICED_KANA = "ガギグゲゴザジズゼゾダヂヅデドバビブベボパピプペポヴ"
assert len(PLAIN_KANA) == 56 and len(VOICED_KANA) == 26


def _code(ch):
    b = ch.encode("cp932")
    return (b[0] << 8) | b[1]


# Full-width katakana (lead 0x83) -> its half-width bytes.
KATAKANA = {}
for _place, _ch in enumerate(PLAIN_KANA, start=1):
    if _ch != "ー":  # lead 0x81: the symbol table folds it
        KATAKANA[_code(_ch)] = bytes([0xA5 + _place])
for _ch in VOICED_KANA:
    _base, _mark = unicodedata.normalize("NFD", _ch)
    _half = bytes([0xA5 + PLAIN_KANA.index(_base) + 1])
    KATAKANA[_code(_ch)] = _half + (b"\xde" if _mark == "\u3099" else b"\xdf")
assert all(c >> 8 == 0x83 for c in KATAKANA)


def fold_for_match(s, symbols, digits, letters, katakana, remove_spaces):
    out = bytearray()
    i = 0
    n = len(s)
    while i < n:
        b = s[i]
        if b < 0x20:
            out.append(b)
            i += 1
            continue
        if is_lead(b) and i < n - 1:
            t = s[i + 1]
            code = (b << 8) | t
            i += 2
            if remove_spaces and code == 0x8140:
                continue
            if b == 0x81 and symbols and code in SYMBOLS:
                out.append(SYMBOLS[code])
            elif b == 0x82 and digits and 0x4F <= t <= 0x58:
                out.append(t - 0x1F)
            elif b == 0x82 and letters and 0x60 <= t <= 0x79:
                out.append(t - 0x1F)
            elif b == 0x82 and letters and 0x81 <= t <= 0x9A:
                out.append(t - 0x20)
            elif b == 0x83 and katakana and code in KATAKANA:
                out += KATAKANA[code]
            else:
                out += bytes([b, t])
            continue
        i += 1
        if remove_spaces and b == 0x20:
            continue
        out.append(b)
    return bytes(out)


def fold_case(s):
    out = bytearray()
    i = 0
    n = len(s)
    while i < n:
        b = s[i]
        if is_lead(b) and i < n - 1:
            t = s[i + 1]
            if b == 0x82 and 0x60 <= t <= 0x79:
                t += 0x21
            out += bytes([b, t])
            i += 2
            continue
        if 0x41 <= b <= 0x5A:
            b += 0x20
        out.append(b)
        i += 1
    return bytes(out)


# --- matching ------------------------------------------------------------------------


class Options:
    def __init__(self, ul=False, zh=False, sp=False, position="include"):
        self.ul, self.zh, self.sp, self.position = ul, zh, sp, position

    def __repr__(self):
        return "Options(ul=%r, zh=%r, sp=%r, position=%r)" % (
            self.ul, self.zh, self.sp, self.position)


def prepare(s, opt):
    if not opt.zh:
        s = fold_for_match(s, True, True, True, True, opt.sp)
    elif opt.sp:
        s = fold_for_match(s, False, False, False, False, True)
    if not opt.ul:
        s = fold_case(s)
    return s


def match_line(keywords, line, opt):
    """Index of the first prepared keyword that matches the raw line, or None."""
    prepared = prepare(line, opt)
    for index, k in enumerate(keywords):
        if opt.position == "include":
            hit = mbcs_pos(k, prepared) > 0
        elif opt.position == "top":
            hit = prepared[:len(k)] == k
        else:
            hit = prepared == k
        if hit:
            return index
    return None


# --- which files are read --------------------------------------------------------------

NEVER_READ = {b".exe", b".sys", b".drv", b".com", b".dll", b".bin"}


def ascii_lower(b):
    return bytes(c + 0x20 if 0x41 <= c <= 0x5A else c for c in b)


def mask_extensions(mask):
    """The extensions of a filter mask: empty for exactly "*.*"; otherwise, at every ".",
    the piece up to the next ";" or "|".

    The piece is taken whole: cut to three characters after the dot, as the old rule had
    it, a mask *.html would select no .html file at all, which no user of the filter
    expects; the program compares whole extensions on purpose and so does this model."""
    if mask == b"*.*":
        return []
    low = ascii_lower(mask)
    exts = []
    for i, c in enumerate(low):
        if c == 0x2E:
            piece = low[i:]
            for stop in (b";", b"|"):
                cut = piece.find(stop)
                if cut >= 0:
                    piece = piece[:cut]
            exts.append(piece)
    return exts


def file_extension(name):
    dot = name.rfind(b".")
    return ascii_lower(name[dot:]) if dot >= 0 else b""


def is_read(name, mask):
    ext = file_extension(name)
    if ext in NEVER_READ:
        return False
    if mask == b"*.*":
        return True
    return ext in mask_extensions(mask)


def _entries(folder):
    """(name, is a folder) of a folder's entries, hidden ones too. A link to a folder is
    not followed (no loops) and counts as nothing; a link to a file is that file; FIFOs,
    devices and sockets count as nothing."""
    found = []
    try:
        with os.scandir(folder) as it:
            for e in it:
                if e.is_dir(follow_symlinks=False):
                    found.append((e.name, True))
                elif e.is_file():
                    found.append((e.name, False))
    except OSError:
        pass
    return found


def close_folder(path):
    return path if not path or path.endswith(b"/") else path + b"/"


def expand_folders(folders):
    """The chosen folders and all their sub-folders, breadth-first; a chosen folder that
    the work list already holds (the same text) is not walked again.

    The file system tells letter case apart, so Sub/ and sub/ are two folders and both are
    walked: compared without regard to case, the second would be lost."""
    work = []
    j = 0
    for s in folders:
        if s not in work:
            work.append(s)
        while j < len(work):
            folder = work[j]
            j += 1
            for name, is_dir in _entries(folder):
                if is_dir:
                    work.append(close_folder(folder) + name)
    return work


def list_folder_files(folders, mask):
    """Files lying directly in the folders that the mask selects, sorted by their
    lower-cased paths (the real spelling is kept: the file system tells case apart).

    How two paths that differ only in letter case are ordered is not said; the random
    cases make no such pair."""
    exts = mask_extensions(mask)
    kept = []
    for folder in folders:
        for name, is_dir in _entries(folder):
            if is_dir:
                continue
            if exts and file_extension(name) not in exts:
                continue
            kept.append(close_folder(folder) + name)
    kept.sort(key=ascii_lower)
    return kept


def resolve_targets(mode, entries, mask):
    if mode == "F":
        return list(entries)
    if mode == "D1":
        return list_folder_files(entries, mask)
    return list_folder_files(expand_folders(entries), mask)


def read_file(path):
    with open(path, "rb") as f:
        return f.read()


def file_name(path):
    return path[path.rfind(b"/") + 1:]


# --- extraction ----------------------------------------------------------------------

ROW_LIMIT = 10001


def format_range(before, after):
    def pair(n):
        return b"99" if n > 99 else b"%02d" % n
    return pair(before) + pair(after)


def is_field_line(line):
    """The first line of a record in an address data file: an absolute path (a Linux one,
    or a Windows drive path of a list written there), a TAB somewhere, a TAB at the end and
    one six bytes from the end (four range digits between the last two)."""
    absolute = line[:1] == b"/" or line[1:3] == b":\\"
    return (absolute and b"\t" in line and line[-1:] == b"\t" and len(line) >= 6
            and line[-6] == 0x09)


def extract(targets, box, opt, before, after, read=None, mask=b"*.*", report=None):
    """The extraction run over the resolved targets. Returns (records, stopped): records
    are 6-tuples (path, name, line, text, mark, range) after the title record; stopped
    tells that the row limit ended the run.

    The row limit is kept as the run keeps its list: a capacity that grows by 100 positions
    whenever a write of pending hits reaches it, hits written one by one while fewer than 20
    positions are filled, then in batches of 51 and at every file's end; the run stops after
    the line at which the capacity has passed 10,001.

    Every non-empty line of the box is one keyword as typed: there is no quoting and there
    are no exclude or AND lines, so a leading "-", "+" or '"' is a character like any other.
    A hit right after the previous hit's after-range, or on line 1 with a before count of
    0, is marked "t" although nothing was cut from its before-range: the rule says
    gap <= before < line, and the program keeps that mark as its lists always had it."""
    read = read or read_file
    keywords = [prepare(k, opt) for k in box if k]
    if not keywords:
        return [], False
    records = []
    pending = []
    capacity = 2
    h = 2
    cancel = False

    def flush():
        nonlocal capacity, h
        for rec in pending:
            if capacity <= h:
                capacity += 100
            records.append(rec)
            h += 1
        pending.clear()

    for path in targets:
        if cancel:
            break
        name = file_name(path)
        if not is_read(name, mask):
            continue
        covered = 0
        number = 0
        previous = b""
        found_before = len(records) + len(pending)
        address_data = file_extension(name) == b".zkr"
        for line in read_lines(read(path)):
            number += 1
            if address_data:
                # A hit on a record's text line gives that record back, with the hit line
                # as its text; other hits give nothing. Nothing is pending here, and the
                # after-range does not apply.
                if is_field_line(previous) and match_line(keywords, line, opt) is not None:
                    if capacity <= h:
                        capacity += 100
                    fields = previous.split(b"\t")[:-1]
                    records.append(tuple(fields[:3] + [line] + fields[3:]))
                    h += 1
                previous = line
            elif number > covered and match_line(keywords, line, opt) is not None:
                b, mark = before, b""
                gap = number - covered - 1
                if gap <= b < number:
                    b, mark = gap, b"t"
                b = min(b, number - 1)
                pending.append((path, name, b"%d" % number, line, mark,
                                format_range(b, after)))
                if len(pending) > 50 or h < 20:
                    flush()
                covered = number + after
            if capacity > ROW_LIMIT:
                cancel = True
                break
        flush()
        if report is not None:
            report.append((path, len(records) - found_before))
    return records, cancel


# --- division ------------------------------------------------------------------------


def divide(lines, box, opt):
    """Hit lines and remaining lines of one source; every line of the box is a keyword,
    empty ones too, and every line is tested."""
    keywords = [prepare(k, opt) for k in box]
    cut, rem = [], []
    for line in lines:
        (cut if match_line(keywords, line, opt) is not None else rem).append(line)
    return cut, rem


def replace_extension(path, ext):
    dot = path.rfind(b".")
    return (path[:dot] if dot > path.rfind(b"/") else path) + ext


def divide_run(targets, box, opt, mask, files, cut_ext=b".cut", rem_ext=b".rem",
               want_cut=True, want_rem=True, out_dir=None, report=None):
    """The division of every target, over `files` (path -> bytes: the folders' contents,
    changed in place). Returns the output names that were not written because they name a
    target.

    Output names: beside the source (or in out_dir) with the extension replaced; a name
    that exists already gets ".cut" (".rem") instead, so that a second source of the same
    stem, or a second division, goes to the default name. A source without any hit line
    leaves no remaining-line file. Three mends of the plain rules: the remaining lines are
    never written over the hit lines when both outputs would get one name; no output is ever written
    over or removes one of the run's targets (the source would be lost while it is read);
    and an output that gets no line from a source read to its end removes an earlier file
    of its name (else a stale .cut or .rem stays beside the new output, with lines that the
    source no longer has)."""
    keywords = [prepare(k, opt) for k in box]
    guarded = set(targets)
    refused = []
    for path in targets:
        base = out_dir + file_name(path) if out_dir else path
        names = []
        for wanted, ext, fallback in ((want_cut, cut_ext, b".cut"), (want_rem, rem_ext, b".rem")):
            name = replace_extension(base, ext)
            # The hit-line name counts as taken for the remaining lines: written to one
            # file, the remaining lines would replace the hit lines.
            if name in files or (names and name == names[0]):
                name = replace_extension(name, fallback)
            names.append(name if wanted else None)
        if names[0] is not None and names[0] == names[1]:
            # Still one name after the fallback (a hit-line extension ".rem"): the hit
            # lines are kept and the remaining lines refused.
            refused.append(names[1])
            names[1] = None
        for i, name in enumerate(names):
            if name in guarded:
                refused.append(name)
                names[i] = None
        cut, rem = [], []
        if is_read(file_name(path), mask):
            for line in read_lines(files[path]):
                (cut if match_line(keywords, line, opt) is not None else rem).append(line)
        if report is not None:
            report.append(path)
            for name, lines in zip(names, (cut, rem)):
                if name is not None:
                    report.append(b"\t%s( %d )" % (name, len(lines)))
        if not is_read(file_name(path), mask):
            continue
        if not cut:
            rem = []  # no hit line: the remaining-line file goes too
        for name, lines in zip(names, (cut, rem)):
            if name is None:
                continue
            if lines:
                files[name] = b"".join(line + b"\r\n" for line in lines)
            else:
                files.pop(name, None)
    return refused


# --- AND search ----------------------------------------------------------------------

AND_TEXT_BYTES = 253


def and_search(records, keywords, extract_mode, all_area, zh=False, ul=False, read=None):
    """The AND search over a list (records are 6-lists, position 1 first). Returns the new
    marks and the match count. Only marks change."""
    read = read or read_file
    files = {}

    def lines_of(path):
        if path not in files:
            files[path] = read_lines(read(path))
        return files[path]

    def prep(s):
        if not zh:
            s = fold_for_match(s, True, True, True, True, False)
        if not ul:
            s = fold_case(s)
        return s

    kws = [prep(k) for k in keywords if k]
    if len(records) < 2 or not records[0][0]:
        return [r[4] for r in records], 0  # no list to search: nothing changes
    mark = b"e" if extract_mode else b"d"
    old, aged = (b"e", b"o") if extract_mode else (b"d", b"4")
    marks = [r[4] for r in records]
    count = 0
    failed = None
    for p, r in enumerate(records):
        path = r[0]
        if marks[p] == old:
            marks[p] = aged
        if not path:
            continue
        if not all_area:
            text = prep(r[3][:AND_TEXT_BYTES])
            if any(mbcs_pos(k, text) > 0 for k in kws):
                marks[p] = mark
                count += 1
            continue
        if path == failed:
            continue
        if not os.path.isfile(path):
            if path != b"Title":
                marks[p] = b"n"
            continue
        try:
            lines = lines_of(path)
        except OSError:
            marks[p] = b"n"
            failed = path
            continue
        # Line and range digits only: whether " 3" or "+3" count as numbers is not said,
        # and the random cases write neither.
        line_no = int(r[2]) if r[2].isdigit() else 1
        rng = r[5]
        bb = int(rng[0:2]) if rng[0:2].isdigit() and len(rng) >= 2 else None
        aa = int(rng[2:4]) if rng[2:4].isdigit() and len(rng) >= 4 else None
        first = line_no - bb - 1 if bb is not None else 0
        last = line_no + aa - 1 if aa is not None else 0
        first = max(first, 0)
        if last < first:
            marks[p] = b"n"  # a line 0 with no line after it: no line to read
            continue
        for k in range(first, last + 1):
            line = lines[k] if k < len(lines) else b""
            text = prep(line[:AND_TEXT_BYTES])
            found = [kw for kw in kws if mbcs_pos(kw, text) > 0]
            if found:
                marks[p] = mark
                count += len(found)
                break
    return marks, count


def delete_by_mark(records, marks, mark):
    """Every record but a title record (file name "Title") whose mark equals the given
    one is deleted."""
    return [(r, m) for r, m in zip(records, marks) if r[1] == b"Title" or m != mark]
