// File Select page: drives, folders and files through the filter, and the selected-file list.
#include "ui/FileSelectPage.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDropEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <new>

#include "base/Messages.h"
#include "files/FileSystem.h"
#include "settings/SettingsKeys.h"
#include "ui/ChildPage.h"
#include "ui/DataViewPage.h"
#include "ui/DroppedFiles.h"
#include "ui/Editor.h"
#include "ui/FolderBrowser.h"
#include "ui/LookViewer.h"
#include "ui/MemoPage.h"
#include "ui/MessageBoxes.h"
#include "ui/ProgressBox.h"
#include "ui/QtText.h"
#include "ui/SelectionHandover.h"

namespace zk {

namespace {

const QString kNotYet = QStringLiteral("　（まだ使えません）");
constexpr int kLookLines = 300;

// The folder part of an entry (up to and including its last "/") and its file name.
std::string_view FolderPart(std::string_view entry) {
  const size_t slash = entry.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : entry.substr(0, slash + 1);
}
std::string_view NamePart(std::string_view entry) {
  const size_t slash = entry.rfind('/');
  return slash == std::string_view::npos ? entry : entry.substr(slash + 1);
}

// Draws the file mode's rule between the folder part and the name, and keeps the folder
// part clear of it.
class SelectedFileDelegate : public QStyledItemDelegate {
 public:
  SelectedFileDelegate(const bool& folderMode, QObject* parent)
      : QStyledItemDelegate(parent), folderMode_(folderMode) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    if (folderMode_ || index.column() != SelectedFileModel::Path) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    QStyleOptionViewItem band = option;
    const QRect cell = option.rect;
    // The background spans the whole cell; the text stops short of the rule.
    band.rect.setRight(std::max(cell.left(), cell.right() - 8));
    painter->save();
    painter->setClipRect(cell);
    QStyledItemDelegate::paint(painter, band, index);
    painter->setPen(option.palette.color(QPalette::Mid));
    const int x = cell.right() - 2;
    painter->drawLine(x, cell.top(), x, cell.bottom());
    painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(option.fontMetrics.height() + 1);
    return size;
  }

 private:
  const bool& folderMode_;
};

// The file list keeps a blank margin on its left.
class MarginList : public QListWidget {
 public:
  explicit MarginList(QWidget* parent) : QListWidget(parent) { setViewportMargins(5, 0, 0, 0); }
};

QPushButton* Button(QWidget* parent, const char* name, const QString& caption,
                    const QString& hint) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(QLatin1String(name));
  b->setStatusTip(hint);
  b->setAutoDefault(false);
  b->setFocusPolicy(Qt::TabFocus);
  return b;
}

QFrame* Bar(QWidget* parent, const char* name, int height) {
  auto* bar = new QFrame(parent);
  bar->setObjectName(QLatin1String(name));
  bar->setFixedHeight(height);
  bar->setFrameShape(QFrame::Panel);
  bar->setFrameShadow(QFrame::Raised);
  bar->setCursor(Qt::SplitVCursor);
  bar->setStatusTip(QStringLiteral("境界線移動"));
  return bar;
}

QFrame* Guide(QWidget* parent, const char* name) {
  auto* guide = new QFrame(parent);
  guide->setObjectName(QLatin1String(name));
  guide->setAutoFillBackground(true);
  QPalette palette = guide->palette();
  palette.setColor(QPalette::Window, QColor(0, 255, 255));
  guide->setPalette(palette);
  guide->hide();
  return guide;
}

}  // namespace

// ---- model --------------------------------------------------------------------------------

SelectedFileModel::SelectedFileModel(const std::vector<std::string>& entries, QObject* parent)
    : QAbstractTableModel(parent), entries_(entries) {}

int SelectedFileModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

int SelectedFileModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : ColumnCount;
}

QVariant SelectedFileModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || role != Qt::DisplayRole) return {};
  const std::string& entry = entries_[static_cast<size_t>(index.row())];
  const QString blank = QStringLiteral(" ");
  switch (index.column()) {
    case Path:
      return blank + QStringFromPath(folderMode_ ? std::string_view(entry) : FolderPart(entry));
    case FileName:
      return folderMode_ ? QString() : blank + QStringFromPath(NamePart(entry));
    default:
      return {};
  }
}

QVariant SelectedFileModel::headerData(int section, Qt::Orientation orientation,
                                       int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case Path:
      return QStringLiteral("Path");
    case FileName:
      return QStringLiteral("FilName");
    default:
      return {};
  }
}

void SelectedFileModel::SetFolderMode(bool folderMode) {
  if (folderMode_ == folderMode) return;
  beginResetModel();
  folderMode_ = folderMode;
  endResetModel();
}

// ---- helpers ------------------------------------------------------------------------------

QRect FitIntoScreen(const QRect& stored, const QRect& available) {
  QRect r(stored.topLeft(), stored.size().boundedTo(available.size()).expandedTo(QSize(1, 1)));
  if (r.right() > available.right()) r.moveRight(available.right());
  if (r.bottom() > available.bottom()) r.moveBottom(available.bottom());
  if (r.left() < available.left()) r.moveLeft(available.left());
  if (r.top() < available.top()) r.moveTop(available.top());
  return r;
}

std::vector<std::string> FilterListExtensions(const std::string& filterList) {
  // The same rule as every other check by extension.
  return MaskExtensions(filterList);
}

// ---- page ---------------------------------------------------------------------------------

