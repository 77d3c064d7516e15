/*
 * Exercises the division of text files into a hit-line file and a remaining-line file, run for
 * real in a temporary folder. StartDivision first checks the request, then works through the
 * sources one by one, and each test compares the files, messages, report lines and status it
 * leaves. Much of the work is on what must not happen: a source overwritten, an old output lost to
 * a failed write, two outputs sharing one file, or a stale output kept. Cancelling and errors are
 * tested as well, since both have to leave finished files and the run state in order.
 */
#include "engine/Division.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "support/Limits.h"
#include "support/ScriptedMessages.h"

namespace fs = std::filesystem;

namespace {

// Keeps the report in memory, so a test can compare both the lines and their order.
struct RecordingReport : zk::ReportSink {
  std::vector<std::string> lines;
  void ReportLine(const std::string& line) override { lines.push_back(line); }
};

// A missing file reads as an empty string, the same as an empty one, so tests about absence must
// ask fs::exists.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class DivisionTest : public ::testing::Test {
 protected:
  fs::path dir = fs::temp_directory_path() / ("zk-div-" + std::to_string(::getpid()));
  zk::test::ScriptedMessages messages;
  RecordingReport report;
  zk::RunState state;
  // Built from the members above it, which therefore have to be declared first.
  zk::DivisionServices services{messages, zk::NullProgress(), report, state};

  void SetUp() override {
    // Clears what a run that ended without TearDown may have left under the same process id.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string Write(const std::string& name, const std::string& content) {
    fs::path p = dir / name;
    // Lets a test name a file in a subfolder, such as "in/a.txt", without creating the folder
    // first.
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
    return p.string();
  }

  // Sets only the targets and keywords. With the rest left at its defaults, both outputs are
  // written beside the source, as .cut and .rem, and letter case is ignored.
  zk::DivisionRequest Request(std::vector<std::string> entries, std::vector<std::string> keywords) {
    zk::DivisionRequest r;
    r.Targets.Entries = std::move(entries);
    r.KeywordBox = std::move(keywords);
    return r;
  }
};

// "apple" also takes the line with "APPLE", so each output gets two lines, and these are the
// counts in the report. The source is read again afterwards to show that dividing leaves it
// unchanged.
TEST_F(DivisionTest, SplitsIntoHitAndRemainingLinesInSourceOrder) {
  std::string a = Write("a.txt", "one apple\r\ntwo\r\nAPPLE three\r\nfour\r\n");
  auto r = Request({a}, {"apple"});
  r.Report = true;
  auto outcome = zk::StartDivision(r, services);
  EXPECT_EQ(outcome.Status, zk::DivisionStatus::Done);
  EXPECT_EQ(ReadAll(dir / "a.cut"), "one apple\r\nAPPLE three\r\n");
  EXPECT_EQ(ReadAll(dir / "a.rem"), "two\r\nfour\r\n");
  EXPECT_EQ(ReadAll(a), "one apple\r\ntwo\r\nAPPLE three\r\nfour\r\n");
  EXPECT_EQ(messages.Text(), "Message: 終了しました。\n");
  std::vector<std::string> expected = {a, "\t" + (dir / "a.cut").string() + "( 2 )",
                                       "\t" + (dir / "a.rem").string() + "( 2 )"};
  EXPECT_EQ(report.lines, expected);
  EXPECT_EQ(state.CurrentOperation(), "P1ElimBtn");
  EXPECT_EQ(state.CurrentSearchFile(), "");
}

