/*
 * Collects keywords, options and targets, and runs a search or a file division from them. A
 * command click copies the controls into a request, wraps the message, progress and report
 * services in adapters on the stack, and calls the engine, which returns when the run is over. The
 * page can still receive events meanwhile, so running_ blocks a second start and closedDuringRun_
 * silences a run whose page was closed. Targets and encoding live in ProgramState, histories and
 * speed in the page. Settings are read at construction; closing writes them, except the line
 * counts, which the Save button writes.
 */
#include "ui/ExtractStartPage.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QStringListModel>
#include <QTabWidget>
#include <QVBoxLayout>
#include <exception>

#include "engine/Division.h"
#include "engine/Extraction.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsKeys.h"
#include "ui/AddressTableModel.h"
#include "ui/BusyMessages.h"
#include "ui/DataViewPage.h"
#include "ui/FolderSelectorDialog.h"
#include "ui/MessageBoxes.h"
#include "ui/ProgressBox.h"
#include "ui/QtText.h"
#include "ui/SelectionListDelegate.h"

namespace zk {

namespace {

const char* const kCloseQuestion = "抽出中ですが、終了しますか？";
// These texts are the speed's state as well as its display: NextSpeed compares the label with
// them, and a run takes its interval from the label.
const QString kSpeedMax = QStringLiteral("Max");
const QString kSpeedMed = QStringLiteral("med");
const QString kSpeedMin = QStringLiteral("min");
// The button panel's colour in RCTEx mode (the platform's "lime").
const QColor kLime(0, 255, 0);

void Hint(QWidget* w, const QString& hint) {
  w->setStatusTip(hint);
  w->setToolTip(hint);
}

// Passes a run's progress on to the sink in charge: the progress box, and once the Data View
// page takes over the filling, that page's sink (which passes on to the box itself).
class RunProgress : public ProgressSink {
 public:
  explicit RunProgress(ProgressSink& box) : target(&box) {}
  // Borrowed and not null. Each call reads it anew, so openList can swap the sink in the middle of
  // a run while the engine keeps its reference to this object.
  ProgressSink* target;
  void ShowBox(const std::string& message, bool cancellable) override {
    target->ShowBox(message, cancellable);
  }
  void HideBox() override { target->HideBox(); }
  void StatusLine(const std::string& text) override { target->StatusLine(text); }
  void Pump() override { target->Pump(); }
};

// Report lines go to the Memo page, opened in the background at the first line (and again
// if the user closes it during the run).
class MemoReport : public ReportSink {
 public:
  explicit MemoReport(ProgramState& state) : state_(state) {}
  void ReportLine(const std::string& line) override {
    // Three ways to have lost the page: it was deleted (the QPointer is null), it was closed but
    // still exists, or another object is the Memo page now.
    if (!memo_ || !state_.MemoOpen || state_.Memo != memo_) {
      memo_ = state_.Pages ? state_.Pages->OpenPage(QStringLiteral("P4Form"), false) : nullptr;
    }
    // The cast of a null pointer gives null, so when no page can be opened the line is dropped and
    // the run goes on.
    if (auto* sink = dynamic_cast<ReportSink*>(memo_.data())) sink->ReportLine(line);
  }

 private:
  ProgramState& state_;
  QPointer<ChildPage> memo_;
};

// Once the page was closed during its run, the run's closing messages ("終了しました。",
// "見つかりませんでした") would greet a user who has asked to stop: they are dropped.
class RunMessages : public MessageService {
 public:
  // Keeps a reference to the flag, not its value, so a page closed in the middle of the run
  // silences the messages that follow.
  RunMessages(MessageService& inner, const bool& silenced) : inner_(inner), silenced_(silenced) {}
  void Message(const std::string& text) override {
    if (!silenced_) inner_.Message(text);
  }
  // Questions pass even when silenced, because the run needs an answer to continue.
  Answer AskYesNo(const std::string& text) override { return inner_.AskYesNo(text); }
  Answer AskYesNoCancel(const std::string& text) override { return inner_.AskYesNoCancel(text); }
  void Warning(const std::string& text) override {
    if (!silenced_) inner_.Warning(text);
  }
  InputResult InputBox(const std::string& caption, const std::string& prompt,
                       const std::string& defaultCp932) override {
    return inner_.InputBox(caption, prompt, defaultCp932);
  }

 private:
  MessageService& inner_;
  const bool& silenced_;
};

// Runs a function when the scope is left, however it is left.
template <typename F>
class AtExit {
 public:
  // The function runs inside a destructor, so an exception leaving it would end the program.
  explicit AtExit(F f) : f_(std::move(f)) {}
  ~AtExit() { f_(); }
  // A copy would run the function a second time.
  AtExit(const AtExit&) = delete;
  AtExit& operator=(const AtExit&) = delete;

