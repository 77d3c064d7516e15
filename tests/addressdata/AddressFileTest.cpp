/*
 * Checks how lists of hits are written to .zkr files and read back, and how the save and load
 * commands decide what happens to such a file. On disk a record is two lines ended by CR LF: a
 * field line with path, file name, line, mark and range, a TAB closing each, then the text line.
 * Tests build a list in memory, write or format it, compare exact bytes, and often load the result
 * to compare records. Scripted messages supply answers and log the dialogue, so a test can check
 * it together with the file and the list's current file name.
 */
#include "addressdata/AddressFile.h"
#include "addressdata/Export.h"

#include <gtest/gtest.h>

#include "support/Limits.h"

#include <csignal>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "files/SafeFile.h"
#include "files/TempTree.h"
#include "files/TextLineReader.h"
#include "support/ScriptedMessages.h"

namespace zk {
namespace {

using test::ScriptedMessages;
using test::TempTree;

// CP932 samples.
const std::string kKanji = "\x8a\xbf\x8e\x9a";  // 漢字
// Two bytes, so it fills a mark exactly. Behind an "a", its first byte would be the second byte of
// the mark and be torn from 0xa0.
const std::string kA = "\x82\xa0";              // あ

// The parameters follow AddressRecord's order, where the text comes before mark and range; in the
// file the text stands last, on its own line.
AddressRecord Hit(const std::string& path, const std::string& line, const std::string& text,
                  const std::string& mark = "", const std::string& range = "0309") {
  // The file name is what follows the last slash: "/src/a b.txt" gives "a b.txt". Without a slash,
  // npos + 1 wraps to 0 and the whole path becomes the name.
  auto slash = path.rfind('/');
  return {path, path.substr(slash + 1), line, text, mark, range};
}

// Positions start at 1, so the first record is At(1). The vector is taken by value, so records can
// be moved out of it while a caller's own vector stays intact.
AddressList ListOf(std::vector<AddressRecord> records) {
  AddressList list;
  int position = 1;
  for (auto& r : records) list.Store(position++, std::move(r));
  return list;
}

// The field line of a title record, with "Title" as both path and file name. The title itself is
// the text line after it, which expected strings append, for example "t\r\n".
const char kTitleLine[] = "Title\tTitle\t1\t\t0000\t\r\n";

// Line and range are cut to 8 bytes and the mark to 2: "123456789" becomes "12345678" and "abc"
// becomes "ab". A cut that would split a two-byte character drops that character whole, so "a" +
// kA leaves "a".
TEST(AddressFileWrite, RewriteRoundTripKeepsRecordsAndCutsLongFields) {
  TempTree tree;
  AddressList list = ListOf({
      MakeTitleRecord("my " + kKanji),
      Hit("/src/a b.txt", "12", kKanji + " hit\tinside"),
      Hit("/src/c.txt", "123456789", "", "abc", "012345678"),  // 9 / 3 / 9 characters
      Hit("/src/d.txt", "3", "x", kA + "b"),                     // a two-byte mark fits
      Hit("/src/e.txt", "4", "y", "a" + kA),                     // cut before the second byte
      AddressRecord{},                                           // empty records are written too
  });
  std::string file = tree.Path("out.zkr");
  ASSERT_TRUE(WriteAddressFile(list, file, AddressWriteMode::Rewrite, TitleSource::FromList()));
  EXPECT_EQ(TempTree::ReadFile(file),
            std::string(kTitleLine) + "my " + kKanji + "\r\n" +
                "/src/a b.txt\ta b.txt\t12\t\t0309\t\r\n" + kKanji + " hit\tinside\r\n" +
                "/src/c.txt\tc.txt\t12345678\tab\t01234567\t\r\n\r\n" +
                "/src/d.txt\td.txt\t3\t" + kA + "\t0309\t\r\nx\r\n" +
                "/src/e.txt\te.txt\t4\ta\t0309\t\r\ny\r\n" +
                "\t\t\t\t\t\r\n\r\n");

  // Loading shows what the file really holds: record 3 comes back with its shortened fields, and
  // the empty record still takes up a position.
  AddressList back;
  LoadResult r = LoadAddressFile(back, file, false);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.records, 6);
  EXPECT_EQ(back.Count(), 6);
  // A load leaves room for one record beyond the last, here 6 records and capacity 7.
  EXPECT_EQ(back.Capacity(), 7);
  // This text holds a TAB and a two-byte character. It comes back unchanged because the text line
  // is not split at TABs.
  EXPECT_EQ(back.At(2), list.At(2));
  EXPECT_EQ(back.At(3), Hit("/src/c.txt", "12345678", "", "ab", "01234567"));
  EXPECT_EQ(back.At(5).Mark, "a");
  EXPECT_TRUE(back.At(6).AllEmpty());
  // A successful load that replaces the list makes the file its current one, which is where a
  // later page Save writes.
  EXPECT_EQ(back.CurrentAddressFile(), file);
}

TEST(AddressFileWrite, TitleRecordIsSynthesizedFromTheTitleSource) {
  // The title record was deleted: a rewrite puts one first. The dialog takes the typed title;
  // the page's Save takes the first record's text (written twice).
  struct Case { const char* name; TitleSource source; std::string expected; };
  const std::string records = "/s/a.txt\ta.txt\t5\tm\t0309\t\r\nfirst\r\n";
  const Case cases[] = {
      {"typed title", TitleSource::Typed("typed"), kTitleLine + std::string("typed\r\n") + records},
      {"list title", TitleSource::FromList(), kTitleLine + std::string("first\r\n") + records},
  };
  for (const auto& c : cases) {
    // Position 1 holds a hit rather than a title record, so the formatter has to make a title.
    // From the list, that title is "first", and the hit then follows complete with its own text.
    AddressList list = ListOf({Hit("/s/a.txt", "5", "first", "m")});
    std::string out;
    FormatAddressFile(list, AddressWriteMode::Rewrite, c.source,
                      [&](std::string_view b) { out.append(b); });
    EXPECT_EQ(out, c.expected) << c.name;
  }
}

TEST(AddressFileWrite, TextsAroundThePieceSizeAreWrittenWhole) {
  // The writer hands its bytes on in pieces of 64 KiB; texts just below, at and above that
  // size, and between short records, must come out as one line each, in order.
  std::string expected = kTitleLine + std::string("t\r\n");
  AddressList list = ListOf({MakeTitleRecord("t")});
  int line = 1;
  // The text's CR LF counts too: 65534 bytes plus 2 make exactly 65536, while 65533 stays one byte
  // below and 65535 goes one above. The 200000-byte text spans several pieces by itself.
  for (size_t size : {0u, 10u, 65530u, 65533u, 65534u, 65535u, 65536u, 65537u, 7u, 200000u, 1u}) {
    const std::string text(size, static_cast<char>('a' + line % 26));
    const std::string path = "/s/" + std::string(line * 7 % 300, 'p') + ".txt";
    list.Append(Hit(path, std::to_string(line), text));
    // substr(3) drops "/s/" and leaves the file name, which is the same value that Hit derives.
    expected += path + "\t" + path.substr(3) + "\t" + std::to_string(line) + "\t\t0309\t\r\n" + text + "\r\n";
    ++line;
  }
  std::string out;
  size_t calls = 0;
  FormatAddressFile(list, AddressWriteMode::Rewrite, TitleSource::FromList(),
                    [&](std::string_view b) {
                      out.append(b);
                      ++calls;
                    });
  EXPECT_EQ(out, expected);
  // The texts add up to 593223 bytes, a little over nine pieces of 65536. A call per field would
  // pass 20 within these eleven records.
  EXPECT_LT(calls, 20u);  // pieces, not a call per field
}

TEST(AddressFileWrite, FormattingInStepsGivesTheBytesOfOneGoAndNamesTheFirstUnstorable) {
  AddressList list = ListOf({MakeTitleRecord("t")});
  // The title record holds position 1 and the loop starts at 2, so i is also the record's
  // position. That is why the first unstorable record is expected at 17.
  for (int i = 2; i <= 40; ++i) {
    // Text lengths jump about, with 1994 letters for i = 2 and 988 for i = 4, so step borders fall
    // at unrelated places in the output.
    std::string text = std::string(static_cast<size_t>(i * 997 % 3000), 'x') + kKanji;
    if (i == 17) text += "\x1a";  // the first a file cannot hold
    if (i == 30) text += "\r";
    list.Append(Hit("/s/f" + std::to_string(i % 5) + ".txt", std::to_string(i), text));
  }
  std::string whole;
  FormatAddressFile(list, AddressWriteMode::Rewrite, TitleSource::Typed("typed"),
                    [&](std::string_view b) { whole.append(b); });
  // Each number is the last position to format so far, not a count to add. The repeated 5 and the
  // leading 0 therefore add nothing, and 99 stops at the list's end, record 40.
  for (const std::vector<int>& steps : std::vector<std::vector<int>>{
           {40}, {1, 2, 3, 40}, {5, 5, 16, 17, 18, 39, 40}, {0, 20, 99}}) {
    std::string stepped;
    AddressFileFormatter formatter(AddressWriteMode::Rewrite, TitleSource::Typed("typed"),
                                   [&](std::string_view b) { stepped.append(b); });
    for (int upTo : steps) formatter.Add(list, upTo);
    // Finish comes after the last Add and before the comparison, so that bytes the formatter may
    // still hold have reached the sink.
    formatter.Finish();
    EXPECT_EQ(stepped, whole);
    // Records 17 and 30 are formatted and counted as well. The formatter reports the first
    // unstorable position but does not stop there; refusing the write is left to its callers.
    EXPECT_EQ(formatter.Formatted(), 40);
    EXPECT_EQ(formatter.FirstUnstorable(), std::optional<int>(17));
    EXPECT_EQ(FirstUnstorableRecord(list), std::optional<int>(17));
  }
}

TEST(AddressFileWrite, AHitInAFileNamedTitleKeepsItsText) {
  // Its FileName is "Title" but its Path is real: it is not the title record.
  TempTree tree;
  std::string file = tree.Path("list.zkr");
  // The list has no title record, so the rewrite puts one in front with the typed title. If the
  // hit were recognised by its file name alone, its text would be replaced by "My list".
  AddressList list = ListOf({Hit("/docs/Title", "12", "hit text")});
  ASSERT_TRUE(WriteAddressFile(list, file, AddressWriteMode::Rewrite, TitleSource::Typed("My list")));
  EXPECT_EQ(TempTree::ReadFile(file),
            kTitleLine + std::string("My list\r\n/docs/Title\tTitle\t12\t\t0309\t\r\nhit text\r\n"));
  EXPECT_EQ(list.At(1).Text, "hit text");
}

TEST(AddressFileWrite, TypedTitleReplacesTheListTitleAndAppendWritesNoExtraTitle) {
  TempTree tree;
  // Two complete lines count as a whole record, so the append keeps them. An odd or unfinished
  // last line would be cut off as a tail instead.
  std::string file = tree.File("old.zkr", "keep\r\nme\r\n");
  AddressList list = ListOf({MakeTitleRecord("old title"), Hit("/s/a.txt", "5", "t")});
  ASSERT_TRUE(WriteAddressFile(list, file, AddressWriteMode::Append, TitleSource::Typed("new")));
  EXPECT_EQ(TempTree::ReadFile(file),
            "keep\r\nme\r\n" + std::string(kTitleLine) + "new\r\n/s/a.txt\ta.txt\t5\t\t0309\t\r\nt\r\n");
  // The typed title also goes into the list's own title record, so the list in memory agrees with
  // the file after the write.
  EXPECT_EQ(list.At(1).Text, "new");

  // Unlike a rewrite, an append adds no title for a list without one: the new hit directly follows
  // the text line "t".
  AddressList untitled = ListOf({Hit("/s/b.txt", "1", "u")});
  ASSERT_TRUE(WriteAddressFile(untitled, file, AddressWriteMode::Append, TitleSource::FromList()));
  EXPECT_TRUE(TempTree::ReadFile(file).ends_with("t\r\n/s/b.txt\tb.txt\t1\t\t0309\t\r\nu\r\n"));
}

// A failed save must leave three things untouched: the old bytes of the file, the list's current
// file name and the folder's contents.
TEST(AddressFileWrite, FailedWritesLeaveTheFileAsItWas) {
  TempTree tree;
  const std::string old = std::string(kTitleLine) + "old\r\n";
  std::string file = tree.File("list.zkr", old);
  std::vector<AddressRecord> many{MakeTitleRecord("new")};
  // A record takes more than 100 bytes, so 200 of them are far above the 4096-byte limit below and
  // the write fails part-way, not at opening.
  for (int i = 1; i <= 200; ++i) many.push_back(Hit("/s/a.txt", std::to_string(i), std::string(100, 'x')));
  AddressList list = ListOf(many);
  list.SetCurrentAddressFile("/elsewhere/before.zkr");

  ScriptedMessages messages;
  // Answers are used in the order the questions come up, so the overwrite answer stands before the
  // append answer.
  messages.answers = {Answer::Yes, Answer::Yes};  // overwrite? / append?
  SaveDialogInput input{tree.Root(), "list", "new"};
  SaveDecision saved, appended;
  {
    // The block keeps the limit to the two saves; the checks after it run without it.
    zk::test::FileSizeLimit limit(4096);
    saved = SaveAddressFileAs(list, input, messages);
    appended = AppendAddressFile(list, input, messages);
  }
  EXPECT_EQ(saved.outcome, SaveDecision::Outcome::WriteFailed);
  EXPECT_EQ(appended.outcome, SaveDecision::Outcome::WriteFailed);
  EXPECT_FALSE(saved.closesDialog()) << "a failed save never closes as after a successful write";
  EXPECT_FALSE(appended.closesDialog());
  EXPECT_EQ(TempTree::ReadFile(file), old);
  EXPECT_EQ(list.CurrentAddressFile(), "/elsewhere/before.zkr");
  EXPECT_EQ(messages.Text(),
            "YesNo: 同名ﾌｧｲﾙが存在します。上書きしますか？ -> Yes\n"
            "Message: 書き込めません\n"
            "YesNo: ファイルに追加します。 -> Yes\n"
            "Message: 書き込めません\n");
  // The folder may hold one entry, list.zkr itself. A second entry would be a leftover of a failed
  // write.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tree.Root()), {}), 1)
      << "no temporary file is left";
}

TEST(AddressFileWrite, RewritesThroughASymbolicLink) {
  TempTree tree;
  // The 0x1A at the end makes the following append take the rewriting path, since new records must
  // take the marker's place to be readable.
  std::string real = tree.File("real/list.zkr", "/s/o.txt\to.txt\t1\t\t0000\t\r\nold\r\n\x1a");
  std::string link = tree.Path("list.zkr");
  std::filesystem::create_symlink(real, link);
  AddressList list = ListOf({MakeTitleRecord("t"), Hit("/s/a.txt", "5", "hit")});
  const std::string written = std::string(kTitleLine) + "t\r\n/s/a.txt\ta.txt\t5\t\t0309\t\r\nhit\r\n";
  // A rewrite, and the rewrite that an append over end-of-file markers makes, both land in
  // the file the link names; the link stays.
  ASSERT_TRUE(WriteAddressFile(list, link, AddressWriteMode::Append, TitleSource::FromList()));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  // The old record stays and the marker is gone, with the new records starting exactly where it
  // stood.
  EXPECT_EQ(TempTree::ReadFile(real), "/s/o.txt\to.txt\t1\t\t0000\t\r\nold\r\n" + written);
  ASSERT_TRUE(WriteAddressFile(list, link, AddressWriteMode::Rewrite, TitleSource::FromList()));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(TempTree::ReadFile(real), written);
}

TEST(AddressFileWrite, AppendRefusesASpecialFileWithoutWaitingOnIt) {
  TempTree tree;
  const std::string fifo = tree.Path("pipe.zkr");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  AddressList list = ListOf({MakeTitleRecord("t"), Hit("/s/a.txt", "5", "hit")});
  // The answer Yes to "append?" must end in "書き込めません", not in a wait for a reader
  // of the FIFO (the alarm ends a child that waits).
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child reports by exit code: 0 if the append was refused with the expected message, 1
  // otherwise. If it hangs, SIGALRM kills it after 10 seconds, which is no exit with code 0, so
  // the test fails instead of blocking. _Exit leaves at once, without running destructors or exit
  // handlers.
  EXPECT_EXIT(
      {
        ::alarm(10);
        ScriptedMessages messages;
        messages.answers = {Answer::Yes};
        SaveDecision d = AppendAddressFile(list, {tree.Root(), "pipe", "t"}, messages);
        bool refused = d.outcome == SaveDecision::Outcome::WriteFailed &&
                       messages.log.back() == "Message: 書き込めません";
        std::_Exit(refused ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// The reader and the next append must agree on where the whole records end. Otherwise an append
// could glue a new field line to half a text, or drop a record that the reader still accepts.
TEST(AddressFileWrite, ACutOffTailIsLeftOutByTheReaderAndGivesWayToTheNextAppend) {
  const std::string field = "/s/o.txt\to.txt\t1\t\t0000\t";
  const std::string whole = field + "\r\nold\r\n";
  struct Case {
    const char* name;
    std::string content;
    size_t wholeBytes;  // the bytes of the whole records at its start
    long long tailLine;  // where the reader finds the tail, 0: none
  };
  const Case cases[] = {
      {"whole records", whole, whole.size(), 0},
      {"text line without its line end", whole + field + "\r\nne", whole.size(), 3},
      {"text line with its CR alone", whole + field + "\r\nnew\r", whole.size(), 3},
      {"a lone LF does not end the last line", whole + field + "\r\nnew\n", whole.size(), 3},
      {"a field line without its text line", whole + field + "\r\n", whole.size(), 3},
      {"a field line cut off", whole + "/s/o.txt\to.", whole.size(), 3},
      {"cut off in the first record", field.substr(0, 5), 0, 1},
      {"a CR alone ends a line inside the file", field + "\rold\r\n", field.size() + 6, 0},
      {"end-of-file markers", whole + "\x1a\x1a", whole.size(), 0},
      {"bytes after an end-of-file marker", whole + "\x1a" + field + "\r\nhidden\r\n", whole.size(), 0},
      {"end-of-file marker after a field line", whole + field + "\x1a", whole.size(), 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempTree tree;
    std::string file = tree.File("list.zkr", c.content);
    AddressList old;
    LoadResult r = LoadAddressFile(old, file, false);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.tailLine, c.tailLine);
    // A tail is not an error: the load succeeds, and the notice carries the warning. End-of-file
    // markers give no notice, not even with bytes behind them.
    EXPECT_EQ(r.notice.empty(), c.tailLine == 0) << r.notice;
    if (c.tailLine > 0) {
      EXPECT_EQ(r.notice, file + ": " + std::to_string(c.tailLine) + kMsgCutOffTail);
      EXPECT_EQ(old.CurrentAddressFile(), file) << "a Save writes the whole records back";
    }
    // A case holds one whole record before its tail, except the one cut off in its first record,
    // which holds none.
    const int oldRecords = c.wholeBytes == 0 ? 0 : 1;
    EXPECT_EQ(r.records, oldRecords);

    AddressList list = ListOf({MakeTitleRecord("t"), Hit("/s/a.txt", "5", "hit")});
    ASSERT_TRUE(WriteAddressFile(list, file, AddressWriteMode::Append, TitleSource::FromList()));
    // The expected file is the whole records followed directly by the appended list. Tail, markers
    // and bytes behind a marker are gone, so the new records are not hidden behind a 0x1A.
    std::string expected = c.content.substr(0, c.wholeBytes);
    FormatAddressFile(list, AddressWriteMode::Append, TitleSource::FromList(),
                      [&](std::string_view bytes) { expected.append(bytes); });
    EXPECT_EQ(TempTree::ReadFile(file), expected);

    AddressList loaded;
    r = LoadAddressFile(loaded, file, false);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.notice, "") << "the tail is gone";
    // Loading must give the old whole record, if there was one, followed by the appended list in
    // its order.
    std::vector<AddressRecord> records = list.Records();
    if (oldRecords) records.insert(records.begin(), old.At(1));
    EXPECT_EQ(loaded.Records(), records);
  }

  // Taking the place of the markers rewrites the file: a failed write leaves it whole.
  TempTree tree;
  const std::string old = field + "\r\nold\r\n\x1a";
  std::string file = tree.File("list.zkr", old);
  std::vector<AddressRecord> many{MakeTitleRecord("t")};
  // 100 texts of 100 bytes exceed the 4096-byte limit, so this write fails after it has begun.
  for (int i = 1; i <= 100; ++i) many.push_back(Hit("/s/a.txt", std::to_string(i), std::string(100, 'x')));
  AddressList list = ListOf(many);
  {
    zk::test::FileSizeLimit limit(4096);
    EXPECT_FALSE(WriteAddressFile(list, file, AddressWriteMode::Append, TitleSource::FromList()));
  }
  EXPECT_EQ(TempTree::ReadFile(file), old);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tree.Root()), {}), 1);
}

// An append killed half-way leaves a torn record; the next append cuts it off before it
// looks at the file's end, so the file holds the old records and the new list, as if the
// killed append had never run.
TEST(AddressFileWrite, AppendAfterAKilledAppendWritesAsOntoTheOldFile) {
  TempTree tree;
  const std::string old = "/s/o.txt\to.txt\t1\t\t0000\t\r\nold\r\n";
  std::string file = tree.File("list.zkr", old);
  // This copy never sees the killed append. It gets the same later append and so serves as the
  // reference for the final bytes.
  std::string untouched = tree.File("copy.zkr", old);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // SIGKILL cannot be caught, so the writer's destructor does not run and nothing tidies up the
    // half-written record. Returning from the test body here would let the child go on as a second
    // test process.
    SafeFileWriter torn(file, SafeFileWriter::Mode::Append);
    torn.Write("/s/torn.txt\ttorn.txt\t7\t\t0000\t\r\npart of a te");
    torn.Write(std::string(1 << 16, 'x'));  // on disk
    ::raise(SIGKILL);
  }
  ::waitpid(child, nullptr, 0);
  // Guards the test itself: if the torn bytes had not reached the file, the comparison at the end
  // would pass without having tested the cut.
  ASSERT_NE(TempTree::ReadFile(file), old) << "the killed append left its torn record";
  AddressList list = ListOf({MakeTitleRecord("t"), Hit("/s/a.txt", "5", "hit")});
  ASSERT_TRUE(WriteAddressFile(list, file, AddressWriteMode::Append, TitleSource::FromList()));
  ASSERT_TRUE(WriteAddressFile(list, untouched, AddressWriteMode::Append, TitleSource::FromList()));
  EXPECT_EQ(TempTree::ReadFile(file), TempTree::ReadFile(untouched));
}