TEST_F(DivisionTest, LineCancelledInsideTheMatchGoesToNeitherOutput) {
  // Ten alternatives that each search the rest of a 16 MB line from every start: long enough
  // in an optimised build too (a 4 MB line took about the 200 ms the cancel waits) that the
  // cancel, set from another thread meanwhile, is seen inside the line.
  std::string slow = "a[$/";
  // The pattern ends in b, a letter that is nowhere in the source, so the long line can never
  // match and the matcher keeps trying until the cancel stops it.
  for (int k = 0; k < 10; ++k) slow += std::string(k ? "//" : "") + "[?*]a[n]";
  slow += "/]b";
  std::string a = Write("a.txt", "hit\r\nz\r\n" + std::string(1 << 24, 'a') + "1\r\nz\r\n");
  auto r = Request({a}, {slow, "hit"});
  r.Options.Mode = zk::SearchMode::RCTEx;
  std::thread canceller([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    state.CancelRequested = true;
  });
  zk::StartDivision(r, services);
  // The thread uses state, and a thread destroyed before it is joined would end the whole program.
  canceller.join();
  // The two lines before the slow one were already decided and are written. The slow line and the
  // "z" after it appear in neither file.
  EXPECT_EQ(ReadAll(dir / "a.cut"), "hit\r\n");
  const std::string rem = ReadAll(dir / "a.rem");
  // Compared inside EXPECT_TRUE so that a failure prints a size, not up to 16 MB of text.
  EXPECT_TRUE(rem == "z\r\n") << rem.size() << " bytes in the remaining-line file";
}