 private:
  F f_;
};

// The layout must already be installed on its frame, as RadioFrame does: addWidget then makes the
// frame the button's parent, which frees it.
QRadioButton* Radio(const QString& text, QLayout* layout, QButtonGroup* group, int id) {
  auto* r = new QRadioButton(text);
  layout->addWidget(r);
  group->addButton(r, id);
  return r;
}

QFrame* RadioFrame(const QString& hint) {
  auto* f = new QFrame;
  f->setFrameShape(QFrame::StyledPanel);
  Hint(f, hint);
  auto* l = new QHBoxLayout(f);
  l->setContentsMargins(4, 1, 4, 1);
  return f;
}

}  // namespace

// Replaces "\r\n" before the lone "\r"; the other order would turn one line break into two and add
// an empty line. "a\r\nb\n" gives a and b, while "a\n\n" gives a and one empty line, since only a
// single final break is dropped.
QStringList KeywordLines(const QString& text) {
  QString unified = text;
  unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  unified.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  QStringList lines = unified.split(QLatin1Char('\n'));
  // The empty text has no line; a final line break ends the last line, it adds none.
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
  return lines;
}

// Maps a stored pair to one of the three button states. Anything else, such as interval 500 or a
// set stop flag, becomes Max with 1000, so the result never has stop set.
SpeedSetting NormalizedSpeed(bool stop, int interval) {
  if (!stop && interval == 1000) return {kSpeedMax, false, 1000};
  if (!stop && interval == 200) return {kSpeedMed, false, 200};
  if (!stop && interval == 20) return {kSpeedMin, false, 20};
  return {kSpeedMax, false, 1000};
}

// Cycles Max, med, min and back to Max; an unknown label also leads to Max.
SpeedSetting NextSpeed(const QString& label) {
  if (label == kSpeedMax) return {kSpeedMed, false, 200};
  if (label == kSpeedMed) return {kSpeedMin, false, 20};
  return {kSpeedMax, false, 1000};
}

ExtractStartPage::ExtractStartPage(ProgramState& state, QWidget* parent)
    : ChildPage(state, parent) {
  setWindowTitle(QStringLiteral(" Extract Start "));
  // Keywords, options and the two tabs side by side, so that the page fits a small frame.
  auto* top = new QHBoxLayout;
  // The Build functions create the controls that the calls at the end of the constructor use, so
  // they come first.
  top->addWidget(BuildKeywordArea(), 1);
  top->addWidget(BuildOptions(), 0, Qt::AlignTop);
  top->addWidget(BuildTabs(), 0, Qt::AlignTop);

  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(6, 6, 6, 6);
  // The keyword box is as tall as the options beside it; the selection list takes the rest.
  page->addLayout(top, 0);
  page->addWidget(BuildTargetArea(), 1);

  ReadSettings();
  tabs->setCurrentIndex(0);
  // Called by hand because tab 0 is already current and setCurrentIndex then sends no signal.
  // Without it the command buttons and check boxes would lack their starting state.
  onTabChanged(0);
  ShowTargets();
}

ExtractStartPage::~ExtractStartPage() = default;

QWidget* ExtractStartPage::BuildKeywordArea() {
  auto* area = new QWidget;
  auto* v = new QVBoxLayout(area);
  v->setContentsMargins(0, 0, 0, 0);
  auto* heading = new QHBoxLayout;
  heading->addWidget(new QLabel(QStringLiteral("◆検索文字")));
  heading->addStretch(1);
  clearButton = new QPushButton(QStringLiteral("Clear"));
  clearButton->setObjectName("clearButton");
  Hint(clearButton, QStringLiteral("　検索文字列  消去"));
  // The button takes no focus, so typing can go on in the keyword box.
  clearButton->setFocusPolicy(Qt::NoFocus);
  connect(clearButton, &QPushButton::clicked, this, &ExtractStartPage::onClearClicked);
  heading->addWidget(clearButton);
  v->addLayout(heading);

  keywordBox = new QPlainTextEdit;
  keywordBox->setObjectName("keywordBox");
  keywordBox->setLineWrapMode(QPlainTextEdit::NoWrap);
  // Tab moves to the next control, so the key cannot put a tab character into a keyword.
  keywordBox->setTabChangesFocus(true);
  Hint(keywordBox, QStringLiteral("　検索文字を入力してください。"));
  keywordBox->setMinimumHeight(keywordBox->fontMetrics().lineSpacing() * 4);
  v->addWidget(keywordBox, 1);

  const QString historyHint = QStringLiteral("　キーワードの履歴が入っています。");
  normalHistory = new QComboBox;
  normalHistory->setObjectName("normalHistory");
  rctexHistory = new QComboBox;
  rctexHistory->setObjectName("rctexHistory");
  // Both boxes share one handler and one place in the layout; onModeChanged shows the one that
  // belongs to the search mode.
  for (QComboBox* box : {normalHistory, rctexHistory}) {
    Hint(box, historyHint);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(12);
    // activated, not currentIndexChanged: choosing the same entry again appends it again.
    connect(box, &QComboBox::activated, this,
            [this, box](int index) { onHistoryChosen(box->itemText(index)); });
    // The wheel would "choose" entry after entry and fill the keyword box with them.
    box->installEventFilter(this);
    v->addWidget(box);
  }
  rctexHistory->hide();
  return area;
}

QWidget* ExtractStartPage::BuildOptions() {
  buttonPanel = new QFrame;
  buttonPanel->setObjectName("buttonPanel");
  buttonPanel->setFrameShape(QFrame::StyledPanel);
  // Without this the panel would not paint its own background, and the colour set in onModeChanged
  // would not show.
  buttonPanel->setAutoFillBackground(true);
  // One row per setting: a new option is one more row of this grid.
  auto* grid = new QGridLayout(buttonPanel);
  grid->setContentsMargins(6, 6, 6, 6);
  int row = 0;

  speedButton = new QPushButton(QStringLiteral("Speed"));
  speedButton->setObjectName("speedButton");
  speedButton->setFocusPolicy(Qt::NoFocus);
  Hint(speedButton,
       QStringLiteral("　抽出速度　Max = 速い、  med = 中くらい、  min = 遅い。"));
  connect(speedButton, &QPushButton::clicked, this, &ExtractStartPage::onSpeedClicked);
  // Shown until Activate replaces it with the saved speed.
  speedLabel = new QLabel(kSpeedMed);
  speedLabel->setObjectName("speedLabel");
  grid->addWidget(speedButton, row, 0);
  grid->addWidget(speedLabel, row, 1);
  ++row;

  auto* encodingLabel = new QLabel(QStringLiteral("文字コード"));
  encodingBox = new QComboBox;
  encodingBox->setObjectName("encodingBox");
  // In the order of EncodingChoice.
  encodingBox->addItems({QStringLiteral("自動判定"), QStringLiteral("CP932"), QStringLiteral("UTF-8")});
  Hint(encodingBox, QStringLiteral("　検索するファイルの文字コード。自動判定 = BOM、UTF-8 の判定、ほかは CP932。"));
  // activated comes from a user's choice only, so ReadSettings can set the index without writing
  // to the state. The item's index is used directly as the enum value.
  connect(encodingBox, &QComboBox::activated, this, [this](int index) {
    State().SourceEncoding = static_cast<EncodingChoice>(index);
  });
  grid->addWidget(encodingLabel, row, 0);
  grid->addWidget(encodingBox, row, 1);
  ++row;

  auto* checks = new QHBoxLayout;
  ulBox = new QCheckBox(QStringLiteral("UL"));
  Hint(ulBox, QStringLiteral("　大文字小文字 の 区別なく 、検索したい時、チェック"));
  zhBox = new QCheckBox(QStringLiteral("ZH"));
  Hint(zhBox, QStringLiteral("　全角、半角 の 区別なく 、検索したい時、チェック"));
  spBox = new QCheckBox(QStringLiteral("Sp"));
  Hint(spBox, QStringLiteral("　空白 を 無視して、検索したい時、チェック"));
  for (QCheckBox* b : {ulBox, zhBox, spBox}) checks->addWidget(b);
  checks->addStretch(1);
  grid->addLayout(checks, row, 0, 1, 2);
  ++row;

  positionGroup = RadioFrame(
      QStringLiteral("　Include=行中に含まれる。　Top=先頭にある。　Same=全く同じ。"));
  positionGroup->setObjectName("positionGroup");
  // The group makes its buttons exclusive: checking one unchecks the others, which SetPosition
  // relies on.
  auto* positions = new QButtonGroup(this);
  includeRadio = Radio(QStringLiteral("include"), positionGroup->layout(), positions, 0);
  topRadio = Radio(QStringLiteral("top"), positionGroup->layout(), positions, 1);
  sameRadio = Radio(QStringLiteral("same"), positionGroup->layout(), positions, 2);
  includeRadio->setChecked(true);
  grid->addWidget(positionGroup, row, 0, 1, 2);
  ++row;

  modeGroup = RadioFrame(QStringLiteral(" 検索ﾓｰﾄﾞの選択。"));
  modeGroup->setObjectName("modeGroup");
  auto* modes = new QButtonGroup(this);
  normalRadio = Radio(QStringLiteral("Normal"), modeGroup->layout(), modes, 0);
  rctexRadio = Radio(QStringLiteral("RCTEx"), modeGroup->layout(), modes, 1);
  normalRadio->setChecked(true);
  // idClicked comes from clicks and not from setChecked, so the default checked above does not run
  // onModeChanged while the page is still being built.
  connect(modes, &QButtonGroup::idClicked, this, [this] { onModeChanged(); });
  grid->addWidget(modeGroup, row, 0, 1, 2);
  ++row;

  reportBox = new QCheckBox(QStringLiteral("Report"));
  reportBox->setObjectName("reportBox");
  Hint(reportBox, QStringLiteral("　検索ファイル名をメモに書き出す"));
  grid->addWidget(reportBox, row, 0, 1, 2);
  ++row;

  extractButton = new QPushButton(QStringLiteral(" Extract "));
  extractButton->setObjectName("extractButton");
  Hint(extractButton, QStringLiteral("　検索、抽出 スタート"));
  connect(extractButton, &QPushButton::clicked, this, &ExtractStartPage::onExtractClicked);
  divideButton = new QPushButton(QStringLiteral("Divide"));
  divideButton->setObjectName("divideButton");
  Hint(divideButton, QStringLiteral("　ファイルの分離開始ボタン"));
  connect(divideButton, &QPushButton::clicked, this, &ExtractStartPage::onDivideClicked);
  // Both buttons share one grid cell; UpdateCommandButtons shows one of them at a time.
  for (QPushButton* b : {extractButton, divideButton}) {
    b->setMinimumHeight(b->sizeHint().height() * 3 / 2);
    grid->addWidget(b, row, 0, 1, 2);
  }
  return buttonPanel;
}

QWidget* ExtractStartPage::BuildTabs() {
  tabs = new QTabWidget;
  tabs->setObjectName("tabs");

  auto* search = new QWidget;
  auto* sg = new QGridLayout(search);
  sg->addWidget(new QLabel(QStringLiteral("前後")), 0, 0);
  beforeSpin = new QSpinBox;
  beforeSpin->setObjectName("beforeSpin");
  afterSpin = new QSpinBox;
  afterSpin->setObjectName("afterSpin");
  // Set before ReadSettings, so that a stored value outside the range is clamped: 150 becomes 99.
  for (QSpinBox* s : {beforeSpin, afterSpin}) s->setRange(0, 99);
  sg->addWidget(beforeSpin, 0, 1);
  sg->addWidget(afterSpin, 0, 2);
  saveButton = new QPushButton(QStringLiteral("Save"));
  saveButton->setObjectName("saveButton");
  saveButton->setFocusPolicy(Qt::NoFocus);
  Hint(saveButton, QStringLiteral("　設定を保存"));
  connect(saveButton, &QPushButton::clicked, this, &ExtractStartPage::onSaveClicked);
  sg->addWidget(saveButton, 0, 3);
  sg->setColumnStretch(4, 1);
  sg->setRowStretch(1, 1);
  tabs->addTab(search, QStringLiteral("検索"));

  auto* divide = new QWidget;
  auto* dg = new QVBoxLayout(divide);
  auto* outGroup = new QFrame;
  outGroup->setFrameShape(QFrame::StyledPanel);
  Hint(outGroup, QStringLiteral(" 分離ファイルの出力先を指定。（未指定は同フォルダ）"));
  auto* og = new QGridLayout(outGroup);
  og->addWidget(new QLabel(QStringLiteral("出力フォルダ")), 0, 0, 1, 2);
  cutDirEdit = new QLineEdit;
  cutDirEdit->setObjectName("cutDirEdit");
  Hint(cutDirEdit, QStringLiteral("　分離ﾌｧｲﾙの出力先（未入力は同ﾃﾞｨﾚｸﾄﾘ）"));
  cutDirButton = new QPushButton(QStringLiteral("参照"));
  cutDirButton->setObjectName("cutDirButton");
  Hint(cutDirButton, QStringLiteral("　フォルダの参照"));
  connect(cutDirButton, &QPushButton::clicked, this, &ExtractStartPage::onBrowseCutDirClicked);
  og->addWidget(cutDirEdit, 1, 0);
  og->addWidget(cutDirButton, 1, 1);
  dg->addWidget(outGroup);

  auto* files = new QGridLayout;
  files->addWidget(new QLabel(QStringLiteral("作成出力ファイル")), 0, 0, 1, 2);
  cutFileBox = new QCheckBox(QStringLiteral("ﾋｯﾄ行ﾌｧｲﾙ"));
  cutFileBox->setObjectName("cutFileBox");
  Hint(cutFileBox, QStringLiteral("　ヒットした行のみのファイルを作成する時チェック"));
  cutExtEdit = new QLineEdit(QStringLiteral(".cut"));
  cutExtEdit->setObjectName("cutExtEdit");
  Hint(cutExtEdit, QStringLiteral("　ヒットした行のみのファイルの拡張子"));
  remFileBox = new QCheckBox(QStringLiteral("残り行ﾌｧｲﾙ"));
  remFileBox->setObjectName("remFileBox");
  Hint(remFileBox, QStringLiteral("　ヒットした行を除いたファイルを作成する時チェック"));
  remExtEdit = new QLineEdit(QStringLiteral(".rem"));
  remExtEdit->setObjectName("remExtEdit");
  Hint(remExtEdit, QStringLiteral("　ヒットした行を除いたファイルの拡張子"));
  for (QCheckBox* b : {cutFileBox, remFileBox}) b->setChecked(true);
  for (QLineEdit* e : {cutExtEdit, remExtEdit})
    e->setMaximumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("MMMMMM")));
  files->addWidget(cutFileBox, 1, 0);
  files->addWidget(cutExtEdit, 1, 1);
  files->addWidget(remFileBox, 2, 0);
  files->addWidget(remExtEdit, 2, 1);
  files->setColumnStretch(2, 1);
  dg->addLayout(files);
  dg->addStretch(1);
  tabs->addTab(divide, QStringLiteral("分離"));

  // Connected after both tabs are in place, since adding the first one already emits
  // currentChanged.
  connect(tabs, &QTabWidget::currentChanged, this, &ExtractStartPage::onTabChanged);
  return tabs;
}

