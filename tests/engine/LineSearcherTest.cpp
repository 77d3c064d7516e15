#include "engine/LineSearcher.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sys/mman.h>
#include <unistd.h>

#include "base/Cp932.h"
#include "engine/CrCount.h"
#include "engine/Prefilter.h"
#include "support/MemorySource.h"

namespace zk {
namespace {

using test::MemorySource;

// Every version of the vector code, lowest first (a level the processor lacks runs the best
// one it has).
constexpr VectorLevel kLevels[] = {VectorLevel::Scalar, VectorLevel::Sse2, VectorLevel::Avx2,
                                   VectorLevel::Avx512};

// The two normalising steps as FoldForMatch and FoldCase define them (PrepareLine does
// both in one table pass).
std::string Normalise(std::string_view s, const SearchOptions& o) {
  std::string out(s);
  if (!o.ZH) out = FoldForMatch(out, true, true, true, true, o.Sp);
  else if (o.Sp) out = FoldForMatch(out, false, false, false, false, true);
  if (!o.UL) out = FoldCase(out);
  return out;
}

// The plain path written out: split by the text-line rule, skip covered lines, normalise
// and test each line. Writes one "line:keyword:text" entry per hit.
std::string Reference(const SearchOptions& o, const std::string& data, long long coveredTo, int after,
                      long long stopAfterHits) {
  std::string bytes = data.substr(0, data.find('\x1A'));
  std::vector<std::string> prepared;
  for (const auto& k : o.Keywords) prepared.push_back(Normalise(k, o));
  std::string out;
  long long line = 0, hits = 0;
  size_t i = 0;
  while (i < bytes.size()) {
    size_t cr = bytes.find('\r', i);
    std::string_view text(bytes.data() + i, (cr == std::string::npos ? bytes.size() : cr) - i);
    i = cr == std::string::npos ? bytes.size() : cr + 1;
    if (i < bytes.size() && cr != std::string::npos && bytes[i] == '\n') ++i;
    ++line;
    if (line <= coveredTo) continue;
    auto k = MatchLine(prepared, Normalise(text, o), o);
    if (!k) continue;
    out += std::to_string(line) + ":" + std::to_string(*k) + ":" + std::string(text) + "\n";
    coveredTo = line + after;
    if (++hits == stopAfterHits) break;
  }
  return out;
}

struct Outcome {
  std::string hits;
  FileSearchResult result;
};

Outcome RunSearcher(LineSearcher& s, ByteSource& source, long long coveredTo, int after,
                    long long stopAfterHits) {
  Outcome o;
  std::atomic<bool> cancel{false};
  long long count = 0;
  o.result = s.SearchSource(source, coveredTo, cancel, [&](const LineHit& h) {
    o.hits += std::to_string(h.lineNumber) + ":" + std::to_string(h.keyword) + ":" + std::string(h.text) + "\n";
    return HitReply{h.lineNumber + after, ++count == stopAfterHits};
  });
  return o;
}

// Pieces that CP932 text and keywords are drawn from: letters in both cases and widths,
// katakana in both widths (voiced too), kanji, spaces of both widths, and characters whose
// trail byte looks like a letter (侵 = 90 4E holds "N", ア = 83 41 holds "A").
const char* const kPieces[] = {
    "n", "N", "e", "E", "d", "l", "a", "A", " ", "x",
    "\x82\x8E", "\x82\x6D", "\x82\x85", "\x82\x64", "\x82\x81", "\x82\x60",  // ｎ Ｎ ｅ Ｅ ａ Ａ
    "\x81\x40",                                                                // full-width space
    "\x83\x41", "\x83\x4A", "\x83\x4B", "\x83\x6A", "\x81\x5B", "\x83\x68",    // ア カ ガ ニ ー ド
    "\xB1", "\xB6", "\xDE", "\xC6", "\xB0", "\xC4",                            // ｱ ｶ ﾞ ﾆ ｰ ﾄ
    "\x90\x6A", "\x8B\xE0", "\x90\x4E", "\x82\x50", "1",                       // 針 金 侵 １
    "\x81\x69", "(",                                                           // （ (
};
const char* const kLineBreaks[] = {"\r\n", "\r", "\n", "\r\n", "\r\n"};

std::string RandomText(std::mt19937& rng, size_t pieces) {
  std::string s;
  std::uniform_int_distribution<size_t> piece(0, std::size(kPieces) - 1);
  std::uniform_int_distribution<int> roll(0, 99);
  for (size_t i = 0; i < pieces; ++i) {
    const int r = roll(rng);
    if (r < 12) s += kLineBreaks[rng() % std::size(kLineBreaks)];
    else if (r < 13) s += static_cast<char>(0x81 + rng() % 0x1F);  // a lead byte, maybe lone
    else if (r < 14) s += static_cast<char>(rng() % 256);
    else s += kPieces[piece(rng)];
  }
  if (roll(rng) < 3) s.insert(rng() % (s.size() + 1), "\x1A");
  return s;
}

std::string RandomKeyword(std::mt19937& rng) {
  std::string k;
  const size_t n = 1 + rng() % 3;
  std::uniform_int_distribution<size_t> piece(0, std::size(kPieces) - 1);
  for (size_t i = 0; i < n; ++i) k += kPieces[piece(rng)];
  if (rng() % 40 == 0) k += static_cast<char>(0x82);  // ends in a lone lead byte
  return k;
}

// Characters of kPieces in their other width.
const char* const kWidthTwins[][2] = {
    {"n", "\x82\x8E"}, {"N", "\x82\x6D"}, {"e", "\x82\x85"}, {"E", "\x82\x64"},
    {"a", "\x82\x81"}, {"A", "\x82\x60"}, {" ", "\x81\x40"}, {"\xB1", "\x83\x41"},
    {"\xB6", "\x83\x4A"}, {"\xB6\xDE", "\x83\x4B"}, {"\xC6", "\x83\x6A"}, {"\xB0", "\x81\x5B"},
    {"\xC4\xDE", "\x83\x68"}, {"1", "\x82\x50"},
};

// A copy of a keyword as text may hold it: ASCII letters in the other case, characters in
// the other width, spaces of either width between characters.
std::string Disguise(std::mt19937& rng, const std::string& k) {
  std::string out;
  for (size_t i = 0; i < k.size();) {
    const size_t len = (IsLeadByte(static_cast<unsigned char>(k[i])) && i + 1 < k.size()) ? 2 : 1;
    std::string ch = k.substr(i, len);
    if (len == 1 && std::isalpha(static_cast<unsigned char>(ch[0])) && rng() % 3 == 0) {
      ch[0] = static_cast<char>(ch[0] ^ 0x20);
    } else if (rng() % 3 == 0) {
      for (const auto& twin : kWidthTwins) {
        if (ch == twin[0] || ch == twin[1]) ch = ch == twin[0] ? twin[1] : twin[0];
      }
    }
    out += ch;
    if (rng() % 5 == 0) out += rng() % 2 ? " " : "\x81\x40";
    i += len;
  }
  return out;
}

TEST(LineSearcherTest, FastPathsEqualThePlainPathOnRandomText) {
  std::mt19937 rng(20261220);
  int strategies[3] = {0, 0, 0};
  for (int round = 0; round < 4000; ++round) {
    SearchOptions o;
    const size_t keywords = 1 + rng() % 3;
    for (size_t i = 0; i < keywords; ++i) o.Keywords.push_back(RandomKeyword(rng));
    o.UL = rng() % 2;
    o.ZH = rng() % 2;
    o.Sp = rng() % 3 == 0;
    o.Position = rng() % 4 == 0 ? (rng() % 2 ? MatchPosition::Top : MatchPosition::Same)
                                : MatchPosition::Include;
    // The keyword often stands in the text, so there are hits to get right.
    // Now and then a text long enough for the 64-byte rounds of the vector scans.
    std::string text = RandomText(rng, rng() % 8 == 0 ? 200 + rng() % 600 : 10 + rng() % 120);
    if (rng() % 2) text.insert(rng() % (text.size() + 1), Disguise(rng, o.Keywords[0]));
    const long long coveredTo = rng() % 4 == 0 ? rng() % 3 : 0;
    const int after = static_cast<int>(rng() % 3);
    const long long stopAfter = rng() % 5 == 0 ? 1 + rng() % 3 : -1;
    const size_t block = rng() % 4 == 0 ? 64 + rng() % 1024 : 16 + rng() % 48;
    const size_t piece = rng() % 2 ? SIZE_MAX : 1 + rng() % 40;
    // The size may be known (then the last block is not scanned ahead for 0x1A), or smaller
    // than the data (the file grew after it was opened).
    const int sizeKind = static_cast<int>(rng() % 4);
    const size_t size = sizeKind == 0 ? 0 : sizeKind == 3 ? rng() % (text.size() + 1) : text.size();

    // Each version of the vector code takes its turn.
    SetVectorLevel(static_cast<VectorLevel>(round % 4));
    const std::string expected = Reference(o, size ? text.substr(0, size) : text, coveredTo, after, stopAfter);
    LineSearcher fast(o);
    fast.SetBlockSize(block);
    strategies[static_cast<int>(fast.strategy())]++;
    MemorySource a(text, piece);
    a.SetSize(size);
    const Outcome got = RunSearcher(fast, a, coveredTo, after, stopAfter);
    LineSearcher plain(fast);
    plain.ForceEveryLine();
    MemorySource b(text, piece);
    b.SetSize(size);
    const Outcome gotPlain = RunSearcher(plain, b, coveredTo, after, stopAfter);
    ASSERT_EQ(got.hits, expected) << "round " << round << " size " << size << "/" << text.size() << " block " << block << " piece " << piece << " prefilter "
                                  << Prefilter::Build(o, PrepareKeywords(o)).Describe();
    ASSERT_EQ(gotPlain.hits, expected) << "round " << round;
    ASSERT_EQ(got.result.error, 0);
  }
  SetVectorLevel(VectorLevel::Avx512);
  // Every strategy took part.
  EXPECT_GT(strategies[0], 5);
  EXPECT_GT(strategies[1], 500);
  EXPECT_GT(strategies[2], 500);
}

TEST(LineSearcherTest, LongLinesWithManyCandidatesEqualThePlainPath) {
  // Lines of hundreds of characters where a keyword's forms, its near misses (a character
  // short) and the other keywords stand far apart: a candidate is verified in the bytes around
  // it, a later keyword matching there must not hide an earlier one elsewhere in the line, and
  // a full-width form takes two raw bytes per byte of the keyword.
  std::mt19937 rng(20261221);
  for (int round = 0; round < 600; ++round) {
    SearchOptions o;
    const size_t keywords = 1 + rng() % 3;
    for (size_t i = 0; i < keywords; ++i) {
      std::string k = RandomKeyword(rng);
      k += kPieces[rng() % std::size(kPieces)];
      o.Keywords.push_back(k);
    }
    o.UL = rng() % 2;
    o.ZH = rng() % 2;
    o.Sp = rng() % 6 == 0;
    std::string text;
    const size_t pieces = 100 + rng() % 1500;
    for (size_t i = 0; i < pieces; ++i) {
      const int r = static_cast<int>(rng() % 400);
      if (r < 2) text += "\r\n";
      else if (r < 4) text += Disguise(rng, o.Keywords[rng() % keywords]);
      else if (r < 12) {
        const std::string& k = o.Keywords[rng() % keywords];
        text += Disguise(rng, k.substr(0, k.size() - 1 - rng() % std::min<size_t>(k.size(), 3)));
      } else {
        text += kPieces[rng() % std::size(kPieces)];
      }
    }
    SetVectorLevel(static_cast<VectorLevel>(round % 4));
    const std::string expected = Reference(o, text, 0, 0, -1);
    LineSearcher fast(o);
    fast.SetBlockSize(round % 3 == 0 ? 512 : 1 << 16);
    MemorySource source(text);
    ASSERT_EQ(RunSearcher(fast, source, 0, 0, -1).hits, expected)
        << "round " << round << " prefilter " << Prefilter::Build(o, PrepareKeywords(o)).Describe();
  }
  SetVectorLevel(VectorLevel::Avx512);
}

TEST(LineSearcherTest, CandidateWindowsHoldTheWholeMatch) {
  // Folded keywords searched by their pair "qz": each line holds one match.
  const struct {
    const char* keyword;
    std::string line;
  } cases[] = {
      // A candidate (qz) that is no match, and two bytes on the full-width match reaching past
      // the bytes looked at around the first.
      {"qze", "qz\x82\x91\x82\x9A\x82\x85"},
      // The bytes looked at start on the trail of 亜 (88 9F): read from there, its 9F would
      // take the x as its trail.
      {"xqz", "\x88\x9F\x88\x9F\x88\x9Fx\x82\x91\x82\x9A"},
  };
  for (const auto& c : cases) {
    SearchOptions o;
    o.Keywords = {c.keyword};
    LineSearcher s(o);
    MemorySource source("x\r\n" + c.line + "\r\n");
    EXPECT_EQ(RunSearcher(s, source, 0, 0, -1).hits, "2:0:" + c.line + "\n") << c.keyword;
  }
}

TEST(LineSearcherTest, PrefilterKeepsTrapsOutAndFindsEveryForm) {
  SearchOptions o;
  o.Keywords = {"needle"};
  LineSearcher s(o);
  EXPECT_EQ(s.strategy(), LineSearcher::Strategy::Prefilter);
  // 侵eedle holds the bytes of "Needle" from the trail byte of 侵; ｎｅｅｄｌｅ is full width.
  const std::string text =
      "\x90\x4E" "eedle\r\n"
      "x NEEDLE\r\n"
      "\x82\x8E\x82\x85\x82\x85\x82\x84\x82\x8C\x82\x85\r\n"
      "Ne\x81\x40" "edle\r\n";
  MemorySource src(text);
  EXPECT_EQ(RunSearcher(s, src, 0, 0, -1).hits,
            "2:0:x NEEDLE\n3:0:\x82\x8E\x82\x85\x82\x85\x82\x84\x82\x8C\x82\x85\n");
}

TEST(LineSearcherTest, KanaPairsAreFoundByTheirSeamInEveryForm) {
  // The scan looks for ニー by the trail of ニ and the lead of ー, the lead of ニ only checked
  // behind it and the forms of ト after it: forms at the very start of the data and of a
  // line, in both widths, and traps where those bytes stand but ニ does not (ヂ = 83 61 pairs
  // off the 83, 'j' alone) or ト does not follow.
  SearchOptions o;
  o.Keywords = {"\x83\x6A\x81\x5B\x83\x68\x83\x8B"};  // ニードル
  const std::string texts[] = {
      "\x83\x6A\x81\x5B\x83\x68\x83\x8B\r\n",                    // at the start of the data
      "x\r\n\x83\x6A\x81\x5B\x83\x68\x83\x8B",                   // at a line start, last
      "\xC6\xB0\xC4\xDE\xD9\r\n\xC6\x81\x5B\x83\x68\x83\x8B\r\n",  // ﾆｰﾄﾞﾙ, ﾆードル
      "\x83\x6A\xB0\x83\x68\xD9\r\n",                               // ニｰドﾙ
      "\x83\x83\x6A\x81\x5B\x83\x68\x83\x8B\r\n",               // ャ then j: no ニ
      "j\x81\x5B\x83\x68\x83\x8B\r\n\x83\x61\x6A\x81\x5B\x83\x68\x83\x8B",  // j, ヂj
      "\x83\x7B\x83\x6A\x81\x5B\x83\x59\r\n",   // ボニーズ: the pair, then not ト
      "\x83\x6A\x81\x5B\xC4\xDE\xD9\r\n",           // ニーﾄﾞﾙ
      "\x83\x6A\x81\x5B",                             // the pair last in the data
  };
  for (auto level : kLevels) {
    SetVectorLevel(level);
    for (const std::string& text : texts) {
      LineSearcher s(o);
      s.SetBlockSize(16);
      MemorySource src(text);
      EXPECT_EQ(RunSearcher(s, src, 0, 0, -1).hits, Reference(o, text, 0, 0, -1))
          << static_cast<int>(level) << " " << Prefilter::Build(o, PrepareKeywords(o)).Describe();
    }
  }
  SetVectorLevel(VectorLevel::Avx512);
  // All of them in one text: the forms hit, the traps do not.
  std::string all;
  for (const std::string& text : texts) all += text + (text.ends_with("\n") ? "" : "\r\n");
  LineSearcher s(o);
  MemorySource src(all);
  const std::string hits = RunSearcher(s, src, 0, 0, -1).hits;
  std::string lines;
  for (const char* p = hits.c_str(); *p; p = std::strchr(p, '\n') + 1) {
    lines += std::string(p, std::strchr(p, ':')) + " ";
  }
  EXPECT_EQ(lines, "1 3 4 5 6 11 ");
}

TEST(LineSearcherTest, LongLinesAreSearchedInOverlappingWindowsWithoutMisses) {
  // Lines longer than the block are folded window by window; a full-width match (two raw
  // bytes per folded byte) must be found wherever it falls against the window edges.
  SearchOptions o;
  o.Keywords = {"zz", "needle"};
  LineSearcher s(o);
  s.SetBlockSize(16);
  const std::string fullWidth = "\x82\x8E\x82\x85\x82\x85\x82\x84\x82\x8C\x82\x85";
  std::string text, expected;
  for (int at = 0; at < 120; ++at) {
    // A kanji first on odd lines shifts the byte parity of everything after it.
    const std::string line = (at % 2 ? "\x93\xFA" : "") + std::string(static_cast<size_t>(at), 'a') +
                             fullWidth + std::string(150, 'b');
    text += line + "\r\n";
    expected += std::to_string(at + 1) + ":1:" + line + "\n";
  }
  MemorySource src(text, 7);
  EXPECT_EQ(RunSearcher(s, src, 0, 0, -1).hits, expected);
}

TEST(LineSearcherTest, RctexPatternsTestEveryRawLine) {
  SearchOptions o;
  o.Mode = SearchMode::RCTEx;
  o.Keywords = {"[n3]"};
  o.UL = o.ZH = true;  // ignored in RCTEx mode
  LineSearcher s(o);
  EXPECT_EQ(s.strategy(), LineSearcher::Strategy::EveryLine);
  MemorySource src("ab12\r\nab123\r\nabc\r\n");
  EXPECT_EQ(RunSearcher(s, src, 0, 0, -1).hits, "2:0:ab123\n");
}

TEST(LineSearcherTest, ReadErrorKeepsEarlierHitsAndDropsTheCutLine) {
  SearchOptions o;
  o.Keywords = {"a"};
  LineSearcher s(o);
  s.SetBlockSize(16);
  // The failure comes in the middle of line 3.
  MemorySource src("a1\r\nb\r\na3 and more\r\n", 16, 10);
  const Outcome got = RunSearcher(s, src, 0, 0, -1);
  EXPECT_EQ(got.hits, "1:0:a1\n");
  EXPECT_EQ(got.result.error, EIO);
  EXPECT_EQ(got.result.hits, 1);
}

TEST(LineSearcherTest, CancelIsSeenBeforeTheFirstBlock) {
  SearchOptions o;
  o.Keywords = {"a"};
  LineSearcher s(o);
  std::atomic<bool> cancel{true};
  MemorySource src("a\r\n");
  int calls = 0;
  const auto r = s.SearchSource(src, 0, cancel, [&](const LineHit&) {
    ++calls;
    return HitReply{};
  });
  EXPECT_TRUE(r.cancelled);
  EXPECT_EQ(calls, 0);
}

TEST(LineSearcherTest, LineLongerThanABlockIsReadBackWholeAndSurvivesShrinking) {
  SearchOptions o;
  o.Keywords = {"needle"};
  LineSearcher s(o);
  s.SetBlockSize(64);
  const std::string longLine = std::string(500, 'x') + "needle" + std::string(300, 'y');
  const std::string text = "a\r\n" + longLine + "\r\nneedle\r\n";
  {
    MemorySource src(text, 64);
    EXPECT_EQ(RunSearcher(s, src, 0, 0, -1).hits, "2:0:" + longLine + "\n3:0:needle\n");
  }
  {
    // The file shrank between the scan and the read-back: only part of the line is left.
    MemorySource src(text, 64);
    src.ShrinkForReadAt(200);
    const Outcome got = RunSearcher(s, src, 0, 0, -1);
    EXPECT_EQ(got.result.error, 0);
    EXPECT_EQ(got.hits, "3:0:needle\n");
  }
}

TEST(LineSearcherTest, ALongLineIsReadBackOnlyWhenItHoldsACandidate) {
  // A line longer than a block is read back whole to be tested; one without a candidate
  // anywhere cannot match and is passed on (a line of hundreds of megabytes then costs one
  // block). Candidates cut by block edges, after long runs of lead-range bytes, and in their
  // other width must still be seen.
  const std::string fullWidth = "\x82\x8E\x82\x85\x82\x85\x82\x84\x82\x8C\x82\x85";
  struct Case {
    const char* name;
    std::string line;
    bool hit;
    bool noCandidate = false;  // the line is never read back
  };
  const Case cases[] = {
      {"no candidate", std::string(3000, 'x') + "12345" + std::string(2000, 'y'), false, true},
      {"kanji only", [] {
         std::string t;
         for (int i = 0; i < 2000; ++i) t += "\x93\xFA\x96\x7B";
         return t;
       }(), false, true},
      {"hit late", std::string(5000, 'x') + "needle", true},
      {"hit in the other width", std::string(777, 'x') + fullWidth + "y", true},
      {"after a long lead-byte run", std::string(9001, '\x81') + "aneedle", true},
      {"trail bytes that look like the keyword", std::string(3001, '\x81') + "needle", false},
  };
  for (const Case& c : cases) {
    for (size_t block : {64u, 100u, 4096u}) {
      SCOPED_TRACE(std::string(c.name) + ", block " + std::to_string(block));
      SearchOptions o;
      o.Keywords = {"needle"};
      LineSearcher s(o);
      s.SetBlockSize(block);
      const std::string text = "a\r\n" + c.line + "\r\nneedle\r\n";
      MemorySource src(text, 37);
      const std::string want = (c.hit ? "2:0:" + c.line + "\n" : std::string()) + "3:0:needle\n";
      EXPECT_EQ(RunSearcher(s, src, 0, 0, -1).hits, want);
      if (c.noCandidate) {
        EXPECT_EQ(src.readAts(), 0u);
      }
    }
  }
}

TEST(LineSearcherTest, EndOfFileByteInTheBlockThatEndsALongLineEndsTheFile) {
  SearchOptions o;
  o.Keywords = {"needle"};
  LineSearcher s(o);
  s.SetBlockSize(16);
  const std::string text = std::string(20, 'x') + "\r\nneedle\x1A" "needle\r\nneedle\r\n";
  for (uint64_t size : {uint64_t{0}, uint64_t{text.size()}}) {
    MemorySource src(text);
    src.SetSize(size);
    EXPECT_EQ(RunSearcher(s, src, 0, 0, -1).hits, "2:0:needle\n") << size;
  }
}

TEST(LineSearcherTest, SearchFileReadsARealFileAndRefusesFolders) {
  char path[] = "/tmp/zk_linesearcher_XXXXXX";
  const int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  const std::string text = "one\r\ntwo Needle\r\nthree\r\n\x1A" "needle after the end\r\n";
  ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(fd);
  SearchOptions o;
  o.Keywords = {"needle"};
  LineSearcher s(o);
  std::atomic<bool> cancel{false};
  std::string hits;
  auto r = s.SearchFile(path, 0, cancel, [&](const LineHit& h) {
    hits += std::to_string(h.lineNumber) + ":" + std::string(h.text) + "\n";
    return HitReply{h.lineNumber};
  });
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(hits, "2:two Needle\n");
  ::unlink(path);
  r = s.SearchFile("/tmp", 0, cancel, [&](const LineHit&) { return HitReply{}; });
  EXPECT_EQ(r.error, EISDIR);
  r = s.SearchFile("/nonexistent/zk", 0, cancel, [&](const LineHit&) { return HitReply{}; });
  EXPECT_EQ(r.error, ENOENT);
}

TEST(PrefilterTest, CountsAndSkipsCrsInEveryVectorVersion) {
  std::string s;
  std::vector<size_t> crs;  // positions of the CRs
  for (int i = 0; i < 300; ++i) {
    if (i % 7 == 0) {
      crs.push_back(s.size());
      s += "\r";
    } else {
      s += "ab";
    }
  }
  for (auto level : kLevels) {
    SetVectorLevel(level);
    EXPECT_EQ(CountByte(s.data(), s.size(), '\r'), crs.size());
    EXPECT_EQ(CountByte(s.data() + 1, s.size() - 1, '\r'), crs.size() - 1);
    for (long long n : {1, 10, 33, 43}) {
      long long passed = 0;
      EXPECT_EQ(SkipCrs(s.data(), s.size(), n, &passed), crs[static_cast<size_t>(n - 1)] + 1);
      EXPECT_EQ(passed, n);
    }
    long long passed = 0;
    EXPECT_EQ(SkipCrs(s.data(), s.size(), 100, &passed), s.size());
    EXPECT_EQ(passed, static_cast<long long>(crs.size()));
  }
}

TEST(PrefilterTest, FindCountsTheCrsBeforeItsResult) {
  // Texts long enough for many 64-byte rounds and the 127-round flush of the counters: the
  // CR count handed back must be the plain count, wherever the candidate (or none) falls,
  // for the single-literal scan and the nibble-mask scan alike.
  std::mt19937 rng(7);
  const std::vector<std::string> keywords = {"\x90\x6A\x8B\xE0", "ab", "needle"};
  for (int round = 0; round < 300; ++round) {
    SearchOptions o;
    o.UL = o.ZH = round % 2 == 0;  // raw literal scans, and folded ones
    o.Keywords = {keywords[round % keywords.size()]};
    const Prefilter pf = Prefilter::Build(o, PrepareKeywords(o));
    std::string text;
    const bool longText = rng() % 4 == 0;
    const size_t length = longText ? 20000 + rng() % 20000 : rng() % 400;
    while (text.size() < length) {
      const int r = static_cast<int>(rng() % 100);
      if (rng() % (longText ? 4000 : 60) == 0) text += o.Keywords[0];
      text += r < 10 ? "\r" : r < 15 ? "\r\n" : kPieces[rng() % std::size(kPieces)];
    }
    const size_t from = rng() % 3 == 0 ? rng() % (text.size() + 1) : 0;
    for (auto level : kLevels) {
      SetVectorLevel(level);
      size_t crs = SIZE_MAX;
      const size_t at = pf.Find(text.data(), text.size(), from, &crs);
      ASSERT_EQ(at, pf.Find(text.data(), text.size(), from)) << round;
      ASSERT_LE(from, at);
      ASSERT_EQ(crs, CountByte(text.data() + from, at - from, '\r')) << round << " at " << at;
    }
  }
  SetVectorLevel(VectorLevel::Avx512);
}

TEST(PrefilterTest, EveryVectorVersionFindsTheSameCandidates) {
  // Folded keywords whose raw forms have conditions the nibble masks cannot hold exactly
  // (full-width trails 63 84, 6B 8C: split over several buckets), amid near misses that
  // differ in one nibble (ｃ 82 83, ｋ 82 8B, 82 followed by 'd'), at every alignment. "e\t"
  // has forms of three bytes, whose first two the text is full of.
  const char* const pieces[] = {"d", "D", "l", "L", "e", "n", "c", "k", "\x82\x63", "\x82\x84",
                                "\x82\x83", "\x82\x6B", "\x82\x8C", "\x82\x8B", "\x82\x85", "\x82\xA0",
                                "\x83\x6A", "\x81\x5B", "\xC6", "\xB0", "\x83\x6B", "\x81\x5C", "\r\n"};
  const std::vector<std::vector<std::string>> keywords = {
      {"needle"}, {"\x83\x6A\x81\x5B\x83\x68\x83\x8B"}, {"dl"}, {"needle", "\x83\x6A\x81\x5B"}, {"e\t"}};
  std::mt19937 rng(15);
  for (int round = 0; round < 250; ++round) {
    SearchOptions o;
    o.Keywords = keywords[round % keywords.size()];
    o.Sp = round % 6 == 0;
    std::string text;
    // Now and then a long text without the l forms, where rounds full of near misses make the
    // scan widen its test (and every later scan over the same tables), and matches late in it.
    const bool longText = round % 4 == 0;
    const size_t length = longText ? 70000 + rng() % 20000 : 100 + rng() % 3000;
    std::vector<size_t> late;  // piece boundaries past the first 1024 rounds
    while (text.size() < length) {
      const std::string piece = pieces[rng() % std::size(pieces)];
      if (longText && (piece == "l" || piece == "L" || piece == "\x82\x6B" || piece == "\x82\x8C")) continue;
      text += piece;
      if (text.size() > 66000) late.push_back(text.size());
    }
    if (longText) {
      const char* const forms[] = {"dl", "DL", "\x82\x84\x82\x8C", "d\x82\x8C", "\x82\x63l"};
      // The later one first, so neither cuts the other.
      const size_t a = late[rng() % late.size()], b = late[rng() % late.size()];
      text.insert(std::max(a, b), forms[rng() % std::size(forms)]);
      text.insert(std::min(a, b), rng() % 2 ? "e\t" : "\x82\x85\t");
    }
    std::vector<std::pair<size_t, size_t>> expected;  // candidate, CRs before it
    for (auto level : kLevels) {
      SetVectorLevel(level);
      const Prefilter pf = Prefilter::Build(o, PrepareKeywords(o));
      for (int pass = 0; pass < 2; ++pass) {
        std::vector<std::pair<size_t, size_t>> found;
        for (size_t from = 0; from < text.size();) {
          size_t crs = SIZE_MAX;
          const size_t at = pf.Find(text.data(), text.size(), from, &crs);
          found.push_back({at, crs});
          from = at + 1;
        }
        if (level == VectorLevel::Scalar) expected = found;
        ASSERT_EQ(found, expected) << "round " << round << " level " << static_cast<int>(level) << " pass "
                                   << pass << " " << pf.Describe();
      }
    }
  }
  SetVectorLevel(VectorLevel::Avx512);
}

TEST(PrefilterTest, ScansEndWhereTheDataEnds) {
  // The data ends just before a page that cannot be read, so a scan reading one byte past its
  // end crashes; the last rounds of the wide scans (partial vectors) must still find a match
  // or a near miss ending on the last byte, a lead byte 0x82 standing last, and count the CRs
  // before them, as the scalar code does.
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  auto* map = static_cast<char*>(::mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(map, MAP_FAILED);
  ASSERT_EQ(::mprotect(map + page, page, PROT_NONE), 0);
  char* const end = map + page;
  struct Case {
    std::string keyword;
    bool exact;
    std::vector<std::string> tails;  // what the data ends with
  };
  const Case cases[] = {
      {"needle", false, {"needle", "NEEDL", "\x82\x8E\x82\x85\x82\x85\x82\x84\x82\x8C\x82\x85", "\x82\x84\x82", "dl", "d", "\x82"}},
      {"\x83\x6A\x81\x5B\x83\x68\x83\x8B", false, {"\x83\x6A\x81\x5B\x83\x68\x83\x8B", "\xC6\xB0", "\x83\x6A\x81", "\x82"}},
      {"\x90\x6A\x8B\xE0", true, {"\x90\x6A\x8B\xE0", "\x90\x6A\x8B", "\x82\x90\x6A\x8B\xE0", "\x82"}},
  };
  std::mt19937 rng(32);
  for (const Case& c : cases) {
    SearchOptions o;
    o.Keywords = {c.keyword};
    o.UL = o.ZH = c.exact;
    const Prefilter pf = Prefilter::Build(o, PrepareKeywords(o));
    for (size_t length = 1; length < 300; ++length) {
      for (const std::string& tail : c.tails) {
        std::string text;
        while (text.size() + tail.size() < length) {
          text += rng() % 9 == 0 ? "\r\n" : kPieces[rng() % std::size(kPieces)];
        }
        text += tail;
        char* const data = end - text.size();
        std::memcpy(data, text.data(), text.size());
        std::vector<std::pair<size_t, size_t>> expected;
        for (auto level : kLevels) {
          SetVectorLevel(level);
          std::vector<std::pair<size_t, size_t>> found;  // candidate, CRs before it
          for (size_t from = 0; from <= text.size();) {
            size_t crs = SIZE_MAX;
            const size_t at = pf.Find(data, text.size(), from, &crs);
            found.push_back({at, crs});
            from = at + 1;
          }
          if (level == VectorLevel::Scalar) expected = found;
          ASSERT_EQ(found, expected) << pf.Describe() << " length " << text.size() << " level "
                                     << static_cast<int>(level);
        }
      }
    }
  }
  SetVectorLevel(VectorLevel::Avx512);
  ::munmap(map, 2 * page);
}

}  // namespace
}  // namespace zk
