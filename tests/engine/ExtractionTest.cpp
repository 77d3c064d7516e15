/*
 * Runs StartExtraction from end to end on real files in a temporary folder and checks the rows
 * left in the address list, the callbacks made on the way and the returned outcome. One log object
 * stands in for the message, progress and report interfaces, so their relative order can be
 * compared as plain text. A test writes its files, builds a request with one thread and the
 * keyword "key" as defaults, changes the fields it is about and starts the run. The list, run
 * state and keyword histories belong to the fixture and carry over between the starts of one test.
 * Several tests take a one-thread run as the reference and require runs with workers to give the
 * same rows, report lines and messages in the same order.
 */
#include "engine/Extraction.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "addressdata/AddressFile.h"

namespace zk {
namespace {

namespace fs = std::filesystem;

// Every callback of a run as one line of text, in the order they came.
class RunLog : public MessageService, public ProgressSink, public ReportSink {
 public:
  // Shared by all three interfaces and guarded by no lock, so the tests rely on a run never making
  // two callbacks at the same time.
  std::vector<std::string> lines;
  // Switched off where the number of pumps is not what the test checks and would only fill the
  // log.
  bool logPumps = true;
  std::function<void(int)> onPump;  // called with the pump count
  // Counts over the life of the log: clearing the lines between two runs does not restart it, so a
  // hook that waits for a certain count suits a single run per log.
  int pumps = 0;

  void Message(const std::string& text) override { lines.push_back("Message: " + text); }
  Answer AskYesNo(const std::string& text) override {
    // The question is logged before the negative answer is given, so an unexpected one shows up
    // wherever the whole log is compared.
    lines.push_back("YesNo: " + text);
    return Answer::No;
  }
  Answer AskYesNoCancel(const std::string& text) override {
    lines.push_back("YesNoCancel: " + text);
    return Answer::Cancel;
  }
  void Warning(const std::string& text) override { lines.push_back("Warning: " + text); }
  // The only interaction that leaves no trace in the log; the caller gets a default-constructed
  // result.
  InputResult InputBox(const std::string&, const std::string&, const std::string&) override {
    return {};
  }
  void ShowBox(const std::string& message, bool cancellable) override {
    lines.push_back("ShowBox: " + message + (cancellable ? " (cancel)" : ""));
  }
  void HideBox() override { lines.push_back("HideBox"); }
  void StatusLine(const std::string& text) override { lines.push_back("Status:" + text); }
  void Pump() override {
    // Counted and logged before the hook runs, so the hook sees 1 on the first call and may throw
    // without losing the entry for its own pump.
    ++pumps;
    if (logPumps) lines.push_back("Pump");
    if (onPump) onPump(pumps);
  }
  void ReportLine(const std::string& line) override { lines.push_back("Report: " + line); }