QWidget* ExtractStartPage::BuildTargetArea() {
  auto* area = new QWidget;
  auto* v = new QVBoxLayout(area);
  v->setContentsMargins(0, 4, 0, 0);
  v->setSpacing(2);
  v->addWidget(new QLabel(QStringLiteral("◆現在の設定")));
  auto* row = new QHBoxLayout;
  auto* fileLabel = new QLabel(QStringLiteral("ﾌｧｲﾙ"));
  Hint(fileLabel, QStringLiteral("ファイルの選択方法が、右に表示されます。"));
  modeCaptionLabel = new QLabel;
  modeCaptionLabel->setObjectName("modeCaptionLabel");
  Hint(modeCaptionLabel, QStringLiteral("　ﾌｧｲﾙの選択方法"));
  modeCaptionLabel->setFrameShape(QFrame::StyledPanel);
  // Wide enough for the folder caption, so the labels to its right do not shift when the mode
  // changes.
  modeCaptionLabel->setMinimumWidth(fontMetrics().horizontalAdvance(kFolderModeCaption) + 12);
  auto* filterLabel = new QLabel(QStringLiteral("ﾌｨﾙﾀｰ"));
  filterMaskLabel = new QLabel;
  filterMaskLabel->setObjectName("filterMaskLabel");
  Hint(filterMaskLabel, QStringLiteral("拡張子ﾌｨﾙﾀ"));
  filterMaskLabel->setFrameShape(QFrame::StyledPanel);
  filterMaskLabel->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("*.txt;*.log")) + 12);
  subfolderBox = new QCheckBox(QStringLiteral("ｻﾌﾞﾌｫﾙﾀﾞも含む"));
  subfolderBox->setObjectName("subfolderBox");
  Hint(subfolderBox, QStringLiteral("サブフォルダも含む時、チェックされます。　変更可能です。"));
  // toggled also fires for changes made in code, which is why ShowTargets blocks the box's signals
  // while it sets the tick.
  connect(subfolderBox, &QCheckBox::toggled, this,
          [this](bool on) { State().ExtractTargets.SubfoldersChecked = on; });
  row->addWidget(fileLabel);
  row->addWidget(modeCaptionLabel);
  row->addSpacing(12);
  row->addWidget(filterLabel);
  row->addWidget(filterMaskLabel);
  row->addSpacing(12);
  row->addWidget(subfolderBox);
  row->addStretch(1);
  v->addLayout(row);

  // This model has no rows. It only gives the free-standing header two titled columns; the entries
  // themselves are in entriesModel_.
  headerModel_ = new QStandardItemModel(0, 2, this);
  headerModel_->setHorizontalHeaderLabels({QStringLiteral("Path"), QStringLiteral("FileName")});
  selectionHeader = new QHeaderView(Qt::Horizontal);
  selectionHeader->setObjectName("selectionHeader");
  selectionHeader->setModel(headerModel_);
  selectionHeader->setSectionResizeMode(QHeaderView::Interactive);
  selectionHeader->setStretchLastSection(true);
  selectionHeader->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  selectionHeader->resizeSection(0, Scaled(50));
  selectionHeader->resizeSection(1, Scaled(400));
  selectionHeader->setFixedHeight(fontMetrics().height() + 8);
  // Lets eventFilter refit the path column when the header changes its width.
  selectionHeader->installEventFilter(this);
  v->addWidget(selectionHeader);

  entriesModel_ = new QStringListModel(this);
  selectionList = new QListView;
  selectionList->setObjectName("selectionList");
  Hint(selectionList, QStringLiteral("　選択ﾌｧｲﾙﾘｽﾄ"));
  selectionList->setModel(entriesModel_);
  selectionList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  selectionList->setUniformItemSizes(true);
  // The delegate asks for the mode through the function, so a change of caption needs a repaint
  // but no new delegate.
  selectionList->setItemDelegate(
      new SelectionListDelegate(selectionHeader, [this] { return FolderMode(); }, selectionList));
  // The header is not part of the list view, so a dragged column repaints the list only through
  // this connection.
  connect(selectionHeader, &QHeaderView::sectionResized, selectionList->viewport(),
          [this] { selectionList->viewport()->update(); });
  v->addWidget(selectionList, 1);
  return area;
}

