#include "files/SafeFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "files/FileSystem.h"
#include "support/Limits.h"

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

// A rewrite through a symbolic link replaces the file the link names and keeps the link,
// also for a relative link, a chain of links and a link to a file not yet there.
TEST_F(SafeFileTest, RewriteThroughALinkKeepsTheLink) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // link name, what it names
    const char* written;  // the file that must get the text
  };
  const std::vector<Case> cases = {
      {"absolute link", {{"abs.txt", (dir / "real.txt").string()}}, "real.txt"},
      {"relative link into a sub-folder", {{"rel.txt", "sub/real.txt"}}, "sub/real.txt"},
      {"chain of links", {{"first.txt", "second.txt"}, {"second.txt", "sub/real.txt"}}, "sub/real.txt"},
      {"link to a file not yet there", {{"dangling.txt", "sub/new.txt"}}, "sub/new.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir);
    fs::create_directories(dir / "sub");
    std::ofstream(dir / "real.txt", std::ios::binary) << "old";
    std::ofstream(dir / "sub/real.txt", std::ios::binary) << "old";
    for (const auto& [link, to] : c.links) fs::create_symlink(to, dir / link);
    const fs::path first = dir / c.links.front().first;
    ASSERT_TRUE(zk::WriteFileAtomically(first.string(), "new"));
    for (const auto& link : c.links) EXPECT_TRUE(fs::is_symlink(dir / link.first)) << link.first;
    EXPECT_EQ(ReadAll(dir / c.written), "new");
  }
  fs::create_symlink("loop-b", dir / "loop-a");
  fs::create_symlink("loop-a", dir / "loop-b");
  EXPECT_FALSE(zk::WriteFileAtomically((dir / "loop-a").string(), "x"));
  EXPECT_TRUE(fs::is_symlink(dir / "loop-a"));
}

// The append goes to the end as it is when each block is written (O_APPEND), so bytes that a
// writer outside the lock (a shell's ">>") added meanwhile are not written over.
TEST_F(SafeFileTest, AppendNeverWritesOverBytesAddedMeanwhile) {
  fs::path target = dir / "a.txt";
  ASSERT_TRUE(zk::WriteFileAtomically(target, "old"));
  zk::SafeFileWriter w(target, zk::SafeFileWriter::Mode::Append);
  ASSERT_TRUE(w.ok());
  const int other = ::open(target.c_str(), O_WRONLY | O_APPEND);
  ASSERT_EQ(::write(other, "zzz", 3), 3);
  ::close(other);
  w.Write("AAA");
  ASSERT_TRUE(w.Commit());
  EXPECT_EQ(ReadAll(target), "oldzzzAAA");
}

