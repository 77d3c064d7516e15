// Extract Start page: the speed rules, the tab and mode switches, the keyword box and its
// histories, the selection list, an extraction and a division from the page over a small
// CP932 tree (compared with zakrista-cli), the refusals, the close during a run and the
// row limit.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "addressdata/AddressFile.h"
#include "engine/Extraction.h"
#include "settings/SettingsFile.h"
#include "support/ScriptedMessages.h"
#include "ui/ModalScript.h"
#include "ui/AddressTableModel.h"
#include "ui/ContextTextEdit.h"
#include "ui/DataViewPage.h"
#include "ui/DataViewPanel.h"
#include "ui/ExtractStartPage.h"
#include "ui/FileSelectPage.h"
#include "ui/FolderSelectorDialog.h"
#include "ui/MainFrame.h"
#include "ui/MemoPage.h"
#include "ui/ProgressBox.h"
#include "settings/QuickStore.h"
#include "ui/QtText.h"
#include "ui/SelectionListDelegate.h"

ZK_USE_PAGE(P2Form)
ZK_USE_PAGE(P3Form)
ZK_USE_PAGE(P4Form)

using namespace zk;

namespace {

void WriteBytes(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  QCOMPARE(f.write(bytes), bytes.size());
}

QByteArray ReadBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Runs zakrista-cli with the arguments; its standard error goes to `err`.
int RunCli(const QStringList& args, QByteArray* err = nullptr) {
  QProcess cli;
  cli.start(QStringLiteral(ZAKRISTA_CLI), args);
  if (!cli.waitForFinished(60000)) return -1;
  if (err) *err = cli.readAllStandardError();
  return cli.exitCode();
}

}  // namespace

class ExtractStartTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    qputenv("ZAKRISTA_HOME", dir_->filePath("home").toUtf8());
    QDir().mkpath(dir_->filePath("home"));
    messages_ = {};
    run_.SetCurrentSearchFile({});
    run_.CancelRequested = false;
    settings_ = PathFromQString(dir_->filePath("home/zakrista.ini"));
  }
  void cleanup() {
    frame_.reset();
    dir_.reset();
  }

  // ---- speed ------------------------------------------------------------------------------

  void speedNormalisation_data() {
    QTest::addColumn<bool>("stop");
    QTest::addColumn<int>("speed");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("written");
    QTest::newRow("Max") << false << 1000 << "Max" << 1000;
    QTest::newRow("med") << false << 200 << "med" << 200;
    QTest::newRow("min") << false << 20 << "min" << 20;
    QTest::newRow("another interval becomes Max") << false << 500 << "Max" << 1000;
    QTest::newRow("Stop set becomes Max") << true << 20 << "Max" << 1000;
  }
  void speedNormalisation() {
    QFETCH(bool, stop);
    QFETCH(int, speed);
    QFETCH(QString, label);
    QFETCH(int, written);
    {
      SettingsFile file(settings_);
      file.WriteBool("P1", "Stop", stop);
      file.WriteInteger("P1", "Speed", speed);
    }
    ExtractStartPage* page = OpenPage();
    QCOMPARE(page->speedLabel->text(), label);
    QVERIFY(frame_->ClosePage(page));
    SettingsFile file(settings_);
    QCOMPARE(file.ReadInteger("P1", "Speed", -1), written);
    QCOMPARE(file.ReadBool("P1", "Stop", true), false);
  }

  void speedButtonCycles() {
    ExtractStartPage* page = OpenPage();
    page->speedLabel->setText("Max");
    QStringList seen;
    for (int i = 0; i < 3; ++i) {
      page->speedButton->click();
      seen << page->speedLabel->text();
    }
    QCOMPARE(seen, QStringList({"med", "min", "Max"}));
    page->speedLabel->setText("odd");
    page->speedButton->click();
    QCOMPARE(page->speedLabel->text(), QString("Max"));
  }

  // ---- tabs and modes ---------------------------------------------------------------------

  void tabSwitch() {
    ExtractStartPage* page = OpenPage();
    QVERIFY(page->extractButton->isVisible() && page->extractButton->isEnabled());
    QVERIFY(page->extractButton->isDefault());
    QVERIFY(!page->divideButton->isVisible());
    page->sameRadio->setChecked(true);

    page->tabs->setCurrentIndex(1);
    QVERIFY(page->ulBox->isChecked() && page->zhBox->isChecked());
    QVERIFY(page->divideButton->isVisible() && page->divideButton->isEnabled());
    QVERIFY(page->divideButton->isDefault() && !page->extractButton->isDefault());
    QVERIFY(!page->extractButton->isVisible() && !page->extractButton->isEnabled());
    // Each command does nothing on the other tab.
    page->onExtractClicked();
    QVERIFY(!frame_->State().DataViewOpen);
    QCOMPARE(messages_.Text(), std::string());

    page->tabs->setCurrentIndex(0);
    QVERIFY(!page->ulBox->isChecked() && !page->zhBox->isChecked());
    QCOMPARE(page->Position(), MatchPosition::Include);
    QVERIFY(page->extractButton->isDefault() && !page->divideButton->isVisible());
    page->onDivideClicked();
    QCOMPARE(messages_.Text(), std::string());
  }

  void modeSwitch() {
    ExtractStartPage* page = OpenPage();
    page->ulBox->setChecked(true);
    page->spBox->setChecked(true);
    page->topRadio->setChecked(true);
    const QColor normalColour = page->buttonPanel->palette().color(QPalette::Window);

    page->rctexRadio->click();
    QCOMPARE(page->Mode(), SearchMode::RCTEx);
    for (QWidget* w : std::initializer_list<QWidget*>{page->ulBox, page->zhBox, page->spBox,
                                                     page->positionGroup})
      QVERIFY(!w->isEnabled());
    QVERIFY(page->ulBox->isChecked() && page->spBox->isChecked());
    QCOMPARE(page->buttonPanel->palette().color(QPalette::Window), QColor(0, 255, 0));
    QVERIFY(page->rctexHistory->isVisible() && !page->normalHistory->isVisible());
    QCOMPARE(page->extractButton->text(), QString("RCTEx Extract"));
    QCOMPARE(page->divideButton->text(), QString("RCTEx Divide"));
    QVERIFY(page->extractButton->font().bold());
    QCOMPARE(QApplication::focusWidget(), page->keywordBox);

    page->normalRadio->click();
    QVERIFY(page->ulBox->isEnabled() && page->positionGroup->isEnabled());
    QVERIFY(page->ulBox->isChecked() && page->spBox->isChecked());
    QCOMPARE(page->Position(), MatchPosition::Top);
    QCOMPARE(page->buttonPanel->palette().color(QPalette::Window), normalColour);
    QVERIFY(!page->rctexHistory->isVisible() && page->normalHistory->isVisible());
    QCOMPARE(page->extractButton->text(), QString("Extract"));
    QVERIFY(!page->divideButton->font().bold());
  }

  // ---- keyword box and histories ----------------------------------------------------------

  void keywordLines_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("empty box: no line") << "" << QStringList();
    QTest::newRow("final line break adds no keyword") << "a\n" << QStringList({"a"});
    QTest::newRow("empty line between stays") << "a\n\nb" << QStringList({"a", "", "b"});
    QTest::newRow("a lone line break is one empty line") << "\n" << QStringList({""});
    QTest::newRow("CR LF and CR end lines") << "a\r\nb\rc\r\n" << QStringList({"a", "b", "c"});
  }
  void keywordLines() {
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QCOMPARE(KeywordLines(text), lines);
  }

  void historyPicks() {
    {
      SettingsFile file(settings_);
      file.WriteString("KeyWord", "1", "\x8c\xa9\x90\xcf");  // 見積
      file.WriteString("KeyWord", "2", "");                  // skipped
      file.WriteString("KeyWord", "3", "beta");
    }
    ExtractStartPage* page = OpenPage();
    QCOMPARE(page->normalHistory->count(), 2);
    QCOMPARE(page->normalHistory->itemText(0), QString("見積"));
    Choose(page->normalHistory, 1);
    Choose(page->normalHistory, 1);
    QCOMPARE(page->keywordBox->toPlainText(), QString("beta\nbeta"));
    // A box ending with a line break gets the entry on that line, no empty line between.
    page->keywordBox->setPlainText("x\n");
    Choose(page->normalHistory, 0);
    QCOMPARE(page->keywordBox->toPlainText(), QString("x\n見積"));
    // The wheel over the list chooses nothing.
    QWheelEvent wheel(QPointF(5, 5), page->normalHistory->mapToGlobal(QPointF(5, 5)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(page->normalHistory, &wheel);
    QCOMPARE(page->keywordBox->toPlainText(), QString("x\n見積"));
    page->clearButton->click();
    QCOMPARE(page->keywordBox->toPlainText(), QString());
    QCOMPARE(QApplication::focusWidget(), page->keywordBox);
  }

  // 25 entries, a run with two new keywords and one present in other letter case: the new
  // ones go on top, the two oldest drop out. Keys above a history's count keep their values.
  void historyAfterARun() {
    MakeTree();
    {
      SettingsFile file(settings_);
      for (int i = 1; i <= 25; ++i)
        file.WriteString("KeyWord", std::to_string(i), "old" + std::to_string(i));
      file.WriteString("KeyWord", "26", "beyond");
      file.WriteString("RCTExKeyWord", "1", "r1");
      file.WriteString("RCTExKeyWord", "3", "r3");
    }
    ExtractStartPage* page = OpenPage();
    ChooseFolder(page, true);
    page->keywordBox->setPlainText("needle\nOLD7\nkanji");
    page->extractButton->click();
    const std::vector<std::string>& e = page->Histories().Normal.Entries();
    QCOMPARE(e.size(), size_t(25));
    QCOMPARE(e[0], std::string("kanji"));
    QCOMPARE(e[1], std::string("needle"));
    QCOMPARE(e[2], std::string("old1"));
    QCOMPARE(e[24], std::string("old23"));
    QCOMPARE(page->normalHistory->itemText(0), QString("kanji"));
    QCOMPARE(page->rctexHistory->count(), 2);
    QVERIFY(frame_->ClosePage(page));
    SettingsFile file(settings_);
    QCOMPARE(file.ReadString("KeyWord", "1", ""), std::string("kanji"));
    QCOMPARE(file.ReadString("KeyWord", "25", ""), std::string("old23"));
    QCOMPARE(file.ReadString("KeyWord", "26", ""), std::string("beyond"));
    QCOMPARE(file.ReadString("RCTExKeyWord", "2", ""), std::string("r3"));
    QCOMPARE(file.ReadString("RCTExKeyWord", "3", ""), std::string("r3"));
  }

  void saveWritesTheCounts() {
    ExtractStartPage* page = OpenPage();
    QCOMPARE(page->beforeSpin->value(), 3);
    QCOMPARE(page->afterSpin->value(), 9);
    page->beforeSpin->setValue(0);
    page->afterSpin->setValue(99);
    page->saveButton->click();
    SettingsFile file(settings_);
    QCOMPARE(file.ReadInteger("P2", "Line_B", -1), 0);
    QCOMPARE(file.ReadInteger("P2", "Line_A", -1), 99);
  }

  void unencodableKeywordIsRefused() {
    MakeTree();
    ExtractStartPage* page = OpenPage();
    ChooseFolder(page, true);
    page->keywordBox->setPlainText(QString("ok\n") + QString::fromUcs4(U"\U0001F600", 1));
    page->extractButton->click();
    QVERIFY(!frame_->State().DataViewOpen);
    QVERIFY2(messages_.Text().find("Shift_JIS で表せない") != std::string::npos,
             messages_.Text().c_str());
    QVERIFY(page->Histories().Normal.Entries().empty());
  }

  // ---- selection list ---------------------------------------------------------------------

  void splitForColumns_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::newRow("file") << "/data/見積/a.txt" << "/data/見積/" << "a.txt";
    QTest::newRow("folder entry") << "/data/sub/" << "/data/sub/" << "";
    QTest::newRow("Windows form") << "C:\\DATA\\b.txt" << "C:\\DATA\\" << "b.txt";
  }
  void splitForColumns() {
    QFETCH(QString, path);
    QFETCH(QString, folder);
    QFETCH(QString, name);
    const auto [f, n] = SplitForColumns(path);
    QCOMPARE(f, folder);
    QCOMPARE(n, name);
  }

  // The targets come from the program state on activation; the header follows the mode, and
  // the list draws the folder part clipped before the first section's edge.
  void selectionListShowsTheTargets() {
    ExtractStartPage* page = OpenPage();
    StartTargets& t = frame_->State().ExtractTargets;
    t.ModeCaption = kFolderModeCaption;
    t.Targets.Entries = {"/data/one/", "/data/two/"};
    t.Targets.FilterMask = "*.txt";
    t.SubfoldersVisible = true;
    t.SubfoldersChecked = true;
    page->Activate();
    QCOMPARE(page->selectionList->model()->rowCount(), 2);
    QCOMPARE(page->modeCaptionLabel->text(), kFolderModeCaption);
    QCOMPARE(page->filterMaskLabel->text(), QString("*.txt"));
    QVERIFY(page->subfolderBox->isVisible() && page->subfolderBox->isChecked());
    QCOMPARE(page->selectionHeader->sectionSize(0), page->selectionHeader->width());
    // The user's change of the sub-folder box is what the next run uses.
    page->subfolderBox->setChecked(false);
    QVERIFY(!t.SubfoldersChecked);

    t.ModeCaption = kFileModeCaption;
    t.Targets.Entries = {"/data/a-folder-with-a-long-name/a.txt"};
    t.SubfoldersVisible = false;
    page->Activate();
    QVERIFY(!page->subfolderBox->isVisible());
    const int first = page->selectionHeader->sectionSize(0);
    QVERIFY(first < page->selectionHeader->width() / 2);
    // Drawn: the name right of the edge, nothing of the folder across the edge's gap.
    QListView* list = page->selectionList;
    list->viewport()->repaint();
    const QImage image = list->viewport()->grab().toImage();
    const QRect row = list->visualRect(list->model()->index(0, 0));
    const int edge = page->selectionHeader->sectionViewportPosition(1);
    auto inked = [&](int x0, int x1) {
      const QRgb bg = image.pixel(image.width() - 1, row.center().y());
      for (int x = x0; x < x1; ++x)
        for (int y = row.top(); y <= row.bottom(); ++y)
          if (image.pixel(x, y) != bg) return true;
      return false;
    };
    QVERIFY(inked(2, edge - 8));            // folder part
    QVERIFY(!inked(edge - 7, edge - 3));    // clipped before the line
    QVERIFY(inked(edge - 3, edge - 2));     // the line
    QVERIFY(inked(edge, edge + 40));        // file name
  }

  // A Start slot of the quick list keeps the targets and counts and puts them back.
  void quickListState() {
    MakeTree();
    ExtractStartPage* page = OpenPage();
    QVERIFY(!page->HasTargets());
    ChooseFolder(page, true);
    page->beforeSpin->setValue(1);
    QuickStartState q = page->QuickState();
    QCOMPARE(q.fileMode, std::string(kQuickFoldersCaption));
    QCOMPARE(q.sub, std::string("on"));
    QCOMPARE(q.filter, std::string("*.txt"));
    QCOMPARE(q.before, 1);
    QCOMPARE(q.entries, frame_->State().ExtractTargets.Targets.Entries);

    q.fileMode = std::string(kQuickFilesCaption);
    q.sub = "no";
    q.after = 4;
    q.entries = {PathFromQString(dir_->filePath("tree/a.txt"))};
    page->RestoreQuickState(q);
    QCOMPARE(page->modeCaptionLabel->text(), kFileModeCaption);
    QVERIFY(!page->subfolderBox->isVisible());
    QCOMPARE(page->afterSpin->value(), 4);
    QCOMPARE(page->selectionList->model()->rowCount(), 1);
    // File mode: the entry is the run's target as it stands.
    page->keywordBox->setPlainText("needle");
    page->extractButton->click();
    auto* dataView = dynamic_cast<DataViewPage*>(frame_->State().DataView);
    QVERIFY(dataView);
    QCOMPARE(dataView->List().Count(), 3);
  }

  // ---- the two commands ---------------------------------------------------------------------

  // Folder mode with sub-folders over a CP932 tree: the Data View list is what
  // zakrista-cli extract writes for the same inputs, and the first hit's context is shown.
  void extractionEqualsTheCli() {
    MakeTree();
    ExtractStartPage* page = OpenPage();
    ChooseFolder(page, true);
    page->keywordBox->setPlainText(QString("needle\n見積\n"));
    page->beforeSpin->setValue(1);
    page->afterSpin->setValue(2);
    page->extractButton->click();
    QCOMPARE(messages_.Text(), std::string());
    auto* dataView = dynamic_cast<DataViewPage*>(frame_->State().DataView);
    QVERIFY(dataView);
    QCOMPARE(frame_->ActivePage(), dataView);
    CompareListWithCli({"--mode", "D+", "--filter", "*.txt", "-k", "needle", "-k", "見積", "-B",
                        "1", "-A", "2"});
    QVERIFY(dataView->List().Count() >= 4);
    QCOMPARE(dataView->List().Current(), 2);
    QVERIFY(dataView->TextArea()->LineCount() > 0);
    for (QWidget* w : dataView->Panel()->RunDisabled()) QVERIFY(w->isEnabled());
    QVERIFY(page->extractButton->isEnabled());
    QCOMPARE(run_.CurrentSearchFile(), std::string());
    QVERIFY(!frame_->progressBox()->isVisible());
    QVERIFY(!QApplication::overrideCursor());
  }

  void divisionEqualsTheCli() {
    MakeTree();
    QVERIFY(QProcess::execute("cp", {"-r", dir_->filePath("tree"), dir_->filePath("copy")}) == 0);
    ExtractStartPage* page = OpenPage();
    ChooseFolder(page, false);
    page->tabs->setCurrentIndex(1);
    page->keywordBox->setPlainText(QString("needle\n"));
    page->divideButton->click();
    QCOMPARE(messages_.Text(), std::string("Message: 終了しました。\n"));
    CompareDivisionWithCli({"--mode", "D1", "--filter", "*.txt", "--ul", "--zh", "-k", "needle"});
    QCOMPARE(ReadBytes(dir_->filePath("tree/a.cut")), QByteArray("plain needle\r\n"));
    // Only the chosen folder itself is divided.
    QVERIFY(!QFile::exists(dir_->filePath("tree/sub/c.cut")));
  }

  // "文字コード": a UTF-8 file of the tree is searched as its CP932 form under 自動判定 and as
  // bytes under CP932, as zakrista-cli --encoding does; the choice is kept in [P2] Encoding
  // and read back by the next frame.
  void encodingSetting() {
    MakeTree();
    WriteBytes(dir_->filePath("tree/u.txt"), "\xe8\xa1\xa8\xe7\xa4\xba first\nsecond\n");
    ExtractStartPage* page = OpenPage();
    QCOMPARE(page->encodingBox->count(), 3);
    QCOMPARE(page->encodingBox->currentText(), QString("自動判定"));
    ChooseFolder(page, true);
    page->keywordBox->setPlainText(QString("表示\nneedle\n"));
    page->extractButton->click();
    CompareListWithCli({"--mode", "D+", "--filter", "*.txt", "-k", "表示", "-k", "needle"});
    auto* dataView = dynamic_cast<DataViewPage*>(frame_->State().DataView);
    QVERIFY(dataView);
    bool shown = false;
    for (int p = 2; p <= dataView->List().Count(); ++p)
      shown = shown || dataView->List().At(p).Text == "\x95\x5c\x8e\xa6 first";
    QVERIFY(shown);

    Choose(page->encodingBox, 1);
    QCOMPARE(frame_->State().SourceEncoding, EncodingChoice::Cp932);
    page->extractButton->click();
    CompareListWithCli({"--mode", "D+", "--filter", "*.txt", "--encoding", "cp932", "-k", "表示",
                        "-k", "needle"});
    QVERIFY(frame_->ClosePage(page));
    QCOMPARE(SettingsFile(settings_).ReadString("P2", "Encoding", ""), std::string("cp932"));

    SettingsFile(settings_).WriteString("P2", "Encoding", "utf-8");
    frame_.reset();
    page = OpenPage();
    QCOMPARE(page->encodingBox->currentText(), QString("UTF-8"));
    QCOMPARE(frame_->State().SourceEncoding, EncodingChoice::Utf8);
  }

  // The road of one extraction: File Select in folder mode with "su", "to Start", a keyword,
  // " Extract ": the Data View grid holds what zakrista-cli gives, the first hit's context
  // shown.
  void roadOfOneExtraction() {
    MakeTree();
    ExtractStartPage* page = ToStartFromFileSelect(true);
    QVERIFY(page);
    QCOMPARE(frame_->ActivePage(), page);
    QCOMPARE(page->modeCaptionLabel->text(), kFolderModeCaption);
    QCOMPARE(page->filterMaskLabel->text(), QString("*.txt"));
    QVERIFY(page->subfolderBox->isVisible() && page->subfolderBox->isChecked());
    QCOMPARE(page->selectionList->model()->rowCount(), 1);
    QTest::keyClicks(page->keywordBox, "needle");
    page->extractButton->click();
    auto* dataView = dynamic_cast<DataViewPage*>(frame_->State().DataView);
    QVERIFY(dataView);
    CompareListWithCli({"--mode", "D+", "--filter", "*.txt", "-k", "needle"});
    auto* model = dataView->Model();
    QCOMPARE(model->rowCount(), AddressTableModel::RowOf(dataView->List().Count()) + 1);
    QCOMPARE(model->data(model->index(AddressTableModel::RowOf(2), AddressTableModel::Text)).toString(),
             QString("plain needle"));
    QCOMPARE(dataView->TextArea()->LineText(0), QString("plain needle"));
  }

  // The same road to a division: without "su" only the chosen folder is divided.
  void roadOfOneDivision() {
    MakeTree();
    QVERIFY(QProcess::execute("cp", {"-r", dir_->filePath("tree"), dir_->filePath("copy")}) == 0);
    ExtractStartPage* page = ToStartFromFileSelect(false);
    QVERIFY(page);
    QVERIFY(page->subfolderBox->isVisible() && !page->subfolderBox->isChecked());
    page->tabs->setCurrentIndex(1);
    page->ulBox->setChecked(false);
    QTest::keyClicks(page->keywordBox, "needle");
    page->divideButton->click();
    QCOMPARE(messages_.Text(), std::string("Message: 終了しました。\n"));
    CompareDivisionWithCli({"--mode", "D1", "--filter", "*.txt", "--zh", "-k", "needle"});
    QCOMPARE(ReadBytes(dir_->filePath("tree/a.cut")), QByteArray("plain needle\r\nNEEDLE\r\n"));
  }

  // "参照" opens the folder selector; OK writes its folder into the output folder box, and
  // the division writes there.
  void outputFolderFromTheSelector() {
    MakeTree();
    QDir().mkpath(dir_->filePath("out"));
    ExtractStartPage* page = OpenPage();
    ChooseFolder(page, false);
    page->tabs->setCurrentIndex(1);
    const QString out = dir_->filePath("out/");
    test::OnNextModal([out](QWidget* w) {
      auto* dialog = qobject_cast<FolderSelectorDialog*>(w);
      QVERIFY(dialog);
      QCOMPARE(dialog->Purpose(), FolderPurpose::CutDir);
      dialog->ResultEdit()->setText(out);
      dialog->OkButton()->click();
    });
    page->cutDirButton->click();
    QCOMPARE(page->cutDirEdit->text(), out);
    page->keywordBox->setPlainText("needle");
    page->divideButton->click();
    QCOMPARE(ReadBytes(dir_->filePath("out/a.cut")), QByteArray("plain needle\r\n"));
    QVERIFY(!QFile::exists(dir_->filePath("tree/a.cut")));
  }

  // Enter that no control takes presses the tab's default button.
  void enterPressesTheDefaultButton() {
    ExtractStartPage* page = OpenPage();
    page->keywordBox->setPlainText("needle");
    page->ulBox->setFocus();
    QTest::keyClick(page->ulBox, Qt::Key_Return);
    QTRY_COMPARE(messages_.Text(), std::string("Message: 検索対象が選択されていません。\n"));
    // In the keyword box Enter is a line break.
    QTest::keyClick(page->keywordBox, Qt::Key_Return);
    QTest::qWait(300);
    QCOMPARE(messages_.log.size(), size_t(1));
    QCOMPARE(page->keywordBox->toPlainText(), QString("\nneedle"));
  }

  void divisionExtensionMayNotLeaveTheFolder() {
    MakeTree();
    ExtractStartPage* page = OpenPage();
    ChooseFolder(page, false);
    page->tabs->setCurrentIndex(1);
    page->keywordBox->setPlainText("needle");
    page->cutExtEdit->setText(".\\x");
    page->divideButton->click();
    QCOMPARE(messages_.Text(), std::string("Message: 拡張子が不正です。!\n"));
  }

  // A second long operation is refused with a message and starts nothing.
  void secondOperationIsRefused() {
    MakeTree();
    ExtractStartPage* page = OpenPage();
    ChooseFolder(page, true);
    page->keywordBox->setPlainText("needle");
    std::optional<RunState::Guard> other = run_.Begin();
    QVERIFY(other);
    page->extractButton->click();
    page->tabs->setCurrentIndex(1);
    page->divideButton->click();
    const std::string refused =
        "Message: ほかの処理を実行中です。\n終わってから、もう一度実行してください。\n";
    QCOMPARE(messages_.Text(), refused + refused);
    QVERIFY(!frame_->State().DataViewOpen);
    QVERIFY(!QFile::exists(dir_->filePath("tree/a.cut")));
    QVERIFY(page->Histories().Normal.Entries().empty());
  }

  // During a run both command buttons are off, whatever the tab; No to the close question
  // keeps the run and the page; Yes stops the run, and the page goes only after the run.
  void closingDuringARun() {
    MakeBigFile(3000000, kSlowFiller);
    ExtractStartPage* page = OpenPage();
    QPointer<ExtractStartPage> alive = page;
    ChooseFolder(page, true);
    while (page->speedLabel->text() != "min") page->speedButton->click();
    page->keywordBox->setPlainText("needle");
    int step = 0;
    bool buttonsOff = false, keptAfterNo = false, stillThereAfterYes = false;
    QObject pollGuard;  // a poll still due when the test ends is dropped with it
    std::function<void()> poll = [&] {
      if (run_.CurrentSearchFile().empty()) {
        QTimer::singleShot(1, &pollGuard, poll);
        return;
      }
      if (step == 0) {
        page->tabs->setCurrentIndex(1);
        buttonsOff = !page->extractButton->isEnabled() && !page->divideButton->isEnabled();
        page->tabs->setCurrentIndex(0);
        messages_.answers = {Answer::No};
        keptAfterNo = !frame_->ClosePage(page) && frame_->State().ExtractStartOpen &&
                      !run_.CancelRequested && page->Running();
        ++step;
        QTimer::singleShot(1, &pollGuard, poll);
      } else if (step == 1) {
        messages_.answers = {Answer::Yes};
        frame_->ClosePage(alive.data());
        stillThereAfterYes = !alive.isNull() && run_.CancelRequested;
        ++step;
      }
    };
    QTimer::singleShot(0, &pollGuard, poll);
    page->extractButton->click();
    QCOMPARE(step, 2);
    QVERIFY(buttonsOff);
    QVERIFY(keptAfterNo);
    QVERIFY(stillThereAfterYes);
    QVERIFY(!frame_->State().ExtractStartOpen);
    QVERIFY(!run_.Busy());
    // The stopped run's closing message is not shown to a user who asked to stop.
    QCOMPARE(messages_.Text(),
             std::string("YesNo: 抽出中ですが、終了しますか？ -> No\n"
                         "YesNo: 抽出中ですが、終了しますか？ -> Yes\n"));
    QTRY_VERIFY(alive.isNull());
    QCOMPARE(SettingsFile(settings_).ReadInteger("P1", "Speed", -1), 20);
  }

  // "中断" in the progress box stops the run: the hits so far stay, nothing is said, the
  // buttons and the Data View page come back.
  void cancelFromTheProgressBox() {
    QByteArray bytes;
    for (int i = 0; i < 3000000; ++i) bytes += (i % 1000 == 0) ? QByteArray("needle\r\n") : QByteArray(kSlowFiller) + "\r\n";
    WriteBytes(dir_->filePath("tree/big.txt"), bytes);
    ExtractStartPage* page = OpenPage();
    ChooseFolder(page, true);
    page->keywordBox->setPlainText("needle");
    page->afterSpin->setValue(0);
    bool clicked = false;
    QObject pollGuard;  // a poll still due when the test ends is dropped with it
    std::function<void()> poll = [&] {
      auto* dv = dynamic_cast<DataViewPage*>(frame_->State().DataView);
      if (!dv || dv->List().Count() < 3 || !frame_->progressBox()->isVisible()) {
        QTimer::singleShot(1, &pollGuard, poll);
        return;
      }
      frame_->progressBox()->cancelButton->click();
      clicked = true;
    };
    QTimer::singleShot(0, &pollGuard, poll);
    page->extractButton->click();
    QVERIFY(clicked);
    auto* dataView = dynamic_cast<DataViewPage*>(frame_->State().DataView);
    QVERIFY(dataView);
    const int hits = dataView->List().Count() - 1;
    QVERIFY2(hits >= 2 && hits < 3000, qPrintable(QString::number(hits)));
    QCOMPARE(messages_.Text(), std::string());
    QVERIFY(page->extractButton->isEnabled());
    for (QWidget* w : dataView->Panel()->RunDisabled()) QVERIFY(w->isEnabled());
    QVERIFY(!frame_->progressBox()->isVisible());
    QCOMPARE(dataView->TextArea()->LineText(0), QString("needle"));
  }

  // Closing the program during a run: one question, the run told to stop, the program ends
  // after the run with the page's settings written.
  void closingTheProgramDuringARun() {
    MakeBigFile(3000000, kSlowFiller);
    ExtractStartPage* page = OpenPage();
    ChooseFolder(page, true);
    page->keywordBox->setPlainText("needle");
    bool closed = false;
    QObject pollGuard;  // a poll still due when the test ends is dropped with it
    std::function<void()> poll = [&] {
      if (run_.CurrentSearchFile().empty()) {
        QTimer::singleShot(1, &pollGuard, poll);
        return;
      }
      messages_.answers = {Answer::Yes};
      closed = frame_->close();
    };
    QTimer::singleShot(0, &pollGuard, poll);
    page->extractButton->click();
    QVERIFY(closed);
    QVERIFY(run_.CancelRequested);
    QVERIFY(!run_.Busy());
    QCOMPARE(messages_.Text(), std::string("YesNo: 抽出中ですが、終了しますか？ -> Yes\n"));
    QCOMPARE(SettingsFile(settings_).ReadString("KeyWord", "1", ""), std::string("needle"));
    frame_.reset();
  }

  // The row limit: the page says how many records were kept, the StatusCell too, and the
  // Memo page gets the same line after the report lines.
  void rowLimitIsSaid() {
    MakeBigFile(10200, "needle");
    ExtractStartPage* page = OpenPage();
    ChooseFolder(page, false);
    page->keywordBox->setPlainText("needle");
    page->afterSpin->setValue(0);
    page->reportBox->setChecked(true);
    page->extractButton->click();
    auto* dataView = dynamic_cast<DataViewPage*>(frame_->State().DataView);
    QVERIFY(dataView);
    const int kept = dataView->List().Count() - 1;
    QVERIFY(kept > 9000 && kept < 10200);
    const std::string notice = RowLimitNotice(kept);
    QCOMPARE(messages_.Text(), "Message: " + notice + "\n");
    QCOMPARE(dataView->List().StatusCell(), RowLimitStatusText(kept));
    auto* memo = dynamic_cast<MemoPage*>(frame_->State().Memo);
    QVERIFY(memo);
    QVERIFY(memo->memoEdit()->toPlainText().endsWith(QString::fromStdString(notice) + "\n") ||
            memo->memoEdit()->toPlainText().endsWith(QString::fromStdString(notice)));
  }

 private:
  bool MakeFrame() {
    frame_ = std::make_unique<MainFrame>(run_, &messages_, settings_);
    frame_->resize(1000, 700);
    frame_->show();
    return QTest::qWaitForWindowExposed(frame_.get());
  }

  ExtractStartPage* OpenPage() {
    if (!MakeFrame()) return nullptr;
    return dynamic_cast<ExtractStartPage*>(frame_->OpenPage("P2Form", true));
  }

  // The File Select page in folder mode with "su" over the tree, filter "*.txt", then
  // "to Start": the Extract Start page it opened.
  ExtractStartPage* ToStartFromFileSelect(bool subfolders) {
    if (!MakeFrame()) return nullptr;
    FileSelectPage select(frame_->State(), false, frame_.get());
    select.SetFolder(PathFromQString(dir_->filePath("tree/")));
    select.show();
    select.onModeClicked();
    select.subFoldersBox->setChecked(subfolders);
    select.onAddClicked();
    select.filterBox->setCurrentIndex(select.filterBox->findData(QStringLiteral("*.txt")));
    select.onToStartClicked();
    if (select.result() != QDialog::Accepted) return nullptr;
    return dynamic_cast<ExtractStartPage*>(frame_->State().ExtractStart);
  }

  // The Data View list written as Save As writes it, next to zakrista-cli extract's file
  // for the same targets and keywords.
  void CompareListWithCli(const QStringList& options) {
    auto* dataView = dynamic_cast<DataViewPage*>(frame_->State().DataView);
    QVERIFY(dataView);
    const QString mine = dir_->filePath("page.zkr");
    QVERIFY(WriteAddressFile(dataView->List(), PathFromQString(mine), AddressWriteMode::Rewrite,
                             TitleSource::Typed("")));
    const QString cli = dir_->filePath("cli.zkr");
    QCOMPARE(RunCli(QStringList{"extract"} + options + QStringList{"-o", cli, dir_->filePath("tree/")}),
             0);
    QCOMPARE(ReadBytes(mine), ReadBytes(cli));
  }

  // The tree divided from the page next to a copy divided by zakrista-cli divide.
  void CompareDivisionWithCli(const QStringList& options) {
    QCOMPARE(RunCli(QStringList{"divide"} + options + QStringList{dir_->filePath("copy/")}), 0);
    for (const char* name : {"a.cut", "a.rem", "sub/c.cut", "sub/c.rem"}) {
      QCOMPARE(ReadBytes(dir_->filePath(QString("tree/") + name)),
               ReadBytes(dir_->filePath(QString("copy/") + name)));
    }
  }

  void Choose(QComboBox* box, int index) {
    box->setCurrentIndex(index);
    emit box->activated(index);
  }

  // As "to Start" hands over the fixture tree in folder mode.
  void ChooseFolder(ExtractStartPage* page, bool subfolders) {
    StartTargets& t = frame_->State().ExtractTargets;
    t.ModeCaption = kFolderModeCaption;
    t.Targets.Entries = {PathFromQString(dir_->filePath("tree/"))};
    t.Targets.FilterMask = "*.txt";
    t.SubfoldersVisible = true;
    t.SubfoldersChecked = subfolders;
    page->Activate();
  }

  // a.txt with needle forms and kanji, b.log (filtered out), sub/c.txt.
  void MakeTree() {
    WriteBytes(dir_->filePath("tree/a.txt"),
               "plain needle\r\n"
               "\x82\x6d\x82\x85\x82\x85\x82\x84\x82\x8c\x82\x85 full\r\n"
               "other\r\nother\r\nother\r\n"
               "\x8c\xa9\x90\xcf\x8f\x91 here\r\n"
               "NEEDLE\r\n");
    WriteBytes(dir_->filePath("tree/b.log"), "needle\r\n");
    WriteBytes(dir_->filePath("tree/sub/c.txt"), "x\r\ny needle\r\n");
  }

  // A line the search must look at for "needle" ("dl" is where it looks), so that a run over
  // millions of them lasts long enough, also in an optimised build, for a poll to act during it.
  static constexpr const char* kSlowFiller = "filler dl";

  void MakeBigFile(int lines, const char* text) {
    QByteArray bytes;
    for (int i = 0; i < lines; ++i) bytes += QByteArray(text) + "\r\n";
    WriteBytes(dir_->filePath("tree/big.txt"), bytes);
  }

  RunState run_;
  test::ScriptedMessages messages_;
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<MainFrame> frame_;
  std::string settings_;
};

QTEST_MAIN(ExtractStartTest)
#include "extractstart_test.moc"