// ---- settings --------------------------------------------------------------------------------

void ExtractStartPage::ReadSettings() {
  SettingsFile file(State().SettingsPath);
  beforeSpin->setValue(settings::Read(file, settings::kLineBefore));
  afterSpin->setValue(settings::Read(file, settings::kLineAfter));
  // Kept as stored; Activate turns the pair into one of the three known speeds and updates the
  // label.
  stop_ = settings::Read(file, settings::kExtractStop);
  speedInterval_ = settings::Read(file, settings::kExtractSpeed);
  // The encoding comes from the program state, not from the file opened here.
  encodingBox->setCurrentIndex(static_cast<int>(State().SourceEncoding));
  // Reads the keys "1", "2" and so on up to the limit. Empty or absent values are skipped and the
  // gap closes: keys 1 and 3 filled give two entries.
  auto readHistory = [&file](std::string_view section, KeywordHistory& history) {
    std::vector<std::string> entries;
    for (int i = 1; i <= settings::kHistoryReadCount; ++i) {
      std::string value = file.ReadString(section, std::to_string(i), "");
      if (!value.empty()) entries.push_back(std::move(value));
    }
    history.SetEntries(std::move(entries));
  };
  readHistory(settings::kKeywordHistorySection, histories_.Normal);
  readHistory(settings::kRctexHistorySection, histories_.Rctex);
  FillHistories();
}

