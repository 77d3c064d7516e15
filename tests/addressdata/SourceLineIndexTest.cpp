#include "addressdata/SourceLineIndex.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <random>

#include "files/TempTree.h"

namespace zk {
namespace {

// Lines "<prefix>1".."<prefix>n" of varying length, some ended by a lone CR, some holding a
// lone LF.
std::string Lines(int count, const std::string& prefix) {
  std::string out;
  for (int i = 1; i <= count; ++i) {
    out += prefix + std::to_string(i) + std::string(static_cast<size_t>(i % 37), 'x');
    if (i % 11 == 0) out += "\n";
    out += i % 5 == 0 ? "\r" : "\r\n";
  }
  return out;
}

// The line after `before` lines, read through the index.
std::string LineAfter(SourceLineIndex& index, const std::string& path, long long before) {
  TextLineReader reader(path);
  if (!index.SkipLines(reader, path, before)) return "<end>";
  std::string_view line;
  return reader.Next(line) ? std::string(line) : "<end>";
}

TEST(SourceLineIndex, AnyOrderOfVisitsFindsTheSameLinesAsReadingFromTheTop) {
  test::TempTree tree;
  const int count = 20 * static_cast<int>(SourceLineIndex::kStride);
  const std::string path = tree.File("big.txt", Lines(count, "L"));
  std::vector<std::string> expected;
  {
    TextLineReader reader(path);
    std::string_view line;
    while (reader.Next(line)) expected.emplace_back(line);
  }
  ASSERT_EQ(expected.size(), static_cast<size_t>(count));
  SourceLineIndex index;
  std::mt19937 rng(3);
  std::vector<long long> visits = {count - 1, 0, 1, SourceLineIndex::kStride,
                                   SourceLineIndex::kStride - 1, count / 2};
  for (int i = 0; i < 40; ++i) visits.push_back(static_cast<long long>(rng() % count));
  for (long long before : visits)
    EXPECT_EQ(LineAfter(index, path, before), expected[static_cast<size_t>(before)]) << before;
  EXPECT_GE(index.KnownStarts(path), 19u);
  EXPECT_EQ(LineAfter(index, path, count), "<end>");
  EXPECT_EQ(LineAfter(index, path, count + 5000), "<end>");
}

TEST(SourceLineIndex, ChangedFileIsReadAfresh) {
  test::TempTree tree;
  const int count = 5 * static_cast<int>(SourceLineIndex::kStride);
  const std::string path = tree.File("f.txt", Lines(count, "A"));
  SourceLineIndex index;
  ASSERT_EQ(LineAfter(index, path, count - 1), "A" + std::to_string(count) +
                                                   std::string(count % 37, 'x'));
  // Rewritten with other line lengths: the kept starts no longer fit.
  tree.File("f.txt", Lines(count, "Bbbbbbb"));
  EXPECT_EQ(LineAfter(index, path, 3000), "Bbbbbbb3001" + std::string(3001 % 37, 'x'));

  // The same size and modification time, lines moved by three bytes: a kept start that no
  // longer follows a line end is noticed and the file is read from its top.
  ASSERT_EQ(LineAfter(index, path, count - 1).substr(0, 7), "Bbbbbbb");
  struct stat before;
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  std::string text = tree.ReadFile(path);
  text.insert(0, "ZZZ");
  text.resize(text.size() - 3);  // the size stays
  tree.File("f.txt", text);
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  TextLineReader plain(path);
  ASSERT_EQ(plain.SkipLines(2000), 2000);
  std::string_view line;
  ASSERT_TRUE(plain.Next(line));
  EXPECT_EQ(LineAfter(index, path, 2000), std::string(line));
}

}  // namespace
}  // namespace zk
