// How the Data View page looks in the frame with a list made by an extraction over the sample
// tree: both layouts at 1280x720 and 1920x1080, grabbed to PNGs (into $ZAKRISTA_SHOT_DIR when
// set) and checked for what a user must be able to read.
#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "support/ScriptedMessages.h"
#include "ui/ContextTextEdit.h"
#include "ui/DataViewPage.h"
#include "ui/DataViewPanel.h"
#include "ui/DataViewWorkArea.h"
#include "ui/MainFrame.h"
#include "ui/ProgramState.h"
#include "ui/QtText.h"
#include "LooksSupport.h"

ZK_USE_PAGE(P3Form)
ZK_USE_PAGE(P4Form)

using namespace zk;

class DataViewLooksTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(home_.isValid());
    qputenv("ZAKRISTA_HOME", home_.filePath("home").toUtf8());
    shots_ = test::ShotFolder(home_.path());
    test::UseProgramFont();
    list_ = home_.filePath("sample.zkr");
    QProcess cli;
    cli.start(QStringLiteral(ZAKRISTA_CLI),
              {"extract", "--mode", "D+", "-k", "見積", "-k", "単価", "-B", "2", "-A", "3", "-o",
               list_, QStringLiteral(ZAKRISTA_SOURCE_DIR "/sample")});
    QVERIFY(cli.waitForFinished(30000));
    QCOMPARE(cli.exitCode(), 0);
  }

  void page_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("stacked");
    QTest::newRow("1280x720 stacked") << QSize(1280, 720) << true;
    QTest::newRow("1280x720 side by side") << QSize(1280, 720) << false;
    QTest::newRow("1920x1080 stacked") << QSize(1920, 1080) << true;
    QTest::newRow("1920x1080 side by side") << QSize(1920, 1080) << false;
  }
  void page() {
    QFETCH(QSize, size);
    QFETCH(bool, stacked);
    test::ScriptedMessages messages;
    MainFrame frame(run_, &messages, PathFromQString(home_.filePath("zakrista.ini")));
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QTest::qWait(20);  // the frame's own size from the settings comes first
    frame.resize(size);
    QTRY_COMPARE(frame.size(), size);
    frame.dataButton->click();
    auto* page = dynamic_cast<DataViewPage*>(frame.ActivePage());
    QVERIFY(page);
    QVERIFY(page->LoadAddressFiles({PathFromQString(list_)}));
    // The page's menus stand in the frame's menu bar, its file menu in place of the frame's.
    QStringList bar;
    for (QAction* a : frame.menuBar()->actions()) bar << a->text();
    QCOMPARE(bar.mid(0, 4), (QStringList{"ﾌｧｲﾙ(&F)", "編集(&E)", "ﾃﾞｰﾀ (&D)", "to Memo(&M)"}));
    if (page->WorkArea()->Stacked() != stacked) page->SwitchLayout();
    QCOMPARE(page->WorkArea()->Stacked(), stacked);
    page->MoveBorder(true);
    QTest::keyClick(page->Grid(), Qt::Key_W);
    QTest::keyClick(page->Grid(), Qt::Key_E);
    QTest::keyClick(page->Grid(), Qt::Key_X);
    QApplication::processEvents();

    const QImage shot = frame.grab().toImage();
    const QString name = QStringLiteral("dataview-%1x%2-%3.png")
                             .arg(size.width())
                             .arg(size.height())
                             .arg(stacked ? "stacked" : "side");
    QVERIFY(shot.save(QDir(shots_).filePath(name)));

    // The grid shows its rows, the text area the context, the panel every caption whole.
    QTableView* grid = page->Grid();
    const QRect gridRows(grid->viewport()->mapTo(&frame, QPoint(0, 0)), grid->viewport()->size());
    QVERIFY(test::ColourCount(shot, gridRows) > 20);
    ContextTextEdit* text = page->TextArea();
    QVERIFY(text->LineCount() >= 3);
    const QRect textRect(text->viewport()->mapTo(&frame, QPoint(0, 0)), text->viewport()->size());
    QVERIFY(test::ColourCount(shot, textRect) > 20);
    QVERIFY(grid->horizontalHeader()->sectionSize(3) > 100);
    QVERIFY(grid->horizontalHeader()->sectionSize(5) >= grid->fontMetrics().horizontalAdvance("0104") + 4);
    for (QPushButton* b : page->Panel()->findChildren<QPushButton*>()) {
      if (!b->isVisible() || b->text().isEmpty()) continue;
      QVERIFY2(b->fontMetrics().horizontalAdvance(b->text()) + 4 <= b->width(), qPrintable(b->text()));
      QVERIFY2(b->geometry().bottom() < page->Panel()->height(), qPrintable(b->text()));
    }
    QVERIFY(frame.close());
  }

 private:
  RunState run_;
  QTemporaryDir home_;
  QString shots_;
  QString list_;
};

QTEST_MAIN(DataViewLooksTest)
#include "dataview_looks_test.moc"
