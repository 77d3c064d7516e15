#!/bin/sh
# Times zakrista-cli extract beside byte-level and CP932-aware greps on a generated corpus of
# CP932 text and on a UTF-8 copy of it (bench/make_utf8_copy.py; rg on the copy is the peer,
# and the same search of the CP932 corpus the target), checks the hit counts against the
# generator's summary, and prints one table. --runs N rounds run every command once each
# (after --warmup rounds); a time is the median of its rounds, a ratio the median of the
# rounds' ratios.
#
#   bench/run-bench.sh [--corpus DIR --summary JSON] [--single FILE --single-summary JSON]
#                      [--many DIR --many-summary JSON]
#                      [--work DIR] [--runs N] [--warmup N] [--jobs N] [--scaling]
#
# Without --corpus the corpora are generated under the work folder (default build/bench) with
# the generator named by $ZAKRISTA_CORPUS_GEN (default bench/make_corpus.py, the project's own
# CP932 corpus generator): a 1 GiB tree of 4,000 files, one 1 GiB file, and for W6 a 256 MiB tree
# of 20,000 small files (--many). --scaling also times W1 at all
# threads on 256 MiB and 4 GiB trees. zakrista-cli is built in Release (build/release) unless
# $ZAKRISTA_CLI names a binary. Missing peers (ripgrep, ugrep, hyperfine) are installed from
# Debian with apt-get.
set -eu

REPO=$(cd "$(dirname "$0")/.." && pwd)
WORK="$REPO/build/bench"
CORPUS="" SUMMARY="" SINGLE="" SINGLE_SUMMARY="" MANY="" MANY_SUMMARY=""
RUNS=5 WARMUP=1 SCALING=0
JOBS=$(nproc 2>/dev/null || echo 4)
GEN="${ZAKRISTA_CORPUS_GEN:-$REPO/bench/make_corpus.py}"

while [ $# -gt 0 ]; do
  case "$1" in
    --corpus) CORPUS=$2; shift 2 ;;
    --summary) SUMMARY=$2; shift 2 ;;
    --single) SINGLE=$2; shift 2 ;;
    --single-summary) SINGLE_SUMMARY=$2; shift 2 ;;
    --work) WORK=$2; shift 2 ;;
    --runs) RUNS=$2; shift 2 ;;
    --warmup) WARMUP=$2; shift 2 ;;
    --jobs) JOBS=$2; shift 2 ;;
    --scaling) SCALING=1; shift ;;
    --many) MANY=$2; shift 2 ;;
    --many-summary) MANY_SUMMARY=$2; shift 2 ;;
    -h|--help) sed -n '2,18p' "$0"; exit 0 ;;
    *) echo "run-bench.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done

if { [ -n "$CORPUS" ] && [ -z "$SUMMARY" ]; } || { [ -n "$SINGLE" ] && [ -z "$SINGLE_SUMMARY" ]; } ||
   { [ -n "$MANY" ] && [ -z "$MANY_SUMMARY" ]; }; then
  echo "run-bench.sh: a given corpus needs the generator's summary (--summary / --single-summary / --many-summary)" >&2
  exit 2
fi

# ---- Peers -----------------------------------------------------------------------------
missing=""
for pair in rg:ripgrep ugrep:ugrep hyperfine:hyperfine cc:gcc python3:python3; do
  command -v "${pair%%:*}" >/dev/null 2>&1 || missing="$missing ${pair#*:}"
done
[ -x /usr/bin/time ] || missing="$missing time"
if [ -n "$missing" ]; then
  echo "installing:$missing" >&2
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq >/dev/null
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing >/dev/null
fi

# ---- zakrista-cli ------------------------------------------------------------------------
if [ -z "${ZAKRISTA_CLI:-}" ]; then
  cmake -S "$REPO" -B "$REPO/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$REPO/build/release" -j "$JOBS" --target zakrista-cli >/dev/null
  ZAKRISTA_CLI="$REPO/build/release/zakrista-cli"
fi
ZK=$(cd "$(dirname "$ZAKRISTA_CLI")" && pwd)/$(basename "$ZAKRISTA_CLI")