FileSelectPage::FileSelectPage(ProgramState& state, bool openedByQuickList, QWidget* parent)
    : QDialog(parent),
      state_(state),
      openedByQuickList_(openedByQuickList),
      selection_(state.FileSelect.Targets),
      scratch_(state.FileSelect.Scratch) {
  setObjectName(QStringLiteral("FileSelectPage"));
  setWindowTitle(QStringLiteral(" File Select "));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
  QFont font(FixedFontFamily());
  font.setPixelSize(12);
  setFont(font);

  state_.FileSelectShowing = true;
  state_.FileSelect = {};
  model_ = new SelectedFileModel(selection_.Entries, this);
  BuildControls();
  SetMode(false);
  ReadSettings();
  OpenStartFolder();
  // Keys go to the folder list: in the drive box, first in line, the first arrow key would
  // change the volume.
  folderList->setFocus();
}

FileSelectPage::~FileSelectPage() {
  state_.FileSelectShowing = false;
  state_.FileSelect = {};
}

int FileSelectPage::Wide(int designPixels) const {
  // The layout was drawn for a 12-pixel font, 6 pixels to a half-width character.
  const int unit = fontMetrics().horizontalAdvance(QLatin1Char('0'));
  return std::max(designPixels, designPixels * unit / 6);
}

int FileSelectPage::High(int designPixels) const {
  // ...and 13 pixels to a list row.
  return std::max(designPixels, designPixels * (fontMetrics().height() + 1) / 13);
}

