// Black-box tests of how the commands write their outputs: never over their own sources,
// through symbolic links, and with a failed write reported, undone and left without litter.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/CliRunner.h"

namespace {

namespace fs = std::filesystem;

using zk::test::CliRun;
using zk::test::ReadFileBytes;

class WritersTest : public zk::test::TempDirTest {
 protected:
  // Runs in the fixture folder.
  CliRun Run(std::vector<std::string> args, rlim_t fileSizeLimit = RLIM_INFINITY) {
    return zk::test::RunCli(std::move(args), dir.string() + "-cli", {}, dir.string(), fileSizeLimit);
  }
  void TearDown() override {
    fs::remove_all(dir.string() + "-cli");
    TempDirTest::TearDown();
  }
  // The entries of the folder that are not in `expected`.
  std::vector<std::string> Litter(const fs::path& folder, const std::vector<std::string>& expected) {
    std::vector<std::string> extra;
    for (const auto& e : fs::directory_iterator(folder)) {
      const std::string name = e.path().filename().string();
      if (std::find(expected.begin(), expected.end(), name) == expected.end()) extra.push_back(name);
    }
    return extra;
  }
};

// extract -o never writes over one of the run's own targets, whatever spelling names it;
// the refusal comes before anything is read.
TEST_F(WritersTest, ExtractRefusesAnOutputThatIsOneOfItsTargets) {
  const std::string text = "one needle\r\ntwo\r\n";
  File("t.txt", text);
  File("d/u.txt", text);
  fs::create_hard_link(dir / "t.txt", dir / "hard.txt");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string named;  // the target the message names
  };
  const std::vector<Case> cases = {
      {"the same name", {"extract", "-k", "needle", "-o", "t.txt", "t.txt"}, "t.txt"},
      {"a second name of the file", {"extract", "-k", "needle", "-o", "hard.txt", "t.txt"}, "t.txt"},
      {"a file of a target folder",
       {"extract", "-k", "needle", "--mode", "D1", "-o", "d/u.txt", "d"}, "d/u.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CliRun run = Run(c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "出力ファイルが抽出するファイルと同じです。書き出しません。\n" +
                           (dir / c.named).string() + "\n");
    EXPECT_EQ(ReadFileBytes(dir / "t.txt"), text);
    EXPECT_EQ(ReadFileBytes(dir / "d/u.txt"), text);
  }
}

// The commands that rewrite a list never write it over a file one of its records points to.
TEST_F(WritersTest, ListCommandsRefuseAnOutputThatIsASource) {
  const std::string text = "one needle\r\ntwo\r\n";
  File("t.txt", text);
  fs::create_symlink(dir / "t.txt", dir / "link.txt");
  ASSERT_EQ(Run({"extract", "-k", "needle", "-o", "list.zkr", "t.txt"}).status, 0);
  const std::vector<std::vector<std::string>> commands = {
      {"load", "list.zkr", "-o"},
      {"and", "--extract", "-k", "one", "list.zkr", "-o"},
      {"correct", "--folder", ".", "list.zkr", "-o"},
  };
  for (const auto& command : commands) {
    for (const char* output : {"t.txt", "link.txt"}) {
      SCOPED_TRACE(command.front() + " -o " + output);
      std::vector<std::string> args = command;
      args.push_back(output);
      CliRun run = Run(args);
      EXPECT_EQ(run.status, 2);
      EXPECT_NE(run.err.find("アドレスデータが指している元ファイルには書き出しません。"
                             "別のファイル名を指定してください。\n" + std::string(output) + "\n"),
                std::string::npos) << run.err;
      EXPECT_EQ(ReadFileBytes(dir / "t.txt"), text);
    }
  }
}

// Every command's -o writes through a symbolic link into the file it names; the link stays.
TEST_F(WritersTest, OutputThroughALinkKeepsTheLink) {
  File("a.txt", "one needle\r\n");
  ASSERT_EQ(Run({"extract", "-k", "needle", "-o", "list.zkr", "a.txt"}).status, 0);
  const std::vector<std::vector<std::string>> commands = {
      {"extract", "-k", "needle", "a.txt", "-o"},
      {"load", "list.zkr", "-o"},
      {"correct", "--folder", ".", "list.zkr", "-o"},
      {"and", "--extract", "-k", "needle", "list.zkr", "-o"},
  };
  for (auto args : commands) {
    SCOPED_TRACE(args.front());
    args.push_back("plain.zkr");
    ASSERT_EQ(Run(args).status, 0);
    fs::remove_all(dir / "real");
    File("real/out.zkr", "old");
    fs::remove(dir / "link.zkr");
    fs::create_symlink("real/out.zkr", dir / "link.zkr");
    args.back() = "link.zkr";
    CliRun run = Run(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::is_symlink(dir / "link.zkr"));
    EXPECT_EQ(ReadFileBytes(dir / "real/out.zkr"), ReadFileBytes(dir / "plain.zkr"));
  }
}

// Under a file-size limit (as on a full disk) a write fails instead of killing the command:
// "書き込めません", exit 2, the old file as it was and no temporary file.
TEST_F(WritersTest, FileSizeLimitFailsTheWriteCleanly) {
  std::string big;
  for (int i = 0; i < 4000; ++i) big += "needle line " + std::to_string(i) + std::string(40, '.') + "\r\n";
  File("big.txt", big);
  ASSERT_EQ(Run({"extract", "-k", "needle", "-o", "list.zkr", "big.txt"}).status, 0);
  const std::string list = ReadFileBytes(dir / "list.zkr");
  File("old.txt", "old text\r\n");
  File("old.zkr", "old list");
  const rlim_t limit = 16 * 1024;
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* target;
    std::string old;
  };
  const std::vector<Case> cases = {
      {"extract -o", {"extract", "-k", "needle", "-o", "old.zkr", "big.txt"}, "old.zkr", "old list"},
      {"load -o", {"load", "list.zkr", "-o", "old.zkr"}, "old.zkr", "old list"},
      {"export -o", {"export", "list.zkr", "-o", "old.txt"}, "old.txt", "old text\r\n"},
      {"export --append", {"export", "list.zkr", "-o", "old.txt", "--append"}, "old.txt", "old text\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CliRun run = Run(c.args, limit);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("書き込めません"), std::string::npos) << run.err;
    EXPECT_EQ(ReadFileBytes(dir / c.target), c.old);
    EXPECT_EQ(Litter(dir, {"big.txt", "list.zkr", "old.txt", "old.zkr"}), std::vector<std::string>{});
  }
}

// A division output that cannot be written keeps its old file; the message names it and the
// command exits 2, after the outputs that could be written are in place.
TEST_F(WritersTest, DivideReportsALostOutput) {
  std::string big;
  for (int i = 0; i < 3000; ++i) big += "hit " + std::to_string(i) + std::string(40, '.') + "\r\n";
  File("a.txt", big + "rest\r\n");
  File("a.cut", "OLD CUT LINE\r\n");
  File("a.rem", "OLD REM LINE\r\n");
  CliRun run = Run({"divide", "-k", "hit", "a.txt"}, 64 * 1024);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "書き込めません\n" + (dir / "a.cut").string() + "\n終了しました。\n");
  EXPECT_EQ(ReadFileBytes(dir / "a.cut"), "OLD CUT LINE\r\n");
  EXPECT_EQ(ReadFileBytes(dir / "a.rem"), "rest\r\n");
  EXPECT_EQ(Litter(dir, {"a.txt", "a.cut", "a.rem"}), std::vector<std::string>{});
}

}  // namespace
