// The fault harness of the writers: every kind of save is killed at random moments, run on a
// full disk and under a file-size limit, and run twice at once; whatever happens, each file
// holds its old or its new bytes (an append: the old bytes and whole blocks), a backup is
// whole, and no temporary file stays after the next run.
//
// The default run kills each writer a few times; ZAKRISTA_FAULT_LONG=1 kills each at least
// 30 times on larger inputs and runs more concurrent rounds. Each test prints its figures.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "addressdata/AddressFile.h"
#include "files/SafeFile.h"
#include "settings/QuickStore.h"
#include "settings/SettingsFile.h"
#include "support/CliRunner.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using zk::test::ReadFileBytes;
using zk::test::SpawnWithLimit;
using zk::test::WriteFileBytes;

bool LongRun() {
  const char* v = std::getenv("ZAKRISTA_FAULT_LONG");
  return v && std::string(v) == "1";
}
int KillsPerWriter() { return LongRun() ? 40 : 3; }
int Scale() { return LongRun() ? 4 : 1; }

// How a save is started: plainly, under a file-size limit, or (a full disk) plainly with a
// pause after a failure.
struct Conditions {
  rlim_t limit = RLIM_INFINITY;
  bool pauseAfterFailure = false;  // a save in one process stops itself after it failed
};

