// Black-box tests of --encoding on the commands that read source files.
#include <gtest/gtest.h>

#include "support/CliRunner.h"

namespace {

using zk::test::ReadFileBytes;

// "abc 表示" and "second", LF ends, in UTF-8; and the first line's CP932 form.
const std::string kUtf8Source = "abc \xe8\xa1\xa8\xe7\xa4\xba\nsecond\n";
// The second byte of 表 in CP932 is 0x5c, the ASCII backslash, so code that handles this text byte
// by byte could misread it.
const std::string kFirstCp932 = "abc \x95\x5c\x8e\xa6";
const std::string kKanji = "\xe8\xa1\xa8\xe7\xa4\xba";  // 表示 as typed (UTF-8)

// Gives the commands the same two-line UTF-8 source and compares the automatic choice with a
// forced one.
class CmdEncodingTest : public zk::test::TempDirTest {};

TEST_F(CmdEncodingTest, ExtractReadsEachFileAsTheChoiceSays) {
  const std::string utf8 = File("u.txt", kUtf8Source);
  const std::string ascii = File("a.txt", "first\nneedle\n");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string record;  // the first record after the title, as written
    std::string report;
  };
  const Case cases[] = {
      {"auto reads UTF-8 as CP932", {"-k", kKanji, utf8}, 0,
       utf8 + "\tu.txt\t1\t\t0009\t\r\n" + kFirstCp932 + "\r\n", utf8 + "\t( 1 )\tUTF-8\n"},
      {"cp932 takes the bytes", {"--encoding", "cp932", "-k", kKanji, utf8}, 1, "",
       utf8 + "\t( 0 )\n"},
      {"ASCII alone is CP932: one line", {"-k", "needle", ascii}, 0,
       ascii + "\ta.txt\t1\t\t0009\t\r\nfirst\nneedle\n\r\n", ascii + "\t( 1 )\n"},
      {"utf-8 splits it at LF", {"--encoding=utf-8", "-k", "needle", ascii}, 0,
       ascii + "\ta.txt\t2\t\t0109\t\r\nneedle\r\n", ascii + "\t( 1 )\tUTF-8\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"extract", "--report", "-o", (dir / "l.zkr").string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto run = Cli(args);
    EXPECT_EQ(run.status, c.status) << run.err;
    // extract reports on standard error, unlike divide, whose report is on standard output.
    EXPECT_NE(run.err.find(c.report), std::string::npos) << run.err;
    // A run without hits has no record to look for, and l.zkr may still hold the list of the case
    // before.
    if (c.status == 0) {
      const std::string list = ReadFileBytes(dir / "l.zkr");
      EXPECT_NE(list.find(c.record), std::string::npos) << list;
    }
  }
  auto bad = Cli({"extract", "--encoding", "latin1", "-k", "x", utf8});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("--encoding takes auto, cp932 or utf-8"), std::string::npos);
  EXPECT_NE(bad.err.find("zakrista-cli extract"), std::string::npos) << "usage follows";
}

TEST_F(CmdEncodingTest, ContextExportAndDivideTakeTheChoiceToo) {
  const std::string utf8 = File("u.txt", kUtf8Source);
  const std::string list = (dir / "l.zkr").string();
  // context and export below read this list, so the test stops here if it could not be made.
  ASSERT_EQ(Cli({"extract", "-k", kKanji, "-o", list, utf8}).status, 0);

  // 2 picks the hit, as the title is the first record. The text comes out in CP932 with CRLF ends,
  // though the source has UTF-8 and LF.
  EXPECT_EQ(Cli({"context", list, "2"}).out, kFirstCp932 + "\r\nsecond\r\n");
  // Read as CP932 the file is one line, shown as its bytes.
  EXPECT_EQ(Cli({"context", "--encoding", "cp932", list, "2"}).out, kUtf8Source + "\r\n");

  auto exported = Cli({"export", "--no-address", list});
  EXPECT_EQ(exported.status, 0) << exported.err;
  EXPECT_NE(exported.out.find(kFirstCp932 + "\r\nsecond\r\n"), std::string::npos) << exported.out;
  exported = Cli({"export", "--no-address", "--encoding", "cp932", list});
  EXPECT_NE(exported.out.find(kUtf8Source + "\r\n"), std::string::npos) << exported.out;

  auto divided = Cli({"divide", "--report", "-k", kKanji, utf8});
  EXPECT_EQ(divided.status, 0) << divided.err;
  EXPECT_NE(divided.out.find(utf8 + "\tUTF-8\n"), std::string::npos) << divided.out;
  // divide copies the source bytes: UTF-8 and LF stay, where context and export convert both.
  EXPECT_EQ(ReadFileBytes(dir / "u.cut"), "abc \xe8\xa1\xa8\xe7\xa4\xba\n");
  EXPECT_EQ(ReadFileBytes(dir / "u.rem"), "second\n");
  EXPECT_EQ(Cli({"divide", "--encoding", "x", "-k", kKanji, utf8}).status, 2);
}

}  // namespace
