// Memo page: ask-to-save, open and load checks, save with backup, Save As, texts CP932
// cannot hold, the editor's limits, the transfers, and the page inside the frame.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utime.h>

#include "settings/SettingsFile.h"
#include "support/Limits.h"
#include "support/ScriptedMessages.h"
#include "ui/MainFrame.h"
#include "ui/MemoPage.h"
#include "ui/QtText.h"
#include "ui/ScriptedDialogs.h"

// Exercises the memo page by typing, loading and saving against files in a scratch folder, with
// message boxes and file dialogs answered from two scripts. Each test gets a new page on a new
// program state. It queues the answers, calls the page, then compares the text, name, modified
// flag and title with the bytes on disk and the message log. The modified flag links much of this:
// it decides whether a command first asks to save and whether SaveMemo() writes at all. The last
// test opens the page under the name P4Form inside the main frame instead.
ZK_USE_PAGE(P4Form)

using namespace zk;

namespace {

// The log line of the save question without its end. The script adds the answer given, so tests
// append " -> No" and a line break to compare the whole entry.
const std::string kAsk = "YesNoCancel: Memo のファイル が変更されています\nセーブ しますか？";

QByteArray ReadBytes(const QString& path) {
  // A missing file gives a marker instead of an empty array, so a comparison can tell "not there"
  // from "there but empty".
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A failed check in here marks the test as failed but returns only from this helper. The file is
// closed on return, so the bytes are on disk before the page reads them.
void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  QCOMPARE(f.write(bytes), bytes.size());
}

std::string Bytes(const QString& path) { return PathFromQString(path); }

}  // namespace

class MemoTest : public QObject {
  Q_OBJECT