mkdir -p "$WORK"
WORK=$(cd "$WORK" && pwd)
OUT="$WORK/out"
mkdir -p "$OUT"

# ---- Corpora -----------------------------------------------------------------------------
generate() {  # generate DIR SUMMARY ARGS...
  dir=$1 sum=$2; shift 2
  if [ ! -s "$sum" ] || [ ! -d "$dir" ]; then
    [ -f "$GEN" ] || { echo "run-bench.sh: corpus generator not found: $GEN (set ZAKRISTA_CORPUS_GEN)" >&2; exit 2; }
    rm -rf "$dir"
    echo "generating $dir" >&2
    python3 "$GEN" "$dir" "$@" > "$sum.tmp" && mv "$sum.tmp" "$sum"
  fi
}
if [ -z "$CORPUS" ]; then
  CORPUS="$WORK/corpus"; SUMMARY="$WORK/corpus.json"
  generate "$CORPUS" "$SUMMARY" --size 1G --files 4000 --depth 3 --fanout 5 --seed 1
fi
if [ -z "$SINGLE" ]; then
  generate "$WORK/single" "$WORK/single.json" --size 1G --files 1 --depth 0 --seed 1
  SINGLE="$WORK/single/doc00000.txt"; SINGLE_SUMMARY="$WORK/single.json"
fi
if [ -z "$MANY" ]; then
  MANY="$WORK/many"; MANY_SUMMARY="$WORK/many.json"
  generate "$MANY" "$MANY_SUMMARY" --size 256M --files 20000 --depth 3 --fanout 5 --seed 1
fi
CORPUS=$(cd "$CORPUS" && pwd)
MANY=$(cd "$MANY" && pwd)
# The same text in UTF-8 (line ends kept); made again when the corpus summary is newer.
UTF8="$WORK/corpus-utf8"
if [ ! -f "$UTF8.done" ] || [ "$SUMMARY" -nt "$UTF8.done" ]; then
  rm -rf "$UTF8" "$UTF8.partial"
  python3 "$REPO/bench/make_utf8_copy.py" "$CORPUS" "$UTF8"
  : > "$UTF8.done"
fi

# The line-counting floor: read every file with a 64 KiB buffer and count CR with memchr,
# files shared among N threads.
FLOOR="$WORK/crfloor"
if [ ! -x "$FLOOR" ]; then
  cat > "$WORK/crfloor.c" <<'EOF'
#define _GNU_SOURCE
#include <fcntl.h>
#include <ftw.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static char **paths;
static size_t count, room;
static atomic_size_t next;
static atomic_ullong lines;

static int add(const char *p, const struct stat *st, int kind, struct FTW *f) {
  (void)st; (void)f;
  if (kind != FTW_F) return 0;
  if (count == room) { room = room ? 2 * room : 1024; paths = realloc(paths, room * sizeof *paths); }
  paths[count++] = strdup(p);
  return 0;
}

static void *work(void *unused) {
  (void)unused;
  static __thread char buf[65536];
  unsigned long long n = 0;
  for (size_t i; (i = atomic_fetch_add(&next, 1)) < count;) {
    int fd = open(paths[i], O_RDONLY);
    if (fd < 0) continue;
    for (ssize_t got; (got = read(fd, buf, sizeof buf)) > 0;)
      for (const char *p = buf, *end = buf + got; (p = memchr(p, '\r', (size_t)(end - p))); ++p) ++n;
    close(fd);
  }
  atomic_fetch_add(&lines, n);
  return NULL;
}

int main(int argc, char **argv) {
  if (argc < 3) return 2;
  int threads = atoi(argv[1]);
  for (int i = 2; i < argc; ++i) nftw(argv[i], add, 64, FTW_PHYS);
  pthread_t t[256];
  if (threads < 1) threads = 1;
  if (threads > 256) threads = 256;
  for (int i = 0; i < threads; ++i) pthread_create(&t[i], NULL, work, NULL);
  for (int i = 0; i < threads; ++i) pthread_join(t[i], NULL);
  printf("%llu\n", (unsigned long long)lines);
  return 0;
}
EOF
  cc -O2 -pthread -o "$FLOOR" "$WORK/crfloor.c"