TEST(AddressFileLoad, ALineEndAcrossABlockBoundaryIsNoTail) {
  // The last CR ends the reader's first block: whether its LF follows is seen only after it.
  const std::string field = "/s/o.txt\to.txt\t1\t\t0000\t\r\n";
  const size_t block = TextLineReader::kBlockSize;
  for (bool lf : {true, false}) {
    SCOPED_TRACE(lf ? "CR LF" : "CR alone");
    TempTree tree;
    std::string content = field + std::string(block - field.size() - 1, 't') + "\r";
    if (lf) content += "\n";
    const std::string file = tree.File("edge.zkr", content);
    AddressList list;
    LoadResult r = LoadAddressFile(list, file, false);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.records, lf ? 1 : 0);
    EXPECT_EQ(r.tailLine, lf ? 0 : 1);
  }
}

TEST(AddressFileLoad, FieldLinesAndOddLineCounts) {
  struct Case { const char* name; std::string content; std::vector<AddressRecord> records; };
  // A field counts once its separator closes it, so an unclosed "0309" is lost. Without a TAB the
  // line is split at "/": "/s/a.txt/a.txt/3//0309/" gives an empty path, then "s", "a.txt",
  // "a.txt" as mark and "3" as range, and the rest is dropped. The reader does not shorten a long
  // mark; that happens on writing.
  const Case cases[] = {
      {"TAB field lines, mark and range",
       "/s/a.txt\ta.txt\t3\tm\t0309\t\r\nline " + kKanji + "\r\n",
       {{"/s/a.txt", "a.txt", "3", "line " + kKanji, "m", "0309"}}},
      {"older files separate at /",
       "C:\\s\\a.txt/a.txt/3/e/0102/\r\ntext/with/slashes\r\n",
       {{"C:\\s\\a.txt", "a.txt", "3", "text/with/slashes", "e", "0102"}}},
      {"a path with / in a field line without TAB is cut apart",
       "/s/a.txt/a.txt/3//0309/\r\nt\r\n",
       {{"", "s", "a.txt", "t", "a.txt", "3"}}},
      {"TABs without a trailing TAB lose the last field",
       "/s/a.txt\ta.txt\t3\tm\t0309\r\nt\r\n",
       {{"/s/a.txt", "a.txt", "3", "t", "m", ""}}},
      {"an empty text line",
       "/s/a.txt\ta.txt\t3\t\t0309\t\r\n\r\n",
       {{"/s/a.txt", "a.txt", "3", "", "", "0309"}}},
      {"a mark of three characters stays as read",
       "/s/a.txt\ta.txt\t3\tabc\t0309\t\r\nt\r\n",
       {{"/s/a.txt", "a.txt", "3", "t", "abc", "0309"}}},
      {"lone LF stays inside the text; 0x1A ends the file",
       "/s/a.txt\ta.txt\t3\t\t0309\t\r\none\ntwo\r\n\x1a/s/b.txt\tb.txt\t4\t\t0000\t\r\n",
       {{"/s/a.txt", "a.txt", "3", "one\ntwo", "", "0309"}}},
  };
  for (const auto& c : cases) {
    TempTree tree;
    std::string file = tree.File("in.zkr", c.content);
    AddressList list;
    LoadResult r = LoadAddressFile(list, file, false);
    ASSERT_TRUE(r.ok()) << c.name << ": " << r.error;
    EXPECT_EQ(list.Records(), c.records) << c.name;
  }
}

