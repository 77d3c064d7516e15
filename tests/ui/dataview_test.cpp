// Data View page: every key binding on a small list, the border positions and the drag, the
// layouts and their settings, the refusals while a file is searched, the line edit, the mark
// cycle buttons, the close question and the transfers to the Memo page.
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTableView>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QTimer>
#include <QtTest>
#include <fstream>
#include <memory>

#include "addressdata/AddressFile.h"
#include "engine/Extraction.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsKeys.h"
#include "support/ScriptedMessages.h"
#include "ui/AddressTableModel.h"
#include "ui/AndSearchDialog.h"
#include "ui/LoadSaveDialog.h"
#include "ui/PathCorrectionDialog.h"
#include "ui/ContextTextEdit.h"
#include "ui/DataViewPage.h"
#include "ui/DataViewPanel.h"
#include "ui/DataViewWorkArea.h"
#include "ui/Editor.h"
#include "ui/MainFrame.h"
#include "ui/MemoPage.h"
#include "ui/QtText.h"

// Drives the Data View page as a user does, with keys, mouse events and dialogs, and mostly
// compares the outcome with a one-line description of the whole page. Each test starts from a
// fresh folder, program state and twenty-line source file, and usually from a page with five known
// records over that file. Questions and messages go to a scripted service, so an unexpected
// question throws and the log shows what was asked. Steps for a modal dialog are queued before the
// command that opens it, because that command blocks until the dialog closes. Tests that need the
// frame build their own on the same run state, messages and settings path.
ZK_USE_PAGE(P3Form)
ZK_USE_PAGE(P4Form)

using namespace zk;

namespace {

AddressRecord Hit(const std::string& path, int line, const std::string& range,
                  const std::string& mark = {}) {
  // For a path without a slash rfind() gives npos, and npos + 1 wraps to 0, so the whole path
  // becomes the name.
  const std::string name = path.substr(path.rfind('/') + 1);
  return {path, name, std::to_string(line), "line " + std::to_string(line), mark, range};
}

// "pos 2/5 st 2 / 5 [-,-,m,2,-] 0101 | line 4/line 5/line 6": the current position and the
// record count, the StatusCell, every record's mark, the current record's range and the
// lines of the text area.
QString Describe(DataViewPage& page) {
  // The current position is 1-based and must be a valid one, since At() is called with it below.
  AddressList& list = page.List();
  QStringList marks;
  // An unmarked record appears as "-", so that the number of entries always equals the number of
  // records.
  for (const AddressRecord& r : list) marks << (r.Mark.empty() ? "-" : QString::fromStdString(r.Mark));
  QStringList lines;
  for (int i = 0; i < page.TextArea()->LineCount(); ++i) lines << page.TextArea()->LineText(i);
  // simplified() squeezes the padding of the status cell: "    2 /  5" becomes "2 / 5".
  return QStringLiteral("pos %1/%2 st %3 [%4] %5 | %6")
      .arg(list.Current())
      .arg(list.Count())
      .arg(QStringFromCp932(list.StatusCell()).simplified())
      .arg(marks.join(','))
      .arg(QString::fromStdString(list.At(list.Current()).Range))
      .arg(lines.join('/'));
}

// One key click as QTest::keyClick() wants it, with the key and its modifiers apart.
struct KeyPress {
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
};

// "Shift+M", "Ctrl+N", "Down", "W", "Shift+@" (what Linux sends for Shift+2).
QList<KeyPress> ParseKeys(const QString& keys) {
  QList<KeyPress> out;
  // The token is a copy because the modifier prefixes are cut off it below.
  for (QString token : keys.split(' ', Qt::SkipEmptyParts)) {
    Qt::KeyboardModifiers mods;
    // Each prefix is tried once, in this order, so a token with two modifiers has to name them as
    // Shift, Ctrl, Alt.
    for (const auto& [prefix, mod] : {std::pair{"Shift+", Qt::ShiftModifier},
                                      std::pair{"Ctrl+", Qt::ControlModifier},
                                      std::pair{"Alt+", Qt::AltModifier}}) {
      // The length check leaves a token alone that consists of nothing but the prefix.
      if (token.startsWith(prefix) && token.size() > QString(prefix).size()) {
        mods |= mod;
        token.remove(0, QString(prefix).size());
      }
    }
    static const QMap<QString, Qt::Key> named = {{"Down", Qt::Key_Down},
                                                 {"Up", Qt::Key_Up},
                                                 {"Enter", Qt::Key_Return},
                                                 {"Delete", Qt::Key_Delete}};
    // Names such as "Down" come from the table. Everything else, a letter, digit or sign such as
    // "@", is read by QKeySequence.
    const Qt::Key key = named.contains(token) ? named[token]
                                              : Qt::Key(QKeySequence(token)[0].key());
    out.append({key, mods});
  }
  return out;
}

// Runs `act` on the modal dialog of type D that the next command opens; a dialog that
// is still open afterwards is closed so that the test cannot hang.
template <typename D, typename Act>
void OnModal(QObject* context, Act act) {
// The timer fires in the event loop that the dialog's exec() starts, so this has to be called
// before the command. As the command blocks meanwhile, `act` may refer to locals of the test.
QTimer::singleShot(0, context, [act] {
    auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget());
    QVERIFY(dialog);
    act(*dialog);
    if (dialog->isVisible()) dialog->done(QDialog::Rejected);
  });
}

}  // namespace

// Each private slot is a test. A slot whose name ends in _data fills the table for the slot of the
// same name, which then runs once per row with init() and cleanup() around it.
class DataViewTest : public QObject {
  Q_OBJECT