void FileSelectPage::BuildControls() {
  QFont buttonFont(ProportionalFontFamily());
  buttonFont.setPixelSize(12);
  const int rowHeight = fontMetrics().height() + 1;
  const QFontMetrics buttonMetrics(buttonFont);
  const int buttonHeight = std::max(High(17), buttonMetrics.height() + 6);
  // A button column as wide as laid out, or as its widest caption needs.
  auto columnWidth = [&](int designed, std::initializer_list<const char*> captions) {
    int widest = 0;
    for (const char* caption : captions)
      widest = std::max(widest, buttonMetrics.horizontalAdvance(QString::fromUtf8(caption)));
    return std::max(Wide(designed), widest + 12);
  };

  selectionBox = new QGroupBox(this);
  selectionBox->setObjectName(QStringLiteral("selectionBox"));
  auto* boxLayout = new QVBoxLayout(selectionBox);
  boxLayout->setContentsMargins(3, 3, 3, 3);
  body_ = new QWidget(selectionBox);
  boxLayout->addWidget(body_);

  // Upper part: drive bar, then the lists and their button column.
  upperPart_ = new QWidget(body_);
  upperPart_->setObjectName(QStringLiteral("upperPart"));
  browser_ = new FolderBrowser(state_.Messages, upperPart_);
  driveBox = browser_->DriveBox();
  filterBox = browser_->FilterBox();
  folderList = browser_->FolderList();
  driveBox->setStatusTip(QStringLiteral("ドライブ選択"));
  filterBox->setStatusTip(QStringLiteral("拡張子ﾌｨﾙﾀ"));
  folderList->setStatusTip(QStringLiteral("　ﾌｫﾙﾀﾞﾘｽﾄ"));
  folderList->setUniformItemSizes(true);

  driveBar_ = new QWidget(upperPart_);
  auto* driveLayout = new QHBoxLayout(driveBar_);
  driveLayout->setContentsMargins(0, 0, 0, 2);
  driveLayout->setSpacing(4);
  collapseButton = Button(driveBar_, "collapseButton", QStringLiteral("△"), QString());
  collapseButton->setFixedWidth(Wide(33));
  // The boxes share the bar whatever the length of their entries.
  for (QComboBox* box : {driveBox, filterBox}) {
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(4);
  }
  driveLayout->addWidget(driveBox, 1);
  driveLayout->addWidget(filterBox, 1);
  driveLayout->addWidget(collapseButton);

  listArea_ = new QWidget(upperPart_);
  folderPanel_ = new QWidget(listArea_);
  auto* folderLayout = new QVBoxLayout(folderPanel_);
  folderLayout->setContentsMargins(0, 0, 0, 0);
  folderLayout->addWidget(folderList);
  innerBorder = Bar(listArea_, "innerBorder", 4);
  fileList = new MarginList(listArea_);
  fileList->setObjectName(QStringLiteral("fileList"));
  fileList->setStatusTip(QStringLiteral("　ﾌｧｲﾙﾘｽﾄ"));
  fileList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  fileList->setFrameShape(QFrame::NoFrame);
  fileList->setUniformItemSizes(true);
  auto* listLayout = new QVBoxLayout(listArea_);
  listLayout->setContentsMargins(0, 0, 0, 0);
  listLayout->setSpacing(0);
  listLayout->addWidget(folderPanel_);
  listLayout->addWidget(innerBorder);
  listLayout->addWidget(fileList, 1);

  auto* column = new QWidget(upperPart_);
  column->setObjectName(QStringLiteral("upperButtons"));
  column->setFont(buttonFont);
  column->setFixedWidth(columnWidth(37, {"Quick", "Look", "Edit", "Mode", "All"}));
  auto* columnLayout = new QVBoxLayout(column);
  columnLayout->setContentsMargins(1, 0, 0, 0);
  columnLayout->setSpacing(1);
  dirColumnsButton = Button(column, "dirColumnsButton", QString(),
                            QStringLiteral("　ﾌｫﾙﾀﾞﾘｽﾄの列数変更(1,2,3,)"));
  fileColumnsButton = Button(column, "fileColumnsButton", QString(),
                             QStringLiteral("　ﾌｧｲﾙﾘｽﾄの列数変更(1,2,3,)"));
  quickButton = Button(column, "quickButton", QStringLiteral("Quick"), QString());
  lookButton = Button(column, "lookButton", QStringLiteral("Look"), QString());
  fileEditButton = Button(column, "fileEditButton", QStringLiteral("Edit"),
                          QStringLiteral("　ﾌｧｲﾙﾘｽﾄで選択した ﾌｧｲﾙを、登録ｴﾃﾞｨﾀ で開きます。"));
  modeButton = Button(column, "modeButton", QStringLiteral("Mode"),
                      QStringLiteral("　ﾌｧｲﾙ選択方法切替え　（ﾌｧｲﾙ名 か、ﾌｫﾙﾀﾞ名 ）"));
  subFoldersBox = new QCheckBox(QStringLiteral("su"), column);
  subFoldersBox->setObjectName(QStringLiteral("subFoldersBox"));
  subFoldersBox->setStatusTip(QStringLiteral("　ｻﾌﾞﾌｫﾙﾀﾞ も検索する時、チェック"));
  allButton = Button(column, "allButton", QStringLiteral("All"), QStringLiteral("  すべて 選択"));
  addButton = Button(column, "addButton", QStringLiteral("+"),
                     QStringLiteral("選択ファイルリスト に追加"));
  auto* columnButtons = new QHBoxLayout;
  columnButtons->setSpacing(1);
  for (QPushButton* b : {dirColumnsButton, fileColumnsButton}) {
    b->setFixedHeight(std::max(8, buttonHeight / 2));
    columnButtons->addWidget(b);
  }
  columnLayout->addLayout(columnButtons);
  for (QPushButton* b : {quickButton, lookButton, fileEditButton, modeButton}) {
    b->setFixedHeight(buttonHeight);
    columnLayout->addWidget(b);
  }
  columnLayout->addWidget(subFoldersBox);
  allButton->setFixedHeight(buttonHeight);
  columnLayout->addWidget(allButton);
  // "+" takes what the column has left.
  addButton->setMinimumHeight(buttonHeight);
  addButton->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
  columnLayout->addWidget(addButton, 1);

  auto* upperLayout = new QGridLayout(upperPart_);
  upperLayout->setContentsMargins(0, 0, 0, 0);
  upperLayout->setSpacing(0);
  upperLayout->addWidget(driveBar_, 0, 0, 1, 2);
  upperLayout->addWidget(listArea_, 1, 0);
  upperLayout->addWidget(column, 1, 1);
  upperLayout->setRowStretch(1, 1);

  mainBorder = Bar(body_, "mainBorder", 7);

  // The selected-file list and its buttons.
  auto* lower = lower_ = new QWidget(body_);
  selectionList = new QTreeView(lower);
  selectionList->setObjectName(QStringLiteral("selectionList"));
  selectionList->setStatusTip(QStringLiteral("　選択ﾌｧｲﾙﾘｽﾄ"));
  selectionList->setModel(model_);
  selectionList->setRootIsDecorated(false);
  selectionList->setItemsExpandable(false);
  selectionList->setUniformRowHeights(true);
  selectionList->setAllColumnsShowFocus(true);
  selectionList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  selectionList->setSelectionBehavior(QAbstractItemView::SelectRows);
  selectionList->setTextElideMode(Qt::ElideNone);
  selectionList->setItemDelegate(new SelectedFileDelegate(folderMode_, selectionList));
  selectionList->header()->setStretchLastSection(true);
  selectionList->header()->setSectionsMovable(false);
  selectionList->header()->setMinimumSectionSize(8);
  selectionList->header()->setFixedHeight(rowHeight + 4);
  auto* lowerButtons = new QWidget(lower);
  lowerButtons->setFont(buttonFont);
  lowerButtons->setFixedWidth(columnWidth(37, {"Clr", "Del", "Edit", "Copy"}));
  auto* lowerButtonsLayout = new QVBoxLayout(lowerButtons);
  lowerButtonsLayout->setContentsMargins(1, 0, 0, 0);
  lowerButtonsLayout->setSpacing(1);
  expandButton = Button(lowerButtons, "expandButton", QStringLiteral("▽"), QString());
  clearButton = Button(lowerButtons, "clearButton", QStringLiteral("Clr"),
                       QStringLiteral("　選択ファイルリストを すべて消去"));
  deleteButton = Button(lowerButtons, "deleteButton", QStringLiteral("Del"),
                        QStringLiteral("選択ﾌｧｲﾙﾘｽﾄ から 指定ファイル を削除"));
  entryEditButton = Button(lowerButtons, "entryEditButton", QStringLiteral("Edit"),
                           QStringLiteral("　指定ﾌｧｲﾙをｴﾃﾞｨﾀで開く"));
  copyButton = Button(lowerButtons, "copyButton", QStringLiteral("Copy"),
                      QStringLiteral("　選択したファイル名を、クリップボードにコピー"));
  for (QPushButton* b : {expandButton, clearButton, deleteButton, entryEditButton, copyButton}) {
    b->setFixedHeight(buttonHeight);
    lowerButtonsLayout->addWidget(b);
  }
  lowerButtonsLayout->addStretch(1);
  auto* lowerLayout = new QHBoxLayout(lower);
  lowerLayout->setContentsMargins(0, 0, 0, 0);
  lowerLayout->setSpacing(0);
  lowerLayout->addWidget(selectionList, 1);
  lowerLayout->addWidget(lowerButtons);

  auto* bodyLayout = new QVBoxLayout(body_);
  bodyLayout->setContentsMargins(0, 0, 0, 0);
  bodyLayout->setSpacing(0);
  bodyLayout->addWidget(upperPart_);
  bodyLayout->addWidget(mainBorder);
  bodyLayout->addWidget(lower, 1);
  innerGuide = Guide(body_, "innerGuide");
  mainGuide = Guide(body_, "mainGuide");

  // The right panel: tab "0" with the hand-on buttons, tab "検索" for the name search.
  rightPanel = new QWidget(this);
  rightPanel->setObjectName(QStringLiteral("rightPanel"));
  rightPanel->setFont(buttonFont);
  tabs = new QTabWidget(rightPanel);
  tabs->setObjectName(QStringLiteral("tabs"));
  tabs->setStyleSheet(QStringLiteral("QTabBar::tab { min-width: %1px; }").arg(Wide(40) - 8));
  auto* handOn = new QWidget;
  closeButton = Button(handOn, "closeButton", QStringLiteral("Close"), QStringLiteral("閉じる"));
  toStartButton = Button(handOn, "toStartButton", QStringLiteral("to Start"),
                         QStringLiteral("　選択ﾘｽﾄをｽﾀｰﾄﾍﾟｰｼﾞへ転記。"));
  toDataButton = Button(handOn, "toDataButton", QStringLiteral("to Data "),
                        QStringLiteral("　*.zkr　ﾌｧｲﾙを、ﾃﾞｰﾀﾍﾟｰｼﾞに開く。複数可。"));
  toMemoButton = Button(handOn, "toMemoButton", QStringLiteral("to Memo "),
                        QStringLiteral("　ﾃｷｽﾄﾌｧｲﾙをﾒﾓﾍﾟｰｼﾞに開く。１個。"));
  auto* handOnLayout = new QVBoxLayout(handOn);
  handOnLayout->setContentsMargins(4, 8, 4, 4);
  handOnLayout->setSpacing(High(6));
  for (QPushButton* b : {closeButton, toStartButton, toDataButton, toMemoButton}) {
    b->setFixedHeight(std::max(High(25), buttonHeight + 4));
    handOnLayout->addWidget(b);
  }
  handOnLayout->addStretch(1);
  tabs->addTab(handOn, QStringLiteral("0"));
  searchTab = new NameSearchTab(state_, *this);
  tabs->addTab(searchTab, QStringLiteral("検索"));
  auto* rightLayout = new QVBoxLayout(rightPanel);
  rightLayout->setContentsMargins(2, 0, 0, 0);
  rightLayout->addWidget(tabs);
  narrowPanelWidth_ = columnWidth(NameSearchTab::kNarrowPanelWidth, {"to Start", "to Data ", "to Memo "});
  rightPanel->setFixedWidth(narrowPanelWidth_);

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(3, 2, 3, 3);
  layout->setSpacing(2);
  layout->addWidget(selectionBox, 1);
  layout->addWidget(rightPanel);

  // The windows behind the buttons that this build does not have yet stay shut.
  auto unavailable = [](QPushButton* b) {
    b->setEnabled(false);
    b->setStatusTip(b->statusTip() + kNotYet);
    b->setToolTip(kNotYet.trimmed());
  };
  // The quick list that opened the page is still open behind it.
  quickButton->setEnabled(!openedByQuickList_);
  if (!FindPageFactory(QStringLiteral("P2Form"))) unavailable(toStartButton);

  connect(browser_, &FolderBrowser::folderChanged, this, [this] {
    ++folderChanges_;
    FillFiles();
  });
  connect(browser_, &FolderBrowser::filterChanged, this, &FileSelectPage::FillFiles);
  // A volume that cannot be read leaves the drive box on the folder list's volume.
  connect(driveBox, &QComboBox::activated, this, [this] {
    const int before = folderChanges_;
    QMetaObject::invokeMethod(this, [this, before] {
      if (folderChanges_ == before) browser_->Refresh();
    }, Qt::QueuedConnection);
  });
  connect(addButton, &QPushButton::clicked, this, &FileSelectPage::onAddClicked);
  connect(allButton, &QPushButton::clicked, this, &FileSelectPage::onAllClicked);
  connect(fileList, &QListWidget::itemDoubleClicked, this, &FileSelectPage::onFileDoubleClicked);
  connect(fileList, &QListWidget::itemClicked, this, &FileSelectPage::onFileClicked);
  connect(deleteButton, &QPushButton::clicked, this, &FileSelectPage::onDeleteClicked);
  connect(clearButton, &QPushButton::clicked, this, &FileSelectPage::onClearClicked);
  connect(entryEditButton, &QPushButton::clicked, this, &FileSelectPage::onEntryEditClicked);
  connect(copyButton, &QPushButton::clicked, this, &FileSelectPage::onCopyClicked);
  connect(toStartButton, &QPushButton::clicked, this, &FileSelectPage::onToStartClicked);
  connect(toDataButton, &QPushButton::clicked, this, &FileSelectPage::onToDataClicked);
  connect(toMemoButton, &QPushButton::clicked, this, &FileSelectPage::onToMemoClicked);
  connect(modeButton, &QPushButton::clicked, this, &FileSelectPage::onModeClicked);
  connect(collapseButton, &QPushButton::clicked, this, &FileSelectPage::onCollapseClicked);
  connect(expandButton, &QPushButton::clicked, this, &FileSelectPage::onExpandClicked);
  connect(dirColumnsButton, &QPushButton::clicked, this, &FileSelectPage::onDirColumnsClicked);
  connect(fileColumnsButton, &QPushButton::clicked, this, &FileSelectPage::onFileColumnsClicked);
  connect(lookButton, &QPushButton::clicked, this, &FileSelectPage::onLookClicked);
  connect(fileEditButton, &QPushButton::clicked, this, &FileSelectPage::onFileEditClicked);
  connect(quickButton, &QPushButton::clicked, this, &FileSelectPage::onQuickClicked);
  connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(tabs, &QTabWidget::currentChanged, this, &FileSelectPage::onTabChanged);
  connect(searchTab, &NameSearchTab::panelWidthWanted, this, [this](int width) {
    rightPanel->setFixedWidth(width > NameSearchTab::kNarrowPanelWidth
                                  ? std::max(width, Wide(NameSearchTab::kWidePanelWidth))
                                  : narrowPanelWidth_);
  });

  for (QWidget* w : {static_cast<QWidget*>(innerBorder), static_cast<QWidget*>(mainBorder)})
    w->installEventFilter(this);
  for (QWidget* w : {folderList->viewport(), fileList->viewport(), selectionList->viewport()})
    w->installEventFilter(this);
  selectionList->setAcceptDrops(true);
  selectionList->viewport()->setAcceptDrops(true);
  listArea_->installEventFilter(this);
}