TEST(AddressFileLoad, ManyRecordsOfChangingSizeLoadAndSaveByteForByte) {
  // The reader makes room for the rest of a file after its first records; records much
  // shorter or longer after them must change nothing.
  for (bool growing : {true, false}) {
    SCOPED_TRACE(growing ? "short records first" : "long records first");
    TempTree tree;
    AddressList list = ListOf({MakeTitleRecord("t")});
    for (int i = 2; i <= 12000; ++i) {
      // When growing, records 2 to 5000 are short and the later ones long; otherwise it is the
      // other way round. Room estimated from the first records is thus far too small in one pass
      // and far too large in the other.
      const bool longOne = (i > 5000) == growing;
      list.Append(Hit("/s/" + std::string(longOne ? 200 : 1, 'p') + ".txt", std::to_string(i),
                      std::string(longOne ? 300 : 0, 'x') + kKanji, i % 3 ? "" : "m"));
    }
    const std::string file = tree.Path("big.zkr");
    ASSERT_TRUE(WriteAddressFile(list, file, AddressWriteMode::Rewrite, TitleSource::FromList()));
    AddressList back = ListOf({Hit("/x/old.txt", "1", "old")});
    ASSERT_TRUE(LoadAddressFile(back, file, true).ok());
    // The load appends behind the one old record, so the file's records stand one position higher
    // than in the list they came from.
    ASSERT_EQ(back.Count(), list.Count() + 1);
    // Whatever room was made while reading, the capacity ends up one above the count.
    EXPECT_EQ(back.Capacity(), back.Count() + 1);
    EXPECT_EQ(back.At(2), list.At(1));
    EXPECT_EQ(back.At(back.Count()), list.At(list.Count()));
    // Without appending, the old record goes and the positions match the written list again, so
    // saving once more must give the same bytes.
    ASSERT_TRUE(LoadAddressFile(back, file, false).ok());
    EXPECT_EQ(back.Records(), list.Records());
    const std::string again = tree.Path("again.zkr");
    ASSERT_TRUE(WriteAddressFile(back, again, AddressWriteMode::Rewrite, TitleSource::FromList()));
    EXPECT_EQ(TempTree::ReadFile(again), TempTree::ReadFile(file));
  }
}

