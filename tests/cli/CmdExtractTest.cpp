// Black-box tests of "zakrista-cli extract".
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/CliRunner.h"

namespace {

namespace fs = std::filesystem;

using zk::test::CliRun;
using zk::test::ReadFileBytes;

// Replaces every "{D}" by the fixture folder.
std::string Expand(std::string text, const std::string& dir) {
  // The search resumes behind the inserted text, so a folder name that itself contained {D} would
  // not be expanded again. With dir /tmp/x, {D}/a becomes /tmp/x/a and the next search starts at
  // 6.
  for (size_t at = text.find("{D}"); at != std::string::npos; at = text.find("{D}", at + dir.size()))
    text.replace(at, 3, dir);
  return text;
}

// Header of the title record; its text line is added separately, and is empty when no --title is
// given.
const std::string kTitleLine = "Title\tTitle\t1\t\t0000\t\r\n";

// One command line and what it must give; "{D}" in out and err stands for the fixture folder.
struct Case {
  const char* name;
  std::vector<std::string> args;
  // 0 for hits, 1 for none, 2 when the run was refused or broken off.
  int status;
  // Raw bytes as the command writes them: list text is CP932, while the messages in err are UTF-8.
  std::string out;
  std::string err;
};

// Gives each test an empty folder and runs the command inside it, so that targets can be relative
// while records show full paths. File lays out the sources, Cli runs one command line, and Check
// compares a Case in full with its result.
class CmdExtractTest : public ::testing::Test {
 protected:
  // The process id keeps test processes running side by side out of each other's folders.
  fs::path dir = fs::temp_directory_path() / ("zk-cli-extract-" + std::to_string(::getpid()));
  void SetUp() override {
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    fs::remove_all(dir);
    fs::remove_all(dir.string() + "-cli");
  }

  // Creates missing parent folders, replaces an existing file and returns the full path. Content
  // is written in binary, so CR and LF reach the file as given.
  std::string File(const std::string& name, const std::string& content) {
    fs::path p = dir / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
    return p.string();
  }

  // Runs "zakrista-cli extract" in the fixture folder; the captures stay outside it.
  CliRun Cli(std::vector<std::string> args) {
    args.insert(args.begin(), "extract");
    // Captures inside dir would become targets of the cases that search the folder itself with
    // ".".
    return zk::test::RunCli(std::move(args), dir.string() + "-cli", {}, dir.string());
  }

