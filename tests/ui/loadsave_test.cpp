// Load and save dialog: the modes, the file list with titles, loading (replace, append, Data
// Keep), Save As / Append and the Save entry, failed saves, the text modes, the page's Save.
#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <memory>
#include <sys/stat.h>

#include "addressdata/AddressFile.h"
#include "addressdata/AddressList.h"
#include "files/FileSystem.h"
#include "files/TempTree.h"
#include "settings/SettingsFile.h"
#include "support/Limits.h"
#include "support/ScriptedMessages.h"
#include "ui/FolderBrowser.h"
#include "ui/LoadSaveDialog.h"
#include "ui/ModalScript.h"
#include "ui/QtText.h"

using namespace zk;
using zk::test::OnNextModal;
using zk::test::TempTree;

namespace {

// Drives the load and save dialog through its own widgets, on real files in a scratch folder, with
// the message boxes answered from a script. Each test fills an AddressList, builds a
// LoadSaveDialog on the program state and that list, points it at the folder and clicks. It then
// compares four results: the list, the bytes on disk, what Effects() hands back to the caller, and
// the exact log of messages. Answers must be queued before the click that needs them, because the
// click returns only after the question is over. The state is rebuilt for each test, while the run
// object is shared by all of them.
constexpr const char* kTitleLine = "Title\tTitle\t1\t\t0000\t\r\n";

// An address data file with a title record and one hit per text.
std::string ZkrFile(const std::string& title, const std::vector<std::string>& texts) {
  // A record takes two lines: a header of tab-separated fields, then the text. The title is simply
  // the first record. ZkrFile("B", {"b1"}) gives the title header, "B", a header with line number
  // 1, and "b1".
  std::string out = std::string(kTitleLine) + title + "\r\n";
  int line = 1;
  for (const std::string& t : texts)
    out += "/s/a.txt\ta.txt\t" + std::to_string(line++) + "\t\t0101\t\r\n" + t + "\r\n";
  return out;
}

// The brackets keep record borders visible in a comparison: a title A with hits a1 and a2 reads
// "[A][a1][a2]", and an empty text would still show as "[]".
std::string Texts(const AddressList& list) {
  std::string out;
  for (const AddressRecord& r : list) out += "[" + r.Text + "]";
  return out;
}

// The row of the file list that shows the name.
QTreeWidgetItem* Row(LoadSaveDialog& dialog, const QString& name) {
  // Column 0 holds the file name and column 1 the title, so a title that happens to equal the name
  // is not matched.
  QList<QTreeWidgetItem*> rows = dialog.FileList()->findItems(name, Qt::MatchExactly, 0);
  // No match and several matches both give null, so a caller that verifies the pointer also checks
  // that the name is listed exactly once.
  return rows.size() == 1 ? rows.front() : nullptr;
}

}  // namespace

// Qt Test runs the private slots in order of declaration. A slot whose name ends in _data fills
// the table for the slot before the suffix, and init and cleanup run around each row of such a
// table, so rows do not see each other's files.
class LoadSaveTest : public QObject {
  Q_OBJECT

 private slots:
  // The home variable is set before SettingsFilePath() is asked, so a path derived from it lies in
  // the scratch folder. Clearing messages_ by assignment keeps its address, which the state stores
  // as a plain pointer.
  void init() {
    home_ = std::make_unique<QTemporaryDir>();
    qputenv("ZAKRISTA_HOME", home_->path().toUtf8());
    messages_ = {};
    state_ = std::make_unique<ProgramState>(run_);
    state_->Messages = &messages_;
    state_->SettingsPath = SettingsFilePath();
    tree_ = std::make_unique<TempTree>();
  }
  // Members go in the reverse order of their creation, so the state is destroyed while its home
  // folder still exists.
  void cleanup() {
    tree_.reset();
    state_.reset();
    home_.reset();
  }

