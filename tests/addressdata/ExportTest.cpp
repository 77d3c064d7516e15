/*
 * Runs exports into a string sink, into files and through the dialog calls, and compares the text
 * they produce. An export writes a title block and then, for each hit, a heading with its span of
 * lines, a rule, the lines and two blank lines. The result tells how the export ended, how many
 * lines it wrote and how often it opened a source, which shows whether a file was read onwards or
 * from the start again. The dialog calls first settle the name, the title and the user's consent,
 * then export in the same format.
 */
#include "addressdata/Export.h"

#include <gtest/gtest.h>

#include "support/Limits.h"
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "addressdata/ContextView.h"
#include "ViewFixtures.h"
#include "support/ScriptedMessages.h"

namespace zk {
namespace {

using test::Hit;
using test::ListOf;
using test::NumberedLines;

const std::string kRule(65, '-');
const std::string kSpan = " \x81` ";  // " ～ "
// Stands in place of the lines when a span yields none: the file is too short, the span runs
// backwards, or the file does not open.
const std::string kNoLine =
    "     < Zakrista >   \x8ew\x92\xe8\x8ds\x82\xaa\x91\xb6\x8d\xdd\x82\xb5\x82\xdc\x82\xb9\x82\xf1";

// Box calls are logged in order. Pumps are only counted, so the expected log does not depend on
// the length of the list.
class CountingProgress : public ProgressSink {
 public:
  std::vector<std::string> log;
  int pumps = 0;
  void ShowBox(const std::string& message, bool cancellable) override {
    log.push_back("show " + message + (cancellable ? " +cancel" : ""));
  }
  void HideBox() override { log.push_back("hide"); }
  void Pump() override { ++pumps; }
};

// A refused line is neither stored nor counted, so taken is the number of lines accepted. With a
// limit of 0 even the first line is refused.
class StringSink : public ExportLineSink {
 public:
  std::string text;
  long long limit = -1;  // lines taken before refusing; -1: no limit
  long long taken = 0;
  bool AppendLine(const std::string& line) override {
    if (limit >= 0 && taken >= limit) return false;
    ++taken;
    text += line + "\r\n";
    return true;
  }
};

class ExportTest : public ::testing::Test {
 protected:
  test::TempTree tree;
  test::ScriptedMessages messages;
  CountingProgress progress;