TEST(AddressFileLoad, MalformedFieldLineKeepsTheRecordsBeforeIt) {
  TempTree tree;
  std::string file = tree.File("bad.zkr",
                               std::string(kTitleLine) + "t\r\n/s/a.txt\ta.txt\t3\t\t0309\t\r\nok\r\n"
                               "/s/b.txt\tb.txt\r\nlost\r\n/s/c.txt\tc.txt\t4\t\t0000\t\r\nlost too\r\n");
  // One old record with a current file set beforehand shows that a failed appending load keeps the
  // record but clears the file name.
  AddressList list = ListOf({Hit("/x/old.txt", "1", "old")});
  list.SetCurrentAddressFile("/x/old.zkr");
  LoadResult r = LoadAddressFile(list, file, true);
  EXPECT_EQ(r.status, LoadResult::Status::Malformed);
  EXPECT_EQ(r.failedLine, 5);
  EXPECT_NE(r.error.find(file), std::string::npos) << r.error;
  EXPECT_EQ(r.records, 2);
  // The old record and the 2 read before the bad line remain; they are not rolled back.
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Capacity(), 4) << "trimmed to the records read";
  EXPECT_EQ(list.At(3).Text, "ok");
  EXPECT_EQ(list.CurrentAddressFile(), "") << "a Save must not write the partial list anywhere";
}