fi

# Raw CP932 patterns for the byte-level peers.
PAT_HARIGANE="$WORK/harigane.cp932"
printf '\220\152\213\340\n' > "$PAT_HARIGANE"
HARIGANE_RE='(?-u:\x90\x6a\x8b\xe0)'
NIIDORU_RE='(?-u:\x83\x6a\x81\x5b\x83\x68\x83\x8b)'

N=$JOBS
C=$CORPUS
S=$SINGLE
M=$MANY
zk() { echo "$ZK extract --mode D+ $*"; }
zkf() { echo "$ZK extract --mode F $*"; }

# ---- The timed commands ------------------------------------------------------------------
set -- \
  -n "floor j1" "$FLOOR 1 $C > $OUT/floor-j1.txt" \
  -n "floor jN" "$FLOOR $N $C > $OUT/floor-jN.txt" \
  -n "W1 zk j1" "$(zk -k needle --jobs 1 $C) > $OUT/w1-j1.zkr" \
  -n "W1 zk jN" "$(zk -k needle --jobs $N $C) > $OUT/w1-jN.zkr" \
  -n "W1 zk jN -o" "$(zk -k needle --jobs $N -o $OUT/w1-o.zkr $C)" \
  -n "W1 rg j1" "rg -j1 -F -i -c needle $C > $OUT/w1-rg-j1.txt" \
  -n "W1 rg jN" "rg -j$N -F -i -c needle $C > $OUT/w1-rg-jN.txt" \
  -n "W1 ugrep jN" "ugrep -J$N -r -F -i -c needle $C > $OUT/w1-ugrep-jN.txt" \
  -n "W2 zk j1" "$(zk -k 針金 --ul --zh --jobs 1 $C) > $OUT/w2-j1.zkr" \
  -n "W2 zk jN" "$(zk -k 針金 --ul --zh --jobs $N $C) > $OUT/w2-jN.zkr" \
  -n "W2 rg-bytes j1" "rg -j1 -c '$HARIGANE_RE' $C > $OUT/w2-rg-j1.txt" \
  -n "W2 rg-bytes jN" "rg -j$N -c '$HARIGANE_RE' $C > $OUT/w2-rg-jN.txt" \
  -n "W2 rg-sjis j1" "rg -j1 -E shift_jis -F -c 針金 $C > $OUT/w2-sjis-j1.txt" \
  -n "W2 rg-sjis jN" "rg -j$N -E shift_jis -F -c 針金 $C > $OUT/w2-sjis-jN.txt" \
  -n "W2 ugrep jN" "ugrep -J$N -r -F -c -f $PAT_HARIGANE $C > $OUT/w2-ugrep-jN.txt" \
  -n "W3 zk j1" "$(zk -k ニードル --jobs 1 $C) > $OUT/w3-j1.zkr" \
  -n "W3 zk jN" "$(zk -k ニードル --jobs $N $C) > $OUT/w3-jN.zkr" \
  -n "W3 rg j1" "rg -j1 -c '$NIIDORU_RE' $C > $OUT/w3-rg-j1.txt" \
  -n "W3 rg jN" "rg -j$N -c '$NIIDORU_RE' $C > $OUT/w3-rg-jN.txt" \
  -n "U1 zk j1" "$(zk -k needle --jobs 1 $UTF8) > $OUT/u1-j1.zkr" \
  -n "U1 zk jN" "$(zk -k needle --jobs $N $UTF8) > $OUT/u1-jN.zkr" \
  -n "U1 rg j1" "rg -j1 -F -i -c needle $UTF8 > $OUT/u1-rg-j1.txt" \
  -n "U1 rg jN" "rg -j$N -F -i -c needle $UTF8 > $OUT/u1-rg-jN.txt" \
  -n "U2 zk j1" "$(zk -k 針金 --ul --zh --jobs 1 $UTF8) > $OUT/u2-j1.zkr" \
  -n "U2 zk jN" "$(zk -k 針金 --ul --zh --jobs $N $UTF8) > $OUT/u2-jN.zkr" \
  -n "U2 rg j1" "rg -j1 -F -c 針金 $UTF8 > $OUT/u2-rg-j1.txt" \
  -n "U2 rg jN" "rg -j$N -F -c 針金 $UTF8 > $OUT/u2-rg-jN.txt" \
  -n "U3 zk j1" "$(zk -k ニードル --jobs 1 $UTF8) > $OUT/u3-j1.zkr" \
  -n "U3 zk jN" "$(zk -k ニードル --jobs $N $UTF8) > $OUT/u3-jN.zkr" \
  -n "U3 rg j1" "rg -j1 -F -c ニードル $UTF8 > $OUT/u3-rg-j1.txt" \
  -n "U3 rg jN" "rg -j$N -F -c ニードル $UTF8 > $OUT/u3-rg-jN.txt" \
  -n "M1 zk jN" "$(zk -k needle --jobs $N $C $UTF8) > $OUT/m1-jN.zkr" \
  -n "M1 rg jN" "rg -j$N -F -i -c needle $C $UTF8 > $OUT/m1-rg-jN.txt" \
  -n "M2 zk jN" "$(zk -k 針金 --ul --zh --jobs $N $C $UTF8) > $OUT/m2-jN.zkr" \
  -n "W4 zk j1" "$(zk -k needle -B 0 -A 0 --jobs 1 $C) > $OUT/w4-j1.zkr" \
  -n "W4 zk jN" "$(zk -k needle -B 0 -A 0 --jobs $N $C) > $OUT/w4-jN.zkr" \
  -n "W5 floor" "$FLOOR 1 $S > $OUT/w5-floor.txt" \
  -n "W5 W1 zk j1" "$(zkf -k needle --jobs 1 $S) > $OUT/w5-w1.zkr" \
  -n "W5 W1 rg j1" "rg -j1 -F -i -c needle $S > $OUT/w5-w1-rg.txt" \
  -n "W5 W2 zk j1" "$(zkf -k 針金 --ul --zh --jobs 1 $S) > $OUT/w5-w2.zkr" \
  -n "W5 W2 rg-bytes j1" "rg -j1 -c '$HARIGANE_RE' $S > $OUT/w5-w2-rg.txt" \
  -n "W5 W1 rg-nommap j1" "rg -j1 --no-mmap -F -i -c needle $S > $OUT/w5-w1-rg-nommap.txt" \
  -n "W5 W2 rg-bytes-nommap j1" "rg -j1 --no-mmap -c '$HARIGANE_RE' $S > $OUT/w5-w2-rg-nommap.txt" \
  -n "W6 W1 zk j1" "$(zk -k needle --jobs 1 $M) > $OUT/w6-w1-j1.zkr" \
  -n "W6 W1 zk jN" "$(zk -k needle --jobs $N $M) > $OUT/w6-w1-jN.zkr" \
  -n "W6 W1 rg j1" "rg -j1 -F -i -c needle $M > $OUT/w6-w1-rg-j1.txt" \
  -n "W6 W1 rg jN" "rg -j$N -F -i -c needle $M > $OUT/w6-w1-rg-jN.txt" \
  -n "W6 W2 zk j1" "$(zk -k 針金 --ul --zh --jobs 1 $M) > $OUT/w6-w2-j1.zkr" \
  -n "W6 W2 zk jN" "$(zk -k 針金 --ul --zh --jobs $N $M) > $OUT/w6-w2-jN.zkr" \
  -n "W6 W2 rg-bytes j1" "rg -j1 -c '$HARIGANE_RE' $M > $OUT/w6-w2-rg-j1.txt" \
  -n "W6 W2 rg-bytes jN" "rg -j$N -c '$HARIGANE_RE' $M > $OUT/w6-w2-rg-jN.txt"
