/*
 * Covers the search for files by name pattern at three levels: matching one name, listing the
 * matches in a folder, and the whole command with its messages, progress box and busy state. The
 * command tests start from a request that would succeed and change it step by step.
 * ScriptedMessages and BoxLog keep what was shown as text, so one comparison checks wording, order
 * and number of calls.
 */
#include "files/NameSearch.h"

#include <gtest/gtest.h>

#include "files/TempTree.h"
#include "support/ScriptedMessages.h"

using zk::test::TempTree;
using Paths = std::vector<std::string>;

namespace {

TEST(MatchNamePattern, Examples) {
  struct Case {
    const char* pattern;
    const char* name;
    // left and right tie the match to the start and the end. With neither, "ab*" is found
    // anywhere, so "xaby.txt" matches; with left, "aby.txt" matches but "xaby.txt" does not. With
    // both, "a*z" takes "abz.q" but neither "abzq.q" nor "xaz.q".
    bool left, right, expected;
  } cases[] = {
      {"*.txt", "a.txt", false, false, true},
      {"*.txt", "B.TXT", false, false, true},
      {"*.txt", "a.b.txt", false, false, false},  // the extension starts at the first dot
      {"*.txt", "a.txt2", false, false, false},
      {"abc", "abc", false, false, true},
      {"abc", "abc.doc", false, false, true},
      {"abc", "ABC.TXT", false, false, true},
      {"abc", "abcd.txt", false, false, false},  // a part without "*" must be equal
      {"abc*", "xabcx.txt", false, false, true},
      {"ab*", "xaby.txt", false, false, true},
      {"ab*", "aby.txt", true, false, true},
      {"ab*", "xaby.txt", true, false, false},
      {"*ab", "xab.c", true, false, true},
      {"*ab", "abab.c", true, false, true},
      {"*ab", "ab.c", true, false, false},  // leading "*" with left: a character before
      {"*ab", "xab.c", false, true, true},
      {"*ab", "abx.c", false, true, false},
      {"ab*", "abx.c", false, true, true},
      {"ab*", "xab.c", false, true, false},  // trailing "*" with right: a character after
      {"a*z", "abz.q", true, true, true},
      {"a*z", "abzq.q", true, true, false},
      {"a*z", "xaz.q", true, true, false},
      {"*.htm*", "a.html", false, false, true},
      {"*.htm*", "a.htmx", false, false, true},
      {"*.html", "a.htmlx", false, false, true},  // four characters of the name's extension
      {".c", "x.c", false, false, true},
      {".c", "x.cpp", false, false, false},
      {"*", "noext", false, false, true},
      {"*", ".hidden", true, true, true},
      {"*", "a.txt", true, true, true},
      {"", "a.txt", false, false, false},
      {"*", "", false, false, false},
      // Lengths count UTF-8 characters: four of them take part of "テキストファイル".
      {"*.テキスト", "日本語.テキストファイル", false, false, true},
      {"日本*", "日本語.txt", true, false, true},
      {"*語", "日本語.txt", false, true, true},
      {"*日本", "日本語.txt", false, true, false},
      // Seven characters get no closing "*": the text after the last "*" takes no part.
      {"*.ab*defg", "x.abcd", false, false, true},
      {"*.", "noext", false, false, true},
      {"*.", "a.txt", false, false, false},
  };
  // Base name and extension are matched apart: "abc" has no extension part and so accepts
  // "abc.doc", while "*." has an empty one and refuses "a.txt".
  for (const auto& c : cases)
    EXPECT_EQ(zk::MatchNamePattern(c.pattern, c.name, c.left, c.right), c.expected)
        << c.pattern << " / " << c.name << " left=" << c.left << " right=" << c.right;
}

TEST(ListMatchingNames, AppendsOnDiskSpellingSortedWithoutSubFolders) {
  TempTree t;
  for (const char* name : {"b.TXT", "A.txt", "c.log", "sub/d.txt"}) t.File(name);
  // An entry that was there before the call must survive and be sorted in with the new names, not
  // stay in front.
  Paths result{t.Path("zz-earlier")};
  zk::ListMatchingNames({t.Root()}, result, true, "*.txt", false, false);
  EXPECT_EQ(result, (Paths{t.Path("A.txt"), t.Path("b.TXT"), t.Path("zz-earlier")}));
}

// Records the progress box calls.
struct BoxLog : zk::ProgressSink {
  // One string for both calls, so their order is checked too. " cancel" is added when the box
  // offers it; its absence from the expected text says that the search box cannot be cancelled.
  std::string log;
  void ShowBox(const std::string& message, bool cancellable) override {
    log += "show " + message + (cancellable ? " cancel" : "") + ";";
  }
  void HideBox() override { log += "hide;"; }
};

// gtest builds a new fixture for each test, so tree, log, state and request start afresh.
struct RunNameSearchTest : ::testing::Test {
  TempTree tree;
  zk::test::ScriptedMessages messages;
  BoxLog box;
  zk::RunState state;
  zk::NameSearchRequest request;
  void SetUp() override {
    for (const char* name : {"top/One.txt", "top/two.txt", "top/skip.log", "top/sub/three.txt"})
      tree.File(name);
    request.folderMode = true;
    request.entries = {tree.Path("top") + "/"};
    request.pattern = "*.txt";
  }
  zk::NameSearchResult Search() { return zk::RunNameSearch(request, messages, box, state); }
};

TEST_F(RunNameSearchTest, FoundFilesBecomeTheEntriesInFileMode) {
  request.subFolders = true;
  zk::NameSearchResult r = Search();
  EXPECT_EQ(r.outcome, zk::NameSearchResult::Outcome::Found);
  EXPECT_EQ(messages.Text(), "Message: 3個のファイル名を抽出しました。\n");
  EXPECT_EQ(box.log, "show 抽出中です。;hide;");
  const std::string top = tree.Path("top") + "/";
  // Sorted by the whole path, not folder by folder: "sub/three.txt" falls between "One.txt" and
  // "two.txt".
  EXPECT_EQ(r.files, (Paths{top + "One.txt", top + "sub/three.txt", top + "two.txt"}));
  EXPECT_EQ(r.fileMode, zk::FileMode::F);
  // The chosen folder keeps the slash it was given with; the one found below it is listed without.
  EXPECT_EQ(r.workingFolders, (Paths{top, top + "sub"}));
  EXPECT_FALSE(state.Busy()) << "the guard ends with the command";

  request.subFolders = false;
  r = Search();
  EXPECT_EQ(r.files, (Paths{top + "One.txt", top + "two.txt"}));
  EXPECT_EQ(r.workingFolders, request.entries);
}

TEST_F(RunNameSearchTest, RefusalsAndMessages) {
  using Outcome = zk::NameSearchResult::Outcome;
  struct Case {
    const char* what;
    void (*change)(zk::NameSearchRequest&);
    Outcome outcome;
    const char* log;
  } cases[] = {
      {"file mode", [](zk::NameSearchRequest& r) { r.folderMode = false; }, Outcome::Ignored, ""},
      {"no folder", [](zk::NameSearchRequest& r) { r.entries.clear(); }, Outcome::NoFolders,
       "Message: フォルダが選択されていません\n"},
      {"no pattern", [](zk::NameSearchRequest& r) { r.pattern.clear(); }, Outcome::NoPattern,
       "Message: 検索文字を，入力してください\n"},
      {"other tab", [](zk::NameSearchRequest& r) { r.searchTabShowing = false; }, Outcome::ModeOnly, ""},
      {"no match", [](zk::NameSearchRequest& r) { r.pattern = "*.doc"; }, Outcome::NothingFound,
       "Message: 抽出できませんでした。\n"},
      {"missing folder", [](zk::NameSearchRequest& r) { r.entries = {"/no/such/folder/"}; },
       Outcome::NothingFound, "Message: 抽出できませんでした。\n"},
  };
  for (const auto& c : cases) {
    // Saved and put back around each case, as the cases share the fixture's request; otherwise the
    // cleared entries of "no folder" would carry over into the later ones.
    zk::NameSearchRequest saved = request;
    c.change(request);
    messages.log.clear();
    zk::NameSearchResult r = Search();
    EXPECT_EQ(r.outcome, c.outcome) << c.what;
    EXPECT_EQ(messages.Text(), c.log) << c.what;
    if (c.outcome == Outcome::ModeOnly || c.outcome == Outcome::NothingFound) {
      // Here the mode is part of the result although no file was found; for the refusals it is
      // left unchecked.
      EXPECT_EQ(r.fileMode, zk::FileMode::D1) << c.what;
    }
    request = saved;
  }

  // The guard needs a name: as a temporary it would end with its statement, and the search below
  // would not find the state busy.
  auto running = state.Begin();
  messages.log.clear();
  EXPECT_EQ(Search().outcome, Outcome::Busy);
  EXPECT_TRUE(messages.log.empty());
}

}  // namespace
