// The registered editor (checks, argument vector) and the "Look" viewer.
#include <QFile>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>
#include <QtTest>

#include "support/ScriptedMessages.h"
#include "ui/Editor.h"
#include "ui/LookViewer.h"
#include "ui/QtText.h"

using namespace zk;

namespace {

struct Started {
  QString program;
  QStringList arguments;
};

void Touch(const QString& path, const QByteArray& bytes = {}) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

}  // namespace

class EditorTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    started_.clear();
    messages_ = {};
    SetProgramStarter([this](const QString& program, const QStringList& arguments) {
      started_.push_back({program, arguments});
    });
  }
  void cleanup() { SetProgramStarter({}); }

  void refusals_data() {
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<QString>("editor");  // "@" stands for an existing program
    QTest::addColumn<QString>("message");
    QTest::newRow("missing file is named first, even with no editor")
        << false << "未登録" << "Message: ファイルが存在しません。\n";
    QTest::newRow("no editor registered") << true << "未登録"
                                          << "Message: エディタは登録されていません。\n";
    QTest::newRow("empty registration counts as none")
        << true << "" << "Message: エディタは登録されていません。\n";
    QTest::newRow("registered editor is gone")
        << true << "/nonexistent/editor" << "Message: 指定場所にエディタがありません。\n";
    QTest::newRow("registered editor is a folder")
        << true << "/" << "Message: 指定場所にエディタがありません。\n";
  }
  void refusals() {
    QFETCH(bool, fileExists);
    QFETCH(QString, editor);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString file = dir.filePath("a.txt");
    if (fileExists) Touch(file);
    OpenInEditor(PathFromQString(file), editor, messages_);
    QCOMPARE(QString::fromStdString(messages_.Text()), message);
    QVERIFY(started_.empty());
  }

  void emptyPathDoesNothing() {
    OpenInEditor("", "/bin/true", messages_);
    QVERIFY(messages_.log.empty());
    QVERIFY(started_.empty());
  }

  void pathReachesTheEditorAsOneArgument_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("spaces") << "my notes file.txt";
    QTest::newRow("shell characters") << "a;b&c|d$(e)'f\"g`h*.txt";
    QTest::newRow("Japanese") << "メモ 帳.txt";
    QTest::newRow("longer than 127 bytes") << QString(200, 'n') + ".txt";
  }
  void pathReachesTheEditorAsOneArgument() {
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString editor = dir.filePath("the editor");
    Touch(editor);
    const QString file = dir.filePath(name);
    Touch(file);
    OpenInEditor(PathFromQString(file), editor, messages_);
    QVERIFY(messages_.log.empty());
    QCOMPARE(started_.size(), size_t(1));
    QCOMPARE(started_[0].program, editor);
    QCOMPARE(started_[0].arguments, QStringList{file});
  }

  // The template's words are the arguments; the path stays one argument inside its word.
  void templateGivesTheEditorTheLine_data() {
    QTest::addColumn<QString>("argumentTemplate");
    QTest::addColumn<QStringList>("expected");  // "@" stands for the file's path
    QTest::newRow("default") << "%f" << QStringList{"@"};
    QTest::newRow("plus line") << "+%l %f" << QStringList{"+42", "@"};
    QTest::newRow("file colon line") << "%f:%l" << QStringList{"@:42"};
    QTest::newRow("option and line") << "--line %l %f" << QStringList{"--line", "42", "@"};
    QTest::newRow("Japanese option text") << "--名前=%l %f" << QStringList{"--名前=42", "@"};
  }
  void templateGivesTheEditorTheLine() {
    QFETCH(QString, argumentTemplate);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    const QString editor = dir.filePath("the editor");
    Touch(editor);
    const QString file = dir.filePath("my file; $(x).txt");
    Touch(file);
    OpenInEditor(PathFromQString(file), editor, messages_, argumentTemplate, 42);
    QVERIFY(messages_.log.empty());
    QCOMPARE(started_.size(), size_t(1));
    expected.replaceInStrings("@", file);
    QCOMPARE(started_[0].arguments, expected);
  }

  // The real start: a small program records how many arguments it got and the first one.
  void realStartGivesTheEditorOneArgument() {
    SetProgramStarter({});
    QTemporaryDir dir;
    const QString editor = dir.filePath("record args");
    const QString out = dir.filePath("args.out");
    Touch(editor, ("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" + out + "'\n").toUtf8());
    QFile::setPermissions(editor, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString file = dir.filePath("a b; echo $(x) & c.txt");
    Touch(file);
    OpenInEditor(PathFromQString(file), editor, messages_);
    QVERIFY(messages_.log.empty());
    QTRY_VERIFY_WITH_TIMEOUT(QFile(out).size() > 0, 10000);
    QFile f(out);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(f.readAll()), "1\n" + file + "\n");
  }

  void lookViewerLifecycle() {
    RunState run;
    ProgramState state(run);
    QPointer<LookViewer> viewer = ShowLookViewer(state, QRect(55, 25, 385, 425), 120);
    QVERIFY(viewer);
    QVERIFY(state.LookOpen);
    QCOMPARE(state.Look.data(), viewer.data());
    QVERIFY(viewer->windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(viewer->textArea()->isReadOnly());
    QCOMPARE(viewer->windowTitle(), QString("Look"));
    // "Look" while the viewer is open does nothing.
    QCOMPARE(ShowLookViewer(state, QRect(55, 25, 385, 425), 120), nullptr);

    viewer->SetLines({"one", "two"});
    QCOMPARE(viewer->textArea()->toPlainText(), QString("one\ntwo"));
    viewer->onCloseClicked();
    QTRY_VERIFY(viewer.isNull());
    QVERIFY(!state.LookOpen);
    QVERIFY(state.Look.isNull());
    // After "Close" it opens again.
    QPointer<LookViewer> again = ShowLookViewer(state, QRect(55, 25, 385, 425), 120);
    QVERIFY(again);
    delete again.data();
    QVERIFY(!state.LookOpen);
  }

  void lookPlacement() {
    QCOMPARE(LookPlacement(QRect(55, 25, 385, 425), 120, 1024), QRect(183, 25, 831, 425));
    // Framed with a title bar, the viewer's outer top is the page's, not 22 pixels above it.
    QCOMPARE(ClientRectFor(QRect(183, 25, 831, 425), QMargins(1, 22, 1, 1)),
             QRect(184, 47, 829, 402));
  }

  void lookShowsTheStartOfAFile() {
    QTemporaryDir dir;
    const QString file = dir.filePath("a.txt");
    // CP932 "日本" then lines; the viewer takes the first three.
    Touch(file, QByteArray("\x93\xfa\x96\x7b\r\nsecond\r\nthird\r\nfourth\r\n"));
    RunState run;
    ProgramState state(run);
    LookViewer viewer(state);
    QVERIFY(viewer.ShowFileStart(PathFromQString(file), 3));
    QCOMPARE(viewer.textArea()->toPlainText(), QString("日本\nsecond\nthird"));
    QCOMPARE(viewer.textArea()->textCursor().position(), 0);
    // With its one, vertical scroll bar a long line wraps and stays readable.
    viewer.SetLines({QString(400, QLatin1Char('x'))});
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    QCOMPARE(viewer.textArea()->horizontalScrollBar()->maximum(), 0);
    QVERIFY(viewer.textArea()->document()->firstBlock().layout()->lineCount() > 1);
    QVERIFY(!viewer.ShowFileStart(PathFromQString(dir.filePath("missing")), 3));
    QCOMPARE(viewer.textArea()->toPlainText(), QString());
    // A UTF-8 file (LF line ends, with or without a byte-order mark) reads as its text, as
    // the extraction and the context view read it, not as CP932 mojibake.
    for (const QByteArray& bom : {QByteArray(), QByteArray("\xef\xbb\xbf")}) {
      const QString utf8 = dir.filePath("u.txt");
      Touch(utf8, bom + QString("日本の表示\nsecond\n").toUtf8());
      QVERIFY(viewer.ShowFileStart(PathFromQString(utf8), 3));
      QCOMPARE(viewer.textArea()->toPlainText(), QString("日本の表示\nsecond"));
    }
    // A line of megabytes (a file without CR) shows its beginning, cut between characters;
    // read whole it froze the window and took gigabytes.
    QByteArray huge("first\r\nx");
    for (int i = 0; i < 2'000'000; ++i) huge += "\x93\xfa";  // 日
    Touch(file, huge + "\r\nlast\r\n");
    QVERIFY(viewer.ShowFileStart(PathFromQString(file), 3));
    const QStringList shown = viewer.textArea()->toPlainText().split('\n');
    QCOMPARE(shown.size(), 3);
    QCOMPARE(shown[0], QString("first"));
    QVERIFY(shown[1].size() < 70'000);
    QCOMPARE(shown[1], "x" + QString(shown[1].size() - 1, QChar(0x65E5)));
    QCOMPARE(shown[2], QString("last"));
  }

 private:
  std::vector<Started> started_;
  test::ScriptedMessages messages_;
};

QTEST_MAIN(EditorTest)
#include "editor_test.moc"