  std::string Text() const {
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
  }
  // The lines that do not depend on timing: messages and report lines.
  std::string Outcomes() const {
    std::string out;
    // Warnings, questions, box and status lines are dropped along with the pumps. A test that must
    // rule those out has to compare Text() instead.
    for (const auto& l : lines)
      if (l.starts_with("Message: ") || l.starts_with("Report: ")) out += l + "\n";
    return out;
  }
};

// Gives each test its own folder, log, run state, histories and list. Within one test these are
// shared by all starts, so loops over cases clear the log themselves.
class ExtractionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep test processes that run side by side out of each
    // other's files.
    dir = fs::temp_directory_path() /
          ("zk-extract-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Leftovers of an aborted process with the same id would otherwise be found by the folder
    // searches.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Writes the lines, each closed by CR LF; returns the path.
  std::string Write(const std::string& name, const std::vector<std::string>& lines) {
    std::string bytes;
    for (const auto& l : lines) bytes += l + "\r\n";
    return WriteBytes(name, bytes);
  }
  std::string WriteBytes(const std::string& name, const std::string& bytes) {
    fs::path p = dir / name;
    // Lets a name hold folders, as in "Tree/Sub/c.txt", without the test creating them first.
    fs::create_directories(p.parent_path());
    // Binary mode keeps CR LF, lone LF and 0x1A exactly as given. The stream is a temporary, so
    // the file is flushed and closed at the end of this statement, before a run can open it.
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }
  // n lines; those whose number is listed hold the keyword "key".
  std::string WriteHits(const std::string& name, int n, const std::vector<int>& hitLines) {
    std::vector<std::string> lines;
    for (int i = 1; i <= n; ++i) {
      bool hit = std::find(hitLines.begin(), hitLines.end(), i) != hitLines.end();
      lines.push_back(hit ? "line " + std::to_string(i) + " key" : "line " + std::to_string(i));
    }
    return Write(name, lines);
  }

  ExtractionRequest Request(std::vector<std::string> files, std::vector<std::string> box = {"key"}) {
    ExtractionRequest r;
    r.Targets.FileMode = FileMode::F;
    r.Targets.Entries = std::move(files);
    r.KeywordBox = std::move(box);
    r.Jobs = 1;
    return r;
  }

  // Blocks until the run is over. The same log is passed for all three interfaces, which is what
  // puts messages, progress and report lines into one sequence.
  ExtractionOutcome Start(ExtractionRequest& r) {
    ExtractionServices services{log, log, log, state, histories};
    return StartExtraction(r, list, services);
  }

  // The records from position 2 on as "name:line:text:mark:range" (the path relative to dir).
  std::string Records() const {
    std::string out;
    // Row 1 holds the title record, so hits start at 2 and a list with n hits has a count of n +
    // 1.
    for (int p = 2; p <= list.Count(); ++p) {
      const AddressRecord& r = list.At(p);
      // The extra 1 drops the separator after the folder. Paths outside the test folder, such as
      // those taken over from an address data file, stay whole.
      std::string path = r.Path.starts_with(dir.string()) ? r.Path.substr(dir.string().size() + 1)
                                                          : r.Path;
      // Six cells joined by "|", for instance "a.txt|a.txt|2|ab KEY|t|0100": path, file name,
      // line, text, mark, and the range as two digits before and two after.
      out += path + "|" + r.FileName + "|" + r.Line + "|" + r.Text + "|" + r.Mark + "|" + r.Range +
             "\n";
    }
    return out;
  }

  fs::path dir;
  RunLog log;
  RunState state;
  KeywordHistories histories;
  AddressList list;
};

TEST_F(ExtractionTest, ContextRangesAndMarks) {
  struct Case {
    const char* name;
    std::vector<int> hitLines;
    int before, after;
    const char* expected;  // "line:range:mark" per record
  };
  const Case cases[] = {
      {"hit inside the previous after-range", {3, 5}, 3, 9, "3:0209:"},
      {"hit right after the after-range gets before 0", {10, 20}, 3, 9, "10:0309: 20:0009:t"},
      {"gap equal to before keeps it, marked", {10, 23}, 3, 9, "10:0309: 23:0309:t"},
      {"gap above before: no mark", {10, 24}, 3, 9, "10:0309: 24:0309:"},
      {"first hit on line 4 is marked", {4}, 3, 9, "4:0309:t"},
      {"first hit on line 2 is clipped, unmarked", {2}, 3, 9, "2:0109:"},
      {"hit on line 1 gets before 0", {1}, 3, 9, "1:0009:"},
      {"after 0 tests every line", {1, 2, 3}, 0, 0, "1:0000:t 2:0000:t 3:0000:t"},
      {"counts above 99 are clipped", {200}, 120, 150, "200:9999:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExtractionRequest r = Request({WriteHits("a.txt", 300, c.hitLines)});
    r.Before = c.before;
    r.After = c.after;
    ASSERT_EQ(Start(r).Status, ExtractionStatus::Found);
    std::string got;
    // The list is not reset between cases; the expected strings hold only the case's own hits, so
    // each run has to replace the rows of the one before.
    for (int p = 2; p <= list.Count(); ++p) {
      const AddressRecord& rec = list.At(p);
      got += (got.empty() ? "" : " ") + rec.Line + ":" + rec.Range + ":" + rec.Mark;
    }
    EXPECT_EQ(got, c.expected);
  }
}

TEST_F(ExtractionTest, WholeRunThroughTheSinks) {
  std::string a = Write("a.txt", {"no", "ab KEY", "x\x81\x40key"});
  std::string exe = Write("b.EXE", {"key"});
  std::string missing = (dir / "gone.txt").string();
  std::string c = Write("c.txt", {"nothing here"});
  // The program file comes before the missing one to show the difference: the first is passed over
  // without even a status line, the second is announced, gives an I/O message and no report line,
  // and the run goes on to the next file.
  ExtractionRequest r = Request({a, exe, missing, c}, {"", "key", "ab"});
  r.Report = true;
  r.Before = 1;
  r.After = 0;
  r.PlainLineLoop = true;  // progress points every 200 lines: none in these short files
  ExtractionOutcome o = Start(r);
  EXPECT_EQ(o.Status, ExtractionStatus::Found);
  EXPECT_EQ(o.Hits, 2);
  EXPECT_TRUE(o.ShowFirstHitContext);
  EXPECT_EQ(log.Text(),
            "Report: \n"
            "ShowBox: 抽出中です。 (cancel)\n"
            "Status: 検索中  " + a + "\n"
            "Report: " + a + "\t( 2 )\n"
            "Status: 検索中  " + missing + "\n"
            "Message: エラーが発生しました。(I/O)\n" + missing + "\n"
            "Status: 検索中  " + c + "\n"
            "Report: " + c + "\t( 0 )\n"
            "HideBox\n");
  EXPECT_EQ(Records(),
            "a.txt|a.txt|2|ab KEY|t|0100\n"
            "a.txt|a.txt|3|x\x81\x40key|t|0000\n");
  const AddressRecord& title = list.At(1);
  EXPECT_EQ(title, MakeTitleRecord());
  // CP932, like every cell.
  EXPECT_EQ(list.StatusCell(), "     < 2 \x8c\xc2\x82\xcc\x95\xb6\x8e\x9a\x97\xf1\x82\xaa\x8c\xa9\x82\xc2\x82\xa9\x82\xe8\x82\xdc\x82\xb5\x82\xbd >");
  EXPECT_EQ(list.Current(), 2);
  EXPECT_EQ(state.CurrentSearchFile(), "");
  EXPECT_EQ(state.CurrentOperation(), "P1ExtractButton");
  // The empty keyword line is not remembered, and of the others the one lower in the box ends up
  // in front.
  EXPECT_EQ(histories.Normal.Entries(), (std::vector<std::string>{"ab", "key"}));
}

TEST_F(ExtractionTest, ExtensionChecks) {
  struct Case {
    const char* mask;
    const char* file;
    bool searched;
  };
  // Letter case does not matter on either side, but the extension must agree in full: "*.htm" does
  // not take p.html, nor "*.txt" a.txt1. Under "*.*" a file without an extension is searched,
  // while .EXE and .dll are left out and .exe1 is not.
  const Case cases[] = {
      {"*.*", "x.EXE", false},      {"*.*", "x.dll", false},    {"*.*", "noext", true},
      {"*.txt", "a.doc", false},    {"*.txt", "a.TXT", true},   {"*.TXT", "a.txt", true},
      {"nodot", "a.txt", false},    {"*.c;*.h", "y.h", true},   {"*.c;*.h", "z.cpp", false},
      {"*.html", "p.htm", false},   {"*.html", "p.html", true}, {"*.htm", "p.html", false},
      {"*.htm", "p.HTM", true},     {"*.json", "a.json", true}, {"*.java", "A.Java", true},
      {"*.txt|x", "a.txt", true},   {"*.txt", "a.txt1", false}, {"*.*", "x.exe1", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mask) + " " + c.file);
    log.lines.clear();
    ExtractionRequest r = Request({Write(c.file, {"key"})});
    r.Targets.FilterMask = c.mask;
    r.Report = true;
    Start(r);
    bool reported = log.Text().find("\t( 1 )") != std::string::npos;
    EXPECT_EQ(reported, c.searched);
    // A count of 2 is the title and one hit. The list still holds the previous case's rows at the
    // start, so a skipped file also shows that these were cleared.
    EXPECT_EQ(list.Count() == 2, c.searched);
  }
}

TEST_F(ExtractionTest, CancelIsSeenInsideALongLine) {
  // Ten alternatives that each search the rest of a 4 MB line from every start: the match
  // takes far longer than the run may wait after "中断".
  std::string slow = "a[$/";
  for (int k = 0; k < 10; ++k) slow += std::string(k ? "//" : "") + "[?*]a[n]";
  slow += "/]b";
  // The same file is listed twice, so with two jobs there is work for both workers when the cancel
  // comes.
  const std::string file = WriteBytes("long.txt", std::string(1 << 22, 'a') + "1\r\n");
  for (int jobs : {1, 2}) {
    SCOPED_TRACE(jobs);
    ExtractionRequest r = Request({file, file}, {slow});
    r.Options.Mode = SearchMode::RCTEx;
    r.Jobs = jobs;
    // The flag is set from a second thread because the run occupies this one. The delay lets the
    // search get into the long line first, so that the cancel has to be noticed inside a line and
    // not between two.
    std::thread canceller([this] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      state.CancelRequested = true;
    });
    const auto start = std::chrono::steady_clock::now();
    ExtractionOutcome outcome = Start(r);
    // Destroying a std::thread that is still joinable ends the program, so it is joined in each
    // round before it goes out of scope.
    canceller.join();
    EXPECT_TRUE(outcome.Cancelled);
    EXPECT_EQ(outcome.Hits, 0);
    // The limit covers the whole run including the 200 ms wait, and is wide enough for slow
    // machines while far below the time an uninterrupted match would take.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  }
}

TEST_F(ExtractionTest, LineShapes) {
  // A lone LF stays in the line; a byte 0x01 stays in the text; 0x1A ends the file.
  std::string f = WriteBytes("a.txt", "one\ntwo key\r\nthr\x01 key\r\nfour\x1a key\r\n");
  ExtractionRequest r = Request({f});
  r.After = 0;
  Start(r);
  EXPECT_EQ(Records(),
            "a.txt|a.txt|1|one\ntwo key||0000\n"
            "a.txt|a.txt|2|thr\x01 key||0100\n");
}

TEST_F(ExtractionTest, AddressDataFileReproducesRecords) {
  std::string src = "/data/src.txt";
  // Each record takes two lines: tab-separated cells, then the text. The first pair is the title
  // and is not a candidate, although its text contains the keyword.
  std::string zkr = Write("list.zkr", {
                                          "Title\tTitle\t1\t\t0000\t",
                                          "key title",
                                          src + "\tsrc.txt\t12\tm\t0309\t",
                                          "a key line",
                                          src + "\tsrc.txt\t40\t\t0000\t",
                                          "no match",
                                          "C:\\win\\k.txt\tk.txt\t7\t\t0102\t",
                                          "key again",
                                          "relative/key.txt\tkey.txt\t1\t\t0000\t",
                                          "key without an absolute path",
                                      });
  ExtractionRequest r = Request({zkr});
  r.Report = true;
  Start(r);
  // A matching record comes back with the path, line, mark and range stored in the file, not those
  // of list.zkr. Drive-letter paths count as absolute; the record with a relative path is dropped,
  // so the report count is 2 and not 3.
  EXPECT_EQ(Records(),
            "/data/src.txt|src.txt|12|a key line|m|0309\n"
            "C:\\win\\k.txt|k.txt|7|key again||0102\n");
  EXPECT_NE(log.Text().find("\t( 2 )"), std::string::npos);
}

TEST_F(ExtractionTest, PathsARecordCannotHoldAreReportedAndSkipped) {
  // Real files whose names (or folder names) hold the bytes that break a saved list.
  std::string good = Write("good.txt", {"key 1"});
  std::string cr = Write("c\rr.txt", {"key 2"});
  std::string tab = Write("t\tab/in.txt", {"key 3"});
  std::string eof = Write("e\x1a.txt", {"key 4"});
  std::string lf = Write("l\nf.txt", {"key 5"});
  // The extension check comes first: this name also holds a CR, yet no message is expected for it.
  std::string exe = Write("x\r.exe", {"key 6"});
  // An address data file may have such a name itself, because the rows it yields carry the paths
  // stored inside it.
  std::string zkr = Write("z\r.zkr", {"Title\tTitle\t1\t\t0000\t", "t", "/s/a.txt\ta.txt\t4\t\t0309\t",
                                      "key 7"});
  for (int jobs : {1, 3}) {
    SCOPED_TRACE(jobs);
    log.lines.clear();
    ExtractionRequest r = Request({cr, good, tab, exe, eof, lf, zkr});
    r.Report = true;
    r.Jobs = jobs;
    EXPECT_EQ(Start(r).Status, ExtractionStatus::Found);
    const std::string skipped =
        "Message: ファイル名に改行、TAB または 0x1A が含まれているため、このファイルは検索しません。\n";
    // The messages stand in the order of the request between the report lines of the searched
    // files, with three workers just as with one.
    EXPECT_EQ(log.Outcomes(), "Report: \n" + skipped + cr + "\nReport: " + good + "\t( 1 )\n" +
                                  skipped + tab + "\n" + skipped + eof + "\n" + skipped + lf +
                                  "\nReport: " + zkr + "\t( 1 )\n");
    EXPECT_EQ(Records(), "good.txt|good.txt|1|key 1||0009\n"
                         "/s/a.txt|a.txt|4|key 7||0309\n");
    EXPECT_FALSE(FirstUnstorableRecord(list).has_value());
  }
}

TEST_F(ExtractionTest, EveryByteInAFileNameIsSavedAndReadBackOrReportedOnce) {
  // One file per byte value; "/" cannot stand in a name.
  std::vector<std::string> refused;
  // Zero is left out because it ends a file name. The test needs a file system that takes any
  // other byte and keeps "nA.txt" and "na.txt" apart, or fewer files would exist than are counted
  // below.
  for (int b = 1; b <= 255; ++b) {
    if (b == '/') continue;
    const std::string name = "n" + std::string(1, static_cast<char>(b)) + ".txt";
    const std::string path = Write("all/" + name, {"key " + std::to_string(b)});
    // Collected in ascending byte order, TAB, LF, CR, 0x1A, which is also the order in which the
    // messages are expected.
    if (b == '\t' || b == '\r' || b == '\n' || b == 0x1a) refused.push_back(path);
  }
  ExtractionRequest r = Request({(dir / "all").string()});
  r.Targets.FileMode = FileMode::D1;
  r.After = 0;
  ASSERT_EQ(Start(r).Status, ExtractionStatus::Found);
  // The title, plus 254 files (255 values without "/"), less the four refused names: 251 rows.
  EXPECT_EQ(list.Count(), 1 + 254 - 4);
  std::string expected;
  for (const std::string& path : refused)
    expected += "Message: ファイル名に改行、TAB または 0x1A が含まれているため、このファイルは検索しません。\n" +
                path + "\n";
  EXPECT_EQ(log.Outcomes(), expected);

  const std::string saved = (dir / "saved.zkr").string();
  ASSERT_TRUE(WriteAddressFile(list, saved, AddressWriteMode::Rewrite, TitleSource::Typed("all")));
  AddressList back;
  LoadResult loaded = LoadAddressFile(back, saved, false);
  ASSERT_TRUE(loaded.ok()) << loaded.error;
  EXPECT_EQ(loaded.notice, "");
  // Compares whole records, so a byte altered on the way out or back in fails here even when the
  // number of rows agrees.
  EXPECT_EQ(back.Records(), list.Records());
}

TEST_F(ExtractionTest, StartChecks) {
  struct Case {
    const char* name;
    std::function<void(ExtractionRequest&)> change;
    const char* messages;
  };
  std::string emptyFolder = (dir / "empty").string();
  fs::create_directories(emptyFolder);
  // Each change spoils one field of a request that is otherwise valid. An empty filter is refused
  // without a message, the other three cases with one each.
  const Case cases[] = {
      {"no entries", [](ExtractionRequest& r) { r.Targets.Entries.clear(); },
       "Message: 検索対象が選択されていません。\n"},
      {"keyword box without lines", [](ExtractionRequest& r) { r.KeywordBox.clear(); },
       "Message: 検索文字を，入力してください\n"},
      {"empty filter", [](ExtractionRequest& r) { r.Targets.FilterMask.clear(); }, ""},
      {"no file in the folder",
       [&](ExtractionRequest& r) {
         r.Targets.FileMode = FileMode::D1;
         r.Targets.Entries = {emptyFolder};
       },
       "Message: 該当ファイルがありません。\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.lines.clear();
    list.ResetToEmpty();
    // A refused start must leave the list as it was; the title text "kept" is the witness for
    // that, checked after each case.
    list.Store(1, MakeTitleRecord("kept"));
    ExtractionRequest r = Request({Write("a.txt", {"key"})});
    c.change(r);
    EXPECT_EQ(Start(r).Status, ExtractionStatus::Refused);
    EXPECT_EQ(log.Text(), c.messages);
    EXPECT_EQ(list.At(1).Text, "kept");
  }
  // Another long operation is running: refused without a word.
  auto other = state.Begin();
  log.lines.clear();
  ExtractionRequest r = Request({Write("a.txt", {"key"})});
  EXPECT_EQ(Start(r).Status, ExtractionStatus::Refused);
  EXPECT_EQ(log.Text(), "");
}

TEST_F(ExtractionTest, NothingToSearchOrNothingFound) {
  // Two empty lines are not the same as a box without lines: the start is accepted and the list is
  // reset to a fresh title before the run finds that it has no keyword.
  ExtractionRequest r = Request({Write("a.txt", {"text"})}, {"", ""});
  EXPECT_EQ(Start(r).Status, ExtractionStatus::NoKeywords);
  EXPECT_EQ(log.Outcomes(), "Message: 検索文字を入力してください。\n");
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.At(1), MakeTitleRecord());

  log.lines.clear();
  // The same request is used again with only the keywords changed. A run that finds nothing leaves
  // the list empty, without even the title row.
  r.KeywordBox = {"absent"};
  EXPECT_EQ(Start(r).Status, ExtractionStatus::NotFound);
  EXPECT_EQ(log.Outcomes(), "Message: 見つかりませんでした\n");
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(state.CurrentSearchFile(), "");
}

TEST_F(ExtractionTest, FolderModeResolvesAndKeepsSpelling) {
  Write("Tree/B.txt", {"key b"});
  Write("Tree/a.txt", {"key a"});
  Write("Tree/Sub/c.txt", {"key c"});
  Write("Tree/d.log", {"key d"});
  // The slash at the end of the folder must not appear twice in the recorded paths.
  ExtractionRequest r = Request({(dir / "Tree").string() + "/"});
  r.Targets.FileMode = FileMode::DPlus;
  r.Targets.FilterMask = "*.txt";
  Start(r);
  // "a.txt" stands before "B.txt", so the order ignores case; by byte value "B" would come first.
  // The .log file is kept out by the mask, and names keep the case they have on disk.
  EXPECT_EQ(Records(),
            "Tree/a.txt|a.txt|1|key a||0009\n"
            "Tree/B.txt|B.txt|1|key b||0009\n"
            "Tree/Sub/c.txt|c.txt|1|key c||0009\n");
}

TEST_F(ExtractionTest, KeywordHistory) {
  histories.Normal.SetEntries({"Alpha", "beta"});
  std::vector<std::string> box;
  for (int i = 0; i < 30; ++i) box.push_back("k" + std::to_string(i));
  box.push_back("ALPHA");           // present, other case
  box.push_back("\x82\x60");        // full-width A
  box.push_back("\x82\x81");        // full-width a: present after folding
  ExtractionRequest r = Request({Write("a.txt", {"x"})}, box);
  Start(r);
  // Newest first, cut to 25: the full-width A, then k29 down to k6, which are 24 entries. If
  // "ALPHA" had been added it would stand second, so the check for duplicates must still see the
  // old "Alpha", although 30 newer keywords push it off the end.
  const auto& e = histories.Normal.Entries();
  ASSERT_EQ(e.size(), 25u);
  EXPECT_EQ(e[0], "\x82\x60");
  EXPECT_EQ(e[1], "k29");
  EXPECT_EQ(e[24], "k6");
  // The run used the normal search mode, so the other mode's history must not receive the
  // keywords.
  EXPECT_TRUE(histories.Rctex.Entries().empty());
}

// The row limit, worked out from the growth by 100 and the batching of pending hits: the run
// stops after the line where the capacity passes 10,001, or after the first line of a file
// begun once it has passed.
TEST_F(ExtractionTest, RowLimitStopsTheRunExactly) {
  struct Case {
    const char* name;
    int firstFileLines;
    int hits;
    const char* reports;  // report counts of the files after the first
  };
  // In the second case 9,899 hits come from the first file, 2 from b.txt and 1 from the first line
  // of c.txt, together 9,902. In the third the first file gives 9,905 and b.txt is left after its
  // first line, "no", so it reports 0 and c.txt is not reported.
  const Case cases[] = {
      {"limit passed inside one big file", 10500, 9912, ""},
      {"limit passed at the end of a file: the next gets its first line", 9899, 9902, "2 1 "},
      {"limit passed inside the second file's first line", 9905, 9905, "0 "},
  };
  std::string second = Write("b.txt", {"no", "key", "key"});
  std::string third = Write("c.txt", {"key", "key", "key"});
  for (int jobs : {1, 3}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " jobs " + std::to_string(jobs));
      log.lines.clear();
      std::vector<int> all(c.firstFileLines);
      for (int i = 0; i < c.firstFileLines; ++i) all[i] = i + 1;
      ExtractionRequest r =
          Request({WriteHits("a" + std::to_string(c.firstFileLines) + ".txt", c.firstFileLines, all),
                   second, third});
      r.After = 0;
      r.Report = true;
      r.Jobs = jobs;
      ExtractionOutcome o = Start(r);
      EXPECT_EQ(o.Hits, c.hits);
      EXPECT_TRUE(o.RowLimitReached);
      // The title row comes on top of the hits.
      EXPECT_EQ(list.Count(), c.hits + 1);
      const std::string notice = "Report: " + RowLimitNotice(c.hits);
      std::string reports;
      // Leaves out the blank opening line, the closing notice and the first file, whose name
      // starts with "a". From "( 2 )" it cuts out the text between the brackets, giving "2 ".
      for (const auto& l : log.lines)
        if (l.starts_with("Report: ") && l.find("/a") == std::string::npos && l != "Report: " &&
            l != notice)
          reports += l.substr(l.find("( ") + 2, l.find(" )") - l.find("( ") - 2) + " ";
      EXPECT_EQ(reports, c.reports);
      // The cut is said: the last report line and the StatusCell give the count kept.
      EXPECT_EQ(log.lines.back(), notice);
      EXPECT_EQ(list.StatusCell(), RowLimitStatusText(c.hits));
      EXPECT_EQ(log.Outcomes().find("Message"), std::string::npos);
    }
  }
}

