// File Select page: the file list through the filter, folder mode with "su", the
// selected-file list's operations, "to Start" / "to Data " / "to Memo ", the borders, the
// column buttons, the stored layout and its fit to the screen.
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTreeView>
#include <QtTest>
#include <fstream>
#include <memory>

#include "addressdata/AddressFile.h"
#include "settings/SettingsFile.h"
#include "support/ScriptedMessages.h"
#include "ui/DataViewPage.h"
#include "ui/Editor.h"
#include "ui/FileSelectPage.h"
#include "ui/LookViewer.h"
#include "ui/MainFrame.h"
#include "ui/MemoPage.h"
#include "ui/QtText.h"
#include "ui/SelectionHandover.h"

// Drives FileSelectPage through its slots and public widgets, with no native file dialogs or user
// input. Before each test, init builds a fixture tree in a fresh temporary folder and a new
// MainFrame whose state, settings file and scripted messages the test shares with the page. A test
// then opens the page, brings it into a state with the small helpers, calls a slot, and compares
// the selection, the scratch list, the settings or the page that received the data. Settings and
// state that the page reads in its constructor must be written before it is built. The cleanup
// step takes page, frame and folder down in that order.
ZK_USE_PAGE(P3Form)
ZK_USE_PAGE(P4Form)

using namespace zk;
using Paths = std::vector<std::string>;

namespace {

// Pairs of title and patterns split by "|". The C entry has to stay last, because
// toStartHandsTheSelectionOver expects its mask when no filter is chosen. No pattern names .cpp or
// .log, which the "Edit" test relies on for its refused case.
const QString kFilters = QStringLiteral(
    "Text(*.txt)|*.txt|All(*.*)|*.*|Html(*.html)|*.html|Htm(*.htm)|*.htm|C(*.c;*.h)|*.c;*.h");

// Makes the parent folders first, so "sub/deep/t.txt" needs no preparation, and replaces the
// content of a file that exists. A failed check marks the test as failed but returns from this
// helper only; the caller runs on.
void WriteFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  QCOMPARE(f.write(bytes), bytes.size());
}

// Keeps the order of the rows, so a comparison checks the sorting as well as the content.
QStringList Names(const QListWidget* list) {
  QStringList names;
  for (int i = 0; i < list->count(); ++i) names << list->item(i)->text();
  return names;
}

// A stand-in for the Extract Start page: it records what "to Start" hands over.
class ReceivingPage : public ChildPage, public SelectionReceiver {
 public:
  using ChildPage::ChildPage;
  // The same name that the tests give to RegisterPage for this class.
  QString PageName() const override { return QStringLiteral("P2Form"); }
  void ReceiveSelection(const SelectionHandover& selection) override {
    // Stores a copy, so a test can look at the handover after the call has returned.
    received.push_back(selection);
  }
  // Static because the factory creates the page and the test holds no pointer to it. The list
  // outlives each page, so a test clears it before use.
  static inline std::vector<SelectionHandover> received;
};

}  // namespace

