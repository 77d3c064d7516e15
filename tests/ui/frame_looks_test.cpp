// How the frame, the About box, the help window and the progress box look: each is
// grabbed to a PNG (into $ZAKRISTA_SHOT_DIR when set) and checked for drawn Japanese text.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QMdiArea>
#include <QMenuBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <memory>

#include "support/ScriptedMessages.h"
#include "ui/AboutBox.h"
#include "ui/ExtensionSetDialog.h"
#include "ui/HelpWindow.h"
#include "ui/LookViewer.h"
#include "ui/MainFrame.h"
#include "ui/OptionsDialog.h"
#include "ui/ProgressBox.h"
#include "ui/QtText.h"
#include "LooksSupport.h"
#include "ui/QtTranslations.h"

// Shows each window, grabs it to an image file and checks the drawn result along with sizes and
// texts. The setup for the whole run fixes the home folder, the translations and the program font
// before any window exists. Each test then builds its own state, waits until the window is
// exposed, and passes the grab through Save, which also returns the image for counting colours. An
// area with too few colours counts as not drawn. Font lookup and the conversion of fonts and
// colours are checked without a window.
ZK_USE_PAGE(P4Form)

using namespace zk;

namespace {

// Every button and label of the window shows its whole text.
void CheckTextsFit(QWidget& window) {
  // Hidden buttons are skipped, as a layout may not have given them their size yet. The width
  // needs 6 pixels to spare for the button's edges: text 59 pixels wide needs a button of at least
  // 65.
  for (QPushButton* b : window.findChildren<QPushButton*>()) {
    if (!b->isVisible() || b->text().isEmpty()) continue;
    const int need = b->fontMetrics().horizontalAdvance(b->text());
    QVERIFY2(need + 6 <= b->width(), qPrintable(b->text()));
    QVERIFY2(b->fontMetrics().height() <= b->height(), qPrintable(b->text()));
  }
  for (QLabel* l : window.findChildren<QLabel*>()) {
    // The text of a rich-text label contains its tags, so measuring it would give too large a
    // width.
    if (!l->isVisible() || l->text().isEmpty() || l->textFormat() == Qt::RichText) continue;
    QVERIFY2(l->fontMetrics().horizontalAdvance(l->text()) <= l->width(), qPrintable(l->text()));
  }
}

}  // namespace

