// Progress box and long-operation guards; the Qt message boxes.
#include <QAction>
#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <functional>
#include <set>

#include "ui/ModalScript.h"
#include "ui/MessageBoxes.h"
#include "ui/ProgressBox.h"

using namespace zk;
using zk::test::OnNextModal;

namespace {


void ClickButton(QWidget* box, const QString& text) {
  for (QPushButton* b : box->findChildren<QPushButton*>()) {
    if (b->text() == text) {
      b->click();
      return;
    }
  }
  QFAIL(qPrintable("no button " + text));
}

}  // namespace

class ProgressBoxTest : public QObject {
  Q_OBJECT

 private slots:
  void boxFollowsTheFrameCorner() {
    RunState run;
    QMainWindow frame;
    frame.setGeometry(100, 80, 640, 440);
    ProgressBox box(run, &frame);
    box.ShowBox("抽出中です。", true);
    auto expected = [&] {
      const QRect f = frame.frameGeometry();
      return QPoint(f.x() + f.width() - box.frameGeometry().width() - 10,
                    f.y() + f.height() - box.frameGeometry().height() - 10);
    };
    QCOMPARE(box.frameGeometry().topLeft(), expected());
    QCOMPARE(box.messageLabel->text(), QStringLiteral("抽出中です。"));
    QVERIFY(!box.cancelButton->isHidden());
    QVERIFY(box.windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(box.windowTitle(), QStringLiteral("Zakrista"));
    box.HideBox();
    QVERIFY(!box.isVisible());

    // Moved and resized between two operations: the box goes to the new corner.
    frame.setGeometry(300, 200, 500, 300);
    box.ShowBox("転記中です。", false);
    QCOMPARE(box.frameGeometry().topLeft(), expected());
    QVERIFY(box.cancelButton->isHidden());
  }

  // Before the window manager has framed the box its outer size is its client size; the frame
  // window's decoration stands in, or the box would hang a title bar's height below the frame.
  void outerSizeBeforeTheBoxIsFramed_data() {
    QTest::addColumn<QSize>("outer");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("not framed yet") << QSize(114, 53) << QSize(116, 77);
    QTest::newRow("framed") << QSize(118, 80) << QSize(118, 80);
  }
  void outerSizeBeforeTheBoxIsFramed() {
    QFETCH(QSize, outer);
    QFETCH(QSize, expected);
    const QRect frameOuter(100, 80, 642, 464);
    const QRect frameClient(101, 103, 640, 440);
    QCOMPARE(ProgressBoxOuterSize(QSize(114, 53), outer, frameOuter, frameClient), expected);
  }

  void cancelButtonOnlySetsTheFlag() {
    RunState run;
    QWidget frame;
    ProgressBox box(run, &frame);
    box.ShowBox("抽出中です。", true);
    box.cancelButton->click();
    box.cancelButton->click();
    QVERIFY(run.CancelRequested);
    QVERIFY(box.isVisible());  // the operation hides it, not the button
  }

  void pumpDoesNotNest() {
    RunState run;
    QWidget frame;
    ProgressBox box(run, &frame);
    int depth = 0;
    int maxDepth = 0;
    int calls = 0;
    // The operation pumps; the event handled there reaches a progress point of its own,
    // with more work queued behind it. A nesting Pump would run that work inside it.
    std::function<void()> handler = [&] {
      ++depth;
      ++calls;
      maxDepth = std::max(maxDepth, depth);
      if (calls < 4) QTimer::singleShot(0, handler);
      box.Pump();
      --depth;
    };
    handler();
    QCOMPARE(maxDepth, 2);
    QTRY_COMPARE(calls, 4);
    QCOMPARE(maxDepth, 2);
  }

  void pumpsCloserThanAFewMillisecondsTakeNoEvents() {
    RunState run;
    QWidget frame;
    ProgressBox box(run, &frame);
    int pump = 0;                // the Pump being made
    std::set<int> takingPumps;  // the Pumps that took events
    int handled = 0;
    auto post = [&] {
      QTimer::singleShot(0, &box, [&] {
        ++handled;
        takingPumps.insert(pump);
      });
    };
    post();
    box.Pump();
    QCOMPARE(handled, 1);
    // A run's progress points, one after another: the events wait, taken at most once a gap
    // (a busy machine may stretch the loop over several).
    QElapsedTimer clock;
    clock.start();
    for (pump = 1; pump <= 200; ++pump) {
      post();
      box.Pump();
    }
    QVERIFY(static_cast<qint64>(takingPumps.size()) <= 2 + clock.elapsed() / 8);
    // The next point after a gap takes all of them.
    QThread::msleep(10);  // no events taken meanwhile
    box.Pump();
    QCOMPARE(handled, 201);
  }

  void longOperationRefusesASecondAndRestoresEverything() {
    RunState run;
    QWidget frame;
    ProgressBox box(run, &frame);
    run.CancelRequested = true;
    {
      auto op = LongOperation::Start(run, &box, QStringLiteral("分離中です。"), true);
      QVERIFY(op);
      QVERIFY(!run.CancelRequested);
      QVERIFY(box.isVisible());
      QCOMPARE(box.messageLabel->text(), QStringLiteral("分離中です。"));
      QVERIFY(QApplication::overrideCursor());
      QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
      QVERIFY(!LongOperation::Start(run, &box, QStringLiteral("抽出中です。"), true));
      QCOMPARE(box.messageLabel->text(), QStringLiteral("分離中です。"));
    }
    QVERIFY(!box.isVisible());
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    QVERIFY(!run.Busy());
    // Left by an exception: the same.
    try {
      auto op = LongOperation::Start(run, &box, QStringLiteral("抽出中です。"), false);
      throw std::runtime_error("x");
    } catch (const std::runtime_error&) {
    }
    QVERIFY(!box.isVisible());
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    QVERIFY(LongOperation::Start(run, &box, QStringLiteral("抽出中です。"), false));
  }

  void disabledWhileGivesBackEachState() {
    QPushButton on, off;
    off.setEnabled(false);
    QAction action(nullptr);
    auto* gone = new QPushButton;
    {
      DisabledWhile guard{&on, &off, &action, gone};
      QVERIFY(!on.isEnabled() && !off.isEnabled() && !action.isEnabled());
      delete gone;
    }
    QVERIFY(on.isEnabled());
    QVERIFY(!off.isEnabled());
    QVERIFY(action.isEnabled());
  }

  void inputTextThatCp932CannotHold() {
    InputResult ok = InputResultFromText(QStringLiteral("漢字abc"));
    QCOMPARE(int(ok.status), int(InputResult::Status::Ok));
    QVERIFY(ok.textCp932 == "\x8A\xBF\x8E\x9A" "abc");
    InputResult bad = InputResultFromText(QStringLiteral("ab") + QString::fromUcs4(U"\U0001F600x"));
    QCOMPARE(int(bad.status), int(InputResult::Status::NotRepresentable));
    QCOMPARE(QString::fromStdString(bad.offendingUtf8), QString::fromUcs4(U"\U0001F600"));
    InputResult two = InputResultFromText(QString::fromUcs4(U"\U0001F600\u301C\u00E9\U0001F600"));
    QCOMPARE(QString::fromStdString(two.offendingUtf8), QString::fromUcs4(U"\U0001F600」「\u00E9"));
  }

  void messageBoxesAnswerAndCarryTheCaption() {
    QtMessageService messages;
    QString title, text;
    OnNextModal([&](QWidget* w) {
      title = w->windowTitle();
      text = static_cast<QMessageBox*>(w)->text();
      ClickButton(w, QStringLiteral("いいえ(&N)"));
    });
    QCOMPARE(int(messages.AskYesNoCancel("変更を保存しますか？")), int(Answer::No));
    QCOMPARE(title, QStringLiteral("Zakrista"));
    QCOMPARE(text, QStringLiteral("変更を保存しますか？"));

    OnNextModal([](QWidget* w) { ClickButton(w, QStringLiteral("キャンセル")); });
    QCOMPARE(int(messages.AskYesNoCancel("x")), int(Answer::Cancel));
    // A one-letter message still leaves the window manager room for the whole caption.
    int width = 0, captionRoom = 0;
    OnNextModal([&](QWidget* w) {
      width = w->width();
      captionRoom = w->fontMetrics().horizontalAdvance(QStringLiteral("Zakrista")) + 120;
      static_cast<QMessageBox*>(w)->accept();
    });
    messages.Message("x");
    QVERIFY2(width >= captionRoom, qPrintable(QString::number(width)));
    OnNextModal([](QWidget* w) { ClickButton(w, QStringLiteral("はい(&Y)")); });
    QCOMPARE(int(messages.AskYesNo("x")), int(Answer::Yes));

    QMessageBox::Icon icon = QMessageBox::NoIcon;
    OnNextModal([&](QWidget* w) {
      icon = static_cast<QMessageBox*>(w)->icon();
      static_cast<QMessageBox*>(w)->accept();
    });
    messages.Warning("ドライブの準備ができていません。");
    QCOMPARE(icon, QMessageBox::Warning);
  }

  void inputBoxReturnsCp932() {
    QtMessageService messages;
    QString shownDefault;
    OnNextModal([&](QWidget* w) {
      auto* edit = w->findChild<QLineEdit*>();
      shownDefault = edit->text();
      edit->setText(QStringLiteral("新しい名前"));
      static_cast<QInputDialog*>(w)->accept();
    });
    InputResult r = messages.InputBox("Zakrista", "名前", "\x8C\xC3\x82\xA2");  // "古い"
    QCOMPARE(shownDefault, QStringLiteral("古い"));
    QCOMPARE(int(r.status), int(InputResult::Status::Ok));
    QVERIFY(r.textCp932 == "\x90\x56\x82\xB5\x82\xA2\x96\xBC\x91\x4F");

    OnNextModal([](QWidget* w) { static_cast<QInputDialog*>(w)->reject(); });
    QCOMPARE(int(messages.InputBox("Zakrista", "名前", "").status),
             int(InputResult::Status::Cancelled));

    // A text longer than a line edit's usual 32767 characters comes back whole.
    const std::string longText(100'000, 'x');
    OnNextModal([](QWidget* w) { static_cast<QInputDialog*>(w)->accept(); });
    r = messages.InputBox("Line Edit", "文字列を変更してください", longText);
    QCOMPARE(r.textCp932.size(), longText.size());
  }
};

QTEST_MAIN(ProgressBoxTest)
#include "progress_box_test.moc"
