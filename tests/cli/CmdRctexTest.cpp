// Black-box tests of "zakrista-cli rctex".
#include <gtest/gtest.h>

#include "support/CliRunner.h"

namespace {

using zk::test::CliRun;

// The tests feed CP932 text to "rctex", from a file or standard input, and check the one number
// printed for each line: the 1-based position where the pattern matches, or 0 for no match. The
// pattern comes from the command line as UTF-8 or from a file as raw bytes. Status 0 means some
// line matched, 1 that none did, and 2 an error.
class CmdRctexTest : public zk::test::TempDirTest {};

TEST_F(CmdRctexTest, PrintsOneValuePerLineOfTheFile) {
  // CR LF and CR end lines, a lone LF stays inside its line, 0x1A ends the file.
  std::string file = File("t.txt", "a\x8a\xbf\r\nabc\rx\nxx\x8a\xbf\r\n\x1a\x8a\xbf\r\n");
  CliRun run = Cli({"rctex", "[k]", file});
  EXPECT_EQ(run.status, 0) << run.err;
  // The third line is "x", LF, "xx" and then the two-byte character, which therefore starts at
  // position 5. Nothing is printed for the text after 0x1A.
  EXPECT_EQ(run.out, "2\n0\n5\n");
  EXPECT_EQ(run.err, "");
}

TEST_F(CmdRctexTest, ReadsStandardInputAndReportsNoMatch) {
  CliRun run = Cli({"rctex", "abc[n3]def"}, "zzabc123defzz\r\nabc1234def\r\n\r\nabc--def");
  EXPECT_EQ(run.status, 0) << run.err;
  // "abc123def" starts at position 3. Four digits do not fit [n3], and both the empty line and the
  // last one, which has no line end, still get their own 0.
  EXPECT_EQ(run.out, "3\n0\n0\n0\n");

  // "--" ends the options, so that a pattern starting with "-" is not taken for one.
  run = Cli({"rctex", "--", "-[n]"}, "a-b\r\n");
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.out, "0\n");
}

TEST_F(CmdRctexTest, PatternTypedInUtf8IsConvertedToCp932) {
  CliRun run = Cli({"rctex", "漢[n]"}, "x\x8a\xbf\x31\r\n\x8a\xbfx\r\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "2\n0\n");
}

TEST_F(CmdRctexTest, PatternFileGivesRawBytesOfItsFirstLine) {
  std::string pattern = File("p.txt", "\x83\x5D[n2]\nignored\n");  // ゼ: its trail byte is "]"
  // The second input line equals the second line of the pattern file; its 0 shows that only the
  // first line is used as a pattern.
  CliRun run = Cli({"rctex", "--pattern-file", pattern}, "a\x83\x5D\x31\x32\r\nignored\r\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "2\n0\n");
}

TEST_F(CmdRctexTest, EndAnchorAloneStopsAtTheFirstNonEmptyLine) {
  CliRun run = Cli({"rctex", "[#]"}, "\r\n\r\nline\r\nmore\r\n");
  EXPECT_EQ(run.status, 2);
  // The two empty lines have already printed their 0 when "line" stops the run, so these values
  // stay and "more" is not reached.
  EXPECT_EQ(run.out, "0\n0\n");
  EXPECT_EQ(run.err, "抽出を続行できません。中断します。\n");
}

TEST_F(CmdRctexTest, Errors) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string errPart;
  } cases[] = {
      {"character CP932 cannot hold", {"rctex", "a\xF0\x9F\x98\x80"}, "U+1F600"},
      {"missing file", {"rctex", "a", (dir / "none.txt").string()}, "none.txt"},
      {"missing pattern file", {"rctex", "--pattern-file", (dir / "none.pat").string()}, "none.pat"},
      {"no pattern", {"rctex"}, "PATTERN"},
      {"unknown option", {"rctex", "--bogus", "a"}, "--bogus"},
      {"too many arguments", {"rctex", "a", "b", "c"}, "too many"},
  };
  for (const auto& c : cases) {
    // Standard input holds a valid line in every case, so empty output shows that the error came
    // before any value was printed.
    CliRun run = Cli(c.args, "x\r\n");
    EXPECT_EQ(run.status, 2) << c.name;
    EXPECT_EQ(run.out, "") << c.name;
    EXPECT_NE(run.err.find(c.errPart), std::string::npos) << c.name << ": " << run.err;
  }
}

}  // namespace