// Unlike a fixture with init, one temporary home serves all tests here, so settings written by one
// are visible to the next.
class FrameLooksTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir home_;
  QString shots_;

  QImage Save(QWidget& w, const QString& name) {
    // Renders the widget itself and does not copy the screen, so windows lying on top do no harm.
    QImage image = w.grab().toImage();
    // The run under a Japanese locale keeps its own grabs.
    const bool japanese = QLocale::system().language() == QLocale::Japanese;
    // "about" becomes about.png, or about-ja.png under a Japanese locale. The result of saving is
    // not checked; the tests judge the returned image.
    image.save(shots_ + "/" + name + (japanese ? "-ja" : "") + ".png");
    return image;
  }

 private slots:
  void initTestCase() {
    // Runs once, before the first window, since fonts and translations must be in place when the
    // windows build their texts.
    qputenv("ZAKRISTA_HOME", home_.path().toUtf8());
    shots_ = test::ShotFolder(home_.path());
    InstallQtTranslations(QLocale::system());
    test::UseProgramFont();
  }

  // Run under C and under ja_JP.UTF-8 (where Qt lists the IPA faces by their Japanese names).
  void japaneseFontsAreFound() {
    // A Japanese face with kana and kanji, not a Latin fallback, spelled as Qt lists it.
    const QStringList families = QFontDatabase::families();
    for (const QString& family : {ProportionalFontFamily(), FixedFontFamily()}) {
      // The braces matter: with parentheses this line would declare a function instead of a
      // QFontMetrics.
      QFontMetrics m{QFont(family)};
      // One kana and one kanji, since a face may have the first without the second.
      QVERIFY2(m.inFont(QChar(0x30B6)) && m.inFont(QChar(0x691C)), qPrintable(family));
      QVERIFY2(families.contains(family), qPrintable(family));
    }
    // A face stored under either locale's name is the same installed face.
    const std::pair<QString, QString> names[] = {
        {QStringLiteral("IPAPGothic"), QStringLiteral("IPA Pゴシック")},
        {QStringLiteral("IPAGothic"), QStringLiteral("IPAゴシック")},
    };
    for (const auto& [english, japanese] : names) {
      const QString installed = InstalledFamily(english);
      QVERIFY2(families.contains(installed), qPrintable(english));
      // Both spellings have to lead to the same name, whichever of the two Qt lists under the
      // current locale.
      QCOMPARE(InstalledFamily(japanese), installed);
      QCOMPARE(InstalledFamilyOr(japanese, QStringLiteral("x")), installed);
    }
    for (const QString& missing : {QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("Sans Serif"),
                                   QString()}) {
      // An unknown face and an empty name both give an empty string, not a substitute; choosing
      // one is left to the caller.
      QCOMPARE(InstalledFamily(missing), QString());
    }
  }

  void scratchFontAtTheQtEdge() {
    FontDescription d;  // "ＭＳ Ｐゴシック", 9 points: not installed here
    d.bold = true;
    d.strikeOut = true;
    QFont f = QFontFromDescription(d);
    // A face that is not installed is replaced by the program's proportional one, while size and
    // style are kept.
    QCOMPARE(f.family(), ProportionalFontFamily());
    QCOMPARE(f.pointSize(), 9);
    QVERIFY(f.bold() && !f.italic() && !f.underline() && f.strikeOut());
    // The description holds its name as CP932 bytes. This name stands for a fixed-width face, so
    // the substitute must be the fixed one.
    d.name = "\x82\x6C\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4E";  // "ＭＳ ゴシック"
    QCOMPARE(QFontFromDescription(d).family(), FixedFontFamily());

    QFont chosen(FixedFontFamily());
    chosen.setPointSize(14);
    chosen.setItalic(true);
    d.color = 0x0000FF;
    // Overwrites all style marks, so bold and strike-out set above must be gone afterwards.
    SetDescriptionFromQFont(chosen, d);
    QCOMPARE(QStringFromCp932(d.name), FixedFontFamily());
    QCOMPARE(d.size, 14);
    QVERIFY(d.italic && !d.bold && !d.strikeOut);
    QCOMPARE(d.color, 0x0000FF);  // the colour is chosen apart

    // The lowest byte is red: 0x00336699 gives red 0x99, green 0x66 and blue 0x33.
    QCOMPARE(QColorFromValue(0x00336699), QColor(0x99, 0x66, 0x33));
    QCOMPARE(ValueFromQColor(QColor(0x99, 0x66, 0x33)), 0x00336699);
    // A negative value is not split into bytes but looked up in the palette.
    QCOMPARE(QColorFromValue(-2147483640), QApplication::palette().color(QPalette::WindowText));
  }

  void frameWithBackdropAndWithTheMemoPage() {
    RunState run;
    test::ScriptedMessages messages;
    MainFrame frame(run, &messages, (home_.path() + "/zakrista.ini").toStdString());
    frame.resize(646, 486);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QImage backdrop = Save(frame, "frame-backdrop");
    QVERIFY(!backdrop.isNull());
    // The backdrop's geometry counts from its parent, while the grab counts from the frame. Taking
    // off its own position and adding the mapped one gives the same rectangle in frame
    // coordinates.
    const QRect centre = frame.backdrop->geometry().translated(
        frame.backdrop->mapTo(&frame, QPoint(0, 0)) - frame.backdrop->pos());
    // A plain filled area would have one or a few colours; more than 20 shows that the picture was
    // painted.
    QVERIFY(test::ColourCount(backdrop, centre) > 20);

    ChildPage* memo = frame.OpenPage("P4Form", true);
    QVERIFY(memo);
    QVERIFY(frame.State().MemoOpen);
    // Gives the event loop time to lay out and paint the memo page before the grab.
    QTest::qWait(50);
    QImage withMemo = Save(frame, "frame-memo");
    QVERIFY(!withMemo.isNull());
    QCOMPARE(frame.menuBar()->actions().size() >= 5, true);
    frame.statusBar()->showMessage(QStringLiteral("　簡易エディタページを開きます。"));
    Save(frame, "frame-memo-hint");
  }

  void aboutBox() {
    AboutBox box;
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QImage image = Save(box, "about");
    QStringList texts;
    // The texts are compared whole, so the two blanks after the version number count.
    for (QLabel* l : box.findChildren<QLabel*>()) texts << l->text();
    QVERIFY(texts.contains(QStringLiteral("ザクリス！　Vornel Quabbing Tool")));
    QVERIFY(texts.contains(QStringLiteral("Version 2.34  ")));
    QVERIFY(texts.contains(QStringLiteral("for Win95")));
    auto* name = box.findChild<QLabel*>("ProductName");
    // Smooth edges of drawn letters bring many shades, so the count tells text from an empty area.
    QVERIFY(test::ColourCount(image, name->geometry()) > 10);
  }

  void helpWindow() {
    HelpWindow help;
    help.ShowContents();
    QVERIFY(QTest::qWaitForWindowExposed(&help));
    // Searches the text as rendered, so markup in the help pages does not get in the way.
    QVERIFY(help.Browser()->toPlainText().contains(QStringLiteral("RCTEx")));
    QVERIFY(help.Browser()->toPlainText().contains(QStringLiteral("[u][l3]")));
    Save(help, "help");
  }

  void optionsAndExtensionSetDialogs() {
    RunState run;
    // The dialogs need only a state, so no frame is built and the values are the built-in ones.
    ProgramState state(run);
    OptionsDialog options(state);
    options.show();
    QVERIFY(QTest::qWaitForWindowExposed(&options));
    QImage image = Save(options, "options");
    // Comes after the window is exposed, because hidden widgets are skipped and would pass
    // unchecked.
    CheckTextsFit(options);
    // One row taller than the design's 152 x 216: the editor's argument box under its button.
    QCOMPARE(options.size(), QSize(152, 243));
    QCOMPARE(options.findChild<QComboBox*>("editorArgumentsBox")->size(), QSize(137, 20));
    QCOMPARE(options.findChild<QPushButton*>("extensionSetButton")->size(), QSize(137, 20));
    QCOMPARE(options.findChild<QPushButton*>("closeButton")->size(), QSize(65, 20));
    auto* fonts = options.findChild<QPushButton*>("dataFontButton");
    QVERIFY(test::ColourCount(image, fonts->geometry()) > 10);

    ExtensionSetDialog sets(state);
    sets.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sets));
    Save(sets, "extension-sets");
    CheckTextsFit(sets);
    QCOMPARE(sets.size(), QSize(277, 296));
    QCOMPARE(sets.TitleField(0)->width(), 121);
    QCOMPARE(sets.PatternsField(0)->width(), 201);
    // The first default title, in half-width kana, which keeps it short enough for the narrow
    // field.
    QCOMPARE(sets.TitleField(0)->text(), QStringLiteral("ﾃｷｽﾄﾌｧﾌｨﾙ(*.txt)"));
    QVERIFY(sets.PatternsField(2)->isVisible());
  }

  void lookViewer() {
    RunState run;
    ProgramState state(run);
    LookViewer* look = ShowLookViewer(state, QRect(20, 20, 500, 448), 150);
    QVERIFY(look);
    QStringList lines;
    for (int i = 1; i <= 40; ++i) {
      // Each line carries its number and is long, so the grab shows both the order and how long
      // lines are drawn.
      lines << QStringLiteral("%1行目　ザクリスの検索対象テキスト、とても長い一行がここで続きます。").arg(i);
    }
    look->SetLines(lines);
    QVERIFY(QTest::qWaitForWindowExposed(look));
    QImage image = Save(*look, "look");
    CheckTextsFit(*look);
    QVERIFY(test::ColourCount(image, look->textArea()->geometry()) > 10);
    look->onCloseClicked();
    // Lets the event loop finish the closing before the flag is read; the viewer pointer is not
    // used after this.
    QTest::qWait(20);
    QVERIFY(!state.LookOpen);
  }

  void progressBox() {
    RunState run;
    // Serves only as the parent with a known size and is never shown itself.
    QWidget frame;
    frame.resize(400, 300);
    ProgressBox box(run, &frame);
    box.ShowBox("抽出中です。", true);
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QImage image = Save(box, "indicate");
    // The limit is lower than for the other windows, as the message area holds just one short
    // text.
    QVERIFY(test::ColourCount(image, box.messageLabel->geometry()) > 5);
  }
};

QTEST_MAIN(FrameLooksTest)
#include "frame_looks_test.moc"
