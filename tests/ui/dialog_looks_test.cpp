// How the Data View page's dialogs look: each is grabbed to a PNG (into $ZAKRISTA_SHOT_DIR
// when set) and checked for texts that do not fit their controls.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QTest>

#include "LooksSupport.h"
#include "addressdata/AddressFile.h"
#include "addressdata/AddressList.h"
#include "support/ScriptedMessages.h"
#include "ui/AndSearchDialog.h"
#include "ui/FolderSelectorDialog.h"
#include "ui/LoadSaveDialog.h"
#include "ui/PathCorrectionDialog.h"

using namespace zk;

namespace {

// Every visible button, check box and label shows its whole text.
void CheckTextsFit(QWidget& window) {
  // Text widths depend on the font in use and the laid-out size, so this runs on a shown window. A
  // failed check returns from this function only: the test is marked failed, but Shoot goes on and
  // still saves the picture.
  for (QAbstractButton* b : window.findChildren<QAbstractButton*>()) {
    if (!b->isVisible() || b->text().isEmpty()) continue;
    // A push button needs its text and a margin; a check box also its indicator.
    const int need = qobject_cast<QPushButton*>(b)
                         ? b->fontMetrics().horizontalAdvance(b->text()) + 6
                         : b->sizeHint().width();
    // For a push button whose text is 50 pixels wide, need is 56; other buttons are measured by
    // their size hint, which includes the indicator.
    QVERIFY2(need <= b->width(), qPrintable(b->text()));
    QVERIFY2(b->fontMetrics().height() <= b->height(), qPrintable(b->text()));
  }
  for (QLabel* l : window.findChildren<QLabel*>()) {
    if (!l->isVisible() || l->text().isEmpty()) continue;
    // A label's size hint covers its line breaks and margins, so text of several lines is checked
    // in both directions.
    QVERIFY2(l->sizeHint().width() <= l->width(), qPrintable(l->text()));
    QVERIFY2(l->sizeHint().height() <= l->height(), qPrintable(l->text()));
  }
}

}  // namespace

// Grabs and checks one dialog per slot. Each slot builds a new ProgramState over the shared run_,
// points it at the shared messages_, and passes its dialog to Shoot, which shows, checks and saves
// it.
class DialogLooksTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir home_;
  QString shots_;
  RunState run_;
  test::ScriptedMessages messages_;

  void Shoot(QWidget& w, const QString& name) {
    w.show();
    // Hidden controls are skipped by the check, so without a shown window nothing would be
    // measured.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    CheckTextsFit(w);
    QVERIFY(w.grab().toImage().save(shots_ + "/" + name + ".png"));
  }

 private slots:
  // Runs once before the other slots, so the home folder and the font are set before the first
  // dialog is built and measured.
  void initTestCase() {
    qputenv("ZAKRISTA_HOME", home_.path().toUtf8());
    shots_ = test::ShotFolder(home_.path());
    test::UseProgramFont();
  }

  void folderSelector() {
    ProgramState state(run_);
    state.Messages = &messages_;
    FolderSelectorDialog dialog(state, FolderPurpose::AdrCor, QStringLiteral("/usr/share"));
    Shoot(dialog, QStringLiteral("folder-selector"));
  }

  void pathCorrection() {
    ProgramState state(run_);
    state.Messages = &messages_;
    AddressList list;
    PathCorrectionDialog dialog(state, list);
    Shoot(dialog, QStringLiteral("path-correction"));
  }

  void loadSave_data() {
    QTest::addColumn<int>("mode");
    // The mode travels as an int, and the row name becomes the picture's name: this row gives
    // load-save-load.png.
    QTest::newRow("load-save-load") << int(LoadSaveMode::AddressDataLoad);
    QTest::newRow("load-save-save") << int(LoadSaveMode::AddressDataSaveAs);
    QTest::newRow("load-save-text") << int(LoadSaveMode::TextDataSave);
    QTest::newRow("load-save-open") << int(LoadSaveMode::TextFileOpen);
  }
  void loadSave() {
    QFETCH(int, mode);
    ProgramState state(run_);
    state.Messages = &messages_;
    state.SettingsPath = (home_.path() + "/looks.ini").toStdString();
    AddressList list;
    list.Store(1, MakeTitleRecord("A title"));
    // Files with titles, so that the list shows both columns.
    const QString folder = home_.path() + "/samples";
    QDir().mkpath(folder);
    // Writes list1.zkr to list3.zkr, anew for each row.
    for (int i = 1; i <= 3; ++i) {
      AddressList sample;
      sample.Store(1, MakeTitleRecord("\x83\x5E\x83\x43\x83\x67\x83\x8B " + std::to_string(i)));
      WriteAddressFile(sample, (folder + QStringLiteral("/list%1.zkr").arg(i)).toStdString(),
                       AddressWriteMode::Rewrite, TitleSource::FromList());
    }
    LoadSaveDialog dialog(state, list, LoadSaveMode(mode));
    dialog.SetFolder(folder.toStdString());
    // topLevelItem(0) is null for an empty list, so an item is activated only when the folder gave
    // one.
    if (dialog.FileList()->topLevelItemCount() > 0)
      dialog.onFileActivated(dialog.FileList()->topLevelItem(0));
    Shoot(dialog, QString::fromLatin1(QTest::currentDataTag()));
  }

  void andSearch() {
    ProgramState state(run_);
    state.Messages = &messages_;
    AddressList list;
    AndSearchDialog dialog(state, list);
    dialog.RangeButton()->click();  // the longer caption must fit too
    Shoot(dialog, QStringLiteral("and-search"));
  }
};

QTEST_MAIN(DialogLooksTest)
#include "dialog_looks_test.moc"
