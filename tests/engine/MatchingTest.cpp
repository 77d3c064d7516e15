/*
 * Checks text matching on CP932 bytes: a position search that respects two-byte characters, the
 * folding of width, case and spaces, and the choice of the keyword that hits a line. The folding
 * lists are checked a second time against iconv. A match takes three steps: PrepareKeywords folds
 * the keywords, PrepareLine folds the line under the same SearchOptions, and MatchLine compares
 * the two and gives the keyword's index. In RCTEx mode patterns and line stay as they are.
 */
#include "engine/Matching.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <random>

#include "base/Cp932.h"

namespace zk {
namespace {

struct MbcsPosCase {
  const char* name;
  std::string_view sub;
  std::string_view s;
  // A byte position counted from 1 where sub was found, 0 when it does not occur, and -1 when
  // either string is empty.
  int expected;
};

// A hit has to begin on a character boundary. In 83 83 41 the first two bytes form one character,
// so the 83 41 that begins at byte 2 is refused and the result is 0; with one more 83 in front the
// pair starts at byte 3 and is found there.
TEST(MbcsPosTest, Table) {
  const MbcsPosCase cases[] = {
      {"empty sub", "", "abc", -1},
      {"empty text", "a", "", -1},
      {"text shorter than sub", "abcd", "abc", 0},
      {"plain hit", "bc", "abcd", 2},
      {"not found", "x", "abcd", 0},
      {"never starts on a trail byte (A in ア)", "A", "\x83\x41", 0},
      {"hit after a trail-byte trap", "A", "x\x83\x41" "A", 4},
      {"two-byte sub skips a misaligned copy", "\x83\x41", "\x83\x83\x41", 0},
      {"two-byte sub at a boundary", "\x83\x41", "\x83\x83\x83\x41", 3},
      {"half-width katakana is one byte", "\xB1", "\xB1\xB2", 1},
      {"lone lead byte at the end is not matched by a lead-first sub", "\x83", "ab\x83", 0},
      {"lead-first one-byte sub at a two-byte character", "\x83", "a\x83\x41", 2},
      {"first of several hits", "ab", "xabab", 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MbcsPos(c.sub, c.s), c.expected) << c.name;
  }
}

struct FoldCase_ {
  const char* name;
  std::string_view in;
  // The switches stand in the order of FoldForMatch's parameters after the text. The first four
  // fold full-width forms to half-width ones; spaces instead removes blanks of both widths.
  bool symbols, digits, letters, katakana, spaces;
  std::string_view expected;
};

TEST(FoldForMatchTest, Table) {
  // A voiced letter grows into base and mark: ガ, 83 4B, becomes B6 DE, two characters from one.
  // The 82 20 row shows that the removal of spaces also goes by characters, as the 20 there is the
  // second byte of a pair.
  const FoldCase_ cases[] = {
      {"full-width digits", "\x82\x4F\x82\x58", false, true, false, false, false, "09"},
      {"digits off", "\x82\x4F", false, false, true, true, false, "\x82\x4F"},
      {"full-width capitals and small letters", "\x82\x60\x82\x79\x82\x81\x82\x9A", false, false,
       true, false, false, "AZaz"},
      {"symbols: paren, ideographic comma, yen, slash", "\x81\x69\x81\x41\x81\x8F\x81\x5E", true,
       false, false, false, false, "(,\\/"},
      {"prolonged sound mark folds through the symbol table", "\x81\x5B", true, false, false,
       false, false, "\xB0"},
      {"middle dot and wave dash stay", "\x81\x45\x81\x60", true, true, true, true, false,
       "\x81\x45\x81\x60"},
      {"full-width space folds to a space", "a\x81\x40" "b", true, false, false, false, false,
       "a b"},
      {"plain katakana ア ヲ ン ッ", "\x83\x41\x83\x92\x83\x93\x83\x62", false, false, false, true,
       false, "\xB1\xA6\xDD\xAF"},
      {"voiced ガ, semi-voiced パ, ヴ", "\x83\x4B\x83\x70\x83\x94", false, false, false, true,
       false, "\xB6\xDE\xCA\xDF\xB3\xDE"},
      {"ヮ ヰ ヱ ヵ ヶ stay", "\x83\x8E\x83\x90\x83\x91\x83\x95\x83\x96", true, true, true, true,
       false, "\x83\x8E\x83\x90\x83\x91\x83\x95\x83\x96"},
      {"hiragana and kanji stay", "\x82\xA0\x90\x6A", true, true, true, true, true,
       "\x82\xA0\x90\x6A"},
      {"spaces removed, both widths", " a\x81\x40" "b ", true, true, true, true, true, "ab"},
      {"spaces removed with folding off", "a \x81\x40\x82\x60", false, false, false, false, true,
       "a\x82\x60"},
      {"control bytes stay", "\x09\x0A\x1F", true, true, true, true, true, "\x09\x0A\x1F"},
      {"a lead byte standing last stays", "a\x82", true, true, true, true, true, "a\x82"},
      {"trail byte that looks like a space is part of its character", "\x82\x20", true, true, true,
       true, true, "\x82\x20"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FoldForMatch(c.in, c.symbols, c.digits, c.letters, c.katakana, c.spaces),
              std::string(c.expected))
        << c.name;
  }
}

// The folding lists as written in characters, turned into CP932 by the C library's own
// converter, so that a wrong byte in the hand-made tables shows up here.
std::string Cp932(const char* utf8) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  // Room is ample: a character takes at most two bytes in CP932, and those outside ASCII take two
  // or more in UTF-8, so the result cannot outgrow the input.
  std::string in(utf8), out(in.size() * 2 + 4, '\0');
  char* src = in.data();
  char* dst = out.data();
  size_t srcLeft = in.size(), dstLeft = out.size();
  // iconv moves both pointers and counts down both sizes as it goes, which is why dstLeft gives
  // the unused room afterwards. It returns -1 for a character the target cannot hold, and the
  // failure then prints the text.
  EXPECT_NE(iconv(cd, &src, &srcLeft, &dst, &dstLeft), static_cast<size_t>(-1)) << utf8;
  iconv_close(cd);
  out.resize(out.size() - dstLeft);
  return out;
}

TEST(FoldForMatchTest, EveryEntryOfTheFoldingLists) {
  // The plain list folds to 0xA6 ... 0xDD in its order (ー through the symbol table).
  const std::string plain = Cp932(
      "ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワン");
  ASSERT_EQ(plain.size(), 56u * 2);
  std::string codes;
  for (int b = 0xA6; b <= 0xDD; ++b) codes += static_cast<char>(b);
  EXPECT_EQ(FoldForMatch(plain, true, false, false, true, false), codes);

  // Both columns are UTF-8 and pass through Cp932 before the comparison. Rows whose columns are
  // equal state that folding under the row's switches leaves those characters alone.
  struct Case {
    const char* name;
    const char* full;
    const char* half;
    bool symbols, katakana;
  } cases[] = {
      {"voiced", "ガギグゲゴザジズゼゾダヂヅデドバビブベボパピプペポヴ",
       "ｶﾞｷﾞｸﾞｹﾞｺﾞｻﾞｼﾞｽﾞｾﾞｿﾞﾀﾞﾁﾞﾂﾞﾃﾞﾄﾞﾊﾞﾋﾞﾌﾞﾍﾞﾎﾞﾊﾟﾋﾟﾌﾟﾍﾟﾎﾟｳﾞ", false, true},
      {"other katakana stay", "ヮヰヱヵヶ", "ヮヰヱヵヶ", true, true},
      {"symbols", "　）ー、。‘￥＾（，．！”＃＄％＆’＝｜￣＋＊｝｛＜＞？＿＠［；：］／－",
       " )ｰ,.`\\^(,.!\"#$%&'=|~+*}{<>?_@[;:]/-", true, false},
      {"symbols not in the table stay", "・～「」＼", "・～「」＼", true, true},
      {"symbols need their switch", "（）", "（）", false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FoldForMatch(Cp932(c.full), c.symbols, false, false, c.katakana, false), Cp932(c.half))
        << c.name;
  }
}

// Folding works character by character: folding a text equals folding each of its
// characters alone (a lead byte standing last is a character of its own), and the one-pass
// PrepareLine equals FoldForMatch followed by FoldCase.
TEST(FoldForMatchTest, RandomTextFoldsCharacterByCharacter) {
  std::mt19937 rng(7);
  const unsigned char interesting[] = {0x20, 0x41, 0x5A, 0x61, 0x0D, 0x81, 0x82, 0x83, 0x40, 0x4F,
                                       0x60, 0x79, 0x9A, 0x96, 0xB0, 0xDE, 0x90, 0xE0, 0xFC, 0x0A};
  for (int round = 0; round < 3000; ++round) {
    std::string s;
    const size_t n = rng() % 24;
    for (size_t i = 0; i < n; ++i) {
      // Two bytes in three come from the short list and the rest from the full range, so the
      // listed values meet often even in texts of 0 to 23 bytes.
      s += static_cast<char>(rng() % 3 ? interesting[rng() % std::size(interesting)] : rng() % 256);
    }
    const unsigned flags = rng() % 32;
    const bool sym = flags & 1, dig = flags & 2, let = flags & 4, kata = flags & 8, sp = flags & 16;
    std::string perChar;
    for (size_t i = 0; i < s.size();) {
      // A lead byte takes the next byte with it whatever that byte is, and stands alone at the end
      // of the text. The cast matters where char is signed, as bytes from 0x80 up would otherwise
      // be negative numbers.
      const size_t len = (IsLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) ? 2 : 1;
      perChar += FoldForMatch(s.substr(i, len), sym, dig, let, kata, sp);
      i += len;
    }
    ASSERT_EQ(FoldForMatch(s, sym, dig, let, kata, sp), perChar) << "round " << round;

    SearchOptions o;
    o.UL = rng() % 2;
    o.ZH = rng() % 2;
    o.Sp = rng() % 2;
    std::string composed = s;
    // ZH set means that widths are told apart, so no folding switch is on and spaces are removed
    // in a call of their own, if Sp asks for it.
    if (!o.ZH) composed = FoldForMatch(composed, true, true, true, true, o.Sp);
    else if (o.Sp) composed = FoldForMatch(composed, false, false, false, false, true);
    // Case comes after width: with ZH off Ａ is first A and then a; with ZH on it stays full-width
    // and becomes ａ.
    if (!o.UL) composed = FoldCase(composed);
    ASSERT_EQ(PrepareLine(s, o), composed) << "round " << round;
  }
}

TEST(FoldCaseTest, LowersAsciiAndFullWidthCapitalsOnly) {
  EXPECT_EQ(FoldCase("AbZ\x82\x60\x82\x79\x82\x81"), "abz\x82\x81\x82\x9A\x82\x81");
  // The trail byte of ア is 'A' and must not change; half-width katakana stay.
  EXPECT_EQ(FoldCase("\x83\x41\xB1"), "\x83\x41\xB1");
  EXPECT_EQ(FoldCase("X\x83"), "x\x83");
}

struct MatchCase {
  const char* name;
  std::vector<std::string> keywords;
  bool ul, zh, sp;
  MatchPosition position;
  std::string_view line;
  // The index in keywords of the one that hits, or empty when none does.
  std::optional<size_t> expected;
};

TEST(MatchLineTest, Table) {
  using P = MatchPosition;
  const std::optional<size_t> none;
  // {"zz", "c", "b"} on "abc" gives 1: c wins although b stands earlier in the line, as the list
  // order decides. A keyword made of spaces is empty once Sp has removed them; it then hits
  // nothing under Include, both the filled and the empty line under Top, and the empty one alone
  // under Same.
  const MatchCase cases[] = {
      {"case folded", {"ABC"}, false, false, false, P::Include, "xabcx", 0},
      {"case distinguished", {"ABC"}, true, false, false, P::Include, "xabcx", none},
      {"full-width digits folded", {"\x82\x50\x82\x51\x82\x52"}, false, false, false, P::Include,
       "x123", 0},
      {"full-width digits distinguished", {"\x82\x50\x82\x51\x82\x52"}, false, true, false,
       P::Include, "x123", none},
      {"ア finds ｱ", {"\x83\x41"}, false, false, false, P::Include, "\xB1", 0},
      {"ガ finds ｶﾞ", {"\x83\x4B"}, false, false, false, P::Include, "\xB6\xDE", 0},
      {"half-width keyword finds full-width text", {"\xB6\xDE"}, false, false, false, P::Include,
       "\x83\x4B", 0},
      {"spaces removed", {"a b"}, false, false, true, P::Include, "xab", 0},
      {"full-width spaces and letters", {"\x82\x81\x81\x40\x82\x82"}, false, false, true,
       P::Include, "ab", 0},
      {"spaces kept without Sp", {"a b"}, false, false, false, P::Include, "xab", none},
      {"spaces-only keyword under include matches nothing", {"  "}, false, false, true,
       P::Include, "abc", none},
      {"spaces-only keyword under top matches every line", {"  "}, false, false, true, P::Top,
       "abc", 0},
      {"spaces-only keyword under top matches an empty line", {"  "}, false, false, true, P::Top,
       "", 0},
      {"spaces-only keyword under same matches an empty line", {" "}, false, false, true, P::Same,
       "", 0},
      {"spaces-only keyword under same skips other lines", {" "}, false, false, true, P::Same,
       "a", none},
      {"empty line under include", {"a"}, false, false, false, P::Include, "", none},
      {"A never found inside ア", {"A"}, false, false, false, P::Include, "\x83\x41", none},
      {"exact mode keeps the trail-byte rule", {"A"}, true, true, false, P::Include, "\x83\x41",
       none},
      {"first keyword in list order wins", {"zz", "c", "b"}, false, false, false, P::Include,
       "abc", 1},
      {"top needs the start", {"bc"}, false, false, false, P::Top, "abc", none},
      {"top folded", {"AB"}, false, false, false, P::Top, "\x82\x60\x82\x82" "c", 0},
      {"top longer than the line", {"abcd"}, false, false, false, P::Top, "abc", none},
      {"same after folding", {"abc"}, false, false, false, P::Same, "\x82\x60\x82\x61\x82\x62",
       0},
      {"same refuses a longer line", {"abc"}, false, false, false, P::Same, "abcd", none},
  };
  for (const auto& c : cases) {
    SearchOptions o;
    o.Keywords = c.keywords;
    o.UL = c.ul;
    o.ZH = c.zh;
    o.Sp = c.sp;
    o.Position = c.position;
    const auto prepared = PrepareKeywords(o);
    EXPECT_EQ(MatchLine(prepared, PrepareLine(c.line, o), o), c.expected) << c.name;
  }
}

TEST(MatchLineTest, RctexPatternsRunOnTheRawLine) {
  SearchOptions o;
  o.Mode = SearchMode::RCTEx;
  o.Keywords = {"ABC", "[n3]"};
  const auto prepared = PrepareKeywords(o);
  EXPECT_EQ(prepared, o.Keywords);
  // No folding: the options do not apply, so "ABC" does not find "abc".
  EXPECT_EQ(MatchLine(prepared, "xabcx", o), std::nullopt);
  EXPECT_EQ(MatchLine(prepared, "xABCx 123", o), std::optional<size_t>(0));
  EXPECT_EQ(MatchLine(prepared, "x 123", o), std::optional<size_t>(1));
  // Full-width digits are not the half-width ones the raw pattern names.
  EXPECT_EQ(MatchLine({"123"}, "\x82\x50\x82\x51\x82\x52", o), std::nullopt);
}

TEST(PrepareTest, KeywordsKeepTheirIndicesAndReusedBufferIsExact) {
  SearchOptions o;
  // With Sp the first keyword shrinks to an empty string but keeps its slot. Were it dropped, the
  // second keyword would move to index 0 and the result of MatchLine would no longer point into
  // Keywords.
  o.Keywords = {" ", "\x82\x60"};
  o.Sp = true;
  EXPECT_EQ(PrepareKeywords(o), (std::vector<std::string>{"", "a"}));
  std::string buffer;
  PrepareLine("\x82\x60\x82\x61\x82\x62\x82\x63", o, buffer);
  EXPECT_EQ(buffer, "abcd");
  // Shorter than the previous result, so leftovers from "abcd" would show.
  PrepareLine("\x82\x60", o, buffer);
  EXPECT_EQ(buffer, "a");
  // Sp is still on, and yet the patterns come back untouched: the blank one stays a blank.
  o.Mode = SearchMode::RCTEx;
  EXPECT_EQ(PrepareKeywords(o), o.Keywords);
}

}  // namespace
}  // namespace zk