if [ "$SCALING" = 1 ]; then
  generate "$WORK/corpus256m" "$WORK/corpus256m.json" --size 256M --files 1000 --depth 3 --fanout 5 --seed 1
  generate "$WORK/corpus4g" "$WORK/corpus4g.json" --size 4G --files 16000 --depth 3 --fanout 5 --seed 1
  set -- "$@" \
    -n "S256M zk jN" "$(zk -k 針金 --ul --zh --jobs $N $WORK/corpus256m) > $OUT/s256.zkr" \
    -n "S256M floor jN" "$FLOOR $N $WORK/corpus256m > $OUT/s256-floor.txt" \
    -n "S4G zk jN" "$(zk -k 針金 --ul --zh --jobs $N $WORK/corpus4g) > $OUT/s4g.zkr" \
    -n "S4G floor jN" "$FLOOR $N $WORK/corpus4g > $OUT/s4g-floor.txt"
fi
command -v vmtouch >/dev/null 2>&1 && vmtouch -q -t "$C" "$S" "$M" >/dev/null 2>&1 || cat "$S" > /dev/null
# Timed in rounds, every command once a round, so that a change of the shared machine's speed
# falls on zakrista and its peers alike; a ratio is the median of its rounds' ratios.
rm -f "$WORK"/round-*.json
if [ "$WARMUP" -gt 0 ]; then
  hyperfine --warmup 0 --runs "$WARMUP" --style none "$@" >/dev/null 2>&1