// An appender that waited for the lock while a rewrite replaced the file appends to the new
// file: appended to the replaced one, its block would be lost although it reported success.
TEST_F(SafeFileTest, AppendAfterARewriteGoesToTheNewFile) {
  fs::path target = dir / "a.txt";
  ASSERT_TRUE(zk::WriteFileAtomically(target, "old"));
  const int holder = ::open(target.c_str(), O_RDONLY);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  bool committed = false;
  std::thread appender([&] {
    zk::SafeFileWriter w(target, zk::SafeFileWriter::Mode::Append);
    w.Write("+more");
    committed = w.Commit();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(zk::WriteFileAtomically(target, "new"));
  ::close(holder);
  appender.join();
  EXPECT_TRUE(committed);
  EXPECT_EQ(ReadAll(target), "new+more");
}

// Writes beyond a file-size limit fail (EFBIG) like a full disk: the rewrite keeps the old
// file, the append is cut back to the old length; no temporary file stays.
TEST_F(SafeFileTest, FileSizeLimitFailsTheWriteAndUndoesIt) {
  fs::path target = dir / "a.txt";
  ASSERT_TRUE(zk::WriteFileAtomically(target, "old"));
  for (auto mode : {zk::SafeFileWriter::Mode::Rewrite, zk::SafeFileWriter::Mode::Append}) {
    SCOPED_TRACE(mode == zk::SafeFileWriter::Mode::Rewrite ? "rewrite" : "append");
    zk::test::FileSizeLimit limit(100000);
    zk::SafeFileWriter w(target, mode);
    w.Write(std::string(300000, 'x'));
    EXPECT_FALSE(w.Commit());
    EXPECT_EQ(w.error(), EFBIG);
    EXPECT_EQ(ReadAll(target), "old");
    EXPECT_EQ(EntryCount(), 1u);
  }
}

// An append killed half-way leaves the old part and a torn block; the next append cuts the
// torn block off before it adds its own.
TEST_F(SafeFileTest, NextAppendCutsOffWhatAKilledAppendLeft) {
  fs::path target = dir / "a.txt";
  ASSERT_TRUE(zk::WriteFileAtomically(target, "old"));
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    zk::SafeFileWriter w(target, zk::SafeFileWriter::Mode::Append);
    const std::string block(1 << 16, 'x');
    w.Write(block);
    w.Write(block);  // on disk
    (void)!::write(ready[1], "r", 1);
    for (;;) ::pause();
  }
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  ASSERT_GT(fs::file_size(target), 3u) << "the killed append left its torn block";

  zk::SafeFileWriter next(target, zk::SafeFileWriter::Mode::Append);
  next.Write("+more");
  ASSERT_TRUE(next.Commit());
  EXPECT_EQ(ReadAll(target), "old+more");
  EXPECT_EQ(EntryCount(), 1u) << "no note is left";
}

TEST(TemporaryFileName, FormsTheWriterGives) {
  struct Case {
    const char* name;
    bool temporary;
  };
  const Case cases[] = {
      {".zakrista-4242-a1B2c3.tmp", true},
      {".zakrista-Ab12cd", true},  // the older form
      {".zakrista-append-0123456789abcdef.tmp", true},
      {".zakrista-append-0123456789abcde.tmp", false},
      {".zakrista-4242-a1B2c3.txt", false},
      {".zakrista-4242-a1B2c.tmp", false},
      {".zakrista--a1B2c3.tmp", false},
      {".zakrista-x42-a1B2c3.tmp", false},
      {"zakrista-4242-a1B2c3.tmp", false},
      {".zakrista-notes.txt", false},
      {"a.txt", false},
  };
  for (const Case& c : cases) EXPECT_EQ(zk::IsTemporaryFileName(c.name), c.temporary) << c.name;
}

// A temporary file left by a killed writer is removed by the next rewrite into its folder;
// one of a writer that still runs stays.
TEST_F(SafeFileTest, NextRewriteRemovesTemporaryFilesOfKilledWriters) {
  const fs::path folder = dir / "stale";
  fs::create_directories(folder);
  pid_t gone = ::fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  const fs::path stale = folder / (".zakrista-" + std::to_string(gone) + "-Ab12cd.tmp");
  const fs::path live = folder / (".zakrista-" + std::to_string(::getppid()) + "-Ab12cd.tmp");
  std::ofstream(stale) << "torn";
  std::ofstream(live) << "being written";
  ASSERT_TRUE(zk::WriteFileAtomically((folder / "a.txt").string(), "new"));
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(live));
}

// A writer ended by SIGTERM (or SIGINT, SIGHUP) takes its temporary file with it.
TEST_F(SafeFileTest, TerminationSignalRemovesTheTemporaryFile) {
  fs::path target = dir / "a.txt";
  ASSERT_TRUE(zk::WriteFileAtomically(target, "old"));
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    zk::InstallWriterSignalHandling();
    zk::SafeFileWriter w(target, zk::SafeFileWriter::Mode::Rewrite);
    const std::string block(1 << 16, 'x');
    w.Write(block);
    (void)!::write(ready[1], "r", 1);
    for (;;) w.Write(block);
  }
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::kill(child, SIGTERM);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  EXPECT_EQ(ReadAll(target), "old");
  EXPECT_EQ(EntryCount(), 1u) << "no temporary file is left";
}

