/*
 * Checks that LineBuffer cuts a byte source into the same lines wherever its blocks happen to end.
 * ReadAll drives the buffer, and its list is compared with hand-written lines or with SplitLines,
 * which applies the rule to the whole text at once. The calls have an order: Reset first, then
 * NextLine until it fails, then Fill or, once the buffer is full, the long-line path.
 */
#include "files/LineBuffer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/MemorySource.h"

namespace zk {
namespace {

using test::MemorySource;

// Every line of the source, read through the buffer the way the line reader reads; a
// failure ends the list with "!" and the errno.
std::vector<std::string> ReadAll(LineBuffer& buffer, ByteSource& source) {
  buffer.Reset(source.Size());
  std::vector<std::string> lines;
  std::string longLine;
  std::string_view line;
  for (;;) {
    // Lines already buffered are handed out first; eof and full are consulted when no complete
    // line is left, so the last lines are not dropped.
    if (buffer.NextLine(line)) {
      lines.emplace_back(line);
    } else if (buffer.eof()) {
      break;
    } else if (buffer.full()) {
      // The line does not fit the block. The span records its offset and length while the blocks
      // run past, and ReadBack then fetches the text from the source by that span.
      LineSpan span = buffer.BeginLongLine();
      bool read = true;
      while (read && !buffer.PassLongLine(span)) read = buffer.Fill(source);
      if (!read || !buffer.ReadBack(source, span, longLine)) break;
      lines.push_back(longLine);
    } else if (!buffer.Fill(source)) {
      break;
    }
  }
  if (buffer.error()) lines.push_back("!" + std::to_string(buffer.error()));
  return lines;
}

// The rule written out plainly, over the whole text at once.
std::vector<std::string> SplitLines(std::string text) {
  text = text.substr(0, text.find('\x1A'));
  std::vector<std::string> lines;
  size_t i = 0;
  // A CR at the very end opens no further line: "\r\r\r\n\r" gives four empty lines, from the CRs
  // at 0, 1, 2 and 4.
  while (i < text.size()) {
    const size_t cr = text.find('\r', i);
    if (cr == std::string::npos) {
      lines.push_back(text.substr(i));
      break;
    }
    lines.push_back(text.substr(i, cr - i));
    i = cr + 1;
    if (i < text.size() && text[i] == '\n') ++i;
  }
  return lines;
}

struct RuleCase {
  const char* name;
  std::string text;
  std::vector<std::string> lines;
};

TEST(LineBuffer, RuleHoldsAtEveryBlockEdge) {
  const std::string longRun(100, 'x');
  const std::vector<RuleCase> cases = {
      {"CR LF and lone CR end lines", "ab\r\ncd\ref", {"ab", "cd", "ef"}},
      {"lone LF stays in the line", "a\nb\r\n\nc", {"a\nb", "\nc"}},
      {"CR LF LF: the second LF starts the next line", "a\r\n\n\r\n", {"a", "\n"}},
      {"CRs alone are empty lines", "\r\r\r\n\r", {"", "", "", ""}},
      {"0x1A ends the text", "a\r\nb\x1A" "c\r\nd", {"a", "b"}},
      {"0x1A right after a CR: the LF after it is not read", "abc\r\x1A\ndef", {"abc"}},
      {"empty text has no line", "", {}},
      {"long line ends at its CR", "a\r\n" + longRun + "\r\nb", {"a", longRun, "b"}},
      {"long line ends at the end of the text", "a\r" + longRun, {"a", longRun}},
      {"long line ends at a 0x1A", longRun + "\x1A" "b\r\n", {longRun}},
      {"CR closing a long line, LF in the next block", longRun + "\r\n\nz", {longRun, "\nz"}},
  };
  for (const auto& c : cases) {
    // 25 block sizes, three read pieces and both size settings make 150 runs per text. The
    // 100-byte run exceeds even the largest block, so its rows need the long-line path in each of
    // them.
    for (size_t block = 16; block <= 40; ++block) {
      for (size_t piece : {size_t{1}, size_t{3}, SIZE_MAX}) {
        for (bool sizeKnown : {false, true}) {
          LineBuffer buffer(block);
          MemorySource source(c.text, piece);
          if (sizeKnown) source.SetSize(c.text.size());
          ASSERT_EQ(ReadAll(buffer, source), c.lines)
              << c.name << ", block " << block << ", piece " << piece << ", size known " << sizeKnown;
        }
      }
    }
  }
}

TEST(LineBuffer, RandomTextsSplitAsThePlainRuleSays) {
  std::mt19937 rng(91);
  // CR LF stands twice to be drawn twice as often. "\x81\r" puts a CR right behind a byte that can
  // lead a two-byte CP932 character; the CR still ends the line, as SplitLines looks at single
  // bytes.
  const char* const pieces[] = {"a", "b", "\r", "\n", "\r\n", "\r\n", "\x82\xA0", "\x81\r"};
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const size_t count = rng() % 60;
    for (size_t i = 0; i < count; ++i) {
      const unsigned r = rng() % 100;
      if (r < 4) text += std::string(rng() % 90, 'x');  // often longer than the block
      else if (r < 5) text += '\x1A';
      else text += pieces[rng() % std::size(pieces)];
    }
    const size_t block = 16 + rng() % 48;
    const size_t piece = rng() % 2 ? SIZE_MAX : 1 + rng() % 20;
    // Size unknown, exact, or smaller than the data (the file grew after it was opened).
    const unsigned sizeKind = rng() % 3;
    // The last choice can also draw 0, which means unknown like the first; hence the expected text
    // is cut only for a size other than 0.
    const size_t size = sizeKind == 0 ? 0 : sizeKind == 1 ? text.size() : rng() % (text.size() + 1);
    LineBuffer buffer(block);
    MemorySource source(text, piece);
    source.SetSize(size);
    ASSERT_EQ(ReadAll(buffer, source), SplitLines(size ? text.substr(0, size) : text))
        << "round " << round << " block " << block << " piece " << piece << " size " << size;
    // Whole reads land on 64-byte boundaries, whatever tail was carried.
    if (piece == SIZE_MAX) {
      ASSERT_EQ(source.misalignedReads(), 0u) << "round " << round;
    }
  }
}

TEST(LineBuffer, FailedReadEndsWithoutTheCutLine) {
  const std::string longRun(50, 'x');
  struct FailCase {
    const char* name;
    std::string text;
    size_t failAt;
    std::vector<std::string> lines;
  };
  // Byte 7 lies in "two" (bytes 5 to 7) and byte 30 in the long run (bytes 5 to 54), so in both
  // cases "one" is the last whole line. "!5" is ReadAll's mark for errno 5, EIO on Linux.
  const std::vector<FailCase> cases = {
      {"in a short line", "one\r\ntwo\r\nthree\r\n", 7, {"one", "!5"}},
      {"in a long line", "one\r\n" + longRun + "\r\nz\r\n", 30, {"one", "!5"}},
  };
  for (const auto& c : cases) {
    LineBuffer buffer(16);
    MemorySource source(c.text, 4, c.failAt);
    EXPECT_EQ(ReadAll(buffer, source), c.lines) << c.name;
  }
}

TEST(LineBuffer, LongLineIsReadBackIntoExactlyItsLength) {
  const std::string longLine(10000, 'q');
  MemorySource source("a\r\n" + longLine + "\r\nb\r\n", 16);
  LineBuffer buffer(16);
  buffer.Reset();
  std::string_view line;
  while (!buffer.NextLine(line)) ASSERT_TRUE(buffer.Fill(source));
  EXPECT_EQ(line, "a");
  while (!buffer.full()) ASSERT_TRUE(buffer.Fill(source));
  LineSpan span = buffer.BeginLongLine();
  while (!buffer.PassLongLine(span)) ASSERT_TRUE(buffer.Fill(source));
  EXPECT_EQ(span.offset, 3u);
  EXPECT_EQ(span.length, longLine.size());
  std::string out;
  ASSERT_TRUE(buffer.ReadBack(source, span, out));
  EXPECT_EQ(out, longLine);
  // Growing a string by doubling could leave thousands of bytes unused on a 10000-byte line; this
  // bound allows 31.
  EXPECT_LT(out.capacity(), longLine.size() + 32);
  EXPECT_EQ(buffer.capacity(), 16u);
  // The line's end was passed with it: the next line follows.
  while (!buffer.NextLine(line)) ASSERT_TRUE(buffer.Fill(source));
  EXPECT_EQ(line, "b");
}

}  // namespace
}  // namespace zk