// Starts the command line in `cwd` with its output thrown away; with a limit, under that
// RLIMIT_FSIZE (SIGXFSZ at its default, as after "ulimit -f").
pid_t SpawnCli(std::vector<std::string> args, const fs::path& cwd, Conditions conditions = {}) {
  const rlim_t limit = conditions.limit;
  args.insert(args.begin(), ZAKRISTA_CLI);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  const pid_t pid = SpawnWithLimit(argv.data(), &actions, limit);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Runs the save in a child process, signals set up as in the programs. make() builds the
// data in memory and returns the save. With pauseAfterFailure the child stops itself
// (SIGSTOP) after the save failed and, once continued, lifts the limit and saves the same
// data again: exit 0 when that retry succeeded. Otherwise it exits 0 when the save succeeded.
pid_t ForkSave(const std::function<std::function<bool()>()>& make, const fs::path& cwd,
               Conditions conditions) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  zk::InstallWriterSignalHandling();
  if (::chdir(cwd.c_str()) != 0) ::_exit(3);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  if (conditions.limit != RLIM_INFINITY) {
    rlimit limited = saved;
    limited.rlim_cur = conditions.limit;
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  auto attempt = [](const std::function<bool()>& save) {
    try {
      return save();
    } catch (const std::exception&) {
      return false;
    }
  };
  const std::function<bool()> save = make();
  const bool ok = attempt(save);
  if (!conditions.pauseAfterFailure) ::_exit(ok ? 0 : 2);
  if (ok) ::_exit(5);  // it should have failed
  ::raise(SIGSTOP);
  setrlimit(RLIMIT_FSIZE, &saved);
  ::_exit(attempt(save) ? 0 : 2);
}

int Wait(pid_t pid) {
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The file contents of one moment, by name (a missing file has no entry).
using Snapshot = std::map<std::string, std::string>;

Snapshot Take(const fs::path& dir, const std::vector<std::string>& names) {
  Snapshot s;
  for (const auto& n : names)
    if (fs::exists(dir / n)) s[n] = ReadFileBytes(dir / n);
  return s;
}

void Restore(const fs::path& dir, const Snapshot& s, const std::vector<std::string>& names) {
  for (const auto& n : names) {
    fs::remove(dir / n);
    if (auto it = s.find(n); it != s.end()) WriteFileBytes(dir / n, it->second);
  }
}

std::vector<std::string> TemporaryFiles(const fs::path& dir) {
  std::vector<std::string> found;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (zk::IsTemporaryFileName(e.path().filename().string())) found.push_back(e.path().string());
  return found;
}

// The text of a source file: hits and other lines, long enough that writing the outputs
// takes a while.
std::string SourceText(int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i)
    text += (i % 3 == 0 ? "needle " : "plain ") + std::to_string(i) + std::string(70, '.') + "\r\n";
  return text;
}

std::string IniText(int sections) {
  std::string text;
  for (int s = 0; s < sections; ++s) {
    text += "[Section" + std::to_string(s) + "]\r\n";
    for (int k = 0; k < 20; ++k) text += "Key" + std::to_string(k) + "=value " + std::string(40, 'v') + "\r\n";
  }
  return text;
}

// One kind of save. prepare() makes the inputs and the old targets in the folder; start()
// begins one save and returns the child's pid. A save made in one process (inProcess) can
// retry from its data in memory after a failure (Conditions::pauseAfterFailure).
struct Writer {
  const char* name;
  std::vector<std::string> targets;  // the files it writes (a backup too)
  bool append = false;
  bool inProcess = false;
  std::function<void(const fs::path&)> prepare;
  std::function<pid_t(const fs::path&, Conditions)> start;
};

std::vector<Writer> Writers() {
  const int scale = Scale();
  std::vector<Writer> w;
  auto withSource = [scale](const fs::path& dir) {
    WriteFileBytes(dir / "big.txt", SourceText(30000 * scale));
  };
  auto withList = [withSource](const fs::path& dir) {
    withSource(dir);
    ASSERT_EQ(Wait(SpawnCli({"extract", "-k", "needle", "-o", "list.zkr", "big.txt"}, dir)), 0);
  };
  auto cli = [](std::vector<std::string> args) {
    return [args](const fs::path& dir, Conditions c) { return SpawnCli(args, dir, c); };
  };
  auto inProcess = [](std::function<std::function<bool()>()> make) {
    return [make](const fs::path& dir, Conditions c) { return ForkSave(make, dir, c); };
  };
  const std::string oldList = "Title\tTitle\t1\t\t0000\t\r\nold list\r\n";
  w.push_back({"address data rewrite", {"out.zkr"}, false, false,
               [=](const fs::path& dir) {
                 withSource(dir);
                 WriteFileBytes(dir / "out.zkr", oldList);
               },
               cli({"extract", "-k", "needle", "-o", "out.zkr", "big.txt"})});
  w.push_back({"address data append", {"out.zkr"}, true, true,
               [=](const fs::path& dir) {
                 withList(dir);
                 WriteFileBytes(dir / "out.zkr", oldList);
               },
               inProcess([] {
                 auto list = std::make_shared<zk::AddressList>();
                 zk::LoadAddressFile(*list, "list.zkr", false);
                 return [list] {
                   return zk::WriteAddressFile(*list, "out.zkr", zk::AddressWriteMode::Append,
                                               zk::TitleSource::FromList());
                 };
               })});
  w.push_back({"settings", {"zakrista.ini"}, false, true,
               [scale](const fs::path& dir) { WriteFileBytes(dir / "zakrista.ini", IniText(3000 * scale)); },
               inProcess([] {
                 return [] {
                   zk::SettingsFile("zakrista.ini").WriteString("Section1500", "Key7", "new value");
                   return true;
                 };
               })});
  w.push_back({"quick list", {"zakrista.dat"}, false, true,
               [scale](const fs::path& dir) { WriteFileBytes(dir / "zakrista.dat", IniText(3000 * scale)); },
               inProcess([] {
                 return [] {
                   // A Start slot: many keys, saved together or not at all.
                   zk::SettingsFile file("zakrista.dat");
                   zk::QuickDetail detail;
                   detail.start.fileMode = "D+";
                   detail.start.filter = "*.txt";
                   detail.start.sub = "yes";
                   detail.start.before = 2;
                   detail.start.after = 5;
                   for (int k = 0; k < 5; ++k) detail.start.entries.push_back("/new/folder" + std::to_string(k) + "/");
                   zk::WriteQuickDetail(file, zk::QuickKind::Start, 'A', detail);
                   return true;
                 };
               })});
  w.push_back({"memo with backup", {"notes.txt", "notes.BAK"}, false, true,
               [](const fs::path& dir) {
                 WriteFileBytes(dir / "notes.txt", "old memo\r\n");
                 WriteFileBytes(dir / "notes.BAK", "older backup\r\n");
               },
               inProcess([scale] {
                 auto text = std::make_shared<std::string>(SourceText(60000 * scale));
                 return [text] {
                   zk::SaveWithBackup("notes.txt", *text, "notes.BAK");
                   return true;
                 };
               })});
  w.push_back({"division outputs", {"big.cut", "big.rem"}, false, false,
               [=](const fs::path& dir) {
                 withSource(dir);
                 WriteFileBytes(dir / "big.cut", "OLD CUT LINE\r\n");
                 WriteFileBytes(dir / "big.rem", "OLD REM LINE\r\n");
               },
               cli({"divide", "-k", "needle", "big.txt"})});
  w.push_back({"export rewrite", {"out.txt"}, false, false,
               [=](const fs::path& dir) {
                 withList(dir);
                 WriteFileBytes(dir / "out.txt", "old export\r\n");
               },
               cli({"export", "list.zkr", "-o", "out.txt"})});
  w.push_back({"export append", {"out.txt"}, true, false,
               [=](const fs::path& dir) {
                 withList(dir);
                 WriteFileBytes(dir / "out.txt", "old export\r\n");
               },
               cli({"export", "list.zkr", "-o", "out.txt", "--append"})});
  return w;
}

class WriterFaults : public ::testing::TestWithParam<int> {
 protected:
  fs::path dir;
  Writer writer;
  Snapshot old, fresh, twice;  // before, after one save, after two (appends)

  void SetUp() override {
    writer = Writers()[static_cast<size_t>(GetParam())];
    dir = fs::temp_directory_path() / ("zk-fault-" + std::to_string(::getpid()) + "-" +
                                       std::to_string(GetParam()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Prepares the folder and learns what one save (and, for appends, a second) writes.
  void Learn(const fs::path& where) {
    writer.prepare(where);
    old = Take(where, writer.targets);
    ASSERT_EQ(Wait(writer.start(where, {})), 0) << writer.name;
    fresh = Take(where, writer.targets);
    ASSERT_NE(fresh, old) << writer.name;
    if (writer.append) {
      ASSERT_EQ(Wait(writer.start(where, {})), 0);
      twice = Take(where, writer.targets);
    }
    Restore(where, old, writer.targets);
  }

  // What is wrong with the files right after a save was cut off ("" when nothing is).
  std::string CheckCutOff(const Snapshot& now) const {
    for (const auto& name : writer.targets) {
      const auto o = old.find(name), n = fresh.find(name), g = now.find(name);
      const std::string* got = g == now.end() ? nullptr : &g->second;
      const std::string* was = o == old.end() ? nullptr : &o->second;
      const std::string* will = n == fresh.end() ? nullptr : &n->second;
      const bool whole = (got == nullptr && (was == nullptr || will == nullptr)) ||
                         (got && was && *got == *was) || (got && will && *got == *will);
      // A killed append may leave a torn block after the old bytes; the next append cuts it.
      const bool torn = writer.append && got && was && will && got->size() > was->size() &&
                        got->size() < will->size() && got->compare(0, was->size(), *was) == 0;
      if (!whole && !torn) return name + " holds neither its old nor its new bytes";
    }
    // The memo's backup is made before its new text replaces it.
    if (now.count("notes.txt") && now.at("notes.txt") == fresh.at("notes.txt") &&
        now.at("notes.BAK") != old.at("notes.txt"))
      return "the memo's new text is in place without its backup";
    return {};
  }

  // What is wrong after the next save ran to its end.
  std::string CheckAfterNext(const Snapshot& now) const {
    for (const auto& name : writer.targets) {
      if (name == "notes.BAK") continue;  // the old text or the one saved before
      const auto g = now.find(name);
      if (g == now.end()) return name + " is missing";
      const bool ok = g->second == fresh.at(name) || (writer.append && g->second == twice.at(name));
      if (!ok) return name + " is not what a whole save writes";
    }
    if (auto temps = TemporaryFiles(dir); !temps.empty()) return "temporary file left: " + temps.front();
    return {};
  }
};

TEST_P(WriterFaults, KilledAtRandomMoments) {
  Learn(dir);
  if (HasFatalFailure()) return;
  // How long one save takes, to aim the kills at its whole run.
  const auto begin = std::chrono::steady_clock::now();
  ASSERT_EQ(Wait(writer.start(dir, {})), 0);
  const auto took = std::chrono::steady_clock::now() - begin;
  Restore(dir, old, writer.targets);

  std::mt19937 random(static_cast<unsigned>(::getpid()) * 7919u + static_cast<unsigned>(GetParam()));
  const auto span = std::chrono::duration_cast<std::chrono::microseconds>(took).count();
  std::uniform_int_distribution<long long> moment(0, std::max<long long>(span, 1));
  int tried = 0, cutOff = 0, losses = 0;
  for (int k = 0; k < KillsPerWriter(); ++k) {
    Restore(dir, old, writer.targets);
    const pid_t pid = writer.start(dir, {});
    std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
    ::kill(pid, SIGKILL);
    const int status = Wait(pid);
    ++tried;
    if (status == 128 + SIGKILL) ++cutOff;
    const std::string afterKill = CheckCutOff(Take(dir, writer.targets));
    EXPECT_EQ(afterKill, "") << writer.name << ", kill " << k;
    EXPECT_EQ(Wait(writer.start(dir, {})), 0) << writer.name << ", the next run";
    const std::string afterNext = CheckAfterNext(Take(dir, writer.targets));
    EXPECT_EQ(afterNext, "") << writer.name << ", after kill " << k;
    if (!afterKill.empty() || !afterNext.empty()) ++losses;
  }
  std::printf("[ figures  ] %s: %d kills tried, %d cut a save off, %d losses found\n", writer.name,
              tried, cutOff, losses);
}

// A failed save (a file-size limit, a full disk) is told (exit 2), keeps the old files byte
// for byte and leaves nothing behind; once space is there the same save succeeds (a save made
// in one process retries from the same data in memory, so that data is intact too).
class FailedSaves : public WriterFaults {
 protected:
  void FailThenRetry(const fs::path& where, Conditions failing, const std::function<void()>& freeSpace) {
    if (writer.inProcess) {
      failing.pauseAfterFailure = true;
      const pid_t pid = writer.start(where, failing);
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
      ASSERT_TRUE(WIFSTOPPED(status)) << writer.name << ": the save did not fail";
      EXPECT_EQ(Take(where, writer.targets), old) << writer.name;
      EXPECT_EQ(TemporaryFiles(where), std::vector<std::string>{});
      freeSpace();
      ::kill(pid, SIGCONT);
      EXPECT_EQ(Wait(pid), 0) << writer.name << ": the retry failed";
    } else {
      EXPECT_EQ(Wait(writer.start(where, failing)), 2) << writer.name;
      EXPECT_EQ(Take(where, writer.targets), old) << writer.name;
      EXPECT_EQ(TemporaryFiles(where), std::vector<std::string>{});
      freeSpace();
      EXPECT_EQ(Wait(writer.start(where, {})), 0) << writer.name << ": the retry failed";
    }
    EXPECT_EQ(Take(where, writer.targets), fresh) << writer.name;
    EXPECT_EQ(TemporaryFiles(where), std::vector<std::string>{});
  }
};

TEST_P(FailedSaves, FileSizeLimit) {
  Learn(dir);
  if (HasFatalFailure()) return;
  Conditions limited;
  limited.limit = 16 * 1024;
  FailThenRetry(dir, limited, [] {});
}

// On a small file system filled up (a tmpfs; skipped where none can be mounted).
TEST_P(FailedSaves, FullDisk) {
  const fs::path mountPoint = dir / "small";
  fs::create_directories(mountPoint);
  if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64m") != 0)
    GTEST_SKIP() << "no tmpfs can be mounted here (" << std::strerror(errno) << ")";
  struct Unmount {
    fs::path at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{mountPoint};
  Learn(mountPoint);
  if (HasFatalFailure()) return;
  // Fill the file system up to a few kilobytes.
  const fs::path filler = mountPoint / "filler";
  const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT, 0600);
  const std::string block(1 << 16, 'f');
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  ::close(fd);
  ASSERT_EQ(::truncate(filler.c_str(), static_cast<off_t>(fs::file_size(filler)) - 8192), 0);
  FailThenRetry(mountPoint, {}, [&] { fs::remove(filler); });
}

std::string WriterName(const ::testing::TestParamInfo<int>& info) {
  std::string name = Writers()[static_cast<size_t>(info.param)].name;
  for (char& c : name)
    if (c == ' ') c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(EveryWriter, WriterFaults,
                         ::testing::Range(0, static_cast<int>(Writers().size())), WriterName);
INSTANTIATE_TEST_SUITE_P(EveryWriter, FailedSaves,
                         ::testing::Range(0, static_cast<int>(Writers().size())), WriterName);

class ConcurrentWriters : public zk::test::TempDirTest {
 protected:
  int Rounds() const { return LongRun() ? 20 : 4; }
};

// Two appends at once onto one file keep both blocks, each whole, in either order.
TEST_F(ConcurrentWriters, TwoAppendersKeepBothAppends) {
  File("one.txt", SourceText(6000));
  File("two.txt", "second text\r\n" + SourceText(6000));
  ASSERT_EQ(Wait(SpawnCli({"extract", "-k", "needle", "-o", "one.zkr", "one.txt"}, dir)), 0);
  ASSERT_EQ(Wait(SpawnCli({"extract", "-k", "second", "-k", "needle", "-o", "two.zkr", "two.txt"}, dir)), 0);
  ASSERT_EQ(Wait(SpawnCli({"export", "one.zkr", "-o", "one.out"}, dir)), 0);
  ASSERT_EQ(Wait(SpawnCli({"export", "two.zkr", "-o", "two.out"}, dir)), 0);
  const std::string a = ReadFileBytes(dir / "one.out"), b = ReadFileBytes(dir / "two.out");
  int mixed = 0;
  for (int round = 0; round < Rounds(); ++round) {
    File("out.txt", "old\r\n");
    const pid_t first = SpawnCli({"export", "one.zkr", "-o", "out.txt", "--append"}, dir);
    const pid_t second = SpawnCli({"export", "two.zkr", "-o", "out.txt", "--append"}, dir);
    EXPECT_EQ(Wait(first), 0);
    EXPECT_EQ(Wait(second), 0);
    const std::string got = ReadFileBytes(dir / "out.txt");
    if (got != "old\r\n" + a + b && got != "old\r\n" + b + a) ++mixed;
  }
  EXPECT_EQ(mixed, 0);
  std::printf("[ figures  ] two appenders: %d rounds, %d lost or mixed\n", Rounds(), mixed);
}

// Two rewrites at once leave one of the two whole files.
TEST_F(ConcurrentWriters, TwoRewritersLeaveOneWholeFile) {
  File("one.txt", SourceText(6000));
  File("two.txt", "second text\r\n" + SourceText(6000));
  ASSERT_EQ(Wait(SpawnCli({"extract", "-k", "needle", "-o", "one.zkr", "one.txt"}, dir)), 0);
  ASSERT_EQ(Wait(SpawnCli({"extract", "-k", "second", "-k", "needle", "-o", "two.zkr", "two.txt"}, dir)), 0);
  const std::string a = ReadFileBytes(dir / "one.zkr"), b = ReadFileBytes(dir / "two.zkr");
  int mixed = 0;
  for (int round = 0; round < Rounds(); ++round) {
    File("out.zkr", "old\r\n");
    const pid_t first = SpawnCli({"load", "one.zkr", "-o", "out.zkr"}, dir);
    const pid_t second = SpawnCli({"load", "two.zkr", "-o", "out.zkr"}, dir);
    EXPECT_EQ(Wait(first), 0);
    EXPECT_EQ(Wait(second), 0);
    const std::string got = ReadFileBytes(dir / "out.zkr");
    if (got != a && got != b) ++mixed;
  }
  EXPECT_EQ(mixed, 0);
  EXPECT_EQ(TemporaryFiles(dir), std::vector<std::string>{});
  std::printf("[ figures  ] two rewriters: %d rounds, %d mixed\n", Rounds(), mixed);
}

// Two programs changing different keys of one settings file at once: every change stays
// (each reads, changes and replaces the file under the folder's lock).
TEST_F(ConcurrentWriters, TwoSettingsWritersKeepEveryKey) {
  File("zakrista.ini", IniText(200));
  const int keys = LongRun() ? 60 : 15;
  auto writeKeys = [keys](const std::string& prefix) {
    return [keys, prefix] {
      return [keys, prefix] {
        zk::SettingsFile file("zakrista.ini");
        for (int k = 0; k < keys; ++k) file.WriteString("Shared", prefix + std::to_string(k), "v");
        return true;
      };
    };
  };
  const pid_t first = ForkSave(writeKeys("A"), dir, {});
  const pid_t second = ForkSave(writeKeys("B"), dir, {});
  EXPECT_EQ(Wait(first), 0);
  EXPECT_EQ(Wait(second), 0);
  zk::SettingsFile file((dir / "zakrista.ini").string());
  int lost = 0;
  for (const char* prefix : {"A", "B"})
    for (int k = 0; k < keys; ++k)
      if (file.ReadString("Shared", prefix + std::to_string(k), "lost") != "v") ++lost;
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(file.ReadString("Section7", "Key3", "lost"), "value " + std::string(40, 'v'));
  std::printf("[ figures  ] two settings writers: %d keys each, %d lost\n", keys, lost);
}

// Ctrl-C at any moment of an extraction ends it by itself: the hits found so far are written
// (or, before the first, nothing), the output is whole and no temporary file is left.
TEST_F(ConcurrentWriters, InterruptedExtractionWritesAWholeList) {
  File("big.txt", SourceText(30000 * Scale()));
  File("out.zkr", "Title\tTitle\t1\t\t0000\t\r\nold list\r\n");
  const std::string old = ReadFileBytes(dir / "out.zkr");
  ASSERT_EQ(Wait(SpawnCli({"extract", "-k", "needle", "-o", "full.zkr", "big.txt"}, dir)), 0);
  const std::string full = ReadFileBytes(dir / "full.zkr");
  // The signal is aimed after the program's start, before which no handler can exist.
  const auto begin = std::chrono::steady_clock::now();
  ASSERT_EQ(Wait(SpawnCli({"extract", "--help"}, dir)), 0);
  const int startup = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - begin)
                                           .count());
  std::mt19937 random(static_cast<unsigned>(::getpid()));
  std::uniform_int_distribution<int> moment(2 * startup, 2 * startup + 1500);
  int signalled = 0, broken = 0;
  for (int k = 0; k < KillsPerWriter(); ++k) {
    File("out.zkr", old);
    const pid_t pid = SpawnCli({"extract", "-k", "needle", "-o", "out.zkr", "big.txt"}, dir);
    std::this_thread::sleep_for(std::chrono::milliseconds(moment(random)));
    ::kill(pid, SIGINT);
    const int status = Wait(pid);
    if (status >= 128) ++signalled;
    const std::string got = ReadFileBytes(dir / "out.zkr");
    // A cut-off run writes the first records of the whole run's list.
    const bool whole = got == old || (got.size() <= full.size() && full.compare(0, got.size(), got) == 0 &&
                                      got.size() >= 2 && got.compare(got.size() - 2, 2, "\r\n") == 0);
    if (!whole || !TemporaryFiles(dir).empty()) ++broken;
  }
  EXPECT_EQ(signalled, 0) << "a Ctrl-C killed the command";
  EXPECT_EQ(broken, 0);
  std::printf("[ figures  ] Ctrl-C during extract: %d tried, %d killed it, %d outputs broken\n",
              KillsPerWriter(), signalled, broken);
}

}  // namespace
