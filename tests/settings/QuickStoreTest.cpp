/*
 * Checks how the quick slots are kept in a settings file: an ordered list of titles per kind, plus
 * one detail record per slot. A title entry holds the slot's letter followed by its title, and the
 * detail is stored under that letter, not under the position. Callers therefore read the titles
 * first and use the letter found there to reach the detail. Several tests compare the raw file
 * text, so section names, key order and line ends are part of what is fixed here.
 */
#include "settings/QuickStore.h"

#include <gtest/gtest.h>

#include "files/FileSystem.h"
#include "files/TempTree.h"

using zk::QuickKind;
using zk::test::TempTree;

namespace {

// The order of the members matters: file is built from a path inside tree, so tree has to be
// constructed first.
struct QuickStoreTest : ::testing::Test {
  TempTree tree;
  zk::SettingsFile file{tree.Path("zakrista.dat")};
  std::string Content() const { return tree.Read("zakrista.dat"); }
};

TEST_F(QuickStoreTest, MissingFileGivesEmptySlotsWithDefaultLetters) {
  for (QuickKind kind : {QuickKind::File, QuickKind::Start, QuickKind::Data, QuickKind::Memo}) {
    zk::QuickTitles slots = zk::ReadQuickTitles(file, kind);
    EXPECT_EQ(slots.letters, zk::kQuickDefaultLetters);
    for (const auto& title : slots.titles) EXPECT_EQ(title, "-");
  }
  // Without a stored record the default depends on the kind: the home folder for File, an empty
  // path for Memo.
  EXPECT_EQ(zk::ReadQuickDetail(file, QuickKind::File, 'C').path, zk::HomeFolder());
  EXPECT_EQ(zk::ReadQuickDetail(file, QuickKind::Memo, 'C').path, "");
  zk::QuickStartState start = zk::ReadQuickDetail(file, QuickKind::Start, 'A').start;
  EXPECT_EQ(start.sub, "no");
  EXPECT_EQ(start.entries, std::vector<std::string>(5, ""));
}

TEST_F(QuickStoreTest, RegisteringAStartSlotWritesAllTitlesAndFiveTargets) {
  zk::QuickTitles slots = zk::ReadQuickTitles(file, QuickKind::Start);
  slots.titles[0] = "logs";
  zk::WriteQuickTitles(file, QuickKind::Start, slots);
  zk::QuickDetail detail;
  // Seven entries go in but only five are stored, while before and after are kept as given: 7
  // comes back as 7 although there is no seventh entry.
  detail.start = {std::string(zk::kQuickFoldersCaption), "*.log", "on", 2, 7,
                  {"/a/", "/b/", "/c/", "/d/", "/e/", "/f/", "/g/"}};
  zk::WriteQuickDetail(file, QuickKind::Start, slots.letters[0], detail);

  std::string expected = "[QuickStart]\r\nNo1=Alogs\r\n";
  // The other 19 slots are written too, from No2=B- to No20=T-, each with its default letter and
  // the "-" of an empty title.
  for (int n = 2; n <= 20; ++n)
    expected += "No" + std::to_string(n) + "=" + std::string(1, static_cast<char>('A' + n - 1)) + "-\r\n";
  expected += "[QuickStartList_A]\r\nFileMode=" + std::string(zk::kQuickFoldersCaption) +
              "\r\nFilter=*.log\r\nSub=on\r\nBefore=2\r\nAfter=7\r\n"
              "SelectList_1=/a/\r\nSelectList_2=/b/\r\nSelectList_3=/c/\r\n"
              "SelectList_4=/d/\r\nSelectList_5=/e/\r\n";
  EXPECT_EQ(Content(), expected);

  zk::QuickStartState back = zk::ReadQuickDetail(file, QuickKind::Start, 'A').start;
  EXPECT_EQ(back.entries, (std::vector<std::string>{"/a/", "/b/", "/c/", "/d/", "/e/"}));
  EXPECT_EQ(back.before, 2);
  EXPECT_EQ(back.after, 7);
  EXPECT_EQ(back.sub, "on");
}

TEST_F(QuickStoreTest, MovedSlotKeepsItsLetterAndDetail) {
  zk::QuickTitles slots = zk::ReadQuickTitles(file, QuickKind::File);
  slots.titles[0] = "/docs/";
  zk::WriteQuickTitles(file, QuickKind::File, slots);
  zk::WriteQuickDetail(file, QuickKind::File, 'A', {"/docs/", {}});
  // Title and letter are swapped together, so the file then holds No1=B- and No2=A/docs/. The
  // detail under A is not rewritten and is still found through letters[1].
  std::swap(slots.titles[0], slots.titles[1]);
  std::swap(slots.letters[0], slots.letters[1]);
  zk::WriteQuickTitles(file, QuickKind::File, slots);

  zk::QuickTitles back = zk::ReadQuickTitles(file, QuickKind::File);
  EXPECT_EQ(back.letters.substr(0, 3), "BAC");
  EXPECT_EQ(back.titles[0], "-");
  EXPECT_EQ(back.titles[1], "/docs/");
  EXPECT_EQ(zk::ReadQuickDetail(file, QuickKind::File, back.letters[1]).path, "/docs/");
}

TEST_F(QuickStoreTest, ClearAndResetKeepKeysWithEmptyValues) {
  zk::WriteQuickDetail(file, QuickKind::Data, 'D', {"/x/list.zkr", {}});
  zk::ClearQuickDetail(file, QuickKind::Data, 'D');
  // The key stays with an empty value, which reads back as an empty path.
  EXPECT_EQ(Content(), "[QuickDataList]\r\nD=\r\n");
  EXPECT_EQ(zk::ReadQuickDetail(file, QuickKind::Data, 'D').path, "");

  zk::QuickDetail detail;
  detail.start = {"caption", "*.txt", "off", 1, 1, {"/a/"}};
  zk::WriteQuickDetail(file, QuickKind::Start, 'T', detail);
  // Only slot T had a record, yet the reset also writes an emptied one for slot A, as the last
  // check shows.
  zk::QuickTitles slots = zk::ResetQuickKind(file, QuickKind::Start);
  EXPECT_EQ(slots.letters, zk::kQuickDefaultLetters);
  zk::QuickStartState t = zk::ReadQuickDetail(file, QuickKind::Start, 'T').start;
  EXPECT_EQ(t.fileMode, "");
  // For a record never written the same field reads "no"; the empty value that is present takes
  // the place of that default.
  EXPECT_EQ(t.sub, "") << "a cleared record keeps its key, empty";
  EXPECT_EQ(t.before, 0);
  EXPECT_EQ(t.entries, std::vector<std::string>(5, ""));
  EXPECT_EQ(zk::ReadQuickTitles(file, QuickKind::Start).titles[19], "-");
  EXPECT_NE(Content().find("[QuickStartList_A]\r\nFileMode=\r\n"), std::string::npos);
}

TEST_F(QuickStoreTest, HandEditedTitles) {
  tree.File("zakrista.dat", "[QuickMemo]\r\nNo1=\r\nNo2=C\r\nNo3=AAgain\r\n");
  zk::QuickTitles slots = zk::ReadQuickTitles(file, QuickKind::Memo);
  // No1 is empty and gets its default A, No2 and No3 bring their own C and A, and the absent No4
  // falls back to D. The letter A now occurs twice: reading keeps duplicates as they stand.
  EXPECT_EQ(slots.letters.substr(0, 4), "ACAD") << "an empty value counts as an empty slot";
  EXPECT_EQ(slots.titles[0], "-");
  EXPECT_EQ(slots.titles[1], "");
  EXPECT_EQ(slots.titles[2], "Again");
}

}  // namespace