// Called when the page closes. The line counts are left out, so changes to them are lost unless
// Save was pressed. A failure is reported and not passed on, so closing continues.
void ExtractStartPage::WriteSettings() {
  try {
    SettingsFile file(State().SettingsPath);
    settings::Write(file, settings::kExtractStop, stop_);
    settings::Write(file, settings::kExtractSpeed, speedInterval_);
    // Indexed by the numeric value of SourceEncoding, so a new encoding needs a word here as well
    // as an item in encodingBox.
    static constexpr const char* kWords[] = {"auto", "cp932", "utf-8"};
    file.WriteString(settings::kSourceEncoding.section, settings::kSourceEncoding.key,
                     kWords[static_cast<int>(State().SourceEncoding)]);
    // Keys above the number of entries keep what they hold.
    auto writeHistory = [&file](std::string_view section, const KeywordHistory& history) {
      const std::vector<std::string>& entries = history.Entries();
      // Entries count from 0 and keys from 1, matching the loop in ReadSettings.
      for (size_t i = 0; i < entries.size(); ++i)
        file.WriteString(section, std::to_string(i + 1), entries[i]);
    };
    writeHistory(settings::kKeywordHistorySection, histories_.Normal);
    writeHistory(settings::kRctexHistorySection, histories_.Rctex);
  } catch (const std::exception& e) {
    ReportError(Messages(), e);
  }
}

// Rebuilds both boxes from the histories. None of these calls emits activated, so nothing is added
// to the keyword box.
void ExtractStartPage::FillHistories() {
  auto fill = [](QComboBox* box, const KeywordHistory& history) {
    box->clear();
    for (const std::string& entry : history.Entries()) box->addItem(QStringFromCp932(entry));
    // Adding to an empty combo box selects the first item; -1 shows none as chosen.
    box->setCurrentIndex(-1);
  };
  fill(normalHistory, histories_.Normal);
  fill(rctexHistory, histories_.Rctex);
}

// ---- activation, targets ---------------------------------------------------------------------

bool ExtractStartPage::event(QEvent* e) {
  switch (e->type()) {
    // Arrives when the page is put into its window. The unique connection keeps a repeated
    // reparenting to the same window from calling Activate twice per activation.
    case QEvent::ParentChange:
      // The page's own window tells when the page becomes the active one.
      if (auto* window = qobject_cast<QMdiSubWindow*>(parentWidget()))
        connect(window, &QMdiSubWindow::aboutToActivate, this, &ExtractStartPage::Activate,
                Qt::UniqueConnection);
      break;
    case QEvent::WindowActivate: {
      // The frame active again (a modal page such as File Select closed over this one).
      auto* window = qobject_cast<QMdiSubWindow*>(parentWidget());
      // Inside an MDI area only the active window's page reacts, so pages in the background do not
      // pull the focus to their keyword boxes. Outside one the page reacts each time.
      if (!window || !window->mdiArea() || window->mdiArea()->activeSubWindow() == window)
        Activate();
      break;
    }
    case QEvent::KeyPress: {
      // Enter that no control took presses the default button of the tab.
      auto* key = static_cast<QKeyEvent*>(e);
      if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
          key->modifiers() == Qt::NoModifier) {
        // The keyword box takes Enter for itself as a new line, so this is reached from other
        // controls only.
        QPushButton* button = SearchTabActive() ? extractButton : divideButton;
        // While a run disables the button the key does nothing, yet it still counts as handled.
        if (button->isEnabled()) button->animateClick();
        return true;
      }
      break;
    }
    default:
      break;
  }
  return ChildPage::event(e);
}

bool ExtractStartPage::eventFilter(QObject* watched, QEvent* e) {
  // In folder mode the path column spans the header at every width.
  if (watched == selectionHeader && e->type() == QEvent::Resize) FitHeaderToMode();
  if ((watched == normalHistory || watched == rctexHistory) && e->type() == QEvent::Wheel)
    return true;
  return ChildPage::eventFilter(watched, e);
}

// Runs at each activation. Repeating it does not change the speed, because the three normalized
// settings map to themselves: an interval of 200 stays med.
void ExtractStartPage::Activate() {
  SetSpeed(NormalizedSpeed(stop_, speedInterval_));
  ShowTargets();
  keywordBox->setFocus();
}

