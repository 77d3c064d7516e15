// How the File Select page looks with real folders and a filled selection list: at its first
// size and spread over 1280x720 and 1920x1080, in both modes, grabbed to PNGs (into
// $ZAKRISTA_SHOT_DIR when set) and checked for captions that do not fit their buttons.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include "LooksSupport.h"
#include "support/ScriptedMessages.h"
#include "ui/FileSelectPage.h"
#include "ui/QtText.h"

using namespace zk;

// Each data row builds a fresh page over the shared run_, fills its selection from two source
// folders, shows it, measures the visible buttons, then grabs both tabs. initTestCase must run
// first, since it sets the home variable and the folder the PNGs go to.
class FileSelectLooksTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir home_;
  QString shots_;
  RunState run_;
  test::ScriptedMessages messages_;

 private slots:
  void initTestCase() {
    qputenv("ZAKRISTA_HOME", home_.path().toUtf8());
    shots_ = test::ShotFolder(home_.path());
  }

  void page_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("folderMode");
    // A default QSize is invalid, so page() skips the resize and this row keeps the size the page
    // gives itself.
    QTest::newRow("first size, files") << QSize() << false;
    QTest::newRow("1280x720 files") << QSize(1280, 720) << false;
    QTest::newRow("1280x720 folders") << QSize(1280, 720) << true;
    QTest::newRow("1920x1080 files") << QSize(1920, 1080) << false;
  }
  void page() {
    QFETCH(QSize, size);
    QFETCH(bool, folderMode);
    ProgramState state(run_);
    state.Messages = &messages_;
    state.SettingsPath = PathFromQString(home_.filePath("zakrista.ini"));
    FileSelectPage page(state, false);
    const std::string samples = std::string(ZAKRISTA_SOURCE_DIR) + "/";
    QVERIFY(page.SetFolder(samples + "sample/"));
    if (folderMode) {
      page.onModeClicked();
      page.subFoldersBox->setChecked(true);
      page.onAddClicked();
      QVERIFY(page.SetFolder(samples + "sample/minutes/"));
      page.onAddClicked();
    } else {
      // Picks the last filter entry, whatever the number of entries; an empty box would give -1,
      // which means no choice.
      page.filterBox->setCurrentIndex(page.filterBox->count() - 1);
      page.onAllClicked();
      QVERIFY(page.SetFolder(samples + "ui/"));
      page.onAllClicked();
    }
    if (size.isValid()) page.resize(size);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QTest::qWait(50);
    for (QAbstractButton* b : page.findChildren<QAbstractButton*>()) {
      // isVisible() is false for buttons on a tab that is not showing, so only the current tab is
      // measured.
      if (!b->isVisible() || b->text().trimmed().isEmpty()) continue;
      // Push buttons need the bare text width plus 4 pixels, so a 60 pixel caption needs 64. Other
      // buttons use their size hint, which also counts a check box's indicator.
      const int need = qobject_cast<QPushButton*>(b)
                           ? b->fontMetrics().horizontalAdvance(b->text()) + 4
                           : b->sizeHint().width();
      QVERIFY2(need <= b->width(), qPrintable(b->text()));
      QVERIFY2(b->fontMetrics().height() <= b->height(), qPrintable(b->text()));
    }
    // Rows are a text line high, not the design's fixed 12 pixels.
    QVERIFY(page.selectionList->sizeHintForRow(0) >= page.selectionList->fontMetrics().height());
    // An empty list gives a row hint of -1, so the check above also fails when nothing was
    // selected.
    QVERIFY(page.fileList->count() > 0);
    // The row name becomes part of the file name, so "1280x720 files" gives
    // file-select-1280x720-files.
    const QString name = QString("file-select-%1").arg(QTest::currentDataTag()).replace(' ', '-');
    QVERIFY(page.grab().toImage().save(shots_ + "/" + name + ".png"));
    page.tabs->setCurrentIndex(1);
    QTest::qWait(20);
    QVERIFY(page.grab().toImage().save(shots_ + "/" + name + "-search.png"));
  }
};

QTEST_MAIN(FileSelectLooksTest)
#include "fileselect_looks_test.moc"