  // Compares both streams whole, so an extra message fails a case as well; the EXPECT forms let a
  // table run on past a failed case.
  void Check(const Case& c) {
    SCOPED_TRACE(c.name);
    CliRun r = Cli(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, Expand(c.out, dir.string()));
    EXPECT_EQ(r.err, Expand(c.err, dir.string()));
  }
};

TEST_F(CmdExtractTest, Table) {
  // a.txt: needle forms; b.log: kanji; sub/c.txt: one more hit.
  File("a.txt",
       "plain needle\r\n"
       "\x82\x6d\x82\x85\x82\x85\x82\x84\x82\x8c\x82\x85 full width\r\n"  // Ｎｅｅｄｌｅ
       "\x90\x4e" "eedle trap\r\n"                                          // 侵eedle
       "NEEDLE\r\n"
       "Nee dle\r\n");
  File("b.log", "\x8c\xa9\x90\xcf\x8f\x91\r\n");  // 見積書
  File("sub/c.txt", "x needle\r\n");
  // Two keywords, the first ended by CR and the second by LF. In kw/ the file is out of reach of
  // D1 on ".", which does not go into sub-folders, so it is not searched itself.
  File("kw/kw.cp932", "\x8c\xa9\x90\xcf\rNEEDLE\n");
  const std::string a = "{D}/a.txt\ta.txt\t";
  const Case cases[] = {
      {"case and width folded, trap skipped, one hit per context",
       {"-k", "needle", "-A", "0", "-B", "0", "a.txt"},
       0,
       kTitleLine + "\r\n" + a + "1\tt\t0000\t\r\nplain needle\r\n" + a +
           "2\tt\t0000\t\r\n\x82\x6d\x82\x85\x82\x85\x82\x84\x82\x8c\x82\x85 full width\r\n" + a +
           "4\t\t0000\t\r\nNEEDLE\r\n",
       ""},
      {"the forms grep users type",
       {"--keyword=needle", "-A0", "--before=0", "a.txt"},
       0,
       kTitleLine + "\r\n" + a + "1\tt\t0000\t\r\nplain needle\r\n" + a +
           "2\tt\t0000\t\r\n\x82\x6d\x82\x85\x82\x85\x82\x84\x82\x8c\x82\x85 full width\r\n" + a +
           "4\t\t0000\t\r\nNEEDLE\r\n",
       ""},
      {"attached short values", {"-kplain", "-B0", "-A9", "--after=0", "a.txt"}, 0,
       kTitleLine + "\r\n" + a + "1\tt\t0000\t\r\nplain needle\r\n", ""},
      {"UL and ZH: exact bytes only",
       {"-k", "needle", "--ul", "--zh", "-A", "0", "a.txt"},
       0, kTitleLine + "\r\n" + a + "1\t\t0000\t\r\nplain needle\r\n", ""},
      {"Sp removes spaces; position same",
       {"-k", "needle", "--sp", "--position", "same", "-A", "0", "-B", "2", "a.txt"},
       0, kTitleLine + "\r\n" + a + "4\t\t0200\t\r\nNEEDLE\r\n" + a + "5\tt\t0000\t\r\nNee dle\r\n",
       ""},
      {"position top",
       {"-k", "plain", "--position", "top", "--title", "見積", "a.txt"},
       0,
       "Title\tTitle\t1\t\t0000\t\r\n\x8c\xa9\x90\xcf\r\n" + a + "1\t\t0009\t\r\nplain needle\r\n",
       ""},
      {"folders with sub-folders, filter and report",
       {"--mode", "D+", "--filter", "*.txt", "-k", "needle", "--report", "-A", "9", "."},
       0, kTitleLine + "\r\n" + a + "1\t\t0009\t\r\nplain needle\r\n" +
              "{D}/sub/c.txt\tc.txt\t1\t\t0009\t\r\nx needle\r\n",
       "\n{D}/a.txt\t( 1 )\n{D}/sub/c.txt\t( 1 )\n"},
      {"keywords file with CR and LF line ends",
       {"--keywords-file", "kw/kw.cp932", "--mode", "D1", "-B", "0", "-A", "0", "."},
       0, kTitleLine + "\r\n" + a + "1\tt\t0000\t\r\nplain needle\r\n" + a +
              "2\tt\t0000\t\r\n\x82\x6d\x82\x85\x82\x85\x82\x84\x82\x8c\x82\x85 full width\r\n" + a +
              "4\t\t0000\t\r\nNEEDLE\r\n" + "{D}/b.log\tb.log\t1\tt\t0000\t\r\n\x8c\xa9\x90\xcf\x8f\x91\r\n",
       ""},
      {"a missing file is reported and skipped",
       {"-k", "needle", "gone.txt", "sub/c.txt"},
       0, kTitleLine + "\r\n{D}/sub/c.txt\tc.txt\t1\t\t0009\t\r\nx needle\r\n",
       "エラーが発生しました。(I/O)\n{D}/gone.txt\n"},
      {"RCTEx pattern on the raw line", {"--rctex", "-k", "[0]NEE", "-A", "0", "a.txt"}, 0,
       kTitleLine + "\r\n" + a + "4\tt\t0300\t\r\nNEEDLE\r\n", ""},
      {"RCTEx pattern that cannot be evaluated ends the run", {"--rctex", "-k", "[#]", "a.txt"}, 2,
       "", "抽出を続行できません。中断します。\n"},
      {"nothing found", {"-k", "absent", "a.txt"}, 1, "", "見つかりませんでした\n"},
      {"only empty keyword lines", {"-k", "", "a.txt"}, 2, "", "検索文字を入力してください。\n"},
      {"no keyword at all", {"a.txt"}, 2, "", "検索文字を，入力してください\n"},
      {"no target", {"-k", "x"}, 2, "", "検索対象が選択されていません。\n"},
      {"no file in the folder", {"-k", "x", "--mode", "D1", "--filter", "*.doc", "."}, 2, "",
       "該当ファイルがありません。\n"},
  };
  for (const Case& c : cases) Check(c);

  // The run itself stops on an empty mask without a word; the command line must say why.
  CliRun r = Cli({"-k", "x", "--filter", "", "a.txt"});
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.err.starts_with("zakrista-cli extract: the extension filter is empty\n\n")) << r.err;
  EXPECT_EQ(r.out, "");
}