// Copies the shared targets into the controls; call it after every change to ExtractTargets.
void ExtractStartPage::ShowTargets() {
  const StartTargets& t = State().ExtractTargets;
  QStringList entries;
  for (const std::string& e : t.Targets.Entries) entries.append(QStringFromPath(e));
  // Setting the list resets the model and with it the scroll position and selection, so an
  // unchanged list is left alone.
  if (entries != entriesModel_->stringList()) entriesModel_->setStringList(entries);
  modeCaptionLabel->setText(t.ModeCaption);
  filterMaskLabel->setText(QStringFromPath(t.Targets.FilterMask));
  subfolderBox->setVisible(t.SubfoldersVisible);
  // The tick already comes from the state; blocking keeps toggled from writing it back.
  const QSignalBlocker block(subfolderBox);
  subfolderBox->setChecked(t.SubfoldersChecked);
  FitHeaderToMode();
  selectionList->viewport()->update();
}

// The caption itself is the mode: any text other than the file caption counts as folder mode.
bool ExtractStartPage::FolderMode() const {
  return State().ExtractTargets.ModeCaption != kFileModeCaption;
}

// In folder mode the path column takes the whole width, so a 500-pixel header gets a 500-pixel
// column. In file mode a width the user dragged, say 120, is kept, unless new targets were handed
// over or the column still spans the header from folder mode.
void ExtractStartPage::FitHeaderToMode(bool handedOver) {
  if (!selectionHeader) return;
  if (FolderMode()) {
    selectionHeader->resizeSection(0, std::max(selectionHeader->width(), Scaled(50)));
  } else if (handedOver || selectionHeader->sectionSize(0) >= selectionHeader->width() - 1) {
    // Coming from folder mode: the design's path column again.
    selectionHeader->resizeSection(0, Scaled(50));
  }
}

int ExtractStartPage::Scaled(int designPixels) const {
  // The design's pixels are for a 12-pixel font whose average character is 6 pixels wide.
  return std::max(designPixels, designPixels * fontMetrics().averageCharWidth() / 6);
}

// ---- speed, modes, tabs ----------------------------------------------------------------------

void ExtractStartPage::SetSpeed(const SpeedSetting& speed) {
  // The three values must change together: a run reads the label, and WriteSettings stores the
  // other two.
  speedLabel->setText(speed.label);
  stop_ = speed.stop;
  speedInterval_ = speed.interval;
}

void ExtractStartPage::onSpeedClicked() { SetSpeed(NextSpeed(speedLabel->text())); }

SearchMode ExtractStartPage::Mode() const {
  return rctexRadio->isChecked() ? SearchMode::RCTEx : SearchMode::Normal;
}

MatchPosition ExtractStartPage::Position() const {
  if (topRadio->isChecked()) return MatchPosition::Top;
  if (sameRadio->isChecked()) return MatchPosition::Same;
  return MatchPosition::Include;
}

// Checking one button is enough, since the exclusive group unchecks the other two.
void ExtractStartPage::SetPosition(MatchPosition position) {
  (position == MatchPosition::Top    ? topRadio
   : position == MatchPosition::Same ? sameRadio
                                     : includeRadio)
      ->setChecked(true);
}

void ExtractStartPage::onModeChanged() {
  const bool rctex = Mode() == SearchMode::RCTEx;
  // The options keep their values; they only do not take part in a pattern search.
  for (QWidget* w : std::initializer_list<QWidget*>{ulBox, zhBox, spBox, positionGroup})
    w->setEnabled(!rctex);
  QPalette palette = buttonPanel->palette();
  // The normal colour is taken from the page and not from the panel, whose own palette may already
  // hold the RCTEx colour.
  palette.setColor(QPalette::Window, rctex ? kLime : QWidget::palette().color(QPalette::Window));
  buttonPanel->setPalette(palette);
  normalHistory->setVisible(!rctex);
  rctexHistory->setVisible(rctex);
  for (QPushButton* b : {extractButton, divideButton}) {
    QFont f = b->font();
    f.setBold(rctex);
    b->setFont(f);
  }
  // The captions replace the ones set in BuildOptions at the first mode click, also when that
  // click chooses Normal.
  extractButton->setText(rctex ? QStringLiteral("RCTEx Extract") : QStringLiteral("Extract"));
  divideButton->setText(rctex ? QStringLiteral("RCTEx Divide") : QStringLiteral("Divide"));
  keywordBox->setFocus();
}

bool ExtractStartPage::SearchTabActive() const { return tabs->currentIndex() == 0; }

// Each tab change overwrites the user's UL and ZH ticks. Sp stays as it was, and the match
// position returns to include only on entering the search tab.
void ExtractStartPage::onTabChanged(int index) {
  const bool search = index == 0;
  UpdateCommandButtons();
  // A division compares exactly unless the user says otherwise; a search folds.
  ulBox->setChecked(!search);
  zhBox->setChecked(!search);
  if (search) SetPosition(MatchPosition::Include);
}

// Derives the state of both buttons from the current tab and running_, so it must be called after
// either changes. During a run neither button is enabled, whichever tab is in front.
void ExtractStartPage::UpdateCommandButtons() {
  const bool search = SearchTabActive();
  extractButton->setVisible(search);
  divideButton->setVisible(!search);
  extractButton->setEnabled(search && !running_);
  divideButton->setEnabled(!search && !running_);
  extractButton->setDefault(search);
  divideButton->setDefault(!search);
}

// ---- keyword box, histories, Save, folder ----------------------------------------------------

void ExtractStartPage::onClearClicked() {
  keywordBox->clear();
  keywordBox->setFocus();
}

// Choosing "b" while the box holds "a" gives "a" and "b" on two lines. An empty entry only returns
// the focus.
void ExtractStartPage::onHistoryChosen(const QString& entry) {
  if (!entry.isEmpty()) {
    QString text = keywordBox->toPlainText();
    // A new last line; a box that ends with a line break gets no empty line in between.
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n'))) text += QLatin1Char('\n');
    text += entry;
    keywordBox->setPlainText(text);
    // setPlainText puts the cursor back at the start; this moves it behind the new entry.
    keywordBox->moveCursor(QTextCursor::End);
  }
  keywordBox->setFocus();
}

// Stores the two line counts only; speed, encoding and histories are written when the page closes.
void ExtractStartPage::onSaveClicked() {
  try {
    SettingsFile file(State().SettingsPath);
    settings::Write(file, settings::kLineBefore, beforeSpin->value());
    settings::Write(file, settings::kLineAfter, afterSpin->value());
  } catch (const std::exception& e) {
    ReportError(Messages(), e);
  }
}