void FileSelectPage::ReadSettings() {
  SettingsFile file(state_.SettingsPath);
  const QRect stored(settings::Read(file, settings::kFileSelectLeft),
                     settings::Read(file, settings::kFileSelectTop),
                     file.ReadInteger(settings::kFileSelectWidth.section,
                                      settings::kFileSelectWidth.key,
                                      Wide(settings::kFileSelectWidth.defaultValue)),
                     file.ReadInteger(settings::kFileSelectHeight.section,
                                      settings::kFileSelectHeight.key,
                                      High(settings::kFileSelectHeight.defaultValue)));
  QScreen* screen = state_.Frame ? state_.Frame->screen() : QGuiApplication::primaryScreen();
  if (QScreen* at = QGuiApplication::screenAt(stored.topLeft())) screen = at;
  const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  const QRect fitted = FitIntoScreen(stored, available);
  move(fitted.topLeft());
  resize(fitted.size());

  dirColumns_ = std::clamp(settings::Read(file, settings::kFileSelectDirCol), 0, 3);
  fileColumns_ = std::clamp(settings::Read(file, settings::kFileSelectFileCol), 0, 3);
  ApplyColumns(folderList, dirColumns_);
  ApplyColumns(fileList, fileColumns_);
  SetUpperHeight(file.ReadInteger(settings::kFileSelectFileBoxHeight.section,
                                  settings::kFileSelectFileBoxHeight.key,
                                  High(settings::kFileSelectFileBoxHeight.defaultValue)));
  SetFolderPanelHeight(file.ReadInteger(settings::kFileSelectDirBoxHeight.section,
                                        settings::kFileSelectDirBoxHeight.key,
                                        High(settings::kFileSelectDirBoxHeight.defaultValue)));
  browser_->SetFilterList(state_.FilterList);
}