// Files shorter than the speed interval reach no progress point of their own: a division of
// thousands of them froze the window, and "中断" with it, until its end.
TEST_F(DivisionTest, ManySmallFilesStillServeTheWindowAndItsCancel) {
  struct SlowReport : zk::ReportSink {
    void ReportLine(const std::string&) override {
      // Each source reports three lines, so it takes at least 45 ms and all 40 at least 1.8 s.
      // That gives the division time to reach a progress point between files, though each one has
      // only two lines.
      std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
  } slowReport;
  struct CancelAtFirstPump : zk::ProgressSink {
    zk::RunState* state = nullptr;
    int pumps = 0;
    void Pump() override {
      ++pumps;
      // The cancel comes from within the progress call itself, so no second thread is needed and
      // the test does not depend on thread timing.
      state->CancelRequested = true;
    }
  } progress;
  progress.state = &state;
  zk::DivisionServices slow{messages, progress, slowReport, state};
  std::vector<std::string> sources;
  for (int i = 0; i < 40; ++i) sources.push_back(Write("s" + std::to_string(i) + ".txt", "hit\r\nrest\r\n"));
  auto r = Request(sources, {"hit"});
  r.Report = true;
  // A cancelled division still ends as Done, with its usual closing message.
  EXPECT_EQ(zk::StartDivision(r, slow).Status, zk::DivisionStatus::Done);
  EXPECT_GE(progress.pumps, 1);
  // The first source was finished before the cancel was seen, and the last was never reached.
  EXPECT_TRUE(fs::exists(dir / "s0.cut"));
  EXPECT_FALSE(fs::exists(dir / "s39.cut"));
  EXPECT_EQ(messages.Text(), "Message: 終了しました。\n");
}

// Both lines are remaining lines, yet no .rem appears: without a hit there is nothing to separate,
// and the file would only repeat the source.
TEST_F(DivisionTest, SourceWithoutHitsLeavesNoOutput) {
  std::string a = Write("a.txt", "x\r\ny\r\n");
  auto r = Request({a}, {"zzz"});
  zk::StartDivision(r, services);
  EXPECT_FALSE(fs::exists(dir / "a.cut"));
  EXPECT_FALSE(fs::exists(dir / "a.rem"));
}

TEST_F(DivisionTest, DividingAgainLeavesNoOutputOfTheEarlierDivision) {
  // The source changes between the divisions; an output with no line this time goes.
  struct Case {
    const char* name;
    std::string second;
    bool cutLeft, remLeft;
  } cases[] = {
      {"every line a hit", "hit\r\nhit two\r\n", true, false},
      {"no hit", "rest\r\n", false, false},
      {"empty source", "", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string a = Write("a.txt", "hit\r\nrest\r\n");
    auto r = Request({a}, {"hit"});
    zk::StartDivision(r, services);
    // Both outputs must exist after the first division, or their absence after the second would
    // prove nothing.
    ASSERT_TRUE(fs::exists(dir / "a.cut") && fs::exists(dir / "a.rem"));
    Write("a.txt", c.second);
    zk::StartDivision(r, services);
    EXPECT_EQ(fs::exists(dir / "a.cut"), c.cutLeft);
    EXPECT_EQ(fs::exists(dir / "a.rem"), c.remLeft);
    // Only the case where every line is a hit keeps its .cut, so the file must equal the whole new
    // source.
    if (c.cutLeft) {
      EXPECT_EQ(ReadAll(dir / "a.cut"), c.second);
    }
    // Removed so that the next case starts without outputs; removing a file that is not there is
    // no error.
    fs::remove(dir / "a.cut");
    fs::remove(dir / "a.rem");
  }
}

TEST_F(DivisionTest, RemainingLinesOnlyAreKeptWhenTheSourceHasHits) {
  // Hit lines count even when their file is not wanted, so the remaining-line file stays.
  std::string a = Write("a.txt", "hit\r\nrest\r\n");
  auto r = Request({a}, {"hit"});
  r.CutWanted = false;
  zk::StartDivision(r, services);
  EXPECT_FALSE(fs::exists(dir / "a.cut"));
  EXPECT_EQ(ReadAll(dir / "a.rem"), "rest\r\n");
}

// An empty keyword starts every line, so Top takes all three, and Same takes only the empty one.
// Include takes none, although an empty string is contained in any line.
TEST_F(DivisionTest, EmptyKeywordLineUnderEachPosition) {
  struct Case {
    const char* name;
    zk::MatchPosition position;
    std::string cut;
  };
  const Case cases[] = {
      {"top matches every line", zk::MatchPosition::Top, "a\r\n\r\nb\r\n"},
      {"same matches the empty lines", zk::MatchPosition::Same, "\r\n"},
      {"include matches nothing", zk::MatchPosition::Include, ""},
  };
  for (const auto& c : cases) {
    // The cases share one folder, and an output left from the case before could be mistaken for a
    // result of this one.
    fs::remove(dir / "a.cut");
    fs::remove(dir / "a.rem");
    std::string a = Write("a.txt", "a\r\n\r\nb\r\n");
    auto r = Request({a}, {""});
    r.Options.Position = c.position;
    zk::StartDivision(r, services);
    EXPECT_EQ(fs::exists(dir / "a.cut") ? ReadAll(dir / "a.cut") : "", c.cut) << c.name;
  }
}

// [n3] stands for exactly three digits here: abc123def matches and abc1234def does not. The match
// may start anywhere in the line, as "x abc999def" shows.
TEST_F(DivisionTest, RctexPatternsTestTheRawLines) {
  std::string a = Write("a.txt", "abc123def\r\nabc1234def\r\nABC123DEF\r\nx abc999def\r\n");
  auto r = Request({a}, {"zzz", "abc[n3]def"});
  r.Options.Mode = zk::SearchMode::RCTEx;
  EXPECT_EQ(zk::StartDivision(r, services).Status, zk::DivisionStatus::Done);
  EXPECT_EQ(ReadAll(dir / "a.cut"), "abc123def\r\nx abc999def\r\n");
  EXPECT_EQ(ReadAll(dir / "a.rem"), "abc1234def\r\nABC123DEF\r\n") << "no case folding";
}

// A pattern error ends the whole division, not just the current file. The state must still be
// cleaned up, or every later operation would find the program busy.
TEST_F(DivisionTest, EndAnchorAloneEndsTheDivisionWithItsError) {
  std::string a = Write("a.txt", "one\r\ntwo\r\n");
  std::string b = Write("b.txt", "three\r\n");
  auto r = Request({a, b}, {"[#]"});
  r.Options.Mode = zk::SearchMode::RCTEx;
  EXPECT_EQ(zk::StartDivision(r, services).Status, zk::DivisionStatus::Failed);
  EXPECT_EQ(messages.Text(), "Message: MainDiv _ error\n");
  EXPECT_EQ(ReadAll(a), "one\r\ntwo\r\n");
  EXPECT_FALSE(fs::exists(dir / "b.rem")) << "the division stops at the first file";
  EXPECT_EQ(state.CurrentSearchFile(), "");
  EXPECT_FALSE(state.Busy());
}

// The box is hidden once, with CurrentSearchFile already empty, before the closing message,
// whether the division ends or an error leaves it.
TEST_F(DivisionTest, EveryWayOutHidesTheBoxWithTheFileForgotten) {
  // Writes the box calls into the same log as the messages, because the order between the two is
  // what is tested.
  struct BoxWatch : zk::ProgressSink {
    const zk::RunState* state = nullptr;
    zk::test::ScriptedMessages* messages = nullptr;
    void ShowBox(const std::string& text, bool) override { messages->log.push_back("ShowBox: " + text); }
    // The file name goes into the log at the moment of the call, so "HideBox []" proves that it
    // was already empty then.
    void HideBox() override { messages->log.push_back("HideBox [" + state->CurrentSearchFile() + "]"); }
  } watch;
  watch.state = &state;
  watch.messages = &messages;
  zk::DivisionServices watched{messages, watch, report, state};
  std::string a = Write("a.txt", "one\r\ntwo\r\n");
  struct Case {
    const char* name;
    zk::SearchMode mode;
    const char* keyword;
    zk::DivisionStatus status;
    const char* closing;
  };
  const Case cases[] = {
      {"the division ends", zk::SearchMode::Normal, "one", zk::DivisionStatus::Done,
       "Message: 終了しました。\n"},
      {"an error leaves it", zk::SearchMode::RCTEx, "[#]", zk::DivisionStatus::Failed,
       "Message: MainDiv _ error\n"},
  };
  for (const Case& c : cases) {
    // The cases share one log, and the comparison below expects only this run's entries.
    messages.log.clear();
    auto r = Request({a}, {c.keyword});
    r.Options.Mode = c.mode;
    EXPECT_EQ(zk::StartDivision(r, watched).Status, c.status) << c.name;
    EXPECT_EQ(messages.Text(), std::string("ShowBox: 分離中です。\nHideBox []\n") + c.closing)
        << c.name;
  }
}

// Every line is a hit, so .cut must equal the source byte for byte, about 24 KB of it. A piece
// lost, doubled or out of order would show up here.
TEST_F(DivisionTest, LargeOutputIsWrittenInPiecesAndWhole) {
  std::string content;
  for (int i = 0; i < 2500; ++i) content += "hit " + std::to_string(i) + "\r\n";
  std::string a = Write("a.txt", content);
  auto r = Request({a}, {"hit"});
  zk::StartDivision(r, services);
  EXPECT_EQ(ReadAll(dir / "a.cut"), content);
  EXPECT_FALSE(fs::exists(dir / "a.rem"));
}

// An output is built beside its target and replaces it only when complete: a write that
// fails (here a file-size limit, as a full disk) keeps the old output whole, says so with
// its name and counts as lost; the other output and the next files go on.
TEST_F(DivisionTest, LostWriteKeepsTheOldOutputAndSaysWhich) {
  std::string content;
  // The added dots bring the hit lines to about 174 KB, well past the limit of 100000 bytes, while
  // the remaining line takes only 7 bytes and fits.
  for (int i = 0; i < 2500; ++i) content += "hit " + std::to_string(i) + std::string(60, '.') + "\r\n";
  std::string a = Write("a.txt", content + "other\r\n");
  Write("a.cut", "OLD CUT LINE\r\n");
  Write("a.rem", "OLD REM LINE\r\n");
  auto r = Request({a}, {"hit"});
  zk::DivisionOutcome outcome;
  {
    zk::test::FileSizeLimit limit(100000);
    outcome = zk::StartDivision(r, services);
  }
  EXPECT_EQ(outcome.Status, zk::DivisionStatus::Done);
  // Counts outputs, not lines: one file was lost, and the division still ends as Done.
  EXPECT_EQ(outcome.WritesLost, 1);
  EXPECT_EQ(ReadAll(dir / "a.cut"), "OLD CUT LINE\r\n");
  EXPECT_EQ(ReadAll(dir / "a.rem"), "other\r\n");
  EXPECT_EQ(messages.Text(), "Message: 書き込めません\n" + (dir / "a.cut").string() +
                                 "\nMessage: 終了しました。\n");
  // The three entries are the source and the two outputs.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 3) << "no temporary file is left";
}

TEST_F(DivisionTest, OutputNamesAndFallbacks) {
  // The hit-line extension of the source itself falls back to ".cut".
  std::string a = Write("a.txt", "hit\r\nrest\r\n");
  auto r = Request({a}, {"hit"});
  // With this extension the hit-line file would be a.txt, the source itself.
  r.CutExt = ".txt";
  zk::StartDivision(r, services);
  EXPECT_EQ(ReadAll(a), "hit\r\nrest\r\n");
  EXPECT_EQ(ReadAll(dir / "a.cut"), "hit\r\n");

  // An output folder that exists takes the outputs.
  fs::create_directories(dir / "out");
  auto r2 = Request({a}, {"hit"});
  // Only the folder changes: the outputs keep the source's base name and the two extensions.
  r2.OutDir = (dir / "out").string();
  zk::StartDivision(r2, services);
  EXPECT_EQ(ReadAll(dir / "out" / "a.cut"), "hit\r\n");
  EXPECT_EQ(ReadAll(dir / "out" / "a.rem"), "rest\r\n");
}

// Each output is refused on its own. The source a.cut loses its hit-line file but still gets
// a.rem, and the message names the file that was spared.
TEST_F(DivisionTest, NeverWritesOverOrDeletesASource) {
  // The source a.cut would be its own hit-line file, and b.rem (another target) would be
  // the remaining-line file of b.txt.
  std::string cut = Write("a.cut", "hit\r\nrest\r\n");
  std::string bTxt = Write("b.txt", "nothing here\r\n");
  std::string bRem = Write("b.rem", "keep me\r\n");
  auto r = Request({cut, bTxt, bRem}, {"hit"});
  zk::StartDivision(r, services);
  EXPECT_EQ(ReadAll(cut), "hit\r\nrest\r\n");
  EXPECT_EQ(ReadAll(bRem), "keep me\r\n");
  EXPECT_EQ(ReadAll(dir / "a.rem"), "rest\r\n");
  EXPECT_NE(messages.Text().find("このファイルには書き出しません。\n" + cut), std::string::npos)
      << messages.Text();
  EXPECT_NE(messages.Text().find(bRem), std::string::npos) << messages.Text();
}

// The first division leaves a.cut and a.rem in the folder, so the second takes them as sources
// too. Then every output name is already the name of some source and nothing may be written.
// "self" is the message for an output equal to the source being divided, "other" for one equal to
// another target.
TEST_F(DivisionTest, SecondDivisionOfAFolderNamesTheOutputsItCollidesWith) {
  const std::string a = Write("in/a.txt", "hit\r\nrest\r\n");
  auto first = Request({(dir / "in").string()}, {"hit"});
  first.Targets.FileMode = zk::FileMode::D1;
  ASSERT_EQ(zk::StartDivision(first, services).Status, zk::DivisionStatus::Done);
  const std::string cut = (dir / "in/a.cut").string(), rem = (dir / "in/a.rem").string();
  // Drops the first division's messages, so that only those of the second are compared.
  messages.log.clear();
  report.lines.clear();

  auto second = Request({(dir / "in").string()}, {"hit"});
  second.Targets.FileMode = zk::FileMode::D1;
  second.Report = true;
  ASSERT_EQ(zk::StartDivision(second, services).Status, zk::DivisionStatus::Done);
  EXPECT_EQ(ReadAll(cut), "hit\r\n");
  EXPECT_EQ(ReadAll(rem), "rest\r\n");
  const std::string self = "出力ファイルが分離するファイルと同じです。このファイルには書き出しません。\n";
  const std::string other = "出力ファイルが分離する別のファイルと同じです。このファイルには書き出しません。\n";
  // The targets in order: a.cut, a.rem, a.txt.
  EXPECT_EQ(messages.Text(), "Message: " + self + cut + "\nMessage: " + other + rem +
                                 "\nMessage: " + other + cut + "\nMessage: " + self + rem +
                                 "\nMessage: " + other + cut + "\nMessage: " + other + rem +
                                 "\nMessage: 終了しました。\n");
  // Lines are still counted when nothing is written: a.cut holds one hit, a.rem one remaining line
  // and a.txt one of each.
  const std::vector<std::string> expected = {
      cut, "\t" + cut + "( 1 )\t書き出していません", "\t" + rem + "( 0 )\t書き出していません",
      rem, "\t" + cut + "( 0 )\t書き出していません", "\t" + rem + "( 1 )\t書き出していません",
      a,   "\t" + cut + "( 1 )\t書き出していません", "\t" + rem + "( 1 )\t書き出していません"};
  EXPECT_EQ(report.lines, expected);
}

TEST_F(DivisionTest, OutputsOfOneSourceNeverShareAFile) {
  struct Case {
    const char* name;
    const char* cutExt;
    const char* remExt;
    const char* cutFile;
    std::string cut;
    const char* remFile;  // nullptr: the remaining lines are not written
    bool skipped;
  };
  // With one extension for both, the hit lines get the file and the remaining lines are dropped
  // with a message. In the second case ".txt" would hit the source, so the hit lines fall back to
  // ".cut"; this is also the name asked for the remaining lines, which then fall back to ".rem".
  const Case cases[] = {
      {"same extension", ".rem", ".rem", "a.rem", "hit\r\n", nullptr, true},
      {"remaining-line name of the hit-line file falls back", ".txt", ".cut", "a.cut",
       "hit\r\n", "a.rem", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases leave different files behind, so each starts with an empty folder.
    fs::remove_all(dir);
    fs::create_directories(dir);
    messages.log.clear();
    std::string a = Write("a.txt", "hit\r\nrest\r\n");
    auto r = Request({a}, {"hit"});
    r.CutExt = c.cutExt;
    r.RemExt = c.remExt;
    EXPECT_EQ(zk::StartDivision(r, services).Status, zk::DivisionStatus::Done);
    EXPECT_EQ(ReadAll(a), "hit\r\nrest\r\n");
    EXPECT_EQ(ReadAll(dir / c.cutFile), c.cut);
    if (c.remFile) {
      EXPECT_EQ(ReadAll(dir / c.remFile), "rest\r\n");
    }
    EXPECT_EQ(messages.Text().find("残りの行は書き出しません。") != std::string::npos, c.skipped)
        << messages.Text();
  }
}

// Since a finished output replaces its target, the link has to be followed first; otherwise the
// link itself would be replaced and the file it names would keep the old text.
TEST_F(DivisionTest, OutputThroughASymbolicLinkUpdatesTheFileItNames) {
  std::string a = Write("a.txt", "hit\r\nrest\r\n");
  std::string real = Write("real/hits.txt", "old\r\n");
  fs::create_symlink(real, dir / "a.cut");
  auto r = Request({a}, {"hit"});
  zk::StartDivision(r, services);
  EXPECT_TRUE(fs::is_symlink(dir / "a.cut"));
  EXPECT_EQ(ReadAll(real), "hit\r\n");
}

TEST_F(DivisionTest, FolderModesListOnlyTheFilesDirectlyInTheFolder) {
  Write("top.txt", "hit\r\nx\r\n");
  Write("sub/deep.txt", "hit\r\nx\r\n");
  // The folder is given with a trailing slash, and the outputs must still land directly in it.
  auto r = Request({dir.string() + "/"}, {"hit"});
  r.Targets.FileMode = zk::FileMode::DPlus;
  r.Targets.FilterMask = "*.txt";
  zk::StartDivision(r, services);
  EXPECT_TRUE(fs::exists(dir / "top.cut"));
  EXPECT_FALSE(fs::exists(dir / "sub" / "deep.cut"));
}

// The .exe is passed over without being read, yet it keeps its place in the report, so the lines
// still match the list of targets.
TEST_F(DivisionTest, SkippedFileStillReportsZeroCounts) {
  std::string exe = Write("tool.exe", "hit\r\n");
  std::string txt = Write("a.txt", "hit\r\n");
  auto r = Request({exe, txt}, {"hit"});
  r.Report = true;
  int forgotten = 0;
  services.ForgetShownContext = [&] { ++forgotten; };
  zk::StartDivision(r, services);
  // Only a.txt is read. The callback holds a reference to the local counter, so it must not be
  // called after this test.
  EXPECT_EQ(forgotten, 1) << "once for each file read";
  report.lines.resize(3);
  ASSERT_EQ(report.lines.size(), 3u);
  EXPECT_EQ(report.lines[1], "\t" + (dir / "tool.cut").string() + "( 0 )");
  EXPECT_FALSE(fs::exists(dir / "tool.cut"));
}

// Every case is refused before anything is divided, and the exact message is part of the check. An
// empty filter is refused without any message. An extension needs its dot and at most three
// characters after it, so ".rem" passes and ".rema" does not.
TEST_F(DivisionTest, ChecksAndTheirMessages) {
  std::string a = Write("a.txt", "x\r\n");
  struct Case {
    const char* name;
    // A plain function pointer is enough, because none of the lambdas captures anything.
    void (*change)(zk::DivisionRequest&);
    std::string log;
  };
  const Case cases[] = {
      {"no output wanted", [](zk::DivisionRequest& r) { r.CutWanted = r.RemWanted = false; },
       "Message: 出力するファイルをセットしてください。\n"},
      {"extension without dot", [](zk::DivisionRequest& r) { r.CutExt = "cut"; },
       "Message: 拡張子が不正です。!\n"},
      {"extension too long", [](zk::DivisionRequest& r) { r.RemExt = ".rema"; },
       "Message: 拡張子が不正です。!\n"},
      {"empty extension", [](zk::DivisionRequest& r) { r.RemExt = ""; }, "Message: 拡張子が不正です。!\n"},
      {"extension naming a folder", [](zk::DivisionRequest& r) { r.CutExt = "./x"; },
       "Message: 拡張子が不正です。!\n"},
      {"extension with a backslash", [](zk::DivisionRequest& r) { r.RemExt = ".\\x"; },
       "Message: 拡張子が不正です。!\n"},
      {"extension with a NUL", [](zk::DivisionRequest& r) { r.CutExt = std::string(".c\0t", 4); },
       "Message: 拡張子が不正です。!\n"},
      {"no selection", [](zk::DivisionRequest& r) { r.Targets.Entries.clear(); },
       "Message: 検索対象が選択されていません。\n"},
      {"no keyword line", [](zk::DivisionRequest& r) { r.KeywordBox.clear(); },
       "Message: 検索文字を，入力してください\n"},
      {"empty filter", [](zk::DivisionRequest& r) { r.Targets.FilterMask.clear(); }, ""},
      {"folder without files",
       [](zk::DivisionRequest& r) {
         r.Targets.FileMode = zk::FileMode::D1;
         r.Targets.Entries = {"/nonexistent/zk/"};
       },
       "Message: 該当ファイルがありません。\n"},
  };
  for (const auto& c : cases) {
    messages.log.clear();
    // Each case starts from a fresh valid request and changes one thing, so a refusal can only
    // come from that change.
    auto r = Request({a}, {"x"});
    c.change(r);
    EXPECT_EQ(zk::StartDivision(r, services).Status, zk::DivisionStatus::Refused) << c.name;
    EXPECT_EQ(messages.Text(), c.log) << c.name;
  }
}

TEST_F(DivisionTest, RefusedWhileAnotherLongOperationRuns) {
  std::string a = Write("a.txt", "x\r\n");
  // Held in a named variable so that the state stays busy until the test ends; a discarded result
  // would be destroyed at once.
  auto guard = state.Begin();
  auto r = Request({a}, {"x"});
  EXPECT_EQ(zk::StartDivision(r, services).Status, zk::DivisionStatus::Busy);
  // The source has a line that matches, so a division that did run would have left this file.
  EXPECT_FALSE(fs::exists(dir / "a.cut"));
}

}  // namespace