fi
round=1
while [ "$round" -le "$RUNS" ]; do
  echo "round $round of $RUNS" >&2
  hyperfine --warmup 0 --runs 1 --style none --export-json "$WORK/round-$round.json" "$@" >/dev/null 2>&1
  round=$((round + 1))
done

# ---- Peak memory of W1 and of a 200 MB single line ---------------------------------------
LONG="$WORK/longline/long.txt"
if [ ! -s "$LONG" ]; then
  mkdir -p "$WORK/longline"
  python3 -c "
import sys
with open(sys.argv[1], 'wb') as f:
    f.write(b'x' * (200 * 1000 * 1000) + b' needle\r\n')" "$LONG"
fi
rss() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
RSS_W1=$(rss "$ZK" extract --mode D+ -k needle --jobs "$N" -o "$OUT/rss-w1.zkr" "$C")
RSS_W1_J1=$(rss "$ZK" extract --mode D+ -k needle --jobs 1 -o "$OUT/rss-w1-j1.zkr" "$C")
RSS_LONG=$(rss "$ZK" extract --mode F -k needle --jobs 1 -o "$OUT/rss-long.zkr" "$LONG")
RSS_LONG_MISS=$(rss "$ZK" extract --mode F -k zzzz --jobs 1 -o "$OUT/rss-long-miss.zkr" "$LONG")

# ---- Counts beside the summary, and the table ----------------------------------------------
# Exact counts (every hit line, no context skipping) for the checks.
"$ZK" extract --mode D+ -k 針金 --ul --zh -B 0 -A 0 -o "$OUT/check-w2.zkr" "$C"
"$ZK" extract --mode D+ -k ニードル -B 0 -A 0 -o "$OUT/check-w3.zkr" "$C"
"$ZK" extract --mode F -k needle -B 0 -A 0 --jobs 1 -o "$OUT/check-w5.zkr" "$S"
"$ZK" extract --mode D+ -k 針金 --ul --zh -B 0 -A 0 -o "$OUT/check-w6-w2.zkr" "$M"
"$ZK" extract --mode D+ -k needle -B 0 -A 0 -o "$OUT/check-w6-w1.zkr" "$M"
"$ZK" extract --mode D+ -k needle -B 0 -A 0 -o "$OUT/check-u1.zkr" "$UTF8"
"$ZK" extract --mode D+ -k 針金 --ul --zh -B 0 -A 0 -o "$OUT/check-u2.zkr" "$UTF8"
"$ZK" extract --mode D+ -k ニードル -B 0 -A 0 -o "$OUT/check-u3.zkr" "$UTF8"

python3 - "$WORK" "$SUMMARY" "$SINGLE_SUMMARY" "$MANY_SUMMARY" "$OUT" "$N" \
  "$RSS_W1" "$RSS_W1_J1" "$RSS_LONG" "$RSS_LONG_MISS" <<'EOF'