void FileSelectPage::OpenStartFolder() {
  SettingsFile file(state_.SettingsPath);
  std::string start = state_.PendingFileSelectFolder.isEmpty()
                          ? settings::Read(file, settings::kFileSelectLastDir, HomeFolder())
                          : PathFromQString(state_.PendingFileSelectFolder);
  state_.PendingFileSelectFolder.clear();
  if (!FolderExists(start) || !IsDriveReady(start) || !browser_->SetFolder(start))
    browser_->SetFolder(HomeFolder());
}

void FileSelectPage::WriteSettings() {
  if (settingsWritten_) return;
  settingsWritten_ = true;
  try {
    SettingsFile file(state_.SettingsPath);
    settings::Write(file, settings::kFileSelectLeft, x());
    settings::Write(file, settings::kFileSelectTop, y());
    settings::Write(file, settings::kFileSelectHeight, height());
    settings::Write(file, settings::kFileSelectWidth, width());
    settings::Write(file, settings::kFileSelectDirCol, dirColumns_);
    settings::Write(file, settings::kFileSelectFileCol, fileColumns_);
    settings::Write(file, settings::kFileSelectLastDir, CurrentFolder());
    settings::Write(file, settings::kFileSelectFileBoxHeight, FileBoxHeight());
    settings::Write(file, settings::kFileSelectDirBoxHeight, DirBoxHeight());
  } catch (const std::exception& e) {
    if (state_.Messages) ReportError(*state_.Messages, e);
  }
}

void FileSelectPage::done(int result) {
  WriteSettings();
  QDialog::done(result);
}

const std::string& FileSelectPage::CurrentFolder() const { return browser_->Folder(); }

bool FileSelectPage::SetFolder(const std::string& folder) { return browser_->SetFolder(folder); }

int FileSelectPage::DirBoxHeight() const { return folderPanel_->maximumHeight(); }
int FileSelectPage::FileBoxHeight() const { return upperPart_->maximumHeight(); }

void FileSelectPage::SetFolderPanelHeight(int height) {
  folderPanel_->setFixedHeight(std::max(0, height));
}

void FileSelectPage::SetUpperHeight(int height) {
  upperPart_->setFixedHeight(std::max(0, height));
}

void FileSelectPage::FillFiles() {
  fileList->clear();
  const std::string& folder = CurrentFolder();
  if (folder.empty() || !FolderExists(folder)) return;
  try {
    std::vector<std::string> paths;
    const std::string mask = filterBox->currentIndex() < 0
                                 ? std::string("*.*")
                                 : PathFromQString(filterBox->currentData().toString());
    ListFolderFiles({folder}, paths, true, mask);
    for (const std::string& path : paths) {
      const std::string_view name = NamePart(path);
      if (name.empty() || name.front() == '.') continue;  // the hidden files
      auto* item = new QListWidgetItem(QStringFromPath(name), fileList);
      item->setData(Qt::UserRole, QByteArray(name.data(), static_cast<qsizetype>(name.size())));
    }
  } catch (...) {
    // A folder that fails while it is read shows what was read of it.
  }
}

std::string FileSelectPage::FileListName(const QListWidgetItem* item) const {
  return item ? item->data(Qt::UserRole).toByteArray().toStdString() : std::string();
}

