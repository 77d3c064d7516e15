// Black-box tests of "zakrista-cli divide" and "zakrista-cli and".
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "support/CliRunner.h"

namespace {

using zk::test::ReadFileBytes;

// Runs the command on small files under dir and judges it by exit status, standard output,
// standard error and the bytes left on disk. Status 0 means the division was done in full, 2 that
// it was refused or that something could not be written.
class CmdDivideTest : public zk::test::TempDirTest {};

TEST_F(CmdDivideTest, DividesAndReports) {
  // The source holds the keyword in CP932 while the command line passes it in UTF-8, so a hit
  // needs the keyword converted first.
  std::string a = File("a.txt", "\x8c\xa9\x90\xcf one\r\ntwo\r\n");  // 見積
  auto run = Cli({"divide", "-k", "見積", "--report", a});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFileBytes(dir / "a.cut"), "\x8c\xa9\x90\xcf one\r\n");
  EXPECT_EQ(ReadFileBytes(dir / "a.rem"), "two\r\n");
  // The report gives the source path, then one indented line per output with the number of lines
  // it received: 1 hit line and 1 other line.
  EXPECT_EQ(run.out, a + "\n\t" + (dir / "a.cut").string() + "( 1 )\n\t" + (dir / "a.rem").string() +
                         "( 1 )\n");
  EXPECT_EQ(run.err, "終了しました。\n");
}

TEST_F(CmdDivideTest, ALostStandardOutputExitsTwo) {
  // /dev/full can be opened, but a write to it fails with a no-space error; a system without it
  // cannot stage this failure.
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
  std::string a = File("a.txt", "hit\r\nrest\r\n");
  struct Case { const char* name; std::vector<std::string> args; };
  const Case cases[] = {
      {"help", {"help"}},
      {"divide --report", {"divide", "-k", "hit", "--report", a}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto run = zk::test::RunCli(c.args, dir / ".cli", "", "", RLIM_INFINITY, "/dev/full");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("書き込めません\n(標準出力)\n"), std::string::npos) << run.err;
  }
  // The report is lost, not the division: a.cut comes from the second case, since help has no
  // source to divide.
  EXPECT_EQ(ReadFileBytes(dir / "a.cut"), "hit\r\n") << "the outputs themselves are written";
}

TEST_F(CmdDivideTest, RefusalsExitTwo) {
  std::string a = File("a.txt", "x\r\n");
  auto run = Cli({"divide", "-k", "x", "--no-cut", "--no-rem", a});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "出力するファイルをセットしてください。\n");
  run = Cli({"divide", "-k", "x", "--cut-ext", "cut", a});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "拡張子が不正です。!\n");

  // An output folder that is not there must not send the outputs beside the source.
  for (const std::string& outDir : {(dir / "none").string(), a}) {
    // The second folder value is a.txt itself: it exists but is a regular file, so testing for
    // existence alone would let it through.
    SCOPED_TRACE(outDir);
    run = Cli({"divide", "-k", "x", "--out-dir", outDir, a});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "zakrista-cli divide: --out-dir " + outDir + ": no such folder\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "a.cut"));
  }
}

TEST_F(CmdDivideTest, AnOutputNotWrittenForATakenNameExitsTwo) {
  // x.txt's hit-line file would be x.cut, another target: the source is kept, the hits are
  // not written, and the status says so.
  std::string x = File("d/x.txt", "hit\r\nrest\r\n");
  std::string cut = File("d/x.cut", "kept\r\n");
  auto run = Cli({"divide", "-k", "hit", "--mode", "D1", (dir / "d").string()});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("このファイルには書き出しません。"), std::string::npos) << run.err;
  EXPECT_EQ(ReadFileBytes(cut), "kept\r\n");
  // Without the hit-line output x.txt no longer needs the name x.cut, so the same source divides
  // without a conflict even though x.cut is still there.
  run = Cli({"divide", "-k", "hit", x, "--no-cut"});
  EXPECT_EQ(run.status, 0) << run.err;
}

TEST_F(CmdDivideTest, MaskSelectsByWholeExtension) {
  // Stems differ: the outputs take the stem of their source.
  for (const char* name : {"a.htm", "b.html", "c.json"}) File(std::string("f/") + name, "x\r\n");
  struct Case {
    const char* mask;
    std::vector<const char*> divided;
  } cases[] = {
      {"*.html", {"b"}},
      {"*.htm", {"a"}},
      {"*.json;*.html", {"b", "c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    auto run = Cli({"divide", "-k", "x", "--no-rem", "--mode", "D1", "--filter", c.mask,
                    (dir / "f").string()});
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> cut;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "f")) {
      if (entry.path().extension() != ".cut") continue;
      cut.push_back(entry.path().stem().string());
      // Each case counts the .cut files it finds, so one left behind would show up as a result of
      // the next mask.
      std::filesystem::remove(entry.path());
    }
    // directory_iterator gives entries in no fixed order.
    std::sort(cut.begin(), cut.end());
    EXPECT_EQ(cut, std::vector<std::string>(c.divided.begin(), c.divided.end()));
  }
}

