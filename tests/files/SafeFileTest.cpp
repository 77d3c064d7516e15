#include "files/SafeFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct SafeFileTest : ::testing::Test {
  fs::path dir = fs::temp_directory_path() / ("zk-safe-" + std::to_string(::getpid()));
  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override { fs::remove_all(dir); }
  size_t EntryCount() const { return std::distance(fs::directory_iterator(dir), {}); }
};

TEST_F(SafeFileTest, RewriteReplacesOnlyOnCommit) {
  fs::path target = dir / "a.txt";
  ASSERT_TRUE(zk::WriteFileAtomically(target, "old"));
  {
    zk::SafeFileWriter w(target, zk::SafeFileWriter::Mode::Rewrite);
    w.WriteLine("new");
    EXPECT_EQ(ReadAll(target), "old");
    ASSERT_TRUE(w.Commit());
  }
  EXPECT_EQ(ReadAll(target), "new\r\n");
  EXPECT_EQ(EntryCount(), 1u) << "no temporary file is left";
}

TEST_F(SafeFileTest, AbandonedRewriteAndAppendLeaveTheOldFile) {
  fs::path target = dir / "a.txt";
  ASSERT_TRUE(zk::WriteFileAtomically(target, "old"));
  {
    zk::SafeFileWriter w(target, zk::SafeFileWriter::Mode::Rewrite);
    w.Write(std::string(200000, 'x'));
  }
  {
    zk::SafeFileWriter w(target, zk::SafeFileWriter::Mode::Append);
    w.Write(std::string(200000, 'y'));  // flushed to disk, then cut back
  }
  EXPECT_EQ(ReadAll(target), "old");
  EXPECT_EQ(EntryCount(), 1u);
}

TEST_F(SafeFileTest, AppendAddsAtTheEnd) {
  fs::path target = dir / "a.txt";
  ASSERT_TRUE(zk::WriteFileAtomically(target, "old"));
  zk::SafeFileWriter w(target, zk::SafeFileWriter::Mode::Append);
  w.Write("+more");
  ASSERT_TRUE(w.Commit());
  EXPECT_EQ(ReadAll(target), "old+more");
}

TEST_F(SafeFileTest, TwoAppendersAtOnceKeepBothAppends) {
  fs::path target = dir / "a.txt";
  ASSERT_TRUE(zk::WriteFileAtomically(target, "old"));
  zk::SafeFileWriter first(target, zk::SafeFileWriter::Mode::Append);
  first.Write(std::string(200000, 'a'));  // partly on disk already
  std::thread second([&] {
    zk::SafeFileWriter w(target, zk::SafeFileWriter::Mode::Append);
    w.Write("bbb");
    EXPECT_TRUE(w.Commit());
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  first.Write("ccc");
  ASSERT_TRUE(first.Commit());
  second.join();
  EXPECT_EQ(ReadAll(target), "old" + std::string(200000, 'a') + "cccbbb");
}

TEST_F(SafeFileTest, WriterKilledMidRewriteLeavesTheOldFile) {
  fs::path target = dir / "a.txt";
  ASSERT_TRUE(zk::WriteFileAtomically(target, "old"));
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    zk::SafeFileWriter w(target, zk::SafeFileWriter::Mode::Rewrite);
    const std::string block(1 << 16, 'x');
    w.Write(block);
    w.Write(block);  // on disk in the temporary file
    (void)!::write(ready[1], "r", 1);
    for (;;) w.Write(block);
  }
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(ReadAll(target), "old");
}

TEST_F(SafeFileTest, UnwritableFolderFails) {
  zk::SafeFileWriter w((dir / "missing" / "a.txt").string(), zk::SafeFileWriter::Mode::Rewrite);
  EXPECT_FALSE(w.ok());
  EXPECT_FALSE(w.Commit());
}

// A rewrite must never rename its temporary file over a special file (as root that would
// turn /dev/null into a regular file): such targets are refused and stay as they were.
TEST_F(SafeFileTest, RewriteRefusesTargetsThatAreNoRegularFile) {
  fs::path fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(dir / "folder");
  fs::create_symlink(fifo, dir / "link-to-fifo");
  for (const char* name : {"fifo", "folder", "link-to-fifo"}) {
    SCOPED_TRACE(name);
    zk::SafeFileWriter w((dir / name).string(), zk::SafeFileWriter::Mode::Rewrite);
    EXPECT_FALSE(w.ok());
    w.Write("x");
    EXPECT_FALSE(w.Commit());
  }
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(fs::is_directory(dir / "folder"));
  EXPECT_TRUE(fs::is_symlink(dir / "link-to-fifo"));
  EXPECT_EQ(EntryCount(), 3u) << "no temporary file is left";
}

}  // namespace
