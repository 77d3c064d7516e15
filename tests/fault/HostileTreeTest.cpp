// The hostile tree: a folder holding what a real disk can hold at its worst (unreadable
// files and folders, broken, self and ancestor links, a FIFO, a socket, a device that reads
// forever, names with every byte, a 255-byte name, a path longer than PATH_MAX, files deleted
// or cut short while the run reads the tree). The extraction and the division must finish
// in bounded time, name each bad entry at most once, and take every hit of the readable
// files exactly once.
//
// The runs go in a child process: as root it drops to "nobody" first, so that mode 000
// means something; a hang or a crash of the child fails the test instead of stopping it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/Division.h"
#include "engine/Extraction.h"

namespace zk {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;
constexpr int kRunSeconds = 120;  // a run that takes longer has hung on something

class RunLog : public MessageService, public ProgressSink, public ReportSink {
 public:
  std::vector<std::string> messages;
  std::function<void()> onFirstStatus;
  void Message(const std::string& text) override { messages.push_back(text); }
  Answer AskYesNo(const std::string&) override { return Answer::No; }
  Answer AskYesNoCancel(const std::string&) override { return Answer::Cancel; }
  void Warning(const std::string& text) override { messages.push_back(text); }
  InputResult InputBox(const std::string&, const std::string&, const std::string&) override {
    return {};
  }
  void StatusLine(const std::string&) override {
    if (onFirstStatus) std::exchange(onFirstStatus, nullptr)();
  }
  void ReportLine(const std::string&) override {}
};

void WriteFile(const fs::path& p, const std::string& content) {
  std::ofstream(p, std::ios::binary) << content;
}

// Removes a chain of folders too deep for a path, one level at a time.
void RemoveDeep(int parent, const std::string& name) {
  int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (fd >= 0) {
    RemoveDeep(fd, name);
    ::unlinkat(fd, "deep.txt", 0);
    ::close(fd);
  }
  ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

class HostileTreeTest : public ::testing::Test {
 protected:
  fs::path root = fs::temp_directory_path() / ("zk-hostile-" + std::to_string(::getpid()));
  fs::path outDir = root.string() + "-out";
  const std::string deepName = std::string(250, 'd');
  std::set<std::string> hitFiles;   // readable files with the keyword on line 1, once each
  std::set<std::string> mayHit;     // files read only when the run can read everything
  std::vector<std::string> bad;     // entries that may be named once each
  std::string deleted, truncated;
  std::vector<std::string> notes;   // parts of the tree this machine cannot make

  void SetUp() override {
    TearDown();
    fs::create_directories(root / "sub");
    fs::create_directories(root / "bytes");
    fs::create_directories(outDir);
    auto hit = [&](const fs::path& p) {
      WriteFile(p, "key here\r\nrest\r\n");
      hitFiles.insert(p.string());
    };
    hit(root / "a0-first.txt");
    hit(root / "sub" / "inner.txt");
    hit(root / (std::string(251, 'x') + ".txt"));
    for (int b = 1; b <= 255; ++b) {
      if (b == '/') continue;
      const fs::path p = root / "bytes" / ("n" + std::string(1, static_cast<char>(b)) + ".txt");
      WriteFile(p, "key\r\n");
      if (b == '\t' || b == '\r' || b == '\n' || b == 0x1a) bad.push_back(p.string());
      else hitFiles.insert(p.string());
    }
    fs::create_symlink(root / "a0-first.txt", root / "link.txt");  // read as the file it names
    hitFiles.insert((root / "link.txt").string());
    fs::create_symlink(root / "nowhere.txt", root / "broken.txt");
    fs::create_symlink("self.txt", root / "self.txt");
    fs::create_symlink("..", root / "sub" / "up");  // a folder link: not followed
    bad.insert(bad.end(), {(root / "broken.txt").string(), (root / "self.txt").string(),
                           (root / "sub" / "up").string()});

    WriteFile(root / "locked.txt", "key\r\n");
    fs::permissions(root / "locked.txt", fs::perms::none);
    fs::create_directories(root / "lockeddir");
    WriteFile(root / "lockeddir" / "in.txt", "key\r\n");
    fs::permissions(root / "lockeddir", fs::perms::none);
    bad.insert(bad.end(), {(root / "locked.txt").string(), (root / "lockeddir").string()});
    mayHit.insert({(root / "locked.txt").string(), (root / "lockeddir" / "in.txt").string()});

    if (::mkfifo((root / "fifo.txt").c_str(), 0666) == 0) bad.push_back((root / "fifo.txt").string());
    else notes.push_back("no FIFO");
    const std::string socketPath = (root / "sock.txt").string();
    int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (sock >= 0 && socketPath.size() < sizeof address.sun_path) {
      socketPath.copy(address.sun_path, socketPath.size());
      if (::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        bad.push_back(socketPath);
      else
        notes.push_back("no socket");
    }
    if (sock >= 0) ::close(sock);
    // Like /dev/zero: a reader that opened it would never see its end.
    if (::mknod((root / "zero.txt").c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0)
      bad.push_back((root / "zero.txt").string());
    else
      notes.push_back("no device node (not allowed here)");

    // Deeper than PATH_MAX: made one level at a time.
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
    size_t length = root.string().size();
    while (fd >= 0 && length <= PATH_MAX + 300) {
      ::mkdirat(fd, deepName.c_str(), 0777);
      int next = ::openat(fd, deepName.c_str(), O_RDONLY | O_DIRECTORY);
      ::close(fd);
      fd = next;
      length += deepName.size() + 1;
    }
    if (fd >= 0) {
      int file = ::openat(fd, "deep.txt", O_WRONLY | O_CREAT, 0666);
      if (file >= 0 && ::write(file, "key\r\n", 5) == 5) mayHit.insert("deep.txt");
      if (file >= 0) ::close(file);
      ::close(fd);
      bad.push_back((root / deepName).string());
    } else {
      notes.push_back("no path longer than PATH_MAX");
    }

    deleted = (root / "zz-deleted.txt").string();
    truncated = (root / "zz-truncated.txt").string();
    bad.push_back(deleted);
    bad.push_back(truncated);
    RestoreChanging();
  }

  void TearDown() override {
    std::error_code ec;
    if (fs::exists(root, ec)) {
      fs::permissions(root / "lockeddir", fs::perms::owner_all, ec);
      int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
      if (fd >= 0) {
        RemoveDeep(fd, deepName);
        ::close(fd);
      }
    }
    fs::remove_all(root, ec);
    fs::remove_all(outDir, ec);
  }

  // The files the run changes under its feet, as they are before it.
  void RestoreChanging() {
    std::string lines;
    for (int i = 0; i < 20000; ++i) lines += "line\r\n";
    WriteFile(deleted, "key\r\n");
    WriteFile(truncated, lines + "key at the end\r\n");
  }
  void ChangeUnderTheRun() {
    ::unlink(deleted.c_str());
    ::truncate(truncated.c_str(), 1000);
  }

  // What went wrong with a run's messages: each must name one bad entry, none twice.
  std::string CheckMessages(const std::vector<std::string>& messages, const char* allowed) {
    std::string problems;
    std::map<std::string, int> named;
    for (const std::string& m : messages) {
      if (m == allowed) continue;
      const std::string* entry = nullptr;
      for (const std::string& b : bad)
        if (m.find(b) != std::string::npos && (!entry || b.size() > entry->size())) entry = &b;
      if (!entry) problems += "a message naming no bad entry: " + m + "\n";
      else if (++named[*entry] > 1) problems += "named twice: " + m + "\n";
    }
    return problems;
  }

  // jobs > 1: the folder is walked while its files are read, so the files changed at the first
  // status may be read before or after the change.
  std::string RunExtraction(int jobs) {
    RestoreChanging();
    RunLog log;
    log.onFirstStatus = [&] { ChangeUnderTheRun(); };
    RunState state;
    KeywordHistories histories;
    ExtractionServices services{log, log, log, state, histories};
    ExtractionRequest request;
    request.Targets.FileMode = FileMode::DPlus;
    request.Targets.Entries = {root.string()};
    request.KeywordBox = {"key"};
    request.Jobs = jobs;
    AddressList list;
    const ExtractionOutcome outcome = StartExtraction(request, list, services);
    std::string problems;
    if (outcome.Status != ExtractionStatus::Found) problems += "the extraction found nothing\n";
    std::set<std::string> seen;
    for (int p = 2; p <= list.Count(); ++p) {
      const AddressRecord& r = list.At(p);
      if (!seen.insert(r.Path + "\t" + r.Line).second) problems += "a hit twice: " + r.Path + "\n";
      const bool changing = jobs > 1 && (r.Path == deleted || r.Path == truncated);
      const bool expected = hitFiles.count(r.Path) || mayHit.count(r.Path) || changing ||
                            (mayHit.count("deep.txt") && r.Path.ends_with("/deep.txt"));
      if (!expected) problems += "an unexpected hit: " + r.Path + ":" + r.Line + "\n";
    }
    for (const std::string& file : hitFiles)
      if (!seen.count(file + "\t1")) problems += "a hit missed: " + file + "\n";
    return problems + CheckMessages(log.messages, "");
  }

  std::string RunDivision() {
    RestoreChanging();
    RunLog log;
    log.onFirstStatus = [&] { ChangeUnderTheRun(); };
    RunState state;
    DivisionServices services{log, log, log, state};
    DivisionRequest request;
    request.Targets.FileMode = FileMode::D1;
    request.Targets.Entries = {root.string(), (root / "bytes").string(), (root / "sub").string(),
                               (root / "lockeddir").string()};
    request.KeywordBox = {"key"};
    request.OutDir = outDir.string();
    const DivisionOutcome outcome = StartDivision(request, services);
    std::string problems;
    if (outcome.Status != DivisionStatus::Done) problems += "the division did not finish\n";
    if (!fs::exists(outDir / "a0-first.cut")) problems += "no output of a0-first.txt\n";
    return problems + CheckMessages(log.messages, "終了しました。");
  }
};

TEST_F(HostileTreeTest, ExtractionAndDivisionFinishNamingEachBadEntryOnce) {
  for (const std::string& note : notes) std::printf("[ skipped  ] %s\n", note.c_str());
  const bool asRoot = ::geteuid() == 0;
  if (asRoot) {
    // Everything belongs to nobody, who then cannot read what mode 000 locks.
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied);
         it != fs::recursive_directory_iterator(); ++it)
      ::lchown(it->path().c_str(), kNobody, kNobody);
    ::lchown(root.c_str(), kNobody, kNobody);
    ::lchown(outDir.c_str(), kNobody, kNobody);
  }
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  const auto started = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipeFds[0]);
    ::alarm(kRunSeconds);
    std::string problems;
    if (asRoot && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
      std::printf("[ skipped  ] mode 000 (cannot become nobody)\n");
      mayHit.insert({(root / "locked.txt").string(), (root / "lockeddir" / "in.txt").string()});
    }
    problems += RunExtraction(1);  // the changes land before the changed files are read
    problems += RunExtraction(4);
    problems += RunDivision();
    (void)!::write(pipeFds[1], problems.data(), problems.size());
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  std::string problems;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) problems.append(buffer, n);
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count();
  ASSERT_TRUE(WIFEXITED(status)) << "the runs ended by signal " << WTERMSIG(status)
                                 << (WTERMSIG(status) == SIGALRM ? " (hung)" : "");
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(problems, "");
  EXPECT_LT(seconds, kRunSeconds);
}

}  // namespace
}  // namespace zk