TEST_F(ExtractionTest, CancelKeepsEveryHitSoFar) {
  // 30 hits in the first 600 lines, pumps every 20 lines; cancel at the third pump (line 60).
  std::vector<int> hitLines;
  for (int i = 1; i <= 1000; i += 20) hitLines.push_back(i);
  std::string a = WriteHits("a.txt", 1000, hitLines);
  std::string b = WriteHits("b.txt", 10, {1});
  ExtractionRequest r = Request({a, b});
  r.SpeedInterval = 20;
  r.After = 0;
  r.Report = true;
  r.PlainLineLoop = true;
  log.logPumps = false;
  log.onPump = [&](int n) {
    if (n == 3) state.CancelRequested = true;
  };
  ExtractionOutcome o = Start(r);
  EXPECT_TRUE(o.Cancelled);
  EXPECT_FALSE(o.RowLimitReached);
  EXPECT_EQ(o.Hits, 3);  // lines 1, 21, 41; the second file is never read
  EXPECT_EQ(list.Count(), 4);
  // The file in which the run was cancelled still gets its report line, with the hits up to that
  // point.
  EXPECT_EQ(log.Outcomes(), "Report: \nReport: " + a + "\t( 3 )\n");
}

TEST_F(ExtractionTest, StatusLineNamesTheFileTheRunWaitsFor) {
  // With workers the status line must name a file when it is taken up, as on one thread: the
  // progress points while the run waits for a big file come after its name, not before.
  std::string a = Write("a.txt", {"line 1 keys", "line 2", "line 3"});
  // Every filler line holds the first three and the last three characters of "keys" apart,
  // so that whatever the scan looks for stands in it and each line is tested: the big file
  // then takes more than one progress interval in an optimised build too.
  const std::string filler = "a line with key and eys\r\n";
  std::string bigText;
  bigText.reserve((8u << 20) + filler.size());
  while (bigText.size() < (8u << 20)) bigText += filler;
  std::string big = WriteBytes("big.txt", bigText + "keys\r\n");
  std::string c = Write("c.txt", {"line 1", "line 2 keys", "line 3"});
  ExtractionRequest r = Request({a, big, c}, {"keys"});
  r.Jobs = 2;
  r.SpeedInterval = 20;  // a progress point every 10 ms
  log.logPumps = true;
  ASSERT_EQ(Start(r).Status, ExtractionStatus::Found);
  // The title and one hit from each of the three files; the only full "keys" in the big file is on
  // its last line.
  EXPECT_EQ(list.Count(), 4);
  // Gives the number of log lines when the text is absent, not -1.
  const auto at = [&](const std::string& path) {
    return std::find(log.lines.begin(), log.lines.end(), "Status: 検索中  " + path) - log.lines.begin();
  };
  // The three comparisons together also prove that every status line exists: the largest index
  // lies below the number of lines, and the other two lie below it.
  ASSERT_LT(at(a), at(big));
  ASSERT_LT(at(big), at(c));
  ASSERT_LT(at(c), static_cast<std::ptrdiff_t>(log.lines.size()));
  // Looks for a pump only between the status line of the big file and that of the next one, which
  // is where the wait for the big file belongs.
  EXPECT_NE(std::find(log.lines.begin() + at(big), log.lines.begin() + at(c), "Pump"),
            log.lines.begin() + at(c))
      << log.Text();
}