import json, os, statistics, sys
work, summary, single_summary, many_summary, out, n, rss_w1, rss_w1_j1, rss_long, rss_long_miss = sys.argv[1:]
rounds = []
for name in sorted(f for f in os.listdir(work) if f.startswith("round-") and f.endswith(".json")):
    rounds.append({r["command"]: r["times"][0] for r in json.load(open(os.path.join(work, name)))["results"]})
times = {c: statistics.median(r[c] for r in rounds) for c in rounds[0]}

def ratio_of(a, b):
    return statistics.median(r[a] / r[b] for r in rounds)
counts = json.load(open(summary))["counts"]
single_counts = json.load(open(single_summary))["counts"]
single_lines = json.load(open(single_summary))["lines"]
corpus_lines = json.load(open(summary))["lines"]
many_counts = json.load(open(many_summary))["counts"]

def records(name):
    # An address data file holds two lines per record; the first record is the title.
    with open(os.path.join(out, name), "rb") as f:
        return f.read().count(b"\r\n") // 2 - 1

def rg_count(name):
    total = 0
    with open(os.path.join(out, name), "rb") as f:
        for line in f:
            line = line.strip()
            if line:
                total += int(line.rsplit(b":", 1)[-1])
    return total

def floor_count(name):
    return int(open(os.path.join(out, name)).read().strip())

checks = []
def check(what, got, want):
    checks.append((what, got, want, got == want))

check("W4 records = norm:needle (j1)", records("w4-j1.zkr"), counts["norm:needle"])
check("W4 records = norm:needle (jN)", records("w4-jN.zkr"), counts["norm:needle"])
check("W2 -B0 -A0 records = chars:針金", records("check-w2.zkr"), counts["chars:針金"])
check("W3 -B0 -A0 records = norm:ニードル", records("check-w3.zkr"), counts["norm:ニードル"])
check("W5 -B0 -A0 records = norm:needle", records("check-w5.zkr"), single_counts["norm:needle"])
check("W6 W2 -B0 -A0 records = chars:針金", records("check-w6-w2.zkr"), many_counts["chars:針金"])
check("W6 W1 -B0 -A0 records = norm:needle", records("check-w6-w1.zkr"), many_counts["norm:needle"])
check("W6 rg -F -i -c = bytes-ci:needle", rg_count("w6-w1-rg-jN.txt"), many_counts["bytes-ci:needle"])
check("W6 rg bytes 針金 = bytes:針金", rg_count("w6-w2-rg-jN.txt"), many_counts["bytes:針金"])
if os.path.exists(os.path.join(out, "s4g.zkr")):
    big = json.load(open(os.path.join(os.path.dirname(out), "corpus4g.json")))["counts"]
    check("S4G W2 records <= chars:針金 (no row limit)", records("s4g.zkr") <= big["chars:針金"] < 9900, True)
check("rg -F -i -c = bytes-ci:needle", rg_count("w1-rg-jN.txt"), counts["bytes-ci:needle"])
check("rg bytes 針金 = bytes:針金", rg_count("w2-rg-jN.txt"), counts["bytes:針金"])
check("rg -E shift_jis 針金 = chars:針金", rg_count("w2-sjis-jN.txt"), counts["chars:針金"])
check("U1 -B0 -A0 records = norm:needle (UTF-8 copy)", records("check-u1.zkr"), counts["norm:needle"])
check("U2 -B0 -A0 records = chars:針金 (UTF-8 copy)", records("check-u2.zkr"), counts["chars:針金"])
check("U3 -B0 -A0 records = norm:ニードル (UTF-8 copy)", records("check-u3.zkr"), counts["norm:ニードル"])
check("rg 針金 on the UTF-8 copy = chars:針金", rg_count("u2-rg-jN.txt"), counts["chars:針金"])
for name in ("u1", "u2", "u3"):
    a = open(os.path.join(out, name + "-j1.zkr"), "rb").read()
    b = open(os.path.join(out, name + "-jN.zkr"), "rb").read()
    check(name.upper() + " --jobs 1 and --jobs N byte-identical", a == b, True)
