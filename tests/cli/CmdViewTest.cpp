// Black-box tests of "zakrista-cli context", "export" and "correct" on lists made by "extract".
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/CliRunner.h"

namespace {

namespace fs = std::filesystem;
using zk::test::ReadFileBytes;

// Lines "L1".."Ln" with CR LF; the lines in `hits` end with " apple" (and one CP932 word).
std::string Source(int count, std::initializer_list<int> hits) {
  std::string out;
  for (int i = 1; i <= count; ++i) {
    out += "L" + std::to_string(i);
    // Line numbers count from 1. A number outside 1..count has no effect, and one given twice
    // would add the ending twice.
    for (int h : hits)
      if (h == i) out += " apple \x83\x8a\x83\x93\x83\x53";  // リンゴ
    out += "\r\n";
  }
  return out;
}

// Parentheses matter here: with braces the string would hold the two characters "A-" instead of 65
// dashes.
const std::string kRule(65, '-');

// The tests build numbered source files with Source, let Extract turn them into list.zkr, and then
// run "context", "export" or "correct" on that list. Expected text is derived from the same Source
// call, so line numbers can be read directly from the output. Record 1 of such a list is the
// title, so the first hit is record 2. The sources must stay in place after Extract, because the
// list only points to them; some tests move or delete them to check just that.
class CmdViewTest : public zk::test::TempDirTest {
 protected:
  // Extracts "apple" from the files into list.zkr and returns its path.
  std::string Extract(const std::vector<std::string>& files, int before, int after) {
    std::vector<std::string> args{"extract", "-k", "apple", "-B", std::to_string(before), "-A",
                                  std::to_string(after), "-o", (dir / "list.zkr").string()};
    args.insert(args.end(), files.begin(), files.end());
    auto run = Cli(args);
    // A fatal ASSERT cannot be used in a function that returns a value, so a failed extraction is
    // recorded and the test runs on.
    EXPECT_EQ(run.status, 0) << run.err;
    return (dir / "list.zkr").string();
  }
};

TEST_F(CmdViewTest, ContextFollowsTheKeys) {
  std::string src = File("twelve.txt", Source(12, {3, 10}));
  // With no lines before and one after, record 2 covers L3 to L4 and record 3 covers L10 to L11.
  std::string list = Extract({src}, 0, 1);
  const std::string line10 = "L10 apple \x83\x8a\x83\x93\x83\x53";
  struct Case {
    const char* name;
    const char* position;
    const char* steps;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {"full display", "3", "", line10 + "\r\nL11\r\n", ""},
      {"the step that shows the last line says so", "3", "xXz",
       line10 + "\r\nL11\r\n",
       "ファイルの最後尾です\nファイルの最後尾です\n"},
      {"widen upwards", "3", "AA", "L8\r\nL9\r\n" + line10 + "\r\nL11\r\n", ""},
      {"first line reached", "2", "AAA",
       "L1\r\nL2\r\nL3 apple \x83\x8a\x83\x93\x83\x53\r\nL4\r\n", "ファイルの先頭です\n"},
      {"title record shows nothing", "1", "", "", ""},
      {"previous and next", "3", "QWQ", "L3 apple \x83\x8a\x83\x93\x83\x53\r\nL4\r\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty steps string is still passed as an argument and must behave like no steps.
    auto run = Cli({"context", list, c.position, c.steps});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
  }
}

TEST_F(CmdViewTest, ContextRefusesBadArguments) {
  std::string list = Extract({File("a.txt", Source(5, {2}))}, 1, 1);
  // The list has two records, the title and one hit, so position 9 is out of range. In "AK" the
  // first key is valid, but the whole command is still refused without output.
  for (std::vector<std::string> args :
       {std::vector<std::string>{"context", list, "9"}, {"context", list, "2", "AK"},
        {"context", (dir / "none.zkr").string(), "1"}}) {
    auto run = Cli(args);
    EXPECT_EQ(run.status, 2) << args[2];
    EXPECT_TRUE(run.out.empty());
  }
}

TEST_F(CmdViewTest, ContextOfAMissingFile) {
  std::string src = File("a.txt", Source(5, {2}));
  std::string list = Extract({src}, 1, 1);
  fs::remove(src);
  auto run = Cli({"context", list, "2", "X"});
  // The notice takes the place of the text on standard output, in CP932. The literal is split
  // before "C" because a hex escape takes in every hex digit that follows it, and "\x83C" would be
  // read as one number.
  EXPECT_EQ(run.out,
            "  < Zakrista >   \x83t\x83@\x83" "C\x83\x8b\x82\xaa\x91\xb6\x8d\xdd\x82\xb5\x82\xdc\x82"
            "\xb9\x82\xf1\r\n");
}

TEST_F(CmdViewTest, ExportWritesBlocks) {
  std::string src = File("a.txt", Source(60, {10, 50}));
  std::string list = Extract({src}, 2, 2);
  // Builds the expected block for lines from..to, both included. Without a heading an empty line
  // takes its place; the rule, the lines and two more line ends follow either way.
  auto block = [&](int from, int to, bool heading) {
    std::string out = heading ? src + "--- Line ( " + std::to_string(from) + " \x81` " +
                                    std::to_string(to) + " )\r\n"
                              : "\r\n";
    out += kRule + "\r\n";
    std::string lines = Source(60, {10, 50});
    size_t start = 0;
    // Each pass moves past one CR LF, so for from = 8 seven passes leave start at the first byte
    // of L8. The next loop then moves end past line `to` and its line end.
    for (int i = 1; i < from; ++i) start = lines.find("\r\n", start) + 2;
    size_t end = start;
    for (int i = from; i <= to; ++i) end = lines.find("\r\n", end) + 2;
    return out + lines.substr(start, end - start) + "\r\n\r\n";
  };
  auto title = [&](const std::string& t) {
    return "\r\n[   Title   ]    " + t + "\r\n" + kRule + "\r\n\r\n\r\n";
  };

  auto run = Cli({"export", list, "--title", "果物"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, title("\x89\xca\x95\xa8") + block(8, 12, true) + block(48, 52, true));

  // The name has no extension, so the result is expected in out.txt.
  run = Cli({"export", list, "-o", (dir / "out").string(), "--no-address"});
  EXPECT_EQ(run.status, 0) << run.err;
  std::string plain = title("") + block(8, 12, false) + block(48, 52, false);
  EXPECT_EQ(ReadFileBytes(dir / "out.txt"), plain);

  run = Cli({"export", list, "-o", (dir / "out.txt").string(), "--append", "--no-address"});
  EXPECT_EQ(run.status, 0) << run.err;
  // Appending repeats the whole export, title block included, after the old content.
  EXPECT_EQ(ReadFileBytes(dir / "out.txt"), plain + plain);

  // --append needs an existing file: a missing one is an error and must not be created.
  run = Cli({"export", list, "-o", (dir / "new.txt").string(), "--append"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "ファイルが存在しません。\n");
  EXPECT_FALSE(fs::exists(dir / "new.txt"));

  // A folder alone names no file: nothing is written into it.
  fs::create_directories(dir / "folder");
  run = Cli({"export", list, "-o", (dir / "folder").string() + "/"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "ﾌｧｲﾙ名が不正です\n");
  EXPECT_TRUE(fs::is_empty(dir / "folder"));
}

TEST_F(CmdViewTest, ExportNamesAJapaneseFileInCp932) {
  std::string src = File("果物.txt", Source(3, {2}));
  std::string list = Extract({src}, 0, 0);
  auto run = Cli({"export", list});
  EXPECT_EQ(run.status, 0) << run.err;
  // Only the file name is swapped for its CP932 bytes. Its UTF-8 length is cut from the end of the
  // path, and the folder part stays as it is.
  const std::string cp932Path =
      src.substr(0, src.size() - std::string("果物.txt").size()) + "\x89\xca\x95\xa8.txt";
  EXPECT_NE(run.out.find(cp932Path + "--- Line ( 2 \x81` 2 )\r\n"), std::string::npos)
      << run.out;
}

TEST_F(CmdViewTest, ExportRefusesASourceAsItsTarget) {
  const std::string content = Source(20, {10});
  std::string src = File("a.txt", content);
  std::string list = Extract({src}, 2, 2);
  // Appending is refused as well as overwriting, since either would change the file the records
  // point to.
  for (std::vector<std::string> extra : {std::vector<std::string>{}, {"--append"}}) {
    std::vector<std::string> args{"export", list, "-o", src};
    args.insert(args.end(), extra.begin(), extra.end());
    auto run = Cli(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "アドレスデータが指している元ファイルには転記できません。"
                       "別のファイル名を指定してください。\n");
    EXPECT_EQ(ReadFileBytes(src), content);
  }

  // Nor onto the list being exported, also through a link: it exists only in that file.
  const std::string listBytes = ReadFileBytes(list);
  fs::create_symlink(list, dir / "link.zkr");
  for (const std::string& target : {list, (dir / "link.zkr").string()}) {
    for (std::vector<std::string> extra : {std::vector<std::string>{}, {"--append"}}) {
      std::vector<std::string> args{"export", list, "-o", target};
      args.insert(args.end(), extra.begin(), extra.end());
      auto run = Cli(args);
      EXPECT_EQ(run.status, 2) << target;
      EXPECT_EQ(run.err, "出力ファイルが転記するアドレスデータと同じです。書き出しません。\n");
      EXPECT_EQ(ReadFileBytes(list), listBytes);
    }
  }
  // Standard output appended onto it by the shell.
  const std::string command =
      std::string(ZAKRISTA_CLI) + " export '" + list + "' >> '" + list + "' 2>/dev/null";
  EXPECT_NE(std::system(command.c_str()), 0);
  EXPECT_EQ(ReadFileBytes(list), listBytes);
}

TEST_F(CmdViewTest, CorrectFindsTheJapaneseNamesOfAListFromWindows) {
  // 見積.txt as the Windows program stored it: a CP932 path of the Windows form.
  std::string found = File("new/見積.txt", Source(3, {2}));
  std::string list = File("win.zkr", "Title\tTitle\t1\t\t0000\t\r\n\r\n"
                                     "C:\\data\\\x8c\xa9\x90\xcf.txt\t\x8c\xa9\x90\xcf.txt"
                                     "\t2\t\t0000\t\r\nL2\r\n");
  auto run = Cli({"correct", "--folder", (dir / "new").string(), list});
  EXPECT_EQ(run.status, 0) << run.err;
  // The path field becomes the UTF-8 path found on disk, while the name field keeps its CP932
  // bytes.
  EXPECT_NE(run.out.find(found + "\t\x8c\xa9\x90\xcf.txt\t2\t"), std::string::npos) << run.out;
}

TEST_F(CmdViewTest, CorrectRepointsMovedFiles) {
  std::string a = File("old/Apple.txt", Source(5, {2}));
  std::string b = File("old/b.txt", Source(5, {4}));
  std::string list = Extract({a, b}, 1, 1);
  fs::create_directories(dir / "new/deep");
  fs::rename(a, dir / "new/Apple.txt");
  fs::rename(b, dir / "new/deep/b.txt");

  auto run = Cli({"correct", "--folder", (dir / "new").string(), list});
  // Without --sub only new/ itself is searched: Apple.txt is found there, but b.txt lies in
  // new/deep and keeps its old path. One record left uncorrected makes the status 1.
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "1 個のデータをの更新しました。\n\n修正できなかったﾃﾞｰﾀが、\n1 個残っています。\n\n"
            "(注意) ﾌｧｲﾙのﾃﾞｰﾀを変更するには、\n       ｾｰﾌﾞする必要があります。\n");
  EXPECT_NE(run.out.find((dir / "new/Apple.txt").string() + "\tApple.txt\t2\t"), std::string::npos);
  EXPECT_NE(run.out.find(b + "\tb.txt\t4\t"), std::string::npos);

  std::string fixed = (dir / "fixed.zkr").string();
  // The first run wrote to standard output, so `list` still holds both old paths and this run must
  // correct both.
  run = Cli({"correct", "--folder", (dir / "new").string(), "--sub", list, "-o", fixed});
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.out.empty());
  run = Cli({"context", fixed, "3"});
  EXPECT_EQ(run.out, "L3\r\nL4 apple \x83\x8a\x83\x93\x83\x53\r\nL5\r\n");

  run = Cli({"correct", "--folder", (dir / "nowhere").string(), fixed});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "フォルダ名 が間違っています。\n");
}

}  // namespace