TEST(AddressFileLoad, NamesThatAreNotAddressFilesArePassedOver) {
  TempTree tree;
  // The content is valid and the name alone rules this file out. The other two names have the
  // right extension but are a missing file and a folder.
  std::string text = tree.File("a.txt", "/s/a.txt\ta.txt\t3\t\t0309\t\r\nt\r\n");
  tree.Folder("folder.zkr");
  AddressList list = ListOf({Hit("/x/old.txt", "1", "old")});
  for (const std::string& name : {text, tree.Path("missing.zkr"), tree.Path("folder.zkr")}) {
    LoadResult r = LoadAddressFile(list, name, false);
    EXPECT_EQ(r.status, LoadResult::Status::NotLoaded) << name;
    EXPECT_EQ(list.At(1).Text, "old") << "the list is not reset: " << name;
  }
  // The extension is compared without regard to case and taken from the last path component, so
  // ".zkr" in a folder name does not count.
  EXPECT_TRUE(HasAddressFileExtension("/a.b/List.ZKR"));
  EXPECT_FALSE(HasAddressFileExtension("/a.zkr/list"));
}

TEST(AddressFileLoad, ChosenFilesReplaceThenAppend) {
  TempTree tree;
  auto make = [&](const std::string& name, const std::string& title) {
    return tree.File(name, std::string(kTitleLine) + title + "\r\n/s/" + name + "\t" + name +
                               "\t1\t\t0000\t\r\nt\r\n");
  };
  std::vector<std::string> files = {make("a.zkr", "A"), make("b.zkr", "B"), tree.File("c.txt"),
                                     make("d.zkr", "D")};
  ScriptedMessages messages;

  AddressList list = ListOf({Hit("/x/old.txt", "1", "old")});
  // With true, the first file replaces the list and the later ones append. c.txt is passed over
  // and not counted, which leaves 3 files of 2 records each, and D's title lands at position 5.
  ChosenFilesLoad load = LoadChosenAddressFiles(list, files, true, messages);
  EXPECT_EQ(load.filesRead, 3);
  EXPECT_EQ(load.saveEntry, ChosenFilesLoad::SaveEntry::Disable);
  EXPECT_EQ(list.Count(), 6);
  EXPECT_EQ(list.At(1).Text, "A");
  EXPECT_EQ(list.At(5).Text, "D") << "the title record of every appended file stays";
  EXPECT_EQ(list.CurrentAddressFile(), "") << "a Save must not write the merged list over d.zkr";

  // A single file that replaces the list is the case where list and file agree, so Save is enabled
  // and aimed at that file.
  load = LoadChosenAddressFiles(list, {files[1]}, true, messages);
  EXPECT_EQ(load.saveEntry, ChosenFilesLoad::SaveEntry::Enable);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.CurrentAddressFile(), files[1]);

  // Data Keep appends, but fills a blank list from position 1.
  load = LoadChosenAddressFiles(list, {files[0]}, false, messages);
  EXPECT_EQ(load.saveEntry, ChosenFilesLoad::SaveEntry::Disable);
  EXPECT_EQ(list.Count(), 4);
  EXPECT_EQ(list.CurrentAddressFile(), "");

  // A load that fails part-way leaves no target either.
  const std::string half = tree.File("half.zkr", "/s/h.txt\th.txt\t1\t\t0000\t\r\nh\r\nbad line\r\nx\r\n");
  // The first file loads completely and would have been a valid target; the failure in the second
  // still clears it.
  load = LoadChosenAddressFiles(list, {files[1], half}, true, messages);
  ASSERT_TRUE(load.failure.has_value());
  EXPECT_EQ(list.CurrentAddressFile(), "");
  AddressList blank;
  LoadChosenAddressFiles(blank, {files[0]}, false, messages);
  EXPECT_EQ(blank.Count(), 2);
  EXPECT_EQ(blank.At(1).Text, "A");
  // A malformed file is reported through load.failure and not as a message, so the log is still
  // empty after these loads.
  EXPECT_EQ(messages.Text(), "");

  // A file cut off part-way is read up to its tail, which is named once.
  const std::string cut = tree.File("cut.zkr", std::string(kTitleLine) + "C\r\n/s/c.txt\tc.t");
  load = LoadChosenAddressFiles(list, {cut, files[0]}, true, messages);
  EXPECT_EQ(load.filesRead, 2);
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(messages.Text(), "Message: " + cut + ": 3" + kMsgCutOffTail + "\n");
}

