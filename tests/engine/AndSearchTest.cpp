/*
 * Exercises the keyword search over an address list, and the extract and delete operations built
 * on it. Each test fills the list with a title record and some hits, runs one search, and compares
 * the count with the marks left on the records. A search tests either the text stored in a record
 * or, with AllArea set, the source lines around it, read from real files in a temporary folder.
 * Questions to the user are answered from a script, so a test also fixes which questions are asked
 * and in what order.
 */
#include "engine/AndSearch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "files/FileSystem.h"
#include "support/Limits.h"
#include "support/ScriptedMessages.h"

namespace fs = std::filesystem;

namespace {

zk::AddressRecord Rec(std::string path, std::string line, std::string text, std::string mark = "",
                      std::string range = "0000") {
  zk::AddressRecord r;
  r.Path = path;
  r.FileName = std::string(zk::FileNamePart(path));
  r.Line = std::move(line);
  r.Text = std::move(text);
  r.Mark = std::move(mark);
  r.Range = std::move(range);
  return r;
}

class AndSearchTest : public ::testing::Test {
 protected:
  // The process id keeps test processes that run at the same time out of each other's folder.
  fs::path dir = fs::temp_directory_path() / ("zk-and-" + std::to_string(::getpid()));
  zk::test::ScriptedMessages messages;
  zk::RunState state;
  // Built from messages and state, so those two must stay declared above it.
  zk::AndServices services{messages, zk::NullProgress(), state};
  zk::AddressList list;

