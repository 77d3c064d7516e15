#include "files/TextLineReader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> ReadLines(const std::string& content) {
  fs::path p = fs::temp_directory_path() / ("zk-lines-" + std::to_string(::getpid()));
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
    std::string line(static_cast<size_t>(i * 9973 % 300000), static_cast<char>('a' + i % 26));
    expected.push_back(line);
    content += line + "\r\n";
  }
  EXPECT_EQ(ReadLines(content), expected);
}

TEST(TextLineReader, MissingFileAndFolderFail) {
  zk::TextLineReader missing("/nonexistent/zk/file.txt");
  EXPECT_FALSE(missing.ok());
  zk::TextLineReader folder("/tmp");
  EXPECT_FALSE(folder.ok());
  std::string_view line;
  EXPECT_FALSE(folder.Next(line));
}

}  // namespace