TEST(IsFieldLine, AbsolutePathAndFourRangeBytesBetweenTheLastTabs) {
  struct Case { const char* line; bool field; };
  const Case cases[] = {
      {"/s/a.txt\ta.txt\t3\t\t0309\t", true},
      {"C:\\s\\a.txt\ta.txt\t3\tm\t0309\t", true},
      {"s/a.txt\ta.txt\t3\t\t0309\t", false},   // relative path
      {"/s/a.txt\ta.txt\t3\t\t0309", false},    // no closing TAB
      {"/s/a.txt\ta.txt\t3\tm\t030\t", false},  // three range bytes
      {"1:\\a\ta\t3\t\t0309\t", false},         // not a drive letter
      {"/\t\t", false},
  };
  // Without the closing TAB, the last two TABs enclose an empty field instead of "0309", so that
  // line is refused even though the range is there.
  for (const auto& c : cases) EXPECT_EQ(IsFieldLine(c.line), c.field) << c.line;
}

TEST(AddressFileLoad, TitleIsTheSecondLineWithinABoundedRead) {
  TempTree tree;
  struct Case { const char* name; std::string content; std::string title; };
  const Case cases[] = {
      {"title record", std::string(kTitleLine) + "My title\r\n/s/a.txt\ta.txt\t1\t\t0000\t\r\nt\r\n",
       "My title"},
      {"first record is a hit: its text", "/s/a.txt\ta.txt\t1\t\t0000\t\r\nhit text\r\n", "hit text"},
      {"one line only", "just one line", ""},
      {"a first line longer than the read", std::string(kTitleReadBytes + 10, 'x') + "\r\nlate\r\n", ""},
  };
  // The first line is not checked for being a title record, so a hit's text can come back as the
  // title. When the bounded read ends inside the first line, the second is out of reach and the
  // title is empty.
  for (const auto& c : cases) {
    EXPECT_EQ(ReadAddressFileTitle(tree.File("t.zkr", c.content)), c.title) << c.name;
  }
  // A FIFO in the folder is not opened (opening it would wait for a writer).
  const std::string fifo = tree.Path("pipe.zkr");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(ReadAddressFileTitle(fifo), "");
}

