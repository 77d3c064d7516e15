// Black-box tests of "zakrista-cli load".
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct CliRun {
  int status = -1;
  std::string out;
  std::string err;
};

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class CmdLoadTest : public ::testing::Test {
 protected:
  fs::path dir = fs::temp_directory_path() / ("zk-cli-load-" + std::to_string(::getpid()));
  void SetUp() override {
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string File(const std::string& name, const std::string& content) {
    fs::path p = dir / name;
    std::ofstream(p, std::ios::binary) << content;
    return p.string();
  }

  // Runs zakrista-cli with the arguments (no shell), standard output and error into files.
  CliRun Cli(std::vector<std::string> args) {
    args.insert(args.begin(), ZAKRISTA_CLI);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string outPath = (dir / ".stdout").string(), errPath = (dir / ".stderr").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    CliRun run;
    pid_t pid;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
      int wstatus = 0;
      ::waitpid(pid, &wstatus, 0);
      run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = ReadFile(outPath);
    run.err = ReadFile(errPath);
    fs::remove(outPath);
    fs::remove(errPath);
    return run;
  }
};

const std::string kTitle = "Title\tTitle\t1\t\t0000\t\r\n";

TEST_F(CmdLoadTest, FirstFileReplacesFurtherFilesAppend) {
  std::string a = File("a.zkr", kTitle + "A\r\n/s/a.txt\ta.txt\t3\tm\t0309\t\r\nhit \x8a\xbf\r\n");
  std::string b = File("b.txt", "/s/x.txt\tx.txt\t1\t\t0000\t\r\nnot loaded\r\n");
  std::string c = File("c.zkr", "C:\\s\\c.txt/c.txt/7//0102/\r\nold form\r\n");  // older "/" form

  CliRun run = Cli({"load", a, b, c});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, kTitle + "A\r\n/s/a.txt\ta.txt\t3\tm\t0309\t\r\nhit \x8a\xbf\r\n" +
                         "C:\\s\\c.txt\tc.txt\t7\t\t0102\t\r\nold form\r\n");

  std::string out = (dir / "out.zkr").string();
  run = Cli({"load", a, "-o", out});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(ReadFile(out), kTitle + "A\r\n/s/a.txt\ta.txt\t3\tm\t0309\t\r\nhit \x8a\xbf\r\n");
}

TEST_F(CmdLoadTest, ListWithoutTitleRecordTakesItsFirstTextAsTitle) {
  std::string a = File("a.zkr", "/s/a.txt\ta.txt\t3\tm\t0309\t\r\nfirst\r\n/s/b.txt\tb.txt\t4\t\t0000\t\r\n");
  CliRun run = Cli({"load", a});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, kTitle + "first\r\n/s/a.txt\ta.txt\t3\tm\t0309\t\r\nfirst\r\n"
                              "/s/b.txt\tb.txt\t4\t\t0000\t\r\n\r\n");
}

TEST_F(CmdLoadTest, ErrorsGoToStandardErrorWithStatusTwo) {
  std::string good = File("good.zkr", kTitle + "G\r\n");
  std::string bad = File("bad.zkr", kTitle + "B\r\n/s/a.txt\ta.txt\r\ntext\r\n");
  std::string out = (dir / "out.zkr").string();
  struct Case { const char* name; std::vector<std::string> args; std::string errorHas; };
  const Case cases[] = {
      {"malformed field line", {"load", good, bad, "-o", out}, bad + ": 3 "},
      {"missing file", {"load", (dir / "none.zkr").string(), "-o", out}, "none.zkr"},
      {"no file", {"load", "-o", out}, "no address data file"},
      {"unknown option", {"load", "--frob", good}, "--frob"},
  };
  for (const auto& c : cases) {
    CliRun run = Cli(c.args);
    EXPECT_EQ(run.status, 2) << c.name;
    EXPECT_NE(run.err.find(c.errorHas), std::string::npos) << c.name << ": " << run.err;
    EXPECT_EQ(run.out, "") << c.name;
    EXPECT_FALSE(fs::exists(out)) << c.name;
  }

  CliRun run = Cli({"load", good, "-o", (dir / "no" / "such" / "x.zkr").string()});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "書き込めません\n");
}

}  // namespace
