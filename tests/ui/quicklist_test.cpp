// Quick list dialog: the slots of each kind over a temporary quick list file, registered,
// moved, renamed, deleted, reset and opened again in the frame's pages.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "settings/QuickStore.h"
#include "settings/SettingsFile.h"
#include "support/ScriptedMessages.h"
#include "ui/DataViewPage.h"
#include "ui/MainFrame.h"
#include "ui/MemoPage.h"
#include "codec/Codec.h"
#include "files/FileSystem.h"
#include "ui/QtText.h"
#include "ui/QuickListDialog.h"
#include "ui/ScriptedDialogs.h"

ZK_USE_PAGE(P3Form)
ZK_USE_PAGE(P4Form)
ZK_USE_FRAME_COMMAND(QuickList)

using namespace zk;

namespace {

void WriteBytes(const std::string& path, const std::string& bytes) {
  QFile f(QStringFromPath(path));
  QVERIFY(f.open(QIODevice::WriteOnly));
  QCOMPARE(f.write(bytes.data(), qint64(bytes.size())), qint64(bytes.size()));
}

std::string ReadBytes(const std::string& path) {
  QFile f(QStringFromPath(path));
  return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : "<missing>";
}

std::string ZkrFile(const std::vector<std::string>& texts) {
  std::string out = "Title\tTitle\t1\t\t0000\t\r\nT\r\n";
  int line = 1;
  for (const std::string& t : texts)
    out += "/s/a.txt\ta.txt\t" + std::to_string(line++) + "\t\t0101\t\r\n" + t + "\r\n";
  return out;
}

InputResult Typed(const std::string& cp932) {
  InputResult r;
  r.status = InputResult::Status::Ok;
  r.textCp932 = cp932;
  return r;
}

InputResult Cancelled() { return {}; }

QStringList Lines(const QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
  return out;
}

// A stand-in for the Extract Start page as a Start slot sees it.
class FakeStartPage : public ChildPage, public QuickStartPage {
 public:
  FakeStartPage(ProgramState& state, QWidget* parent) : ChildPage(state, parent) {}
  QString PageName() const override { return QStringLiteral("P2Form"); }
  QuickStartState QuickState() const override { return current; }
  bool HasTargets() const override { return !current.entries.empty(); }
  void RestoreQuickState(const QuickStartState& s) override {
    restored = s;
    ++restores;
  }
  QuickStartState current;
  QuickStartState restored;
  int restores = 0;
};

class FakeFileSelect : public QuickFileSelectPage {
 public:
  std::string QuickFolder() const override { return folder; }
  void OpenQuickFolder(const std::string& f) override { opened.push_back(f); }
  std::string folder;
  std::vector<std::string> opened;
};

// The Extract Start page of this test, registered before each test: the real page is linked
// in too and registers itself under the same name when the program starts.
void RegisterFakeStart() {
  RegisterPage(QStringLiteral("P2Form"), [](ProgramState& state, QWidget* parent) -> ChildPage* {
    return new FakeStartPage(state, parent);
  });
}

}  // namespace

class QuickListTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    RegisterFakeStart();
    dir_ = std::make_unique<QTemporaryDir>();
    qputenv("ZAKRISTA_HOME", dir_->filePath("home").toUtf8());
    QDir().mkpath(dir_->filePath("home"));
    messages_ = {};
    frame_ = std::make_unique<MainFrame>(run_, &messages_, SettingsFilePath());
    state().QuickListPath = QuickListFilePath();
    frame_->show();
  }
  void cleanup() {
    frame_.reset();
    dir_.reset();
  }


  void layoutAndEmptyKind() {
    QuickListDialog dialog(state());
    QCOMPARE(dialog.windowTitle(), QString(" Quick List"));
    QVERIFY(dialog.width() >= 291 && dialog.height() >= 324);
    QVERIFY(dialog.openButton()->isDefault());
    QVERIFY(!dialog.KindBar()->isVisible());
    QCOMPARE(dialog.TitleList()->count(), 0);  // empty until a kind is shown
    dialog.show();
    dialog.ShowKind(QuickKind::Data);
    QVERIFY(dialog.KindBar()->isVisible());
    QCOMPARE(dialog.KindBar()->x(), dialog.KindButton(QuickKind::Data)->x());
    QCOMPARE(Lines(dialog.TitleList()), QStringList(QVector<QString>(20, "-").toList()));
    QCOMPARE(dialog.Slots().letters, std::string(kQuickDefaultLetters));
    QStringList popup;
    for (QAction* a : dialog.PopupMenu()->actions()) popup << (a->isSeparator() ? "-" : a->text());
    QCOMPARE(popup, (QStringList{"Edit", "Regist", "Delete", "Save", "Open", "-", "Up", "Down"}));
    // Open, Delete, Rename and Move on an empty slot do nothing and ask nothing.
    dialog.TitleList()->setCurrentRow(0);
    dialog.Open();
    dialog.Delete();
    dialog.Rename();
    dialog.Move(1);
    QVERIFY(dialog.isVisible());
    QVERIFY(messages_.log.empty());
    QVERIFY(!QFile::exists(QStringFromPath(state().QuickListPath)));
  }

  // Data: register from the Data View, move without and with Save, rename, open, delete.
  void dataSlotRoundTrip() {
    const std::string zkr = Path("a.zkr");
    WriteBytes(zkr, ZkrFile({"one", "two"}));
    auto* page = qobject_cast<DataViewPage*>(frame_->OpenPage("P3Form", true));
    QVERIFY(page);
    QVERIFY(page->LoadAddressFiles({zkr}));
    {
      QuickListDialog dialog(state());
      dialog.show();
      dialog.ShowKind(QuickKind::Data);
      dialog.TitleList()->setCurrentRow(0);
      dialog.Register();
      QCOMPARE(dialog.TitleList()->item(0)->text(), QStringFromPath(zkr));
      QCOMPARE(ReadQuickDetail(SettingsFile(state().QuickListPath), QuickKind::Data, 'A').path, zkr);
      // Register again over it asks first; No keeps it.
      messages_.answers = {Answer::No};
      dialog.Register();
      QCOMPARE(messages_.log.back(), std::string("YesNo: 上書き登録しますか？ -> No"));
      // Move down: shown, not written; Save writes it.
      dialog.Move(1);
      QCOMPARE(dialog.TitleList()->currentRow(), 1);
      QCOMPARE(dialog.Slots().letters.substr(0, 2), std::string("BA"));
      QCOMPARE(Stored(QuickKind::Data).letters.substr(0, 2), std::string("AB"));
      dialog.Move(-1);
      dialog.Move(-1);  // the first line cannot go up
      dialog.Move(1);
      dialog.SaveOrder();
      QCOMPARE(Stored(QuickKind::Data).letters.substr(0, 2), std::string("BA"));
      QCOMPARE(Stored(QuickKind::Data).titles[1], PathToCp932Text(zkr));
      // Rename changes the title only; the record still names the file.
      messages_.inputs = {Typed("mine")};
      dialog.Rename();
      QCOMPARE(Stored(QuickKind::Data).titles[1], std::string("mine"));
      QCOMPARE(ReadQuickDetail(SettingsFile(state().QuickListPath), QuickKind::Data, 'A').path, zkr);
    }
    // Open it again after the list was emptied: the page shows the file's records.
    page->List().ResetToEmpty();
    page->ListReplaced();
    {
      QuickListDialog dialog(state());
      dialog.show();
      dialog.ShowKind(QuickKind::Data);
      dialog.TitleList()->setCurrentRow(1);
      dialog.Open();
      QCOMPARE(dialog.result(), int(QDialog::Accepted));
      QCOMPARE(page->List().Count(), 3);
      QCOMPARE(page->List().CurrentAddressFile(), zkr);
    }
    {
      // A file that is gone says so; during a run the slot is refused.
      QuickListDialog dialog(state());
      dialog.show();
      dialog.ShowKind(QuickKind::Data);
      dialog.TitleList()->setCurrentRow(1);
      {
        auto guard = run_.Begin();
        dialog.Open();
        QCOMPARE(messages_.log.back(), std::string("Message: 抽出中です。終わるまで待ってください。"));
      }
      QFile::remove(QStringFromPath(zkr));
      dialog.Open();
      QCOMPARE(messages_.log.back(), std::string("Message: ファイルが存在しません"));
      QVERIFY(dialog.isVisible());
      // Delete keeps the key with an empty value.
      messages_.answers = {Answer::Yes};
      dialog.Delete();
      QCOMPARE(dialog.TitleList()->item(1)->text(), QString("-"));
      QCOMPARE(SettingsFile(state().QuickListPath).ReadString("QuickDataList", "A", "none"),
               std::string());
    }
  }

  // Start: register with the title box cancelled and with more than five targets, then open.
  void startSlot() {
    auto* page = new FakeStartPage(state(), nullptr);
    state().ExtractStartOpen = true;
    state().ExtractStart = page;
    page->current.fileMode = std::string(kQuickFoldersCaption);
    page->current.filter = "*.txt";
    page->current.sub = "on";
    page->current.before = 3;
    page->current.after = 9;
    for (int i = 1; i <= 7; ++i) page->current.entries.push_back("/d/e" + std::to_string(i) + "/");
    QuickListDialog dialog(state());
    dialog.show();
    dialog.ShowKind(QuickKind::Start);
    dialog.TitleList()->setCurrentRow(0);
    messages_.inputs = {Cancelled()};
    dialog.Register();
    QCOMPARE(messages_.log.front(),
             std::string("Message: 選択されている 7 件のうち、登録されるのは最初の 5 件だけです。"));
    // The title stays "-", but the record is stored, with five entries.
    QCOMPARE(dialog.TitleList()->item(0)->text(), QString("-"));
    SettingsFile file(state().QuickListPath);
    QCOMPARE(file.ReadString("QuickStart", "No1", "none"), std::string("A-"));
    QCOMPARE(file.ReadString("QuickStart", "No20", "none"), std::string("T-"));
    QCOMPARE(file.ReadString("QuickStartList_A", "SelectList_5", "none"), std::string("/d/e5/"));
    QCOMPARE(file.ReadString("QuickStartList_A", "SelectList_6", "none"), std::string("none"));
    QCOMPARE(file.ReadInteger("QuickStartList_A", "After", -1), 9);
    // With a title; an empty SelectList_2 is skipped when the slot opens.
    messages_.inputs = {Typed("search")};
    dialog.TitleList()->setCurrentRow(1);
    dialog.Register();
    file.WriteString("QuickStartList_B", "SelectList_2", "");
    QCOMPARE(dialog.TitleList()->item(1)->text(), QString("search"));
    // The title box offers the first entry as text: a Japanese folder name (file-system
    // bytes, UTF-8) in its CP932 form, not its bytes read as CP932.
    page->current.entries = {"/d/" + std::string("\xe6\x97\xa5\xe6\x9c\xac") + "/"};
    messages_.inputs = {Cancelled()};
    messages_.inputDefaults.clear();
    dialog.TitleList()->setCurrentRow(2);
    dialog.Register();
    QCOMPARE(messages_.inputDefaults, (std::vector<std::string>{"/d/\x93\xfa\x96\x7b/"}));
    state().ExtractStartOpen = false;
    state().ExtractStart = nullptr;
    delete page;
    dialog.TitleList()->setCurrentRow(1);
    dialog.Open();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    auto* opened = dynamic_cast<FakeStartPage*>(frame_->ActivePage());
    QVERIFY(opened);
    QCOMPARE(opened->restores, 1);
    QCOMPARE(opened->restored.entries, (std::vector<std::string>{"/d/e1/", "/d/e3/", "/d/e4/", "/d/e5/"}));
    QCOMPARE(opened->restored.sub, std::string("on"));
    QCOMPARE(opened->restored.before, 3);
    QCOMPARE(opened->restored.filter, std::string("*.txt"));
  }

  // Memo: the save question is asked once; Cancel and a save that does not happen stop.
  void memoSlot_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("saveCancelled");
    QTest::addColumn<bool>("opened");
    QTest::newRow("No opens without saving") << int(Answer::No) << false << true;
    QTest::newRow("Cancel stops") << int(Answer::Cancel) << false << false;
    QTest::newRow("Yes and Save As cancelled stops") << int(Answer::Yes) << true << false;
  }
  void memoSlot() {
    QFETCH(int, answer);
    QFETCH(bool, saveCancelled);
    QFETCH(bool, opened);
    const std::string stored = Path("stored.txt");
    WriteBytes(stored, "stored\r\n");
    auto* memo = qobject_cast<MemoPage*>(frame_->OpenPage("P4Form", true));
    QVERIFY(memo);
    test::ScriptedDialogs dialogs;
    memo->SetDialogs(&dialogs);
    QVERIFY(memo->LoadMemoFile(stored));
    {
      QuickListDialog dialog(state());
      dialog.show();
      dialog.ShowKind(QuickKind::Memo);
      dialog.TitleList()->setCurrentRow(0);
      dialog.Register();
    }
    memo->onNewClicked();  // a new text without a file name, then changed
    memo->AppendLine(QStringLiteral("unsaved"));
    QVERIFY(memo->Modified());
    messages_.log.clear();
    messages_.answers = {Answer(answer)};
    if (saveCancelled) dialogs.files = {QString()};
    QuickListDialog dialog(state());
    dialog.show();
    dialog.ShowKind(QuickKind::Memo);
    dialog.TitleList()->setCurrentRow(0);
    dialog.Open();
    // One question, never a second one from the page's own load.
    int asked = 0;
    for (const std::string& line : messages_.log) asked += line.rfind("YesNoCancel:", 0) == 0;
    QCOMPARE(asked, 1);
    QCOMPARE(memo->MemoFileName() == stored, opened);
    QCOMPARE(dialog.isVisible(), !opened);
    if (!opened) QVERIFY(memo->memoEdit()->toPlainText().contains("unsaved"));
    memo->memoEdit()->document()->setModified(false);
  }

  // File: from the frame Register does nothing; from the File Select page it keeps the folder,
  // and Open hands the folder (or the home folder when it is gone) to the page.
  void fileSlot() {
    {
      QuickListDialog dialog(state());
      dialog.show();
      dialog.ShowKind(QuickKind::File);
      dialog.TitleList()->setCurrentRow(0);
      dialog.Register();
      QCOMPARE(dialog.TitleList()->item(0)->text(), QString("-"));
      QVERIFY(!QFile::exists(QStringFromPath(state().QuickListPath)));
    }
    FakeFileSelect page;
    page.folder = Path("gone") + "/";
    QDir().mkpath(dir_->filePath("gone"));
    QuickListDialog dialog(state(), &page);
    dialog.show();
    dialog.ShowKind(QuickKind::File);
    dialog.TitleList()->setCurrentRow(0);
    dialog.Register();
    QCOMPARE(ReadQuickDetail(SettingsFile(state().QuickListPath), QuickKind::File, 'A').path,
             page.folder);
    dialog.Open();
    QCOMPARE(page.opened, std::vector<std::string>{page.folder});
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QDir(dir_->filePath("gone")).removeRecursively();
    QuickListDialog again(state(), &page);
    again.show();
    again.ShowKind(QuickKind::File);
    again.TitleList()->setCurrentRow(0);
    again.Open();
    QCOMPARE(page.opened.back(), HomeFolderForTest());
  }

  // Reset, then the same kind again: twenty "-" with the letters A to T.
  void reset() {
    SettingsFile file(state().QuickListPath);
    QuickTitles stored = ReadQuickTitles(file, QuickKind::Memo);
    stored.titles[0] = "x";
    stored.letters = "TBCDEFGHIJKLMNOPQRSA";
    WriteQuickTitles(file, QuickKind::Memo, stored);
    QuickListDialog dialog(state());
    dialog.show();
    dialog.Reset();  // no kind shown: nothing
    QVERIFY(messages_.log.empty());
    dialog.ShowKind(QuickKind::Memo);
    QCOMPARE(dialog.TitleList()->item(0)->text(), QString("x"));
    messages_.answers = {Answer::No};
    dialog.Reset();
    QCOMPARE(dialog.TitleList()->item(0)->text(), QString("x"));
    messages_.answers = {Answer::Yes};
    dialog.Reset();
    dialog.ShowKind(QuickKind::Memo);
    QCOMPARE(Lines(dialog.TitleList()), QStringList(QVector<QString>(20, "-").toList()));
    QCOMPARE(dialog.Slots().letters, std::string(kQuickDefaultLetters));
  }

  // FastStart: the box writes the key at once; the Start kind is shown once per run.
  void fastStart() {
    {
      QuickListDialog dialog(state());
      dialog.show();
      QVERIFY(!dialog.Kind());
      dialog.fastStartBox()->click();
      QVERIFY(state().FastStart);
      QCOMPARE(ReadBytes(state().SettingsPath).find("FastStart=1") != std::string::npos, true);
    }
    state().StartQuickPending = true;
    {
      QuickListDialog dialog(state());
      dialog.show();
      QCOMPARE(dialog.Kind(), std::optional<QuickKind>(QuickKind::Start));
    }
    QVERIFY(!state().StartQuickPending);
    QuickListDialog dialog(state());
    dialog.show();
    QVERIFY(!dialog.Kind());
  }

  void looks() {
    SettingsFile file(state().QuickListPath);
    QuickTitles stored = ReadQuickTitles(file, QuickKind::Data);
    for (int i = 0; i < kQuickSlotCount; ++i)
      stored.titles[std::size_t(i)] = PathToCp932Text("/home/user/調査/報告書 " + std::to_string(i + 1) + ".zkr");
    WriteQuickTitles(file, QuickKind::Data, stored);
    QuickListDialog dialog(state());
    dialog.show();
    dialog.ShowKind(QuickKind::Data);
    dialog.TitleList()->setCurrentRow(3);
    QTest::qWait(50);
    const QString out = QDir(QCoreApplication::applicationDirPath()).filePath("grabs");
    QDir().mkpath(out);
    QVERIFY(dialog.grab().save(out + "/quick-list.png"));
  }

 private:
  ProgramState& state() { return frame_->State(); }
  std::string Path(const QString& name) const { return PathFromQString(dir_->filePath(name)); }
  QuickTitles Stored(QuickKind kind) { return ReadQuickTitles(SettingsFile(state().QuickListPath), kind); }
  static std::string HomeFolderForTest();

  RunState run_;
  test::ScriptedMessages messages_;
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<MainFrame> frame_;
};

std::string QuickListTest::HomeFolderForTest() { return HomeFolder(); }

QTEST_MAIN(QuickListTest)
#include "quicklist_test.moc"