TEST(ResolveAddressFileTarget, ExtensionBecomesZkr) {
  // The name is a std::string so that it can carry a NUL: built from a plain literal it would end
  // at "list" and pass as a valid name.
  struct Case { const char* folder; std::string name; std::optional<std::string> target; };
  const Case cases[] = {
      {"/d", "list", "/d/list.zkr"},
      {"/d/", "list.txt", "/d/list.zkr"},
      {"/d", "List.ZKR", "/d/List.ZKR"},
      {"/d.old", "list", "/d.old/list.zkr"},  // a dot in the folder is not an extension
      {"/d", "*.zkr", std::nullopt},          // the untouched name box
      {"/d", "../list", std::nullopt},        // a name never leads into another folder
      {"/d", "sub/list.zkr", std::nullopt},
      {"/d", std::string("list\0.txt", 9), std::nullopt},  // NUL would cut the name short
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ResolveAddressFileTarget(c.folder, c.name), c.target) << c.name;
    // The text export takes names by the same rule.
    EXPECT_EQ(ResolveTextFileTarget(c.folder, c.name).has_value(), c.target.has_value()) << c.name;
  }
  // A missing extension becomes ".txt", but one already given is kept. Address files differ here:
  // "list.txt" turns into "list.zkr".
  EXPECT_EQ(ResolveTextFileTarget("/d.old", "list"), "/d.old/list.txt");
  EXPECT_EQ(ResolveTextFileTarget("/d", "list.log"), "/d/list.log");
}

// One run of a save dialog: what is typed and answered, and the dialogue, outcome and file that
// must result.
struct SaveCase {
  const char* name;
  bool append;
  const char* nameBox;
  const char* titleBox;
  bool existing;                 // "list.zkr" exists beforehand
  std::deque<Answer> answers;
  const char* log;
  SaveDecision::Outcome outcome;
  const char* fileAfter;         // content of list.zkr afterwards; nullptr: no such file
};

TEST(SaveDecisions, QuestionsAndOutcomes) {
  using O = SaveDecision::Outcome;
  // These strings must outlive the table, because its rows keep pointers from c_str() into them.
  const std::string written = std::string(kTitleLine) + "T\r\n/s/a.txt\ta.txt\t5\t\t0309\t\r\nhit\r\n";
  const std::string untitled = std::string(kTitleLine) + "\r\n/s/a.txt\ta.txt\t5\t\t0309\t\r\nhit\r\n";
  const std::string old = "old\r\ntext\r\n";
  const std::string appended = old + written;
  // An empty name box ends quietly with Nothing, while a bad name or title gives a message and
  // keeps the dialog open. The title rows with an existing file log no overwrite or append
  // question, so the title is checked before that question is asked.
  const SaveCase cases[] = {
      {"empty name box", false, "", "T", false, {}, "", O::Nothing, nullptr},
      {"name with *", false, "*.zkr", "T", false, {}, "Message: ﾌｧｲﾙ名が不正です\n", O::StayOpen, nullptr},
      {"invalid place", false, "no/such/folder/x", "T", false, {}, "Message: ﾌｧｲﾙ名が不正です\n",
       O::StayOpen, nullptr},
      {"new file", false, "list", "T", false, {}, "", O::Rewritten, written.c_str()},
      {"no title, Yes", false, "list.txt", "", false, {Answer::Yes},
       "YesNo: タイトルなしでいいですか。 -> Yes\n", O::Rewritten, untitled.c_str()},
      {"no title, No", false, "list", "", false, {Answer::No},
       "YesNo: タイトルなしでいいですか。 -> No\n", O::StayOpen, nullptr},
      {"overwrite, No", false, "list", "T", true, {Answer::No},
       "YesNo: 同名ﾌｧｲﾙが存在します。上書きしますか？ -> No\n", O::StayOpen, old.c_str()},
      {"overwrite, Yes", false, "list", "T", true, {Answer::Yes},
       "YesNo: 同名ﾌｧｲﾙが存在します。上書きしますか？ -> Yes\n", O::Rewritten, written.c_str()},
      {"append to a new file", true, "list", "T", false, {}, "Message: ファイルが存在しません。\n",
       O::StayOpen, nullptr},
      {"append, No", true, "list", "T", true, {Answer::No}, "YesNo: ファイルに追加します。 -> No\n",
       O::StayOpen, old.c_str()},
      {"append, Yes", true, "list", "T", true, {Answer::Yes}, "YesNo: ファイルに追加します。 -> Yes\n",
       O::Appended, appended.c_str()},
      {"pasted line break in the title", false, "list", "T\r\nU", false, {},
       "Message: タイトルに改行は入れられません。\n", O::StayOpen, nullptr},
      {"pasted line break in the title, append", true, "list", "T\rU", true, {},
       "Message: タイトルに改行は入れられません。\n", O::StayOpen, old.c_str()},
      {"0x1A in the title", false, "list", "T\x1aU", true, {},
       "Message: タイトルに 0x1A (EOF) は入れられません。\n", O::StayOpen, old.c_str()},
  };
  for (const auto& c : cases) {
    TempTree tree;
    std::string file = tree.Path("list.zkr");
    if (c.existing) tree.File("list.zkr", old);
    AddressList list = ListOf({MakeTitleRecord(), Hit("/s/a.txt", "5", "hit")});
    // A recognisable name set beforehand shows who changes it: a rewrite makes the saved file
    // current, while an append or a cancelled save leaves "/before.zkr".
    list.SetCurrentAddressFile("/before.zkr");
    ScriptedMessages messages;
    messages.answers = c.answers;
    SaveDialogInput input{tree.Root(), c.nameBox, c.titleBox};
    SaveDecision d = c.append ? AppendAddressFile(list, input, messages)
                              : SaveAddressFileAs(list, input, messages);
    EXPECT_EQ(d.outcome, c.outcome) << c.name;
    EXPECT_EQ(messages.Text(), c.log) << c.name;
    if (c.fileAfter) {
      EXPECT_EQ(TempTree::ReadFile(file), c.fileAfter) << c.name;
    } else {
      EXPECT_FALSE(std::filesystem::exists(file)) << c.name;
    }
    EXPECT_EQ(list.CurrentAddressFile(), c.outcome == O::Rewritten ? file : "/before.zkr") << c.name;
    if (c.outcome == O::Rewritten) {
      // After a rewrite the list carries the typed title, including the empty one that was
      // confirmed with Yes.
      EXPECT_EQ(list.At(1).Text, c.titleBox) << c.name;
    }
  }
}

