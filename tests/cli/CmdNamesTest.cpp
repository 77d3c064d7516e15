// Black-box tests of "zakrista-cli names".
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

class CmdNamesTest : public ::testing::Test {
 protected:
  fs::path dir = fs::temp_directory_path() / ("zk-cli-names-" + std::to_string(::getpid()));
  void SetUp() override {
    fs::remove_all(dir);
    for (const char* name : {"docs/Report.TXT", "docs/notes.txt", "docs/a.log", "docs/deep/x.txt",
                             "other/abc.txt", "other/xabc.txt"}) {
      fs::create_directories((dir / name).parent_path());
      std::ofstream(dir / name) << "x";
    }
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string Path(const std::string& relative) const { return (dir / relative).string(); }

  static std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  CliRun Cli(std::vector<std::string> args) {
    args.insert(args.begin(), {ZAKRISTA_CLI, "names"});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string outPath = Path(".out"), errPath = Path(".err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    CliRun run;
    pid_t pid;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
      int status = 0;
      waitpid(pid, &status, 0);
      run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = Slurp(outPath);
    run.err = Slurp(errPath);
    return run;
  }
};

TEST_F(CmdNamesTest, PrintsFoundPathsAndTheCount) {
  CliRun r = Cli({"--sub", "*.txt", Path("docs") + "/"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, Path("docs/deep/x.txt") + "\n" + Path("docs/notes.txt") + "\n" +
                       Path("docs/Report.TXT") + "\n");
  EXPECT_EQ(r.err, "3個のファイル名を抽出しました。\n");

  r = Cli({"*.txt", Path("docs")});
  EXPECT_EQ(r.out, Path("docs/notes.txt") + "\n" + Path("docs/Report.TXT") + "\n")
      << "without --sub only the folder itself";

  r = Cli({"--left", "abc*", Path("other"), Path("docs")});
  EXPECT_EQ(r.out, Path("other/abc.txt") + "\n");
  EXPECT_EQ(r.err, "1個のファイル名を抽出しました。\n");
}

TEST_F(CmdNamesTest, NothingFoundAndBadArguments) {
  CliRun r = Cli({"*.doc", Path("docs")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "抽出できませんでした。\n");

  r = Cli({"", Path("docs")});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "検索文字を，入力してください\n");

  EXPECT_EQ(Cli({"*.txt"}).status, 2);
  EXPECT_EQ(Cli({"--bogus", "*.txt", Path("docs")}).status, 2);
}

}  // namespace