for u, w in (("u1", "w1"), ("u2", "w2"), ("u3", "w3")):
    # The same records as in the CP932 corpus, apart from the folder in the paths.
    def body(name):
        return [l.split(b"\t", 1)[-1] for l in open(os.path.join(out, name), "rb").read().split(b"\r\n")]
    check(u.upper() + " records = " + w.upper() + " records (paths aside)", body(u + "-j1.zkr") == body(w + "-j1.zkr"), True)
check("floor = lines", floor_count("floor-jN.txt"), corpus_lines)
check("W5 floor = lines", floor_count("w5-floor.txt"), single_lines)
for name in ("w1", "w2", "w3", "w4", "w6-w1", "w6-w2"):
    a = open(os.path.join(out, name + "-j1.zkr"), "rb").read()
    b = open(os.path.join(out, name + "-jN.zkr"), "rb").read()
    check(name.upper() + " --jobs 1 and --jobs N byte-identical", a == b, True)

rows = [
    # (label, zakrista command, peer command, target ratio or None)
    ("W1 needle (folded)", "W1 zk j1", "W1 rg j1", 1.0),
    ("W1 needle (folded)", "W1 zk jN", "W1 rg jN", 1.0),
    ("W2 針金 exact vs rg bytes", "W2 zk j1", "W2 rg-bytes j1", 1.0),
    ("W2 針金 exact vs rg bytes", "W2 zk jN", "W2 rg-bytes jN", 1.0),
    # At least 15 times (one thread) and 6 times (all threads) faster than the decoding grep.
    ("W2 針金 exact vs rg -E shift_jis", "W2 zk j1", "W2 rg-sjis j1", 1 / 15),
    ("W2 針金 exact vs rg -E shift_jis", "W2 zk jN", "W2 rg-sjis jN", 1 / 6),
    ("W3 ニードル (folded)", "W3 zk j1", "W3 rg j1", 1.0),
    ("W3 ニードル (folded)", "W3 zk jN", "W3 rg jN", 1.0),
    ("W4 needle -B0 -A0 vs floor", "W4 zk j1", "floor j1", 1.2),
    ("W4 needle -B0 -A0 vs floor", "W4 zk jN", "floor jN", 1.2),
    ("W1 vs line-count floor", "W1 zk jN", "floor jN", None),
    ("W5 1 GiB file, W1", "W5 W1 zk j1", "W5 W1 rg j1", None),
    ("W5 1 GiB file, W2", "W5 W2 zk j1", "W5 W2 rg-bytes j1", None),
    ("W5 1 GiB file, W1 vs rg --no-mmap", "W5 W1 zk j1", "W5 W1 rg-nommap j1", 1.0),
    ("W5 1 GiB file, W2 vs rg --no-mmap", "W5 W2 zk j1", "W5 W2 rg-bytes-nommap j1", 1.0),
    ("W5 1 GiB file, W1 vs floor", "W5 W1 zk j1", "W5 floor", None),
    ("W6 20,000 files, W1", "W6 W1 zk j1", "W6 W1 rg j1", 1.0),
    ("W6 20,000 files, W1", "W6 W1 zk jN", "W6 W1 rg jN", 1.0),
    ("W6 20,000 files, W2", "W6 W2 zk j1", "W6 W2 rg-bytes j1", 1.0),
    ("W6 20,000 files, W2", "W6 W2 zk jN", "W6 W2 rg-bytes jN", 1.0),
    ("U1 needle (folded), UTF-8 copy vs CP932", "U1 zk j1", "W1 zk j1", 2.0),
    ("U1 needle (folded), UTF-8 copy vs CP932", "U1 zk jN", "W1 zk jN", 2.0),
    ("U1 needle (folded), UTF-8 copy vs rg", "U1 zk j1", "U1 rg j1", None),
    ("U1 needle (folded), UTF-8 copy vs rg", "U1 zk jN", "U1 rg jN", None),
    ("U2 針金 exact, UTF-8 copy vs CP932", "U2 zk j1", "W2 zk j1", 2.0),
    ("U2 針金 exact, UTF-8 copy vs CP932", "U2 zk jN", "W2 zk jN", 2.0),
    ("U2 針金 exact, UTF-8 copy vs rg", "U2 zk j1", "U2 rg j1", None),
    ("U2 針金 exact, UTF-8 copy vs rg", "U2 zk jN", "U2 rg jN", None),
    ("U3 ニードル (folded), UTF-8 copy vs CP932", "U3 zk j1", "W3 zk j1", 2.0),
    ("U3 ニードル (folded), UTF-8 copy vs CP932", "U3 zk jN", "W3 zk jN", 2.0),
    ("U3 ニードル (folded), UTF-8 copy vs rg", "U3 zk j1", "U3 rg j1", None),
    ("U3 ニードル (folded), UTF-8 copy vs rg", "U3 zk jN", "U3 rg jN", None),
    ("M1 needle, both trees in one run vs CP932 alone", "M1 zk jN", "W1 zk jN", None),
    ("M1 needle, both trees in one run vs rg", "M1 zk jN", "M1 rg jN", None),
    ("M2 針金, both trees in one run vs CP932 alone", "M2 zk jN", "W2 zk jN", None),
]
if "S4G zk jN" in times:
    rows += [
        # W2 (針金 exact): few enough hits that the row limit does not stop the 4 GiB run.
        ("scaling W2 256 MiB vs floor", "S256M zk jN", "S256M floor jN", 1.5),
        ("scaling W2 1 GiB vs floor", "W2 zk jN", "floor jN", 1.5),
        ("scaling W2 4 GiB vs floor", "S4G zk jN", "S4G floor jN", 1.5),
    ]
    s = [times["S256M zk jN"], times["W2 zk jN"], times["S4G zk jN"]]
    scaling_note = (f"W2 at {n} threads: 256 MiB {s[0]:.3f} s, 1 GiB {s[1]:.3f} s "
                    f"({s[1] / s[0]:.2f}x), 4 GiB {s[2]:.3f} s ({s[2] / s[1]:.2f}x of 1 GiB)")