void ExtractStartPage::onBrowseCutDirClicked() {
  FolderSelectorDialog::ChooseInto(State(), FolderPurpose::CutDir, *cutDirEdit,
                                   State().Frame ? State().Frame : this);
}

// ---- the two commands ------------------------------------------------------------------------

MessageService& ExtractStartPage::Messages() {
  // Without a message service in the state, one shared fallback is created at the first need. It
  // is static, so the returned reference stays valid after the call.
  if (State().Messages) return *State().Messages;
  static QtMessageService fallback;
  return fallback;
}

// Refuses on either sign of work: a busy run or a current search file that is still set. True
// means the user has already been told.
bool ExtractStartPage::RefuseWhileBusy() {
  if (!State().Run.Busy() && State().Run.CurrentSearchFile().empty()) return false;
  Messages().Message(kMsgOtherOperationRuns);
  return true;
}

// Returns nothing when a character cannot be encoded, after telling the user. An empty box is no
// failure and gives an empty list.
std::optional<std::vector<std::string>> ExtractStartPage::KeywordBoxBytes() {
  const QString text = keywordBox->toPlainText();
  // The whole text is encoded first, so one message can name the characters together with their
  // lines. Once this has passed, encoding line by line below cannot fail.
  const EncodeResult whole = Cp932FromQString(text);
  if (!whole.ok) {
    auto lineOf = [&text](std::size_t offset) {
      const qsizetype line =
          text.left(static_cast<qsizetype>(offset)).count(QLatin1Char('\n')) + 1;
      return std::to_string(line) + " 行目の";
    };
    Messages().Message(UnencodableList(whole, lineOf) +
                       " は Shift_JIS で表せない文字です。\n検索できません。");
    return std::nullopt;
  }
  std::vector<std::string> lines;
  for (const QString& line : KeywordLines(text)) lines.push_back(Cp932FromQString(line).bytes);
  return lines;
}

// In RCTEx mode the disabled options are still copied as they stand, next to the mode.
SearchOptions ExtractStartPage::OptionsFromControls() const {
  SearchOptions o;
  o.Mode = Mode();
  o.UL = ulBox->isChecked();
  o.ZH = zhBox->isChecked();
  o.Sp = spBox->isChecked();
  o.Position = Position();
  return o;
}

namespace {

// Works on a copy, so the shared targets keep their own mode. A hidden subfolder box means file
// mode whatever its tick; a visible one gives DPlus when ticked and D1 when not.
TargetList RunTargets(const StartTargets& t) {
  TargetList targets = t.Targets;
  targets.FileMode = !t.SubfoldersVisible ? FileMode::F
                     : t.SubfoldersChecked ? FileMode::DPlus
                                           : FileMode::D1;
  return targets;
}

}  // namespace

void ExtractStartPage::onExtractClicked() {
  // The buttons are disabled during a run, but a slot can also be called directly or by a click
  // begun earlier, so the flag is tested again.
  if (!SearchTabActive() || running_) return;
  if (RefuseWhileBusy()) return;
  std::optional<std::vector<std::string>> keywords = KeywordBoxBytes();
  if (!keywords) return;
  ProgramState& s = State();

  // The request holds the values of this moment; controls changed during the run do not affect it.
  ExtractionRequest request;
  request.Targets = RunTargets(s.ExtractTargets);
  request.KeywordBox = std::move(*keywords);
  request.Options = OptionsFromControls();
  request.Before = beforeSpin->value();
  request.After = afterSpin->value();
  request.SpeedInterval = SpeedIntervalFromLabel(speedLabel->text().toStdString());
  request.Report = reportBox->isChecked();
  request.Encoding = s.SourceEncoding;

  // Cleared before the run, since a close during an earlier run may have left it set, and this
  // run's messages would then be dropped.
  closedDuringRun_ = false;
  // From here to services each adapter may refer to those declared before it, so the order matters
  // and all of them must outlive the engine call.
  RunProgress progress(s.Progress ? static_cast<ProgressSink&>(*s.Progress) : NullProgress());
  MemoReport report(s);
  RunMessages runMessages(Messages(), closedDuringRun_);
  BusyMessages messages(runMessages);
  ExtractionServices services{messages, progress, report, s.Run, histories_};
  // Becomes null by itself if the Data View page is deleted during the run, so each later use
  // tests it.
  QPointer<DataViewPage> dataView;

  running_ = true;
  UpdateCommandButtons();
  // Declared after dataView and so run before that pointer goes. It also covers an exception and a
  // refused run; after a normal finish its RunEnded is the second call.
  AtExit restore([this, &dataView] {
    running_ = false;
    UpdateCommandButtons();
    if (dataView) dataView->RunEnded();
    // The run put its keywords into the history.
    FillHistories();
  });

  // Gives the run its list. Null when there is no page service or the opened page is not a Data
  // View; the list belongs to that page.
  auto openList = [&]() -> AddressList* {
    ChildPage* page = s.Pages ? s.Pages->OpenPage(QStringLiteral("P3Form"), true) : nullptr;
    dataView = dynamic_cast<DataViewPage*>(page);
    if (!dataView) return nullptr;
    dataView->RunStarted();
    // The page's sink wraps the current one, which is read before the assignment replaces it.
    progress.target = &dataView->FillingProgress(*progress.target);
    return &dataView->List();
  };
  const ExtractionOutcome outcome = StartExtraction(request, openList, services);
  // A refused run has no result to show, and the page may have been closed meanwhile. Filling is
  // ended before the finished list is presented.
  if (dataView && outcome.Status != ExtractionStatus::Refused) {
    dataView->RunEnded();
    dataView->ExtractionFinished(outcome.ShowFirstHitContext);
    // Showing the first hit put its position into the StatusCell; a cut run says so there
    // until the user moves on.
    if (outcome.RowLimitReached) {
      dataView->List().SetStatusCell(RowLimitStatusText(outcome.Hits));
      // The cell was changed directly in the list, so the model has to be told before the view
      // shows it.
      dataView->Model()->HeaderChanged();
    }
  }
  // Outside the block above, so the notice also comes when the Data View page is already gone.
  if (outcome.RowLimitReached && !closedDuringRun_) messages.Message(RowLimitNotice(outcome.Hits));
}