  // The given lines must already end in CR LF; the two line ends added here are therefore two
  // blank lines. A hit with a single line takes five lines in all.
  std::string Block(const std::string& path, int from, int to, const std::string& lines) {
    return path + "--- Line ( " + std::to_string(from) + kSpan + std::to_string(to) + " )\r\n" +
           kRule + "\r\n" + lines + "\r\n\r\n";
  }
  // Unlike the lines of an area, these each carry their own CR LF, the last one included.
  std::string Lines(int from, int to) {
    std::string out;
    for (int i = from; i <= to; ++i) out += "L" + std::to_string(i) + "\r\n";
    return out;
  }
};

TEST_F(ExportTest, FileExportWritesEveryBlockAndReadsAscendingRangesOnce) {
  std::string src = tree.File("src.txt", NumberedLines(60));
  std::string gone = tree.Path("gone.txt");
  AddressList list = ListOf({Hit(src, 10, "0202"), Hit(src, 50, "0202"), Hit(gone, 3, "0000")});
  // The title in the options has to win over this text of the title record.
  list.At(1).Text = "old title";
  std::string out = tree.Path("out.txt");
  ExportOptions options;
  options.firstTitle = "T\x95\xb6";  // a CP932 title from the dialog

  test::RecordingArea area;
  RunState run;
  ContextView view(area, messages, run);
  // Fills the view beforehand, so that the clearing by the export can be seen at the end.
  view.ShowContext(list);
  ASSERT_FALSE(area.lines.empty());

  ExportResult r = ExportTexts(list, out, ExportMode::Rewrite, options, messages, progress, &view);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.sourceOpens, 1);
  // The missing file gets its path and the notice in place of a heading with a span, then the rule
  // and blank lines, but no text lines.
  EXPECT_EQ(tree.ReadFile(out),
            "\r\n"
            "[   Title   ]    T\x95\xb6\r\n" + kRule + "\r\n\r\n\r\n" +
                Block(src, 8, 12, Lines(8, 12)) + Block(src, 48, 52, Lines(48, 52)) + gone +
                context_text::kFileMissing + "\r\n" + kRule + "\r\n\r\n\r\n");
  // An export that is given the view empties its area and makes it forget its record.
  EXPECT_TRUE(area.lines.empty());
  EXPECT_TRUE(view.IsVirgin());
  // The box is shown without a cancel button and hidden again at the end.
  EXPECT_EQ(progress.log, (std::vector<std::string>{"show 転記中です。", "hide"}));
  EXPECT_TRUE(messages.log.empty());
}

TEST_F(ExportTest, BlockRanges) {
  std::string src = tree.File("src.txt", NumberedLines(4));
  struct Case {
    const char* name;
    const char* line;
    const char* range;
    int from, to;
    std::string lines;
  };
  const Case cases[] = {
      {"before-range clipped at line 1", "3", "0500", 1, 3, Lines(1, 3)},
      {"file ends before the last line", "2", "0005", 2, 7, Lines(2, 4)},
      {"line beyond the file", "9", "0101", 8, 10, kNoLine + "\r\n"},
      {"before pair not a number", "3", "x101", 1, 4, Lines(1, 4)},
      {"after pair not a number", "3", "01xx", 2, 1, kNoLine + "\r\n"},
      {"line not a number", "abc", "0001", 1, 2, Lines(1, 2)},
      {"one-character range is its before count", "9", "5", 4, 1, kNoLine + "\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AddressRecord hit = Hit(src, 1, c.range);
    hit.Line = c.line;
    AddressList list = ListOf({hit});
    StringSink sink;
    ASSERT_TRUE(ExportTexts(list, sink, {}, messages, progress).ok());
    // The options are left at their defaults, so the title after the heading is blank.
    EXPECT_EQ(sink.text, "\r\n[   Title   ]    \r\n" + kRule + "\r\n\r\n\r\n" +
                             Block(src, c.from, c.to, c.lines));
  }
}

TEST_F(ExportTest, RangeAtOrBeforeTheReadPositionReopensTheFile) {
  std::string src = tree.File("src.txt", NumberedLines(20));
  AddressList list = ListOf({Hit(src, 10, "0202"), Hit(src, 11, "0202")});
  StringSink sink;
  ExportResult r = ExportTexts(list, sink, {}, messages, progress);
  EXPECT_EQ(r.sourceOpens, 2);
  EXPECT_NE(sink.text.find(Block(src, 8, 12, Lines(8, 12)) + Block(src, 9, 13, Lines(9, 13))),
            std::string::npos);
}

TEST_F(ExportTest, DescendingRangesOfALongFileEachGetTheirOwnLines) {
  std::string src = tree.File("src.txt", NumberedLines(5000));
  AddressList list = ListOf({Hit(src, 4000, "0101"), Hit(src, 2500, "0101"),
                             Hit(src, 4999, "0002"), Hit(src, 2, "0100")});
  StringSink sink;
  ExportResult r = ExportTexts(list, sink, {}, messages, progress);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.sourceOpens, 3);
  EXPECT_EQ(sink.text, "\r\n[   Title   ]    \r\n" + kRule + "\r\n\r\n\r\n" +
                           Block(src, 3999, 4001, Lines(3999, 4001)) +
                           Block(src, 2499, 2501, Lines(2499, 2501)) +
                           Block(src, 4999, 5001, Lines(4999, 5000)) +
                           Block(src, 1, 2, Lines(1, 2)));
}

TEST_F(ExportTest, UntickedAddressOptionLeavesAnEmptyHeading) {
  std::string src = tree.File("src.txt", NumberedLines(5));
  AddressList list = ListOf({Hit(src, 2, "0000")});
  StringSink sink;
  ExportOptions options;
  options.addressHeadings = false;
  ASSERT_TRUE(ExportTexts(list, sink, options, messages, progress).ok());
  // The heading line stays as an empty line, so the number of lines per block does not change.
  EXPECT_EQ(sink.text, "\r\n[   Title   ]    \r\n" + kRule + "\r\n\r\n\r\n\r\n" + kRule +
                           "\r\nL2\r\n\r\n\r\n");
}

TEST_F(ExportTest, PathsInHeadingsAndNoticesGoThroughTheFrontEndsConversion) {
  std::string src = tree.File("src.txt", NumberedLines(5));
  std::string gone = tree.Path("gone.txt");
  AddressList list = ListOf({Hit(src, 2, "0000"), Hit(gone, 1, "0000")});
  ExportOptions options;
  // The brackets make a path that names no file. L2 still appears below, so the source is opened
  // by its own path and the conversion affects only the text written.
  options.pathText = [](const std::string& path) { return "<" + path + ">"; };
  StringSink sink;
  ASSERT_TRUE(ExportTexts(list, sink, options, messages, progress).ok());
  EXPECT_EQ(sink.text, "\r\n[   Title   ]    \r\n" + kRule + "\r\n\r\n\r\n" +
                           Block("<" + src + ">", 2, 2, Lines(2, 2)) + "<" + gone + ">" +
                           context_text::kFileMissing + "\r\n" + kRule + "\r\n\r\n\r\n");

  // The dialog's text export takes the same conversion.
  TextSaveDecision d =
      ExportTextFileAs(list, {tree.Root(), "out.txt", "t"}, options, messages, progress);
  ASSERT_EQ(d.outcome, TextSaveDecision::Outcome::Exported);
  EXPECT_NE(tree.ReadFile(d.target).find("<" + src + ">--- Line ( 2"), std::string::npos);
}

TEST_F(ExportTest, UnopenableFileGetsOneNoticeThenNothingUntilAnotherFails) {
  std::string a = tree.File("a.txt", NumberedLines(5));
  std::string b = tree.File("b.txt", NumberedLines(5));
  AddressList list = ListOf({Hit(a, 1, "0000"), Hit(a, 3, "0000"), Hit(b, 1, "0000"),
                             Hit(a, 4, "0000"), Hit(a, 5, "0000")});
  StringSink sink;
  // This first run shows that the files can be read, and that a good run leaves nothing behind
  // that would silence the notices of the next.
  ASSERT_TRUE(ExportTexts(list, sink, {}, messages, progress).ok());  // all readable
  sink.text.clear();
  {
    // The limit ends with this block, so that later file access in the test works again.
    zk::test::NoMoreFiles limit;  // every source file fails to open
    ASSERT_TRUE(ExportTexts(list, sink, {}, messages, progress).ok());
  }
  std::string notice = kNoLine + "\r\n";
  EXPECT_EQ(sink.text, "\r\n[   Title   ]    \r\n" + kRule + "\r\n\r\n\r\n" +
                           Block(a, 1, 1, notice) + Block(b, 1, 1, notice) +
                           Block(a, 4, 4, notice));
}

TEST_F(ExportTest, LongListsGoOutInBatches) {
  std::string src = tree.File("src.txt", NumberedLines(700));
  std::vector<AddressRecord> hits;
  for (int i = 1; i <= 600; ++i) hits.push_back(Hit(src, i, "0000"));
  AddressList list = ListOf(hits);
  StringSink sink;
  ExportResult r = ExportTexts(list, sink, {}, messages, progress);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.sourceOpens, 1);  // each range starts right at the next unread line
  // The title block has five lines: a blank, the title, the rule and two blanks. Each hit has five
  // as well: heading, rule, its line and two blanks.
  EXPECT_EQ(r.lines, 1 + 4 + 600 * 5);
  // Two pumps for 601 records: the export does not pump once for each hit.
  EXPECT_EQ(progress.pumps, 2);
  EXPECT_NE(sink.text.find(Block(src, 600, 600, "L600\r\n")), std::string::npos);
}