else:
    scaling_note = ""

print(f"threads: j1 = 1, jN = {n}; {len(rounds)} rounds, every command once a round; "
      "s: median of the rounds; ratio: median of the rounds' ratios")
print()
print("| workload | zakrista | s | peer | s | ratio | target | met |")
print("|---|---|--:|---|--:|--:|--:|---|")
for label, zk, peer, target in rows:
    ratio = ratio_of(zk, peer)
    met = "" if target is None else ("yes" if ratio <= target else "no")
    tgt = "" if target is None else f"≤ {target:.3g}×"
    print(f"| {label} | {zk} | {times[zk]:.3f} | {peer} | {times[peer]:.3f} | {ratio:.2f}× | {tgt} | {met} |")
if scaling_note:
    print()
    print(scaling_note)
print()
print("zakrista-cli writes to standard output redirected to a file, as the peers do; with -o the")
print("file is written to a temporary file, synced and renamed over the target:")
print()
print("| other command | median s |")
print("|---|--:|")
for name in ("W1 zk jN -o", "W1 ugrep jN", "W2 ugrep jN"):
    print(f"| {name} | {times[name]:.3f} |")
print()
print(f"peak resident memory: W1 at {n} threads {int(rss_w1) / 1024:.1f} MiB, "
      f"W1 at 1 thread {int(rss_w1_j1) / 1024:.1f} MiB, "
      f"a 200 MB single line read without a hit {int(rss_long_miss) / 1024:.1f} MiB, "
      f"the same line as a hit (the record holds it) {int(rss_long) / 1024:.1f} MiB")
print()
print("| check | got | expected | ok |")
print("|---|--:|--:|---|")
bad = 0
for what, got, want, ok in checks:
    bad += not ok
    print(f"| {what} | {got} | {want} | {'yes' if ok else 'NO'} |")
sys.exit(1 if bad else 0)
EOF