zk::FileMode FileSelectPage::ModeFromPage() const {
  if (!folderMode_) return FileMode::F;
  return subFoldersBox->isChecked() ? FileMode::DPlus : FileMode::D1;
}

void FileSelectPage::SetMode(bool folderMode) {
  folderMode_ = folderMode;
  selectionBox->setTitle(folderMode ? kFolderModeCaption : kFileModeCaption);
  subFoldersBox->setVisible(folderMode);
  selection_.FileMode = ModeFromPage();
  ChangeEntries([this] {
    selection_.Entries.clear();
    scratch_.clear();
  });
  model_->SetFolderMode(folderMode);
  QHeaderView* header = selectionList->header();
  // Folder paths use the whole line; file mode splits it into folder and name.
  selectionList->setColumnHidden(SelectedFileModel::FileName, folderMode);
  if (!folderMode) header->resizeSection(SelectedFileModel::Path, Wide(60));
}

void FileSelectPage::ChangeEntries(const std::function<void()>& change) {
  model_->ResetAround(change);
}

std::vector<int> FileSelectPage::SelectedRows() const {
  std::vector<int> rows;
  for (const QModelIndex& index : selectionList->selectionModel()->selectedRows())
    rows.push_back(index.row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

int FileSelectPage::CurrentRow() const {
  const QModelIndex current = selectionList->currentIndex();
  return current.isValid() && current.row() < static_cast<int>(selection_.Entries.size())
             ? current.row()
             : -1;
}

bool FileSelectPage::SearchTabShowing() const { return searchTab->Showing(); }

// ---- the selected-file list ---------------------------------------------------------------

void FileSelectPage::AppendFile(const std::string& name) {
  const std::string path = AddTrailingBackslash(CurrentFolder()) + name;
  selection_.Entries.push_back(path);
  scratch_.push_back(path);
}

void FileSelectPage::onAddClicked() {
  selection_.FileMode = ModeFromPage();
  if (CurrentFolder().empty()) return;
  ChangeEntries([this] {
    if (folderMode_) {
      selection_.Entries.push_back(AddTrailingBackslash(CurrentFolder()));
      return;
    }
    for (int row = 0; row < fileList->count(); ++row) {
      QListWidgetItem* item = fileList->item(row);
      if (item->isSelected()) AppendFile(FileListName(item));
    }
  });
}

void FileSelectPage::AddDroppedPaths(const std::vector<std::string>& paths) {
  std::vector<std::string> files, folders;
  std::string refused;
  auto refuse = [&](const std::string& path, const char* reason) {
    refused += "\n" + QStringFromPath(path).toStdString() + "\n    " + reason;
  };
  for (const std::string& path : paths) {
    if (FolderExists(path)) {
      folders.push_back(AddTrailingBackslash(path));
    } else if (SourceFileExists(path)) {
      files.push_back(path);
    } else {
      refuse(path, kMsgNoSuchFile);
    }
  }
  // An empty list takes the mode of what was dropped, as the user plainly means it.
  if (selection_.Entries.empty()) {
    if (!folderMode_ && files.empty() && !folders.empty()) SetMode(true);
    if (folderMode_ && folders.empty() && !files.empty()) SetMode(false);
  }
  selection_.FileMode = ModeFromPage();
  ChangeEntries([&] {
    if (folderMode_) {
      selection_.Entries.insert(selection_.Entries.end(), folders.begin(), folders.end());
    } else {
      for (const std::string& file : files) {
        selection_.Entries.push_back(file);
        scratch_.push_back(file);
      }
    }
  });
  for (const std::string& path : folderMode_ ? files : folders)
    refuse(path, folderMode_ ? "フォルダ選択では、ファイルは追加できません。"
                             : "ファイル選択では、フォルダは追加できません。");
  if (!refused.empty() && state_.Messages)
    state_.Messages->Message("追加できないものがあります:" + refused);
}

void FileSelectPage::onAllClicked() {
  if (selection_.FileMode != FileMode::F) return;
  ChangeEntries([this] {
    for (int row = 0; row < fileList->count(); ++row) AppendFile(FileListName(fileList->item(row)));
  });
}

void FileSelectPage::onFileDoubleClicked(QListWidgetItem* item) {
  if (selection_.FileMode != FileMode::F || !item) return;
  ChangeEntries([&] { AppendFile(FileListName(item)); });
}

void FileSelectPage::onDeleteClicked() {
  if (selection_.Entries.empty()) return;
  const std::vector<int> rows = SelectedRows();
  if (rows.empty()) return;
  const bool inStep = selection_.FileMode == FileMode::F;
  ChangeEntries([&] {
    // From the back, so the positions still to be visited stay valid.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
      const size_t row = static_cast<size_t>(*it);
      selection_.Entries.erase(selection_.Entries.begin() + static_cast<std::ptrdiff_t>(row));
      if (inStep && row < scratch_.size())
        scratch_.erase(scratch_.begin() + static_cast<std::ptrdiff_t>(row));
    }
  });
}

void FileSelectPage::onClearClicked() {
  ChangeEntries([this] {
    selection_.Entries.clear();
    scratch_.clear();
  });
}

void FileSelectPage::onEntryEditClicked() {
  const int row = CurrentRow();
  if (row < 0) return;
  const std::string path = selection_.Entries[static_cast<size_t>(row)];
  if (!SourceFileExists(path)) return;
  // Only files of the kinds the filter list offers go to the editor.
  const std::string extension = LowerAscii(FileExtension(NamePart(path)));
  const std::vector<std::string> offered = FilterListExtensions(PathFromQString(state_.FilterList));
  if (extension.empty() ||
      std::find(offered.begin(), offered.end(), extension) == offered.end())
    return;
  OpenInEditor(state_, path);
}

void FileSelectPage::onCopyClicked() {
  const int row = CurrentRow();
  if (row < 0) return;
  // The path as the file system spells it, as plain (UTF-8) text.
  QGuiApplication::clipboard()->setText(QStringFromPath(selection_.Entries[static_cast<size_t>(row)]));
}

void FileSelectPage::onToStartClicked() {
  if (!state_.Pages) return;
  auto* receiver = dynamic_cast<SelectionReceiver*>(state_.Pages->OpenPage(QStringLiteral("P2Form"), true));
  if (!receiver) return;  // nothing took the list: keep it here
  SelectionHandover handover;
  handover.folderMode = folderMode_;
  handover.subFolders = folderMode_ && subFoldersBox->isChecked();
  if (filterBox->count() > 0) {
    if (filterBox->currentIndex() < 0) filterBox->setCurrentIndex(filterBox->count() - 1);
    handover.filterMask = PathFromQString(filterBox->currentData().toString());
  }
  handover.entries = selection_.Entries;
  receiver->ReceiveSelection(handover);
  accept();
}

void FileSelectPage::onToDataClicked() {
  if (selection_.FileMode != FileMode::F || selection_.Entries.empty()) return;
  std::vector<std::string> files;
  for (const std::string& entry : selection_.Entries)
    if (LowerAscii(FileExtension(NamePart(entry))) == ".zkr" && SourceFileExists(entry))
      files.push_back(entry);
  if (!files.empty() && state_.Pages) {
    try {
      WaitCursor wait;
      if (auto* page = dynamic_cast<DataViewPage*>(state_.Pages->OpenPage(QStringLiteral("P3Form"), true)))
        page->LoadAddressFiles(files);
    } catch (const std::bad_alloc&) {
      if (state_.Messages) state_.Messages->Message("メモリが足りません。\nこれ以上読めません。");
    }
  }
  accept();
}

void FileSelectPage::onToMemoClicked() {
  if (selection_.FileMode != FileMode::F || selection_.Entries.empty() || !state_.Pages) return;
  const std::string first = selection_.Entries.front();
  if (!SourceFileExists(first)) return;
  try {
    auto* memo = dynamic_cast<MemoPage*>(state_.Pages->OpenPage(QStringLiteral("P4Form"), true));
    // A refused load (the memo's own save question cancelled, a file too large) keeps the
    // page open with its list.
    if (!memo || !memo->LoadMemoFile(first)) return;
  } catch (const std::bad_alloc&) {
    if (state_.Messages) state_.Messages->Message(kMsgOutOfMemory);
  }
  accept();
}

// ---- the upper part -----------------------------------------------------------------------

void FileSelectPage::onModeClicked() {
  if (folderMode_ && SearchTabShowing()) return;
  SetMode(!folderMode_);
}

void FileSelectPage::onCollapseClicked() { SetUpperHeight(driveBar_->sizeHint().height()); }

void FileSelectPage::onExpandClicked() {
  SetUpperHeight(std::clamp(body_->height() - High(80), driveBar_->sizeHint().height(),
                            std::max(driveBar_->sizeHint().height(), MaxUpperHeight())));
}

int FileSelectPage::MaxUpperHeight() const {
  // The selection list keeps room for its buttons below the main border.
  return body_->height() - mainBorder->height() -
         std::max(High(35), lower_->minimumSizeHint().height());
}

namespace {
// The column buttons keep their state in a caption that is blank to the eye.
int NextColumns(QPushButton* button) {
  const QString caption = button->text();
  if (caption.isEmpty()) {
    button->setText(QStringLiteral(" "));
    return 2;
  }
  if (caption == QStringLiteral(" ")) {
    button->setText(QStringLiteral("  "));
    return 3;
  }
  button->setText(QString());
  return 0;
}
}  // namespace

void FileSelectPage::onDirColumnsClicked() {
  dirColumns_ = NextColumns(dirColumnsButton);
  ApplyColumns(folderList, dirColumns_);
}

void FileSelectPage::onFileColumnsClicked() {
  fileColumns_ = NextColumns(fileColumnsButton);
  ApplyColumns(fileList, fileColumns_);
}

void FileSelectPage::ApplyColumns(QListWidget* list, int count) {
  list->setProperty("columns", count);
  if (count < 2) {
    list->setFlow(QListView::TopToBottom);
    list->setWrapping(false);
    list->setGridSize(QSize());
    return;
  }
  // Rows run down the first column, then the next, each a share of the width.
  list->setFlow(QListView::TopToBottom);
  list->setWrapping(true);
  list->setResizeMode(QListView::Adjust);
  const int width = std::max(8, list->viewport()->width() / count);
  list->setGridSize(QSize(width, fontMetrics().height() + 2));
}

void FileSelectPage::onLookClicked() {
  if (state_.LookOpen) return;
  ShowLookViewer(state_, frameGeometry(), listArea_->width());
}

void FileSelectPage::PlaceLook() {
  if (auto* viewer = qobject_cast<LookViewer*>(state_.Look.data()))
    viewer->PlaceBeside(frameGeometry(), listArea_->width());
}

void FileSelectPage::onFileClicked(QListWidgetItem* item) {
  auto* viewer = qobject_cast<LookViewer*>(state_.Look.data());
  if (!state_.LookOpen || !viewer || !item) return;
  PlaceLook();
  const std::string path = AddTrailingBackslash(CurrentFolder()) + FileListName(item);
  if (!SourceFileExists(path)) return;
  if (!viewer->ShowFileStart(path, kLookLines) && state_.Messages)
    state_.Messages->Message("表示に失敗しました。");
}

void FileSelectPage::onFileEditClicked() {
  QListWidgetItem* item = fileList->currentItem();
  if (!item) return;
  const std::string path = AddTrailingBackslash(CurrentFolder()) + FileListName(item);
  if (SourceFileExists(path)) OpenInEditor(state_, path);
}

void FileSelectPage::onQuickClicked() {
  if (openedByQuickList_) return;
  RunQuickList(state_, this);
}

void FileSelectPage::onTabChanged(int index) { searchTab->TabChanged(index == 1); }

bool FileSelectPage::SubFoldersTicked() const { return folderMode_ && subFoldersBox->isChecked(); }

void FileSelectPage::SelectionChanged() { ChangeEntries([] {}); }

// ---- borders ------------------------------------------------------------------------------

void FileSelectPage::DropInnerBorder(int guideTop) {
  const int areaTop = listArea_->mapTo(body_, QPoint(0, 0)).y();
  const int limit = listArea_->height() - innerBorder->height() - 3;
  SetFolderPanelHeight(std::clamp(guideTop - areaTop, 0, std::max(0, limit)));
}

void FileSelectPage::DropMainBorder(int guideTop) {
  const int upperTop = upperPart_->mapTo(body_, QPoint(0, 0)).y();
  SetUpperHeight(std::clamp(guideTop - upperTop, driveBar_->sizeHint().height(),
                            std::max(driveBar_->sizeHint().height(), MaxUpperHeight())));
}

void FileSelectPage::JumpFromFolderList(int y) {
  DropInnerBorder(folderList->viewport()->mapTo(body_, QPoint(0, y)).y());
}

void FileSelectPage::JumpFromFileList(int y) {
  DropInnerBorder(innerBorder->mapTo(body_, QPoint(0, 0)).y() + innerBorder->height() + y);
}

void FileSelectPage::JumpFromSelectionList(int y) {
  DropMainBorder(mainBorder->mapTo(body_, QPoint(0, 0)).y() + mainBorder->height() / 2 +
                 selectionList->header()->height() + y);
}

bool FileSelectPage::BorderEvent(QFrame* border, QFrame* guide, QEvent* event) {
  auto* me = static_cast<QMouseEvent*>(event);
  const QPoint borderTop = border->mapTo(body_, QPoint(0, 0));
  const int guideTop = borderTop.y() + static_cast<int>(me->position().y());
  const bool inner = border == innerBorder;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      if (me->button() != Qt::LeftButton) return false;
      guide->setGeometry(borderTop.x(), borderTop.y(), border->width(), 1);
      guide->show();
      guide->raise();
      dragging_ = true;
      state_.BorderDragging = true;
      return true;
    case QEvent::MouseMove: {
      if (!dragging_) return false;
      const int limit = inner ? listArea_->mapTo(body_, QPoint(0, listArea_->height() - 3)).y()
                              : body_->height();
      if (guideTop < limit) guide->move(guide->x(), std::max(0, guideTop));
      return true;
    }
    case QEvent::MouseButtonRelease:
      if (!dragging_) return false;
      dragging_ = false;
      state_.BorderDragging = false;
      guide->hide();
      if (inner) {
        DropInnerBorder(guide->y());
      } else {
        DropMainBorder(guide->y());
      }
      return true;
    default:
      return false;
  }
}