  void SetUp() override {
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string Write(const std::string& name, const std::string& content) {
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // its path is returned. Binary mode keeps the CR LF pairs as written.
    std::ofstream(dir / name, std::ios::binary) << content;
    return (dir / name).string();
  }
  // Positions start at 1 and the title takes the first, so the first record given here is
  // list.At(2). With three records p ends at 5 and the list is trimmed to 4; with none, only the
  // title remains.
  void Fill(std::vector<zk::AddressRecord> records) {
    list.ResetToEmpty();
    list.Store(1, zk::MakeTitleRecord());
    int p = 2;
    for (auto& r : records) list.Store(p++, std::move(r));
    list.TrimToCount(p - 1);
  }
  // The first pair of brackets belongs to the title record.
  std::string Marks() const {
    std::string out;
    for (const auto& r : list) out += "[" + r.Mark + "]";
    return out;
  }
  static zk::AndSearchRequest Keys(std::vector<std::string> keys, bool allArea = false) {
    zk::AndSearchRequest r;
    for (size_t i = 0; i < keys.size(); ++i) r.Keywords[i] = keys[i];
    r.AllArea = allArea;
    return r;
  }
};

// Both keywords match the first record, which still counts once. Folding joins upper and lower
// case as well as full-width and half-width letters, so the second record matches too.
TEST_F(AndSearchTest, TitleOnlyCountsOncePerRecordAndFoldsByDefault) {
  Fill({Rec("/x/a.txt", "1", "xAbcx"), Rec("/x/a.txt", "5", "\x82\x60\x82\x82\x82\x83"),  // Ａｂｃ
        Rec("/x/a.txt", "9", "nothing")});
  state.SetCurrentOperation("AndExtract");
  EXPECT_EQ(zk::AndSearch(list, Keys({"abc", "ABC"}), "e", services), 2);
  EXPECT_EQ(Marks(), "[][e][e][]");

  auto exact = Keys({"abc"});
  exact.DistinguishCase = true;
  EXPECT_EQ(zk::AndSearch(list, exact, "e", services), 0);
  EXPECT_EQ(Marks(), "[][o][o][]") << "old e marks become o before the search";
  EXPECT_EQ(messages.log.back(), "Message: 見つかりませんでしたでした");
}

TEST_F(AndSearchTest, TitleRecordTakesPartAndLongTextsAreCut) {
  // The text is 259 bytes long and the keyword starts after byte 253. The record is not found, so
  // the compared part ends before the keyword does; the single match is the title.
  Fill({Rec("/x/a.txt", "1", std::string(253, 'z') + "needle")});
  list.At(1).Text = "needle title";
  EXPECT_EQ(zk::AndSearch(list, Keys({"needle"}), "e", services), 1);
  EXPECT_EQ(Marks(), "[e][]");
}

TEST_F(AndSearchTest, AllAreaReadsTheContextAndCountsEveryKeywordOfTheFirstMatchingLine) {
  std::string a = Write("a.txt", "l1\r\nl2 foo bar\r\nl3 foo\r\nl4\r\nl5\r\n");
  Fill({Rec(a, "3", "l3 foo", "", "0100"),   // lines 2..3: "foo" and "bar" on line 2
        Rec(a, "5", "l5", "", "0000"),       // line 5 only: nothing
        Rec(a, "4", "l4", "", "0001"),       // lines 4..5 after reading past them: reopened
        Rec((dir / "gone.txt").string(), "1", "foo")});
  EXPECT_EQ(zk::AndSearch(list, Keys({"foo", "bar"}, true), "d", services), 2);
  EXPECT_EQ(Marks(), "[][d][][][n]");
}

TEST_F(AndSearchTest, AllAreaNeverReadsTheTitleRecordAsAFileNamedTitle) {
  std::string a = Write("a.txt", "foo\r\n");
  Write("Title", "foo\r\n");
  const fs::path before = fs::current_path();
  // From inside this folder a relative path "Title" would name the file just written, so reading
  // the title record as a source would find "foo" there.
  fs::current_path(dir);
  Fill({Rec(a, "1", "foo")});
  list.At(1).Text = "no keyword here";
  const int found = zk::AndSearch(list, Keys({"foo"}, true), "e", services);
  // Restored before the checks, because the folder is removed in TearDown.
  fs::current_path(before);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(Marks(), "[][e]");
}

// The line number is too large for 32 bits and the file has one line. The next record must still
// be found, so running off the end does not spoil the later search of the same file.
TEST_F(AndSearchTest, AllAreaLineFarBeyondTheFileEndsAtOnce) {
  std::string a = Write("a.txt", "foo\r\n");
  Fill({Rec(a, "999999999999999999", "foo", "", "0101"), Rec(a, "1", "foo")});
  EXPECT_EQ(zk::AndSearch(list, Keys({"foo"}, true), "e", services), 1);
  EXPECT_EQ(Marks(), "[][][e]");
}

TEST_F(AndSearchTest, AllAreaRangesOfALongFileInAnyOrderReadTheirOwnLines) {
  std::string text;
  for (int i = 1; i <= 4000; ++i)
    text += "line " + std::to_string(i) + (i == 3000 || i == 1500 ? " hit" : "") + "\r\n";
  std::string a = Write("a.txt", text);
  Fill({Rec(a, "3001", "", "", "0100"),   // lines 3000..3001
        Rec(a, "1502", "", "", "0000"),   // reopened, line 1502 only
        Rec(a, "1501", "", "", "0100"),   // reopened, lines 1500..1501
        Rec(a, "2999", "", "", "0000"),   // read on from 1501
        Rec(a, "3000", "", "", "0000"),
        Rec(a, "3999", "", "", "0003")}); // lines 3999..4002, past the end
  EXPECT_EQ(zk::AndSearch(list, Keys({"hit"}, true), "e", services), 3);
  EXPECT_EQ(Marks(), "[][e][][e][][e][]");
}

TEST_F(AndSearchTest, AllAreaMarksUnreadableSourceOnceAndSkipsItsLaterRecords) {
  std::string a = Write("a.txt", "foo\r\n");
  Fill({Rec(a, "1", "foo"), Rec(a, "1", "foo", "m")});
  // Readable first: both records match, and a search for a missing word finds nothing.
  // (This also lets the sanitizers, which need a file descriptor the first time they check
  // a type, do so before no file can be opened.)
  EXPECT_EQ(zk::AndSearch(list, Keys({"foo"}, true), "e", services), 2);
  EXPECT_EQ(zk::AndSearch(list, Keys({"zzz"}, true), "e", services), 0);
  // Filled again because the searches above have changed the marks.
  Fill({Rec(a, "1", "foo"), Rec(a, "1", "foo", "m")});
  {
    zk::test::NoMoreFiles limit;  // the source exists but cannot be opened
    zk::AndSearch(list, Keys({"foo"}, true), "e", services);
  }
  // The first record gets n for the unreadable source, while the second keeps its own m.
  EXPECT_EQ(Marks(), "[][n][m]");
}

// The first call lacks both keywords and list, and the message shows that keywords are checked
// first. A list with only its title counts as no list.
TEST_F(AndSearchTest, RefusesWithoutKeywordsOrList) {
  EXPECT_EQ(zk::AndSearch(list, Keys({}), "e", services), 0);
  EXPECT_EQ(zk::AndSearch(list, Keys({"x"}), "e", services), 0);
  Fill({});
  EXPECT_EQ(zk::AndSearch(list, Keys({"x"}), "e", services), 0);
  EXPECT_EQ(messages.Text(),
            "Message: 検索文字を，入力してください\n"
            "Message: まず，ｽﾀｰﾄﾍﾟｰｼﾞ の抽出を実行してください\n"
            "Message: まず，ｽﾀｰﾄﾍﾟｰｼﾞ の抽出を実行してください\n");
}

TEST_F(AndSearchTest, AndExtractKeepsMarkedRecordsOnYes) {
  // The second record misses but has a mark of its own, so it survives; only the unmarked third
  // one is deleted.
  Fill({Rec("/x/a.txt", "1", "hit"), Rec("/x/a.txt", "2", "miss", "t"), Rec("/x/a.txt", "3", "miss")});
  messages.answers = {zk::Answer::Yes, zk::Answer::Yes};
  auto outcome = zk::AndExtract(list, Keys({"hit"}), services);
  EXPECT_TRUE(outcome.CloseDialog);
  EXPECT_TRUE(outcome.Deleted);
  EXPECT_EQ(Marks(), "[][e][t]");
  EXPECT_EQ(messages.Text(),
            "YesNo: 1  件 見つかりました。\n見つけた以外で、ﾏｰｷﾝｸﾞ のないものを 削除しますか？ -> Yes\n"
            "YesNo:   [    ]  削除しますか。 -> Yes\n");
  EXPECT_EQ(state.CurrentOperation(), "AndExtract");
}

TEST_F(AndSearchTest, AndDeleteConvertsOldMarksAndDeletesMatchesOnYes) {
  Fill({Rec("/x/a.txt", "1", "hit", "d"), Rec("/x/a.txt", "2", "hit", "e"), Rec("/x/a.txt", "3", "keep")});
  messages.answers = {zk::Answer::Yes, zk::Answer::Yes};
  auto outcome = zk::AndDelete(list, Keys({"hit"}), services);
  EXPECT_EQ(outcome.Count, 2);
  EXPECT_EQ(Marks(), "[][]") << "both hits were deleted, the old d became 4 first and was re-marked";
  EXPECT_EQ(messages.log.front(),
            "YesNo: 2 件 見つかりました。\n見つけたものを 削除しますか？ -> Yes");

  Fill({Rec("/x/a.txt", "1", "hit")});
  // One answer is enough: after No to the first question there is no second one to confirm. The
  // match keeps its d mark.
  messages.answers = {zk::Answer::No};
  outcome = zk::AndDelete(list, Keys({"hit"}), services);
  EXPECT_TRUE(outcome.CloseDialog);
  EXPECT_FALSE(outcome.Deleted);
  EXPECT_EQ(Marks(), "[][d]");
}

// Presses the progress box's cancel button at the first progress point.
class CancelAtFirstPump : public zk::ProgressSink {
 public:
  explicit CancelAtFirstPump(zk::RunState& state) : state_(state) {}
  // Raises the same flag that a cancel by the user does; raising it again on later calls changes
  // nothing.
  void Pump() override { state_.CancelRequested.store(true); }