// Matching, context ranges, extension checks, report lines, address data targets and folder
// resolution, seen from the command line. Output: the title record, then one record a hit.
TEST_F(CmdExtractTest, BehaviourTable) {
  File("m/digits.txt", "x123\r\n");
  File("m/kana.txt", "\xb1\r\n\xb6\xde\r\n");  // half-width a, half-width ga (ka + sonant mark)
  // Neither line holds a space: --sp must strip the keyword "a b" to "ab" to find them.
  File("m/space.txt", "xab\r\nab\r\n");
  File("m/trail.txt", "\x83\x41\r\n");  // katakana a: its trail byte is "A"
  File("m/blank.txt", "one\r\n\r\ntwo\r\n");
  std::string ctx;
  // Hits stand at 10, 15, 20 and 33, with the default three lines before and nine after. 10 covers
  // 7 to 19, so 15 gets no record; 20 starts right behind it and has no before-lines left, giving
  // 0009; it ends at 29, so 33 has 30 to 32 to itself, giving 0309.
  for (int i = 1; i <= 40; ++i)
    ctx += (i == 10 || i == 15 || i == 20 || i == 33 ? "key " : "line ") + std::to_string(i) + "\r\n";
  File("r/ctx.txt", ctx);
  // Just one line stands above the hit, so the before count is cut from 3 to 1 and the range is
  // 0109. The after count stays 09 although the file ends here.
  File("r/first.txt", "one\r\ntwo key\r\n");
  File("r/none.txt", "nothing\r\n");
  File("r/lf.txt", "one\ntwo key\nthree");
  File("r/x.EXE", "key\r\n");
  File("r/a.doc", "key\r\n");
  // Title is also the name field of the title record, so the two must not be confused.
  File("r/Title", "key\r\n");
  File("l/real/f.txt", "key\r\n");
  // The link leads to l/real/sub, so link/../f.txt is l/real/f.txt. Shortening the path as text
  // would give l/f.txt, which does not exist. The link can be made before its target, because a
  // symbolic link is not checked when created.
  fs::create_directory_symlink("real/sub", dir / "l/link");
  fs::create_directories(dir / "l/real/sub");
  File("r/list.zkr",
       "Title\tTitle\t1\t\t0000\t\r\nkey title\r\n"
       "/s/key.txt\tkey.txt\t4\t\t0309\t\r\na key line\r\n");
  // B.Txt comes after a.txt in the expected order, though by byte values B would come first:
  // sorting ignores case.
  for (const char* name : {"a.txt", "B.Txt", "c.doc", "p.htm", "p.html", "x.c", "y.h", "z.cpp",
                           "Sub/s.txt"})
    File(std::string("f/A/") + name, "key\r\n");
  // One record: path below the fixture folder, line, mark, range, text.
  auto rec = [](const std::string& path, const std::string& line, const std::string& mark,
                const std::string& range, const std::string& text) {
    return "{D}/" + path + "\t" + path.substr(path.rfind('/') + 1) + "\t" + line + "\t" + mark +
           "\t" + range + "\t\r\n" + text + "\r\n";
  };
  const std::string head = kTitleLine + "\r\n";
  const std::string none = "見つかりませんでした\n";
  // With no lines around a hit, neighbouring hits each get a record and none is swallowed by the
  // range before it.
  const std::vector<std::string> exact = {"-B", "0", "-A", "0"};
  auto args = [&](std::vector<std::string> a) {
    a.insert(a.begin(), exact.begin(), exact.end());
    return a;
  };
  const Case cases[] = {
      {"full-width digits fold", args({"-k", "１２３", "m/digits.txt"}), 0,
       head + rec("m/digits.txt", "1", "t", "0000", "x123"), ""},
      {"full-width digits with ZH", args({"-k", "１２３", "--zh", "m/digits.txt"}), 1, "", none},
      {"katakana folds to half width, voiced into two bytes",
       args({"-k", "ア", "-k", "ガ", "m/kana.txt"}), 0,
       head + rec("m/kana.txt", "1", "t", "0000", "\xb1") + rec("m/kana.txt", "2", "t", "0000", "\xb6\xde"),
       ""},
      {"Sp: spaces removed from keyword and line", args({"-k", "a b", "--sp", "m/space.txt"}), 0,
       head + rec("m/space.txt", "1", "t", "0000", "xab") + rec("m/space.txt", "2", "t", "0000", "ab"),
       ""},
      {"Sp: full-width letters and space fold", args({"-k", "ａ　ｂ", "--sp", "m/space.txt"}), 0,
       head + rec("m/space.txt", "1", "t", "0000", "xab") + rec("m/space.txt", "2", "t", "0000", "ab"),
       ""},
      {"Sp with ZH: full width stays", args({"-k", "ａ　ｂ", "--sp", "--zh", "m/space.txt"}), 1, "",
       none},
      {"spaces only, include: no line", args({"-k", " ", "--sp", "m/blank.txt"}), 1, "", none},
      {"spaces only, top: every line", args({"-k", " ", "--sp", "--position", "top", "m/blank.txt"}),
       0,
       head + rec("m/blank.txt", "1", "t", "0000", "one") + rec("m/blank.txt", "2", "t", "0000", "") +
           rec("m/blank.txt", "3", "t", "0000", "two"),
       ""},
      {"spaces only, same: the empty line",
       args({"-k", " ", "--sp", "--position", "same", "m/blank.txt"}), 0,
       head + rec("m/blank.txt", "2", "", "0000", ""), ""},
      {"never from a trail byte", args({"-k", "A", "m/trail.txt"}), 1, "", none},
      {"three keywords on a line: one record",
       args({"-k", "xa", "-k", "ab", "-k", "b", "m/space.txt"}), 0,
       head + rec("m/space.txt", "1", "t", "0000", "xab") + rec("m/space.txt", "2", "t", "0000", "ab"),
       ""},
      {"after-range skipped, marks and before clipping",
       {"-k", "key", "r/ctx.txt", "r/first.txt"}, 0,
       head + rec("r/ctx.txt", "10", "", "0309", "key 10") + rec("r/ctx.txt", "20", "t", "0009", "key 20") +
           rec("r/ctx.txt", "33", "t", "0309", "key 33") + rec("r/first.txt", "2", "", "0109", "two key"),
       ""},
      {"LF-only file is one line", {"-k", "key", "r/lf.txt"}, 0,
       head + rec("r/lf.txt", "1", "", "0009", "one\ntwo key\nthree"), ""},
      {"an .EXE is never searched", {"-k", "key", "r/x.EXE"}, 1, "", none},
      {"a file outside the filter is skipped without a word",
       {"-k", "key", "--filter", "*.txt", "r/a.doc"}, 1, "", none},
      {"a filter without a dot skips every file", {"-k", "key", "--filter", "nodot", "r/first.txt"},
       1, "", none},
      {"report: 0 for a file without hits, nothing for a skipped one",
       {"-k", "key", "--report", "r/first.txt", "r/none.txt", "r/x.EXE"}, 0,
       head + rec("r/first.txt", "2", "", "0109", "two key"),
       "\n{D}/r/first.txt\t( 1 )\n{D}/r/none.txt\t( 0 )\n"},
      {"\"..\" after a link to a folder goes up from where the link leads",
       {"-k", "key", "./l//link/../f.txt"}, 0,
       head + "{D}/l/link/../f.txt\tf.txt\t1\t\t0009\t\r\nkey\r\n", ""},
      {"a file named Title gives records named Title", {"-k", "key", "r/Title"}, 0,
       head + rec("r/Title", "1", "", "0009", "key"), ""},
      {"address data file: only a text line reproduces its record", {"-k", "key", "r/list.zkr"}, 0,
       head + "/s/key.txt\tkey.txt\t4\t\t0309\t\r\na key line\r\n", ""},
      {"mask in capitals, spelling kept, sorted, sub-folders ignored",
       args({"-k", "key", "--mode", "D1", "--filter", "*.TXT", "f/A/"}), 0,
       head + rec("f/A/a.txt", "1", "t", "0000", "key") + rec("f/A/B.Txt", "1", "t", "0000", "key"), ""},
      {"*.html selects .html only", args({"-k", "key", "--mode", "D1", "--filter", "*.html", "f/A"}), 0,
       head + rec("f/A/p.html", "1", "t", "0000", "key"), ""},
      {"*.htm selects .htm only", args({"-k", "key", "--mode", "D1", "--filter", "*.htm", "f/A"}), 0,
       head + rec("f/A/p.htm", "1", "t", "0000", "key"), ""},
      {"*.html in file mode searches the chosen .html", args({"-k", "key", "--filter", "*.html",
       "f/A/p.htm", "f/A/p.html"}), 0, head + rec("f/A/p.html", "1", "t", "0000", "key"), ""},
      {"*.c;*.h", args({"-k", "key", "--mode", "D1", "--filter", "*.c;*.h", "f/A/"}), 0,
       head + rec("f/A/x.c", "1", "t", "0000", "key") + rec("f/A/y.h", "1", "t", "0000", "key"), ""},
      {"a folder chosen twice is walked once",
       args({"-k", "key", "--mode", "D+", "--filter", "*.txt", "f/A/", "f/A/"}), 0,
       head + rec("f/A/a.txt", "1", "t", "0000", "key") + rec("f/A/B.Txt", "1", "t", "0000", "key") +
           rec("f/A/Sub/s.txt", "1", "t", "0000", "key"),
       ""},
      {"a sub-folder chosen after its parent is walked again",
       args({"-k", "key", "--mode", "D+", "--filter", "*.txt", "f/A/", "f/A/Sub/"}), 0,
       head + rec("f/A/a.txt", "1", "t", "0000", "key") + rec("f/A/B.Txt", "1", "t", "0000", "key") +
           rec("f/A/Sub/s.txt", "1", "t", "0000", "key") + rec("f/A/Sub/s.txt", "1", "t", "0000", "key"),
       ""},
      {"a vanished folder: no file", {"-k", "key", "--mode", "D1", "f/gone/"}, 2, "",
       "該当ファイルがありません。\n"},
  };
  for (const Case& c : cases) Check(c);
}

