// Black-box tests of "zakrista-cli names".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/CliRunner.h"

namespace {

using zk::test::CliRun;

// The fixture builds a small tree of one-byte files, and the tests run "names" with a wildcard
// pattern and one or more folders against it. Found paths are expected on standard output and the
// count or error message on standard error, with status 0 for a find, 1 for none and 2 for bad
// arguments. SetUp must fill the tree before a test runs, since the expected paths come from it.
class CmdNamesTest : public zk::test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    for (const char* name : {"docs/Report.TXT", "docs/notes.txt", "docs/a.log", "docs/deep/x.txt",
                             "other/abc.txt", "other/xabc.txt"})
      File(name, "x");
  }
  std::string Path(const std::string& relative) const { return (dir / relative).string(); }

  CliRun Cli(std::vector<std::string> args) {
    args.insert(args.begin(), "names");
    // The qualification is needed: this method hides the base one, so a plain Cli(args) would call
    // itself without end.
    return TempDirTest::Cli(std::move(args));
  }
};

TEST_F(CmdNamesTest, PrintsFoundPathsAndTheCount) {
  CliRun r = Cli({"--sub", "*.txt", Path("docs") + "/"});
  EXPECT_EQ(r.status, 0);
  // "*.txt" also matches "Report.TXT", and notes comes before Report, an order that ignores case;
  // plain byte order would put "R" first.
  EXPECT_EQ(r.out, Path("docs/deep/x.txt") + "\n" + Path("docs/notes.txt") + "\n" +
                       Path("docs/Report.TXT") + "\n");
  EXPECT_EQ(r.err, "3個のファイル名を抽出しました。\n");

  r = Cli({"*.txt", Path("docs")});
  EXPECT_EQ(r.out, Path("docs/notes.txt") + "\n" + Path("docs/Report.TXT") + "\n")
      << "without --sub only the folder itself";

  r = Cli({"--left", "abc*", Path("other"), Path("docs")});
  // "xabc.txt" holds "abc" but does not begin with it, so --left leaves it out; docs adds nothing.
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

  // The valid folder comes first and has matches, yet nothing may be printed once a later folder
  // is refused. A regular file given as a folder gets the same message as a missing one.
  for (const std::string& folder : {Path("none"), Path("docs/a.log")}) {
    r = Cli({"*.txt", Path("docs"), folder});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "zakrista-cli names: " + folder + ": no such folder\n");
    EXPECT_EQ(r.out, "");
  }

  EXPECT_EQ(Cli({"*.txt"}).status, 2);
  EXPECT_EQ(Cli({"--bogus", "*.txt", Path("docs")}).status, 2);
}

}  // namespace
