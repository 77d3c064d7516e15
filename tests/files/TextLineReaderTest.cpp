/*
 * Checks that zk::TextLineReader splits a file into the same lines however they are reached: read
 * with Next, passed with Skip or SkipLines, cut with NextCut, or resumed with StartAt. The
 * contents are real files in the temporary folder, named with the process id, and fresh readers
 * open them by path. Many sizes are derived from kBlockSize so that line ends, limits and long
 * lines fall on or across block edges. SkipContents supplies the same difficult contents to the
 * bulk skipping and the resuming tests, where a plain pass over the file gives the expected
 * result.
 */
#include "files/TextLineReader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Checks ok() both before and after the reading, since reaching the end of the file must not count
// as a failure. These are EXPECT checks because gtest's ASSERT macros return without a value and
// cannot be used in a function that returns one.
std::vector<std::string> ReadLines(const std::string& content) {
  fs::path p = fs::temp_directory_path() / ("zk-lines-" + std::to_string(::getpid()));
  // The unnamed stream is destroyed, and so flushed and closed, at the end of this statement; the
  // reader below therefore finds the full content.
  std::ofstream(p, std::ios::binary) << content;
  zk::TextLineReader reader(p.string());
  EXPECT_TRUE(reader.ok());
  std::vector<std::string> lines;
  std::string_view line;
  while (reader.Next(line)) lines.emplace_back(line);
  EXPECT_TRUE(reader.ok());
  fs::remove(p);
  return lines;
}

struct LineCase {
  const char* name;
  std::string content;
  std::vector<std::string> lines;
};

TEST(TextLineReader, LineRule) {
  // A closing line end starts no further line, so "a\r\nb\r\n" gives two lines, and a 0x1A
  // directly after a line end adds no empty one. The literals are split after \x1A because a hex
  // escape takes in every hex digit that follows: "\x1Ac" would be read as one escape, 0x1AC.
  const std::vector<LineCase> cases = {
      {"CR LF ends a line", "a\r\nb\r\n", {"a", "b"}},
      {"lone CR ends a line", "a\rb", {"a", "b"}},
      {"lone LF stays in the line", "a\nb\r\nc", {"a\nb", "c"}},
      {"empty lines count", "\r\n\r\nx", {"", "", "x"}},
      {"0x1A ends the file", "a\r\nb\x1A" "c\r\nd", {"a", "b"}},
      {"0x1A right after a line end", "a\r\n\x1A" "b", {"a"}},
      {"empty file has no line", "", {}},
      {"CR CR is an empty line", "a\r\rb", {"a", "", "b"}},
      {"two-byte CP932 stays whole", "\x83\x41\x83\x43\r\n", {"\x83\x41\x83\x43"}},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadLines(c.content), c.lines) << c.name;
}

TEST(TextLineReader, LinesAcrossBlockBoundaries) {
  // Long lines and CR LF pairs split by the block boundary.
  std::string content;
  std::vector<std::string> expected;
  for (int i = 0; i < 40; ++i) {
    // The lengths run from 0 (i = 0) to 299190 (i = 30) and wrap to 9163 at i = 31, so line ends
    // land at scattered offsets. The letter changes with i, which makes a piece taken from a
    // neighbouring line visible.
    std::string line(static_cast<size_t>(i * 9973 % 300000), static_cast<char>('a' + i % 26));
    expected.push_back(line);
    content += line + "\r\n";
  }
  EXPECT_EQ(ReadLines(content), expected);
}

// The caller removes the file. Writing again under the same name truncates the old content, so a
// loop can reuse one name for each of its cases.
fs::path WriteTemp(const std::string& name, const std::string& content) {
  fs::path p = fs::temp_directory_path() / ("zk-" + name + "-" + std::to_string(::getpid()));
  std::ofstream(p, std::ios::binary) << content;
  return p;
}