 private slots:
  // The home folder is a subfolder of the scratch folder, which keeps settings apart from the memo
  // files beside it. run_ lives on between tests, so the search file that an earlier test may have
  // set is cleared here.
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    qputenv("ZAKRISTA_HOME", dir_->filePath("home").toUtf8());
    messages_ = {};
    dialogs_ = {};
    run_.SetCurrentSearchFile({});
    state_ = std::make_unique<ProgramState>(run_);
    state_->Messages = &messages_;
    state_->SettingsPath = SettingsFilePath();
    memo_ = std::make_unique<MemoPage>(*state_);
    memo_->SetDialogs(&dialogs_);
  }
  // The page is destroyed before the state it refers to, and both before the folder goes.
  void cleanup() {
    memo_.reset();
    state_.reset();
    dir_.reset();
  }

  // This helper and the next stand among the slots, but Qt Test runs only slots without
  // parameters, so neither is taken for a test.
  QString Path(const QString& name) const { return dir_->filePath(name); }
  void Type(const QString& text) { QTest::keyClicks(memo_->memoEdit(), text); }

  void createdAsNewFile() {
    QCOMPARE(memo_->windowTitle(), QString(" Memo - New File "));
    QCOMPARE(memo_->MemoFileName(), std::string());
    QVERIFY(!memo_->Modified());
    // The open flag is the frame's: the page neither sets nor clears it.
    memo_->show();
    QVERIFY(!state_->MemoOpen);
    QCOMPARE(state_->Memo, nullptr);
    // The test plays the part of the frame here: it sets the flag and the pointer, then destroys
    // the page to show that the page's end does not reset the flag.
    state_->MemoOpen = true;
    state_->Memo = memo_.get();
    memo_.reset();
    QVERIFY(state_->MemoOpen);
  }

  void menus() {
    const QList<PageMenu> menus = memo_->PageMenus();
    QCOMPARE(menus.size(), 2);
    QCOMPARE(menus[0].Menu->title(), QString("ﾌｧｲﾙ (&F)    "));
    QCOMPARE(menus[0].Group, 0);
    QCOMPARE(menus[1].Menu->title(), QString("編集 (E)    "));
    QCOMPARE(menus[1].Group, 2);
    QStringList popup;
    // Separators have no text, so they are written as "-" to make their positions part of the
    // comparison.
    for (QAction* a : memo_->PopupMenu()->actions()) popup << (a->isSeparator() ? "-" : a->text());
    QCOMPARE(popup, (QStringList{"コピー", "貼り付け", "切り取り", "すべてを選択", "削除", "-",
                                 "新規作成", "開く", "名前をつけて保存", "上書き保存", "-",
                                 "DateTime", "Date"}));
  }

  // New after a change: each answer of the save question.
  void askToSave_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("cleared");
    QTest::addColumn<QByteArray>("file");
    // "new" is typed in the empty line after "old", and the save supplies the line end that the
    // typed text lacks. The other two rows must leave the file with its first line alone.
    QTest::newRow("Yes saves, then goes on") << int(Answer::Yes) << true << QByteArray("old\r\nnew\r\n");
    QTest::newRow("No goes on without saving") << int(Answer::No) << true << QByteArray("old\r\n");
    QTest::newRow("Cancel stops the command") << int(Answer::Cancel) << false << QByteArray("old\r\n");
  }
  void askToSave() {
    QFETCH(int, answer);
    QFETCH(bool, cleared);
    QFETCH(QByteArray, file);
    WriteBytes(Path("n.txt"), "old\r\n");
    QVERIFY(memo_->LoadMemoFile(Bytes(Path("n.txt"))));
    memo_->memoEdit()->moveCursor(QTextCursor::End);
    Type("new");
    messages_.answers = {Answer(answer)};
    memo_->onNewClicked();
    // The suffix is picked by number, which relies on Yes being 0 and No being 1 in Answer. Any
    // other value is taken as Cancel.
    QCOMPARE(QString::fromStdString(messages_.Text()),
             QString::fromStdString(kAsk + (answer == 0 ? " -> Yes\n" : answer == 1 ? " -> No\n" : " -> Cancel\n")));
    QCOMPARE(ReadBytes(Path("n.txt")), file);
    QCOMPARE(memo_->memoEdit()->toPlainText().isEmpty(), cleared);
    QCOMPARE(memo_->windowTitle(), cleared ? QString(" Memo - New File ") : QString(" Memo - n.txt"));
    QCOMPARE(memo_->MemoFileName().empty(), cleared);
  }

  void unchangedTextAsksNothing() {
    Type("x");
    // There is text, but the flag is off. The question hangs on the flag and not on whether the
    // editor is empty, so New discards the text without asking.
    memo_->memoEdit()->document()->setModified(false);
    memo_->onNewClicked();
    QVERIFY(messages_.log.empty());
    QCOMPARE(memo_->memoEdit()->toPlainText(), QString());
  }

  void closeQuery_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("saveAsAnswer");  // "-": no Save As dialog expected
    QTest::addColumn<bool>("closes");
    QTest::newRow("Cancel keeps the page") << int(Answer::Cancel) << "-" << false;
    QTest::newRow("No closes without saving") << int(Answer::No) << "-" << true;
    QTest::newRow("Yes and a saved name closes") << int(Answer::Yes) << "saved" << true;
    // Yes alone is not enough to close. A memo without a name needs Save As, and if that is
    // cancelled the text is still unsaved, so the page has to stay.
    QTest::newRow("Yes and a cancelled Save As keeps the page") << int(Answer::Yes) << "" << false;
  }
  void closeQuery() {
    QFETCH(int, answer);
    QFETCH(QString, saveAsAnswer);
    QFETCH(bool, closes);
    Type("keep me");
    messages_.answers = {Answer(answer)};
    // An empty name is how the script cancels a file dialog. For "-" nothing is queued.
    if (saveAsAnswer != "-") dialogs_.files = {saveAsAnswer.isEmpty() ? QString() : Path(saveAsAnswer)};
    QCOMPARE(memo_->PageCloseQuery(), closes);
    // A name left in the queue would mean that the Save As dialog did not appear.
    QVERIFY(dialogs_.files.empty());
    QCOMPARE(memo_->memoEdit()->toPlainText(), QString("keep me"));
    if (saveAsAnswer == "saved") QCOMPARE(ReadBytes(Path("saved.txt")), QByteArray("keep me\r\n"));
    // Only a completed save clears the flag. After No the page may close, yet its text still
    // counts as modified.
    QCOMPARE(memo_->Modified(), !closes || answer == int(Answer::No));
  }

  void loadChecks() {
    // A path that does not exist: nothing asked, nothing changed.
    Type("text");
    memo_->memoEdit()->document()->setModified(false);
    QVERIFY(!memo_->LoadMemoFile(Bytes(Path("missing.txt"))));
    QVERIFY(messages_.log.empty());
    // ... but a modified text is offered for saving first.
    memo_->memoEdit()->document()->setModified(true);
    // The save question comes before the look at the file, so it is asked even though the load
    // then fails. After No the text must still be there, since nothing replaced it.
    messages_.answers = {Answer::No};
    QVERIFY(!memo_->LoadMemoFile(Bytes(Path("missing.txt"))));
    QCOMPARE(QString::fromStdString(messages_.Text()), QString::fromStdString(kAsk + " -> No\n"));
    QCOMPARE(memo_->memoEdit()->toPlainText(), QString("text"));
  }

  // A FIFO or a device is not a text to load: nothing is read (reading would never end).
  void specialFilesAreNotLoaded() {
    const QString fifo = Path("fifo.txt");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Should the load open the FIFO, a writer that comes and goes lets it end.
    std::thread writer([path = QFile::encodeName(fifo)] {
      // The delay gives the load time to block, should it open the FIFO. The writer cannot hang
      // itself: with O_NONBLOCK, opening a FIFO that has no reader fails at once.
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
    });
    const bool loaded = memo_->LoadMemoFile(Bytes(fifo));
    // The thread is joined before the first check, because a failing QVERIFY leaves the function
    // and destroying a thread that is still joinable ends the program.
    writer.join();
    QVERIFY(!loaded);
    // Reading this device would end immediately with no data, but it is refused as well: the rule
    // goes by the kind of file, not by whether reading would finish.
    QVERIFY(!memo_->LoadMemoFile("/dev/null"));
    QCOMPARE(memo_->MemoFileName(), std::string());
    QVERIFY(messages_.log.empty());
  }

  void sizeLimit() {
    // These two sizes pin the border: 600,000 bytes are too many and 599,999 are accepted. The
    // content is ASCII, so bytes and characters count the same.
    WriteBytes(Path("big.txt"), QByteArray(600000, 'a'));
    WriteBytes(Path("fits.txt"), QByteArray(599999, 'a'));
    QVERIFY(!memo_->LoadMemoFile(Bytes(Path("big.txt"))));
    QCOMPARE(QString::fromStdString(messages_.Text()),
             QString("Message: サイズが大きくて読み込めません。\n"));
    QCOMPARE(memo_->MemoFileName(), std::string());
    QVERIFY(memo_->LoadMemoFile(Bytes(Path("fits.txt"))));
    QCOMPARE(memo_->memoEdit()->Length(), 599999);
    QCOMPARE(memo_->windowTitle(), QString(" Memo - fits.txt"));
    QCOMPARE(memo_->MemoFileName(), Bytes(Path("fits.txt")));
  }

  void busyFileIsRefused() {
    WriteBytes(Path("a.txt"), "a\r\n");
    // The run reads the same file under another spelling of its letters.
    run_.SetCurrentSearchFile(Bytes(Path("A.TXT")));
    QVERIFY(!memo_->LoadMemoFile(Bytes(Path("a.txt"))));
    QCOMPARE(QString::fromStdString(messages_.Text()),
             QString("Message: このファイルは現在検索中です。\nアクセスできません。\n"));
    QCOMPARE(memo_->MemoFileName(), std::string());
    run_.SetCurrentSearchFile(Bytes(Path("other.txt")));
    QVERIFY(memo_->LoadMemoFile(Bytes(Path("a.txt"))));
  }

  void openAsksForAFile() {
    WriteBytes(Path("o.txt"), "\x93\xfa\x96\x7b\r\n");
    // The first dialog is cancelled and must change nothing, the second chooses the file. The
    // request examined below is therefore the one at index 1.
    dialogs_.files = {QString(), Path("o.txt")};
    memo_->onOpenClicked();
    QCOMPARE(memo_->MemoFileName(), std::string());
    memo_->onOpenClicked();
    QCOMPARE(dialogs_.requests[1].Title, QString("ﾃｷｽﾄﾌｧｲﾙ を開く"));
    QCOMPARE(dialogs_.requests[1].Filters, QString("ﾃｷｽﾄﾌｧｲﾙ(*.txt)|*.txt|すべてのﾌｧｲﾙ(*.*)|*.*"));
    QCOMPARE(dialogs_.requests[1].FileName, QString());
    QCOMPARE(memo_->memoEdit()->toPlainText(), QString("日本\n"));
    QVERIFY(!memo_->Modified());
  }

  // Stray bytes (no CP932 character), a two-byte character whose second byte is "|",
  // and lines of every kind come back byte for byte.
  void roundTripOfStrayBytes() {
    // The first line has a valid pair, then two stray bytes. The second has the pair 83 7C, whose
    // second byte is the code of "|", then a real "|" and a lead byte right before the line end. A
    // decoder that paired that lead byte with the carriage return would lose the line break; the
    // lone E0 in the next line tests the same.
    const QByteArray original("abc\x82\xA0\x80\xFF\r\n\x83\x7C|\x81\r\n\xE0\r\n\r\nend\r\n");
    WriteBytes(Path("s.txt"), original);
    QVERIFY(memo_->LoadMemoFile(Bytes(Path("s.txt"))));
    // The text was not edited, and an unmodified text is not written, so the flag is set by hand
    // to force a real save.
    memo_->memoEdit()->document()->setModified(true);
    QVERIFY(memo_->SaveMemo());
    QCOMPARE(ReadBytes(Path("s.txt")), original);
    QCOMPARE(ReadBytes(Path("s.BAK")), original);
    QVERIFY(!memo_->Modified());
  }

  void lineEndsOnDisk() {
    // A missing last line end is added and an existing one is not doubled, so both inputs give the
    // same bytes. An empty text stays an empty file. Reading accepts all three kinds of line end
    // and turns each into one line feed.
    QCOMPARE(QByteArray::fromStdString(MemoTextBytes("a\nb").bytes), QByteArray("a\r\nb\r\n"));
    QCOMPARE(QByteArray::fromStdString(MemoTextBytes("a\nb\n").bytes), QByteArray("a\r\nb\r\n"));
    QCOMPARE(QByteArray::fromStdString(MemoTextBytes("").bytes), QByteArray());
    QCOMPARE(MemoTextFromBytes("a\r\nb\rc\nd"), QString("a\nb\nc\nd"));
  }

  void saveMakesTheBackup() {
    WriteBytes(Path("notes.txt"), "first\r\n");
    WriteBytes(Path("notes.BAK"), "older backup\r\n");
    // Access and modification time are set far in the past, so the backup's time can later be told
    // from the moment of the save.
    struct utimbuf times {1000000000, 1000000000};
    QCOMPARE(::utime(Bytes(Path("notes.txt")).c_str(), &times), 0);
    // Owner-only permissions would be lost if the save created a new file with default ones and
    // put it in place of the old.
    QCOMPARE(::chmod(Bytes(Path("notes.txt")).c_str(), 0600), 0);
    QVERIFY(memo_->LoadMemoFile(Bytes(Path("notes.txt"))));

    // An unchanged text is never written.
    QVERIFY(memo_->SaveMemo());
    QCOMPARE(ReadBytes(Path("notes.BAK")), QByteArray("older backup\r\n"));

    memo_->memoEdit()->moveCursor(QTextCursor::End);
    Type("second");
    QVERIFY(memo_->SaveMemo());
    QCOMPARE(ReadBytes(Path("notes.txt")), QByteArray("first\r\nsecond\r\n"));
    QCOMPARE(ReadBytes(Path("notes.BAK")), QByteArray("first\r\n"));
    // The backup keeps the modification time of the text it holds, not the time at which it was
    // made.
    QCOMPARE(QFileInfo(Path("notes.BAK")).lastModified().toSecsSinceEpoch(), 1000000000);
    // The saved file keeps its permissions.
    struct stat st {};
    QCOMPARE(::stat(Bytes(Path("notes.txt")).c_str(), &st), 0);
    QCOMPARE(st.st_mode & 0777, mode_t(0600));
    // Also when the old file is moved to its backup name rather than copied.
    WriteBytes(Path("fresh.txt"), "a\r\n");
    QCOMPARE(::chmod(Bytes(Path("fresh.txt")).c_str(), 0600), 0);
    QVERIFY(memo_->LoadMemoFile(Bytes(Path("fresh.txt"))));
    Type("b");
    QVERIFY(memo_->SaveMemo());
    QCOMPARE(ReadBytes(Path("fresh.BAK")), QByteArray("a\r\n"));
    QCOMPARE(::stat(Bytes(Path("fresh.txt")).c_str(), &st), 0);
    QCOMPARE(st.st_mode & 0777, mode_t(0600));
    QVERIFY(messages_.log.empty());
  }

  // A save that cannot be written (a file-size limit, as a full disk) says so with the file's
  // name; the file keeps its old text and the editor its text, name and modified flag, so the
  // save succeeds once there is room.
  void failedSaveKeepsTheFileAndTheText() {
    WriteBytes(Path("notes.txt"), "old\r\n");
    QVERIFY(memo_->LoadMemoFile(Bytes(Path("notes.txt"))));
    memo_->memoEdit()->moveCursor(QTextCursor::End);
    // The new text is 5 + 4000 + 2 = 4007 bytes, well over the limit of 1024 set below, while a
    // backup of the 5 old bytes would fit. So it is the main write that fails.
    const QString added(4000, QLatin1Char('n'));
    memo_->InsertAtCaret(added);
    const QString text = memo_->memoEdit()->toPlainText();
    {
      zk::test::FileSizeLimit limit(1024);
      QVERIFY(!memo_->SaveMemo());
    }
    QCOMPARE(QString::fromStdString(messages_.Text()),
             QString::fromStdString("Message: " + Bytes(Path("notes.txt")) + ": 書き込めません\n"));
    QCOMPARE(ReadBytes(Path("notes.txt")), QByteArray("old\r\n"));
    QCOMPARE(memo_->memoEdit()->toPlainText(), text);
    QVERIFY(memo_->memoEdit()->document()->isModified());
    QCOMPARE(memo_->MemoFileName(), Bytes(Path("notes.txt")));
    // The same call now works without any repair by the user, which is possible only because the
    // failed attempt left the name and the modified flag alone.
    QVERIFY(memo_->SaveMemo());
    QCOMPARE(ReadBytes(Path("notes.txt")), QByteArray("old\r\n") + added.toLatin1() + "\r\n");
    QCOMPARE(ReadBytes(Path("notes.BAK")), QByteArray("old\r\n"));
    // Exactly the memo and its backup may remain. Hidden files are counted too, so a temporary
    // file left by the failed attempt would show. The home subfolder is not a file and does not
    // count.
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
  }

  // A memo file that is a symbolic link: the old text goes to the backup, the link stays
  // a link and its file takes the new text.
  void saveThroughALinkKeepsTheOldText() {
    QDir().mkpath(Path("real"));
    WriteBytes(Path("real/notes.txt"), "old\r\n");
    QVERIFY(QFile::link(Path("real/notes.txt"), Path("notes.txt")));
    QVERIFY(memo_->LoadMemoFile(Bytes(Path("notes.txt"))));
    memo_->memoEdit()->moveCursor(QTextCursor::End);
    Type("new");
    QVERIFY(memo_->SaveMemo());
    // The backup appears beside the link, where the user opened the memo, and not beside the real
    // file.
    QCOMPARE(ReadBytes(Path("notes.BAK")), QByteArray("old\r\n"));
    QVERIFY(QFileInfo(Path("notes.txt")).isSymLink());
    // Replacing the path by a new file would turn the link into a plain file and leave this one
    // with the old text. The save has to write through to the link's target.
    QCOMPARE(ReadBytes(Path("real/notes.txt")), QByteArray("old\r\nnew\r\n"));
    QVERIFY(messages_.log.empty());
  }

  void saveOfAVanishedFileAsksForAName() {
    WriteBytes(Path("gone.txt"), "x\r\n");
    QVERIFY(memo_->LoadMemoFile(Bytes(Path("gone.txt"))));
    // The file goes away after the load. The page must not quietly create it again under the old
    // name but asks through Save As, which is cancelled here, so the save fails and the text stays
    // modified.
    QFile::remove(Path("gone.txt"));
    Type("y");
    dialogs_.files = {QString()};
    QVERIFY(!memo_->SaveMemo());
    QCOMPARE(dialogs_.kinds, std::vector<QString>{"save"});
    QVERIFY(memo_->Modified());
  }

  void saveAsNames_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::newRow("no extension gets .txt") << "report" << "report.txt";
    QTest::newRow("an extension stays") << "report.log" << "report.log";
    // The search for a dot has to stop at the last slash; otherwise "d.x/report" would seem to
    // have an extension and be written without .txt.
    QTest::newRow("a dot in a folder name is no extension") << "d.x/report" << "d.x/report.txt";
  }
  void saveAsNames() {
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    QDir(dir_->path()).mkdir("d.x");
    Type("r");
    dialogs_.files = {Path(chosen)};
    QVERIFY(memo_->SaveAs());
    QCOMPARE(dialogs_.requests[0].Title, QString("名前をつけて保存"));
    QCOMPARE(dialogs_.requests[0].Filters, QString("ﾃｷｽﾄﾌｧｲﾙ(*.txt)|*.txt"));
    QCOMPARE(ReadBytes(Path(written)), QByteArray("r\r\n"));
    QCOMPARE(memo_->MemoFileName(), Bytes(Path(written)));
    QCOMPARE(memo_->windowTitle(), " Memo - " + QFileInfo(written).fileName());
    QVERIFY(!memo_->Modified());
    QVERIFY(messages_.log.empty());
  }

  void saveAsOverAnExistingFile() {
    WriteBytes(Path("e.txt"), "existing\r\n");
    Type("mine");
    dialogs_.files = {Path("e.txt"), Path("e.txt")};
    // Each attempt uses up one name and one answer. After No neither the file nor a backup has
    // been touched; after Yes the foreign file is backed up first, although this page never loaded
    // it.
    messages_.answers = {Answer::No, Answer::Yes};
    QVERIFY(!memo_->SaveAs());
    QCOMPARE(ReadBytes(Path("e.txt")), QByteArray("existing\r\n"));
    QVERIFY(!QFile::exists(Path("e.BAK")));
    QVERIFY(memo_->SaveAs());
    QCOMPARE(ReadBytes(Path("e.txt")), QByteArray("mine\r\n"));
    QCOMPARE(ReadBytes(Path("e.BAK")), QByteArray("existing\r\n"));
    QCOMPARE(QString::fromStdString(messages_.Text()),
             QString("YesNo: 同名ﾌｧｲﾙが存在します。上書きしますか？ -> No\n"
                     "YesNo: 同名ﾌｧｲﾙが存在します。上書きしますか？ -> Yes\n"));
  }

  void saveAsInvalidName() {
    Type("t");
    // The missing folders are not created. The failure is reported as an invalid name, and the
    // memo stays unnamed and modified, so the user can try again.
    dialogs_.files = {Path("no/such/folder/t.txt")};
    QVERIFY(!memo_->SaveAs());
    QCOMPARE(QString::fromStdString(messages_.Text()), QString("Message: ﾌｧｲﾙ名が不正です\n"));
    QCOMPARE(memo_->MemoFileName(), std::string());
    QVERIFY(memo_->Modified());
  }

  void textCp932CannotHoldIsNotSaved() {
    WriteBytes(Path("u.txt"), "old\r\n");
    QVERIFY(memo_->LoadMemoFile(Bytes(Path("u.txt"))));
    memo_->memoEdit()->moveCursor(QTextCursor::End);
    // The wave dash as an input method types it is stored; the others are named in one message.
    memo_->InsertAtCaret(QString::fromUtf8("ok \xE3\x80\x9C\nsmile \xF0\x9F\x98\x80 and \xC3\xA9\n"
                                           "\xF0\x9F\x98\x80 \xE2\x80\xBC"));
    QVERIFY(!memo_->SaveMemo());
    QCOMPARE(messages_.log.size(), size_t(1));
    QCOMPARE(QString::fromStdString(messages_.log[0]),
             QString::fromUtf8("Message: 3 行目の「\xF0\x9F\x98\x80」(U+1F600)、3 行目の「\xC3\xA9」(U+00E9)、"
                               "4 行目の「\xE2\x80\xBC」(U+203C) は Shift_JIS で表せない文字です。\n保存できません。"));
    QCOMPARE(ReadBytes(Path("u.txt")), QByteArray("old\r\n"));
    // The text is checked before anything on disk is touched, so a refused save does not use up
    // the backup either.
    QVERIFY(!QFile::exists(Path("u.BAK")));
    QVERIFY(memo_->Modified());
    // Save As says so before asking for a name (no dialog is scripted).
    QVERIFY(!memo_->SaveAs());
    QCOMPARE(messages_.log.size(), size_t(2));
    QVERIFY(dialogs_.requests.empty());
    // Clearing the text keeps the file name, so the next save goes to u.txt without a dialog.
    memo_->ClearText();
    memo_->InsertAtCaret(QString::fromUtf8("ok \xE3\x80\x9C \xE2\x88\x92"));
    QVERIFY(memo_->SaveMemo());
    // The wave dash U+301C becomes 81 60 and the minus sign U+2212 becomes 81 7C. Strict tables
    // may lack these two, but input methods type them, so the page accepts them.
    QCOMPARE(ReadBytes(Path("u.txt")), QByteArray("ok \x81\x60 \x81\x7C\r\n"));
  }

  // A file with a UTF-16 byte-order mark is offered as UTF-16 (shown as CP932 its line ends
  // would come apart, and a save would break them); its text is saved as CP932.
  void utf16FileIsOfferedAsUtf16() {
    const QString text = QString::fromUtf8("メモ 〜\r\n2行目\r\n");
    for (const bool bigEndian : {false, true}) {
      QByteArray bytes = bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
      for (QChar c : text) {
        // Each UTF-16 unit is split into its two bytes, and the order then depends on the round.
        // The same text thus reaches the page once in each byte order.
        const char hi = static_cast<char>(c.unicode() >> 8), lo = static_cast<char>(c.unicode() & 0xFF);
        bytes.append(bigEndian ? hi : lo).append(bigEndian ? lo : hi);
      }
      WriteBytes(Path("u16.txt"), bytes);
      // The log starts afresh in each round, so the comparison sees one question. The state keeps
      // pointing at the same object.
      messages_ = {};
      messages_.answers = {Answer::Yes};
      QVERIFY(memo_->LoadMemoFile(Bytes(Path("u16.txt"))));
      QCOMPARE(QString::fromStdString(messages_.Text()),
               QString::fromStdString("YesNoCancel: 「u16.txt" + std::string(kAskOpenAsUtf16) +
                                      " -> Yes\n"));
      QCOMPARE(memo_->memoEdit()->toPlainText(), QString::fromUtf8("メモ 〜\n2行目\n"));
      memo_->memoEdit()->moveCursor(QTextCursor::End);
      memo_->InsertAtCaret("x");
      QVERIFY(memo_->SaveMemo());
      QCOMPARE(ReadBytes(Path("u16.txt")), QByteArray("\x83\x81\x83\x82 \x81\x60\r\n2\x8D\x73\x96\xDA\r\nx\r\n"));
      // The first save changes the encoding of the file, so the backup is the one place where the
      // UTF-16 original survives.
      QCOMPARE(ReadBytes(Path("u16.BAK")), bytes);
    }
  }

  // A UTF-8 file says it does not look like CP932 and may be opened as UTF-8; its text is
  // then saved as CP932, and what CP932 cannot hold is refused.
  void utf8FileIsOfferedAsUtf8() {
    const QByteArray utf8 = QString::fromUtf8("メモ 〜\r\n2行目\r\n").toUtf8();
    WriteBytes(Path("u8.txt"), utf8);
    const std::string ask =
        "YesNoCancel: 「u8.txt" + std::string(kAskOpenAsUtf8);
    // One answer for each of three loads of the same file. Cancel gives up the load, No reads the
    // bytes as CP932 and shows garbled text, and Yes decodes them as UTF-8. No save question comes
    // between, because a load leaves the text unmodified.
    messages_.answers = {Answer::Cancel, Answer::No, Answer::Yes};
    QVERIFY(!memo_->LoadMemoFile(Bytes(Path("u8.txt"))));
    QCOMPARE(memo_->MemoFileName(), std::string());
    QVERIFY(memo_->LoadMemoFile(Bytes(Path("u8.txt"))));
    QVERIFY(memo_->memoEdit()->toPlainText() != QString::fromUtf8("メモ 〜\n2行目\n"));
    QVERIFY(memo_->LoadMemoFile(Bytes(Path("u8.txt"))));
    QCOMPARE(memo_->memoEdit()->toPlainText(), QString::fromUtf8("メモ 〜\n2行目\n"));
    QCOMPARE(QString::fromStdString(messages_.Text()),
             QString::fromStdString(ask + " -> Cancel\n" + ask + " -> No\n" + ask + " -> Yes\n"));
    QVERIFY(!memo_->Modified());
    memo_->memoEdit()->moveCursor(QTextCursor::End);
    memo_->InsertAtCaret("x");
    QVERIFY(memo_->SaveMemo());
    QCOMPARE(ReadBytes(Path("u8.txt")), QByteArray("\x83\x81\x83\x82 \x81\x60\r\n2\x8D\x73\x96\xDA\r\nx\r\n"));
    QCOMPARE(ReadBytes(Path("u8.BAK")), utf8);

    // With a byte-order mark and a character CP932 cannot hold.
    WriteBytes(Path("emoji.txt"), "\xEF\xBB\xBF" "ok \xF0\x9F\x98\x80\n");
    messages_ = {};
    messages_.answers = {Answer::Yes};
    QVERIFY(memo_->LoadMemoFile(Bytes(Path("emoji.txt"))));
    // The byte-order mark steers the decoding but does not become a character of the text.
    QCOMPARE(memo_->memoEdit()->toPlainText(), QString::fromUtf8("ok \xF0\x9F\x98\x80\n"));
    memo_->InsertAtCaret("x");
    // Loading as UTF-8 can bring in characters that the CP932 save refuses. The file on disk then
    // stays exactly as it was, mark included.
    QVERIFY(!memo_->SaveMemo());
    QVERIFY(QString::fromStdString(messages_.log.back()).contains("U+1F600"));
    QCOMPARE(ReadBytes(Path("emoji.txt")), QByteArray("\xEF\xBB\xBF" "ok \xF0\x9F\x98\x80\n"));
  }

  void insertDate() {
    memo_->InsertDate(MemoPage::DateFormat::Date);
    QVERIFY(QRegularExpression("^\\d{4}/\\d{2}/\\d{2}$").match(memo_->memoEdit()->toPlainText()).hasMatch());
    memo_->ClearText();
    memo_->InsertDate(MemoPage::DateFormat::DateTime);
    QVERIFY(QRegularExpression("^\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}$")
                .match(memo_->memoEdit()->toPlainText())
                .hasMatch());
    // With a selection the command does nothing.
    memo_->memoEdit()->setPlainText("word");
    memo_->memoEdit()->selectAll();
    memo_->InsertDate(MemoPage::DateFormat::Date);
    QCOMPARE(memo_->memoEdit()->toPlainText(), QString("word"));
  }

  void tabTypesATab() {
    memo_->show();
    // In a dialog-like page Tab would normally move the focus on; in the editor it has to reach
    // the text.
    QTest::keyClick(memo_->memoEdit(), Qt::Key_Tab);
    QCOMPARE(memo_->memoEdit()->toPlainText(), QString("\t"));
  }

  void characterLimit() {
    MemoEdit* edit = memo_->memoEdit();
    // On an empty text the line is added without a break before it, so exactly three characters
    // are free. Of the five pasted ones, "123" fits and "45" is cut: the paste is shortened, not
    // refused as a whole.
    memo_->AppendLine(QString(MemoEdit::kMaxCharacters - 3, 'a'));
    QApplication::clipboard()->setText("12345");
    memo_->PasteAtCaret();
    QCOMPARE(edit->Length(), MemoEdit::kMaxCharacters);
    QVERIFY(edit->toPlainText().endsWith("123"));
    edit->moveCursor(QTextCursor::End);
    Type("z");
    QCOMPARE(edit->Length(), MemoEdit::kMaxCharacters);
    // A full text takes no more by the programmatic way either. The limit holds for typing,
    // pasting and appending alike.
    memo_->AppendLine("more");
    QCOMPARE(edit->Length(), MemoEdit::kMaxCharacters);
  }

  void transfers() {
    memo_->AppendLine("first");
    memo_->AppendLines({"second", "third"});
    // This variant takes raw CP932 bytes, as address records and search results may hold them,
    // while the line after it passes UTF-8. Both must end up as readable text in the same memo.
    memo_->AppendCp932Line("\x93\xfa\x96\x7b");
    memo_->ReportLine("/data/メモ.txt  3");
    QCOMPARE(memo_->memoEdit()->toPlainText(),
             QString("first\nsecond\nthird\n日本\n/data/メモ.txt  3"));
    QVERIFY(memo_->Modified());
    // A text that ends in a line break goes on in its empty last line.
    memo_->ClearText();
    QVERIFY(!memo_->Modified());
    // The text already ends in a break, so the next line fills the empty last line: "a", break,
    // "b" and no blank line between them.
    memo_->memoEdit()->setPlainText("a\n");
    memo_->AppendLine("b");
    QCOMPARE(memo_->memoEdit()->toPlainText(), QString("a\nb"));
    memo_->memoEdit()->moveCursor(QTextCursor::Start);
    QApplication::clipboard()->setText("pasted ");
    memo_->PasteAtCaret();
    QCOMPARE(memo_->memoEdit()->toPlainText(), QString("pasted a\nb"));
  }

  void memoFontFromSettings() {
    // The settings are written before the second page is built, because a page takes its font when
    // it is constructed. The page from init() is already there and is not looked at.
    SettingsFile settings(state_->SettingsPath);
    settings.WriteInteger("MemoFont", "Size", 16);
    settings.WriteBool("MemoFont", "Style_fsItalic", true);
    MemoPage page(*state_);
    QCOMPARE(page.memoEdit()->font().pointSize(), 16);
    QVERIFY(page.memoEdit()->font().italic());
  }

  void grabMemoPage() {
    memo_->resize(480, 260);
    memo_->show();
    QVERIFY(QTest::qWaitForWindowExposed(memo_.get()));
    memo_->AppendLines({"日本語のメモ：ザクリス！", "\tタブの後 2026/12/20 10:30", "ｶﾀｶﾅ ABC abc 123"});
    // The picture goes into a folder beside the test program for a person to look at. The test
    // itself checks just that it could be saved.
    const QString dir = QDir(QCoreApplication::applicationDirPath()).filePath("grabs");
    QDir().mkpath(dir);
    QVERIFY(memo_->grab().save(dir + "/memo-page-alone.png"));
    memo_->memoEdit()->document()->setModified(false);
  }

  void pageInTheFrame() {
    // The standalone page goes first, so that the one the frame opens is the only memo page alive.
    memo_.reset();
    MainFrame frame(run_, &messages_, state_->SettingsPath);
    frame.show();
    auto* page = qobject_cast<MemoPage*>(frame.OpenPage("P4Form", true));
    QVERIFY(page);
    // Here the flag is set, in contrast to the page shown on its own: opening through the frame is
    // what sets it.
    QVERIFY(frame.State().MemoOpen);
    page->memoEdit()->setFocus();
    // The menu bar follows the focused page with some delay, so the check is repeated until it
    // holds or times out. value(0) gives null while the bar is still empty, which yields an empty
    // string instead of an access out of range.
    QTRY_COMPARE(frame.menuBar()->actions().value(0) ? frame.menuBar()->actions()[0]->text() : QString(),
                 QString("ﾌｧｲﾙ (&F)    "));
    page->AppendLines({"日本語のメモ", "Zakrista ザクリス！ 2026/12/20"});
    QTest::qWait(50);
    const QString dir = QDir(QCoreApplication::applicationDirPath()).filePath("grabs");
    QDir().mkpath(dir);
    QVERIFY(frame.grab().save(dir + "/memo-page.png"));
    // No answer is scripted for a save question, so the frame must not go down with a modified
    // memo.
    page->memoEdit()->document()->setModified(false);
  }

 private:
  // The declaration order matters: the page comes last and is destroyed first, before the state,
  // the dialogs, the messages and the run it depends on.
  RunState run_;
  test::ScriptedMessages messages_;
  test::ScriptedDialogs dialogs_;
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<ProgramState> state_;
  std::unique_ptr<MemoPage> memo_;
};

QTEST_MAIN(MemoTest)
#include "memo_test.moc"
