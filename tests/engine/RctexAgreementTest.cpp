// The matcher keeps class strings and element searches between steps so that long lines stay
// linear. This test walks the same element rules in the plainest way (fresh copies of the rest
// of the line, no memory between steps) and checks that both agree on many random patterns and
// lines built from the pieces that interact: chains, retries, gaps, skips, anchors, groups.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/Cp932.h"
#include "engine/Matching.h"
#include "engine/Rctex.h"

namespace zk {
namespace {

// rfind may only look at position 0 here, so a missing prefix does not cost a scan of the whole
// string.
bool Starts(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }
// The cast matters where char is signed: bytes above 0x7F would otherwise arrive as negative
// numbers.
bool Lead(char c) { return IsLeadByte(static_cast<unsigned char>(c)); }

// Byte count of a skip element, read between "[?" and the last byte: "[?12]" gives 12. The last
// byte goes even when no ] closed the element, so "[?5" gives 0. Text that is no number, a
// negative number and one above INT_MAX all skip nothing; a leading plus is accepted.
std::int64_t PlainSkip(const std::string& e) {
  if (e.size() < 3) return 0;
  std::string num = e.substr(2, e.size() - 3);
  bool negative = false;
  if (!num.empty() && (num[0] == '-' || num[0] == '+')) {
    negative = num[0] == '-';
    num.erase(0, 1);
  }
  // At most ten digits keep n far inside 64 bits, so the INT_MAX test below sees the true value
  // and not an overflowed one.
  if (num.empty() || num.size() > 10) return 0;
  std::int64_t n = 0;
  for (char c : num) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return (negative || n > INT_MAX) ? 0 : n;
}

// Splits a group at the delimiter byte that follows "[$". In "[$/a//b/]" the body is "a//b": the
// delimiter stands at 2, so "a" is taken and the search goes on two bytes later at "b". An empty
// alternative ends the list, ten is the limit, and a group shorter than six bytes has none.
std::vector<std::string> Alternatives(const std::string& e) {
  std::vector<std::string> parts;
  if (e.size() < 6) return parts;
  const std::string x(1, e[2]);
  std::string body = e.substr(3, e.size() - 5);
  while (parts.size() < 10) {
    int d = MbcsPos(x, body);
    if (d < 0 || d == 1) break;
    if (d == 0) {
      parts.push_back(body);
      break;
    }
    parts.push_back(body.substr(0, d - 1));
    body = static_cast<size_t>(d) + 1 <= body.size() ? body.substr(d + 1) : std::string();
  }
  return parts;
}

// nullopt: a case this plain walk leaves out ("[#]" right after a group).
std::optional<std::int64_t> PlainMatch(const std::string& pattern, const std::string& text, bool nested) {
  const std::vector<std::string> els = RctexTokenize(pattern);
  // rest is the text after the last matched element, restart the text a retry searches. They part
  // at the first element of a chain: rest moves past the whole match, restart only past its first
  // character.
  std::string rest = text, restart = text;
  std::int64_t result = 0;
  // result is a 1-based byte position, with 0 meaning not set yet. resultElement remembers which
  // element it came from, which the end anchor needs; retryIndex is 0 or the element after the
  // latest gap.
  size_t resultElement = SIZE_MAX, retryIndex = 0, i = 0;
  // Once chained is set, the next element must stand at the very front of rest. After a gap the
  // position in result is final, because it belongs to what came before.
  bool chained = false, gap = false, firstMatch = true, anchored = false, failed = false, skipAtAnchor = false;
  // Length of restart at the last retry; npos before the first.
  size_t lastRetry = std::string::npos;
  // Clamped to the string's size, so a skip longer than the line leaves it empty.
  auto dropFront = [](std::string& s, std::int64_t n) {
    if (n > 0) s.erase(0, static_cast<size_t>(std::min<std::int64_t>(n, static_cast<std::int64_t>(s.size()))));
  };
  // Elements from the 53rd on are not looked at, the same limit the matcher has.
  while (i < els.size() && i < 52 && !failed) {
    const std::string& e = els[i];
    std::string literal;
    bool isLiteral = false;
    if (Starts(e, "[?*")) {
      gap = true;
      if (result == 0) {
        result = 1;
        resultElement = i;
      }
      // A gap settles everything before it: later retries begin after the gap and cannot move the
      // earlier elements.
      restart = rest;
      chained = false;
      firstMatch = true;
      retryIndex = i + 1;
      lastRetry = std::string::npos;
      ++i;
      continue;
    }
    if (Starts(e, "[?")) {
      dropFront(rest, PlainSkip(e));
      if (result == 0) {
        // A skip right behind the start anchor counts as part of the start. In "[0][?2]abc" on
        // "xxabc" result becomes 1 here, and abc found at the front of the remaining text must not
        // raise it.
        skipAtAnchor = anchored;
        result = 1;
      }
      ++i;
      continue;
    }
    if (Starts(e, "[;")) {
      ++i;
      continue;
    }
    if (Starts(e, "[0")) {
      // Elsewhere the start anchor has no effect. Whether the match began at byte 1 is only known
      // after the loop, since retries can still move it.
      if (i == 0) anchored = true;
      ++i;
      continue;
    }
    if (Starts(e, "[#")) {
      // With nothing left the line already ends at the match, so result stays as it is: "abc[#]"
      // on "abc" gives 1.
      if (i + 1 == els.size() && !rest.empty()) {
        if (i == 0) {
          if (!nested) throw RctexAbandoned();
        } else {
          const std::string& p = els[i - 1];
          if (Starts(p, "[$")) return std::nullopt;
          // Literals are compared as bytes, class elements through class strings on both sides, so
          // "[n2][#]" accepts whatever two digits end the line.
          std::string code, subject;
          if (Starts(p, "[=") && p.size() > 5) {
            code = p.substr(3, p.size() - 5);
            subject = rest;
          } else if (p[0] != '[') {
            code = p;
            subject = rest;
          } else {
            code = RctexClassString(p);
            subject = TextClassString(rest);
          }
          // Only what is left after the previous element may supply the ending. "abc[#]" on the
          // nine bytes "abc x abc" moves the result from 1 to 9 - 3 + 1 = 7, while "[n2][#]" on
          // "ab123" has one digit left and fails.
          if (subject.size() < code.size() || subject.compare(subject.size() - code.size(), code.size(), code) != 0)
            failed = true;
          else if (result == 0 || resultElement == i - 1)
            result = static_cast<std::int64_t>(text.size() - code.size()) + 1;
        }
      }
      ++i;
      continue;
    }
    if (Starts(e, "[=")) {
      if (e.size() <= 5) {
        ++i;
        continue;
      }
      literal = e.substr(3, e.size() - 5);
      isLiteral = true;
    } else if (e[0] != '[') {
      literal = e;
      isLiteral = true;
    }
    std::int64_t v = 0;
    std::string code;  // what the element stands for
    if (isLiteral) {
      v = MbcsPos(literal, rest);
      code = literal;
    } else if (Starts(e, "[$")) {
      // An inner group fails the alternative that holds it. A nested walk therefore ends before it
      // could reach the nullopt return, and the value() calls below cannot throw.
      if (nested) {
        failed = true;
        continue;
      }
      const std::vector<std::string> alts = Alternatives(e);
      if (alts.empty()) {
        failed = true;
        continue;
      }
      // The lowest positive position wins and a tie keeps the earlier alternative. When none
      // scores, the last one is chosen; since an alternative beginning with a skip scores zero
      // unseen, it can still match when it is walked again below.
      size_t chosen = 0;
      std::int64_t best = 0;
      for (size_t k = 0; k < alts.size(); ++k) {
        std::int64_t score = 0;
        if (!Starts(alts[k], "[$") && !Starts(alts[k], "[?")) score = PlainMatch(alts[k], rest, true).value();
        if (score > 0 && (best == 0 || score < best)) {
          best = score;
          chosen = k;
        } else if (score <= 0 && best == 0) {
          chosen = k;
        }
      }
      v = PlainMatch(alts[chosen], rest, true).value();
      code = RctexClassString(alts[chosen]);
    } else {
      code = RctexClassString(e);
      v = MbcsPos(code, TextClassString(rest));
    }
    // A first character of two bytes must be passed whole, or a retry would start on its trail
    // byte.
    const bool leadStart = !code.empty() && Lead(code[0]);
    if (v < 1) {
      failed = true;
    } else if (!chained) {
      dropFront(rest, static_cast<std::int64_t>(code.size()) + v - 1);
      // Adding up works because each retry counts from the shortened restart. "ab[n]" on "ab-ab1"
      // finds ab at 1, breaks, then finds it at 3 in "b-ab1": 1 + 3 = 4. A two-byte start
      // shortened restart by one more byte, which the next round adds back.
      dropFront(restart, v + (leadStart ? 1 : 0));
      if (!gap) {
        if (!(skipAtAnchor && v == 1)) result += v + ((leadStart && !firstMatch) ? 1 : 0);
        resultElement = i;
      }
      skipAtAnchor = false;
      chained = true;
      firstMatch = false;
      ++i;
    } else if (v == 1) {
      dropFront(rest, static_cast<std::int64_t>(code.size()));
      ++i;
    } else {
      // The element exists further on but not right here, so the chain breaks. A retry is allowed
      // only if restart has shrunk since the last one, which guarantees that the loop ends.
      if (lastRetry != std::string::npos && restart.size() >= lastRetry) {
        failed = true;
        continue;
      }
      lastRetry = restart.size();
      rest = restart;
      chained = false;
      i = retryIndex;
    }
  }
  // "[0]abc" on "xabc" reaches this point with result 2 and is turned down.
  if (anchored && result > 1) failed = true;
  return failed ? 0 : std::min<std::int64_t>(result, INT_MAX);
}

// Pieces are joined blindly, so brackets may also combine across them into elements no one listed.
// Both sides must agree on throwing before their positions are compared.
TEST(RctexAgreement, FastMatcherAgreesWithAPlainWalk) {
  const char* patternPieces[] = {
      "a", "b", "ab", "ba", "1", "12", " ", "\x82\xA0", "\x8A\xBF", "\x83\x41", "A", "[n]", "[n2]", "[l]",
      "[l2]", "[u]", "[2l]", "[k]", "[r]", "[t]", "[2n]", "[s]", "[m]", "[u][l]", "[?*]", "[?1]", "[?2]", "[0]",
      "[#]", "[=/a]/]", "[=/\x82\xA0/]", "[$/a//b/]", "[$/b[n]//a/]", "[$/[?1]//ab/]", "[$/[n2]//1/]",
      "[$/\x8A\xBF//[k]/]", "[;c]", "]", "[",
  };
  const char* textPieces[] = {"a", "b", "A", "1", "2", " ", "\x82\xA0", "\x8A\xBF", "\x83\x41", "\x82\x81",
                              ":", "-", "\x81\x40", "\xB1", "ab", "a1"};
  // A fixed seed and plain remainders give the same rounds on every run, so a failure can be
  // repeated.
  std::mt19937 rng(2026);
  int compared = 0;
  for (int round = 0; round < 40000; ++round) {
    std::string pattern, text;
    const int np = 1 + static_cast<int>(rng() % 5);
    for (int k = 0; k < np; ++k) pattern += patternPieces[rng() % std::size(patternPieces)];
    const int nt = static_cast<int>(rng() % (round % 10 == 0 ? 80 : 12));
    for (int k = 0; k < nt; ++k) text += textPieces[rng() % std::size(textPieces)];
    if (rng() % 8 == 0) text += '\x82';  // a lead byte standing last
    std::optional<std::int64_t> plain;
    bool plainThrew = false, fastThrew = false;
    try {
      plain = PlainMatch(pattern, text, false);
    } catch (const RctexAbandoned&) {
      plainThrew = true;
    }
    int fast = -1;
    try {
      fast = RctexMatch(pattern, text);
    } catch (const RctexAbandoned&) {
      fastThrew = true;
    }
    ASSERT_EQ(fastThrew, plainThrew) << "pattern " << pattern << " text " << text;
    if (plainThrew || !plain) continue;
    ASSERT_EQ(fast, *plain) << "pattern [" << pattern << "] text [" << text << "]";
    ++compared;
  }
  // Rounds that throw or that the plain walk leaves out are not counted; this keeps the test from
  // passing with few real comparisons.
  EXPECT_GT(compared, 30000);
}

// Alternatives are tried again from every start of the pattern around them, and their chains
// break and retry on their own: groups whose alternatives retry, hold gaps, skips, anchors and end
// anchors, over longer lines of few characters, so that the same chains meet again and again.
TEST(RctexAgreement, RetriedAlternativesAgreeWithAPlainWalk) {
  const char* patternPieces[] = {
      "a", "b", "1", "a1", "[n]", "[l]", "[k]", "[?*]", "[?1]", "[0]", "[#]",
      "[$/a[n]//a[n]//b1/]", "[$/a[n]1//b[l]/]", "[$/a[?*]1//ab/]", "[$/[0]a1//ba/]",
      "[$/a[?1]1//[n]a/]", "[$/\x8A\xBF[n]//a\x8A\xBF/]", "[$/a[#]//b1/]", "[$/[?1]a[n]/]",
      "[$/[?*]a1//1b/]", "[$/[l][n]//[k]a/]", "[$/a[n]//[k][k]1//b/]", "[$/ab[?*]1[n]//1a/]",
  };
  // Three of the eight pieces are "a", which makes broken chains and repeated starts frequent.
  const char* textPieces[] = {"a", "a", "a", "b", "1", "2", "\x8A\xBF", " "};
  std::mt19937 rng(1907);
  int compared = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string pattern, text;
    const int np = 1 + static_cast<int>(rng() % 4);
    for (int k = 0; k < np; ++k) pattern += patternPieces[rng() % std::size(patternPieces)];
    // One round in twenty may have up to 299 pieces, the others at most 39, because the plain walk
    // copies text at every step.
    const int nt = static_cast<int>(rng() % (round % 20 == 0 ? 300 : 40));
    for (int k = 0; k < nt; ++k) text += textPieces[rng() % std::size(textPieces)];
    std::optional<std::int64_t> plain;
    bool plainThrew = false, fastThrew = false;
    try {
      plain = PlainMatch(pattern, text, false);
    } catch (const RctexAbandoned&) {
      plainThrew = true;
    }
    int fast = -1;
    try {
      fast = RctexMatch(pattern, text);
    } catch (const RctexAbandoned&) {
      fastThrew = true;
    }
    ASSERT_EQ(fastThrew, plainThrew) << "pattern " << pattern << " text " << text;
    if (plainThrew || !plain) continue;
    ASSERT_EQ(fast, *plain) << "pattern [" << pattern << "] text [" << text << "]";
    ++compared;
  }
  EXPECT_GT(compared, 15000);
}

}  // namespace
}  // namespace zk