TEST(TextLineReader, ByteLimitEndsTheFileThere) {
  const size_t block = zk::TextLineReader::kBlockSize;
  struct Case {
    const char* name;
    std::string content;
    uint64_t limit;
    std::vector<std::string> lines;
  };
  // Limit 7 covers "ab", CR, LF and "cde". Limit 3 ends just after the CR: "ab" is complete, and
  // the LF beyond the limit must not show up as another line.
  const Case cases[] = {
      {"the limit cuts the last line", "ab\r\ncdefgh\r\nij", 7, {"ab", "cde"}},
      {"a limit at a CR keeps the LF out of the next line", "ab\r\ncd", 3, {"ab"}},
      {"a limit past the end changes nothing", "ab\r\n", 100, {"ab"}},
      {"a line longer than a block is cut at the limit", std::string(block + 1000, 'x') + "\r\ny",
       block + 10, {std::string(block + 10, 'x')}},
  };
  for (const auto& c : cases) {
    fs::path p = fs::temp_directory_path() / ("zk-limit-" + std::to_string(::getpid()));
    std::ofstream(p, std::ios::binary) << c.content;
    zk::TextLineReader reader(p.string());
    // The limit is set before the first Next, so it applies to the whole reading.
    reader.LimitBytes(c.limit);
    std::vector<std::string> lines;
    std::string_view line;
    while (reader.Next(line)) lines.emplace_back(line);
    // Stopping at the limit is a normal end, not a read error.
    EXPECT_TRUE(reader.ok()) << c.name;
    EXPECT_EQ(lines, c.lines) << c.name;
    fs::remove(p);
  }
}

TEST(TextLineReader, LongLineCostsItsLengthPlusABlock) {
  // Twelve blocks of one line, ending in a CR whose LF lies in the next block.
  const size_t length = 12 * zk::TextLineReader::kBlockSize - 1;
  std::string longLine(length, 'x');
  // One different byte in the middle shows pieces joined in the wrong order or at the wrong place,
  // which a run of equal bytes could hide.
  longLine[length / 2] = 'y';
  const fs::path p = WriteTemp("long", "a\r\n" + longLine + "\r\nb\r\n");
  zk::TextLineReader reader(p.string());
  std::string_view line;
  ASSERT_TRUE(reader.Next(line));
  ASSERT_TRUE(reader.Next(line));
  EXPECT_EQ(line, longLine);
  // The bound leaves room for the line, one block and 64 bytes, about 13 blocks. A buffer grown by
  // doubling to 16 blocks would exceed it.
  EXPECT_LE(reader.bufferBytes(), length + zk::TextLineReader::kBlockSize + 64);
  ASSERT_TRUE(reader.Next(line));
  EXPECT_EQ(line, "b");
  EXPECT_EQ(reader.lineNumber(), 3);
  EXPECT_FALSE(reader.Next(line));
  EXPECT_TRUE(reader.ok());

  // Skipping passes the long line without reading it back.
  zk::TextLineReader skipper(p.string());
  ASSERT_TRUE(skipper.Skip());
  ASSERT_TRUE(skipper.Skip());
  // The bound no longer contains the line's length: skipping must find the line end without
  // gathering the line in memory.
  EXPECT_LE(skipper.bufferBytes(), zk::TextLineReader::kBlockSize + 64);
  ASSERT_TRUE(skipper.Next(line));
  EXPECT_EQ(line, "b");
  EXPECT_EQ(skipper.lineNumber(), 3);
  fs::remove(p);
}

TEST(TextLineReader, FileShrinkingWhileReadEndsEarly) {
  // Whatever comes after the cut, every line returned is a prefix of the line that was there.
  const std::string longLine(3 * zk::TextLineReader::kBlockSize, 'q');
  const std::string content = "first\r\n" + longLine + "\r\nlast\r\n";
  // The cuts fall inside the line already read, early in the long line, at half a block, just past
  // one block, and three bytes before the end, which leaves "las" of the last line.
  for (size_t cut : {size_t{3}, size_t{100}, zk::TextLineReader::kBlockSize / 2,
                     zk::TextLineReader::kBlockSize + 5, content.size() - 3}) {
    const fs::path p = WriteTemp("shrink", content);
    zk::TextLineReader reader(p.string());
    std::string_view line;
    ASSERT_TRUE(reader.Next(line));
    EXPECT_EQ(line, "first");
    fs::resize_file(p, cut);
    std::vector<std::string> rest;
    while (reader.Next(line)) rest.emplace_back(line);
    EXPECT_TRUE(reader.ok());
    // Only two lines followed "first", so a third would be made up. Fewer are fine, because how
    // much the reader held before the file shrank is not fixed here; for the same reason the
    // checks below compare prefixes and not whole lines.
    ASSERT_LE(rest.size(), 2u) << cut;
    if (!rest.empty()) {
      EXPECT_EQ(rest[0], longLine.substr(0, rest[0].size())) << cut;
    }
    if (rest.size() == 2) {
      EXPECT_EQ(rest[1], std::string("last").substr(0, rest[1].size())) << cut;
    }
    fs::remove(p);
  }
}

