/*
 * Exercises path helpers and file operations: rules that work on the text alone first, then what a
 * path turns out to be on disk, then copying and moving. The disk tests each build their own
 * TempTree, so none depends on another's files. Failed copies and moves must throw zk::FileError
 * and leave an existing destination as it was.
 */
#include "files/FileSystem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "files/TempTree.h"

namespace fs = std::filesystem;
using zk::test::TempTree;

namespace {

TEST(PathText, TrailingSlashAndFileNamePart) {
  // Empty text stays empty: with a slash added, no path at all would turn into the root folder.
  EXPECT_EQ(zk::AddTrailingBackslash(""), "");
  EXPECT_EQ(zk::AddTrailingBackslash("/"), "/");
  EXPECT_EQ(zk::AddTrailingBackslash("/data"), "/data/");
  EXPECT_EQ(zk::AddTrailingBackslash("/data/"), "/data/");

  // After a drive letter a backslash separates, so "C:\DOCS\a.txt" gives "a.txt"; under /home it
  // is an ordinary character of the name. The colon of "C:a.txt" separates too.
  struct Case {
    const char* path;
    const char* name;
  } cases[] = {
      {"/home/u/a.txt", "a.txt"},
      {"/home/u/", ""},
      {"plain.txt", "plain.txt"},
      {"C:\\DOCS\\a.txt", "a.txt"},
      {"C:a.txt", "a.txt"},
      // "表" is 0x95 0x5C: its second byte is no separator in a CP932 Windows path.
      {"C:\\\x95\x5C\\x.txt", "x.txt"},
      {"C:\\dir\\\x95\x5C", "\x95\x5C"},
      {"/home/u/back\\slash.txt", "back\\slash.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(zk::FileNamePart(c.path), c.name) << c.path;
}

TEST(PathText, CaseFolding) {
  EXPECT_EQ(zk::LowerAscii("C:/Docs/B.Txt"), "c:/docs/b.txt");
  // The second byte 0x41 of a two-byte character is not the letter "A".
  EXPECT_EQ(zk::LowerCp932("AB\x83\x41Z"), "ab\x83\x41z");
  EXPECT_TRUE(zk::EqualsIgnoreCase("/A/b", "/a/B"));
  EXPECT_FALSE(zk::EqualsIgnoreCase("/a/b/", "/a/b"));
  EXPECT_TRUE(zk::PathLess("a.txt", "B.txt"));
  // Both names fold to "a.txt", so the bytes decide: 'A' is 0x41 and 'a' is 0x61. Without this,
  // names differing in case alone would have no fixed order.
  EXPECT_TRUE(zk::PathLess("A.txt", "a.txt")) << "ties are broken by the real bytes";
  EXPECT_FALSE(zk::PathLess("a.txt", "A.txt"));
}

TEST(IsDriveReady, ExistingVolumesOnly) {
  TempTree t;
  t.File("f.txt");
  EXPECT_TRUE(zk::IsDriveReady(t.Root()));
  EXPECT_TRUE(zk::IsDriveReady(t.Path("f.txt")));
  EXPECT_TRUE(zk::IsDriveReady(t.Path("missing/deeper/file.txt")))
      << "a missing file on a readable volume: the volume is ready";
  EXPECT_FALSE(zk::IsDriveReady("C:\\DOCS\\a.txt"));
  EXPECT_FALSE(zk::IsDriveReady(""));
}

TEST(ProbeFileName, Results) {
  using zk::ProbeResult;
  TempTree t;
  const std::string existing = t.File("exists.txt", "keep me");
  EXPECT_EQ(zk::ProbeFileName(""), ProbeResult::EmptyName);
  EXPECT_EQ(zk::ProbeFileName(existing), ProbeResult::Exists);
  // Read back after the probe, since opening the file for writing could have emptied it.
  EXPECT_EQ(t.Read("exists.txt"), "keep me");
  EXPECT_EQ(zk::ProbeFileName(t.Path("new.txt")), ProbeResult::New);
  EXPECT_FALSE(fs::exists(t.Path("new.txt"))) << "the probe leaves no file behind";
  EXPECT_EQ(zk::ProbeFileName(t.Path("no/such/folder.txt")), ProbeResult::Invalid);
  EXPECT_EQ(zk::ProbeFileName(t.Root()), ProbeResult::Invalid) << "a folder is not a file name";
}

TEST(CopyFileBlocks, CopiesEveryByteOverAnExistingFile) {
  TempTree t;
  for (size_t size : {size_t{0}, size_t{1024}, size_t{2048}, size_t{70000}}) {
    std::string content;
    // 7 and 256 share no factor, so i * 7 runs through all 256 byte values, NUL, CR and LF
    // included, before it repeats.
    for (size_t i = 0; i < size; ++i) content.push_back(static_cast<char>(i * 7));
    const std::string source = t.File("src.bin", content);
    // At 100000 bytes the old file is longer than each copy, so a tail left uncut would show up in
    // the comparison.
    t.File("dst.bin", std::string(100000, 'o'));
    zk::CopyFileBlocks(source, t.Path("dst.bin"));
    EXPECT_EQ(t.Read("dst.bin"), content) << size;
  }
}

TEST(CopyFileBlocks, FailuresThrowAndKeepTheDestination) {
  TempTree t;
  const std::string dest = t.File("dst.txt", "old");
  // The source must be accepted before the destination is opened and cut; in the other order "old"
  // would be gone here.
  EXPECT_THROW(zk::CopyFileBlocks(t.Path("missing.txt"), dest), zk::FileError);
  EXPECT_EQ(t.Read("dst.txt"), "old");
  EXPECT_THROW(zk::CopyFileBlocks(dest, t.Path("no/folder/x.txt")), zk::FileError);
  EXPECT_THROW(zk::CopyFileBlocks(t.Root(), t.Path("x.txt")), zk::FileError);
  ASSERT_EQ(::mkfifo(t.Path("pipe").c_str(), 0600), 0);
  EXPECT_THROW(zk::CopyFileBlocks(t.Path("pipe"), t.Path("x.txt")), zk::FileError)
      << "a FIFO is refused without waiting for a writer";
  EXPECT_FALSE(fs::exists(t.Path("x.txt")));
}

TEST(MoveOrCopyFile, RenamesOntoAFreeNameElseCopiesWithTheTimeStamp) {
  TempTree t;
  const std::string memo = t.File("memo.txt", "first");
  zk::MoveOrCopyFile(memo, t.Path("memo.BAK"));
  EXPECT_FALSE(fs::exists(memo));
  EXPECT_EQ(t.Read("memo.BAK"), "first");

  t.File("memo.txt", "second");
  // Two days back, so that the time at which the copy is written cannot pass for the source's
  // stamp.
  const auto stamp = fs::file_time_type::clock::now() - std::chrono::hours(48);
  fs::last_write_time(memo, stamp);
  zk::MoveOrCopyFile(memo, t.Path("memo.BAK"));
  EXPECT_EQ(t.Read("memo.txt"), "second") << "the source is kept when the name is taken";
  EXPECT_EQ(t.Read("memo.BAK"), "second");
  EXPECT_EQ(fs::last_write_time(t.Path("memo.BAK")), stamp);

  EXPECT_THROW(zk::MoveOrCopyFile(t.Path("missing"), t.Path("memo.BAK")), zk::FileError);
  EXPECT_EQ(t.Read("memo.BAK"), "second");
}

}  // namespace