TEST_F(ExtractionTest, CancelAtAProgressPointOfTheFastPath) {
  for (int jobs : {1, 4}) {
    SCOPED_TRACE(jobs);
    log.lines.clear();
    std::vector<std::string> files;
    for (int f = 0; f < 30; ++f) files.push_back(WriteHits("f" + std::to_string(f) + ".txt", 50, {7}));
    ExtractionRequest r = Request(files);
    r.Jobs = jobs;
    log.logPumps = false;
    // Cancels at the first pump, whichever point of the run that is; the count is ignored.
    log.onPump = [&](int) { state.CancelRequested = true; };
    ExtractionOutcome o = Start(r);
    EXPECT_TRUE(o.Cancelled);
    if (jobs == 1) {
      // One thread pumps after every block: the first file is searched, the rest is not.
      EXPECT_EQ(o.Hits, 1);
    } else {
      // With workers the first progress point comes before any file is read.
      EXPECT_EQ(o.Hits, 0);
    }
    // The hits kept are those of the first files, in order.
    for (int p = 2; p <= list.Count(); ++p) EXPECT_EQ(list.At(p).FileName, "f" + std::to_string(p - 2) + ".txt");
  }
}

TEST_F(ExtractionTest, ErrorLeavesTheRunKeepingRecords) {
  std::vector<int> hitLines;
  for (int i = 1; i <= 100; ++i) hitLines.push_back(i);
  ExtractionRequest r = Request({WriteHits("a.txt", 100, hitLines)});
  r.SpeedInterval = 20;
  r.After = 0;
  r.PlainLineLoop = true;
  log.logPumps = false;
  log.onPump = [](int n) {
    if (n == 2) throw std::runtime_error("broken");
  };
  ExtractionOutcome o = Start(r);
  EXPECT_EQ(o.Status, ExtractionStatus::Failed);
  EXPECT_EQ(log.Outcomes(), "Message: 抽出を続行できません。中断します。\n");
  EXPECT_EQ(list.Count(), 41);  // title and the 40 hits found before the failure
  EXPECT_EQ(list.At(41).Line, "40");
  EXPECT_EQ(state.CurrentSearchFile(), "");
  // After a failure the run state has to be free again, or the next start would be refused.
  EXPECT_FALSE(state.Busy());
}