// Contents whose line ends fall on the edges of the reader's blocks and of its counting
// stretches, with lone CRs, lone LFs, CR LF split across a block edge, a last line without a
// line end and a 0x1A.
std::vector<std::pair<std::string, std::string>> SkipContents() {
  const size_t block = zk::TextLineReader::kBlockSize;
  std::vector<std::pair<std::string, std::string>> contents = {
      {"empty", ""},
      {"short lines, no end", "a\r\nb\rc\nd\r\ne"},
      {"ends with CR LF", "a\r\nb\r\n"},
      {"0x1A in the middle", "a\r\nb\r\nc\x1A" "d\r\ne\r\n"},
  };
  // Puts end at offset at, after x bytes with a CR at 100, 200 and so on. The condition i + 1 < at
  // keeps the byte just before end an x, so end never follows one of those CRs directly. With at =
  // block - 1 and CR LF, the CR is the last byte of the first block and the LF the first byte of
  // the second.
  auto around = [&](size_t at, const std::string& end, const std::string& tail) {
    std::string text(at, 'x');
    for (size_t i = 100; i + 1 < at; i += 100) text[i] = '\r';
    return text + end + tail;
  };
  contents.push_back({"CR LF split by the block edge", around(block - 1, "\r\n", "last")});
  contents.push_back({"CR closing a block", around(block - 1, "\r", "next\r\n")});
  contents.push_back({"lone LF closing a block", around(block - 1, "\n", "next")});
  contents.push_back({"CR LF closing a block", around(block - 2, "\r\n", "")});
  contents.push_back({"CR then LF across a stretch edge", around(4095, "\r\n", "z\r\n")});
  // The fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 rng(5);
  std::string random;
  for (size_t i = 0; i < block * 2 + 777; ++i) {
    // Of the 40 values, 0 gives a CR, 1 an LF and the rest letters, so a line is about 40 bytes
    // long on average and CR LF pairs turn up only by chance.
    unsigned r = rng() % 40;
    random += r == 0 ? '\r' : r == 1 ? '\n' : static_cast<char>('a' + r % 26);
  }
  contents.push_back({"random bytes over three blocks", random});
  return contents;
}

TEST(TextLineReader, SkipLinesAgreesWithSkippingOneByOne) {
  for (const auto& [name, content] : SkipContents()) {
    fs::path p = WriteTemp("skip", content);
    zk::TextLineReader counting(p.string());
    long long total = 0;
    while (counting.Skip()) ++total;
    // The counts include edge cases: for the empty file total - 1 is -1, where the loop below
    // skips nothing and SkipLines must return 0 as well. total + 5 asks for more lines than there
    // are and must return only those passed.
    for (long long n : {0LL, 1LL, 2LL, 99LL, 100LL, total / 2, total - 1, total, total + 5}) {
      SCOPED_TRACE(std::string(name) + ", skipping " + std::to_string(n));
      zk::TextLineReader bulk(p.string()), single(p.string());
      long long skipped = 0;
      for (long long i = 0; i < n && single.Skip(); ++i) ++skipped;
      EXPECT_EQ(bulk.SkipLines(n), skipped);
      EXPECT_EQ(bulk.lineNumber(), single.lineNumber());
      std::string_view a, b;
      // Reads both readers to the end in step. Equal counts alone would not show that both stopped
      // at the same byte, but the remaining lines do.
      for (bool more = true; more;) {
        more = bulk.Next(a);
        ASSERT_EQ(more, single.Next(b));
        if (more) {
          ASSERT_EQ(a, b);
        }
      }
    }
    fs::remove(p);
  }
}