bool FileSelectPage::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::MouseButtonPress || type == QEvent::MouseMove ||
      type == QEvent::MouseButtonRelease) {
    if (watched == innerBorder) return BorderEvent(innerBorder, innerGuide, event);
    if (watched == mainBorder) return BorderEvent(mainBorder, mainGuide, event);
    auto* me = static_cast<QMouseEvent*>(event);
    if (type == QEvent::MouseButtonPress && me->button() == Qt::RightButton) {
      const int y = static_cast<int>(me->position().y());
      if (watched == folderList->viewport()) {
        JumpFromFolderList(y);
        return true;
      }
      if (watched == fileList->viewport()) {
        JumpFromFileList(y);
        return true;
      }
      if (watched == selectionList->viewport()) {
        JumpFromSelectionList(y);
        return true;
      }
    }
  } else if (watched == selectionList->viewport() &&
             (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop)) {
    // The list takes files and folders from a file manager, nothing of its own rows.
    auto* drag = static_cast<QDropEvent*>(event);
    const std::vector<std::string> paths = DroppedLocalPaths(drag->mimeData());
    if (paths.empty()) {
      drag->ignore();
      return true;
    }
    drag->acceptProposedAction();
    if (type == QEvent::Drop) {
      // Added once the drop is over: the file manager is not held while a message waits.
      QTimer::singleShot(0, this, [this, paths] { AddDroppedPaths(paths); });
    }
    return true;
  } else if (type == QEvent::Resize) {
    // Multi-column lists share their width anew.
    if (watched == folderList->viewport() || watched == listArea_)
      ApplyColumns(folderList, dirColumns_);
    if (watched == fileList->viewport() || watched == listArea_)
      ApplyColumns(fileList, fileColumns_);
  }
  return QDialog::eventFilter(watched, event);
}

void FileSelectPage::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  if (state_.LookOpen) PlaceLook();
}

int OpenFileSelectPage(ProgramState& state, bool openedByQuickList) {
  FileSelectPage page(state, openedByQuickList, state.Frame);
  // Modal to the frame only: the "Look" viewer (a window of its own) stays usable.
  page.setWindowModality(Qt::WindowModal);
  return page.exec();
}

}  // namespace zk

ZK_REGISTER_FRAME_COMMAND(FileSelect, [](zk::ProgramState& state) {
  zk::OpenFileSelectPage(state, state.FileSelectFromQuick);
})