TEST_F(CmdExtractTest, BadArguments) {
  File("a.txt", "needle\r\n");
  // Malformed command lines: the message, then the usage.
  const std::vector<std::vector<std::string>> malformed = {
      {"-k", "x", "-B", "100", "a.txt"},
      {"-k", "x", "-A", "-1", "a.txt"},
      {"-k", "x", "--before=", "a.txt"},
      {"-k", "x", "--position", "middle", "a.txt"},
      {"-k", "x", "--mode", "D2", "a.txt"},
      {"-k", "x", "--speed", "50", "a.txt"},
      {"-k", "x", "--jobs", "0", "a.txt"},
      {"-k", "x", "--bogus", "a.txt"},
      {"-k", "x", "--report=1", "a.txt"},
      {"-k", "needle", "--title", "two\rlines", "a.txt"},  // would split the records
      {"-k"},
  };
  for (const auto& args : malformed) {
    // Labels the case with the argument before the target, 100 in the first one. The lone -k has
    // no such argument, and size() - 2 would wrap around for it, so it takes index 0.
    SCOPED_TRACE(args[args.size() > 1 ? args.size() - 2 : 0]);
    CliRun r = Cli(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("zakrista-cli extract: ")) << r.err;
    EXPECT_NE(r.err.find("\n\nzakrista-cli extract [options] TARGET...\n"), std::string::npos) << r.err;
  }
  // Well-formed values the command cannot use: the message alone, on one line.
  struct Alone {
    std::vector<std::string> args;
    std::string err;
  };
  const Alone alone[] = {
      {{"-k", "\xf0\x9f\x98\x80", "a.txt"},  // an emoji: not in CP932
       "zakrista-cli extract: keyword \"\xf0\x9f\x98\x80\": the character U+1F600 cannot be "
       "written in CP932\n"},
      {{"-k", "x", "--keywords-file", "missing.kw", "a.txt"},
       "zakrista-cli extract: missing.kw: No such file or directory\n"},
      {{"-k", "x", "--title=\xf0\x9f\x98\x80", "a.txt"},
       "zakrista-cli extract: --title: the character U+1F600 cannot be written in CP932\n"},
  };
  for (const Alone& c : alone) {
    CliRun r = Cli(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
}

TEST_F(CmdExtractTest, OutputFileAndAddressDataTargets) {
  File("src/a.txt", "one needle\r\ntwo\r\n");
  CliRun first = Cli({"-k", "needle", "-o", "out.zkr", "--title", "first", "src/a.txt"});
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(first.out, "");
  std::string written = ReadFileBytes(dir / "out.zkr");
  // The target was given as src/a.txt, but the record has the full path, so the list does not
  // depend on the working folder.
  EXPECT_EQ(written, "Title\tTitle\t1\t\t0000\t\r\nfirst\r\n" + dir.string() +
                         "/src/a.txt\ta.txt\t1\t\t0009\t\r\none needle\r\n");
  // Searching the written list reproduces its record.
  CliRun again = Cli({"-k", "needle", "out.zkr"});
  EXPECT_EQ(again.status, 0);
  // The record points to a.txt, not to out.zkr, and keeps its range; the title "first" is not
  // carried over, as this run writes its own empty one.
  EXPECT_EQ(again.out, kTitleLine + "\r\n" + dir.string() +
                           "/src/a.txt\ta.txt\t1\t\t0009\t\r\none needle\r\n");
}

// A file whose name a record cannot hold is left out with a message naming it, so that the
// written list loads back in step.
TEST_F(CmdExtractTest, FileNameThatBreaksAListIsSkipped) {
  // The CR would end the record's header line in the middle of the path and put the records after
  // it out of step.
  File("tree/a\rb.txt", "needle in cr\r\n");
  File("tree/c.txt", "one needle\r\n");
  CliRun r = Cli({"-k", "needle", "-A0", "--mode", "D+", "-o", "out.zkr", "tree"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "ファイル名に改行、TAB または 0x1A が含まれているため、このファイルは検索しません。\n" +
                       dir.string() + "/tree/a\rb.txt\n");
  EXPECT_EQ(ReadFileBytes(dir / "out.zkr"),
            kTitleLine + "\r\n" + dir.string() + "/tree/c.txt\tc.txt\t1\t\t0000\t\r\none needle\r\n");
}

// A FIFO (like /dev/null or /dev/stdout) named by -o gets the bytes; it is not replaced by a
// regular file.
TEST_F(CmdExtractTest, OutputIntoAFifoKeepsTheFifo) {
  File("a.txt", "one needle\r\n");
  const fs::path fifo = dir / "out.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Held open for reading and writing, so that the command's open neither waits nor sees the
  // pipe closed; what it writes stays in the pipe.
  const int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  CliRun run = Cli({"-k", "needle", "-o", "out.fifo", "a.txt"});
  std::string got(4096, '\0');
  ssize_t n = ::read(fd, got.data(), got.size());
  ::close(fd);
  // A failed read returns -1, which as an unsigned size would be huge; it counts as no output.
  got.resize(n > 0 ? static_cast<size_t>(n) : 0);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(got, kTitleLine + "\r\n" + dir.string() + "/a.txt\ta.txt\t1\t\t0009\t\r\none needle\r\n");
}

// Worker threads give byte for byte the output of the sequential run.
TEST_F(CmdExtractTest, JobsGiveIdenticalOutput) {
  for (int f = 0; f < 60; ++f) {
    std::string text;
    for (int i = 1; i <= 200; ++i) {
      if ((i * 7 + f) % 13 == 0) text += "line " + std::to_string(i) + " Needle\r\n";
      else if ((i + f) % 17 == 0) text += "\x90\x4e" "eedle\r\n";
      else text += "filler " + std::to_string(i) + "\r\n";
    }
    File("t/d" + std::to_string(f % 4) + "/f" + std::to_string(f) + (f % 10 == 3 ? ".exe" : ".txt"),
         text);
  }
  std::string reference;
  for (const char* jobs : {"1", "2", "7"}) {
    SCOPED_TRACE(jobs);
    CliRun r = Cli({"--mode", "D+", "-k", "needle", "-k", "filler 199", "--report", "--jobs", jobs, "t"});
    ASSERT_EQ(r.status, 0);
    // Joins the streams with a divider, so that a changed order within either, or text moved from
    // one to the other, shows up.
    std::string both = r.out + "--\n" + r.err;
    if (reference.empty()) reference = both;
    else EXPECT_EQ(both, reference);
  }
}

// A run cut at the row limit says so on standard error, once, with or without --report; the
// records kept are written and the exit status is that of a run with hits.
TEST_F(CmdExtractTest, RowLimitIsSaid) {
  std::string text;
  for (int i = 0; i < 10200; ++i) text += "key\r\n";
  File("big.txt", text);
  const std::string notice = "抽出件数が上限に達したため、9912 件で打ち切りました。\n";
  // With -A 0 each of the 10200 lines is a record of its own. The default nine after-lines would
  // leave 1020 records, one per ten lines, far below the limit of 9912.
  CliRun plain = Cli({"-k", "key", "-A", "0", "big.txt"});
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.err, notice);
  CliRun report = Cli({"-k", "key", "-A", "0", "--report", "big.txt"});
  EXPECT_EQ(report.status, 0);
  // The report counts the records kept, not the lines that match, and the notice comes after it.
  EXPECT_EQ(report.err, "\n" + dir.string() + "/big.txt\t( 9912 )\n" + notice);
  EXPECT_EQ(report.out, plain.out);
  size_t records = 0;
  for (size_t at = plain.out.find("\tbig.txt\t"); at != std::string::npos;
       at = plain.out.find("\tbig.txt\t", at + 1))
    ++records;
  EXPECT_EQ(records, 9912u);
}

}  // namespace

// Keywords as a Linux input method types them: the wave dash finds CP932's 0x8160, and a
// keyword with several characters CP932 cannot hold names all of them.
TEST_F(CmdExtractTest, KeywordsTypedByInputMethods) {
  // The literal is split so that 2 and 0 are not read as more digits of the escape for 0x60.
  File("a.txt", "10\x81\x60" "20\r\nnone\r\n");
  // The bytes are U+301C. The usual CP932 table pairs 0x8160 with U+FF5E, so U+301C needs a
  // mapping of its own to be found.
  CliRun wave = Cli({"-k", "\xE3\x80\x9C", "a.txt"});
  EXPECT_EQ(wave.status, 0) << wave.err;
  EXPECT_NE(wave.out.find("\ta.txt\t1\t"), std::string::npos) << wave.out;
  EXPECT_EQ(wave.out.find("\ta.txt\t2\t"), std::string::npos) << wave.out;

  // The x can be written in CP932 and is left out of the message, which names the characters on
  // both sides of it in order.
  CliRun bad = Cli({"-k", "\xF0\x9F\x98\x80x\xC3\xA9", "a.txt"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("U+1F600, U+00E9 cannot be written in CP932"), std::string::npos) << bad.err;
}
