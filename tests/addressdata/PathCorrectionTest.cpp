/*
 * Runs CorrectPaths on address lists whose records point at files that are gone, and checks which
 * records get the path of a same-named file under a chosen folder. Each test builds its files in a
 * temporary tree, makes a list, calls the function and reads the outcome from the changed list,
 * the returned counts and flags, and the message log. The list is edited in place, so a test that
 * needs the old state copies it before the call. Messages pile up in the fixture's log until a
 * test clears it.
 */
#include "addressdata/PathCorrection.h"

#include <gtest/gtest.h>

#include "ViewFixtures.h"
#include "support/ScriptedMessages.h"

namespace zk {
namespace {

using test::Hit;
using test::ListOf;
using Outcome = CorrectionResult::Outcome;

class PathCorrectionTest : public ::testing::Test {
 protected:
  test::TempTree tree;
  test::ScriptedMessages messages;

  CorrectionResult Run(AddressList& list, const std::string& folder, bool sub) {
    return CorrectPaths(list, folder, sub, messages, NullProgress());
  }
};

TEST_F(PathCorrectionTest, ReportsAndCounts) {
  std::string here = tree.File("here.txt");
  // The letter case differs from old/moved.txt: the match ignores case, and the record must get
  // the name as the disk has it, Moved.TXT.
  tree.File("new/Moved.TXT");
  tree.File("new/deep/Deep.txt");
  const std::string gone = tree.Path("old/moved.txt");
  const std::string deepGone = tree.Path("old/deep.txt");
  const std::string lost = tree.Path("old/lost.txt");
  const std::string movedNow = tree.Path("new/Moved.TXT");
  const std::string deepNow = tree.Path("new/deep/Deep.txt");
  struct Case {
    const char* name;
    std::vector<std::string> paths;
    bool sub;
    Outcome outcome;
    // Both count records, not distinct files: {gone, here, gone} gives 2 and 2 although one file
    // is missing.
    int missing, corrected;
    std::vector<std::string> pathsAfter;
    const char* report;
  };
  const Case cases[] = {
      {"every file reachable", {here, here}, false, Outcome::AllReachable, 0, 0, {here, here},
       "すべてのファイルが参照可能です。\n修正していません。"},
      {"a record without a path points at no file", {here, ""}, false, Outcome::AllReachable,
       0, 0, {here, ""}, "すべてのファイルが参照可能です。\n修正していません。"},
      {"nothing found", {here, lost}, false, Outcome::NoneFound, 1, 0, {here, lost},
       "該当ﾌｧｲﾙが存在しませんでした。\n修正していません。"},
      {"all corrected, real spelling kept", {gone, here, gone}, false, Outcome::AllCorrected, 2, 2,
       {movedNow, here, movedNow},
       "2 個のデータをの更新しました。\n\nすべての ﾃﾞｰﾀ が、参照可能です。\n\n"
       "(注意) ﾌｧｲﾙのﾃﾞｰﾀを変更するには、\n       ｾｰﾌﾞする必要があります。"},
      {"sub-folder not searched", {gone, deepGone}, false, Outcome::SomeCorrected, 2, 1,
       {movedNow, deepGone},
       "1 個のデータをの更新しました。\n\n修正できなかったﾃﾞｰﾀが、\n1 個残っています。\n\n"
       "(注意) ﾌｧｲﾙのﾃﾞｰﾀを変更するには、\n       ｾｰﾌﾞする必要があります。"},
      {"sub-folder searched", {gone, deepGone}, true, Outcome::AllCorrected, 2, 2,
       {movedNow, deepNow}, nullptr},
      {"windows path matched by its name", {"C:\\work\\MOVED.txt", "D:\\deep.TXT"}, true,
       Outcome::AllCorrected, 2, 2, {movedNow, deepNow}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one log and Text() is compared whole, so an earlier report would fail the
    // next case.
    messages.log.clear();
    std::vector<AddressRecord> hits;
    for (const auto& p : c.paths) hits.push_back(Hit(p, 3, "0101"));
    AddressList list = ListOf(hits);
    // Starting on the last record makes the move to record 2 after a correction visible, and shows
    // that a run without corrections leaves the position alone.
    list.SetCurrent(list.Count());
    AddressList before = list;
    CorrectionResult r = Run(list, tree.Path("new"), c.sub);
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(r.missing, c.missing);
    EXPECT_EQ(r.corrected, c.corrected);
    ASSERT_EQ(list.Count(), before.Count());
    EXPECT_EQ(list.At(1), before.At(1));  // the title record is never touched
    for (size_t i = 0; i < c.paths.size(); ++i) {
      // Path i belongs to record i + 2, because record 1 is the title: the third path, i = 2, is
      // record 4.
      AddressRecord expected = before.At(static_cast<int>(i) + 2);
      expected.Path = c.pathsAfter[i];
      EXPECT_EQ(list.At(static_cast<int>(i) + 2), expected);  // only Path changes
    }
    if (c.report) {
      EXPECT_EQ(messages.Text(), "Message: " + std::string(c.report) + "\n");
    }
    EXPECT_EQ(r.showContext, c.corrected > 0);
    EXPECT_EQ(list.Current(), c.corrected > 0 ? 2 : list.Count());
    // Equal counts include 0 and 0, so a list with nothing missing closes the dialog too; 2
    // missing and 1 corrected keeps it open.
    EXPECT_EQ(r.closesDialog, c.corrected == c.missing);
  }
}

TEST_F(PathCorrectionTest, TenRecordsOfOneFileCountTen) {
  tree.File("new/a.txt");
  std::vector<AddressRecord> hits(10, Hit(tree.Path("old/a.txt"), 1, "0000"));
  AddressList list = ListOf(hits);
  CorrectionResult r = Run(list, tree.Path("new"), false);
  EXPECT_EQ(r.corrected, 10);
  EXPECT_EQ(r.report.front(), "10 個のデータをの更新しました。");
}

TEST_F(PathCorrectionTest, AFileWhosePathARecordCannotHoldIsNamedAndNotTaken) {
  // The tab is in the folder name: the whole path is what a record has to hold. No other x.txt
  // exists, so record 2 keeps its old path.
  const std::string unstorable = tree.File("new/a\tb/x.txt");
  tree.File("new/c\nd/y.txt");
  const std::string storable = tree.File("new/z/y.txt");
  AddressList list = ListOf({Hit(tree.Path("old/x.txt"), 1, "0000"), Hit(tree.Path("old/y.txt"), 2, "0000")});
  CorrectionResult r = Run(list, tree.Path("new"), true);
  EXPECT_EQ(r.corrected, 1);
  EXPECT_EQ(list.At(2).Path, tree.Path("old/x.txt"));
  EXPECT_EQ(list.At(3).Path, storable) << "a file of the same name that a record can hold is taken";
  ASSERT_FALSE(messages.log.empty());
  EXPECT_EQ(messages.log.front(),
            "Message: ファイル名に改行、TAB または 0x1A が含まれているため、このファイルは扱えません。\n" +
                unstorable);
  // One entry names the x.txt path and the other is the final report; the passed-over y.txt gets
  // none, since new/z/y.txt served instead.
  EXPECT_EQ(messages.log.size(), 2u) << messages.Text();
}

TEST_F(PathCorrectionTest, WindowsNamesAreFoundAsTheFileSystemSpellsThem) {
  // 見積.txt stored by the Windows program (CP932), on disk under its UTF-8 name; a second
  // file copied with its CP932 name unchanged.
  const std::string cp932Name = "\x8c\xa9\x90\xcf.txt";
  const std::string utf8File = tree.File("new/見積.txt");
  const std::string rawFile = tree.File("new/x" + cp932Name);
  // Swaps the CP932 bytes for the UTF-8 name wherever they occur, so the x-prefixed name is
  // respelt as well. No file has that respelt name, and record 3 is found only because the
  // unchanged bytes are tried too.
  auto spelling = [&](std::string_view name) {
    std::string s(name);
    const size_t at = s.find(cp932Name);
    return at == std::string::npos ? s : s.replace(at, cp932Name.size(), "見積.txt");
  };
  AddressList list = ListOf({Hit("C:\\data\\" + cp932Name, 1, "0000"),
                             Hit("C:\\data\\x" + cp932Name, 1, "0000"),
                             Hit(tree.Path("old/") + cp932Name, 1, "0000")});
  AddressList unconverted = list;

  CorrectionResult r = CorrectPaths(list, tree.Path("new"), false, messages, NullProgress(),
                                    spelling);
  EXPECT_EQ(list.At(2).Path, utf8File);
  EXPECT_EQ(list.At(3).Path, rawFile);
  // Only names from Windows paths are respelt.
  EXPECT_EQ(list.At(4).Path, tree.Path("old/") + cp932Name);
  EXPECT_EQ(r.corrected, 2);

  Run(unconverted, tree.Path("new"), false);
  EXPECT_EQ(unconverted.At(2).Path, "C:\\data\\" + cp932Name);
  EXPECT_EQ(unconverted.At(3).Path, rawFile);
}

TEST_F(PathCorrectionTest, FolderChecksAndShortLists) {
  AddressList list = ListOf({Hit(tree.Path("old/a.txt"), 1, "0000")});
  EXPECT_EQ(Run(list, "", false).outcome, Outcome::NoFolder);
  EXPECT_EQ(Run(list, tree.Path("nowhere"), false).outcome, Outcome::BadFolder);
  EXPECT_EQ(messages.Text(),
            "Message: フォルダ名 を入力してください。\nMessage: フォルダ名 が間違っています。\n");
  AddressList single;
  single.Store(1, Hit(tree.Path("old/a.txt"), 1, "0000"));
  // The file is missing and the folder exists, yet nothing runs on a list of one record. The log
  // still holds just the two folder messages, so this outcome is silent.
  EXPECT_EQ(Run(single, tree.Root(), false).outcome, Outcome::NotRun);
  EXPECT_EQ(messages.log.size(), 2u);
}

}  // namespace
}  // namespace zk