TEST(SaveDecisions, RecordsTheFormatCannotHoldAreNeverWritten) {
  struct Case {
    const char* name;
    AddressRecord record;
    bool storable;
  };
  // A CR or 0x1A would end a line or the file early, and a TAB would shift the fields. A TAB in a
  // text is harmless because that line is not split, and a lone LF does not end a line. The file
  // name case spells out its record so that the path stays storable.
  const Case cases[] = {
      {"CR in a path", Hit("/s/a\rb.txt", "5", "t"), false},
      {"0x1A in a file name", {"/s/a.txt", "a\x1a.txt", "5", "t", "", "0309"}, false},
      {"TAB in a path", Hit("/s/a\tb.txt", "5", "t"), false},
      {"CR in a mark", Hit("/s/a.txt", "5", "t", "\r"), false},
      {"0x1A in a text", Hit("/s/a.txt", "5", "t\x1a"), false},
      {"CR in a text", Hit("/s/a.txt", "5", "t\rx"), false},
      {"TAB in a text, LF in a path", Hit("/s/a\nb.txt", "5", "t\tx"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempTree tree;
    const std::string old = "old\r\n";
    std::string file = tree.File("list.zkr", old);
    AddressList list = ListOf({MakeTitleRecord("t"), Hit("/s/ok.txt", "1", "ok"), c.record});
    // The page Save writes to the current file, so without this it would return NotSaved before
    // looking at the records.
    list.SetCurrentAddressFile(file);
    EXPECT_EQ(FirstUnstorableRecord(list), c.storable ? std::nullopt : std::optional<int>(3));
    EXPECT_EQ(WriteAddressFile(list, file, AddressWriteMode::Rewrite, TitleSource::FromList()),
              c.storable);
    // A storable list has just replaced the file; the checks below are about refusals.
    if (c.storable) continue;
    EXPECT_EQ(TempTree::ReadFile(file), old);
    const std::string refused = "Message: " + UnstorableRecordMessage(3, c.record.Path) + "\n";
    EXPECT_TRUE(refused.ends_with("\n" + c.record.Path + "\n")) << "the message names the file";
    ScriptedMessages messages;
    EXPECT_EQ(SaveAddressFile(list, messages), PageSaveResult::WriteFailed);
    EXPECT_EQ(messages.Text(), refused);
    messages.log.clear();
    // The Yes is there in case the overwrite question comes up. The log must hold the refusal
    // alone, which shows that the records are checked before the question.
    messages.answers = {Answer::Yes};
    EXPECT_EQ(SaveAddressFileAs(list, {tree.Root(), "list", "T"}, messages).outcome,
              SaveDecision::Outcome::Nothing);
    EXPECT_EQ(messages.Text(), refused);
    EXPECT_EQ(TempTree::ReadFile(file), old);
  }
}

TEST(SaveDecisions, EmptyListIsNotSaved) {
  TempTree tree;
  AddressList list;
  ScriptedMessages messages;
  // Folder, name and title are all usable, so the empty list is what stops this save.
  SaveDecision d = SaveAddressFileAs(list, {tree.Root(), "list", "T"}, messages);
  EXPECT_EQ(d.outcome, SaveDecision::Outcome::Nothing);
  EXPECT_EQ(messages.Text(), "Message: まず，検索，抽出を実行してください\n");
  EXPECT_FALSE(std::filesystem::exists(tree.Path("list.zkr")));
}

TEST(PageSave, RewritesAnExistingCurrentFileWithTheListAsTitleSource) {
  TempTree tree;
  ScriptedMessages messages;
  AddressList list = ListOf({Hit("/s/a.txt", "5", "first")});
  // Without a current file there is nowhere to save, and a current file that has vanished is not
  // created anew. Both are reported by the return value alone, as the empty log at the end
  // confirms.
  EXPECT_EQ(SaveAddressFile(list, messages), PageSaveResult::NotSaved);

  list.SetCurrentAddressFile(tree.Path("gone.zkr"));
  EXPECT_EQ(SaveAddressFile(list, messages), PageSaveResult::NotSaved);
  EXPECT_FALSE(std::filesystem::exists(tree.Path("gone.zkr")));

  std::string file = tree.File("cur.zkr", "old\r\n");
  list.SetCurrentAddressFile(file);
  EXPECT_EQ(SaveAddressFile(list, messages), PageSaveResult::Saved);
  // The list has no title record, so the first hit's text serves as title and appears again in its
  // own record.
  EXPECT_EQ(TempTree::ReadFile(file),
            std::string(kTitleLine) + "first\r\n/s/a.txt\ta.txt\t5\t\t0309\t\r\nfirst\r\n");
  EXPECT_EQ(list.CurrentAddressFile(), file);
  EXPECT_EQ(messages.Text(), "");
}

}  // namespace
}  // namespace zk