TEST_F(ExportTest, FullMemoStopsTheExport) {
  std::string src = tree.File("src.txt", NumberedLines(700));
  std::vector<AddressRecord> hits;
  for (int i = 1; i <= 600; ++i) hits.push_back(Hit(src, i, "0000"));
  AddressList list = ListOf(hits);
  StringSink sink;
  // The title block and the first hit take exactly ten lines, so the heading of the second hit is
  // the line refused.
  sink.limit = 10;
  ExportResult r = ExportTexts(list, sink, {}, messages, progress);
  EXPECT_EQ(r.status, ExportResult::Status::SinkFull);
  EXPECT_EQ(sink.taken, 10);
  EXPECT_EQ(progress.pumps, 1);  // no further batch after the refused one
  // The message comes once, although hundreds of lines were still to be written.
  EXPECT_EQ(messages.Text(), "Message: これ以上書き込めません\n");
}

TEST_F(ExportTest, FailedWriteKeepsTheOldFile) {
  std::string src = tree.File("src.txt", NumberedLines(700));
  std::vector<AddressRecord> hits;
  for (int i = 1; i <= 600; ++i) hits.push_back(Hit(src, i, "0000"));
  AddressList list = ListOf(hits);
  std::string out = tree.File("out.txt", "old\r\n");
  // The two modes endanger the old content differently: a rewrite could replace it with half a
  // text, an append could leave a torn piece behind it.
  for (ExportMode mode : {ExportMode::Rewrite, ExportMode::Append}) {
    SCOPED_TRACE(mode == ExportMode::Rewrite ? "rewrite" : "append");
    messages.log.clear();
    ExportResult r;
    {
      // The rule alone takes 67 bytes in each of the 600 blocks, over 40,000 in all, so writing
      // must fail part of the way through.
      zk::test::FileSizeLimit limit(4096);
      r = ExportTexts(list, out, mode, {}, messages, progress);
    }
    EXPECT_EQ(r.status, ExportResult::Status::WriteFailed);
    EXPECT_EQ(tree.ReadFile(out), "old\r\n");
    EXPECT_EQ(messages.Text(), "Message: 書き込めません\n");
  }
  // The tree holds src.txt and out.txt.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tree.Root()),
                          std::filesystem::directory_iterator()),
            2);  // no temporary file left
}