// The fixture for all page tests. Members are destroyed in reverse order of declaration, so run_
// and messages_, which the frame is given, outlive frame_, and page_ goes before the frame that is
// its parent.
class FileSelectTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QTemporaryDir> dir_;
  std::string top_;  // the fixture tree, closed by "/"
  RunState run_;
  test::ScriptedMessages messages_;
  std::unique_ptr<MainFrame> frame_;
  std::unique_ptr<FileSelectPage> page_;

  // The state belongs to the frame, so a reference from here is valid only until cleanup resets
  // frame_.
  ProgramState& State() { return frame_->State(); }
  std::string Top(const std::string& rest = {}) const { return top_ + rest; }

  // The new page is fully built before the assignment destroys the previous one, so for a moment
  // both exist. SetFolder then overrides whatever start folder the constructor chose, which is why
  // startFolder does not use this helper.
  FileSelectPage& OpenPage(bool byQuickList = false) {
    page_ = std::make_unique<FileSelectPage>(State(), byQuickList, frame_.get());
    page_->SetFolder(top_);
    page_->show();
    return *page_;
  }
  void ChooseFilter(const QString& title) {
    // The whole title has to match, for example "Text(*.txt)". An unknown title gives -1, which
    // would otherwise silently clear the choice.
    const int index = page_->filterBox->findText(title);
    QVERIFY(index >= 0);
    page_->filterBox->setCurrentIndex(index);
  }
  // Selects in the order given, which need not be the list's order. Each name must be shown under
  // the current filter exactly once, so choose the filter and folder first.
  void SelectFiles(const QStringList& names) {
    page_->fileList->clearSelection();
    for (const QString& name : names) {
      const auto found = page_->fileList->findItems(name, Qt::MatchExactly);
      QCOMPARE(found.size(), 1);
      found.front()->setSelected(true);
    }
  }
  // Replaces the selection but leaves the current row where it was. The Rows flag extends each
  // index to all columns of its row.
  void SelectRows(const std::vector<int>& rows) {
    QItemSelectionModel* selection = page_->selectionList->selectionModel();
    selection->clearSelection();
    for (int row : rows)
      selection->select(page_->model()->index(row, 0),
                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  // Moves only the current row; NoUpdate keeps the selection, so a test can set the two apart.
  void SetCurrentRow(int row) {
    page_->selectionList->selectionModel()->setCurrentIndex(page_->model()->index(row, 0),
                                                            QItemSelectionModel::NoUpdate);
  }
  // Builds the list in the order of the paths. Each file must exist and must not be a dot-file, or
  // it will not be found in the file list. Afterwards the page stays in the last path's folder
  // with the "All" filter chosen.
  void AddToSelection(const Paths& paths) {
    // The entries as "+" makes them, one folder at a time.
    ChooseFilter("All(*.*)");
    for (const std::string& path : paths) {
      // The folder part keeps its "/": "/t/sub/s.txt" splits into "/t/sub/" and "s.txt".
      const size_t slash = path.rfind('/');
      QVERIFY(page_->SetFolder(path.substr(0, slash + 1)));
      // One name per step, since "+" adds several selected files in list order and would lose the
      // order of the paths.
      SelectFiles({QStringFromPath(path.substr(slash + 1))});
      page_->onAddClicked();
    }
  }

 private slots:
  // Runs before every test and every data row, so none of them sees files, settings or messages
  // left by another.
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    // Set before the frame is built, so that the home folder lies inside the temporary folder.
    qputenv("ZAKRISTA_HOME", dir_->filePath("home").toUtf8());
    QDir().mkpath(dir_->filePath("home"));
    top_ = PathFromQString(dir_->filePath("top")) + "/";
    // The names cover mixed letter case, dot-files, a dot-folder, short and long extensions with a
    // common start, and two levels of sub-folders. Eight of them lie directly in top and are not
    // hidden, a number selectedListOperations counts on.
    for (const char* name : {"a.txt", "B.Txt", "c.log", ".hidden.txt", "d.html", "e.htm",
                             "x.c", "y.h", "z.cpp", "sub/s.txt", "sub/deep/t.txt", ".dot/u.txt"})
      WriteFile(QStringFromPath(Top(name)), "line\r\n");
    messages_ = {};
    // run_ is one object for the whole test class, so its value is reset by hand here.
    run_.SetCurrentSearchFile({});
    frame_ = std::make_unique<MainFrame>(run_, &messages_, PathFromQString(dir_->filePath("home/zakrista.ini")));
    // Needs the frame, which owns the state, and has to come before any page is opened.
    State().FilterList = kFilters;
  }
  // The page goes first: it has the frame as its parent, and deleting the frame first would delete
  // the page a second time through page_. The folder goes last, so the settings file's place
  // exists while both shut down.
  void cleanup() {
    page_.reset();
    if (frame_) frame_->close();
    frame_.reset();
    dir_.reset();
  }

  void fileListThroughTheFilter_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("names");
    // .hidden.txt matches the pattern too and still must not appear.
    QTest::newRow("sorted ignoring case, dot-files hidden")
        << "Text(*.txt)" << QStringList{"a.txt", "B.Txt"};
    QTest::newRow("all files") << "All(*.*)"
                               << QStringList{"a.txt", "B.Txt", "c.log", "d.html", "e.htm", "x.c",
                                              "y.h", "z.cpp"};
    // Neither html nor htm may match by its first three letters: "*.html" must leave out e.htm,
    // and "*.htm" must leave out d.html.
    QTest::newRow("a long extension is compared whole") << "Html(*.html)" << QStringList{"d.html"};
    QTest::newRow("a short one selects only its own") << "Htm(*.htm)" << QStringList{"e.htm"};
    // Both patterns count, and z.cpp stays out although its extension begins with ".c".
    QTest::newRow("two patterns") << "C(*.c;*.h)" << QStringList{"x.c", "y.h"};
  }
  void fileListThroughTheFilter() {
    QFETCH(QString, filter);
    QFETCH(QStringList, names);
    OpenPage();
    // A newly shown page has the keyboard focus in the folder list.
    QCOMPARE(page_->focusWidget(), page_->folderList);
    ChooseFilter(filter);
    QCOMPARE(Names(page_->fileList), names);
    // The folder list shows the sub-folders, dot-folders too.
    QVERIFY(!page_->folderList->findItems("sub", Qt::MatchExactly).isEmpty());
    QVERIFY(!page_->folderList->findItems(".dot", Qt::MatchExactly).isEmpty());
  }

  // The columns hold short words instead of paths, because the temporary folder is not known when
  // the rows are made.
  void startFolder_data() {
    QTest::addColumn<QString>("pending");
    QTest::addColumn<QString>("lastDir");
    QTest::addColumn<QString>("expected");  // "top", "sub" or "home"
    QTest::newRow("LastDir") << "" << "top" << "top";
    QTest::newRow("a LastDir that is gone gives the home folder") << "" << "gone" << "home";
    QTest::newRow("the quick list's folder first, then cleared") << "sub" << "top" << "sub";
  }
  void startFolder() {
    QFETCH(QString, pending);
    QFETCH(QString, lastDir);
    QFETCH(QString, expected);
    // Turns a word of the table into a path: "sub" gives top_ + "sub/", "home" gives HomeFolder(),
    // and an empty word stays empty, meaning that nothing is pending. "gone" becomes a path that
    // was never created.
    auto folder = [&](const QString& which) {
      if (which == "home") return HomeFolder();
      if (which == "top") return top_;
      return which.isEmpty() ? std::string() : Top(which.toStdString() + "/");
    };
    SettingsFile settings(State().SettingsPath);
    // Both sources of the start folder are in place before the page is built, since its
    // constructor picks between them.
    settings.WriteString("P1", "LastDir", folder(lastDir));
    State().PendingFileSelectFolder = QStringFromPath(folder(pending));
    // A local page, built without OpenPage so that no SetFolder hides the constructor's choice. It
    // is destroyed on return, before cleanup removes the frame.
    FileSelectPage page(State(), !pending.isEmpty(), frame_.get());
    QCOMPARE(page.CurrentFolder(), folder(expected));
    // Checked in every row: the pending folder serves for one opening only and must not steer the
    // next.
    QVERIFY(State().PendingFileSelectFolder.isEmpty());
    QVERIFY(State().FileSelectShowing);
    // Opened by the quick list: its own "Quick" stays shut.
    QCOMPARE(page.quickButton->isEnabled(), pending.isEmpty());
  }

  void folderModeWithSubFolders() {
    OpenPage();
    // Watches the model until the test ends and reports a failure as soon as a change of rows
    // breaks the rules for item models. As a local object it goes before the page and its model.
    QAbstractItemModelTester tester(page_->model());
    QCOMPARE(page_->selectionBox->title(), QString("ファイルを選択"));
    QVERIFY(page_->subFoldersBox->isHidden());
    SelectFiles({"a.txt"});
    page_->onAddClicked();
    QCOMPARE(page_->Selection().Entries.size(), size_t(1));

    page_->onModeClicked();  // to folder mode: the list is emptied
    QCOMPARE(page_->selectionBox->title(), QString("フォルダを選択"));
    QVERIFY(!page_->subFoldersBox->isHidden());
    QVERIFY(page_->Selection().Entries.empty());
    // A folder entry has no file name part, so only the first column is left.
    QVERIFY(page_->selectionList->isColumnHidden(SelectedFileModel::FileName));
    page_->subFoldersBox->setChecked(true);
    page_->onAddClicked();
    page_->onAddClicked();  // the same folder again: kept twice
    // The entry is the current folder with its closing "/", not the row chosen in the folder list.
    QCOMPARE(page_->Selection().Entries, (Paths{top_, top_}));
    QCOMPARE(page_->Selection().FileMode, FileMode::DPlus);
    QCOMPARE(page_->model()->data(page_->model()->index(0, 0), Qt::DisplayRole).toString(),
             " " + QStringFromPath(top_));
    // "All" and a double-click add files in file mode only.
    page_->onAllClicked();
    // File mode would take this file; here the count has to stay at two.
    page_->onFileDoubleClicked(page_->fileList->item(0));
    QCOMPARE(page_->Selection().Entries.size(), size_t(2));
    // The folders resolve into the files of the whole tree.
    TargetList targets = page_->Selection();
    // Works on a copy, so the page's list is untouched. One of the two equal folders is dropped,
    // so that each file is expected once.
    targets.Entries.resize(1);
    targets.FilterMask = "*.txt";
    ResolveTargets(targets);
    // The order ignores case over the whole path, so "a.txt" comes before "B.Txt" and "sub/deep/"
    // before "sub/s.txt". Dot-files and dot-folders are included here, unlike in the page's file
    // list.
    QCOMPARE(targets.TargetFiles, (Paths{Top(".dot/u.txt"), Top(".hidden.txt"), Top("a.txt"), Top("B.Txt"),
                                         Top("sub/deep/t.txt"), Top("sub/s.txt")}));
    // The mode is one value for the whole list, so after this "+" it is D1 although the earlier
    // entries were added with sub-folders.
    page_->subFoldersBox->setChecked(false);
    page_->onAddClicked();
    QCOMPARE(page_->Selection().FileMode, FileMode::D1);

    // Changing back also empties the list, so folders and files never share one list.
    page_->onModeClicked();
    QCOMPARE(page_->selectionBox->title(), QString("ファイルを選択"));
    QVERIFY(page_->Selection().Entries.empty());
    QCOMPARE(page_->Selection().FileMode, FileMode::F);
  }

  void selectedListOperations() {
    OpenPage();
    QAbstractItemModelTester tester(page_->model());
    ChooseFilter("All(*.*)");
    SelectFiles({"c.log", "a.txt"});
    page_->onAddClicked();  // in list order, whatever the order of choosing
    QCOMPARE(page_->Selection().Entries, (Paths{Top("a.txt"), Top("c.log")}));
    // Row 1 of the sorted list is B.Txt, which becomes the third entry.
    page_->onFileDoubleClicked(page_->fileList->item(1));
    page_->onAllClicked();
    // Two from "+", one from the double-click, and all eight shown files from "All". Files already
    // in the list are added again, which makes 11.
    QCOMPARE(page_->Selection().Entries.size(), size_t(3 + 8));
    QCOMPARE(page_->Selection().Entries[2], Top("B.Txt"));
    // The scratch list has to follow the selection after every operation, so it is compared after
    // adding, deleting and clearing.
    QCOMPARE(page_->ScratchList(), page_->Selection().Entries);
    // File mode shows the folder part and the name in their own columns.
    QCOMPARE(page_->model()->data(page_->model()->index(1, 0), Qt::DisplayRole).toString(),
             " " + QStringFromPath(top_));
    QCOMPARE(page_->model()->data(page_->model()->index(1, 1), Qt::DisplayRole).toString(),
             QString(" c.log"));

    // "Del" of several rows keeps the order of the rest, in both lists.
    page_->onClearClicked();
    AddToSelection({Top("a.txt"), Top("B.Txt"), Top("c.log"), Top("d.html"), Top("e.htm")});
    // Two rows that are not neighbours, B.Txt and d.html. Removing the first moves the second up
    // from 3 to 2, so a deletion that ignored the shift would take e.htm instead.
    SelectRows({1, 3});
    page_->onDeleteClicked();
    const Paths rest{Top("a.txt"), Top("c.log"), Top("e.htm")};
    QCOMPARE(page_->Selection().Entries, rest);
    QCOMPARE(page_->ScratchList(), rest);
    page_->onDeleteClicked();  // nothing selected any more
    QCOMPARE(page_->Selection().Entries, rest);

    page_->onClearClicked();
    QVERIFY(page_->Selection().Entries.empty());
    QVERIFY(page_->ScratchList().empty());
    // On an empty list "Del", "Copy" and "Edit" do nothing, and they show no message either.
    page_->onDeleteClicked();
    page_->onCopyClicked();
    page_->onEntryEditClicked();
    QVERIFY(messages_.log.empty());
  }

  // Files and folders dragged from a file manager onto the selected-file list.
  void dropOntoTheSelectedFileList() {
    OpenPage();
    QAbstractItemModelTester tester(page_->model());
    auto mime = [](const Paths& paths) {
      auto data = std::make_unique<QMimeData>();
      QList<QUrl> urls;
      // The raw bytes are percent-encoded, with only "/" left as it is, so byte 0x83 travels as
      // "%83". Going through QString as UTF-8 would spoil a name that is not valid UTF-8.
      for (const std::string& p : paths)
        urls << QUrl("file://" + QString::fromLatin1(QByteArray::fromStdString(p).toPercentEncoding("/")));
      data->setUrls(urls);
      return data;
    };
    // In a scroll area, drag and drop events arrive at the viewport, not at the list widget
    // itself.
    QWidget* viewport = page_->selectionList->viewport();
    const QPoint at = viewport->rect().center();
    // Plays a whole drag: enter, then drop, then a short run of the event loop. The events hold
    // only a pointer to the data, so it is kept alive until after the wait. The result is false if
    // either step was refused.
    auto drop = [&](const Paths& paths) {
      std::unique_ptr<QMimeData> data = mime(paths);
      QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(viewport, &enter);
      // Qt sends no drop to a widget that refused the enter event, so neither does this helper.
      if (!enter.isAccepted()) return false;
      QDropEvent dropped(QPointF(at), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(viewport, &dropped);
      // The entries are added from the event loop, once the drop is over.
      QTest::qWait(20);
      return dropped.isAccepted();
    };
    // A drag of text alone is not taken.
    {
      QMimeData text;
      text.setText("a.txt");
      QDragEnterEvent enter(at, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(viewport, &enter);
      QVERIFY(!enter.isAccepted());
    }
    // File mode takes the files, in the order dropped, also a name that is no UTF-8; the
    // folder and the missing file are named.
    const std::string odd = Top("sub/") + "\x83\x81.txt";
    // Written with a byte path, since QFile takes a QString and could not spell this name. The
    // temporary stream closes the file at the end of the statement.
    std::ofstream(odd, std::ios::binary) << "x\r\n";
    QVERIFY(drop({Top("c.log"), Top("sub"), odd, Top("gone.txt")}));
    QCOMPARE(page_->Selection().Entries, (Paths{Top("c.log"), odd}));
    QCOMPARE(page_->ScratchList(), page_->Selection().Entries);
    QCOMPARE(page_->Selection().FileMode, FileMode::F);
    // One message names everything left out, each path followed by its reason. The missing file
    // comes before the folder although it was dropped after it, and the folder is shown with its
    // closing "/".
    QCOMPARE(QString::fromStdString(messages_.Text()),
             "Message: 追加できないものがあります:\n" + QStringFromPath(Top("gone.txt")) +
                 "\n    ファイルが存在しません。\n" + QStringFromPath(Top("sub/")) +
                 "\n    ファイル選択では、フォルダは追加できません。\n");

    // Folders alone onto an empty list: folder mode, each folder closed by "/".
    page_->onClearClicked();
    // Empties the log, so the check below sees only what the next drop reports.
    messages_ = {};
    // The page is still in file mode here; the empty list is what lets the drop change the mode.
    QVERIFY(drop({Top("sub"), Top(".dot")}));
    QCOMPARE(page_->selectionBox->title(), QString("フォルダを選択"));
    QCOMPARE(page_->Selection().Entries, (Paths{Top("sub/"), Top(".dot/")}));
    QVERIFY(messages_.log.empty());
    // Files onto a list of folders: not taken, the mode stays.
    QVERIFY(drop({Top("a.txt")}));
    // The drop event was accepted all the same, as drop() returned true; the refusal shows only in
    // the unchanged list and the message.
    QCOMPARE(page_->Selection().Entries, (Paths{Top("sub/"), Top(".dot/")}));
    QVERIFY(QString::fromStdString(messages_.Text()).contains("フォルダ選択では、ファイルは追加できません。"));
  }

  void copyPutsThePathOnTheClipboard() {
    const std::string japanese = Top("日本語 ファイル.txt");
    WriteFile(QStringFromPath(japanese), "x\r\n");
    OpenPage();
    AddToSelection({Top("a.txt"), japanese, Top("B.Txt")});
    // All three rows are selected but only row 1 is current, so a copy that went by the selection
    // would give other text.
    SelectRows({0, 1, 2});
    SetCurrentRow(1);
    // Known text goes in first, so old clipboard content cannot pass for a successful copy.
    QGuiApplication::clipboard()->setText("before");
    page_->onCopyClicked();
    // Only the current line, as UTF-8 text the way the file system spells it.
    QCOMPARE(QGuiApplication::clipboard()->text().toUtf8().toStdString(), japanese);
  }

  void editOpensOnlyExtensionsOfTheFilterList_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("opened");
    QTest::newRow("an extension of the list") << "a.txt" << true;
    QTest::newRow("letter case does not count") << "B.Txt" << true;
    QTest::newRow("a long extension of the list, whole") << "d.html" << true;
    QTest::newRow("one of two patterns") << "y.h" << true;
    // "All(*.*)" is in the filter list but does not admit every file: its piece ".*" is compared
    // as plain text, not as a wildcard.
    QTest::newRow("not in the list") << "z.cpp" << false;
    QTest::newRow("a folder entry is no file") << "sub/" << false;
  }
  void editOpensOnlyExtensionsOfTheFilterList() {
    QFETCH(QString, name);
    QFETCH(bool, opened);
    QStringList started;
    // Records the command line instead of starting a program. The callback refers to the local
    // list, so it must be taken out before this function returns.
    SetProgramStarter([&](const QString& program, const QStringList& arguments) {
      started << program + " " + arguments.join(' ');
    });
    State().RegisteredEditor = "/bin/true";
    OpenPage();
    // A name ending in "/" stands for a folder entry, made by going into that folder in folder
    // mode and pressing "+".
    if (name.endsWith('/')) {
      page_->onModeClicked();
      page_->SetFolder(Top(name.toStdString()));
      page_->onAddClicked();
    } else {
      AddToSelection({Top(name.toStdString())});
    }
    // "Edit" works on the current row, so one is set explicitly.
    SetCurrentRow(0);
    page_->onEntryEditClicked();
    // Reset before the comparison, because a failing QCOMPARE returns at once and would leave a
    // callback pointing at a dead local.
    SetProgramStarter({});
    QCOMPARE(started, opened ? QStringList{"/bin/true " + QStringFromPath(Top(name.toStdString()))}
                             : QStringList{});
    QVERIFY(messages_.log.empty());
  }

  // "Edit" beside the file list opens its current file, whatever its extension.
  void fileListEditOpensTheCurrentFile() {
    QStringList started;
    SetProgramStarter([&](const QString& program, const QStringList& arguments) {
      started << program + " " + arguments.join(' ');
    });
    State().RegisteredEditor = "/bin/true";
    OpenPage();
    ChooseFilter("All(*.*)");
    // Must start nothing; the single entry expected below covers this call too.
    page_->onFileEditClicked();  // no current file yet
    page_->fileList->setCurrentItem(page_->fileList->findItems("z.cpp", Qt::MatchExactly).front());
    page_->onFileEditClicked();
    SetProgramStarter({});
    QCOMPARE(started, QStringList{"/bin/true " + QStringFromPath(Top("z.cpp"))});
  }

  // Each piece gives its text from the dot on, in lower case: "T(*.TXT)" becomes ".txt)" and "*.*"
  // becomes ".*", while "H" and "All" have no dot and give nothing.
  void filterListExtensions() {
    // Pieces end at ";" or "|", whole; titles give pieces too, which no name has.
    QCOMPARE(FilterListExtensions("T(*.TXT)|*.txt|H|*.html;*.c|All|*.*"),
             (Paths{".txt)", ".txt", ".html", ".c", ".*"}));
    QCOMPARE(FilterListExtensions("no dots|*"), Paths{});
  }

  void toStartHandsTheSelectionOver() {
    // The factory returns a plain pointer; the page is owned through the parent it is given.
    RegisterPage("P2Form", [](ProgramState& s, QWidget* parent) -> ChildPage* {
      return new ReceivingPage(s, parent);
    });
    ReceivingPage::received.clear();
    OpenPage();
    QVERIFY(page_->toStartButton->isEnabled());
    page_->onModeClicked();
    page_->subFoldersBox->setChecked(true);
    page_->onAddClicked();
    // Chosen after the folder was added: the mask handed over follows the filter box, not the
    // moment of adding.
    ChooseFilter("C(*.c;*.h)");
    page_->onToStartClicked();
    QCOMPARE(page_->result(), int(QDialog::Accepted));
    QVERIFY(page_->isHidden());
    QCOMPARE(ReceivingPage::received.size(), size_t(1));
    // Refers into the static list. The second handover below may move the elements, so this
    // reference is not used after it.
    const SelectionHandover& got = ReceivingPage::received.front();
    QVERIFY(got.folderMode);
    QVERIFY(got.subFolders);
    QCOMPARE(got.filterMask, std::string("*.c;*.h"));
    QCOMPARE(got.entries, Paths{top_});
    QVERIFY(State().ExtractStartOpen);

    // An empty list hands over the mode and mask only (and still closes).
    OpenPage();
    // The last entry of kFilters is the C one, hence the same mask as in the first handover.
    page_->filterBox->setCurrentIndex(-1);  // none chosen: the last entry is taken
    page_->onToStartClicked();
    QCOMPARE(page_->result(), int(QDialog::Accepted));
    QCOMPARE(ReceivingPage::received.size(), size_t(2));
    QVERIFY(!ReceivingPage::received.back().folderMode);
    QCOMPARE(ReceivingPage::received.back().filterMask, std::string("*.c;*.h"));
    QVERIFY(ReceivingPage::received.back().entries.empty());
    // Takes the factory out again, since the registration lies outside the fixture and init does
    // not reset it.
    RegisterPage("P2Form", {});
  }

  void toStartWithoutTheStartPageKeepsThePage() {
    // Comes before OpenPage, so the page already finds no start page when it sets up its button.
    RegisterPage("P2Form", {});
    OpenPage();
    QVERIFY(!page_->toStartButton->isEnabled());
    AddToSelection({Top("a.txt")});
    // The slot is called directly, past the disabled button, and has to keep the page open and the
    // list intact by itself.
    page_->onToStartClicked();
    QVERIFY(page_->isVisible());
    QCOMPARE(page_->Selection().Entries.size(), size_t(1));
  }

  void toDataLoadsTheAddressFiles() {
    // Writes an address file with one record; the fourth value is the one read back as Text, which
    // tells the two files apart.
    auto write = [&](const std::string& path, const std::string& text) {
      AddressList list;
      list.Store(2, {Top("a.txt"), "a.txt", "1", text, "", "0101"});
      QVERIFY(WriteAddressFile(list, path, AddressWriteMode::Rewrite, TitleSource::Typed("T")));
    };
    write(Top("one.zkr"), "first");
    // The extension in capitals checks that letter case does not matter for address files.
    write(Top("two.ZKR"), "second");
    OpenPage();
    ChooseFilter("All(*.*)");
    // Only existing .zkr files count; the first replaces the list, the next append.
    AddToSelection({Top("one.zkr"), Top("a.txt"), Top("two.ZKR")});
    page_->onToDataClicked();
    QCOMPARE(page_->result(), int(QDialog::Accepted));
    // The cast gives null both when no data page was opened and when it is of another type.
    auto* data = dynamic_cast<DataViewPage*>(State().DataView);
    QVERIFY(data);
    QStringList texts;
    for (int i = 2; i <= data->List().Count(); ++i)
      texts << QString::fromStdString(data->List().At(i).Text);
    QCOMPARE(texts.filter("first").size(), 1);
    QCOMPARE(texts.filter("second").size(), 1);
    QVERIFY(texts.indexOf("first") < texts.indexOf("second"));
    // Two files merged: no file is the Save target, so Save asks for a name.
    QCOMPARE(data->List().CurrentAddressFile(), std::string());

    // One file: it is the Save target; the first record's context is shown.
    OpenPage();
    AddToSelection({Top("one.zkr")});
    page_->onToDataClicked();
    // Uses the pointer from the first load, so the test also depends on the data page being reused
    // and not rebuilt.
    QCOMPARE(data->List().CurrentAddressFile(), Top("one.zkr"));
    QCOMPARE(data->List().At(data->List().Count()).Text, std::string("first"));

    // Folder mode: nothing happens and the page stays.
    OpenPage();
    page_->onModeClicked();
    page_->onAddClicked();
    page_->onToDataClicked();
    QVERIFY(page_->isVisible());
  }

  void toMemoOpensTheFirstEntry_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("loaded");
    // -1 means that the memo is left unchanged and no answer is prepared.
    QTest::newRow("unchanged memo: no question") << -1 << true;
    QTest::newRow("Yes saves the memo, then loads") << int(Answer::Yes) << true;
    QTest::newRow("No loads without saving") << int(Answer::No) << true;
    QTest::newRow("Cancel keeps the memo and the page") << int(Answer::Cancel) << false;
  }
  void toMemoOpensTheFirstEntry() {
    QFETCH(int, answer);
    QFETCH(bool, loaded);
    const std::string old = PathFromQString(dir_->filePath("old.txt"));
    WriteFile(QStringFromPath(old), "old\r\n");
    // Replaces the fixture's "line", so the loaded text can only come from this entry.
    WriteFile(QStringFromPath(Top("a.txt")), "first entry\r\n");
    auto* memo = dynamic_cast<MemoPage*>(frame_->OpenPage("P4Form", true));
    QVERIFY(memo);
    QVERIFY(memo->LoadMemoFile(old));
    // Typing marks the document as modified, which is what brings up the question; the prepared
    // answer is then used for it.
    if (answer >= 0) {
      memo->memoEdit()->moveCursor(QTextCursor::End);
      memo->memoEdit()->insertPlainText("typed");
      messages_.answers = {Answer(answer)};
    }
    OpenPage();
    AddToSelection({Top("a.txt"), Top("B.Txt"), Top("c.log")});
    SetCurrentRow(2);  // the first entry goes, whichever is current
    page_->onToMemoClicked();
    QCOMPARE(memo->MemoFileName(), loaded ? Top("a.txt") : old);
    // The editor holds "\n" line ends only. After Cancel the typed text is still there, directly
    // behind the old line.
    QCOMPARE(memo->memoEdit()->toPlainText(), loaded ? QString("first entry\n") : QString("old\ntyped"));
    QCOMPARE(page_->isVisible(), !loaded);
    if (answer == int(Answer::Yes)) {
      QFile saved(QStringFromPath(old));
      QVERIFY(saved.open(QIODevice::ReadOnly));
      // Saving turns the line ends back into CRLF and closes the last line: "old\ntyped" becomes
      // "old\r\ntyped\r\n".
      QCOMPARE(saved.readAll(), QByteArray("old\r\ntyped\r\n"));
    }
    // In the Cancel row the memo is still modified; clearing the mark leaves nothing to ask about
    // when cleanup closes the frame.
    memo->memoEdit()->document()->setModified(false);
  }

  void lookShowsTheFirstLines() {
    QByteArray text;
    // More lines than the viewer shows, so the cut at 300 can be seen.
    for (int i = 1; i <= 400; ++i) text += "line " + QByteArray::number(i) + "\r\n";
    WriteFile(QStringFromPath(Top("long.txt")), text);
    OpenPage();
    page_->onLookClicked();
    auto* viewer = qobject_cast<LookViewer*>(State().Look.data());
    QVERIFY(viewer);
    page_->onFileClicked(page_->fileList->findItems("long.txt", Qt::MatchExactly).front());
    QCOMPARE(viewer->textArea()->blockCount(), 300);
    // Blocks count from 0, so block 299 is the 300th line and the last one shown.
    QCOMPARE(viewer->textArea()->document()->findBlockByNumber(299).text(), QString("line 300"));
    viewer->close();
  }

  void bordersAndJumps() {
    OpenPage();
    // A fixed size, so that the drag below has room and the limits are reached by the large values
    // only.
    page_->resize(500, 600);
    QTest::qWait(20);
    const int dirHeight = page_->DirBoxHeight();
    // Drag the inner border down: it goes to where the mouse is: the guide shows while dragging only.
    QTest::mousePress(page_->innerBorder, Qt::LeftButton, {}, QPoint(5, 1));
    QVERIFY(page_->innerGuide->isVisible());
    // Built by hand, because the move has to carry the left button as held down for the border to
    // see a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 31), page_->innerBorder->mapToGlobal(QPointF(5, 31)),
                     Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(page_->innerBorder, &move);
    QTest::mouseRelease(page_->innerBorder, Qt::LeftButton, {}, QPoint(5, 31));
    QVERIFY(page_->innerGuide->isHidden());
    // The press was at y = 1 and the release at y = 31, yet the height grows by 31, not 30: the
    // border's top goes to the mouse position and the grip offset is not subtracted.
    QCOMPARE(page_->DirBoxHeight(), dirHeight + 31);
    // Far below the list area: clamped, the file list keeps a sliver.
    page_->JumpFromFileList(5000);
    QVERIFY(page_->DirBoxHeight() < page_->FileBoxHeight());
    page_->JumpFromFolderList(20);
    QTest::qWait(20);
    // The jump position counts from the top of the list's viewport. The expected height is
    // therefore 20 plus the distance between the list's outer edge and its viewport.
    QCOMPARE(page_->DirBoxHeight(), page_->folderList->viewport()->mapTo(page_.get(), QPoint(0, 20)).y() -
                                        page_->folderList->mapTo(page_.get(), QPoint(0, 0)).y());

    const int upper = page_->FileBoxHeight();
    page_->onCollapseClicked();
    QVERIFY(page_->FileBoxHeight() < upper);
    page_->onExpandClicked();
    // Only a lower limit: expanding need not restore the exact height from before the collapse.
    QVERIFY(page_->FileBoxHeight() > upper / 2);
    page_->DropMainBorder(100000);  // clamped: the selection list keeps its buttons
    QTest::qWait(20);
    QVERIFY(page_->selectionList->height() > 0);
    // Mapped into the page's coordinates, because the button may lie inside a nested widget.
    QVERIFY(page_->rect().contains(QRect(page_->copyButton->mapTo(page_.get(), QPoint(0, 0)),
                                         page_->copyButton->size())));
  }

  void settingsAreWrittenOnClose() {
    OpenPage();
    page_->onDirColumnsClicked();                     // 2
    for (int i = 0; i < 3; ++i) page_->onFileColumnsClicked();  // 2, 3, back to 1
    QCOMPARE(page_->DirColumns(), 2);
    // A single column is held as 0, not 1, so three clicks go 2, 3, 0.
    QCOMPARE(page_->FileColumns(), 0);
    QVERIFY(page_->SetFolder(Top("sub/")));
    page_->move(40, 30);
    page_->resize(420, 460);
    // Read after the resize, since the new page size may move the borders, and before the page
    // closes.
    const int dir = page_->DirBoxHeight();
    const int upper = page_->FileBoxHeight();
    // Closing through reject writes the settings; the file is opened only afterwards.
    page_->reject();
    SettingsFile settings(State().SettingsPath);
    QCOMPARE(settings.ReadString("P1", "LastDir", ""), Top("sub/"));
    // The default of -1 tells a missing key from a stored 0, which is a real value for FileCol.
    QCOMPARE(settings.ReadInteger("P1", "DirCol", -1), 2);
    QCOMPARE(settings.ReadInteger("P1", "FileCol", -1), 0);
    QCOMPARE(settings.ReadInteger("P1", "Width", -1), 420);
    QCOMPARE(settings.ReadInteger("P1", "Height", -1), 460);
    QCOMPARE(settings.ReadInteger("P1", "DirBoxHeight", -1), dir);
    QCOMPARE(settings.ReadInteger("P1", "FileBoxHeight", -1), upper);
    // A new page starts with blank column captions: the first click gives two columns.
    page_ = std::make_unique<FileSelectPage>(State(), false, frame_.get());
    // The column count comes back from the settings even though the button's caption is still
    // blank.
    QCOMPARE(page_->DirColumns(), 2);
    QVERIFY(page_->dirColumnsButton->text().isEmpty());
  }

  void geometryFitsTheScreen_data() {
    QTest::addColumn<QRect>("stored");
    QTest::addColumn<QRect>("fitted");
    const QRect screen(0, 0, 1280, 720);
    QTest::newRow("inside stays") << QRect(55, 25, 385, 425) << QRect(55, 25, 385, 425);
    // The right edge has to fit: 1280 - 385 = 895. The top and the size stay as they were.
    QTest::newRow("off to the right") << QRect(3000, 25, 385, 425) << QRect(895, 25, 385, 425);
    QTest::newRow("above and left") << QRect(-500, -90, 385, 425) << QRect(0, 0, 385, 425);
    // The size is cut to the screen as well, which leaves 0, 0 as the only position that fits.
    QTest::newRow("larger than the screen") << QRect(10, 10, 4000, 3000) << QRect(0, 0, 1280, 720);
  }
  void geometryFitsTheScreen() {
    QFETCH(QRect, stored);
    QFETCH(QRect, fitted);
    // The screen is passed in, so the result does not depend on the display the tests run on.
    QCOMPARE(FitIntoScreen(stored, QRect(0, 0, 1280, 720)), fitted);
  }

  void storedGeometryOffScreenIsBroughtBack() {
    // Written before the page is built, since the constructor reads the layout. Left and Top lie
    // outside the screen and Height exceeds it, so position and size both need correcting.
    SettingsFile settings(State().SettingsPath);
    settings.WriteInteger("P1", "Left", 20000);
    settings.WriteInteger("P1", "Top", -4000);
    settings.WriteInteger("P1", "Width", 385);
    settings.WriteInteger("P1", "Height", 99999);
    FileSelectPage page(State(), false, frame_.get());
    // The area without panels and task bars, which can be smaller than the whole screen.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY(available.contains(QRect(page.pos(), page.size())));
  }
};

// Creates a QApplication, as widgets need one, and runs the private slots. The moc file is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(FileSelectTest)
#include "fileselect_test.moc"
