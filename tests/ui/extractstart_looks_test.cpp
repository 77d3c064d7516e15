// How the Extract Start page looks in the frame with the sample tree handed over (file mode
// and folder mode, both tabs, the RCTEx colours) at 1280x720 and 1920x1080, grabbed to PNGs
// (into $ZAKRISTA_SHOT_DIR when set) and checked for what a user must be able to read.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include "support/ScriptedMessages.h"
#include "ui/ExtractStartPage.h"
#include "ui/MainFrame.h"
#include "ui/ProgramState.h"
#include "ui/QtText.h"
#include "LooksSupport.h"

ZK_USE_PAGE(P2Form)
ZK_USE_PAGE(P3Form)
ZK_USE_PAGE(P4Form)

using namespace zk;

// Grabs the page once per data row. Each row builds its own MainFrame over the shared run_, fills
// the frame's targets, opens the page through the start button, and checks both the widgets and
// the grabbed picture.
class ExtractStartLooksTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // A failure here makes Qt Test skip the data rows, so nothing runs without a temporary folder.
    QVERIFY(home_.isValid());
    qputenv("ZAKRISTA_HOME", home_.filePath("home").toUtf8());
    shots_ = test::ShotFolder(home_.path());
    test::UseProgramFont();
  }

  void page_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("folderMode");
    QTest::addColumn<bool>("divideTab");
    QTest::newRow("1280x720 files search") << QSize(1280, 720) << false << false;
    QTest::newRow("1280x720 folders divide") << QSize(1280, 720) << true << true;
    QTest::newRow("1920x1080 files search") << QSize(1920, 1080) << false << false;
    QTest::newRow("1920x1080 folders divide") << QSize(1920, 1080) << true << true;
  }
  void page() {
    QFETCH(QSize, size);
    QFETCH(bool, folderMode);
    QFETCH(bool, divideTab);
    // Declared before the frame, which holds a pointer to it, so it is destroyed after the frame.
    test::ScriptedMessages messages;
    MainFrame frame(run_, &messages, PathFromQString(home_.filePath("zakrista.ini")));
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QTest::qWait(20);
    frame.resize(size);
    // A window system may apply a resize later, so this handles events until the size arrives or
    // the wait times out.
    QTRY_COMPARE(frame.size(), size);

    const std::string sample = ZAKRISTA_SOURCE_DIR "/sample/";
    // A reference into the frame's own state; it is filled before the start button is clicked,
    // because the page takes its targets from there.
    StartTargets& t = frame.State().ExtractTargets;
    if (folderMode) {
      t.ModeCaption = kFolderModeCaption;
      t.Targets.Entries = {sample, sample + "minutes/"};
      t.SubfoldersVisible = true;
      t.SubfoldersChecked = true;
    } else {
      t.ModeCaption = kFileModeCaption;
      // entryList gives bare names, so the folder with its final slash is put before each one.
      for (QString name : QDir(QString::fromStdString(sample)).entryList(QDir::Files))
        t.Targets.Entries.push_back(sample + name.toStdString());
    }
    t.Targets.FilterMask = "*.txt";
    frame.startButton->click();
    auto* page = dynamic_cast<ExtractStartPage*>(frame.ActivePage());
    QVERIFY(page);
    page->keywordBox->setPlainText("見積\n単価");
    if (divideTab) {
      page->tabs->setCurrentIndex(1);
      page->rctexRadio->click();
    }
    // Lets pending layout and paint events finish before the grab.
    QApplication::processEvents();

    const QImage shot = frame.grab().toImage();
    const QString name = QStringLiteral("extractstart-%1x%2-%3.png")
                             .arg(size.width())
                             .arg(size.height())
                             .arg(folderMode ? "folders-divide" : "files-search");
    QVERIFY(shot.save(QDir(shots_).filePath(name)));

    // Every caption whole: no button, box or label is narrower than its text.
    for (QAbstractButton* b : page->findChildren<QAbstractButton*>()) {
      if (!b->isVisible() || b->text().isEmpty()) continue;
      // A caption 100 pixels wide needs 104 on a push button and 116 on a box or radio button,
      // which also draws an indicator.
      const int need = b->fontMetrics().horizontalAdvance(b->text()) +
                       (qobject_cast<QPushButton*>(b) ? 4 : 16);
      QVERIFY2(need <= b->width(), qPrintable(b->text()));
    }
    for (QLabel* l : page->findChildren<QLabel*>()) {
      if (!l->isVisible() || l->text().isEmpty()) continue;
      QVERIFY2(l->fontMetrics().horizontalAdvance(l->text()) <= l->contentsRect().width(),
               qPrintable(l->text()));
    }
    // The keyword box and the selection list show their texts.
    QPlainTextEdit* box = page->keywordBox;
    // The picture shows the whole frame, so the viewport's corner is mapped to frame coordinates.
    const QRect boxRect(box->viewport()->mapTo(&frame, QPoint(0, 0)), box->viewport()->size());
    // An empty box would show few colours; drawn text adds shades at its edges.
    QVERIFY(test::ColourCount(shot, boxRect) > 10);
    QListView* list = page->selectionList;
    // At 720 high the list must exceed 180 pixels, at 1080 it must exceed 270.
    QVERIFY(list->height() > size.height() / 4);
    const QRect rows(list->viewport()->mapTo(&frame, QPoint(0, 0)),
                     QSize(list->viewport()->width(), list->visualRect(list->model()->index(0, 0)).height() * 2));
    QVERIFY(test::ColourCount(shot, rows) > 10);
    // Folder entries have no file name, so the folder column takes the full header width.
    if (folderMode) QCOMPARE(page->selectionHeader->sectionSize(0), page->selectionHeader->width());
    QVERIFY(frame.close());
  }

 private:
  RunState run_;
  QTemporaryDir home_;
  QString shots_;
};

QTEST_MAIN(ExtractStartLooksTest)
#include "extractstart_looks_test.moc"