TEST_F(ExportTest, RewriteThroughASymbolicLinkUpdatesTheFileItNames) {
  std::string src = tree.File("src.txt", NumberedLines(5));
  std::string real = tree.File("real/out.txt", "old\r\n");
  std::string link = tree.Path("out.txt");
  std::filesystem::create_symlink(real, link);
  AddressList list = ListOf({Hit(src, 2, "0000")});
  ASSERT_TRUE(ExportTexts(list, link, ExportMode::Rewrite, {}, messages, progress).ok());
  // Moving a finished file onto the link's own path would turn the link into a regular file and
  // leave real/out.txt with its old text.
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_NE(tree.ReadFile(real).find(Block(src, 2, 2, Lines(2, 2))), std::string::npos);
}

TEST_F(ExportTest, NeverWritesOverAFileThatARecordPointsTo) {
  const std::string content = NumberedLines(5);
  std::string src = tree.File("dir/src.txt", content);
  std::string gone = tree.Path("dir/gone.txt");
  std::filesystem::create_symlink(src, tree.Path("link.txt"));
  std::filesystem::create_hard_link(src, tree.Path("hard.txt"));
  // The second record points to a file that does not exist. Writing there would create it, and the
  // record would then point to the export itself.
  AddressList list = ListOf({Hit(src, 2, "0101"), Hit(gone, 1, "0000")});
  struct Case {
    const char* name;
    std::string target;
  };
  // No single comparison covers these. The dotted path runs through "sub", which does not exist,
  // so the file system cannot resolve it; the hard link has another name, so comparing names
  // cannot find it; and the missing source offers no file to compare, only its name.
  const Case cases[] = {
      {"the same path", src},
      {"the same path spelled with . and //", tree.Path("dir/./sub/..//src.txt")},
      {"a symbolic link to the source", tree.Path("link.txt")},
      {"a hard link to the source", tree.Path("hard.txt")},
      {"the path of a source that is missing", gone},
  };
  for (const auto& c : cases) {
    for (ExportMode mode : {ExportMode::Rewrite, ExportMode::Append}) {
      SCOPED_TRACE(std::string(c.name) + (mode == ExportMode::Rewrite ? ", rewrite" : ", append"));
      messages.log.clear();
      EXPECT_TRUE(ExportTargetIsSource(list, c.target));
      ExportResult r = ExportTexts(list, c.target, mode, {}, messages, progress);
      EXPECT_EQ(r.status, ExportResult::Status::TargetIsSource);
      // The refusal comes before any source is opened.
      EXPECT_EQ(r.sourceOpens, 0);
      EXPECT_EQ(messages.Text(), std::string("Message: ") + kMsgTargetIsSource + "\n");
      EXPECT_EQ(tree.ReadFile(src), content);
      // Also holds for the targets that do exist: no mode may create the missing file as a side
      // effect.
      EXPECT_FALSE(std::filesystem::exists(gone));
    }
  }
  // Another file, and a title record (whose Path "Title" names no file), are no sources.
  std::string other = tree.File("Title", "old\r\n");
  EXPECT_FALSE(ExportTargetIsSource(list, other));
  for (const auto& [path, isSource] : {std::pair{src, true}, std::pair{other, false}}) {
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);  // standard output sent with ">>"
    ASSERT_GE(fd, 0);
    // A descriptor brings no path along, so the check has to go by the file it refers to.
    EXPECT_EQ(ExportTargetIsSource(list, fd), isSource) << path;
    ::close(fd);
  }
  EXPECT_TRUE(ExportTexts(list, other, ExportMode::Rewrite, {}, messages, progress).ok());

  // The dialog refuses before asking anything and stays open for another name.
  messages.log.clear();
  TextSaveDecision d =
      ExportTextFileAs(list, {tree.Path("dir"), "src.txt", "t"}, {}, messages, progress);
  EXPECT_EQ(d.outcome, TextSaveDecision::Outcome::StayOpen);
  EXPECT_EQ(messages.Text(), std::string("Message: ") + kMsgTargetIsSource + "\n");
  EXPECT_EQ(tree.ReadFile(src), content);
}