TEST_F(CmdDivideTest, OptionWithoutItsValueIsRefused) {
  std::string a = File("a.txt", "x\r\ny\r\n");
  for (const char* option : {"--out-dir", "--cut-ext", "--rem-ext"}) {
    SCOPED_TRACE(option);
    // The option comes last, after an otherwise complete command; were it merely ignored, the run
    // would divide a.txt and leave a.cut.
    auto run = zk::test::RunCli({"divide", "-k", "x", a, option}, dir / ".cli", "", dir.string());
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(std::string(option) + " needs a value"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "a.cut"));
    // Does nothing when the file is absent; after a failed check it keeps the next option from
    // failing over the same leftover.
    std::filesystem::remove(dir / "a.cut");
  }
}

// Feeds the command lists in which each record is a header line, with path, name, line number,
// mark and four-digit range between tabs, followed by a line of text.
class CmdAndTest : public zk::test::TempDirTest {};

TEST_F(CmdAndTest, OptionWithoutItsValueIsRefused) {
  std::string zkr = File("list.zkr",
                         "Title\tTitle\t1\t\t0000\t\r\nt\r\n/x/a.txt\ta.txt\t1\t\t0000\t\r\nred\r\n");
  for (const char* option : {"-o", "-k"}) {
    SCOPED_TRACE(option);
    auto run = Cli({"and", "--extract", "-k", "red", zkr, option});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(std::string(option) + " needs a value"), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty());
  }
}

TEST_F(CmdAndTest, KeywordErrors) {
  std::string zkr = File("list.zkr", "Title\tTitle\t1\t\t0000\t\r\nt\r\n");
  auto run = Cli({"and", "--extract", "-k\xf0\x9f\x98\x80", zkr});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err,
            "zakrista-cli and: keyword \"\xf0\x9f\x98\x80\": the character U+1F600 cannot be "
            "written in CP932\n")
      << "a keyword CP932 cannot hold: its message alone";
  // The attached, long and separate forms add up to five keywords, one above the limit.
  run = Cli({"and", "--extract", "-ka", "-kb", "--keyword=c", "-k", "d", "-ke", zkr});
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(run.err.starts_with("zakrista-cli and: at most four keywords\n\nzakrista-cli and "))
      << run.err;
  run = Cli({"and", "--extract", "--delete", "-ka", zkr});
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(run.err.starts_with("zakrista-cli and: --extract and --delete exclude each other\n"))
      << run.err;
  EXPECT_EQ(run.out, "");
}

TEST_F(CmdAndTest, ExtractAndDeleteOverAnAddressFile) {
  std::string zkr = File("list.zkr",
                         "Title\tTitle\t1\t\t0000\t\r\nmy title\r\n"
                         "/x/a.txt\ta.txt\t1\t\t0309\t\r\nred apple\r\n"
                         "/x/a.txt\ta.txt\t20\tm\t0309\t\r\nblue sky\r\n"
                         "/x/a.txt\ta.txt\t40\t\t0309\t\r\ngreen\r\n");
  // Each record shows one rule: APPLE finds "red apple" despite the case and gives it mark e, the
  // record already marked m stays without a hit, and "green", unmarked and not hit, is dropped.
  // The title record stays too.
  auto run = Cli({"and", "--extract", "--yes", "-k", "APPLE", zkr});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "Title\tTitle\t1\t\t0000\t\r\nmy title\r\n"
            "/x/a.txt\ta.txt\t1\te\t0309\t\r\nred apple\r\n"
            "/x/a.txt\ta.txt\t20\tm\t0309\t\r\nblue sky\r\n");
  EXPECT_NE(run.err.find("1  件 見つかりました。"), std::string::npos) << run.err;

  std::string out = (dir / "out.zkr").string();
  run = Cli({"and", "--delete", "-k", "sky", "-k", "green", zkr, "-o", out});
  EXPECT_EQ(run.status, 0) << run.err;
  // "blue sky" holds just one of the two keywords and is still hit; its earlier mark m is replaced
  // by d.
  EXPECT_NE(ReadFileBytes(out).find("20\td\t0309"), std::string::npos) << "answered No: marked, kept";

  run = Cli({"and", "--extract", "-k", "nothing", zkr});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "見つかりませんでしたでした\n");
}

}  // namespace