// Every way out of a run hides the progress box once, with CurrentSearchFile already empty,
// before the run's closing message.
TEST_F(ExtractionTest, EveryWayOutHidesTheBoxWithTheFileForgotten) {
  // A log that also notes which file the run state names at the moment the box is hidden. It holds
  // the state by reference, because the value changes during the run.
  class BoxWatch : public RunLog {
   public:
    explicit BoxWatch(const RunState& s) : state_(s) {}
    void HideBox() override { lines.push_back("HideBox [" + state_.CurrentSearchFile() + "]"); }
    // Status, report and pump lines are left out, so that one expected string fits all cases apart
    // from the closing message.
    std::string Box() const {
      std::string out;
      for (const auto& l : lines)
        if (l.starts_with("ShowBox") || l.starts_with("HideBox") || l.starts_with("Message"))
          out += l + "\n";
      return out;
    }

   private:
    const RunState& state_;
  };
  std::string a = WriteHits("a.txt", 100, {5, 50});
  struct Case {
    const char* name;
    std::vector<std::string> box;
    SearchMode mode;
    int jobs;
    bool failAtSecondPump;
    ExtractionStatus status;
    const char* closing;  // the message after the box, if any
  };
  const Case cases[] = {
      {"only empty keyword lines", {""}, SearchMode::Normal, 1, false, ExtractionStatus::NoKeywords,
       "Message: 検索文字を入力してください。\n"},
      {"nothing found", {"absent"}, SearchMode::Normal, 1, false, ExtractionStatus::NotFound,
       "Message: 見つかりませんでした\n"},
      {"hits found", {"key"}, SearchMode::Normal, 1, false, ExtractionStatus::Found, ""},
      {"an error at a progress point", {"key"}, SearchMode::Normal, 1, true,
       ExtractionStatus::Failed, "Message: 抽出を続行できません。中断します。\n"},
      {"an error on a worker", {"[#]"}, SearchMode::RCTEx, 3, false, ExtractionStatus::Failed,
       "Message: 抽出を続行できません。中断します。\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoxWatch watch(state);
    if (c.failAtSecondPump) {
      watch.onPump = [](int n) {
        if (n == 2) throw std::runtime_error("broken");
      };
    }
    ExtractionRequest r = Request({a, a, a}, c.box);
    r.Options.Mode = c.mode;
    r.Jobs = c.jobs;
    r.SpeedInterval = 20;
    r.PlainLineLoop = true;
    ExtractionServices services{watch, watch, watch, state, histories};
    EXPECT_EQ(StartExtraction(r, list, services).Status, c.status);
    // The brackets must be empty in every case, including both failures, and the closing message
    // must come after the box is hidden.
    EXPECT_EQ(watch.Box(), std::string("ShowBox: 抽出中です。 (cancel)\nHideBox []\n") + c.closing);
    EXPECT_EQ(state.CurrentSearchFile(), "");
  }
}

// A pattern that cannot be evaluated on a non-empty line ends the run there; the hits of the
// file found before that line stay, with workers as on one thread.
TEST_F(ExtractionTest, ErrorInsideAFileKeepsItsEarlierHits) {
  std::string a = Write("a.txt", {"x1", "", "x3", "stop here", "x5"});
  std::string b = Write("b.txt", {"x"});
  for (int jobs : {1, 3}) {
    SCOPED_TRACE(jobs);
    log.lines.clear();
    ExtractionRequest r = Request({a, b}, {"x", "[#]"});
    r.Options.Mode = SearchMode::RCTEx;
    r.After = 0;
    r.Report = true;
    r.Jobs = jobs;
    EXPECT_EQ(Start(r).Status, ExtractionStatus::Failed);
    EXPECT_EQ(Records(), "a.txt|a.txt|1|x1||0000\na.txt|a.txt|3|x3||0200\n");
    // The file in which the error occurred gets no report line, although its two hits stay in the
    // list.
    EXPECT_EQ(log.Outcomes(), "Report: \nMessage: 抽出を続行できません。中断します。\n");
  }
}

// With several threads a folder is read while it is walked: the list, the report and the
// messages are those of one thread, also where the row limit or a missing target ends the run.
TEST_F(ExtractionTest, AFolderReadWhileWalkedGivesTheOneThreadRun) {
  int n = 0;
  // Each file gets its own number in the first line, so rows put in the wrong order differ in text
  // as well as in path. Every third file has a further hit in upper case.
  auto hits = [&](const std::string& name) {
    ++n;
    Write(name, {"key " + std::to_string(n), "none", n % 3 == 0 ? "KEY" : "x", "key"});
  };
  // Names chosen to make the order hard: folders and files that differ only in case, the file "Ab"
  // beside the folder "ab", and "a.txt", "a0.txt" and "a b" around the folder "a", whose separator
  // sorts between "." and "0". The name with a TAB adds a message in the middle of the walk. A
  // case-sensitive file system is needed.
  for (const char* name :
       {"W/Ab", "W/a.txt", "W/a0.txt", "W/a b/x.txt", "W/a/x.txt", "W/A/y.txt", "W/a/Y.txt",
        "W/A/Z/q.txt", "W/a/z/p.txt", "W/ab/c.txt", "W/B.TXT", "W/b.txt", "W/t\tab.txt", "W/p.bin",
        "W/s/t/u/v.txt", "W/s/t/w.txt", "W/\x82\xa0.txt"})
    hits(name);
  for (int i = 0; i < 40; ++i) hits("W/m/f" + std::to_string(i) + ".txt");
  Write("W/s/list.zkr", {"Title\tTitle\t1\t\t0000\t", "key title", "/s/a.txt\ta.txt\t4\t\t0309\t",
                         "a key"});
  std::vector<int> all(10500);
  for (int i = 0; i < 10500; ++i) all[i] = i + 1;
  WriteHits("L/a.txt", 10500, all);
  WriteHits("L/b.txt", 3, {1, 2});
  // Folders without a file: the start must be refused even when the walk has already begun.
  fs::create_directories(dir / "E" / "inner");

  for (const char* folder : {"W", "L", "E"}) {
    for (const char* mask : {"*.*", "*.txt"}) {
      std::string records, outcomes;
      // One job has to come first, as its rows and messages are the reference for the others.
      for (int jobs : {1, 2, 8}) {
        SCOPED_TRACE(std::string(folder) + " " + mask + " jobs " + std::to_string(jobs));
        log.lines.clear();
        list.ResetToEmpty();
        list.Store(1, MakeTitleRecord("kept"));
        ExtractionRequest r = Request({(dir / folder).string()});
        r.Targets.FileMode = FileMode::DPlus;
        r.Targets.FilterMask = mask;
        r.After = 0;
        r.Report = true;
        r.Jobs = jobs;
        const ExtractionOutcome o = Start(r);
        if (jobs == 1) {
          records = Records();
          outcomes = log.Outcomes();
          if (folder[0] == 'E') {
            EXPECT_EQ(o.Status, ExtractionStatus::Refused);
          }
          if (folder[0] == 'L') {
            EXPECT_TRUE(o.RowLimitReached);
          }
          if (folder[0] == 'W') {
            EXPECT_GT(list.Count(), 50);
          }
        } else {
          EXPECT_EQ(Records(), records);
          EXPECT_EQ(log.Outcomes(), outcomes);
        }
        if (folder[0] == 'E') {
          // A refusal found only at the end of the walk must still leave the old list untouched.
          EXPECT_EQ(list.At(1).Text, "kept");
        }
      }
    }
  }
}

TEST_F(ExtractionTest, WorkersAndTheFastSearchGiveTheLineByLineResult) {
  // Lines in several forms of "key": cases, full width, spaced, behind a lead byte (a trap).
  const std::string forms[] = {"plain", "a key", "KEY b", "\x82\x8b\x82\x85\x82\x99 fw", "k e y",
                               "\x8c\x6b" "ey trap", "key", "  key top", "zz and key", "other"};
  std::vector<std::string> files;
  for (int f = 0; f < 40; ++f) {
    std::vector<std::string> lines;
    // Six out of ten lines in a row are "plain", the other four vary. In file 0, lines with i from
    // 0 to 5 are plain, then 6 gives forms[2], 7 gives forms[9], 8 gives forms[6] and 9 gives
    // forms[3]; f shifts this pattern from file to file.
    for (int i = 0; i < 300; ++i) lines.push_back(forms[(i * 31 + f * 7) % 10 < 6 ? 0 : (i * 7 + f) % 10]);
    std::string name = "t" + std::to_string(f) + (f % 9 == 4 ? ".bin" : ".txt");
    files.push_back(Write(name, lines));
    // Happens for f = 5, 18 and 31, which scatters I/O messages among the results.
    if (f % 13 == 5) files.push_back((dir / ("missing" + std::to_string(f))).string());
  }
  // A path listed twice has to be searched and recorded twice.
  files.push_back(files[3]);
  files.insert(files.begin() + 10, Write("list.zkr", {"Title\tTitle\t1\t\t0000\t", "key title",
                                                     "/s/a.txt\ta.txt\t4\t\t0309\t", "a key"}));
  struct Variant {
    const char* name;
    std::vector<std::string> box;
    bool ul, zh, sp;
    MatchPosition position;
    int before, after;
  };
  // Each variant changes how a line is compared and how ranges are cut, so a shortcut in the fast
  // search that holds for one of them is still tested against the others.
  const Variant variants[] = {
      {"folded", {"key"}, false, false, false, MatchPosition::Include, 3, 9},
      {"exact", {"key"}, true, true, false, MatchPosition::Include, 0, 0},
      {"spaces removed, at the top", {"key"}, false, false, true, MatchPosition::Top, 5, 2},
      {"two keywords, whole line", {"zz and key", "key"}, false, false, false, MatchPosition::Same, 1, 0},
  };
  for (const Variant& v : variants) {
    std::string sequential, sequentialLog;
    // 0 is not a real number of jobs but stands for the reference run; it must come first to fill
    // the two strings the other runs are compared with.
    for (int jobs : {0, 1, 2, 8}) {
      SCOPED_TRACE(std::string(v.name) + " jobs " + std::to_string(jobs));
      log.lines.clear();
      ExtractionRequest r = Request(files, v.box);
      r.Options.UL = v.ul;
      r.Options.ZH = v.zh;
      r.Options.Sp = v.sp;
      r.Options.Position = v.position;
      r.Before = v.before;
      r.After = v.after;
      r.Report = true;
      // The reference: line by line on the calling thread.
      r.PlainLineLoop = jobs == 0;
      r.Jobs = std::max(jobs, 1);
      Start(r);
      if (jobs == 0) {
        sequential = Records();
        sequentialLog = log.Outcomes();
        // Together with the row count below this keeps the comparison from passing on empty
        // results.
        EXPECT_NE(sequentialLog.find("(I/O)"), std::string::npos);
        EXPECT_GT(list.Count(), 40);
      } else {
        EXPECT_EQ(Records(), sequential);
        EXPECT_EQ(log.Outcomes(), sequentialLog);
      }
    }
  }
}

}  // namespace
}  // namespace zk
