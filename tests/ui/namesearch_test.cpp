// File Select page, search tab: messages, a search over a small tree, the working folder
// list, the tab switch.
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QGroupBox>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "support/ScriptedMessages.h"
#include "ui/FileSelectPage.h"
#include "ui/MainFrame.h"
#include "ui/NameSearchTab.h"
#include "ui/ProgressBox.h"
#include "ui/QtText.h"

using namespace zk;
using Paths = std::vector<std::string>;

namespace {

// The page as the tab sees it: its mode switches empty the lists as the real page does,
// and every request is logged.
class FakePage : public NameSearchHost {
 public:
  explicit FakePage(ProgramState& state) : state_(state) {}
  bool folderMode = true;
  bool subFolders = false;
  // Each entry ends with ";", so one string comparison checks both which calls came and in what
  // order.
  std::string log;

  bool InFolderMode() const override { return folderMode; }
  // A ticked box counts only in folder mode; in file mode the answer is false whatever subFolders
  // holds.
  bool SubFoldersTicked() const override { return folderMode && subFolders; }
  void SwitchToFolderMode() override {
    log += "folder mode;";
    folderMode = true;
    Empty();
    state_.FileSelect.Targets.FileMode = subFolders ? FileMode::DPlus : FileMode::D1;
  }
  void SwitchToFileMode() override {
    log += "file mode;";
    folderMode = false;
    Empty();
    state_.FileSelect.Targets.FileMode = FileMode::F;
  }
  void CollapseUpperPart() override { log += "collapse;"; }
  void SelectionChanged() override { log += "list;"; }

 private:
  // Both switches run this, so a test that wants entries after a switch must fill them in again
  // afterwards.
  void Empty() {
    state_.FileSelect.Targets.Entries.clear();
    state_.FileSelect.Scratch.clear();
  }
  ProgramState& state_;
};

}  // namespace

class NameSearchTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir home_;
  QTemporaryDir tree_;
  std::string top_;  // the fixture's folder, closed by "/"

  // The order of the members matters: state and box are built on run, page on state, and tab on
  // state and page. Destruction runs backwards, so the tab goes first, while everything it was
  // given still exists.
  struct Fixture {
    RunState run;
    ProgramState state{run};
    test::ScriptedMessages messages;
    ProgressBox box{run, nullptr};
    FakePage page{state};
    NameSearchTab tab{state, page};
    // The messages and the progress box are hooked up before the tab is told that it is showing.
    // Clearing the log last means that a test sees only the calls it causes itself.
    Fixture() {
      state.Messages = &messages;
      state.Progress = &box;
      tab.TabChanged(true);
      page.log.clear();
    }
  };

  // A failing QVERIFY records the failure but returns from this helper only, so initTestCase would
  // still go on to the next file.
  void MakeFile(const QString& relative) {
    const QString path = tree_.filePath(relative);
    // Opening a file for writing does not create its folders, so the missing parents are made
    // first.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
  }

 private slots:
  void initTestCase() {
    qputenv("ZAKRISTA_HOME", home_.path().toUtf8());
    // The tree covers the cases of "*.txt": a capital extension that must match, a .log that must
    // not, and files one and two levels below top.
    for (const char* name : {"top/One.txt", "top/two.TXT", "top/skip.log", "top/sub/three.txt",
                             "top/sub/deep/four.txt"})
      MakeFile(QString::fromUtf8(name));
    top_ = PathFromQString(tree_.filePath(QStringLiteral("top"))) + "/";
  }

  void foundFilesBecomeTheListInFileMode() {
    Fixture f;
    f.page.subFolders = true;
    f.state.FileSelect.Targets.Entries = {top_};
    f.tab.wildCardEdit->setText(QStringLiteral("*.txt"));
    f.tab.startButton->click();

    QCOMPARE(f.messages.Text(), std::string("Message: 4個のファイル名を抽出しました。\n"));
    // The switch to file mode empties both lists, so the found names can only be put in after it,
    // and the list is reported as changed last.
    QCOMPARE(f.page.log, std::string("collapse;file mode;list;"));
    // The names come ordered by full path, so sub/deep/four.txt stands before sub/three.txt, and
    // two.TXT matches although its extension is in capitals.
    const Paths found{top_ + "One.txt", top_ + "sub/deep/four.txt", top_ + "sub/three.txt",
                      top_ + "two.TXT"};
    QCOMPARE(f.state.FileSelect.Targets.Entries, found);
    QCOMPARE(f.state.FileSelect.Scratch, found);
    QCOMPARE(f.state.FileSelect.Targets.FileMode, FileMode::F);
    // After the search nothing may linger: no progress box, no busy state and no wait cursor.
    QVERIFY(!f.box.isVisible());
    QVERIFY(!f.run.Busy());
    QVERIFY(!QApplication::overrideCursor());

    // While another long operation runs, Start is refused with a word and nothing changes.
    {
      f.messages.log.clear();
      f.page.SwitchToFolderMode();
      f.state.FileSelect.Targets.Entries = {top_};
      // The guard keeps run busy up to the end of this block, so the click below meets a running
      // operation.
      auto guard = f.run.Begin();
      f.tab.startButton->click();
      QCOMPARE(f.messages.Text(),
               std::string("Message: ほかの処理を実行中です。\n終わってから、もう一度実行してください。\n"));
      QCOMPARE(f.state.FileSelect.Targets.Entries, Paths{top_});
      // This switch empties the lists as well, so the earlier result is put back for the file mode
      // check that follows.
      f.page.SwitchToFileMode();
      f.state.FileSelect.Targets.Entries = found;
      f.state.FileSelect.Targets.FileMode = FileMode::F;
    }

    // Now in file mode: a second Start does nothing until the page is back in folder mode.
    f.messages.log.clear();
    f.page.log.clear();
    f.tab.startButton->click();
    QVERIFY(f.messages.log.empty());
    QCOMPARE(f.state.FileSelect.Targets.Entries, found);

    // Anchoring boxes: only names that begin with "t".
    f.page.SwitchToFolderMode();
    // Without subfolders only top itself is searched. sub/three.txt would fit "t*" but is not
    // reached, and One.txt has a "t" but does not begin with it, which leaves two.TXT.
    f.page.subFolders = false;
    f.state.FileSelect.Targets.Entries = {top_};
    f.tab.wildCardEdit->setText(QStringLiteral("t*"));
    f.tab.leftCheck->setChecked(true);
    f.messages.log.clear();
    f.tab.startButton->click();
    QCOMPARE(f.messages.Text(), std::string("Message: 1個のファイル名を抽出しました。\n"));
    QCOMPARE(f.state.FileSelect.Targets.Entries, (Paths{top_ + "two.TXT"}));
  }

  void refusalsAndMessages() {
    // log is the whole message text expected, where "" means that Start stays silent. The flags
    // set up the page before the click.
    struct Case {
      const char* what;
      bool folderMode;
      bool showing;
      bool entries;
      const char* pattern;
      const char* log;
    } cases[] = {
        {"file mode", false, true, true, "*.txt", ""},
        {"no folder", true, true, false, "*.txt", "Message: フォルダが選択されていません\n"},
        {"empty pattern", true, true, true, "", "Message: 検索文字を，入力してください\n"},
        {"other tab", true, false, true, "*.txt", ""},
        {"nothing matches", true, true, true, "*.doc", "Message: 抽出できませんでした。\n"},
    };
    for (const Case& c : cases) {
      Fixture f;
      // F serves as a marker: a Start that gets far enough to set the mode replaces it with D1,
      // which the last check looks for.
      f.state.FileSelect.Targets.FileMode = FileMode::F;
      // This must come before folderMode is set, because showing the tab in file mode switches the
      // page back to folder mode. The flag is then set directly, which neither empties the lists
      // nor logs anything.
      f.tab.TabChanged(c.showing);
      f.page.folderMode = c.folderMode;
      if (c.entries) f.state.FileSelect.Targets.Entries = {top_};
      f.tab.wildCardEdit->setText(QString::fromUtf8(c.pattern));
      f.page.log.clear();
      f.tab.startButton->click();
      QVERIFY2(f.messages.Text() == c.log, (std::string(c.what) + ": " + f.messages.Text()).c_str());
      QVERIFY2(f.page.log.empty(), c.what);
      QVERIFY2(!f.box.isVisible(), c.what);
      QVERIFY2(!QApplication::overrideCursor(), c.what);
      // The selection stays as it was.
      QVERIFY2(f.state.FileSelect.Targets.Entries.size() == (c.entries ? 1u : 0u), c.what);
      // The mode is written once a folder and a pattern are there in folder mode, before the
      // search itself. So "other tab" and "nothing matches" end with D1, while "empty pattern"
      // keeps F.
      const bool setsMode = c.folderMode && c.entries && *c.pattern;
      QVERIFY2(f.state.FileSelect.Targets.FileMode == (setsMode ? FileMode::D1 : FileMode::F),
               c.what);
    }
  }

  void workingFolderListIsKeptAsTheScratchList() {
    Fixture f;
    f.state.FileSelect.Targets.Entries = {top_};
    // A pattern without a match keeps the page in folder mode and the lists free of file names, so
    // the second Start below can run and the folder list can be seen.
    f.tab.wildCardEdit->setText(QStringLiteral("nothing*.zzz"));

    f.page.subFolders = true;
    f.tab.startButton->click();
    // The chosen folder keeps its closing "/", the subfolders are listed without one, and a parent
    // comes before its child.
    QCOMPARE(f.state.FileSelect.Scratch, (Paths{top_, top_ + "sub", top_ + "sub/deep"}));
    QCOMPARE(f.state.FileSelect.Targets.FileMode, FileMode::DPlus);

    f.page.subFolders = false;
    f.tab.startButton->click();
    // The list is built anew for each Start: the three folders of the first run shrink to one
    // instead of being added to.
    QCOMPARE(f.state.FileSelect.Scratch, (Paths{top_}));
    QCOMPARE(f.state.FileSelect.Targets.FileMode, FileMode::D1);
    QCOMPARE(f.state.FileSelect.Targets.Entries, (Paths{top_}));
  }

  void tabSwitchWidensThePanelAndEntersFolderMode() {
    Fixture f;
    // The spy starts after the fixture has already shown the tab, so it counts only the two
    // switches made below.
    QSignalSpy widths(&f.tab, &NameSearchTab::panelWidthWanted);
    f.page.folderMode = false;
    f.state.FileSelect.Targets.Entries = {top_ + "One.txt"};
    f.state.FileSelect.Scratch = {top_ + "One.txt"};

    f.tab.TabChanged(false);
    QVERIFY(!f.tab.Showing());
    f.tab.TabChanged(true);
    QVERIFY(f.tab.Showing());
    QCOMPARE(widths.size(), 2);
    QCOMPARE(widths[0][0].toInt(), NameSearchTab::kNarrowPanelWidth);
    // At least the design's width, and room for the check boxes in the current font.
    QVERIFY(widths[1][0].toInt() >= NameSearchTab::kWidePanelWidth);
    QVERIFY(widths[1][0].toInt() >= f.tab.leftCheck->sizeHint().width());
    // One entry for two switches: leaving the tab does not touch the mode, and coming back asks
    // for folder mode because the page was in file mode.
    QCOMPARE(f.page.log, std::string("folder mode;"));
    QVERIFY(f.state.FileSelect.Targets.Entries.empty());
    QVERIFY(f.state.FileSelect.Scratch.empty());

    // Already in folder mode: the chosen folders stay.
    f.state.FileSelect.Targets.Entries = {top_};
    f.page.log.clear();
    f.tab.TabChanged(true);
    QVERIFY(f.page.log.empty());
    QCOMPARE(f.state.FileSelect.Targets.Entries, (Paths{top_}));
  }

  void searchInsideTheFileSelectPage() {
    // The tab as the page embeds it: the tab switch, Enter in the pattern, the found files
    // in the page's list.
    RunState run;
    test::ScriptedMessages messages;
    MainFrame frame(run, &messages, PathFromQString(home_.filePath(QStringLiteral("zakrista.ini"))));
    auto page = std::make_unique<FileSelectPage>(frame.State(), false, &frame);
    QVERIFY(page->SetFolder(top_));
    page->show();
    const int narrow = page->rightPanel->width();

    page->tabs->setCurrentWidget(page->searchTab);
    QVERIFY(page->searchTab->Showing());
    QVERIFY(page->InFolderMode());
    QCOMPARE(page->selectionBox->title(), QStringLiteral("フォルダを選択"));
    QVERIFY(page->rightPanel->width() >= NameSearchTab::kWidePanelWidth);
    QVERIFY(page->rightPanel->width() > narrow);

    // The tick decides the count below: top alone holds two matching files, the whole tree four.
    page->subFoldersBox->setChecked(true);
    page->onAddClicked();
    QCOMPARE(page->Selection().Entries, (Paths{top_}));
    page->searchTab->wildCardEdit->setFocus();
    QTest::keyClicks(page->searchTab->wildCardEdit, QStringLiteral("*.txt"));
    // Enter in the pattern field starts the search, with no click on the button.
    QTest::keyClick(page->searchTab->wildCardEdit, Qt::Key_Return);

    QCOMPARE(messages.Text(), std::string("Message: 4個のファイル名を抽出しました。\n"));
    QVERIFY(!page->InFolderMode());
    QCOMPARE(page->selectionBox->title(), QStringLiteral("ファイルを選択"));
    const Paths found{top_ + "One.txt", top_ + "sub/deep/four.txt", top_ + "sub/three.txt",
                      top_ + "two.TXT"};
    QCOMPARE(page->Selection().Entries, found);
    QCOMPARE(page->ScratchList(), found);
    QCOMPARE(page->Selection().FileMode, FileMode::F);

    page->tabs->setCurrentIndex(0);
    QVERIFY(!page->searchTab->Showing());
    QCOMPARE(page->rightPanel->width(), narrow);
    // The page works on the frame's state, so it is destroyed before the frame closes.
    page.reset();
    frame.close();
  }
};

// QTEST_MAIN supplies the application object that widgets need. The .moc file is included because
// the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(NameSearchTest)
#include "namesearch_test.moc"
