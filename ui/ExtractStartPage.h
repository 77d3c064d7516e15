// Extract Start page: the keyword box, the matching options, the targets handed over by the
// File Select page, and the Extract and Divide commands.
//
// Brief overview: the page owns the keyword histories (engine/KeywordHistory.h), the speed
// and the controls; the targets live in ProgramState::ExtractTargets and are shown again
// every time the page becomes active. " Extract " is one StartExtraction call that fills the
// Data View page's list (opened just before the run); "Divide" is one StartDivision call.
// Both run over the frame's progress box and refuse to start while another long operation
// runs. The options sit in one grid (BuildOptions) so that a setting is one more row.
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

#include "engine/KeywordHistory.h"
#include "engine/Matching.h"
#include "ui/ChildPage.h"
#include "ui/QuickListDialog.h"
#include "ui/SelectionHandover.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QHeaderView;
class QLabel;
class QLineEdit;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStandardItemModel;
class QStringListModel;
class QTabWidget;

namespace zk {

class DataViewPage;

// The keyword box's text as its lines: a final line break adds no empty line, so "a\n" is
// one keyword; lines between stay, empty ones included. CR LF and CR end lines too.
QStringList KeywordLines(const QString& text);

// The speed label for the stored Stop flag and interval, with the values they become:
// "Max" 1000, "med" 200, "min" 20; a set Stop flag or another interval gives "Max" (1000)
// and clears the flag.
struct SpeedSetting {
  QString label;
  bool stop = false;
  int interval = 1000;
};
SpeedSetting NormalizedSpeed(bool stop, int interval);
// The speed button: "min" -> "Max", "Max" -> "med", "med" -> "min", anything else "Max".
SpeedSetting NextSpeed(const QString& label);

class ExtractStartPage : public ChildPage, public QuickStartPage, public SelectionReceiver {
  Q_OBJECT

 public:
  ExtractStartPage(ProgramState& state, QWidget* parent = nullptr);
  ~ExtractStartPage() override;

  QString PageName() const override { return QStringLiteral("P2Form"); }
  bool PageCloseQuery() override;
  void PageClose() override;

  // SelectionReceiver: "to Start" of the File Select page.
  void ReceiveSelection(const SelectionHandover& selection) override;

  // QuickStartPage: the targets and context counts a Start slot keeps and restores.
  QuickStartState QuickState() const override;
  bool HasTargets() const override;
  void RestoreQuickState(const QuickStartState& state) override;

  // Every time the page becomes active: the speed label from the Stop flag and interval,
  // the mode from its radio group, the targets from the program state, the keyword box
  // focused.
  void Activate();
  // Shows the targets of ProgramState::ExtractTargets.
  void ShowTargets();

  // ---- commands --------------------------------------------------------------------------
  void onExtractClicked();
  void onDivideClicked();
  void onSpeedClicked();
  void onClearClicked();
  void onSaveClicked();
  void onBrowseCutDirClicked();
  void onModeChanged();
  void onTabChanged(int index);
  // A history entry chosen: a new last line of the keyword box.
  void onHistoryChosen(const QString& entry);

  bool SearchTabActive() const;
  SearchMode Mode() const;
  MatchPosition Position() const;
  void SetPosition(MatchPosition position);
  const KeywordHistories& Histories() const { return histories_; }
  bool Running() const { return running_; }

  // ---- controls ---------------------------------------------------------------------------
  QPlainTextEdit* keywordBox = nullptr;
  QPushButton* clearButton = nullptr;
  QComboBox* normalHistory = nullptr;
  QComboBox* rctexHistory = nullptr;
  QFrame* buttonPanel = nullptr;
  QPushButton* speedButton = nullptr;
  QLabel* speedLabel = nullptr;
  QComboBox* encodingBox = nullptr;  // "文字コード": 自動判定, CP932, UTF-8
  QCheckBox* ulBox = nullptr;
  QCheckBox* zhBox = nullptr;
  QCheckBox* spBox = nullptr;
  QFrame* positionGroup = nullptr;
  QRadioButton* includeRadio = nullptr;
  QRadioButton* topRadio = nullptr;
  QRadioButton* sameRadio = nullptr;
  QFrame* modeGroup = nullptr;
  QRadioButton* normalRadio = nullptr;
  QRadioButton* rctexRadio = nullptr;
  QCheckBox* reportBox = nullptr;
  QPushButton* extractButton = nullptr;
  QPushButton* divideButton = nullptr;
  QLabel* modeCaptionLabel = nullptr;
  QLabel* filterMaskLabel = nullptr;
  QCheckBox* subfolderBox = nullptr;
  QHeaderView* selectionHeader = nullptr;
  QListView* selectionList = nullptr;
  QTabWidget* tabs = nullptr;
  QSpinBox* beforeSpin = nullptr;
  QSpinBox* afterSpin = nullptr;
  QPushButton* saveButton = nullptr;
  QLineEdit* cutDirEdit = nullptr;
  QPushButton* cutDirButton = nullptr;
  QCheckBox* cutFileBox = nullptr;
  QLineEdit* cutExtEdit = nullptr;
  QCheckBox* remFileBox = nullptr;
  QLineEdit* remExtEdit = nullptr;

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* BuildKeywordArea();
  QWidget* BuildOptions();
  QWidget* BuildTabs();
  QWidget* BuildTargetArea();
  void ReadSettings();
  void WriteSettings();
  void FillHistories();
  void SetSpeed(const SpeedSetting& speed);
  // Extract and Divide enabled and default as the tab says, both disabled during a run.
  void UpdateCommandButtons();
  // The header's first section: the whole width in folder mode; in file mode the design's 50
  // pixels (after the font) when targets are handed over or after folder mode.
  void FitHeaderToMode(bool handedOver = false);
  bool FolderMode() const;
  // The keyword box as CP932 lines; nullopt (with the message shown) when a character
  // cannot be written in CP932.
  std::optional<std::vector<std::string>> KeywordBoxBytes();
  SearchOptions OptionsFromControls() const;
  // A second long operation is refused with a message; true when one runs.
  bool RefuseWhileBusy();
  MessageService& Messages();
  int Scaled(int designPixels) const;

  KeywordHistories histories_;
  bool stop_ = false;
  int speedInterval_ = 200;
  bool running_ = false;
  // The page was closed (Yes to the close question) while its run went on: the run's
  // closing messages are not shown any more.
  bool closedDuringRun_ = false;
  QStringListModel* entriesModel_ = nullptr;
  QStandardItemModel* headerModel_ = nullptr;
};

}  // namespace zk
