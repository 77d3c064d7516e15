// Runs the built zakrista-cli for black-box tests, without a shell, and gives back its exit
// status, standard output and standard error. Also a temporary folder fixture.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace zk::test {

struct CliRun {
  int status = -1;
  std::string out;
  std::string err;
};

inline std::string ReadFileBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void WriteFileBytes(const std::filesystem::path& p, const std::string& content) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << content;
}

// Starts argv[0] with SIGXFSZ at its default and, with a limit, under that RLIMIT_FSIZE (as
// after "ulimit -f" in a shell; the tests' own limit is put back at once). -1 when it fails.
inline pid_t SpawnWithLimit(char* const* argv, const posix_spawn_file_actions_t* actions,
                            rlim_t limit) {
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGXFSZ);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  if (limit != RLIM_INFINITY) {
    rlimit limited = saved;
    limited.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], actions, &attributes, argv, environ) != 0) pid = -1;
  setrlimit(RLIMIT_FSIZE, &saved);
  posix_spawnattr_destroy(&attributes);
  return pid;
}

// Runs ZAKRISTA_CLI with the arguments in `cwd` (default: the current folder), feeding
// `input` on standard input. The captures go through files in `scratch`. With
// fileSizeLimit, the command runs under that RLIMIT_FSIZE with SIGXFSZ at its default (as
// after "ulimit -f" in a shell). With stdoutPath, standard output goes there instead of
// being captured (/dev/full, say).
inline CliRun RunCli(std::vector<std::string> args, const std::filesystem::path& scratch,
                     const std::string& input = {}, const std::string& cwd = {},
                     rlim_t fileSizeLimit = RLIM_INFINITY, const std::string& stdoutPath = {}) {
  args.insert(args.begin(), ZAKRISTA_CLI);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::filesystem::create_directories(scratch);
  std::string inPath = (scratch / ".stdin").string();
  std::string outPath = stdoutPath.empty() ? (scratch / ".stdout").string() : stdoutPath;
  std::string errPath = (scratch / ".stderr").string();
  WriteFileBytes(inPath, input);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, inPath.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  CliRun run;
  const pid_t pid = SpawnWithLimit(argv.data(), &actions, fileSizeLimit);
  if (pid > 0) {
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  }
  posix_spawn_file_actions_destroy(&actions);
  run.err = ReadFileBytes(errPath);
  if (stdoutPath.empty()) {
    run.out = ReadFileBytes(outPath);
    std::filesystem::remove(outPath);
  }
  std::filesystem::remove(inPath);
  std::filesystem::remove(errPath);
  return run;
}

// A fresh temporary folder per test.
class TempDirTest : public ::testing::Test {
 protected:
  std::filesystem::path dir;
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = std::filesystem::temp_directory_path() /
          ("zk-" + std::string(info->test_suite_name()) + "-" + info->name() + "-" +
           std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::string File(const std::string& name, const std::string& content) {
    WriteFileBytes(dir / name, content);
    return (dir / name).string();
  }
  CliRun Cli(std::vector<std::string> args, const std::string& input = {}) {
    return RunCli(std::move(args), dir / ".cli", input);
  }
};

}  // namespace zk::test
