// AND search dialog: the flows of And Extract and And Delete, the cancel during a search.
#include <QCheckBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "addressdata/AddressList.h"
#include "support/ScriptedMessages.h"
#include "ui/AndSearchDialog.h"
#include "ui/ModalScript.h"
#include "ui/ProgressBox.h"

using namespace zk;
using zk::test::OnNextModal;

namespace {

// A title record and records whose texts are the given ones.
void Fill(AddressList& list, const QStringList& texts) {
  // Position 1 is reserved for the title and the texts follow from position 2, so three texts give
  // a Count() of 4.
  list.ResetToEmpty();
  list.Store(1, MakeTitleRecord());
  int p = 2;
  for (const QString& t : texts)
    list.Store(p++, {"/src/a.txt", "a.txt", std::to_string(p), t.toStdString(), "", "0101"});
}

// Renders every record as [text:mark], the title included, so that one comparison covers order,
// deletions and marks. The title made by Fill() has neither text nor mark and shows as [:].
std::string Texts(const AddressList& list) {
  std::string out;
  for (const AddressRecord& r : list) out += "[" + r.Text + ":" + r.Mark + "]";
  return out;
}

}  // namespace

// Lets a QVariant carry the answers column of flows(). The macro has to stand at global scope,
// outside the anonymous namespace.
Q_DECLARE_METATYPE(zk::Answer)

class AndSearchTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls this before each test function and each data row. ZAKRISTA_HOME is set before
  // ProgramState is built, so whatever is looked up there comes from the fresh folder.
  void init() {
    home_ = std::make_unique<QTemporaryDir>();
    qputenv("ZAKRISTA_HOME", home_->path().toUtf8());
    messages_ = {};
    // run_ lives as long as the test object, so a cancel left by one test would stop the searches
    // of the next.
    run_.CancelRequested = false;
    state_ = std::make_unique<ProgramState>(run_);
    state_->Messages = &messages_;
  }
  // The state goes first, while the folder it was set up with still exists.
  void cleanup() {
    state_.reset();
    home_.reset();
  }

  void startsAfresh() {
    AddressList list;
    AndSearchDialog dialog(*state_, list);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("And Extract"));
    QCOMPARE(dialog.RangeButton()->text(), QStringLiteral("TitleOnly"));
    // Two clicks go TitleOnly, AllArea, TitleOnly: the button is a two-way switch.
    dialog.RangeButton()->click();
    QCOMPARE(dialog.RangeButton()->text(), QStringLiteral("AllArea"));
    dialog.RangeButton()->click();
    QCOMPARE(dialog.RangeButton()->text(), QStringLiteral("TitleOnly"));
    QVERIFY(!dialog.WidthBox()->isChecked() && !dialog.CaseBox()->isChecked());
    for (int i = 0; i < 4; ++i) dialog.KeywordEdit(i)->setText(QStringLiteral("x"));
    dialog.ClearButton()->click();
    for (int i = 0; i < 4; ++i) QVERIFY(dialog.KeywordEdit(i)->text().isEmpty());
  }

  void opensReadyForTyping() {
    AddressList list;
    AndSearchDialog dialog(*state_, list);
    dialog.show();
    // Without an active window QApplication::focusWidget() is null, so the focus checks below have
    // to wait for this.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QCOMPARE(QApplication::focusWidget(), dialog.KeywordEdit(0));
    // The keys go to whatever has the focus, not to a named box, so a wrong first focus or tab
    // order fails the test.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("abc"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), dialog.KeywordEdit(1));
    QCOMPARE(dialog.KeywordEdit(0)->text(), QStringLiteral("abc"));
  }

  void flows_data() {
    QTest::addColumn<bool>("andDelete");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QList<zk::Answer>>("answers");
    QTest::addColumn<bool>("staysOpen");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("log");
    QTest::newRow("no match keeps the dialog open")
        << false << "zzz" << QList<Answer>{} << true << "[:][apple:][pear:][Apple pie:]"
        << "Message: 見つかりませんでしたでした\n";
    // APPLE finds both "apple" and "Apple pie" because the case box starts unchecked. Found
    // records carry the mark e.
    QTest::newRow("extract, No: marks stay, the dialog closes")
        << false << "APPLE" << QList<Answer>{Answer::No} << false
        << "[:][apple:e][pear:][Apple pie:e]"
        << "YesNo: 2  件 見つかりました。\n見つけた以外で、ﾏｰｷﾝｸﾞ のないものを 削除しますか？ -> No\n";
    // Two answers are needed: one for the offer to delete, one for the deletion's own
    // confirmation. The title has no mark either, yet it stays.
    QTest::newRow("extract, Yes: the unmarked go")
        << false << "apple" << QList<Answer>{Answer::Yes, Answer::Yes} << false
        << "[:][apple:e][Apple pie:e]"
        << "YesNo: 2  件 見つかりました。\n見つけた以外で、ﾏｰｷﾝｸﾞ のないものを 削除しますか？ -> Yes\n"
           "YesNo:   [    ]  削除しますか。 -> Yes\n";
    // And Delete marks its matches with d and then deletes by that mark, which is why the second
    // question names d.
    QTest::newRow("delete, Yes: the matches go")
        << true << "pear" << QList<Answer>{Answer::Yes, Answer::Yes} << false
        << "[:][apple:][Apple pie:]"
        << "YesNo: 1 件 見つかりました。\n見つけたものを 削除しますか？ -> Yes\n"
           "YesNo:   [  d  ]  削除しますか。 -> Yes\n";
  }
  void flows() {
    QFETCH(bool, andDelete);
    QFETCH(QString, keyword);
    QFETCH(QList<zk::Answer>, answers);
    QFETCH(bool, staysOpen);
    QFETCH(QString, list);
    QFETCH(QString, log);
    AddressList records;
    Fill(records, {"apple", "pear", "Apple pie"});
    AndSearchDialog dialog(*state_, records);
    QSignalSpy searched(&dialog, &AndSearchDialog::searched);
    dialog.show();
    dialog.KeywordEdit(2)->setText(keyword);  // any box counts, not only the first
    messages_.answers.assign(answers.begin(), answers.end());
    (andDelete ? dialog.AndDeleteButton() : dialog.AndExtractButton())->click();
    QCOMPARE(dialog.isVisible(), staysOpen);
    if (!staysOpen) QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(QString::fromStdString(Texts(records)), list);
    // The log holds each question with its answer, so this also proves that every scripted answer
    // was used, in this order.
    QCOMPARE(QString::fromStdString(messages_.Text()), log);
    QCOMPARE(searched.count(), 1);
  }

  void refusesACharacterThatCannotBeStored() {
    AddressList records;
    Fill(records, {"apple"});
    AndSearchDialog dialog(*state_, records);
    // The wave dash an input method types is stored; the others are all named at once.
    dialog.KeywordEdit(0)->setText(QString::fromUtf8("a\xE3\x80\x9C\xF0\x9F\x98\x80\xC3\xA9"));
    dialog.AndExtractButton()->click();
    QCOMPARE(messages_.Text(),
             "Message: 「\xF0\x9F\x98\x80」(U+1F600)、「\xC3\xA9」(U+00E9) は使えない文字です。\n");
    // The mark is still empty although "apple" contains an a: the refusal comes before the search
    // touches a record.
    QCOMPARE(Texts(records), "[:][apple:]");
  }

  void cancelDuringTheSearchAsksNothing() {
    QMainWindow frame;
    frame.resize(640, 440);
    frame.show();
    ProgressBox box(run_, &frame);
    state_->Progress = &box;
    AddressList records;
    Fill(records, {"apple", "apple", "apple"});
    AndSearchDialog* seen = nullptr;
    bool controlsDisabled = false;
    // Queued before exec(), which blocks. The step then runs inside the dialog's own event loop,
    // so the captured locals are still alive.
    OnNextModal([&](QWidget* w) {
      auto* dialog = qobject_cast<AndSearchDialog*>(w);
      QVERIFY(dialog);
      seen = dialog;
      dialog->KeywordEdit(0)->setText(QStringLiteral("apple"));
      // The first progress point of the search runs this: the user presses "中断".
      QTimer::singleShot(0, [&, dialog] {
        // The state is noted here and checked after exec(), since it can only be seen while the
        // search is running.
        controlsDisabled = !dialog->AndExtractButton()->isEnabled() &&
                           !dialog->KeywordEdit(0)->isEnabled() &&
                           !dialog->CloseButton()->isEnabled();
        QVERIFY(box.isVisible());
        // Through the window system, which drops clicks on windows a modal one blocks.
        QPushButton* cancel = box.cancelButton;
        QTest::mouseClick(box.windowHandle(), Qt::LeftButton, {},
                          cancel->mapTo(&box, cancel->rect().center()));
      });
      // click() returns only when the search is over. The step queued above runs in the middle of
      // it, so the next lines see the dialog after the cancel.
      dialog->AndExtractButton()->click();
      QVERIFY(dialog->isVisible());
      QVERIFY(dialog->AndExtractButton()->isEnabled());
      dialog->CloseButton()->click();
    });
    AndSearchDialog dialog(*state_, records, &frame);
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QCOMPARE(seen, &dialog);
    QVERIFY(controlsDisabled);
    QVERIFY(dialog.LastOutcome().Cancelled);
    QCOMPARE(messages_.Text(), "");  // no question: an unscripted one would have thrown
    // The title and all three texts are left.
    QCOMPARE(records.Count(), 4);
    QVERIFY(!box.isVisible());
    // The parent must be the frame again: a box still owned by the dialog would be deleted
    // together with it, although it is a local of this test.
    QCOMPARE(box.parentWidget(), &frame);
  }

 private:
  // state_ is built on run_ and points at messages_, so it is declared after both and destroyed
  // before them.
  RunState run_;
  test::ScriptedMessages messages_;
  std::unique_ptr<QTemporaryDir> home_;
  std::unique_ptr<ProgramState> state_;
};

QTEST_MAIN(AndSearchTest)
#include "andsearch_test.moc"