TEST(TextLineReader, StartAtALineStartReadsOnFromThere) {
  for (const auto& [name, content] : SkipContents()) {
    SCOPED_TRACE(name);
    fs::path p = WriteTemp("start", content);
    std::vector<std::pair<long long, std::string>> lines;  // offset where each line starts
    {
      zk::TextLineReader reader(p.string());
      std::string_view line;
      // The offset is taken before each Next, because it belongs to the line about to be read.
      for (long long at = reader.nextLineOffset(); reader.Next(line); at = reader.nextLineOffset())
        lines.emplace_back(at, std::string(line));
    }
    // Samples the lines: with 5 lines the step is 1 and each is tried, with 700 it is 100 and
    // seven are.
    for (size_t k = 0; k < lines.size(); k += std::max<size_t>(1, lines.size() / 7)) {
      if (lines[k].first < 0) continue;  // not known right after a CR that closed a block
      zk::TextLineReader reader(p.string());
      // k is the number of lines before the offset, so the line read next must be number k + 1.
      ASSERT_TRUE(reader.StartAt(lines[k].first, static_cast<long long>(k)));
      std::string_view line;
      ASSERT_TRUE(reader.Next(line));
      EXPECT_EQ(line, lines[k].second);
      EXPECT_EQ(reader.lineNumber(), static_cast<long long>(k) + 1);
    }
    fs::remove(p);
  }
  // An offset inside a line, or past the end, is refused and the reader starts at the top.
  fs::path p = WriteTemp("start", "abc\r\ndef\r\n");
  // The lines of this 10-byte file start at 0 and 5, so 2 is the c of "abc" and 40 lies past the
  // end.
  for (long long offset : {2LL, 40LL}) {
    zk::TextLineReader reader(p.string());
    EXPECT_FALSE(reader.StartAt(offset, 1));
    std::string_view line;
    ASSERT_TRUE(reader.Next(line));
    EXPECT_EQ(line, "abc");
  }
  fs::remove(p);
}

TEST(TextLineReader, StampChangesWithTheFile) {
  fs::path p = WriteTemp("stamp", "a\r\n");
  zk::FileStamp first = zk::TextLineReader(p.string()).stamp();
  EXPECT_EQ(zk::TextLineReader(p.string()).stamp(), first);
  // Appending takes the file from 3 to 6 bytes, so its length differs even if both writes fall
  // within the same clock tick.
  std::ofstream(p, std::ios::binary | std::ios::app) << "b\r\n";
  EXPECT_NE(zk::TextLineReader(p.string()).stamp(), first);
  fs::remove(p);
}

TEST(TextLineReader, NextCutReadsBackOnlyThePartOfAHugeLineItKeeps) {
  const size_t huge = 8 * zk::TextLineReader::kBlockSize;
  fs::path p = WriteTemp("cut", "short line\r\n" + std::string(huge, 'h') + "\r\nafter\r\n");
  zk::TextLineReader reader(p.string());
  std::string_view line;
  // The cut shortens only what is returned. The next call must start at the following line, not at
  // the " line" left over from this one.
  ASSERT_TRUE(reader.NextCut(line, 5));
  EXPECT_EQ(line, "short");
  ASSERT_TRUE(reader.NextCut(line, 253));
  EXPECT_EQ(line, std::string(253, 'h'));
  // The line is 8 blocks long, so a buffer below 2 blocks shows that it was never held whole.
  EXPECT_LT(reader.bufferBytes(), 2 * zk::TextLineReader::kBlockSize);
  ASSERT_TRUE(reader.NextCut(line, 253));
  EXPECT_EQ(line, "after");
  EXPECT_EQ(reader.lineNumber(), 3);
  fs::remove(p);
}

TEST(TextLineReader, MissingFileAndFolderFail) {
  zk::TextLineReader missing("/nonexistent/zk/file.txt");
  EXPECT_FALSE(missing.ok());
  // Linux lets a folder be opened for reading and fails only when it is read, so a successful open
  // is not enough for ok().
  zk::TextLineReader folder("/tmp");
  EXPECT_FALSE(folder.ok());
  std::string_view line;
  EXPECT_FALSE(folder.Next(line));
}

}  // namespace