// Has the same guards, request snapshot and adapters as onExtractClicked, but opens no list and
// leaves the history boxes alone.
void ExtractStartPage::onDivideClicked() {
  if (SearchTabActive() || running_) return;
  if (RefuseWhileBusy()) return;
  std::optional<std::vector<std::string>> keywords = KeywordBoxBytes();
  if (!keywords) return;
  ProgramState& s = State();

  DivisionRequest request;
  request.Targets = RunTargets(s.ExtractTargets);
  request.KeywordBox = std::move(*keywords);
  request.Options = OptionsFromControls();
  request.CutWanted = cutFileBox->isChecked();
  // Extensions and folder become parts of file names, so they are converted as paths and not as
  // CP932 text like the keywords.
  request.CutExt = PathFromQString(cutExtEdit->text());
  request.RemWanted = remFileBox->isChecked();
  request.RemExt = PathFromQString(remExtEdit->text());
  request.OutDir = PathFromQString(cutDirEdit->text());
  request.Report = reportBox->isChecked();
  request.SpeedInterval = SpeedIntervalFromLabel(speedLabel->text().toStdString());
  request.Encoding = s.SourceEncoding;

  closedDuringRun_ = false;
  RunProgress progress(s.Progress ? static_cast<ProgressSink&>(*s.Progress) : NullProgress());
  MemoReport report(s);
  RunMessages runMessages(Messages(), closedDuringRun_);
  BusyMessages messages(runMessages);
  // Passes a callback that makes an open Data View drop what its context view holds. The cast
  // gives null for no page, and the open flag is tested as well.
  DivisionServices services{messages, progress, report, s.Run, [&s] {
                              // The outputs may be files the context view shows.
                              if (auto* dv = dynamic_cast<DataViewPage*>(s.DataView);
                                  dv && s.DataViewOpen)
                                dv->View().Invalidate();
                            }};
  running_ = true;
  UpdateCommandButtons();
  // Enables the buttons again even when the division ends with an exception.
  AtExit restore([this] {
    running_ = false;
    UpdateCommandButtons();
  });
  StartDivision(request, services);
}

// ---- hand-overs -------------------------------------------------------------------------------

void ExtractStartPage::ReceiveSelection(const SelectionHandover& selection) {
  StartTargets& t = State().ExtractTargets;
  // Sets the mode itself, since FolderMode reads this caption.
  t.ModeCaption = selection.folderMode ? kFolderModeCaption : kFileModeCaption;
  t.Targets.FilterMask = selection.filterMask;
  t.SubfoldersVisible = selection.folderMode;
  // File mode clears the tick too, so no leftover subfolder choice stays behind the hidden box.
  t.SubfoldersChecked = selection.folderMode && selection.subFolders;
  // An empty list keeps the targets the page had.
  if (!selection.entries.empty()) {
    // Both lists must be replaced together; otherwise the page would show other targets than
    // TargetFiles holds.
    t.Targets.Entries = selection.entries;
    t.Targets.TargetFiles = selection.entries;
  }
  ShowTargets();
  // ShowTargets has already fitted the header, but it keeps a dragged width; true resets the path
  // column for the new selection.
  FitHeaderToMode(true);
}

// ---- quick list ------------------------------------------------------------------------------

QuickStartState ExtractStartPage::QuickState() const {
  const StartTargets& t = State().ExtractTargets;
  QuickStartState q;
  q.fileMode = Cp932FromQString(t.ModeCaption).bytes;
  q.filter = t.Targets.FilterMask;
  // One word holds both flags: "no" for a hidden box, "on" or "off" for a visible one.
  // RestoreQuickState reads it back the same way.
  q.sub = !t.SubfoldersVisible ? "no" : t.SubfoldersChecked ? "on" : "off";
  q.before = beforeSpin->value();
  q.after = afterSpin->value();
  q.entries = t.Targets.Entries;
  return q;
}

bool ExtractStartPage::HasTargets() const {
  return !State().ExtractTargets.Targets.Entries.empty();
}

// The reverse of QuickState. Unlike ReceiveSelection it also takes over an empty list, so the
// restored page may have no targets. The spin boxes clamp the counts to 0 to 99.
void ExtractStartPage::RestoreQuickState(const QuickStartState& q) {
  StartTargets& t = State().ExtractTargets;
  t.ModeCaption = QStringFromCp932(q.fileMode);
  t.Targets.FilterMask = q.filter;
  t.SubfoldersVisible = q.sub != "no";
  t.SubfoldersChecked = q.sub == "on";
  t.Targets.Entries = q.entries;
  t.Targets.TargetFiles = q.entries;
  beforeSpin->setValue(q.before);
  afterSpin->setValue(q.after);
  ShowTargets();
  FitHeaderToMode(true);
}

// ---- closing ---------------------------------------------------------------------------------

bool ExtractStartPage::PageCloseQuery() {
  ProgramState& s = State();
  // The second test also catches work that this page did not start.
  if (running_ || !s.Run.CurrentSearchFile().empty()) {
    // Any answer but Yes keeps the page open and leaves the run untouched.
    if (Messages().AskYesNo(kCloseQuestion) != Answer::Yes) return false;
    // This only asks the run to stop; the call that started it returns later, and its cleanup
    // still follows.
    s.Run.CancelRequested = true;
    s.Run.SetCurrentSearchFile({});
    // Only a run of this page needs silencing, because RunMessages reads this flag.
    if (running_) closedDuringRun_ = true;
  }
  return true;
}

// The history and speed changes of the whole session reach the settings file here.
void ExtractStartPage::PageClose() { WriteSettings(); }

}  // namespace zk

// Ties the class to the name P2Form, the same kind of name that OpenPage takes for other pages.
ZK_REGISTER_PAGE(P2Form, zk::ExtractStartPage)
