/*
 * Checks pattern matching from the bottom up: a pattern is cut into elements, elements and text
 * are turned into class strings, and whole patterns are matched against lines. A match is reported
 * as a 1-based byte position, with 0 for none, so the class strings have to line up with the text
 * byte for byte. The last tests use very long lines, with a time limit or with a cancel flag that
 * a scope object makes visible to the matcher. A helper thread raises that flag, so a match that
 * is too slow gets cut short and fails its test.
 */
#include "engine/Rctex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/Matching.h"

namespace zk {
namespace {

using Tokens = std::vector<std::string>;

// Element borders decide what a broken chain can retry and what an end anchor compares.
// Neighbouring class brackets therefore count as one element, while a dropped comment still
// separates the literals around it: "ab[;note]cd" gives two elements, not "abcd".
TEST(RctexTokenize, SplitsByBrackets) {
  struct Case {
    const char* name;
    std::string pattern;
    Tokens elements;
  } cases[] = {
      {"literal, class, literal", "abc[n3]def", {"abc", "[n3]", "def"}},
      {"adjacent class brackets form one element", "[u][l3]", {"[u][l3]"}},
      {"gap is its own element", "abc[?*]def", {"abc", "[?*]", "def"}},
      {"class bracket before a special one is cut", "[n3][?*][l]", {"[n3]", "[?*]", "[l]"}},
      {"anchors", "[0]abc[#]", {"[0]", "abc", "[#]"}},
      {"escaped literal may hold brackets", "[=/a[b]/]", {"[=/a[b]/]"}},
      {"escaped literal after text", "x[=/a]b/]y", {"x", "[=/a]b/]", "y"}},
      {"alternation: ] inside an alternative does not close", "a[$/b]//c/]d", {"a", "[$/b]//c/]", "d"}},
      {"comments are dropped", "ab[;note]cd[/other]", {"ab", "cd"}},
      {"empty brackets are dropped", "a[]b[][u]", {"a", "b", "[u]"}},
      {"one-byte literal before a stray ] is dropped", "a]", {}},
      {"longer literal keeps a stray ]", "ab]", {"ab]"}},
      {"two-byte characters are units (trail 0x5D is no bracket)", "\x83\x5D[k]", {"\x83\x5D", "[k]"}},
      {"pattern ending in a two-byte character", "[u]\x8A\xBF", {"[u]", "\x8A\xBF"}},
      {"unclosed special bracket runs to the end", "ab[?5", {"ab", "[?5"}},
      {"unclosed alternation runs to the end", "a[$/b//c", {"a", "[$/b//c"}},
      {"skip count", "[?3]abc", {"[?3]", "abc"}},
      {"trailing [ stays in the literal", "ab[", {"ab["}},
  };
  for (const auto& c : cases) EXPECT_EQ(RctexTokenize(c.pattern), c.elements) << c.name;
}

// Each class letter yields one code character, repeated by the count after it. A 1 or 2 before a
// letter switches the width for the letters that follow, the later switch winning: "[12u]" is
// full-width. The r and k classes have two-byte codes with or without a switch. A count has up to
// three digits, and a count of 0 yields nothing.
TEST(RctexClassString, LettersWidthsAndCounts) {
  struct Case {
    const char* element;
    // Some expected strings are written as two adjacent literals because a hex escape takes in
    // every hex digit after it: "\x82\x64" followed directly by e or E would be read as one longer
    // escape.
    std::string classString;
  } cases[] = {
      {"[u][l3]", "Eeee"},
      {"[2n4]", "\x82\x6D\x82\x6D\x82\x6D\x82\x6D"},
      {"[12u]", "\x82\x64"},
      {"[2u1l]", "\x82\x64"
                 "e"},
      {"[ulnmst]", "EeNMST"},
      {"[rk]", "\x82\x71\x82\x6A"},
      {"[2lmst]", "\x82\x85\x82\x6C\x82\x72\x82\x73"},
      {"[2rk]", "\x82\x71\x82\x6A"},
      {"[n0]", ""},
      {"[n1234]", "N"},  // four digits are no count; 1 and 2 are width switches
      {"[2u][u]", "\x82\x64"
                  "E"},  // each bracket starts half-width
      {"[x#0]", ""},
      {"[u][;c][l]", "Ee"},  // a comment inside the element is skipped
      {"b[n2]", "bNN"},  // text outside brackets is copied
  };
  for (const auto& c : cases) EXPECT_EQ(RctexClassString(c.element), c.classString) << c.element;
}

// One-byte characters get one-byte codes and two-byte characters two-byte codes. A position found
// in the class string is thus also the position in the text. Half-width katakana become "T" but
// full-width ones "\x82\x73", so the two widths never match each other.
TEST(TextClassString, KeepsByteLength) {
  struct Case {
    const char* name;
    std::string text;
    std::string classes;
  } cases[] = {
      {"ASCII classes", "Ab1 !:", "EeNSM:"},
      {"brackets are symbols, other ASCII symbols stay", "[]\\^{@", "MM\\^{@"},
      {"half-width katakana, 0xA1-0xA5 stay", "\xB1\xDF\xA5", "TT\xA5"},
      {"full-width space, digit, capital, small letter", "\x81\x40\x82\x4F\x82\x60\x82\x81",
       "\x82\x72\x82\x6D\x82\x64\x82\x85"},
      {"hiragana, katakana, kanji", "\x82\xA0\x83\x41\x8A\xBF", "\x82\x71\x82\x73\x82\x6A"},
      {"folded symbols; the middle dot is not one", "\x81\x5B\x81\x69\x81\x45", "\x82\x6C\x82\x6C\x81\x45"},
      {"ends of the hiragana, katakana and kanji ranges", "\x82\x9F\x82\xF1\x82\xF2\x83\x96\x83\x97\x88\x9F\xEE\xFC",
       "\x82\x71\x82\x71\x82\xF2\x82\x73\x83\x97\x82\x6A\x82\x6A"},
      {"two-byte characters outside every class stay", "\x87\x40\xEF\x40\x84\x40\x81\x45",
       "\x87\x40\xEF\x40\x84\x40\x81\x45"},
      {"a lead byte in the last position stays", "a\x8A", "e\x8A"},
      {"control bytes stay", "\t\x1A", "\t\x1A"},
  };
  for (const auto& c : cases) EXPECT_EQ(TextClassString(c.text), c.classes) << c.name;
}

// The symbol class is the symbol folding table less the full-width space: the two lists must
// not drift apart.
TEST(TextClassString, SymbolClassFollowsTheFoldingTable) {
  // Walks the trail bytes from 0x40 to 0xFC behind the lead byte 0x81. A symbol counts as folded
  // when FoldForMatch shortens its two bytes to one.
  for (int trail = 0x40; trail <= 0xFC; ++trail) {
    const std::string c = {'\x81', static_cast<char>(trail)};
    const bool folds = FoldForMatch(c, true, false, false, false, false).size() == 1;
    std::string expected = c;
    // The full-width space has to be tested first, because its class is the space class and not
    // the symbol class.
    if (trail == 0x40) expected = "\x82\x72";
    else if (folds) expected = "\x82\x6C";
    EXPECT_EQ(TextClassString(c), expected) << std::hex << trail;
  }
}

// Positions count bytes, not characters: in a line of "a" and a kanji the kanji is at 2, and
// whatever follows it is at 4.
struct MatchCase {
  const char* name;
  std::string pattern;
  std::string text;
  int expected;  // the exact value; 0 = no match
};

// Each row fixes one rule. For "[$/zz//[?1]/]q" on "q", neither alternative scores, so the last is
// chosen; it matches at 1 and takes up no text, and q then follows directly, giving 1. For
// "x[?*]ab[n]" on "x ab- ab1", ab is tried twice behind the gap, but the result stays at the x.
TEST(RctexMatch, Table) {
  const std::string hiragana = "\x82\xA0";  // あ
  const std::string kanji = "\x8A\xBF";     // 漢
  const MatchCase cases[] = {
      // The language's own examples.
      {"class run between literals", "abc[n3]def", "zzabc123defzz", 3},
      {"four digits break the chain", "abc[n3]def", "abc1234def", 0},
      {"gap", "abc[?*]def", "abc--def", 1},
      {"start anchor", "[0]abc", "xabc", 0},
      {"start anchor at the start", "[0]abc", "abc", 1},
      {"end anchor: the rest ends with the literal", "abc[#]", "abc x abc", 7},
      {"end anchor: only one digit remains", "[n2][#]", "ab123", 0},
      {"escaped literal with brackets", "[=/a[b]/]", "xa[b]y", 2},
      {"alternation", "a[$/b//c/]d", "acd", 1},
      {"colon has no class", "[m]", "a:b", 0},
      {"capital then three small letters", "[u][l3]", "Hello", 1},
      {"full-width small letter", "[2l]", "\x82\x81", 1},
      {"half-width class refuses a full-width letter", "[l]", "\x82\x81", 0},
      {"kanji after a letter", "[k]", "a" + kanji, 2},
      {"alternation picks the alternative found", "[$/foo//bar/]", "xxbarxx", 3},
      {"alternation without any alternative found", "[$/foo//bar/]", "nothing", 0},
      {"skip removes the text first", "[?3]abc", "abc", 0},
      {"skip then literal", "[?3]abc", "xyzabc", 2},
      // Retry after a broken chain.
      {"retry one character further on", "ab[n]", "ab-ab1", 4},
      {"retry keeps elements before a gap in place", "x[?*]ab[n]", "x ab- ab1", 1},
      {"chained class run", "[u][n2]", "aB12", 2},
      {"two-byte first element, retried", hiragana + "[n]", "x" + hiragana + "a" + hiragana + "1", 5},
      {"hiragana class", "[r2]", "a" + hiragana + hiragana, 2},
      // End anchor variants.
      {"end anchor when nothing is left", "abc[#]", "abc", 1},
      {"end anchor after a class", "[n2][#]", "x12", 2},
      {"end anchor with a different tail", "abc[#]", "abc abd", 0},
      {"end anchor after a group: any alternative at the end", "[$/foo//bar/][#]", "foo bar", 5},
      {"end anchor after a group, wrong tail", "[$/foo//bar/][#]", "foo baz", 0},
      {"end anchor not last is ignored", "[#]abc", "xabc", 2},
      {"end anchor alone on an empty line", "[#]", "", 0},
      // Escaped literal and comments.
      {"escaped literal of class letters stays literal", "[=/[u]/]", "a[u]", 2},
      {"escaped literal of five bytes is skipped", "[=//]b", "xb", 2},
      {"comment is ignored", "a[;comment]b", "xab", 2},
      // Alternation details.
      {"alternation prefers the earliest position", "[$/bc//ab/]", "xabc", 2},
      {"alternative with a class bracket", "[$/x[n2]//y/]z", "x12z", 1},
      {"short group has its one alternative", "[$/ab/]", "xab", 2},
      {"group with an empty body never matches", "[$//]", "x", 0},
      {"a group inside an alternative never matches", "[$/[$-a--b-]//c/]", "a", 0},
      {"alternative beginning with a skip scores zero but can be chosen", "[$/zz//[?1]/]q", "q", 1},
      // Anchor with skips: the skipped bytes belong to the start.
      {"anchor then skip then literal", "[0][?2]abc", "xxabc", 1},
      {"anchor then skip, literal not right after", "[0][?2]abc", "xxxabc", 0},
      // Kanji-heavy text: the class of a two-byte run.
      {"two kanji", "[k2]", hiragana + kanji + kanji, 3},
      {"no match inside a two-byte character", "A", "\x83\x41", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(RctexMatch(c.pattern, c.text), c.expected) << c.name;
}

// Each "a[?*]" adds two elements. With 26 letters the pattern matches although the line holds no
// "zzz", so the 53rd element was not tested. With 25 letters the last "a" is missing and the match
// fails, which shows that the elements up to the limit do count.
TEST(RctexMatch, OnlyTheFirst52ElementsAreTested) {
  std::string pattern;
  for (int k = 0; k < 26; ++k) pattern += "a[?*]";  // 52 elements
  pattern += "zzz";                                 // the 53rd
  EXPECT_EQ(RctexTokenize(pattern).size(), 53u);
  EXPECT_GT(RctexMatch(pattern, std::string(26, 'a')), 0);
  EXPECT_EQ(RctexMatch(pattern, std::string(25, 'a')), 0);
}

// An end anchor that is the only element left has nothing to compare, and on a line with text it
// throws instead of returning 0. Callers have to catch RctexAbandoned or ask RctexAbandonsSearch
// first. A dropped comment in front makes no difference, and "[#x]" counts as an end anchor by its
// first two bytes.
TEST(RctexMatch, EndAnchorAloneAbandonsTheSearch) {
  for (const char* pattern : {"[#]", "[;c][#]", "[#x]"}) {
    EXPECT_TRUE(RctexAbandonsSearch(pattern)) << pattern;
    EXPECT_THROW(RctexMatch(pattern, "line"), RctexAbandoned) << pattern;
    EXPECT_EQ(RctexMatch(pattern, ""), 0) << pattern;
  }
  // Here the anchor has an element before it, is not last, or sits inside a group, and none of
  // these may throw.
  for (const char* pattern : {"abc[#]", "[0][#]", "[#]abc", "[$/[#]//a/]"}) {
    EXPECT_FALSE(RctexAbandonsSearch(pattern)) << pattern;
    EXPECT_NO_THROW(RctexMatch(pattern, "line")) << pattern;
  }
}

// Bodies and counts above 255 would go wrong if a length were kept in a single byte. 999 is the
// largest count that three digits can express, and "[n300]" must refuse 299 digits.
TEST(RctexMatch, LongBodiesAreHandledWhole) {
  std::string body(300, 'q');
  EXPECT_EQ(RctexMatch("[=/" + body + "/]", "x" + body), 2);
  EXPECT_EQ(RctexMatch("[$/" + body + "//b/]", "xx" + body), 3);
  EXPECT_EQ(RctexMatch("[n300]", std::string(299, '1')), 0);
  EXPECT_EQ(RctexMatch("[n999]", std::string(999, '7')), 1);
}

TEST(RctexMatch, ChainBreakingOnEveryCharacterOfALongLineStaysFast) {
  // Each retry moves one character on; searching the whole rest again every time would take
  // minutes here.
  const std::string line = std::string(200000, 'a') + "1";
  auto start = std::chrono::steady_clock::now();
  // The digit follows the last of 200000 letters, so the chain breaks at all the earlier ones
  // before it holds.
  EXPECT_EQ(RctexMatch("a[n]", line), 200000);
  EXPECT_EQ(RctexMatch("[$/a//b/][n]", line), 200000);
  // No digit stands anywhere in this line, which makes the whole match fail.
  EXPECT_EQ(RctexMatch("a[n]", std::string(200000, 'a') + "x"), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

// Sets the flag once `limit` has passed, unless it is destroyed first.
class Watchdog {
 public:
  // The thread starts while the members are being initialised, in the order of their declaration.
  // thread_ has to stay the last member, or the lambda could use a mutex or flag that does not
  // exist yet. The atomic is held by reference and must outlive the watchdog.
  Watchdog(std::atomic<bool>& flag, std::chrono::milliseconds limit)
      : thread_([this, &flag, limit] {
          std::unique_lock<std::mutex> lock(mutex_);
          // The predicate covers false wake-ups and a destructor that ran before the wait began.
          // wait_for returns false only when the time is up and done_ is still unset.
          if (!woken_.wait_for(lock, limit, [this] { return done_; })) flag = true;
        }) {}
  ~Watchdog() {
    {
      // Setting done_ under the lock keeps the wake-up from falling between the thread's check and
      // its sleep. The join is required, since destroying a std::thread that is still joinable
      // ends the program.
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    woken_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable woken_;
  bool done_ = false;  // guarded by mutex_
  std::thread thread_;
};

// Repeats unit while the line with tail still fits into size: RepeatTo(4096, "a", "1") is 4095
// letters and a digit. The result can be shorter than size, and longer only if tail alone is.
std::string RepeatTo(std::size_t size, const std::string& unit, const std::string& tail) {
  std::string line;
  while (line.size() + unit.size() + tail.size() <= size) line += unit;
  return line + tail;
}

TEST(RctexMatch, AlternativesTriedFromEveryStartStayLinear) {
  // A group is tried again from every start of the chain around it, and each of its
  // alternatives is a chain that breaks on every character: searched anew each time, a 64 KB
  // line took minutes. A watchdog cancels a match that runs past the bound, so that a slow
  // matcher fails here instead of holding up the run.
  std::string tenAlternatives = "a[$/";
  for (int k = 0; k < 10; ++k) tenAlternatives += std::string(k ? "//" : "") + "a[n]";
  tenAlternatives += "/]";
  // Expected positions follow from the line's end. In the first case the digit is byte 65536, the
  // group needs the "a" at 65535, and the outer "a" is at 65534. The cases with 0 ask for a
  // closing letter in a place where the line has none, so every start has to be tried.
  struct Case {
    const char* what;
    std::string pattern;
    std::string line;
    int lines;
    int expected;
  } cases[] = {
      {"ten alternatives that retry", tenAlternatives, RepeatTo(65536, "a", "1"), 1, 65534},
      {"the same, ten lines", tenAlternatives, RepeatTo(4096, "a", "1"), 10, 4094},
      {"alternative after a skip", "b[$/[?1]a[n]/]c", RepeatTo(65536, "ba", "a1"), 1, 0},
      {"anchored alternative", "a[$/[0]a[n]//a[n]/]b", RepeatTo(65536, "a", "1"), 1, 0},
      {"alternative with a gap", "b[$/a[?*]1[n]//ab[n]/]", RepeatTo(65536, "ba", "b1"), 1, 65533},
  };
  for (const Case& c : cases) {
    // The order matters: the watchdog goes first at the end of each round and joins its thread, so
    // the flag cannot be written after it is gone.
    std::atomic<bool> cancel{false};
    RctexCancelScope scope(cancel);
    Watchdog watchdog(cancel, std::chrono::seconds(20));
    int result = 0;
    for (int k = 0; k < c.lines; ++k) result = RctexMatch(c.pattern, c.line);
    // A cancelled match returns 0, which is also the right answer for two of the cases. Only the
    // scope can tell the two apart.
    EXPECT_FALSE(scope.Interrupted()) << c.what << ": slower than linear";
    EXPECT_EQ(result, c.expected) << c.what;
  }
}

TEST(RctexMatch, CancelIsSeenInsideALongLine) {
  // Without a look at the flag inside the line, this match would take minutes.
  std::string slow = "a[$/";
  for (int k = 0; k < 10; ++k) slow += std::string(k ? "//" : "") + "[?*]a[n]";
  slow += "/]b";
  // About four million letters and no "b", so even a complete match would give 0; the elapsed time
  // and the scope show that it was cut short.
  const std::string line = RepeatTo(1 << 22, "a", "1");
  std::atomic<bool> cancel{false};
  RctexCancelScope scope(cancel);
  {
    Watchdog watchdog(cancel, std::chrono::milliseconds(100));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RctexMatch(slow, line), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  }
  // The watchdog has already been joined here, and the scope still remembers that a match was
  // stopped.
  EXPECT_TRUE(scope.Interrupted());

  // A scope of its own starts uninterrupted and leaves the outer one as it was; matches
  // without a set flag are whole.
  std::atomic<bool> clear{false};
  {
    // The outer flag is still set at this point. The full result of 99999 shows that matches
    // follow the innermost scope's flag only.
    RctexCancelScope inner(clear);
    EXPECT_FALSE(inner.Interrupted());
    EXPECT_EQ(RctexMatch("a[n]", RepeatTo(100000, "a", "1")), 99999);
    EXPECT_FALSE(inner.Interrupted());
  }
  EXPECT_TRUE(scope.Interrupted());
}

// One compiled pattern is used for two lines in a row, so the first match must leave nothing
// behind that changes the second.
TEST(RctexMatch, CompiledPatternAgreesWithRctexMatch) {
  RctexPattern pattern("abc[n3]def");
  EXPECT_EQ(pattern.Match("zzabc123defzz"), 3);
  EXPECT_EQ(pattern.Match("abc1234def"), 0);
  EXPECT_FALSE(pattern.AbandonsSearch());
  EXPECT_EQ(RctexMatchSub("b[n2]", "ab12"), 2);
}

}  // namespace
}  // namespace zk
