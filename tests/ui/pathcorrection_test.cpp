// Path correction dialog and the folder selector it opens with "参照".
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "addressdata/AddressList.h"
#include "files/FileSystem.h"
#include "files/TempTree.h"
#include "support/ScriptedMessages.h"
#include "ui/FolderBrowser.h"
#include "ui/FolderSelectorDialog.h"
#include "ui/ModalScript.h"
#include "ui/PathCorrectionDialog.h"
#include "ui/QtText.h"

using namespace zk;
using zk::test::OnNextModal;

namespace {

// Drives the path correction dialog and the folder selector through their own widgets, against
// real files in a temporary tree. Before each test, init() builds a new ProgramState in a
// temporary home and clears messages_, whose recorded text takes the place of message boxes. run_
// is not rebuilt, so a run begun in one test must have ended before the next. A selector opened
// modally blocks its caller, so the script that will answer it is registered first.
AddressRecord Hit(const std::string& path, const std::string& line) {
  return {path, std::string(FileNamePart(path)), line, "text", "", "0101"};
}

}  // namespace

class PathCorrectionTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    home_ = std::make_unique<QTemporaryDir>();
    // Set before ProgramState is constructed, so that a lookup made during construction already
    // sees the temporary folder.
    qputenv("ZAKRISTA_HOME", home_->path().toUtf8());
    messages_ = {};
    state_ = std::make_unique<ProgramState>(run_);
    state_->Messages = &messages_;
  }
  void cleanup() {
    // The state goes first, while its home folder still exists and messages_, which it points to,
    // is alive.
    state_.reset();
    home_.reset();
  }

  void selectorStartsInTheCallersFolderAndSelectGivesIt() {
    test::TempTree tree;
    tree.File("moved/a.txt");
    tree.Folder("moved/inner");
    FolderSelectorDialog dialog(*state_, FolderPurpose::AdrCor,
                                QStringFromPath(tree.Path("moved")));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("フォルダ 選択"));
    QCOMPARE(dialog.SelectButton()->text(), QStringLiteral("Select"));
    QVERIFY(dialog.ResultEdit()->text().isEmpty());
    // "moved" holds a.txt and the folder inner; a count of 1 shows that sub-folders stay out of
    // the file list.
    QCOMPARE(dialog.FileList()->count(), 1);
    QCOMPARE(dialog.FileList()->item(0)->text(), QStringLiteral("a.txt"));
    dialog.onSelectClicked();
    QCOMPARE(dialog.Result(), QStringFromPath(tree.Path("moved")));

    // Entering a sub-folder through the folder list.
    QListWidget* folders = dialog.Browser()->FolderList();
    QList<QListWidgetItem*> inner = folders->findItems(QStringLiteral("inner"), Qt::MatchExactly);
    // Also guards the front() calls below: a failed QCOMPARE returns from the test before an empty
    // list is accessed.
    QCOMPARE(inner.size(), 1);
    // Typing the first letters of a folder's name finds its row.
    folders->setCurrentRow(0);
    folders->keyboardSearch(QStringLiteral("inn"));
    QCOMPARE(folders->currentItem(), inner.front());
    // Enter opens the folder; it does not reach OK as well.
    dialog.show();
    folders->setCurrentItem(inner.front());
    QTest::keyClick(folders, Qt::Key_Return);
    QVERIFY(dialog.isVisible());
    dialog.onSelectClicked();
    QCOMPARE(dialog.Result(), QStringFromPath(tree.Path("moved/inner")));
    // inner is empty, so 0 shows that the file list followed the folder change instead of still
    // showing a.txt.
    QCOMPARE(dialog.FileList()->count(), 0);
  }

  void aVolumeThatCannotBeReadKeepsTheFolder() {
    test::TempTree tree;
    FolderSelectorDialog dialog(*state_, FolderPurpose::CutDir, QStringFromPath(tree.Root()));
    QComboBox* drives = dialog.Browser()->DriveBox();
    // The item data carries the path as bytes next to the visible text, so this entry acts as a
    // drive whose folder does not exist.
    drives->addItem(QStringLiteral("/gone-volume/"), QByteArray("/gone-volume/"));
    drives->setCurrentIndex(drives->count() - 1);
    // setCurrentIndex() does not emit activated(), which Qt reserves for a choice by the user, so
    // the test emits it itself.
    emit drives->activated(drives->count() - 1);
    QCOMPARE(dialog.Browser()->Folder(), tree.Root() + "/");
    QCOMPARE(drives->currentIndex(), drives->count() - 1);  // the box keeps the choice
    QCOMPARE(messages_.Text(), "Warning: ドライブの準備ができていません\n");
  }

  void selectorKeepsTypedTextWhenActivatedAgain() {
    FolderSelectorDialog dialog(*state_, FolderPurpose::CutDir, QString());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // QApplication::focusWidget() is null until a window of the program is active, so the focus
    // check has to wait for activation.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QCOMPARE(QApplication::focusWidget(), dialog.Browser()->FolderList());
    dialog.ResultEdit()->setText(QStringLiteral("/typed/by/hand"));
    // What a message box or a switch to another program does to the dialog.
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(&dialog, &activate);
    dialog.hide();
    dialog.show();
    QCOMPARE(dialog.Result(), QStringLiteral("/typed/by/hand"));
  }

  void selectorWritesOnOkOnlyAndHandsOverATypedPathUnchanged() {
    QLineEdit field;
    field.setText(QStringLiteral("/kept"));
    // Must be registered before ChooseInto(), which does not return until the dialog is closed.
    OnNextModal([](QWidget* w) {
      auto* d = qobject_cast<FolderSelectorDialog*>(w);
      QVERIFY(d);
      d->onSelectClicked();  // something in the edit that Cancel must not hand over
      d->CancelButton()->click();
    });
    QVERIFY(!FolderSelectorDialog::ChooseInto(*state_, FolderPurpose::AdrCor, field, nullptr));
    QCOMPARE(field.text(), QStringLiteral("/kept"));

    OnNextModal([](QWidget* w) {
      auto* d = qobject_cast<FolderSelectorDialog*>(w);
      QVERIFY(d);
      // The selector hands over even a folder that does not exist; the correction dialog rejects
      // it later, as refusedFoldersKeepTheDialogOpen() shows.
      d->ResultEdit()->setText(QStringLiteral("/no/such/folder"));
      d->OkButton()->click();
    });
    QVERIFY(FolderSelectorDialog::ChooseInto(*state_, FolderPurpose::AdrCor, field, nullptr));
    QCOMPARE(field.text(), QStringLiteral("/no/such/folder"));
  }

  void filterMatching_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("patterns");
    QTest::addColumn<bool>("matches");
    // Read literally, "*.*" would require a dot, and README has none; it still has to match.
    QTest::newRow("all files, also without extension") << "README" << "*.*" << true;
    QTest::newRow("extension compared lower-cased") << "LIST.ZKR" << "*.zkr" << true;
    // A pattern must cover the name to its end: ".zkr" in the middle of list.zkr.bak is not
    // enough.
    QTest::newRow("another extension") << "list.zkr.bak" << "*.zkr" << false;
    // The set is split at the semicolon and one matching pattern suffices: "*.doc" fails, "*.ini"
    // matches.
    QTest::newRow("second pattern of a set") << "a.ini" << "*.doc;*.ini" << true;
    QTest::newRow("question mark is one byte") << "a1.txt" << "a?.txt" << true;
    QTest::newRow("no pattern matches") << "a.txt" << "*.log" << false;
  }
  void filterMatching() {
    QFETCH(QString, name);
    QFETCH(QString, patterns);
    QFETCH(bool, matches);
    QCOMPARE(MatchesFilter(PathFromQString(name), SplitFilterPatterns(patterns)), matches);
  }

  void correctionFlow() {
    test::TempTree tree;
    // Path() only names the file, whereas File() creates it, so this record points at nothing.
    const std::string gone = tree.Path("old/a.txt");
    const std::string kept = tree.File("here/b.txt");
    const std::string moved = tree.File("new/deep/a.txt");
    // 見積.txt in a list written on Windows: its CP932 name is found under its UTF-8 one.
    const std::string fromWindows = tree.File("new/deep/見積.txt");
    AddressList list;
    list.Store(1, MakeTitleRecord("t"));
    list.Store(2, Hit(gone, "3"));
    list.Store(3, Hit(kept, "1"));
    list.Store(4, Hit(gone, "7"));
    // The hex escape \xcf ends at the dot, which is not a hex digit. Only the file name can lead
    // to the new place, since the Windows folder does not exist in the tree.
    list.Store(5, Hit("C:\\data\\\x8c\xa9\x90\xcf.txt", "2"));

    PathCorrectionDialog dialog(*state_, list);
    QCOMPARE(dialog.windowTitle(), QStringLiteral(" ｱﾄﾞﾚｽﾃﾞｰﾀ の更新"));
    // Connected before the first click, so that an emission by the failed attempt would be counted
    // too.
    QSignalSpy corrected(&dialog, &PathCorrectionDialog::pathsCorrected);
    dialog.show();

    // "参照" writes what the selector chose into the folder box.
    dialog.SetFolderChooser([&](QLineEdit& field) {
      field.setText(QStringFromPath(tree.Path("new")));
      return true;
    });
    dialog.BrowseButton()->click();
    QCOMPARE(dialog.FolderEdit()->text(), QStringFromPath(tree.Path("new")));

    // Without the sub-folders the moved file is not found: the dialog stays open.
    dialog.CorrectButton()->click();
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.LastResult().outcome, CorrectionResult::Outcome::NoneFound);
    // A search without a hit leaves the records untouched and emits no signal.
    QCOMPARE(list.At(2).Path, gone);
    QCOMPARE(corrected.count(), 0);

    dialog.SubFolderBox()->setChecked(true);
    dialog.CorrectButton()->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.isVisible());
    // Records 2 and 4 share the lost path and both are corrected. With record 5 that makes the 3
    // in the message below; record 3 still exists and the title record is no path, so neither
    // changes.
    QCOMPARE(list.At(2).Path, moved);
    QCOMPARE(list.At(4).Path, moved);
    QCOMPARE(list.At(5).Path, fromWindows);
    QCOMPARE(list.At(3).Path, kept);
    QCOMPARE(list.At(1).Path, std::string("Title"));
    QCOMPARE(corrected.count(), 1);
    QCOMPARE(corrected.front().front().toBool(), true);
    // The log was not cleared between the two clicks, so it holds the failed attempt's message
    // first, then the successful one's.
    QCOMPARE(messages_.Text(),
             "Message: 該当ﾌｧｲﾙが存在しませんでした。\n修正していません。\n"
             "Message: 3 個のデータをの更新しました。\n\nすべての ﾃﾞｰﾀ が、参照可能です。\n\n"
             "(注意) ﾌｧｲﾙのﾃﾞｰﾀを変更するには、\n       ｾｰﾌﾞする必要があります。\n");
  }

  void refusedFoldersKeepTheDialogOpen() {
    test::TempTree tree;
    AddressList list;
    list.Store(1, MakeTitleRecord());
    list.Store(2, Hit(tree.Path("old/a.txt"), "1"));
    PathCorrectionDialog dialog(*state_, list);
    dialog.show();
    // The folder box is still empty here, which gives the first message; the missing folder set
    // next gives the second.
    dialog.CorrectButton()->click();
    dialog.FolderEdit()->setText(QStringFromPath(tree.Path("nowhere")));
    dialog.CorrectButton()->click();
    QVERIFY(dialog.isVisible());
    QCOMPARE(messages_.Text(),
             "Message: フォルダ名 を入力してください。\nMessage: フォルダ名 が間違っています。\n");
  }

  void noCorrectionWhileAnotherOperationRuns() {
    test::TempTree tree;
    // The lost file can be found here, so the running operation alone keeps record 2 from being
    // corrected.
    tree.File("new/a.txt");
    AddressList list;
    list.Store(1, MakeTitleRecord());
    list.Store(2, Hit(tree.Path("old/a.txt"), "1"));
    PathCorrectionDialog dialog(*state_, list);
    dialog.FolderEdit()->setText(QStringFromPath(tree.Path("new")));
    // Held in a variable so that the run lasts through the click; as the last local it is
    // destroyed first, before the dialog and the list.
    auto running = run_.Begin();
    dialog.CorrectButton()->click();
    QCOMPARE(list.At(2).Path, tree.Path("old/a.txt"));
    // The click is ignored silently, without a message.
    QVERIFY(messages_.log.empty());
  }

 private:
  // Members are destroyed in reverse order, so run_ and messages_, which the state uses, outlive
  // state_.
  RunState run_;
  test::ScriptedMessages messages_;
  std::unique_ptr<QTemporaryDir> home_;
  std::unique_ptr<ProgramState> state_;
};

// Supplies main() with the application object that widgets need. The moc output is included below
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(PathCorrectionTest)
#include "pathcorrection_test.moc"