 private slots:
  // Builds everything a page needs but not the page itself, so that a test can still write
  // settings that the page reads when it is made.
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    qputenv("ZAKRISTA_HOME", dir_->filePath("home").toUtf8());
    messages_ = {};
    // run_ outlives the single test, so both signs of a running or cancelled search are put back
    // by hand.
    run_.SetCurrentSearchFile({});
    run_.CancelRequested = false;
    state_ = std::make_unique<ProgramState>(run_);
    state_->Messages = &messages_;
    // The settings file lies in the temporary folder and does not exist yet, so pages start from
    // their defaults unless a test writes it.
    state_->SettingsPath = PathFromQString(dir_->filePath("zakrista.ini"));
    state_->DialogFont.setPixelSize(12);
    source_ = PathFromQString(dir_->filePath("a.txt"));
    // Binary mode keeps the CR LF line ends exactly as written.
    std::ofstream out(source_, std::ios::binary);
    for (int i = 1; i <= 20; ++i) out << "line " << i << "\r\n";
  }
  // The pages were built on *state_ and therefore go before it. The folder goes last, after
  // everything that has paths in it.
  void cleanup() {
    memo_.reset();
    page_.reset();
    state_.reset();
    dir_.reset();
  }

  // A page showing title, a.txt lines 5 (0101), 10 (0000, "m"), 15 (0202, "2") and a missing
  // file, with position 2 current.
  void MakePage(bool show = false) {
    page_ = std::make_unique<DataViewPage>(*state_);
    // Checks the model on every change for the rest of the page's life and aborts at the first
    // broken rule. The page owns it, so both end together.
    new QAbstractItemModelTester(page_->Model(), QAbstractItemModelTester::FailureReportingMode::Fatal,
                                 page_.get());
    AddressList& list = page_->List();
    // The records are stored straight into the list, behind the back of the grid's model;
    // ListReplaced() below is what brings the grid in step.
    list.Store(1, MakeTitleRecord());
    list.Store(2, Hit(source_, 5, "0101"));
    list.Store(3, Hit(source_, 10, "0000", "m"));
    list.Store(4, Hit(source_, 15, "0202", "2"));
    list.Store(5, Hit(PathFromQString(dir_->filePath("missing.txt")), 3, "0000"));
    list.TrimToCount(5);
    page_->ListReplaced();
    page_->SelectAndShow(2);
    // Tests of keys and data work on a hidden page. Those that check geometry or visibility need
    // it shown, and count on the size 800 x 400.
    if (show) {
      page_->resize(800, 400);
      page_->show();
      QVERIFY(QTest::qWaitForWindowExposed(page_.get()));
    }
  }

  void keys_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("answers");  // "Y" / "N" per question
    QTest::addColumn<QString>("expected");
    const QString start = "pos 2/5 st 2 / 5 [-,-,m,2,-] 0101 | line 4/line 5/line 6";
    QTest::newRow("start") << "grid" << "" << "" << start;
    // The next record has range 0000, so its own line is the only one shown.
    QTest::newRow("W shows the next record")
        << "grid" << "W" << "" << "pos 3/5 st 3 / 5 [-,-,m,2,-] 0000 | line 10";
    // If the page moved and the grid then handled the key as well, the position would be 4.
    QTest::newRow("Down moves once (consumed)")
        << "grid" << "Down" << "" << "pos 3/5 st 3 / 5 [-,-,m,2,-] 0000 | line 10";
    // The title record has no source to show, so the lines of the record before it remain. Q at
    // position 1 has nowhere to go.
    QTest::newRow("Up to the title, Q stays there; the text stays")
        << "grid" << "Up Q" << "" << "pos 1/5 st 1 / 5 [-,-,m,2,-] 0000 | line 4/line 5/line 6";
    QTest::newRow("Enter shows the current record again")
        << "grid" << "Enter" << "" << start;
    QTest::newRow("A widens before")
        << "grid" << "A" << "" << "pos 2/5 st 2 / 5 [-,-,m,2,-] 0201 | line 3/line 4/line 5/line 6";
    QTest::newRow("Shift+A is A") << "grid" << "Shift+A" << ""
                                  << "pos 2/5 st 2 / 5 [-,-,m,2,-] 0201 | line 3/line 4/line 5/line 6";
    QTest::newRow("S narrows before")
        << "grid" << "S" << "" << "pos 2/5 st 2 / 5 [-,-,m,2,-] 0001 | line 5/line 6";
    QTest::newRow("X widens after")
        << "grid" << "X" << "" << "pos 2/5 st 2 / 5 [-,-,m,2,-] 0102 | line 4/line 5/line 6/line 7";
    QTest::newRow("Z narrows after")
        << "grid" << "Z" << "" << "pos 2/5 st 2 / 5 [-,-,m,2,-] 0100 | line 4/line 5";
    QTest::newRow("E marks m") << "grid" << "E" << "" << "pos 2/5 st 2 / 5 [-,m,m,2,-] 0101 | line 4/line 5/line 6";
    // Setting the mark a record already has takes it off again.
    QTest::newRow("E twice clears") << "grid" << "E E" << "" << start;
    QTest::newRow("3 marks 3") << "grid" << "3" << "" << "pos 2/5 st 2 / 5 [-,3,m,2,-] 0101 | line 4/line 5/line 6";
    QTest::newRow("Shift+2 arriving as @ marks 2")
        << "grid" << "Shift+@" << "" << "pos 2/5 st 2 / 5 [-,2,m,2,-] 0101 | line 4/line 5/line 6";
    QTest::newRow("Shift+4 arriving as $ marks 4")
        << "grid" << "Shift+$" << "" << "pos 2/5 st 2 / 5 [-,4,m,2,-] 0101 | line 4/line 5/line 6";
    QTest::newRow("T deletes the selected record")
        << "grid" << "T" << "" << "pos 2/4 st 2 / 4 [-,m,2,-] 0000 | line 10";
    QTest::newRow("Delete deletes it too")
        << "grid" << "Delete" << "" << "pos 2/4 st 2 / 4 [-,m,2,-] 0000 | line 10";
    QTest::newRow("F clears every mark")
        << "grid" << "F" << "" << "pos 2/5 st 2 / 5 [-,-,-,-,-] 0101 | line 4/line 5/line 6";
    // Records 2 and 5 have no mark and go. The title has none either but is kept, which leaves
    // three records, the position on the title and an empty text area.
    QTest::newRow("Ctrl+N deletes the unmarked after Yes")
        << "grid" << "Ctrl+N" << "Y" << "pos 1/3 st 1 / 3 [-,m,2] 0000 | ";
    QTest::newRow("Ctrl+N and No keeps all") << "grid" << "Ctrl+N" << "N" << start;
    // The delete mark starts as m, so only record 3 goes, and the record marked 2 stays.
    QTest::newRow("Shift+M deletes by the delete mark after Yes")
        << "grid" << "Shift+M" << "Y" << "pos 1/4 st 1 / 4 [-,-,2,-] 0000 | ";
    QTest::newRow("M alone does nothing") << "grid" << "M" << "" << start;
    QTest::newRow("Ctrl+S is not before - 1") << "grid" << "Ctrl+S" << "" << start;
    // Sent to the text area, where the plain letter A is bound too: the modifier must keep the
    // range from changing.
    QTest::newRow("Ctrl+A is not before + 1") << "text" << "Ctrl+A" << "" << start;
    QTest::newRow("Alt+A is left to the menus") << "grid" << "Alt+A" << "" << start;
    QTest::newRow("an unbound letter does not search the grid") << "grid" << "L" << "" << start;
    // With the display off the position still moves to 3, but the text area keeps the lines of
    // record 2.
    QTest::newRow("O switches the display off: W shows nothing new")
        << "grid" << "O W" << "" << "pos 3/5 st 3 / 5 [-,-,m,2,-] 0000 | line 4/line 5/line 6";
    QTest::newRow("O twice shows the context again")
        << "grid" << "O W O" << "" << "pos 3/5 st 3 / 5 [-,-,m,2,-] 0000 | line 10";
    // Three steps lead from position 2 to 5, whose file was never created. The text area shows a
    // message line in place of the context.
    QTest::newRow("the missing file says so")
        << "grid" << "W W W" << "" << "pos 5/5 st 5 / 5 [-,-,m,2,-] 0000 |   < Zakrista >   ファイルが存在しません";
    QTest::newRow("text area: W moves") << "text" << "W" << "" << "pos 3/5 st 3 / 5 [-,-,m,2,-] 0000 | line 10";
    // In the grid Down moves to the next record; here it must leave the list alone.
    QTest::newRow("text area: Down is the caret's") << "text" << "Down" << "" << start;
    QTest::newRow("text area: A widens")
        << "text" << "A" << "" << "pos 2/5 st 2 / 5 [-,-,m,2,-] 0201 | line 3/line 4/line 5/line 6";
    QTest::newRow("text area: 1 marks") << "text" << "1" << "" << "pos 2/5 st 2 / 5 [-,1,m,2,-] 0101 | line 4/line 5/line 6";
    QTest::newRow("text area: T deletes")
        << "text" << "T" << "" << "pos 2/4 st 2 / 4 [-,m,2,-] 0000 | line 10";
  }
  void keys() {
    QFETCH(QString, target);
    QFETCH(QString, keys);
    QFETCH(QString, answers);
    QFETCH(QString, expected);
    MakePage();
    for (QChar a : answers) messages_.answers.push_back(a == 'Y' ? Answer::Yes : Answer::No);
    QWidget* widget = target == "grid" ? static_cast<QWidget*>(page_->Grid())
                                       : static_cast<QWidget*>(page_->TextArea());
    // The keys go directly to the chosen widget, so the page needs neither to be shown nor to have
    // the focus.
    for (const KeyPress& k : ParseKeys(keys)) QTest::keyClick(widget, k.key, k.modifiers);
    QCOMPARE(Describe(*page_), expected);
    // An answer left over would mean that an expected question was never asked.
    QVERIFY(messages_.answers.empty());
    // The grid's selection follows the list.
    QCOMPARE(page_->Grid()->currentIndex().row(), page_->List().Current() - 1);
  }

  void otherKeys() {
    MakePage(true);
    QTest::keyClick(page_->Grid(), Qt::Key_H);
    QVERIFY(!page_->PanelVisible());
    // With the panel hidden, this button has to be there as the way to get it back with the mouse.
    QVERIFY(page_->WorkArea()->ToggleButton()->isVisible());
    QAction* popupPanel = nullptr;
    // The entry is found by its caption, since the pop-up gives no other access to it here.
    for (QAction* a : page_->GridPopup()->actions()) {
      if (a->text() == "操作パネル表示") popupPanel = a;
    }
    QVERIFY(popupPanel && !popupPanel->isChecked());
    // H is bound in the text area too, and the check mark in the pop-up has to follow the panel
    // whichever way it was switched.
    QTest::keyClick(page_->TextArea(), Qt::Key_H);
    QVERIFY(page_->PanelVisible());
    QVERIFY(popupPanel->isChecked());

    const int before = page_->WorkArea()->Border();
    QTest::keyClick(page_->Grid(), Qt::Key_P);
    QVERIFY(page_->WorkArea()->Border() != before);
    QTest::keyClick(page_->Grid(), Qt::Key_P, Qt::ShiftModifier);
    // Going there and back does not return to the start: from 80 forwards is 200, and from 200
    // backwards is 100. The expected value is therefore computed with the same function.
    QCOMPARE(page_->WorkArea()->Border(), NextBorderPosition(NextBorderPosition(before, 400, true).size, 400, false).size);
  }

  void borderTable_data() {
    QTest::addColumn<bool>("forwards");
    QTest::addColumn<int>("from");
    QTest::addColumn<QString>("expected");  // sizes; "-" text display off, "+" on
    // In an area of 400 the stops are 40, 100, 200, 300 and 360. The start of 80 is no stop, and
    // the move from it goes to 200, not 100.
    QTest::newRow("forwards from 80") << true << 80 << "200 300 360- 40+ 100";
    // Backwards from the lowest stop wraps to the highest.
    QTest::newRow("backwards from 40") << false << 40 << "360- 300+ 200 100 40";
  }
  void borderTable() {
    QFETCH(bool, forwards);
    QFETCH(int, from);
    QFETCH(QString, expected);
    QStringList got;
    int size = from;
    for (int i = 0; i < 5; ++i) {
      // Each result is the start of the next move, so five moves walk the whole round.
      const BorderMove m = NextBorderPosition(size, 400, forwards);
      size = m.size;
      // The text display goes off on reaching 360, where hardly any room is left for it, and on
      // again when leaving 360 in either direction.
      got << QString::number(size) + (m.text == TextDisplaySwitch::Off  ? "-"
                                      : m.text == TextDisplaySwitch::On ? "+"
                                                                         : "");
    }
    QCOMPARE(got.join(' '), expected);
  }

  void borderOnThePage() {
    MakePage(true);
    DataViewWorkArea* work = page_->WorkArea();
    // In the stacked layout the border runs along the height, so the total is the page's 400.
    QCOMPARE(work->Total(), 400);
    QCOMPARE(work->Border(), 80);
    QString got;
    for (int i = 0; i < 5; ++i) {
      page_->MoveBorder(true);
      // Here the sign shows the display's state after the move, not a change, so "-" appears at
      // 360 alone.
      got += QString::number(work->Border()) + (page_->View().TextDisplay() ? " " : "- ");
    }
    QCOMPARE(got, QString("200 300 360- 40 100 "));
    // The text area begins 8 pixels below the border, past the bar between the two.
    QCOMPARE(page_->TextArea()->geometry().top(), 100 + 7 + 1);
    QCOMPARE(page_->Panel()->textDisplayButton->text(), QString("o"));
    // A small area never gets a border below 0 or past its end.
    QCOMPARE(ClampBorder(-10, 60), 0);
    // The border stays at least 13 short of the end: 60 - 13 = 47.
    QCOMPARE(ClampBorder(70, 60), 47);
    // From 0 backwards the move wraps to the far end, where the limit gives 40 - 13 = 27.
    QCOMPARE(NextBorderPosition(0, 40, false).size, 27);
  }

  void drag_data() {
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("border");
    // The bar is gripped 2 pixels below its top, so the border ends 2 above the pointer: 248.
    QTest::newRow("into the area") << 250 << 250 - 2;
    // The limit is 400 - 13 = 387. The text area starts 8 lower, at 395, which is 5 above the
    // edge.
    QTest::newRow("past the bottom: text area 5 pixels above the edge") << 1000 << 400 - 13;
    QTest::newRow("above the top") << -300 << 0;
  }
  void drag() {
    QFETCH(int, to);
    QFETCH(int, border);
    MakePage(true);
    DataViewWorkArea* work = page_->WorkArea();
    QWidget* bar = work->Bar();
    // The events are built by hand so that the move carries the held left button, which is what
    // makes it a drag.
    auto send = [&](QEvent::Type type, QPoint inBar, Qt::MouseButton button, Qt::MouseButtons held) {
      QMouseEvent e(type, inBar, bar->mapToGlobal(inBar), button, held, Qt::NoModifier);
      QApplication::sendEvent(bar, &e);
    };
    send(QEvent::MouseButtonPress, {10, 2}, Qt::LeftButton, Qt::LeftButton);
    QVERIFY(work->DragLine()->isVisible());
    QVERIFY(state_->BorderDragging);
    // Positions are relative to the bar, which stands at the default border of 80. For 250 this
    // sends 170.
    send(QEvent::MouseMove, {10, to - 80}, Qt::NoButton, Qt::LeftButton);
    // The line stops 5 pixels above the edge even when the pointer is far past it, as in the row
    // with 1000.
    QVERIFY(work->DragLine()->geometry().top() <= 400 - 5);
    send(QEvent::MouseButtonRelease, {10, to - 80}, Qt::LeftButton, Qt::NoButton);
    QVERIFY(!work->DragLine()->isVisible());
    QVERIFY(!state_->BorderDragging);
    QCOMPARE(work->Border(), border);
    QCOMPARE(page_->TextArea()->geometry().top(), border + 8);
    page_->PageClose();
    // PageClose() is what writes the settings, so the file has to be read after it.
    QCOMPARE(SettingsFile(state_->SettingsPath).ReadInteger("P2", "Bordar", -1), border);
  }

  void layoutAndSettings() {
    {
      // The block ends the use of this SettingsFile before the page opens the same file. Keys with
      // SS_ belong to the side-by-side layout, those without to the stacked one.
      SettingsFile file(state_->SettingsPath);
      file.WriteBool("P2", "GridPosition", false);
      file.WriteInteger("P2", "SS_Bordar", 150);
      file.WriteInteger("P2", "SS_Col_1", 40);
      file.WriteInteger("P2", "Bordar", 99);
      file.WriteInteger("P2", "Col_2", 33);
      file.WriteBool("P2", "CtrlPanel", false);
    }
    MakePage(true);
    DataViewWorkArea* work = page_->WorkArea();
    QHeaderView* header = page_->Grid()->horizontalHeader();
    QVERIFY(!work->Stacked());
    QVERIFY(!page_->PanelVisible());
    // Side by side the border runs along the width, so the total is now 800.
    QCOMPARE(work->Total(), 800);
    QCOMPARE(work->Border(), 150);
    QCOMPARE(page_->Grid()->width(), 150);
    QCOMPARE(header->sectionSize(AddressTableModel::FileName), 40);
    // The stored 33 is the stacked layout's width and must not be used here. This layout has no
    // stored width for the column and falls back to 5.
    QCOMPARE(header->sectionSize(AddressTableModel::Line), 5);

    // The display is switched off first to show that changing the layout turns it on again.
    page_->SetTextDisplay(false);
    page_->SwitchLayout();
    QVERIFY(work->Stacked());
    // The new layout starts at 200, not at the 99 stored for it.
    QCOMPARE(work->Border(), 200);
    QVERIFY(page_->View().TextDisplay());
    // Done after the switch, so that the width is saved under the stacked key Col_2 and not under
    // the side-by-side one.
    header->resizeSection(AddressTableModel::Line, 50);
    page_->TogglePanel();
    page_->PageClose();

    SettingsFile file(state_->SettingsPath);
    QCOMPARE(file.ReadBool("P2", "GridPosition", false), true);
    QCOMPARE(file.ReadBool("P2", "CtrlPanel", false), true);
    QCOMPARE(file.ReadInteger("P2", "Bordar", -1), 200);
    QCOMPARE(file.ReadInteger("P2", "Col_2", -1), 50);
    // The other layout's keys keep what they held.
    QCOMPARE(file.ReadInteger("P2", "SS_Bordar", -1), 150);
    QCOMPARE(file.ReadInteger("P2", "SS_Col_1", -1), 40);

    // A second page on the same settings file stands for the next start of the program.
    page_.reset();
    MakePage(true);
    QVERIFY(page_->WorkArea()->Stacked());
    QCOMPARE(page_->WorkArea()->Border(), 200);
    QCOMPARE(page_->Grid()->horizontalHeader()->sectionSize(AddressTableModel::Line), 50);
    // The Text column takes what the others leave.
    int others = 0;
    // Column 3, Text, is left out of the sum. It has no width of its own to keep, and its expected
    // width is what remains of the viewport, less 7.
    for (int c : {0, 1, 2, 4, 5}) others += page_->Grid()->horizontalHeader()->sectionSize(c);
    QCOMPARE(page_->Grid()->horizontalHeader()->sectionSize(AddressTableModel::Text),
             page_->Grid()->viewport()->width() - others - 7);
  }

  void storedBorderClamped_data() {
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("shown");
    QTest::newRow("below 0") << -30 << 0;
    // In an area of 400 the largest border is 387.
    QTest::newRow("past the bottom") << 5000 << 400 - 13;
  }
  void storedBorderClamped() {
    QFETCH(int, stored);
    QFETCH(int, shown);
    // Written before MakePage(), since the page takes its border from the settings when it starts.
    SettingsFile(state_->SettingsPath).WriteInteger("P2", "Bordar", stored);
    MakePage(true);
    QCOMPARE(page_->WorkArea()->Border(), shown);
    page_->PageClose();
    // The corrected value is saved, so the bad one is gone from the file after one session.
    QCOMPARE(SettingsFile(state_->SettingsPath).ReadInteger("P2", "Bordar", -1), shown);
  }

  // A page window shrunk to its title bar (a page left in its normal state behind another)
  // keeps the grid's size for the next start.
  void borderKeptWhileTheAreaHasNoRoom() {
    SettingsFile(state_->SettingsPath).WriteInteger("P2", "Bordar", 150);
    MakePage(true);
    // A height of 6 is less than the 13 that the border has to keep from the end. Clamping here
    // would lose the user's 150, so the border is left alone until there is room.
    page_->resize(800, 6);
    QCOMPARE(page_->WorkArea()->Border(), 150);
    page_->PageClose();
    QCOMPARE(SettingsFile(state_->SettingsPath).ReadInteger("P2", "Bordar", -1), 150);
  }

  // A larger data font chosen in the options keeps the current record in the grid's view.
  void dataFontKeepsTheCurrentRecordInView() {
    MakePage(true);
    // A grid only 80 high shows few rows, so larger rows would push the last record out of view if
    // nothing scrolled after it.
    page_->WorkArea()->SetBorder(80);
    page_->SelectAndShow(5);
    // Lets pending layout and scroll events run, so that the record is in view before the font
    // changes.
    QTest::qWait(20);
    FontDescription font = state_->ScratchFont;
    font.size = 24;
    page_->ApplyChosenFont(settings::kDataFontSection, font);
    QTest::qWait(20);
    QTableView* grid = page_->Grid();
    // The row's centre is checked, not its whole height, so a row clipped at the edge still
    // passes.
    const QRect row = grid->visualRect(grid->currentIndex());
    QVERIFY2(grid->viewport()->rect().contains(row.center()),
             qPrintable(QStringLiteral("row %1 at %2+%3 in a view of %4")
                            .arg(grid->currentIndex().row()).arg(row.top()).arg(row.height())
                            .arg(grid->viewport()->height())));
  }

  void gridLooks() {
    MakePage();
    QAbstractItemModel* model = page_->Model();
    QStringList headers;
    for (int c = 0; c < model->columnCount(); ++c) headers << model->headerData(c, Qt::Horizontal).toString();
    // The header of the Text column is the status cell: the current position and the number of
    // records.
    QCOMPARE(headers, (QStringList{"Path", "FileName", "Line", "    2 /  5", "M", "前後"}));
    // Deleting works on one unbroken range from top to bottom, so the grid must not allow a
    // selection with gaps.
    QCOMPARE(page_->Grid()->selectionMode(), QAbstractItemView::ContiguousSelection);
    // An input method would otherwise catch the letter keys that the grid uses as commands.
    QVERIFY(!page_->Grid()->testAttribute(Qt::WA_InputMethodEnabled));
    QVERIFY(page_->RowHeight() >= page_->Grid()->fontMetrics().height() + 2);
    QVERIFY(page_->RowHeight() >= 14);
    QCOMPARE(page_->windowTitle(), QString(" Data View "));
  }

  // A range selected with Shift deletes top..bottom.
  void rangeDelete() {
    MakePage(true);
    // The border is lowered so that the row to be clicked lies inside the grid's viewport.
    page_->WorkArea()->SetBorder(300);
    QTest::keyClick(page_->Grid(), Qt::Key_Down, Qt::NoModifier);  // position 3
    // Model row 3 is position 4, which extends the selection from position 3.
    QTest::mouseClick(page_->Grid()->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                      page_->Grid()->visualRect(page_->Model()->index(3, 3)).center());
    QCOMPARE(page_->List().Selected(), (AddressList::Selection{3, 4}));
    page_->DeleteSelected();
    QCOMPARE(page_->List().Count(), 3);
    QCOMPARE(page_->List().At(3).Line, std::string("3"));
    QCOMPARE(page_->List().Current(), 3);
  }

  void markCycleButtons() {
    MakePage(true);
    DataViewPanel* panel = page_->Panel();
    QStringList got;
    // The cycle has ten marks, so the tenth right click is back at the m it started from.
    for (int i = 0; i < 10; ++i) {
      QTest::mouseClick(panel->deleteMarkButton, Qt::RightButton);
      got << panel->deleteMarkButton->text();
    }
    QCOMPARE(got.join(','), QString("o,4,3,2,1,n,e,d,t,m"));
    QTest::mouseClick(panel->deleteMarkButton, Qt::LeftButton);
    // The left button steps the other way: from m to t, the mark that came just before m above.
    QCOMPARE(page_->Marks().DeleteMark, std::string("t"));
    QTest::mouseClick(panel->currentMarkButton, Qt::RightButton);
    // This button also starts at m but goes straight to 4, as o is not in its cycle.
    QCOMPARE(panel->currentMarkButton->text(), QString("4"));
    QTest::mouseClick(panel->markButton, Qt::LeftButton);
    // The mark button gives the current record, position 2, the mark now shown.
    QCOMPARE(page_->List().At(2).Mark, std::string("4"));
    QTest::mouseClick(panel->currentMarkButton, Qt::LeftButton);
    QCOMPARE(page_->Marks().CurrentMark, std::string("m"));
  }

  void refusalsDuringRun() {
    MakePage(true);
    // A search file that is set is how the page knows of a run. It is set directly here, so the
    // page has to be told with UpdateRunControls().
    run_.SetCurrentSearchFile(source_);
    page_->UpdateRunControls();
    DataViewPanel* panel = page_->Panel();
    for (QWidget* w : panel->RunDisabled()) QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
    QVERIFY(panel->markButton->isEnabled());
    const QList<PageMenu> menus = page_->PageMenus();
    QVERIFY(!menus[0].Menu->menuAction()->isEnabled());  // ﾌｧｲﾙ
    QVERIFY(!menus[1].Menu->menuAction()->isEnabled());  // 編集
    // Every entry of the data menu and the grid's pop-up that deletes, edits or loads.
    for (QMenu* menu : {menus[2].Menu, page_->GridPopup()}) {
      // The entries are picked by words in their captions, so an entry added later with one of
      // these words is checked as well.
      for (QAction* a : menu->actions()) {
        const QString t = a->text();
        if (t.contains("削除") || t.contains("ｸﾘｱ") || t.contains("And") || t.contains("保存") ||
            t.contains("開く") || t.contains("修正") || t.contains("編集")) {
          QVERIFY2(!a->isEnabled(), qPrintable(t));
        }
      }
    }

    // Disabled buttons and menus do not stop the key bindings or a direct call, so the commands
    // are tried both ways and each has to refuse by itself.
    const QString before = Describe(*page_);
    for (const KeyPress& k : ParseKeys("T Delete F Ctrl+N Shift+M V")) {
      QTest::keyClick(page_->Grid(), k.key, k.modifiers);
    }
    page_->DeleteSelected();
    page_->ClearAllMarks();
    page_->Save();
    QVERIFY(!page_->LoadAddressFiles({source_}));
    QCOMPARE(Describe(*page_), before);
    // The refusals are silent: neither a question nor a message appears.
    QVERIFY(messages_.log.empty());

    // H hides the panel but gives nothing back that the run took.
    QTest::keyClick(page_->Grid(), Qt::Key_H);
    QVERIFY(!page_->PanelVisible());
    QVERIFY(!menus[0].Menu->menuAction()->isEnabled());
    // Hiding the panel updates the controls, which must not switch on what the run has switched
    // off.
    QVERIFY(!page_->SaveAction()->isEnabled());

    // Moving and marking go on.
    QTest::keyClick(page_->Grid(), Qt::Key_W);
    QTest::keyClick(page_->Grid(), Qt::Key_E);
    // W moves to position 3, which is marked m, and E with the same mark takes it off.
    QCOMPARE(page_->List().At(3).Mark, std::string(""));
    QCOMPARE(page_->List().Current(), 3);

    run_.SetCurrentSearchFile({});
    page_->UpdateRunControls();
    QVERIFY(panel->deleteSelectedButton->isEnabled());
    QVERIFY(menus[0].Menu->menuAction()->isEnabled());
    QVERIFY(!page_->SaveAction()->isEnabled());  // no file loaded yet
  }

  void lineEdit() {
    MakePage();
    auto ok = [](const std::string& text) { return InputResult{InputResult::Status::Ok, text, ""}; };
    // The three answers serve three presses of V: an end-of-file character, a CR LF, and a lone
    // LF. The first two are refused.
    messages_.inputs = {ok("bad\x1a"), ok("bad\r\nline"), ok("one\ntwo")};
    QTest::keyClick(page_->Grid(), Qt::Key_V);
    QCOMPARE(messages_.log.back(), std::string("Message: ") + kLineEditNoEndOfFile);
    QTest::keyClick(page_->Grid(), Qt::Key_V);
    QCOMPARE(messages_.log.back(), std::string("Message: ") + kLineEditNoLineBreak);
    // Neither refused text has reached the record.
    QCOMPARE(page_->List().At(2).Text, std::string("line 5"));
    QTest::keyClick(page_->Grid(), Qt::Key_V);
    // A lone LF is allowed, as a source line may contain one; lines end with CR LF.
    QCOMPARE(page_->List().At(2).Text, std::string("one\ntwo"));
    QCOMPARE(page_->Model()->data(page_->Model()->index(1, AddressTableModel::Text)).toString(),
             QString("one\ntwo"));
  }

  void closeDuringRun() {
    MakePage();
    run_.SetCurrentSearchFile(source_);
    // The first query gets No and has to leave the run untouched; the second gets Yes.
    messages_.answers = {Answer::No, Answer::Yes};
    QVERIFY(!page_->PageCloseQuery());
    QCOMPARE(run_.CurrentSearchFile(), source_);
    QVERIFY(!run_.CancelRequested);
    QVERIFY(page_->PageCloseQuery());
    // Yes both asks the run to stop and clears its search file, so the page no longer counts as
    // searching.
    QVERIFY(run_.CancelRequested);
    QCOMPARE(run_.CurrentSearchFile(), std::string());
    QCOMPARE(QString::fromStdString(messages_.Text()),
             QString("YesNo: 抽出中ですが、終了しますか？ -> No\nYesNo: 抽出中ですが、終了しますか？ -> Yes\n"));
  }

  // "close" on the frame while an extraction reads a file: No keeps the page, its list and
  // the run; Yes stops the run and closes the page.
  void closeFromTheFrameDuringRun() {
    MainFrame frame(run_, &messages_, state_->SettingsPath);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    // The page has to be the frame's own for the frame's close button to reach it, so page_ is not
    // used here.
    auto* page = dynamic_cast<DataViewPage*>(frame.OpenPage("P3Form", true));
    QVERIFY(page);
    // The new page's list already has its title at position 1, so this one record makes the count
    // 2.
    page->List().Store(2, Hit(source_, 5, "0101"));
    page->ListReplaced();
    run_.SetCurrentSearchFile(source_);
    // The deque is set anew before each click. With no answer left, a second question would throw.
    messages_.answers = {Answer::No};
    frame.onCloseClicked();
    QVERIFY(frame.State().DataViewOpen);
    QCOMPARE(frame.ActivePage(), page);
    QCOMPARE(page->List().Count(), 2);
    QVERIFY(!run_.CancelRequested);
    messages_.answers = {Answer::Yes};
    frame.onCloseClicked();
    QVERIFY(!frame.State().DataViewOpen);
    QVERIFY(run_.CancelRequested);
    QCOMPARE(run_.CurrentSearchFile(), std::string());
    QVERIFY(frame.close());
  }

  void loadFiles() {
    MakePage();
    const std::string one = PathFromQString(dir_->filePath("one.zkr"));
    const std::string two = PathFromQString(dir_->filePath("two.zkr"));
    // Both files hold the same five records and differ in their titles alone.
    QVERIFY(WriteAddressFile(page_->List(), one, AddressWriteMode::Rewrite, TitleSource::Typed("T1")));
    QVERIFY(WriteAddressFile(page_->List(), two, AddressWriteMode::Rewrite, TitleSource::Typed("T2")));

    QVERIFY(page_->LoadAddressFiles({one}));
    QCOMPARE(page_->windowTitle(), QString(" Data View   one.zkr"));
    QVERIFY(page_->SaveAction()->isEnabled());
    QCOMPARE(page_->List().Count(), 5);
    QCOMPARE(Describe(*page_), QString("pos 2/5 st 2 / 5 [-,-,m,2,-] 0101 | line 4/line 5/line 6"));

    // Several files merged: no Save target, or Save would write the merged list over one.
    QVERIFY(page_->LoadAddressFiles({one, two}));
    // The title of each file comes along: 5 + 5 = 10.
    QCOMPARE(page_->List().Count(), 10);
    QVERIFY(!page_->SaveAction()->isEnabled());
    QCOMPARE(page_->List().CurrentAddressFile(), std::string());
    QCOMPARE(page_->windowTitle(), QString(" Data View "));
  }

  void sourceOpensInTheEditorAtTheRecordsLine() {
    QStringList started;
    // Replaces the starting of programs with a recorder, so no editor runs. The arguments are
    // joined with "|" to show where each one ends.
    SetProgramStarter([&](const QString& program, const QStringList& arguments) {
      started << program + " " + arguments.join('|');
    });
    const QString editor = dir_->filePath("ed");
    // Creates an empty file, so that the registered editor exists.
    QFile(editor).open(QIODevice::WriteOnly);
    state_->RegisteredEditor = editor;
    state_->EditorArguments = "+%l %f";
    MakePage(true);
    const QString source = QStringFromPath(source_);
    QTest::keyClick(page_->Grid(), Qt::Key_W);
    QTest::keyClick(page_->Grid(), Qt::Key_F6, Qt::ShiftModifier);
    QCOMPARE(started, QStringList{editor + " +10|" + source});
    // The title record points at no file.
    page_->SelectAndShow(1);
    page_->OpenSourceInEditor();
    QCOMPARE(started.size(), 1);
    // A file whose source has gone is named, nothing started.
    page_->SelectAndShow(5);
    page_->OpenSourceInEditor();
    QCOMPARE(QString::fromStdString(messages_.Text()), QString("Message: ファイルが存在しません。\n"));
    QCOMPARE(started.size(), 1);
    // The recorder refers to a local of this test and must not outlive it.
    SetProgramStarter({});
  }

  // The command line's files: the first replaces, the next append; with several no Save
  // target. Names that are no address data file or no file are named once and passed over.
  void filesFromOutsideOpenOnTheDataViewPage() {
    MakePage();
    const std::string one = PathFromQString(dir_->filePath("one.zkr"));
    const std::string two = PathFromQString(dir_->filePath("two.zkr"));
    QVERIFY(WriteAddressFile(page_->List(), one, AddressWriteMode::Rewrite, TitleSource::Typed("T1")));
    QVERIFY(WriteAddressFile(page_->List(), two, AddressWriteMode::Rewrite, TitleSource::Typed("T2")));
    // This page was needed only to write the two files; the frame opens its own.
    page_.reset();
    MainFrame frame(run_, &messages_, state_->SettingsPath);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    const std::string missing = PathFromQString(dir_->filePath("gone.zkr"));
    // Two good names enclose two bad ones, so the test also shows that a bad name does not stop
    // the ones after it.
    QVERIFY(DataViewPage::OpenAddressFilesInPage(frame.State(), {one, source_, missing, two}));
    QVERIFY(frame.State().DataViewOpen);
    auto* page = dynamic_cast<DataViewPage*>(frame.State().DataView);
    QVERIFY(page);
    QCOMPARE(frame.ActivePage(), page);
    QCOMPARE(page->List().Count(), 10);
    // The first file fills positions 1 to 5, so position 6 is the title of the second.
    QCOMPARE(QStringFromCp932(page->List().At(6).Text), QString("T2"));
    QCOMPARE(page->List().CurrentAddressFile(), std::string());
    QVERIFY(!page->SaveAction()->isEnabled());
    QCOMPARE(QString::fromStdString(messages_.Text()),
             "Message: 開けないファイルがあります:\n" + QStringFromPath(source_) +
                 "\n    アドレスデータ(*.zkr)ではありません。\n" + QStringFromPath(missing) +
                 "\n    ファイルが存在しません。\n");
    // One file alone is the list's file: Save writes it.
    messages_ = {};
    QVERIFY(page->OpenAddressFiles({two}));
    QCOMPARE(page->List().Count(), 5);
    QCOMPARE(page->List().CurrentAddressFile(), two);
    QVERIFY(page->SaveAction()->isEnabled());
    QVERIFY(messages_.log.empty());
    // Nothing to open: nothing changes.
    QVERIFY(!page->OpenAddressFiles({missing}));
    QCOMPARE(page->List().CurrentAddressFile(), two);
    QVERIFY(frame.close());
  }

  // A drag from a file manager: accepted only when it carries a .zkr file; the drop loads
  // the .zkr files, also one whose name is no UTF-8 (CP932 bytes, percent-encoded in the URL).
  void dropOfAddressDataFiles() {
    MakePage(true);
    // The bytes 83 81 are one CP932 character and are not valid UTF-8.
    const std::string odd = PathFromQString(dir_->filePath("x")) + "\x83\x81.zkr";
    QVERIFY(WriteAddressFile(page_->List(), odd, AddressWriteMode::Rewrite, TitleSource::Typed("T")));
    // The list is cut to its title, so a count of 5 later can come from the dropped file alone.
    page_->List().TrimToCount(1);
    page_->ListReplaced();
    // Encodes the raw bytes of each path, so that a name outside UTF-8 survives in the URL. The
    // caller owns the returned object.
    auto urls = [](const std::vector<std::string>& paths) {
      auto* mime = new QMimeData;
      QList<QUrl> list;
      for (const std::string& p : paths)
        list << QUrl("file://" + QString::fromLatin1(QByteArray::fromStdString(p).toPercentEncoding("/")));
      mime->setUrls(list);
      return mime;
    };
    const QPoint at = page_->rect().center();
    std::unique_ptr<QMimeData> textOnly(urls({source_}));
    QDragEnterEvent refused(at, Qt::CopyAction, textOnly.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(page_.get(), &refused);
    QVERIFY(!refused.isAccepted());

    // One .zkr among other files is enough for the drag to be accepted.
    std::unique_ptr<QMimeData> withList(urls({source_, odd}));
    QDragEnterEvent enter(at, Qt::CopyAction, withList.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(page_.get(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, withList.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(page_.get(), &drop);
    QVERIFY(drop.isAccepted());
    // The count is polled, so the load may also finish after the drop event has returned.
    QTRY_COMPARE(page_->List().Count(), 5);
    QCOMPARE(page_->List().CurrentAddressFile(), odd);
    // The source file dropped along with it is passed over and named in a message.
    QVERIFY(QString::fromStdString(messages_.Text()).contains("ではありません"));
  }

  void save() {
    MakePage();
    const std::string file = PathFromQString(dir_->filePath("s.zkr"));
    QVERIFY(WriteAddressFile(page_->List(), file, AddressWriteMode::Rewrite, TitleSource::Typed("T")));
    QVERIFY(page_->LoadAddressFiles({file}));
    // The mark changes the list in memory only, so finding it in the file proves that the save
    // wrote it.
    QTest::keyClick(page_->Grid(), Qt::Key_E);
    page_->SaveAction()->trigger();
    AddressList back;
    // Read into a separate list, as the page's own would show the mark even without a save.
    QVERIFY(LoadAddressFile(back, file, false).ok());
    QCOMPARE(back.At(2).Mark, std::string("m"));
  }

  void memoTransfers() {
    MakePage();
    // The memo page is built by hand, without a frame, so the state has to be told of it before a
    // transfer can find it.
    memo_ = std::make_unique<MemoPage>(*state_);
    // As the frame records a page it opens.
    state_->MemoOpen = true;
    state_->Memo = memo_.get();
    memo_->AppendLine("old");
    // Unsaved memo text is offered for saving before the transfer replaces it: Cancel keeps
    // it, No lets it go.
    messages_.answers = {Answer::Cancel};
    page_->TransferAllToMemo(false);
    QCOMPARE(memo_->memoEdit()->toPlainText(), QString("old"));
    // The answer is used up, so the question was really asked and the text was not kept for some
    // other reason.
    QCOMPARE(messages_.answers.size(), size_t(0));
    messages_.answers = {Answer::No};
    page_->TransferAllToMemo(false);
    QCOMPARE(messages_.answers.size(), size_t(0));
    const QString text = memo_->memoEdit()->toPlainText();
    QVERIFY(!text.contains("old"));
    QVERIFY2(text.contains(QString::fromStdString(source_) + "--- Line ( 4 ～ 6 )\n" +
                           QString(65, '-') + "\nline 4\nline 5\nline 6\n"),
             qPrintable(text));
    // A record whose file is missing does not end the transfer; its message takes the place of the
    // lines.
    QVERIFY(text.contains("ファイルが存在しません"));
    // The export took the context text; the next display reads afresh.
    QCOMPARE(page_->TextArea()->LineCount(), 0);
    QVERIFY(page_->View().IsVirgin());

    messages_.answers = {Answer::No};
    memo_->ClearText();
    page_->TransferAllToMemo(true);
    QCOMPARE(memo_->memoEdit()->toPlainText(), QString());

    page_->ShowCurrentContext();
    // Foreign text is put on the clipboard first. Copying an empty selection must not paste it
    // into the memo.
    QApplication::clipboard()->setText("copied elsewhere");
    page_->CopySelectionToMemo();  // nothing selected: nothing pasted
    QCOMPARE(memo_->memoEdit()->toPlainText(), QString());
    page_->CopyAllToMemo();
    QCOMPARE(memo_->memoEdit()->toPlainText(), QString("line 4\nline 5\nline 6"));
    // The copy to the memo goes through the clipboard, so the text is left there as well.
    QCOMPARE(QApplication::clipboard()->text(), QString("line 4\nline 5\nline 6"));
  }

  void andSearchFromKeyJ() {
    MakePage(true);
    // The AND question, then the deletion's own; the grid has been told of the new marks
    // when the first is asked.
    QSignalSpy changed(page_->Model(), &QAbstractItemModel::dataChanged);
    struct NoteAtQuestion : test::ScriptedMessages {
      QSignalSpy* changed = nullptr;
      qsizetype atQuestion = -1;
      Answer AskYesNo(const std::string& text) override {
        // Only the first question is noted; the second comes later, from the deletion.
        if (atQuestion < 0) atQuestion = changed->count();
        return ScriptedMessages::AskYesNo(text);
      }
    } asking;
    asking.changed = &changed;
    asking.answers = {Answer::Yes, Answer::Yes};
    state_->Messages = &asking;
    bool closed = false;
    OnModal<AndSearchDialog>(this, [&](AndSearchDialog& d) {
      // Opened by the key, the dialog takes typing in its first keyword box once it is the
      // active window.
      QTRY_COMPARE(QApplication::focusWidget(), d.KeywordEdit(0));
      QTest::keyClicks(QApplication::focusWidget(), "line 1");
      d.onAndExtractClicked();
      closed = !d.isVisible();
    });
    // keyClick() returns only once the dialog has closed, so `closed` has been set by then.
    QTest::keyClick(page_->Grid(), Qt::Key_J);
    QVERIFY(closed);
    QVERIFY(asking.atQuestion > 0);
    QCOMPARE(Describe(*page_), QString("pos 1/3 st 1 / 3 [-,e,e] 0000 | "));
    QCOMPARE(page_->Model()->rowCount(), 3);
  }

  // Names read right whether the list was written here (UTF-8) or on Windows (CP932).
  void gridShowsPathsOfEitherOrigin() {
    AddressList list;
    list.Store(1, MakeTitleRecord("t"));
    list.Store(2, {"/data/見積.txt", "見積.txt", "1", "", "", "0000"});
    // The bytes 8C A9 90 CF are 見積 in CP932, the same name as in the record before.
    list.Store(3, {"C:\\data\\\x8c\xa9\x90\xcf.txt", "\x8c\xa9\x90\xcf.txt", "1", "", "", "0000"});
    list.Store(4, {"/data/a\xff.txt", "a\xff.txt", "1", "", "", "0000"});
    AddressTableModel model(list);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Rows count from 0, so row 1 is the record at position 2.
    auto shown = [&](int row, int column) { return model.data(model.index(row, column)).toString(); };
    QCOMPARE(shown(1, AddressTableModel::Path), QString("/data/見積.txt"));
    QCOMPARE(shown(1, AddressTableModel::FileName), QString("見積.txt"));
    QCOMPARE(shown(2, AddressTableModel::Path), QString("C:\\data\\見積.txt"));
    QCOMPARE(shown(2, AddressTableModel::FileName), QString("見積.txt"));
    // A byte that is neither keeps its stand-in character.
    QCOMPARE(shown(3, AddressTableModel::FileName), QStringFromPath("a\xff.txt"));
  }

  // A line of hundreds of megabytes (a file without CR) froze the grid at every paint; its
  // cell shows the beginning, cut between characters, not inside one.
  void gridShowsTheBeginningOfAHugeText() {
    AddressList list;
    list.Store(1, MakeTitleRecord());
    // The single "a" shifts every two-byte character to an odd offset, so a cut at an even number
    // of bytes would fall inside a character.
    std::string huge = "a";
    for (int i = 0; i < 5'000'000; ++i) huge += "\x8c\xa9";  // 見
    list.Store(2, {"/data/x.txt", "x.txt", "1", huge, "", "0000"});
    AddressTableModel model(list);
    const QString shown = model.data(model.index(1, AddressTableModel::Text)).toString();
    QVERIFY(shown.endsWith(QChar(0x2026)));
    QVERIFY(shown.size() < 4096);
    // A cut inside a character would leave its lead byte as a stand-in character.
    QCOMPARE(shown.chopped(1), "a" + QString(shown.size() - 2, QChar(0x898B)));
  }

  void pathCorrectionFromCorr() {
    MakePage(true);
    // Recreates the missing file in another folder, with contents that can be told from those of
    // the first source.
    QDir(dir_->path()).mkdir("moved");
    {
      std::ofstream moved(PathFromQString(dir_->filePath("moved/missing.txt")), std::ios::binary);
      for (int i = 1; i <= 5; ++i) moved << "moved " << i << "\r\n";
    }
    OnModal<PathCorrectionDialog>(this, [&](PathCorrectionDialog& d) {
      d.FolderEdit()->setText(dir_->filePath("moved"));
      d.onCorrectClicked();
    });
    QTest::mouseClick(page_->Panel()->correctButton, Qt::LeftButton);
    // The name missing.txt is kept and the folder replaced by the one where such a file exists.
    QCOMPARE(page_->List().At(5).Path, PathFromQString(dir_->filePath("moved/missing.txt")));
    QCOMPARE(page_->Model()->data(page_->Model()->index(4, AddressTableModel::Path)).toString(),
             dir_->filePath("moved/missing.txt"));
    QVERIFY(!messages_.log.empty());
    page_->SelectAndShow(5);
    QCOMPARE(page_->TextArea()->LineText(0), QString("moved 3"));
  }

  // Load from the panel: the chosen file replaces the list; position 2 is shown and the
  // loaded file becomes the Save target.
  void loadFromThePanel() {
    MakePage(true);
    const std::string file = PathFromQString(dir_->filePath("l.zkr"));
    QVERIFY(WriteAddressFile(page_->List(), file, AddressWriteMode::Rewrite, TitleSource::Typed("T")));
    // Emptied after writing, so the records seen later must have come from the file.
    page_->List().ResetToEmpty();
    page_->ListReplaced();
    LoadSaveMode mode{};
    OnModal<LoadSaveDialog>(this, [&](LoadSaveDialog& d) {
      // Noted here and compared after the dialog has closed: the panel button must open the dialog
      // in its loading mode.
      mode = d.Mode();
      QVERIFY(d.SetFolder(PathFromQString(dir_->path())));
      QList<QTreeWidgetItem*> rows = d.FileList()->findItems("l.zkr", Qt::MatchExactly, 0);
      QCOMPARE(rows.size(), 1);
      // A file is selected and added before the load, as loading works on the files that were
      // added.
      rows.front()->setSelected(true);
      d.AddButton()->click();
      d.onLoadClicked();
    });
    QTest::mouseClick(page_->Panel()->loadButton, Qt::LeftButton);
    QCOMPARE(mode, LoadSaveMode::AddressDataLoad);
    QCOMPARE(Describe(*page_), QString("pos 2/5 st 2 / 5 [-,-,m,2,-] 0101 | line 4/line 5/line 6"));
    QCOMPARE(page_->windowTitle(), QString(" Data View   l.zkr"));
    QVERIFY(page_->SaveAction()->isEnabled());
    QCOMPARE(page_->Model()->rowCount(), 5);
  }

  // Save with no file to rewrite asks for a name instead of doing nothing.
  void saveWithoutTargetAsksForAName() {
    MakePage(true);
    LoadSaveMode mode{};
    OnModal<LoadSaveDialog>(this, [&](LoadSaveDialog& d) {
      mode = d.Mode();
      QVERIFY(d.SetFolder(PathFromQString(dir_->path())));
      // The name is typed without an ending; the dialog adds .zkr.
      d.NameEdit()->setText("named");
      d.TitleEdit()->setText("My title");
      d.onSaveAsClicked();
    });
    QTest::mouseClick(page_->Panel()->saveButton, Qt::LeftButton);
    QCOMPARE(mode, LoadSaveMode::AddressDataSaveAs);
    const std::string file = PathFromQString(dir_->filePath("named.zkr"));
    QCOMPARE(page_->List().CurrentAddressFile(), file);
    QCOMPARE(page_->windowTitle(), QString(" Data View   named.zkr"));
    QVERIFY(page_->SaveAction()->isEnabled());
    AddressList back;
    QVERIFY(LoadAddressFile(back, file, false).ok());
    // The typed title is stored as the text of the record at position 1.
    QCOMPARE(back.At(1).Text, std::string("My title"));
    QCOMPARE(back.Count(), 5);
  }

  // An extraction into the page's list: the grid follows at the progress points, the
  // list-changing commands wait for the end, then the first hit is shown.
  void extractionFillsTheGrid() {
    MakePage(true);
    struct NoReport : ReportSink {
      void ReportLine(const std::string&) override {}
    } report;
    // Stands in for the program's progress display. Each pump is a moment in the middle of the
    // run, where the page can be watched and disturbed.
    struct Watch : ProgressSink {
      DataViewPage* page = nullptr;
      int pumps = 0;
      bool refusedDuringRun = true;
      QString captionDuringRun;
      void Pump() override {
        ++pumps;
        captionDuringRun = page->windowTitle();
        // A key of the second group in the middle of the run does nothing.
        const int before = page->List().Count();
        QTest::keyClick(page->Grid(), Qt::Key_T);
        // One successful deletion is enough to make this false for good.
        refusedDuringRun = refusedDuringRun && page->List().Count() == before;
      }
    } watch;
    watch.page = page_.get();
    KeywordHistories histories;
    ExtractionRequest request;
    request.Targets.Entries = {source_};
    request.Targets.TargetFiles = {source_};
    request.KeywordBox = {"line 1"};
    request.Before = 1;
    request.After = 1;
    request.Jobs = 1;
    request.PlainLineLoop = true;
    request.SpeedInterval = 20;
    // FillingProgress() wraps the watcher, so that the page updates its grid at the same points.
    // All the objects named here have to live until the extraction returns.
    ExtractionServices services{messages_, page_->FillingProgress(watch), report, run_, histories};
    // A list loaded from a file before: the run's list belongs to no file.
    const std::string before = PathFromQString(dir_->filePath("before.zkr"));
    // Gives the page a file name to lose; otherwise the check of the caption during the run would
    // prove nothing.
    QVERIFY(WriteAddressFile(page_->List(), before, AddressWriteMode::Rewrite, TitleSource::Typed("B")));
    QVERIFY(page_->LoadAddressFiles({before}));
    // The page must be told before the extraction starts and after it ends, and the first hit can
    // be shown only once the run is over.
    page_->RunStarted();
    QVERIFY(!page_->Panel()->deleteSelectedButton->isEnabled());
    // Column widths are locked during the run and free again after RunEnded().
    QCOMPARE(page_->Grid()->horizontalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
    const ExtractionOutcome outcome = StartExtraction(request, page_->List(), services);
    page_->RunEnded();
    page_->ExtractionFinished(outcome.ShowFirstHitContext);
    QVERIFY2(outcome.Status == ExtractionStatus::Found, messages_.Text().c_str());
    QVERIFY(watch.pumps > 0);
    QVERIFY(watch.refusedDuringRun);
    // The list being filled belongs to no file from the start: the caption says so at once.
    QCOMPARE(watch.captionDuringRun, QString(" Data View "));
    QVERIFY(page_->Panel()->deleteSelectedButton->isEnabled());
    QCOMPARE(page_->Grid()->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
    QCOMPARE(page_->windowTitle(), QString(" Data View "));
    QVERIFY(!page_->SaveAction()->isEnabled());
    // "line 1" and "line 10" to "line 19" (line 11 inside line 10's after-range).
    QCOMPARE(page_->Model()->rowCount(), page_->List().Count());
    QCOMPARE(page_->List().At(2).Line, std::string("1"));
    QCOMPARE(page_->List().Current(), 2);
    QCOMPARE(page_->TextArea()->LineText(0), QString("line 1"));
  }

  // F3: the texts of every record go to a text file named in the save dialog.
  void exportWithF3() {
    MakePage(true);
    LoadSaveMode mode{};
    OnModal<LoadSaveDialog>(this, [&](LoadSaveDialog& d) {
      mode = d.Mode();
      QVERIFY(d.SetFolder(PathFromQString(dir_->path())));
      // The name gets the ending .txt in this mode.
      d.NameEdit()->setText("out");
      d.TitleEdit()->setText("T");
      d.onSaveAsClicked();
    });
    page_->ExportToTextFile();
    QCOMPARE(mode, LoadSaveMode::TextDataSave);
    QFile out(dir_->filePath("out.txt"));
    QVERIFY(out.open(QIODevice::ReadOnly));
    const QString text = QStringFromCp932(out.readAll().toStdString());
    // Same heading and rule as in the memo transfer, but the file is CP932 with CR LF line ends.
    QVERIFY2(text.contains("--- Line ( 4 ～ 6 )\r\n" + QString(65, '-') + "\r\nline 4\r\nline 5\r\nline 6\r\n"),
             qPrintable(text));
    // The export took the context text; the next display reads the file afresh.
    QVERIFY(page_->View().IsVirgin());

    // "アドレス転記" unticked: the file gets an empty line in place of each heading, as the
    // Memo transfers do.
    QAction* addressLine = nullptr;
    // The switch is not exposed by the page, so it is searched among its actions by caption.
    for (QAction* a : page_->findChildren<QAction*>())
      if (a->text() == QStringLiteral("アドレス転記")) addressLine = a;
    QVERIFY(addressLine && addressLine->isChecked());
    addressLine->setChecked(false);
    OnModal<LoadSaveDialog>(this, [&](LoadSaveDialog& d) {
      QVERIFY(d.SetFolder(PathFromQString(dir_->path())));
      d.NameEdit()->setText("plain");
      d.TitleEdit()->setText("T");
      d.onSaveAsClicked();
    });
    page_->ExportToTextFile();
    QFile plain(dir_->filePath("plain.txt"));
    QVERIFY(plain.open(QIODevice::ReadOnly));
    const QString plainText = QStringFromCp932(plain.readAll().toStdString());
    QVERIFY2(!plainText.contains("--- Line ("), qPrintable(plainText));
    // The empty line keeps the place of the heading, so the rule still follows directly on it.
    QVERIFY2(plainText.contains("\r\n\r\n" + QString(65, '-') + "\r\nline 4\r\n"),
             qPrintable(plainText));
  }

  // One logical line per block: a lone LF inside a source line stays inside its line, and
  // the ends add and remove whole lines.
  void textArea() {
    ContextTextEdit area;
    area.AppendLast("b");
    // The LF must not start a new block, or the line count and the block count would both be 4
    // below.
    area.InsertFirst("a\nstill a");
    area.AppendLast("c");
    QCOMPARE(area.LineCount(), 3);
    QCOMPARE(area.document()->blockCount(), 3);
    QCOMPARE(area.LineText(0), QString("a\nstill a"));
    area.RemoveFirst();
    area.RemoveLast();
    QCOMPARE(area.LineCount(), 1);
    QCOMPARE(area.toPlainText(), QString("b"));
    // The first call removes the last line; the second meets an empty area and has to leave it so.
    area.RemoveLast();
    area.RemoveFirst();
    // A text document keeps one empty block even when cleared, so the area cannot simply report
    // the block count here.
    QCOMPARE(area.LineCount(), 0);
    QCOMPARE(area.toPlainText(), QString());
  }

 private:
  // Declared in the order of dependence: the pages come after the state, and the state after the
  // run and the messages, so destruction runs the other way.
  RunState run_;
  test::ScriptedMessages messages_;
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<ProgramState> state_;
  std::unique_ptr<DataViewPage> page_;
  std::unique_ptr<MemoPage> memo_;
  std::string source_;
};

QTEST_MAIN(DataViewTest)
#include "dataview_test.moc"