struct SaveWithBackupTest : SafeFileTest {
  void SetModified(const fs::path& p, time_t when) {
    const timespec times[2] = {{when, 0}, {when, 0}};
    ::utimensat(AT_FDCWD, p.c_str(), times, 0);
  }
  time_t Modified(const fs::path& p) {
    struct stat st;
    ::stat(p.c_str(), &st);
    return st.st_mtim.tv_sec;
  }
};

TEST_F(SaveWithBackupTest, OldFileBecomesTheBackupWithItsTimeStamp) {
  const fs::path notes = dir / "notes.txt", backup = dir / "notes.BAK";
  zk::SaveWithBackup(notes, "first", backup);
  EXPECT_EQ(ReadAll(notes), "first");
  EXPECT_FALSE(fs::exists(backup)) << "nothing to keep yet";
  SetModified(notes, 1000000000);
  std::ofstream(backup) << "older backup";
  zk::SaveWithBackup(notes, "second", backup);
  EXPECT_EQ(ReadAll(notes), "second");
  EXPECT_EQ(ReadAll(backup), "first");
  EXPECT_EQ(Modified(backup), 1000000000);
  EXPECT_EQ(EntryCount(), 2u);
}

// Through a link the file it names takes the text and its old text the backup, which lies
// beside the link.
TEST_F(SaveWithBackupTest, ThroughALink) {
  fs::create_directories(dir / "real");
  std::ofstream(dir / "real/notes.txt") << "old";
  fs::create_symlink("real/notes.txt", dir / "notes.txt");
  zk::SaveWithBackup(dir / "notes.txt", "new", dir / "notes.BAK");
  EXPECT_TRUE(fs::is_symlink(dir / "notes.txt"));
  EXPECT_EQ(ReadAll(dir / "real/notes.txt"), "new");
  EXPECT_EQ(ReadAll(dir / "notes.BAK"), "old");
}

TEST_F(SaveWithBackupTest, FailedWriteKeepsTheOldFile) {
  const fs::path notes = dir / "notes.txt", backup = dir / "notes.BAK";
  std::ofstream(notes) << "old";
  zk::test::FileSizeLimit limit(100000);
  EXPECT_THROW(zk::SaveWithBackup(notes, std::string(300000, 'x'), backup), zk::FileError);
  EXPECT_EQ(ReadAll(notes), "old");
  EXPECT_FALSE(fs::exists(backup));
  EXPECT_EQ(EntryCount(), 1u);
}

// A file its owner made read-only stays as it is: the rename would replace it although a
// write could not. Run as nobody when the test runs as root, for whom every file is writable.
TEST_F(SaveWithBackupTest, ReadOnlyFileIsRefusedAndKeptWithoutBackup) {
  const fs::path notes = dir / "notes.txt", backup = dir / "notes.BAK";
  std::ofstream(notes) << "old";
  ::chmod(notes.c_str(), 0444);
  constexpr uid_t kNobody = 65534;
  if (::geteuid() == 0) {
    ::chown(dir.c_str(), kNobody, kNobody);
    ::chown(notes.c_str(), kNobody, kNobody);
  }
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
      ::_exit(10);
    int failures = 0;
    try {
      zk::SaveWithBackup(notes, "new", backup);
      failures |= 1;
    } catch (const zk::FileError&) {
    }
    zk::SafeFileWriter rewrite(notes, zk::SafeFileWriter::Mode::Rewrite);
    if (rewrite.ok() || rewrite.Commit()) failures |= 2;
    zk::SafeFileWriter append(notes, zk::SafeFileWriter::Mode::Append);
    if (append.ok() || append.Commit()) failures |= 4;
    ::_exit(failures);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 10) GTEST_SKIP() << "cannot become nobody";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: backup save, 2: rewrite, 4: append went through";
  EXPECT_EQ(ReadAll(notes), "old");
  EXPECT_FALSE(fs::exists(backup));
  EXPECT_EQ(EntryCount(), 1u) << "no temporary file is left";
}

}  // namespace