TEST_F(ExportTest, TargetThatIsNoRegularFileIsRefusedWithoutBlocking) {
  std::string src = tree.File("src.txt", NumberedLines(5));
  std::string fifo = tree.Path("pipe.txt");
  // Opening a pipe for writing waits until somebody reads it, so the kind of file has to be
  // checked before a plain open; otherwise this test would hang.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  AddressList list = ListOf({Hit(src, 2, "0000")});
  for (ExportMode mode : {ExportMode::Rewrite, ExportMode::Append}) {
    messages.log.clear();
    ExportResult r = ExportTexts(list, fifo, mode, {}, messages, progress);
    EXPECT_EQ(r.status, ExportResult::Status::TargetNotFile);
    EXPECT_EQ(messages.Text(), std::string("Message: ") + kMsgTargetNotFile + "\n");
  }
  messages.log.clear();
  // The pipe exists, so the message about a missing file does not apply. The refusal comes before
  // the question about appending, as the log below holds nothing else.
  TextSaveDecision d = AppendTextFile(list, {tree.Root(), "pipe.txt", "t"}, {}, messages, progress);
  EXPECT_EQ(d.outcome, TextSaveDecision::Outcome::StayOpen);
  EXPECT_EQ(messages.Text(), std::string("Message: ") + kMsgTargetNotFile + "\n");
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

TEST_F(ExportTest, DialogDecisions) {
  std::string src = tree.File("src.txt", NumberedLines(5));
  tree.File("old.txt", "old\r\n");
  AddressList full = ListOf({Hit(src, 2, "0000")});
  AddressList empty;
  using Outcome = TextSaveDecision::Outcome;
  // Both strings are kept in variables because the table stores bare pointers into them.
  const std::string tooLong(300, 'n');  // longer than a file name may be
  const std::string tooLongTarget = tooLong + ".txt";
  struct Case {
    const char* name;
    bool append;
    bool emptyList;
    const char* nameBox;
    const char* title;
    std::vector<Answer> answers;
    Outcome outcome;
    // The target is reported even when the dialog stays open, provided the name could be turned
    // into a path. A wildcard or a name leading into another folder gives none.
    const char* target;  // relative to the folder, "" for none
    const char* log;
  };
  // Save as turns an empty list away before it works out a target, while append asks first and
  // finds the list empty only after the Yes. A name without an extension gets .txt, so "old" means
  // old.txt, and new.log keeps its own.
  const Case cases[] = {
      {"save as on an empty list", false, true, "x", "t", {}, Outcome::Nothing, "",
       "Message: まず，検索，抽出を実行してください\n"},
      {"empty name box", false, false, "", "t", {}, Outcome::Nothing, "", ""},
      {"wildcard name", false, false, "*.txt", "t", {}, Outcome::StayOpen, "",
       "Message: ﾌｧｲﾙ名が不正です\n"},
      {"name leading into another folder", false, false, "no/such/x", "t", {}, Outcome::StayOpen,
       "", "Message: ﾌｧｲﾙ名が不正です\n"},
      {"name that cannot be created", false, false, tooLong.c_str(), "t", {}, Outcome::StayOpen,
       tooLongTarget.c_str(), "Message: ﾌｧｲﾙ名が不正です\n"},
      {"no title, answered No", false, false, "new", "", {Answer::No}, Outcome::StayOpen,
       "new.txt", "YesNo: タイトルなしでいいですか。 -> No\n"},
      {"overwrite refused", false, false, "old.txt", "t", {Answer::No}, Outcome::StayOpen,
       "old.txt", "YesNo: 同名ﾌｧｲﾙが存在します。上書きしますか？ -> No\n"},
      {"new file with its extension", false, false, "new.log", "t", {}, Outcome::Exported,
       "new.log", ""},
      {"append onto a missing file", true, false, "none", "t", {}, Outcome::StayOpen,
       "none.txt", "Message: ファイルが存在しません。\n"},
      {"append refused", true, false, "old", "t", {Answer::No}, Outcome::StayOpen, "old.txt",
       "YesNo: ファイルに追加します。 -> No\n"},
      {"append on an empty list exports nothing", true, true, "old", "t", {Answer::Yes},
       Outcome::Nothing, "old.txt", "YesNo: ファイルに追加します。 -> Yes\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    messages.log.clear();
    // Replaces whatever the previous case left over, so an unused answer cannot reach the next
    // case.
    messages.answers.assign(c.answers.begin(), c.answers.end());
    TextSaveInput input{tree.Root(), c.nameBox, c.title};
    const AddressList& list = c.emptyList ? empty : full;
    TextSaveDecision d = c.append ? AppendTextFile(list, input, {}, messages, progress)
                                  : ExportTextFileAs(list, input, {}, messages, progress);
    EXPECT_EQ(d.outcome, c.outcome);
    EXPECT_EQ(d.target, *c.target ? tree.Path(c.target) : "");
    EXPECT_EQ(messages.Text(), c.log);
    // No case may change this file, not even the append that was answered with Yes.
    EXPECT_EQ(tree.ReadFile(tree.Path("old.txt")), "old\r\n");
  }
  // Both names were accepted as targets above, but the dialog stopped before exporting, so neither
  // file may exist.
  EXPECT_FALSE(std::filesystem::exists(tree.Path("new.txt")));
  EXPECT_FALSE(std::filesystem::exists(tree.Path("none.txt")));
}

TEST_F(ExportTest, DialogOverwritesAndAppendsWithTheTypedTitle) {
  std::string src = tree.File("src.txt", NumberedLines(5));
  std::string old = tree.File("old.txt", "old\r\n");
  AddressList list = ListOf({Hit(src, 2, "0000")});
  std::string expected = "\r\n[   Title   ]    typed\r\n" + kRule + "\r\n\r\n\r\n" +
                         Block(src, 2, 2, "L2\r\n");
  // One answer is enough: the title is filled in, so the only question is the one about
  // overwriting.
  messages.answers = {Answer::Yes};
  TextSaveDecision d =
      ExportTextFileAs(list, {tree.Root(), "old", "typed"}, {}, messages, progress);
  EXPECT_EQ(d.outcome, TextSaveDecision::Outcome::Exported);
  EXPECT_EQ(tree.ReadFile(old), expected);
  messages.answers = {Answer::Yes};
  d = AppendTextFile(list, {tree.Root(), "old.txt", "typed"}, {}, messages, progress);
  EXPECT_EQ(d.outcome, TextSaveDecision::Outcome::Exported);
  // An append adds a complete export with its own title block directly after the old text, without
  // changing what was there.
  EXPECT_EQ(tree.ReadFile(old), expected + expected);
}

TEST_F(ExportTest, MemoTransferQuestions) {
  std::string src = tree.File("src.txt", NumberedLines(5));
  AddressList full = ListOf({Hit(src, 2, "0000")});
  AddressList empty;
  EXPECT_TRUE(MemoTransferWanted(full));
  EXPECT_FALSE(MemoTransferWanted(empty));
  // An empty list is turned down without a question; the log count of two at the end includes none
  // for this call.
  EXPECT_FALSE(ConfirmMemoTransfer(empty, messages));
  // The question is asked anew on each call, and an earlier No has no effect on the next one.
  messages.answers = {Answer::No, Answer::Yes};
  EXPECT_FALSE(ConfirmMemoTransfer(full, messages));
  EXPECT_TRUE(ConfirmMemoTransfer(full, messages));
  EXPECT_EQ(messages.log.size(), 2u);
  EXPECT_EQ(messages.log[0], "YesNo: Memo のデータは消去されます。 -> No");
}

}  // namespace
}  // namespace zk