  // The mode travels as an int, which Qt Test can store without registering the enum, and modes()
  // casts it back. Captions and group titles are compared exactly, so the blanks at their ends are
  // part of the expectation.
  void modes_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("group");
    QTest::addColumn<bool>("choosing");  // the chosen-files list and its buttons show
    QTest::addColumn<bool>("radios");
    QTest::addColumn<bool>("editorBox");
    QTest::addColumn<QString>("nameBox");
    QTest::addColumn<QString>("titleBox");
    QTest::addColumn<QString>("operation");
    QTest::newRow("address data load")
        << int(LoadSaveMode::AddressDataLoad)
        << " -- Vornel Quabb --    [  Address Data Load  ] " << "   Address Data Load   " << true
        << true << false << "*.zkr" << "" << "AddressDataLoad";
    QTest::newRow("address data save: the list's title")
        << int(LoadSaveMode::AddressDataSaveAs)
        << " -- Vornel Quabb --    [  Address Data Save  ]" << "  Address Data Save  " << false
        << false << false << "*.zkr" << "My title" << "AddressDataSaveAs";
    QTest::newRow("text data save: position 1's text")
        << int(LoadSaveMode::TextDataSave) << " -- Vornel Quabb --    [  Text Data Save  ]"
        << "  Text Data Save  " << false << false << true << "*.txt" << "My title"
        << "TextDataSave";
    // This mode shows the chosen-files list like a load does, but has no radio buttons and no name
    // pattern, because it picks one text to open and leaves the address list alone.
    QTest::newRow("text file open")
        << int(LoadSaveMode::TextFileOpen) << " -- Vornel Quabb --    [  Text File Open  ] "
        << "   Text File Open   " << true << false << false << "" << "" << "TextFileOpen";
  }
  void modes() {
    QFETCH(int, mode);
    QFETCH(QString, caption);
    QFETCH(QString, group);
    QFETCH(bool, choosing);
    QFETCH(bool, radios);
    QFETCH(bool, editorBox);
    QFETCH(QString, nameBox);
    QFETCH(QString, titleBox);
    QFETCH(QString, operation);
    AddressList list;
    // The title sits at position 1. The two save rows expect it in the title box, while the two
    // choosing rows expect that box to be empty, although the list is the same.
    list.Store(1, MakeTitleRecord("My title"));
    {
      // The inner block ends the dialog's life before the last check: the running operation is set
      // while the dialog exists and must be empty again once it is destroyed.
      LoadSaveDialog dialog(*state_, list, LoadSaveMode(mode));
      dialog.show();
      QCOMPARE(dialog.windowTitle(), caption);
      // The visible group is picked here for its title. Which of the two it ought to be is settled
      // by the visibility check that follows.
      QGroupBox* shown = dialog.LoadGroup()->isVisible() ? dialog.LoadGroup() : dialog.SaveGroup();
      QCOMPARE(shown->title(), group);
      QCOMPARE(dialog.LoadGroup()->isVisible(), choosing);
      QCOMPARE(dialog.ChosenList()->isVisible(), choosing);
      QCOMPARE(dialog.AddButton()->isVisible(), choosing);
      QCOMPARE(dialog.DataClearButton()->isVisible(), radios);
      QCOMPARE(dialog.EditorBox()->isVisible(), editorBox);
      QCOMPARE(dialog.NameEdit()->text(), nameBox);
      QCOMPARE(dialog.TitleEdit()->text(), titleBox);
      QCOMPARE(QString::fromStdString(run_.CurrentOperation()), operation);
      // Data Clear is preselected in each mode, also where the button itself is hidden.
      QVERIFY(dialog.DataClearButton()->isChecked());
      // Keys go to the name box (saving) or the file list (choosing), not the drive box.
      QVERIFY(QTest::qWaitForWindowActive(&dialog));
      // The widget with the focus is known only once the window is active, hence the wait before.
      // The cast gives both branches a common pointer type, since a tree and a line edit do not
      // convert to each other.
      QCOMPARE(QApplication::focusWidget(),
               choosing ? static_cast<QWidget*>(dialog.FileList()) : dialog.NameEdit());
    }
    QCOMPARE(run_.CurrentOperation(), std::string());
  }

  void fileListShowsEachFileWithItsTitle() {
    // There is no title record here, so the text of the first hit has to stand in as the title.
    // The file is also created before a.zkr, yet is expected after it, which checks the order by
    // name.
    tree_->File("b.zkr", "/s/a.txt\ta.txt\t1\t\t0000\t\r\nfirst hit\r\n");
    tree_->File("a.zkr", ZkrFile("Alpha", {"x"}));
    tree_->File("c.txt", "not listed");
    // A folder and a FIFO with the right ending must both be left out. Reading a title from a FIFO
    // that has no writer would block the dialog, so the kind of file has to be checked before it
    // is opened.
    tree_->Folder("sub.zkr");
    QCOMPARE(::mkfifo(tree_->Path("pipe.zkr").c_str(), 0600), 0);
    AddressList list;
    LoadSaveDialog dialog(*state_, list, LoadSaveMode::AddressDataLoad);
    QVERIFY(dialog.SetFolder(tree_->Root()));
    QTreeWidget* files = dialog.FileList();
    // Five entries were made and two remain: c.txt fails on its name, sub.zkr and pipe.zkr on
    // their kind.
    QCOMPARE(files->topLevelItemCount(), 2);
    QCOMPARE(files->topLevelItem(0)->text(0), QStringLiteral("a.zkr"));
    QCOMPARE(files->topLevelItem(0)->text(1), QStringLiteral("Alpha"));
    QCOMPARE(files->topLevelItem(1)->text(0), QStringLiteral("b.zkr"));
    QCOMPARE(files->topLevelItem(1)->text(1), QStringLiteral("first hit"));
  }

  void load_data() {
    QTest::addColumn<bool>("startEmpty");
    QTest::addColumn<bool>("dataKeep");
    QTest::addColumn<QStringList>("chosen");  // double-clicked in this order
    QTest::addColumn<QString>("texts");
    QTest::addColumn<int>("saveEntry");  // -1 left, 0 disabled, 1 enabled
    QTest::addColumn<QString>("target");  // "" none
    QTest::addColumn<QString>("caption");
    QTest::newRow("one file replaces the list; Save goes to it")
        << false << false << QStringList{"a.zkr"} << "[A][a1][a2]" << 1 << "a.zkr"
        << " Data View   a.zkr";
    // The first file replaces the old record and the next ones are appended. a.zkr is chosen twice
    // and counts twice, giving 3 + 2 + 3 = 8 records. With several sources there is no single file
    // to save back to, so the Save entry is disabled.
    QTest::newRow("several files: replace, then append; no target")
        << false << false << QStringList{"a.zkr", "b.zkr", "a.zkr"}
        << "[A][a1][a2][B][b1][A][a1][a2]" << 0 << "" << " Data View ";
    QTest::newRow("Data Keep appends to the list; no target")
        << false << true << QStringList{"b.zkr"} << "[old][B][b1]" << 0 << "" << " Data View ";
    // Appending to an empty list must not leave a gap: B lands at position 1, as with a replacing
    // load. Data Keep still means no save target.
    QTest::newRow("Data Keep on an empty list fills it from position 1")
        << true << true << QStringList{"b.zkr"} << "[B][b1]" << 0 << "" << " Data View ";
    // Nothing is read, so the old record stays even though Data Clear is on, and the Save entry is
    // left as it was. The dialog still accepts, reports a load and drops the former target.
    QTest::newRow("a name without .zkr is passed over")
        << false << false << QStringList{"c.txt"} << "[old]" << -1 << "" << " Data View ";
  }
  void load() {
    QFETCH(bool, startEmpty);
    QFETCH(bool, dataKeep);
    QFETCH(QStringList, chosen);
    QFETCH(QString, texts);
    QFETCH(int, saveEntry);
    QFETCH(QString, target);
    QFETCH(QString, caption);
    tree_->File("a.zkr", ZkrFile("A", {"a1", "a2"}));
    tree_->File("b.zkr", ZkrFile("B", {"b1"}));
    tree_->File("c.txt", ZkrFile("C", {"c1"}));
    AddressList list;
    if (!startEmpty) list.Store(1, {"/s/o.txt", "o.txt", "1", "old", "", "0000"});
    // A target from earlier work is set so that each row shows it being replaced or cleared, not
    // merely absent.
    list.SetCurrentAddressFile("/before.zkr");
    LoadSaveDialog dialog(*state_, list, LoadSaveMode::AddressDataLoad);
    QSignalSpy aboutToChange(&dialog, &LoadSaveDialog::listAboutToChange);
    QSignalSpy changed(&dialog, &LoadSaveDialog::listChanged);
    QVERIFY(dialog.SetFolder(tree_->Root()));
    // The address data filter would hide c.txt and Row() would then return null, so it is widened
    // after the folder is set.
    dialog.Browser()->SetFilterList(QStringLiteral("*.*|*.*"));  // c.txt in the list too
    dialog.show();
    (dataKeep ? dialog.DataKeepButton() : dialog.DataClearButton())->setChecked(true);
    // The row is looked up by name each time, and the slot is called directly in place of a
    // double-click. Activating a file adds it to the chosen files and puts its name in the name
    // box.
    for (const QString& name : chosen) {
      QTreeWidgetItem* row = Row(dialog, name);
      QVERIFY(row);
      dialog.onFileActivated(row);
    }
    QCOMPARE(dialog.NameEdit()->text(), chosen.back());
    dialog.LoadButton()->click();

    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(QString::fromStdString(Texts(list)), texts);
    const LoadSaveEffects& effects = dialog.Effects();
    QVERIFY(effects.listLoaded);
    // One pair of signals covers the whole load, also when three files are read, so a listener can
    // prepare once and refresh once.
    QCOMPARE(aboutToChange.count(), 1);
    QCOMPARE(changed.count(), 1);
    // The optional has three states: without a value the caller leaves the Save entry alone. The
    // table writes that as -1, next to 0 and 1 for the two values.
    QCOMPARE(effects.saveEntryEnabled.has_value() ? int(*effects.saveEntryEnabled) : -1, saveEntry);
    QCOMPARE(QString::fromStdString(list.CurrentAddressFile()),
             target.isEmpty() ? QString() : QStringFromPath(tree_->Path(target.toStdString())));
    QCOMPARE(effects.caption.value_or(QString()), caption);
    QCOMPARE(messages_.Text(), "");
  }

  void chosenFilesSurviveAReactivation() {
    tree_->File("a.zkr", ZkrFile("A", {}));
    AddressList list;
    LoadSaveDialog dialog(*state_, list, LoadSaveMode::AddressDataLoad);
    QVERIFY(dialog.SetFolder(tree_->Root()));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.FileList()->topLevelItem(0)->setSelected(true);
    dialog.AddButton()->click();
    // This text is a marker: if a later activation or show event set the dialog up again, it would
    // be overwritten.
    dialog.NameEdit()->setText(QStringLiteral("typed"));
    // What a message box closing over the dialog does to it.
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(&dialog, &activate);
    // Hiding and showing sends a second show event, the other occasion on which one-time setup
    // could run again and empty the chosen list.
    dialog.hide();
    dialog.show();
    QCOMPARE(dialog.ChosenList()->count(), 1);
    QCOMPARE(dialog.NameEdit()->text(), QStringLiteral("typed"));

    // The row is still selected, so the same file is added a second time and the list holds two
    // entries. Removing the first must leave one; were duplicates refused, the count would be 0.
    dialog.AddButton()->click();
    dialog.ChosenList()->item(0)->setSelected(true);
    dialog.RemoveButton()->click();
    QCOMPARE(dialog.ChosenList()->count(), 1);
    dialog.ClearButton()->click();
    QCOMPARE(dialog.ChosenList()->count(), 0);
    dialog.LoadButton()->click();  // nothing chosen: nothing happens
    QVERIFY(dialog.isVisible());
    QVERIFY(!dialog.Effects().listLoaded);
  }

  void saveAsAndAppend() {
    AddressList list;
    list.Store(1, MakeTitleRecord());
    list.Store(2, {"/s/a.txt", "a.txt", "5", "hit", "", "0309"});
    const std::string file = tree_->Path("out.zkr");
    // The expected bytes carry the title T typed in the box, not the empty one stored in the list:
    // the box wins at the moment of saving.
    const std::string written =
        std::string(kTitleLine) + "T\r\n/s/a.txt\ta.txt\t5\t\t0309\t\r\nhit\r\n";
    {
      LoadSaveDialog dialog(*state_, list, LoadSaveMode::AddressDataSaveAs);
      QVERIFY(dialog.SetFolder(tree_->Root()));
      dialog.show();
      QCOMPARE(dialog.TitleEdit()->text(), QString());  // a fresh extraction's empty title
      dialog.SaveAsButton()->click();                   // the untouched name box "*.zkr"
      QVERIFY(dialog.isVisible());
      // The ending is replaced, not extended: out.txt is written as out.zkr.
      dialog.NameEdit()->setText(QStringLiteral("out.txt"));
      dialog.TitleEdit()->setText(QStringLiteral("T"));
      dialog.SaveAsButton()->click();
      QCOMPARE(dialog.result(), int(QDialog::Accepted));
      QCOMPARE(TempTree::ReadFile(file), written);
      QCOMPARE(list.CurrentAddressFile(), file);
      // The typed title also goes back into the list, which is why the second dialog below offers
      // T without anyone typing it.
      QCOMPARE(list.At(1).Text, std::string("T"));
      QCOMPARE(dialog.Effects().saveEntryEnabled, std::optional<bool>(true));
      QCOMPARE(dialog.Effects().caption, std::optional<QString>(" Data View   out.zkr"));
      QVERIFY(dialog.NameEdit()->text().isEmpty() && dialog.TitleEdit()->text().isEmpty());
    }
    {
      // A different target is set so that the append can be seen to leave it alone. Only Save As
      // makes the written file the new target.
      list.SetCurrentAddressFile("/before.zkr");
      LoadSaveDialog dialog(*state_, list, LoadSaveMode::AddressDataSaveAs);
      QVERIFY(dialog.SetFolder(tree_->Root()));
      dialog.show();
      QCOMPARE(dialog.TitleEdit()->text(), QStringLiteral("T"));
      // Enter on a row takes its name, as a double-click does, and saves nothing yet.
      dialog.FileList()->setCurrentItem(Row(dialog, QStringLiteral("out.zkr")));
      QTest::keyClick(dialog.FileList(), Qt::Key_Return);
      QVERIFY(dialog.isVisible());
      QCOMPARE(dialog.NameEdit()->text(), QStringLiteral("out.zkr"));
      messages_.answers = {Answer::Yes};
      dialog.AppendButton()->click();
      QCOMPARE(dialog.result(), int(QDialog::Accepted));
      // An append writes the complete list again, title record included, so the file holds the
      // same block twice.
      QCOMPARE(TempTree::ReadFile(file), written + written);
      QCOMPARE(list.CurrentAddressFile(), std::string("/before.zkr"));
      QVERIFY(!dialog.Effects().saveEntryEnabled.has_value());
      QCOMPARE(dialog.Effects().caption, std::optional<QString>(" Data View "));
    }
    // The log covers both dialogs. The first save asked nothing because out.zkr did not exist yet,
    // so what remains is the refusal of "*.zkr" and the append question.
    QCOMPARE(messages_.Text(),
             "Message: ﾌｧｲﾙ名が不正です\nYesNo: ファイルに追加します。 -> Yes\n");
  }

  void refusedAndFailedSavesKeepTheDialogOpen_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("file");
    QTest::newRow("address data") << int(LoadSaveMode::AddressDataSaveAs) << "old.zkr";
    QTest::newRow("text export") << int(LoadSaveMode::TextDataSave) << "old.txt";
  }
  void refusedAndFailedSavesKeepTheDialogOpen() {
    QFETCH(int, mode);
    QFETCH(QString, file);
    const std::string old = "old\r\ncontent\r\n";
    const std::string path = tree_->File(file.toStdString(), old);
    const std::string src = tree_->File("src.txt", std::string(200, 'x') + "\r\n");
    AddressList list;
    list.Store(1, MakeTitleRecord("T"));
    // The data must outgrow the limit set below: 199 hits of 100 characters are already 19,900
    // bytes against 4096. The source is a real file because the text export reads its lines.
    for (int i = 2; i <= 200; ++i) list.Store(i, {src, "src.txt", "1", std::string(100, 'y'), "", "0000"});
    list.SetCurrentAddressFile("/before.zkr");
    LoadSaveDialog dialog(*state_, list, LoadSaveMode(mode));
    QVERIFY(dialog.SetFolder(tree_->Root()));
    dialog.show();
    // A slash would lead out of the chosen folder, so the name is refused before any question
    // about overwriting.
    dialog.NameEdit()->setText(QStringLiteral("sub/x"));
    dialog.SaveAsButton()->click();
    QVERIFY(dialog.isVisible());
    dialog.NameEdit()->setText(file);
    messages_.answers = {Answer::Yes};
    {
      // The limit lasts for this block, so the write fails as on a full disk while the checks
      // afterwards run under normal conditions.
      test::FileSizeLimit limit(4096);
      dialog.SaveAsButton()->click();
    }
    QVERIFY(dialog.isVisible());
    // The user agreed to overwrite, but the old content must survive a write that breaks off. The
    // save therefore may not empty the file before the new bytes are complete.
    QCOMPARE(TempTree::ReadFile(path), old);
    QCOMPARE(list.CurrentAddressFile(), std::string("/before.zkr"));
    QVERIFY(!dialog.Effects().caption.has_value());
    QVERIFY(dialog.Effects().writtenTextFile.empty());
    QCOMPARE(messages_.Text(),
             "Message: ﾌｧｲﾙ名が不正です\n"
             "YesNo: 同名ﾌｧｲﾙが存在します。上書きしますか？ -> Yes\nMessage: 書き込めません\n");
  }

  void textExportAsksForTheEditor() {
    const std::string name = "見積.txt";
    const std::string src = tree_->File(name, "one\r\ntwo\r\n");
    AddressList list;
    list.Store(1, MakeTitleRecord("T"));
    list.Store(2, {src, name, "2", "two", "", "0100"});
    LoadSaveDialog dialog(*state_, list, LoadSaveMode::TextDataSave);
    QVERIFY(dialog.SetFolder(tree_->Root()));
    dialog.show();
    dialog.NameEdit()->setText(QStringLiteral("out"));
    dialog.EditorBox()->setChecked(true);
    dialog.SaveAsButton()->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.Effects().writtenTextFile, tree_->Path("out.txt"));
    QVERIFY(dialog.Effects().startEditor);
    const std::string text = TempTree::ReadFile(tree_->Path("out.txt"));
    QVERIFY(text.find("[   Title   ]    T\r\n") != std::string::npos);
    // The heading names the file in CP932, as the rest of the text is written.
    const std::string cp932Src = src.substr(0, src.size() - name.size()) + "\x8c\xa9\x90\xcf.txt";
    QVERIFY(text.find(cp932Src + "--- Line ( 1 \x81\x60 2 )\r\n") != std::string::npos);
  }

  void textFileOpen() {
    tree_->File("notes.txt", "x");
    AddressList list;
    {
      LoadSaveDialog dialog(*state_, list, LoadSaveMode::TextFileOpen);
      dialog.show();
      dialog.LoadButton()->click();
      // Rejected is also the result a QDialog starts with, so this shows that the click did not
      // accept. The message tells the user to choose by double-click.
      QCOMPARE(dialog.result(), int(QDialog::Rejected));
      QCOMPARE(messages_.Text(), "Message: ファイルを ﾀﾞﾌﾞﾙｸﾘｯｸ で選択して下さい\n");
    }
    LoadSaveDialog dialog(*state_, list, LoadSaveMode::TextFileOpen);
    QVERIFY(dialog.SetFolder(tree_->Root()));
    dialog.show();
    dialog.onFileActivated(Row(dialog, QStringLiteral("notes.txt")));
    dialog.LoadButton()->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // The dialog hands back just the path. Opening the text is left to the caller, and the list is
    // not touched.
    QCOMPARE(dialog.Effects().textFileToOpen, tree_->Path("notes.txt"));
    QVERIFY(!dialog.Effects().listLoaded);
  }

  void theFolderIsRememberedAcrossOpenings() {
    const std::string elsewhere = tree_->Folder("elsewhere");
    AddressList list;
    {
      LoadSaveDialog dialog(*state_, list, LoadSaveMode::AddressDataLoad);
      // The state is new, so nothing is remembered yet and the home folder is used. The folder is
      // later carried from one dialog to the next by this state, across modes and also after a
      // cancel.
      QCOMPARE(dialog.Folder(), HomeFolder());
      QVERIFY(dialog.SetFolder(elsewhere));
      dialog.reject();
    }
    {
      LoadSaveDialog dialog(*state_, list, LoadSaveMode::TextDataSave);
      QCOMPARE(dialog.Folder(), elsewhere + "/");
      dialog.reject();
    }
    // The remembered folder disappears between two openings, and the dialog must fall back to the
    // home folder. The plain remove works because the folder is empty.
    std::filesystem::remove(elsewhere);
    LoadSaveDialog dialog(*state_, list, LoadSaveMode::AddressDataLoad);
    QCOMPARE(dialog.Folder(), HomeFolder());
  }

  void pageSaveIsNeverSilent() {
    AddressList list;
    list.Store(1, MakeTitleRecord("T"));
    list.Store(2, {"/s/a.txt", "a.txt", "5", "hit", "", "0309"});
    // No target: the dialog asks for a name.
    OnNextModal([this](QWidget* w) {
      // This runs while SaveOrAskName() waits in its modal dialog, so it has to be registered
      // before that call. The click at its end closes the dialog and lets the call return.
      auto* dialog = qobject_cast<LoadSaveDialog*>(w);
      QVERIFY(dialog);
      QCOMPARE(dialog->Mode(), LoadSaveMode::AddressDataSaveAs);
      QVERIFY(dialog->SetFolder(tree_->Root()));
      dialog->NameEdit()->setText(QStringLiteral("named"));
      dialog->SaveAsButton()->click();
    });
    LoadSaveEffects effects = LoadSaveDialog::SaveOrAskName(*state_, list, nullptr);
    QCOMPARE(effects.caption, std::optional<QString>(" Data View   named.zkr"));
    const std::string file = tree_->Path("named.zkr");
    // The asked-for name becomes the target, and the second half depends on that: with a target
    // set, the same call takes the direct path.
    QCOMPARE(list.CurrentAddressFile(), file);
    QVERIFY(std::filesystem::exists(file));

    // With a target the file is rewritten in place, nothing asked.
    list.At(2).Text = "changed";
    effects = LoadSaveDialog::SaveOrAskName(*state_, list, nullptr);
    // Without a value the caller keeps its caption: the file name is the same as before, so there
    // is nothing to update.
    QVERIFY(!effects.caption.has_value());
    QVERIFY(TempTree::ReadFile(file).find("changed") != std::string::npos);
    QCOMPARE(messages_.Text(), "");
  }

 private:
  // The state refers to run_ and messages_, so both are declared before it and outlive it when the
  // members are destroyed in reverse order.
  RunState run_;
  test::ScriptedMessages messages_;
  std::unique_ptr<QTemporaryDir> home_;
  std::unique_ptr<ProgramState> state_;
  std::unique_ptr<TempTree> tree_;
};

QTEST_MAIN(LoadSaveTest)
#include "loadsave_test.moc"
