// Black-box tests of "zakrista-cli load".
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/CliRunner.h"

namespace {

namespace fs = std::filesystem;
using zk::test::CliRun;
using zk::test::ReadFileBytes;

// Each test writes small address lists into the temporary folder, runs "load" on them and compares
// exit status, standard output and standard error byte for byte. Files are named on the command
// line in the order they are to be joined, and the result goes to standard output unless -o names
// a file. A list that is only passed over leaves the status at 0, while a fault gives 2 and no
// output.
class CmdLoadTest : public zk::test::TempDirTest {};

// Only the field line of a title record: each use must add the text line after it, as in kTitle +
// "A\r\n".
const std::string kTitle = "Title\tTitle\t1\t\t0000\t\r\n";

TEST_F(CmdLoadTest, FirstFileReplacesFurtherFilesAppend) {
  std::string a = File("a.zkr", kTitle + "A\r\n/s/a.txt\ta.txt\t3\tm\t0309\t\r\nhit \x8a\xbf\r\n");
  std::string b = File("b.txt", "/s/x.txt\tx.txt\t1\t\t0000\t\r\nnot loaded\r\n");
  std::string c = File("c.zkr", "C:\\s\\c.txt/c.txt/7//0102/\r\nold form\r\n");  // older "/" form

  CliRun run = Cli({"load", a, b, c});
  EXPECT_EQ(run.status, 0) << run.err;
  // The status stays 0 although b.txt was refused, because the other two lists still load.
  EXPECT_EQ(run.err, b + ": アドレスデータ(*.zkr)ではありません。\n") << "named, passed over";
  // The third list has no title record and gains none when appended. Its "/" separators come out
  // as tabs.
  EXPECT_EQ(run.out, kTitle + "A\r\n/s/a.txt\ta.txt\t3\tm\t0309\t\r\nhit \x8a\xbf\r\n" +
                         "C:\\s\\c.txt\tc.txt\t7\t\t0102\t\r\nold form\r\n");

  std::string out = (dir / "out.zkr").string();
  run = Cli({"load", a, "-o", out});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(ReadFileBytes(out), kTitle + "A\r\n/s/a.txt\ta.txt\t3\tm\t0309\t\r\nhit \x8a\xbf\r\n");
}

TEST_F(CmdLoadTest, ListWithoutTitleRecordTakesItsFirstTextAsTitle) {
  // The second record has an empty text line, which must survive as a bare CR LF.
  std::string a = File("a.zkr", "/s/a.txt\ta.txt\t3\tm\t0309\t\r\nfirst\r\n/s/b.txt\tb.txt\t4\t\t0000\t\r\n\r\n");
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
      {"empty file", {"load", good, File("empty.zkr", ""), "-o", out},
       "empty.zkr: アドレスデータがありません。"},
      {"no .zkr name", {"load", File("list.txt", kTitle + "G\r\n"), "-o", out},
       "list.txt: アドレスデータ(*.zkr)ではありません。"},
      {"no whole record", {"load", File("cut.zkr", "/s/a.txt\ta.t"), "-o", out},
       "cut.zkr: アドレスデータがありません。"},
  };
  // All cases share one output path, so a file left by one case would also fail those after it. In
  // the cases that name the good list first, its records must not be written either.
  for (const auto& c : cases) {
    CliRun run = Cli(c.args);
    EXPECT_EQ(run.status, 2) << c.name;
    EXPECT_NE(run.err.find(c.errorHas), std::string::npos) << c.name << ": " << run.err;
    EXPECT_EQ(run.out, "") << c.name;
    EXPECT_FALSE(fs::exists(out)) << c.name;
  }

  // A file cut off part-way loads up to its tail, which is named.
  std::string cut = File("cut.zkr", kTitle + "C\r\n/s/a.txt\ta.txt\t3\t\t0309\t\r\nhalf");
  CliRun run = Cli({"load", cut});
  EXPECT_EQ(run.status, 0);
  // The last text has no CR LF, so its whole record is dropped. The number is that of the record's
  // field line: 3, after the two title lines.
  EXPECT_EQ(run.err, cut + ": 3 行目からの末尾は途中で切れたアドレスデータのため、読み込みませんでした。\n");
  EXPECT_EQ(run.out, kTitle + "C\r\n");

  // The parent folders do not exist, so the list loads but cannot be written.
  run = Cli({"load", good, "-o", (dir / "no" / "such" / "x.zkr").string()});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "書き込めません\n");
}

}  // namespace