 private:
  zk::RunState& state_;
};

TEST_F(AndSearchTest, CancelledSearchAsksNothingAndKeepsTheDialogOpen) {
  CancelAtFirstPump cancel(state);
  zk::AndServices cancelling{messages, cancel, state};
  for (const char* which : {"extract", "delete"}) {
    SCOPED_TRACE(which);
    Fill({Rec("/x/a.txt", "1", "miss"), Rec("/x/a.txt", "2", "hit"), Rec("/x/a.txt", "3", "hit")});
    list.At(1).Text = "hit";  // the title record matches before the cancel is seen
    auto outcome = std::string(which) == "extract" ? zk::AndExtract(list, Keys({"hit"}), cancelling)
                                                   : zk::AndDelete(list, Keys({"hit"}), cancelling);
    EXPECT_TRUE(outcome.Cancelled);
    EXPECT_FALSE(outcome.CloseDialog);
    EXPECT_FALSE(outcome.Deleted);
    // Only the title was counted before the cancel was seen; a full search would give 3.
    EXPECT_EQ(outcome.Count, 1);
    EXPECT_EQ(list.Count(), 4);
    // An unscripted question would have thrown; no "not found" either.
    EXPECT_EQ(messages.Text(), "");
  }
}

// No answers are scripted, so this also shows that no deletion is offered when nothing matched.
TEST_F(AndSearchTest, NoMatchKeepsTheDialogOpen) {
  Fill({Rec("/x/a.txt", "1", "text")});
  auto outcome = zk::AndExtract(list, Keys({"zzz"}), services);
  EXPECT_FALSE(outcome.CloseDialog);
  EXPECT_EQ(outcome.Count, 0);
}

}  // namespace
