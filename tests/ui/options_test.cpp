// Options dialog and extension-set dialog: filter-list rows and building, hint switch,
// editor registration, fonts.
#include <QClipboard>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileDialog>
#include <QFontDialog>
#include <QHeaderView>
#include <QListView>
#include <QTreeView>
#include <QInputMethodEvent>
#include <QScreen>
#include <QSettings>
#include <QGuiApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QApplication>
#include <QtTest>
#include <memory>

#include "settings/SettingsFile.h"
#include "support/ScriptedMessages.h"
#include "ui/ExtensionSetDialog.h"
#include "ui/FileDialogs.h"
#include "ui/MemoPage.h"
#include "ui/OptionsDialog.h"
#include "ui/QtText.h"
#include "ui/ModalScript.h"
#include "ui/ScriptedDialogs.h"

using namespace zk;

namespace {

// A page manager that only counts what the options dialog asks of it.
class CountingPages : public PageManager {
 public:
  // One CountingPages object serves the whole run, so init() sets this back to 0 before each test.
  int hintSwitchApplied = 0;
  ChildPage* OpenPage(const QString&, bool) override { return nullptr; }
  void RescanPages() override {}
  bool ClosePage(ChildPage*) override { return true; }
  void UpdateBackdrop() override {}
  void ResetIdleState() override {}
  ChildPage* ActivePage() const override { return nullptr; }
  void ApplyHintSwitch() override { ++hintSwitchApplied; }
  void ShowStatus(const QString&) override {}
};

// A file that cannot be opened reads as an empty string. It is opened without text mode, so the
// "\r\n" line ends reach the comparison unchanged.
QString ReadAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QStringFromCp932(f.readAll().toStdString());
}

}  // namespace

class OptionsTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test runs this before each test function and each data row. The home variable is set before
  // SettingsFilePath() is asked, and the state is new each time, so a test starts from the default
  // settings without a settings file.
  void init() {
    home_ = std::make_unique<QTemporaryDir>();
    qputenv("ZAKRISTA_HOME", home_->path().toUtf8());
    state_ = std::make_unique<ProgramState>(run_);
    state_->Messages = &messages_;
    state_->Pages = &pages_;
    state_->SettingsPath = SettingsFilePath();
    // The scripted objects are members of the one test object and outlive a single test, so logged
    // messages, queued answers and recorded requests are wiped here.
    messages_ = {};
    dialogs_ = {};
    pages_.hintSwitchApplied = 0;
  }
  // The state goes before the folder that holds its settings file; destroying the QTemporaryDir
  // deletes that folder.
  void cleanup() {
    state_.reset();
    home_.reset();
  }

  void filterRowsFromList_data() {
    QTest::addColumn<QString>("list");
    // The four rows lie flat in one list of eight strings, and unused rows are pairs of empty
    // strings.
    QTest::addColumn<QStringList>("rows");  // title, patterns of rows 1 to 4
    QTest::newRow("default list: its all-files pair is where the closing pair goes")
        << kDefaultFilterList
        << QStringList{"ﾃｷｽﾄﾌｧﾌｨﾙ(*.txt)", "*.txt", "ﾛｸﾞﾌｧｲﾙ(*.log)", "*.log",
                       "その他(doc,ini)", "*.doc;*.ini", "", ""};
    QTest::newRow("one row and the closing pair")
        << "Text|*.txt|All Files|*.*" << QStringList{"Text", "*.txt", "", "", "", "", "", ""};
    QTest::newRow("four rows and the closing pair")
        << "A|*.a|B|*.b|C|*.c|D|*.d|All Files|*.*"
        << QStringList{"A", "*.a", "B", "*.b", "C", "*.c", "D", "*.d"};
    QTest::newRow("only the closing pair") << "All Files|*.*"
                                           << QStringList{"", "", "", "", "", "", "", ""};
    QTest::newRow("no bar at all") << "*.txt" << QStringList{"", "", "", "", "", "", "", ""};
    QTest::newRow("closing bar after two pairs: the second pair counts as a row")
        << "A|*.a|B|*.b|" << QStringList{"A", "*.a", "", "", "", "", "", ""};
  }
  void filterRowsFromList() {
    QFETCH(QString, list);
    QFETCH(QStringList, rows);
    const FilterRows got = FilterRowsFromList(list);
    QStringList flat;
    // The rows are laid out in the same flat order as the expected column, so one comparison
    // covers all fields and shows the first that differs.
    for (const FilterRow& r : got) flat << r.Title << r.Patterns;
    QCOMPARE(flat, rows);
  }

  void buildFilterList_data() {
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("list");
    // False for the rows that get cut: the cut takes the bars away, so the list no longer splits
    // into the same pairs.
    QTest::addColumn<bool>("reopensSame");  // the list opens again with the same rows
    const QString fullWidth25 = QString(25, QChar(0x30A2));  // 25 x "ア", 50 bytes
    QTest::newRow("row 1 only") << QStringList{"Text", "*.txt", "", "", "", "", "", ""}
                                << "Text|*.txt|All Files|*.*" << true;
    QTest::newRow("nothing: only the closing pair")
        << QStringList{"", "", "", "", "", "", "", ""} << "All Files|*.*" << true;
    QTest::newRow("a title without patterns is dropped, the rows close up")
        << QStringList{"A", "*.a", "B", "", "C", "*.c", "", ""} << "A|*.a|C|*.c|All Files|*.*" << true;
    QTest::newRow("patterns without a title give a piece that begins with a bar")
        << QStringList{"", "*.log", "", "", "", "", "", ""} << "|*.log|All Files|*.*" << true;
    // The piece would be 60 x's followed by "|*.x|". Its first 50 bytes are x's only, so both bars
    // and the patterns are lost and the closing pair follows directly.
    QTest::newRow("a piece is cut to 50 bytes")
        << QStringList{QString(60, 'x'), "*.x", "", "", "", "", "", ""}
        << QString(50, 'x') + "All Files|*.*" << false;
    // "a" and 25 two-byte characters make 51 bytes. A cut at 50 would fall inside the last
    // character, so it is dropped whole and 1 + 24 * 2 = 49 bytes stay.
    QTest::newRow("a cut never splits a two-byte character")
        << QStringList{"a" + fullWidth25, "*.a", "", "", "", "", "", ""}
        << "a" + QString(24, QChar(0x30A2)) + "All Files|*.*" << false;
    // In CP932 this character is 0x83 0x7C, and 0x7C alone is "|". Code that looked for bars byte
    // by byte would split the title in the middle.
    QTest::newRow("a title whose second byte is a bar byte stays whole")
        << QStringList{"ポ", "*.p", "", "", "", "", "", ""} << "ポ|*.p|All Files|*.*" << true;
  }
  void buildFilterList() {
    QFETCH(QStringList, rows);
    QFETCH(QString, list);
    QFETCH(bool, reopensSame);
    FilterRows in;
    // Row i takes strings 2 * i and 2 * i + 1; row 2, for instance, has its title at 4 and its
    // patterns at 5.
    for (int i = 0; i < 4; ++i) in[static_cast<size_t>(i)] = {rows[2 * i], rows[2 * i + 1]};
    QString got;
    std::string problem;
    QVERIFY(BuildFilterList(in, got, problem));
    QCOMPARE(got, list);
    // Splitting the built list into rows and building again must give the same text, so opening
    // and confirming the dialog does not change a stored list.
    if (reopensSame) {
      QString again;
      QVERIFY(BuildFilterList(FilterRowsFromList(got), again, problem));
      QCOMPARE(again, got);
    }
  }

  void extensionSetDialogRoundTrip() {
    {
      ExtensionSetDialog box(*state_);
      box.show();
      // Rows count from 0, so this is the third one. The fourth is empty because the all-files
      // pair at the end of the list is not shown as a row.
      QCOMPARE(box.TitleField(2)->text(), QString("その他(doc,ini)"));
      QCOMPARE(box.PatternsField(3)->text(), QString());
      box.onOkClicked();
      QCOMPARE(box.result(), int(QDialog::Accepted));
    }
    // Even without an edit, OK writes the list anew: the three rows stay as they were, while the
    // closing pair becomes the fixed "All Files|*.*" in place of the default list's own title.
    QCOMPARE(state_->FilterList,
             QString("ﾃｷｽﾄﾌｧﾌｨﾙ(*.txt)|*.txt|ﾛｸﾞﾌｧｲﾙ(*.log)|*.log|その他(doc,ini)|*.doc;*.ini|"
                     "All Files|*.*"));
    {
      ExtensionSetDialog box(*state_);
      box.show();
      // All four rows are emptied first, since a default row left standing would end up in the new
      // list.
      for (int row = 0; row < 4; ++row) {
        box.TitleField(row)->clear();
        box.PatternsField(row)->clear();
      }
      box.TitleField(0)->setText("Text");
      box.PatternsField(0)->setText("*.txt");
      QSignalSpy changed(&box, &ExtensionSetDialog::FilterListChanged);
      box.onOkClicked();
      QCOMPARE(changed.count(), 1);
    }
    QCOMPARE(state_->FilterList, QString("Text|*.txt|All Files|*.*"));
    // A third dialog is opened on the same state to show that the rows come back from the stored
    // list and not from the earlier widgets.
    ExtensionSetDialog box(*state_);
    box.show();
    QCOMPARE(box.TitleField(0)->text(), QString("Text"));
    QCOMPARE(box.PatternsField(0)->text(), QString("*.txt"));
    QCOMPARE(box.TitleField(1)->text(), QString());
  }

  // A row holds what the list stores of it (title|patterns| in 50 bytes): typing and
  // pasting stop there, counted in CP932 bytes, so OK never drops a row's patterns.
  // The list separates its fields with "|": one typed or pasted into a field is not taken,
  // so the pairs after it keep their places.
  void extensionSetFieldsRefuseTheSeparator() {
    ExtensionSetDialog box(*state_);
    box.show();
    QLineEdit* title = box.TitleField(0);
    QLineEdit* patterns = box.PatternsField(0);
    title->clear();
    patterns->clear();
    // The characters arrive one at a time: the bar is refused and the letters after it are still
    // taken.
    QTest::keyClicks(title, QStringLiteral("Te|xt"));
    QCOMPARE(title->text(), QStringLiteral("Text"));
    patterns->setFocus();
    QGuiApplication::clipboard()->setText(QStringLiteral("*.a|*.b"));
    QTest::keyClick(patterns, Qt::Key_V, Qt::ControlModifier);
    // A paste loses only the bar itself; the text on both sides of it stays and joins up.
    QCOMPARE(patterns->text(), QStringLiteral("*.a*.b"));
    box.onOkClicked();
    QCOMPARE(FilterRowsFromList(state_->FilterList)[0].Title, QStringLiteral("Text"));
    QCOMPARE(FilterRowsFromList(state_->FilterList)[0].Patterns, QStringLiteral("*.a*.b"));
  }

  void extensionSetFieldsHoldWhatIsStored() {
    ExtensionSetDialog box(*state_);
    box.show();
    QLineEdit* title = box.TitleField(0);
    QLineEdit* patterns = box.PatternsField(0);
    title->clear();
    patterns->clear();
    // Committed one by one as an input method does: 60 bytes typed, 24 characters kept.
    for (int i = 0; i < 30; ++i) {
      // Each commit is an event of its own, so the limit has to hold for text that arrives without
      // any key press.
      QInputMethodEvent commit;
      commit.setCommitString(QString(QChar(0x3042)));
      QCoreApplication::sendEvent(title, &commit);
    }
    // With the patterns empty, the title may use all 48 bytes that the two bars leave of 50. That
    // is 24 characters of two bytes; a 25th would make 50.
    QCOMPARE(title->text(), QString(24, QChar(0x3042)));
    // The half-width character takes one byte, so 20 * 2 + 1 = 41 and seven bytes are left for the
    // patterns.
    title->setText(QString(20, QChar(0x3042)) + QStringLiteral("ｱ"));  // 41 bytes
    patterns->setFocus();
    QGuiApplication::clipboard()->setText(QStringLiteral("*.txt;*.log"));
    QTest::keyClick(patterns, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(patterns->text(), QStringLiteral("*.txt;*"));  // 41 + 7 = 48
    // Typing inside keeps what follows the cursor.
    patterns->setCursorPosition(0);
    // The row is full at 48 bytes, so the key is refused; it must not push the last character out.
    QTest::keyClick(patterns, Qt::Key_X);
    QCOMPARE(patterns->text(), QStringLiteral("*.txt;*"));
    // Five bytes of patterns instead of seven free two bytes for the title, and "ab" fills the row
    // exactly: 43 + 5 = 48.
    patterns->setText(QStringLiteral("*.txt"));
    QTest::keyClicks(title, QStringLiteral("ab"));
    QCOMPARE(Cp932Bytes(title->text()) + Cp932Bytes(patterns->text()), kFilterRowBytes);
    box.onOkClicked();
    const FilterRows rows = FilterRowsFromList(state_->FilterList);
    // A full row comes back whole: 48 bytes of text and two bars are just the 50 that a piece may
    // have, so nothing is cut.
    QCOMPARE(rows[0].Title, title->text());
    QCOMPARE(rows[0].Patterns, QStringLiteral("*.txt"));
    // The half-width character counts 1, the full-width one 2 and the letter 1. That leaves 2 for
    // the emoji, which CP932 cannot hold and which is a surrogate pair in the QString.
    QCOMPARE(Cp932Bytes(QStringLiteral("ｱあa\U0001F600")), std::size_t(6));
  }

  // Both dialogs open in the middle of the screen, not over the window that opened them.
  void dialogsAreCentredOnTheScreen() {
    QWidget opener;
    // The opener sits near the corner of the screen, so a dialog centred over it would miss the
    // screen's centre by far.
    opener.setGeometry(10, 10, 200, 150);
    opener.show();
    const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
    OptionsDialog options(*state_, &opener);
    ExtensionSetDialog sets(*state_, &options);
    for (QDialog* dialog : {static_cast<QDialog*>(&options), static_cast<QDialog*>(&sets)}) {
      dialog->show();
      // The position is read only once the window is really up, since the window system may still
      // move it before that.
      QVERIFY(QTest::qWaitForWindowExposed(dialog));
      const QPoint offset = dialog->geometry().center() - centre;
      // Two pixels of play are allowed on each axis, and a failure shows the title of the dialog
      // it concerns.
      QVERIFY2(qAbs(offset.x()) <= 2 && qAbs(offset.y()) <= 2, qPrintable(dialog->windowTitle()));
    }
  }

  void extensionSetRefusesWhatCp932CannotHold() {
    ExtensionSetDialog box(*state_);
    box.show();
    // The four bytes are the UTF-8 form of U+1F600, the code point that the message must name.
    box.TitleField(0)->setText(QString::fromUtf8("Text \xF0\x9F\x98\x80"));
    box.onOkClicked();
    // A refused OK changes nothing: the list is still the default, the dialog stays open for
    // correction, and exactly one message is given.
    QCOMPARE(state_->FilterList, kDefaultFilterList);
    QVERIFY(box.isVisible());
    QCOMPARE(messages_.log.size(), size_t(1));
    QVERIFY(messages_.log[0].find("U+1F600") != std::string::npos);
  }

  void hintSwitch_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("captionBefore");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("captionAfter");
    QTest::newRow("on to off") << "on" << "ヒントを表示する" << "off" << "ヒントを表示しない";
    QTest::newRow("off to on") << "off" << "ヒントを表示しない" << "on" << "ヒントを表示する";
    // The values are compared with case: "ON" is not "on", so the button has no caption and a
    // click leaves the value alone.
    QTest::newRow("other values stay, without caption") << "ON" << "" << "ON" << "";
  }
  void hintSwitch() {
    QFETCH(QString, before);
    QFETCH(QString, captionBefore);
    QFETCH(QString, after);
    QFETCH(QString, captionAfter);
    // The value is set before the dialog is built, because the caption is checked before any
    // click.
    state_->HintSwitch = before;
    OptionsDialog box(*state_);
    box.show();
    QCOMPARE(box.hintButton()->text(), captionBefore);
    box.hintButton()->click();
    QCOMPARE(state_->HintSwitch, after);
    QCOMPARE(box.hintButton()->text(), captionAfter);
    // The pages are told once per click in all three data rows, even where the value did not
    // change.
    QCOMPARE(pages_.hintSwitchApplied, 1);
  }

  void editorRegistration() {
    OptionsDialog box(*state_);
    box.SetDialogs(&dialogs_);
    const QString editor = home_->filePath("my editor");
    // The file has to exist, because only an editor that is found on disk presets the next dialog.
    // An empty one is enough, and the unnamed QFile closes it at the end of the statement.
    QFile(editor).open(QIODevice::WriteOnly);

    dialogs_.files = {QString()};  // cancelled
    box.onEditorClicked();
    QCOMPARE(state_->RegisteredEditor, kNoEditor);
    QCOMPARE(dialogs_.requests[0].Title, QString("外部エディタの選択"));
    // With no editor registered the chooser starts in the user's home folder, with a closing "/"
    // and no file name.
    QCOMPARE(dialogs_.requests[0].Folder, QDir::homePath() + "/");
    QCOMPARE(dialogs_.requests[0].FileName, QString());

    dialogs_.files = {editor};
    box.onEditorClicked();
    QCOMPARE(state_->RegisteredEditor, editor);

    // A registered editor that exists presets its folder and name.
    dialogs_.files = {QString()};
    box.onEditorClicked();
    // Requests pile up over the clicks, so index 2 is the third one. The registered path is split
    // into folder and name, and this cancel also leaves the registration as it was.
    QCOMPARE(dialogs_.requests[2].Folder, home_->path());
    QCOMPARE(dialogs_.requests[2].FileName, QString("my editor"));
    QCOMPARE(state_->RegisteredEditor, editor);
  }

  void editorArgumentsBoxOffersPresetsAndTakesTypedTemplates() {
    // This template is deliberately none of the presets, so the box must show stored text that it
    // cannot find in its own list.
    state_->EditorArguments = QStringLiteral("--goto %f:%l");
    OptionsDialog box(*state_);
    QComboBox* args = box.editorArgumentsBox();
    // Opens on the stored template, even one that is no preset.
    QCOMPARE(args->currentText(), QString("--goto %f:%l"));
    QStringList presets;
    for (int i = 0; i < args->count(); ++i) presets << args->itemText(i);
    QCOMPARE(presets, QStringList({"%f", "+%l %f", "%f:%l", "-n%l %f", "--line %l %f"}));
    args->setCurrentIndex(1);
    QCOMPARE(state_->EditorArguments, QString("+%l %f"));
    // Setting the text stores it at once, without OK. Blanks alone are stored as "%f", but the box
    // still shows the two spaces.
    args->setEditText("  ");
    QCOMPARE(state_->EditorArguments, QString("%f"));  // nothing typed: the file alone
    QTest::keyClicks(args->lineEdit(), "-c %l");
    // The typed text is added behind the two spaces and stored untrimmed; no "%f" is added to a
    // template that lacks one.
    QCOMPARE(state_->EditorArguments, QString("  -c %l"));
  }

  void fontCancelWritesNothing() {
    OptionsDialog box(*state_);
    box.SetDialogs(&dialogs_);
    // An empty optional is the scripted Cancel. The settings file must not even be created by it.
    dialogs_.fonts = {std::nullopt};
    box.onFontClicked("MemoFont");
    QVERIFY(!QFile::exists(QString::fromStdString(state_->SettingsPath)));
  }

  void fontChosenIsAppliedAndWritten() {
    {
      SettingsFile settings(state_->SettingsPath);
      // Size 20 differs from the 14 chosen later, so the preset check can tell the stored size
      // from the new one.
      settings.WriteInteger("MemoFont", "Size", 20);
      settings.WriteInteger("MemoFont", "Color", 0x0000FF);  // red, 0x00BBGGRR
    }
    MemoPage memo(*state_);
    // As the frame records a page it opens.
    state_->MemoOpen = true;
    state_->Memo = &memo;
    OptionsDialog box(*state_);
    box.SetDialogs(&dialogs_);
    QFont chosen(FixedFontFamily());
    chosen.setPointSize(14);
    chosen.setBold(true);
    chosen.setUnderline(true);
    // The last field says that the colour was changed too; when it is false the stored colour is
    // kept, as fontColorKeptWhenNotChosen checks.
    dialogs_.fonts = {FontChoice{chosen, QColor(0, 128, 0), true}};
    box.onFontClicked("MemoFont");

    // The dialog started from what the section held.
    QCOMPARE(dialogs_.fontPresets.at(0).pointSize(), 20);
    // The open memo page takes the font and the colour at once, without being opened again.
    QCOMPARE(memo.memoEdit()->font().family(), FixedFontFamily());
    QCOMPARE(memo.memoEdit()->font().pointSize(), 14);
    QVERIFY(memo.memoEdit()->font().bold());
    QCOMPARE(memo.memoEdit()->palette().color(QPalette::Text), QColor(0, 128, 0));

    // The name goes through CP932 and back, as it does on its way through the file, so both sides
    // of the comparison are converted alike.
    const std::string family = Cp932FromQString(FixedFontFamily()).bytes;
    // QColor(0, 128, 0) stored as 0x00BBGGRR is 128 * 256 = 32768. Size and Color were in the
    // section already and keep their places with new values; the name and the style flags follow
    // after them.
    const QString expected = "[MemoFont]\r\nSize=14\r\nColor=32768\r\nName=" +
                             QStringFromCp932(family) +
                             "\r\nStyle_fsBold=1\r\nStyle_fsItalic=0\r\n"
                             "Style_fsUnderline=1\r\nStyle_fsStrikeOut=0\r\n";
    QCOMPARE(ReadAll(QString::fromStdString(state_->SettingsPath)), expected);
  }

  void fontColorKeptWhenNotChosen() {
    // A plain 0x00BBGGRR colour is not negative, so finding this number again shows that the entry
    // was not rewritten from the dialog's black.
    SettingsFile(state_->SettingsPath).WriteInteger("TextFont", "Color", -16777208);
    OptionsDialog box(*state_);
    box.SetDialogs(&dialogs_);
    dialogs_.fonts = {FontChoice{QFont(ProportionalFontFamily()), QColor(Qt::black), false}};
    box.onFontClicked("TextFont");
    QCOMPARE(SettingsFile(state_->SettingsPath).ReadInteger("TextFont", "Color", 0), -16777208);
  }

  void gridRowHeight() {
    // The expected heights fit the font size in pixels, fraction dropped, plus 2: 12 pt at 96 dpi
    // is 16 and gives 18, 9 pt is 12 and gives 14, and 10 pt at 120 dpi is 16.67 and gives 18.
    QCOMPARE(GridRowHeight(12, 96.0), 18);
    QCOMPARE(GridRowHeight(9, 96.0), 14);
    QCOMPARE(GridRowHeight(10, 120.0), 18);
  }

  void qtNameFilters() {
    // A title that names its own patterns shows them once.
    QCOMPARE(QtNameFilters(kDefaultFilterList),
             (QStringList{"ﾃｷｽﾄﾌｧﾌｨﾙ (*.txt)", "ﾛｸﾞﾌｧｲﾙ (*.log)", "その他(doc,ini) (*.doc *.ini)",
                          "すべてのﾌｧｲﾙ (*)"}));
    // "*.*" becomes "*", so files without a dot are shown as well, and a last title without
    // patterns is left out.
    QCOMPARE(QtNameFilters("Text|*.txt|All Files|*.*|Dangling"),
             (QStringList{"Text (*.txt)", "All Files (*)"}));
    // The patterns in the first title equal its own apart from case and separators, so they are
    // shown once. The second title would be empty without its brackets, and the third names other
    // patterns, so both keep theirs.
    QCOMPARE(QtNameFilters("Docs (*.DOC, *.ini)|*.doc;*.ini|(*.c)|*.c|Other (*.h)|*.c"),
             (QStringList{"Docs (*.doc *.ini)", "(*.c) (*.c)", "Other (*.h) (*.c)"}));
  }

  // The real font dialog: OK gives the font it was preset with, Cancel gives nothing.
  void systemFontDialog() {
    const QString dir = QDir(QCoreApplication::applicationDirPath()).filePath("grabs");
    QDir().mkpath(dir);
    QFont preset(FixedFontFamily());
    preset.setPointSize(14);
    bool grabbed = false;
    // ChooseFont does not return while its dialog is open, so the timer is set first and fires
    // inside the dialog's own event loop. The captured locals are still alive then.
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      grabbed = dialog->grab().save(dir + "/font-dialog.png");
      dialog->accept();
    });
    std::optional<FontChoice> choice = SystemDialogs().ChooseFont(nullptr, preset, Qt::red);
    QVERIFY(grabbed);
    QVERIFY(choice);
    QCOMPARE(choice->Font.family(), FixedFontFamily());
    QCOMPARE(choice->Font.pointSize(), 14);
    // OK without touching the colour must not report a change, or the caller would overwrite the
    // stored colour.
    QVERIFY(!choice->ColorChanged);
    QTimer::singleShot(0, [] {
      if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
    });
    QVERIFY(!SystemDialogs().ChooseFont(nullptr, preset, Qt::red));
  }

  // Enter is OK and Escape is Cancel for the whole font dialog, wherever the focus is in
  // the font lists; the lists never vanish on their own.
  void systemFontDialogKeys_data() {
    QTest::addColumn<int>("key");
    // The first two numbers are also the positions of the lists among the dialog's list views; 2
    // picks the size box.
    QTest::addColumn<int>("control");  // 0 family list, 1 style list, 2 size box
    QTest::addColumn<bool>("chosen");
    QTest::newRow("Enter in the family list") << int(Qt::Key_Return) << 0 << true;
    QTest::newRow("Enter in the size box") << int(Qt::Key_Enter) << 2 << true;
    QTest::newRow("Escape in the style list") << int(Qt::Key_Escape) << 1 << false;
    QTest::newRow("Escape in the size box") << int(Qt::Key_Escape) << 2 << false;
  }

  void systemFontDialogKeys() {
    QFETCH(int, key);
    QFETCH(int, control);
    QFETCH(bool, chosen);
    QFont preset(FixedFontFamily());
    preset.setPointSize(12);
    // Both flags are set from inside the dialog and checked after it has closed. listsShown starts
    // as false, so a dialog that was never reached fails the test.
    bool listsShown = false;
    bool stillOpenAfterKey = false;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      auto* fonts = dialog->findChild<QFontDialog*>();
      QList<QWidget*> targets;
      const QList<QListView*> lists = fonts->findChildren<QListView*>();
      QLineEdit* sizeBox = nullptr;
      // The size box is told from the other line edits by being visible and having a validator.
      for (QLineEdit* e : fonts->findChildren<QLineEdit*>())
        if (e->isVisible() && e->validator()) sizeBox = e;
      // value() gives a null pointer for a position that does not exist, so a missing list ends in
      // the reject below instead of a bad access.
      QWidget* target = control == 2 ? static_cast<QWidget*>(sizeBox) : lists.value(control);
      if (!target) return dialog->reject();
      // This is read before the key is sent, since the key may close the dialog. The three lists
      // are family, style and size.
      listsShown = fonts->isVisible() && lists.size() >= 3;
      target->setFocus();
      QTest::keyClick(target, Qt::Key(key));
      // Should the key have ended only the embedded part, the dialog is still up here.
      QTimer::singleShot(100, [&stillOpenAfterKey] {
        if (auto* open = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
          stillOpenAfterKey = true;
          open->reject();
        }
      });
    });
    std::optional<FontChoice> choice = SystemDialogs().ChooseFont(nullptr, preset, Qt::red);
    QVERIFY(listsShown);
    QVERIFY(!stillOpenAfterKey);
    // Enter must give a font and Escape none, whichever control had the focus.
    QCOMPARE(bool(choice), chosen);
    if (choice) QCOMPARE(choice->Font.family(), FixedFontFamily());
  }

  // Filters show each title once with its patterns, and the file dialogs are wide enough
  // for their columns.
  void systemFileDialog() {
    // The dialog keeps its state where no other run and not the user's own file reads it.
    QVERIFY(!QSettings(QSettings::UserScope, QStringLiteral("QtProject"))
                 .fileName()
                 .startsWith(QDir::homePath()));
    const QString dir = QDir(QCoreApplication::applicationDirPath()).filePath("grabs");
    QDir().mkpath(dir);
    // The folder needs at least one file: the column check below measures the texts of row 0.
    QFile listed(home_->filePath("listed.txt"));
    QVERIFY(listed.open(QIODevice::WriteOnly));
    listed.close();
    QStringList filters;
    int width = 0;
    bool columnsShownWhole = false;
    // The handler is set up before SaveFileName is called, because that call blocks until the
    // dialog is closed. What it finds is kept in the locals above and compared afterwards.
    test::OnNextModal([&](QWidget* w) {
      auto* dialog = qobject_cast<QFileDialog*>(w);
      if (!dialog) return;
      filters = dialog->nameFilters();
      width = dialog->width();
      // The folder is read in the background: wait for its file, then for the columns.
      auto* details = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
      QTRY_VERIFY(details && details->model()->rowCount(details->rootIndex()) > 0);
      const auto shownWhole = [&] {
        // Column 0 is left out; the check is for the three detail columns after it, whose text
        // must fit the width of the header section. A text still empty counts as not shown yet.
        for (int column = 1; column <= 3; ++column) {
          const QString text =
              details->model()->index(0, column, details->rootIndex()).data().toString();
          if (text.isEmpty() || details->header()->sectionSize(column) <
                                    details->fontMetrics().horizontalAdvance(text))
            return false;
        }
        return true;
      };
      // The columns are sized after the file's details arrive, later on a loaded machine.
      QDeadlineTimer deadline(5000);
      while (!(columnsShownWhole = shownWhole()) && !deadline.hasExpired()) QTest::qWait(20);
      dialog->grab().save(dir + "/save-as-dialog.png");
      dialog->reject();
    });
    FileDialogRequest request;
    request.Title = QStringLiteral("名前をつけて保存");
    request.Filters = QStringLiteral("ﾃｷｽﾄﾌｧｲﾙ(*.txt)|*.txt|すべてのﾌｧｲﾙ(*.*)|*.*");
    request.Folder = home_->path();
    // The handler rejects the dialog, and a cancelled dialog gives an empty name.
    QVERIFY(SystemDialogs().SaveFileName(nullptr, request).isEmpty());
    QCOMPARE(filters, (QStringList{"ﾃｷｽﾄﾌｧｲﾙ (*.txt)", "すべてのﾌｧｲﾙ (*)"}));
    const QSize room = QGuiApplication::primaryScreen()->availableGeometry().size();
    // 820 is the wanted width, but the dialog must not be wider than the room on the screen.
    QCOMPARE(width, std::min(820, room.width()));
    QVERIFY(columnsShownWhole);
  }

 private:
  // The state is built on run_ and points to the messages and pages, so it is declared after them
  // and is destroyed before them.
  RunState run_;
  test::ScriptedMessages messages_;
  test::ScriptedDialogs dialogs_;
  CountingPages pages_;
  std::unique_ptr<QTemporaryDir> home_;
  std::unique_ptr<ProgramState> state_;
};

QTEST_MAIN(OptionsTest)
#include "options_test.moc"
