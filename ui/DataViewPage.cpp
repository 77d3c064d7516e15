// Data View page: the address grid, the context text and the operation panel.
#include "ui/DataViewPage.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <optional>

#include "addressdata/AddressFile.h"
#include "addressdata/Export.h"
#include "base/Messages.h"
#include "files/FileSystem.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsKeys.h"
#include "ui/AddressTableModel.h"
#include "ui/AndSearchDialog.h"
#include "ui/ContextTextEdit.h"
#include "ui/Editor.h"
#include "ui/DataViewPanel.h"
#include "ui/DataViewWorkArea.h"
#include "ui/DroppedFiles.h"
#include "ui/ProgressBox.h"
#include "ui/MessageBoxes.h"
#include "ui/PathCorrectionDialog.h"
#include "ui/MemoPage.h"
#include "ui/QtText.h"

namespace zk {
namespace {

// Shows the records of list_ in a grid, the source text around the current record in a text area,
// and a panel of buttons beside them. Buttons, menu entries and keys end in the same command
// methods, which work on list_ and often hand a CommandEffect to Apply. The current record and the
// selected range live in list_: ListFromSelection carries the user's choice into it,
// SelectFromList puts it back on the grid. After records come or go the model is reset first and
// the selection set again afterwards. During a run Allowed refuses some commands and
// UpdateRunControls greys their controls.
const QString kCaption = QStringLiteral(" Data View ");
constexpr const char* kAskCloseDuringRun = "抽出中ですが、終了しますか？";
// The Text column keeps at least this width when the others fill the grid.
constexpr int kMinTextColumn = 40;
// Entry i here belongs to entry i of the column settings in ReadSettings and WriteSettings, so a
// change of order would swap stored widths. Text is missing because RefitTextColumn works its
// width out from what these columns leave.
const AddressTableModel::Column kStoredColumns[] = {
    AddressTableModel::Path, AddressTableModel::FileName, AddressTableModel::Line,
    AddressTableModel::Mark, AddressTableModel::Range};

// The digit a key stands for, whatever Shift makes of it: on Linux Shift+1 arrives as "!"
// (or another sign on other layouts), so the PC keyboard's key codes of 1 to 4 are used
// where the platform gives them, and the signs of the US and Japanese layouts elsewhere.
int DigitKey(const QKeyEvent* event) {
  const int key = event->key();
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return key;
  // From here on a digit can only come from a shifted key. 0 means "no digit", and HandleKey then
  // uses the plain key code.
  if (!(event->modifiers() & Qt::ShiftModifier)) return 0;
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    const quint32 code = event->nativeScanCode();
    // Key codes 10 to 13 are the keys 1 to 4 of the top row: code 12 gives Key_1 + 2, which is
    // Key_3, whatever sign the layout puts on the shifted key.
    if (code >= 10 && code <= 13) return Qt::Key_1 + static_cast<int>(code - 10);
  }
  switch (key) {
    case Qt::Key_Exclam: return Qt::Key_1;
    case Qt::Key_At:
    case Qt::Key_QuoteDbl: return Qt::Key_2;
    case Qt::Key_NumberSign: return Qt::Key_3;
    case Qt::Key_Dollar: return Qt::Key_4;
    default: return 0;
  }
}

QAction* Item(QMenu* menu, const QString& caption, const QString& hint = {}) {
  QAction* a = menu->addAction(caption);
  if (!hint.isEmpty()) a->setStatusTip(hint);
  return a;
}

// The Memo page's editor as the export's line sink. Lines gather here and go into the editor
// in batches; a line that no longer fits ends the export.
class MemoLineSink : public ExportLineSink {
 public:
  explicit MemoLineSink(MemoPage& memo) : memo_(memo) {}
  // Writes the last batch, which as a rule is shorter than the limit in AppendLine. The memo page
  // must still exist at this point.
  ~MemoLineSink() override { Flush(); }

  bool AppendLine(const std::string& line) override {
    QString text = QStringFromCp932(line);
    // Length() does not know the lines still waiting in pending_, so their characters are taken
    // off as well. A line costs its length plus one for its break: with room for 10 characters a
    // line of 9 still fits, and one of 10 ends the export.
    const qsizetype room = MemoEdit::kMaxCharacters - memo_.memoEdit()->Length() - pendingChars_;
    if (text.size() + 1 > room) {
      // The refused line is dropped whole, but the lines accepted before it are written first.
      Flush();
      return false;
    }
    pendingChars_ += text.size() + 1;
    pending_.append(std::move(text));
    // Batches spare the editor an update for each line and still bound what is held back here.
    if (pending_.size() >= 2000) Flush();
    return true;
  }

  void Flush() {
    memo_.AppendLines(pending_);
    pending_.clear();
    pendingChars_ = 0;
  }

 private:
  MemoPage& memo_;
  QStringList pending_;
  qsizetype pendingChars_ = 0;
};

// Spares the callers a null test: without a progress box in the state, the sink from
// NullProgress() is handed out.
ProgressSink& ProgressOf(ProgramState& state) {
  if (state.Progress) return *state.Progress;
  return NullProgress();
}

}  // namespace

// The order of construction matters. The view needs text_, the work area takes both widgets, the
// selection signals need the model in place, and the settings need the panel and the menus. The
// selection and the enabled states are set last, when everything they touch exists.
DataViewPage::DataViewPage(ProgramState& state, QWidget* parent) : ChildPage(state, parent) {
  setWindowTitle(kCaption);

  grid_ = new QTableView;
  grid_->setObjectName(QStringLiteral("addressGrid"));
  grid_->setStatusTip(QStringLiteral("　ｱﾄﾞﾚｽﾃﾞｰﾀﾘｽﾄ"));
  text_ = new ContextTextEdit;
  text_->setObjectName(QStringLiteral("contextText"));
  text_->setStatusTip(QStringLiteral("ﾃｷｽﾄﾃﾞｰﾀ"));
  view_ = std::make_unique<ContextView>(*text_, Messages(), state.Run);

  model_ = new AddressTableModel(list_, this);
  grid_->setModel(model_);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  // One range only: the deletion works on top..bottom.
  grid_->setSelectionMode(QAbstractItemView::ContiguousSelection);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // A scroll bar that is always there keeps the viewport, and with it the Text column, from
  // changing width when the list outgrows the grid.
  grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  grid_->setWordWrap(false);
  grid_->setTabKeyNavigation(false);
  grid_->setShowGrid(true);
  grid_->setCornerButtonEnabled(false);
  grid_->verticalHeader()->hide();
  grid_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Stored widths may be as small as 0; a larger minimum would stop the header from taking them.
  grid_->horizontalHeader()->setMinimumSectionSize(0);
  grid_->horizontalHeader()->setHighlightSections(false);
  grid_->horizontalHeader()->setSectionsMovable(false);
  grid_->horizontalHeader()->setStretchLastSection(false);
  grid_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  grid_->setAttribute(Qt::WA_InputMethodEnabled, false);
  grid_->installEventFilter(this);
  // A scroll area gets its mouse events on the viewport but its key events on the widget itself,
  // so both are watched: the widgets for the command keys, the viewports for a button release that
  // may end a column drag.
  grid_->viewport()->installEventFilter(this);
  grid_->horizontalHeader()->viewport()->installEventFilter(this);
  text_->installEventFilter(this);
  // Files dropped anywhere on the page load here; the read-only text takes no drops of its own.
  setAcceptDrops(true);
  text_->setAcceptDrops(false);

  work_ = new DataViewWorkArea(grid_, text_);
  work_->ToggleButton()->setStatusTip(
      QStringLiteral("　操作ﾊﾟﾈﾙの、表示、非表示　を切り替えます。　(key = H)"));
  panel_ = new DataViewPanel;
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(work_, 1);
  layout->addWidget(panel_);
  // Focus given to the page as a whole goes on to the grid, where the single keys are commands.
  setFocusProxy(grid_);

  // Connected after setModel, which gives the grid a new selection model; connections to the one
  // before it would be lost. Both signals are needed because the current row can move while the
  // selection stays the same, and the other way round.
  connect(grid_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { ListFromSelection(); });
  connect(grid_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this] { ListFromSelection(); });
  // A press on the row that is already current changes no selection and so emits neither signal
  // above; this handler shows its context all the same. With the right button the row may become
  // current through those signals, but its context is not shown before the popup opens.
  connect(grid_, &QAbstractItemView::pressed, this, [this](const QModelIndex&) {
    if (!(QGuiApplication::mouseButtons() & Qt::LeftButton)) return;
    ListFromSelection();
    ShowCurrentContext();
  });
  connect(work_, &DataViewWorkArea::borderChanged, this, [this] { RefitTextColumn(); });
  connect(work_, &DataViewWorkArea::dragStarted, this, [this] { State().BorderDragging = true; });
  connect(work_, &DataViewWorkArea::dragFinished, this, [this] {
    State().BorderDragging = false;
    FocusGrid();
  });
  connect(work_->ToggleButton(), &QPushButton::clicked, this, &DataViewPage::TogglePanel);

  DataViewPanel* p = panel_;
  connect(p->previousButton, &QPushButton::clicked, this, [this] { PreviousRecord(MoveBy::Button); });
  connect(p->nextButton, &QPushButton::clicked, this, [this] { NextRecord(MoveBy::Button); });
  // The arrows work in opposite ways on the two sides: up means Plus for the lines before the hit
  // and Minus for the lines after it, because the edge of the shown text moves the way the arrow
  // points.
  connect(p->beforeUpButton, &QToolButton::clicked, this, &DataViewPage::BeforePlus);
  connect(p->beforeDownButton, &QToolButton::clicked, this, &DataViewPage::BeforeMinus);
  connect(p->afterUpButton, &QToolButton::clicked, this, &DataViewPage::AfterMinus);
  connect(p->afterDownButton, &QToolButton::clicked, this, &DataViewPage::AfterPlus);
  connect(p->borderButton, &QPushButton::clicked, this, [this] { MoveBorder(true); });
  connect(p->textDisplayButton, &QPushButton::clicked, this, &DataViewPage::ToggleTextDisplay);
  connect(p->markButton, &QPushButton::clicked, this, &DataViewPage::ToggleMark);
  // A plain click is one step forwards, while the button's cycled signal brings its own direction.
  connect(p->currentMarkButton, &QPushButton::clicked, this, [this] { CycleCurrentMark(true); });
  connect(p->currentMarkButton, &MarkCycleButton::cycled, this, &DataViewPage::CycleCurrentMark);
  connect(p->clearMarksButton, &QPushButton::clicked, this, &DataViewPage::ClearAllMarks);
  connect(p->editTextButton, &QPushButton::clicked, this, &DataViewPage::EditText);
  connect(p->deleteSelectedButton, &QPushButton::clicked, this, &DataViewPage::DeleteSelected);
  connect(p->deleteUnmarkedButton, &QPushButton::clicked, this, &DataViewPage::DeleteUnmarked);
  connect(p->deleteByMarkButton, &QPushButton::clicked, this, &DataViewPage::DeleteByMark);
  connect(p->deleteMarkButton, &QPushButton::clicked, this, [this] { CycleDeleteMark(true); });
  connect(p->deleteMarkButton, &MarkCycleButton::cycled, this, &DataViewPage::CycleDeleteMark);
  connect(p->hideButton, &QPushButton::clicked, this, &DataViewPage::HidePanel);
  connect(p->positionButton, &QPushButton::clicked, this, &DataViewPage::SwitchLayout);
  connect(p->correctButton, &QPushButton::clicked, this, &DataViewPage::OpenPathCorrection);
  connect(p->andButton, &QPushButton::clicked, this, &DataViewPage::OpenAndDialog);
  connect(p->loadButton, &QPushButton::clicked, this, &DataViewPage::Load);
  connect(p->saveAsButton, &QPushButton::clicked, this, &DataViewPage::SaveAs);
  connect(p->saveButton, &QPushButton::clicked, this, &DataViewPage::Save);

  BuildMenus();
  grid_->setContextMenuPolicy(Qt::CustomContextMenu);
  // Scroll areas report the menu position in viewport coordinates, so the viewport has to map it;
  // mapping from the grid would be off by the height of the header.
  connect(grid_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { gridPopup_->exec(grid_->viewport()->mapToGlobal(at)); });
  text_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(text_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { textPopup_->exec(text_->viewport()->mapToGlobal(at)); });

  // Must follow BuildMenus, because SetPanelVisible sets the ticks of two menu entries.
  // UpdateRunControls closes the constructor so that a page opened in the middle of a search
  // starts with the right entries greyed.
  ReadSettings();
  SelectFromList();
  UpdateRunControls();
}

// Members are destroyed before the QWidget base deletes the child objects. Without this step the
// grid and its model would live on for a moment after list_, and a late selection signal could
// still call into the page.
DataViewPage::~DataViewPage() {
  // The grid lets go of its model and selection before the list they read goes.
  disconnect(grid_->selectionModel(), nullptr, this, nullptr);
  grid_->setModel(nullptr);
}

MessageService& DataViewPage::Messages() {
  if (State().Messages) return *State().Messages;
  static QtMessageService fallback;
  return fallback;
}

// ---- menus ---------------------------------------------------------------------------------

void DataViewPage::BuildMenus() {
  fileMenu_ = new QMenu(QStringLiteral("ﾌｧｲﾙ(&F)"), this);
  QAction* load = Item(fileMenu_, QStringLiteral("ｱﾄﾞﾚｽﾃﾞｰﾀ　開く (&O)"),
                       QStringLiteral("　*.zkr ﾌｧｲﾙを開く"));
  load->setShortcut(Qt::Key_F7);
  QAction* saveAs = Item(fileMenu_, QStringLiteral("     〃       名前をつけて保存 (&A)"));
  saveAs->setShortcut(Qt::Key_F8);
  saveAction_ = Item(fileMenu_, QStringLiteral("     〃       上書き保存 (&S)"));
  saveAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  // There is no address file to write over yet; saveEnabled_ decides from the first
  // UpdateRunControls on.
  saveAction_->setEnabled(false);
  connect(load, &QAction::triggered, this, &DataViewPage::Load);
  connect(saveAs, &QAction::triggered, this, &DataViewPage::SaveAs);
  connect(saveAction_, &QAction::triggered, this, &DataViewPage::Save);
  fileMenu_->addSeparator();
  QAction* editor = Item(fileMenu_, QStringLiteral("ﾃｷｽﾄﾃﾞｰﾀ　登録 ｴﾃﾞｨﾀ で開く  (&E)"));
  editor->setShortcut(Qt::Key_F6);
  QAction* exportFile = Item(fileMenu_, QStringLiteral("     〃       全ﾃﾞｰﾀをﾃｷｽﾄﾌｧｲﾙに転記 (&T)"));
  exportFile->setShortcut(Qt::Key_F3);
  QAction* sourceEditor = Item(fileMenu_, QStringLiteral("元ﾌｧｲﾙ　登録 ｴﾃﾞｨﾀ で開く (&L)"),
                               QStringLiteral("　選択したｱﾄﾞﾚｽﾃﾞｰﾀの元ﾌｧｲﾙを、その行で 登録ｴﾃﾞｨﾀ で開きます。"));
  sourceEditor->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F6));
  connect(editor, &QAction::triggered, this, &DataViewPage::OpenTextInEditor);
  connect(sourceEditor, &QAction::triggered, this, &DataViewPage::OpenSourceInEditor);
  connect(exportFile, &QAction::triggered, this, &DataViewPage::ExportToTextFile);

  editMenu_ = new QMenu(QStringLiteral("編集(&E)"), this);
  connect(Item(editMenu_, QStringLiteral("コピー (&C)"),
               QStringLiteral("選択したﾃｷｽﾄﾃﾞｰﾀをｸﾘﾌﾟﾎﾞｰﾄﾞへ")),
          &QAction::triggered, this, &DataViewPage::CopySelection);

  dataMenu_ = new QMenu(QStringLiteral("ﾃﾞｰﾀ (&D)"), this);
  QAction* clearMarks = Item(dataMenu_, QStringLiteral("全ﾏｰｷﾝｸﾞ ｸﾘｱ (&C)"));
  QAction* editText = Item(dataMenu_, QStringLiteral("文字列修正 (&E)"));
  dataMenu_->addSeparator();
  QAction* deleteSelected = Item(dataMenu_, QStringLiteral("削除（選択範囲） (&O)"));
  QAction* deleteUnmarked = Item(dataMenu_, QStringLiteral("削除（ﾏｰｷﾝｸﾞなし） (&S)"));
  QAction* deleteByMark = Item(dataMenu_, QStringLiteral("削除（ﾏｰｷﾝｸﾞあり） (&M)"));
  dataMenu_->addSeparator();
  panelAction_ = Item(dataMenu_, QStringLiteral("パネルを表示"));
  panelAction_->setCheckable(true);
  panelAction_->setChecked(true);
  QAction* position = Item(dataMenu_, QStringLiteral("表示位置変更"));
  dataMenu_->addSeparator();
  QAction* correct = Item(dataMenu_, QStringLiteral("元ﾌｧｲﾙ移動後の修正 (&O)"),
                          QStringLiteral("　元ﾌｧｲﾙ移動で参照できなくなったｱﾄﾞﾚｽﾃﾞｰﾀを修正"));
  QAction* andSearch = Item(dataMenu_, QStringLiteral("And 検索 (&A)"));
  connect(clearMarks, &QAction::triggered, this, &DataViewPage::ClearAllMarks);
  connect(editText, &QAction::triggered, this, &DataViewPage::EditText);
  connect(deleteSelected, &QAction::triggered, this, &DataViewPage::DeleteSelected);
  connect(deleteUnmarked, &QAction::triggered, this, &DataViewPage::DeleteUnmarked);
  connect(deleteByMark, &QAction::triggered, this, &DataViewPage::DeleteByMark);
  connect(panelAction_, &QAction::triggered, this, &DataViewPage::TogglePanel);
  connect(position, &QAction::triggered, this, &DataViewPage::SwitchLayout);
  connect(correct, &QAction::triggered, this, &DataViewPage::OpenPathCorrection);
  connect(andSearch, &QAction::triggered, this, &DataViewPage::OpenAndDialog);

  memoMenu_ = new QMenu(QStringLiteral("to Memo(&M)"), this);
  connect(Item(memoMenu_, QStringLiteral("選択範囲 (&S)"),
               QStringLiteral("　選択ﾃｷｽﾄﾃﾞｰﾀをMemoへ転記")),
          &QAction::triggered, this, &DataViewPage::CopySelectionToMemo);
  connect(Item(memoMenu_, QStringLiteral("１ データ (&O)"),
               QStringLiteral("　1ｱﾄﾞﾚｽﾃﾞｰﾀ分のﾃｷｽﾄをMemoへ転記")),
          &QAction::triggered, this, &DataViewPage::CopyAllToMemo);
  memoMenu_->addSeparator();
  QAction* allAdd = Item(memoMenu_, QStringLiteral("全データ (add) (&A)"),
                         QStringLiteral("　全ｱﾄﾞﾚｽﾃﾞｰﾀの指すﾃｷｽﾄをMemoへ追加転記"));
  allAdd->setShortcut(Qt::Key_F4);
  QAction* allNew = Item(memoMenu_, QStringLiteral("全データ (new) (&N)"),
                         QStringLiteral("　全ｱﾄﾞﾚｽﾃﾞｰﾀの指すﾃｷｽﾄをMemoを消去し転記"));
  allNew->setShortcut(Qt::Key_F5);
  connect(allAdd, &QAction::triggered, this, [this] { TransferAllToMemo(false); });
  connect(allNew, &QAction::triggered, this, [this] { TransferAllToMemo(true); });
  memoMenu_->addSeparator();
  addressLineAction_ = Item(memoMenu_, QStringLiteral("アドレス転記"));
  addressLineAction_->setCheckable(true);
  // The tick is connected to nothing. RunLoadSaveDialog and TransferAllToMemo read it at the
  // moment they start.
  addressLineAction_->setChecked(true);

  textPopup_ = new QMenu(this);
  connect(Item(textPopup_, QStringLiteral("境界線移動"), QStringLiteral(" 境界線を、上 or 左に、移動")),
          &QAction::triggered, this, [this] { MoveBorder(false); });
  textPopup_->addSeparator();
  connect(Item(textPopup_, QStringLiteral("Copy")), &QAction::triggered, this,
          &DataViewPage::CopySelection);
  connect(Item(textPopup_, QStringLiteral("Copy     > Memo")), &QAction::triggered, this,
          &DataViewPage::CopySelectionToMemo);
  connect(Item(textPopup_, QStringLiteral("All Copy")), &QAction::triggered, this,
          &DataViewPage::CopyAll);
  connect(Item(textPopup_, QStringLiteral("All Copy > Memo")), &QAction::triggered, this,
          &DataViewPage::CopyAllToMemo);

  gridPopup_ = new QMenu(this);
  connect(Item(gridPopup_, QStringLiteral("境界線移動"), QStringLiteral(" 境界線を、下 or 右に、移動")),
          &QAction::triggered, this, [this] { MoveBorder(true); });
  connect(Item(gridPopup_, QStringLiteral("表示  on / off")), &QAction::triggered, this,
          &DataViewPage::ToggleTextDisplay);
  gridPopup_->addSeparator();
  connect(Item(gridPopup_, QStringLiteral("ﾏｰｷﾝｸﾞ")), &QAction::triggered, this,
          &DataViewPage::ToggleMark);
  QAction* popupClear = Item(gridPopup_, QStringLiteral("ﾏｰｷﾝｸﾞ ｸﾘｱ"));
  QAction* popupEdit = Item(gridPopup_, QStringLiteral("文字列編集"));
  gridPopup_->addSeparator();
  QAction* popupDeleteSelected = Item(gridPopup_, QStringLiteral("削除 (選択範囲)"));
  QAction* popupDeleteUnmarked = Item(gridPopup_, QStringLiteral("削除 (ﾏｰｸなし)"));
  gridPopup_->addSeparator();
  popupPanelAction_ = Item(gridPopup_, QStringLiteral("操作パネル表示"));
  popupPanelAction_->setCheckable(true);
  popupPanelAction_->setChecked(true);
  QAction* popupPosition = Item(gridPopup_, QStringLiteral("表示位置変更"));
  QAction* popupAnd = Item(gridPopup_, QStringLiteral("And 検索"));
  QAction* popupSourceEditor = Item(gridPopup_, QStringLiteral("元ﾌｧｲﾙを ｴﾃﾞｨﾀ で開く"));
  gridPopup_->addSeparator();
  QAction* popupLoad = Item(gridPopup_, QStringLiteral("ファイルを開く"));
  QAction* popupSaveAs = Item(gridPopup_, QStringLiteral("名前をつけ保存"));
  QAction* popupSave = Item(gridPopup_, QStringLiteral("上書保存"));
  connect(popupClear, &QAction::triggered, this, &DataViewPage::ClearAllMarks);
  connect(popupEdit, &QAction::triggered, this, &DataViewPage::EditText);
  connect(popupDeleteSelected, &QAction::triggered, this, &DataViewPage::DeleteSelected);
  connect(popupDeleteUnmarked, &QAction::triggered, this, &DataViewPage::DeleteUnmarked);
  connect(popupPanelAction_, &QAction::triggered, this, &DataViewPage::TogglePanel);
  connect(popupPosition, &QAction::triggered, this, &DataViewPage::SwitchLayout);
  connect(popupAnd, &QAction::triggered, this, &DataViewPage::OpenAndDialog);
  connect(popupSourceEditor, &QAction::triggered, this, &DataViewPage::OpenSourceInEditor);
  connect(popupLoad, &QAction::triggered, this, &DataViewPage::Load);
  connect(popupSaveAs, &QAction::triggered, this, &DataViewPage::SaveAs);
  connect(popupSave, &QAction::triggered, this, &DataViewPage::Save);

  // Function-key and Ctrl shortcuts work while the focus is inside this page only (a page
  // behind the active one must not take them).
  for (QAction* a : {load, saveAs, saveAction_, editor, sourceEditor, exportFile, allAdd, allNew}) {
    // With this context a shortcut fires when the focus is in a widget the action was added to, or
    // in one of its children. The menu alone would not cover the grid and the text area, so the
    // page gets the actions as well.
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(a);
  }

  // The entries of the file menu are listed besides the menu itself: they also belong to the page,
  // so their shortcuts would still fire under a greyed menu title. Entries left out, such as the
  // marking entry of the popup, stay usable during a run.
  runDisabledActions_ = {fileMenu_->menuAction(), editMenu_->menuAction(), clearMarks,
                         editText,        deleteSelected,      deleteUnmarked,
                         deleteByMark,    correct,             andSearch,
                         allAdd,          allNew,              popupClear,
                         popupEdit,       popupDeleteSelected, popupDeleteUnmarked,
                         popupAnd,        popupLoad,           popupSaveAs,
                         popupSave,       load,                saveAs,
                         saveAction_,     editor,              exportFile,
                         sourceEditor,    popupSourceEditor};
}

QList<PageMenu> DataViewPage::PageMenus() const {
  return {{fileMenu_, 0}, {editMenu_, 2}, {dataMenu_, 2}, {memoMenu_, 2}};
}

// ---- settings ------------------------------------------------------------------------------

void DataViewPage::ReadSettings() {
  SettingsFile file(State().SettingsPath);
  // The text area's font defaults to the scratch font, the grid's to the text area's.
  FontDescription& scratch = State().ScratchFont;
  // scratch refers to the font in the shared state, so the two pairs of calls build on each other
  // and must keep their order: what the first read leaves there is what the second starts from.
  file.ReadFont(settings::kTextFontSection, scratch);
  ApplyChosenFont(settings::kTextFontSection, scratch);
  file.ReadFont(settings::kDataFontSection, scratch);
  ApplyChosenFont(settings::kDataFontSection, scratch);

  const bool panel = file.ReadBool(settings::kDataViewCtrlPanel.section,
                                   settings::kDataViewCtrlPanel.key,
                                   settings::kDataViewCtrlPanel.defaultValue);
  const bool stacked = file.ReadBool(settings::kDataViewGridPosition.section,
                                     settings::kDataViewGridPosition.key,
                                     settings::kDataViewGridPosition.defaultValue);
  // Comes before the border and the columns are set, since each layout has its own stored values
  // and a border position means something only within its layout.
  if (!stacked) work_->SetStacked(false);
  const auto& border = stacked ? settings::kDataViewBordar : settings::kDataViewSideBordar;
  work_->SetBorder(file.ReadInteger(border.section, border.key, border.defaultValue));
  const auto& columns = stacked ? settings::kDataViewColumns : settings::kDataViewSideColumns;
  // The default widths were measured in the design's narrow fixed font; with the fonts here
  // the mark and the four range digits still have to fit when nothing is stored.
  const QFontMetrics metrics(grid_->font());
  const int padding = 2 * grid_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid_) + 4;
  for (size_t i = 0; i < std::size(kStoredColumns); ++i) {
    // The fallback matters only when no width is stored. For example, with a margin of 2 the
    // padding is 2 * 2 + 4 = 8; an "M" 10 pixels wide then needs 18 pixels, which replaces a
    // smaller default but not a larger one.
    int fallback = columns[i].defaultValue;
    if (kStoredColumns[i] == AddressTableModel::Mark)
      fallback = std::max(fallback, metrics.horizontalAdvance(QStringLiteral("M")) + padding);
    if (kStoredColumns[i] == AddressTableModel::Range)
      fallback = std::max(fallback, metrics.horizontalAdvance(QStringLiteral("0000")) + padding);
    const int width = file.ReadInteger(columns[i].section, columns[i].key, fallback);
    // A negative stored width counts as 0.
    grid_->horizontalHeader()->resizeSection(kStoredColumns[i], std::max(0, width));
  }
  SetPanelVisible(panel);
}

void DataViewPage::WriteSettings() {
  // A failed write is reported and goes no further, so it does not stop the page from closing.
  try {
    SettingsFile file(State().SettingsPath);
    const bool stacked = work_->Stacked();
    file.WriteBool(settings::kDataViewCtrlPanel.section, settings::kDataViewCtrlPanel.key,
                   PanelVisible());
    file.WriteBool(settings::kDataViewGridPosition.section,
                   settings::kDataViewGridPosition.key, stacked);
    // Only the values of the layout in use are written; those stored for the other layout stay as
    // they were.
    const auto& border = stacked ? settings::kDataViewBordar : settings::kDataViewSideBordar;
    file.WriteInteger(border.section, border.key, work_->Border());
    const auto& columns = stacked ? settings::kDataViewColumns : settings::kDataViewSideColumns;
    for (size_t i = 0; i < std::size(kStoredColumns); ++i) {
      file.WriteInteger(columns[i].section, columns[i].key,
                        grid_->horizontalHeader()->sectionSize(kStoredColumns[i]));
    }
  } catch (const std::exception& e) {
    ReportError(Messages(), e);
  }
}

// A section that is neither the text font nor the data font changes nothing. The font has to be
// set before ApplyRowHeight, which measures the grid's font. The colour travels in the palette,
// and the palette is copied from the widget so that a background set by SetTextDisplay survives.
void DataViewPage::ApplyChosenFont(std::string_view section, const FontDescription& font) {
  QWidget* target = nullptr;
  if (section == settings::kTextFontSection) target = text_;
  if (section == settings::kDataFontSection) target = grid_;
  if (!target) return;
  target->setFont(QFontFromDescription(font));
  QPalette palette = target->palette();
  palette.setColor(QPalette::Text, QColorFromValue(font.color));
  target->setPalette(palette);
  if (target == grid_) {
    grid_->horizontalHeader()->setFont(grid_->font());
    ApplyRowHeight();
    // Taller rows push the current record out of a small grid panel: the view takes the
    // taller header's room now, then shows the record.
    QMetaObject::invokeMethod(grid_, "updateGeometries");
    // Without a current record there is nothing to bring back into sight.
    if (grid_->currentIndex().isValid()) grid_->scrollTo(grid_->currentIndex());
  }
}

int DataViewPage::RowHeight() const { return grid_->verticalHeader()->defaultSectionSize(); }

void DataViewPage::ApplyRowHeight() {
  // The design's height comes from the dialogs' font in points; a font set in pixels has no
  // point size, and a data font taller than that must still fit.
  const QFont& dialog = State().DialogFont;
  // For a dialog font of 14 pixels the height starts at 16; a data font 20 pixels high then raises
  // it to 22. When neither size is known it starts at 0 and the data font alone decides.
  int height = dialog.pointSize() > 0
                   ? GridRowHeight(dialog.pointSize(), logicalDpiY())
                   : (dialog.pixelSize() > 0 ? dialog.pixelSize() + 2 : 0);
  height = std::max(height, grid_->fontMetrics().height() + 2);
  QHeaderView* rows = grid_->verticalHeader();
  // The header's own minimum may be larger than a low row, so it is lowered to the new height
  // first. It is not raised again for taller rows.
  rows->setMinimumSectionSize(std::min(rows->minimumSectionSize(), height));
  rows->setDefaultSectionSize(height);
}

// ---- life cycle ----------------------------------------------------------------------------

void DataViewPage::showEvent(QShowEvent* event) {
  ChildPage::showEvent(event);
  // The viewport gets its real width only when the page is laid out, so a fit made in the
  // constructor would not hold.
  RefitTextColumn();
  FocusGrid();
}

bool DataViewPage::PageCloseQuery() {
  RunState& run = State().Run;
  // Asks only while a file is being searched. Any answer but Yes leaves the run untouched and the
  // page open.
  if (!run.CurrentSearchFile().empty()) {
    if (Messages().AskYesNo(kAskCloseDuringRun) != Answer::Yes) return false;
    // The run is not stopped here, only asked to stop. Clearing the file name makes this query
    // pass without a second question if it is asked again, unless the run has set a new name by
    // then.
    run.CancelRequested = true;
    run.SetCurrentSearchFile({});
  }
  if (State().Pages) State().Pages->UpdateBackdrop();
  return true;
}

void DataViewPage::PageClose() { WriteSettings(); }

void DataViewPage::SetCaption(const QString& caption) { setWindowTitle(caption); }

// ---- list and view ---------------------------------------------------------------------------

void DataViewPage::ListReplaced() {
  // list_ has already changed, so the reset wraps nothing and only makes the grid read it afresh.
  // It also drops the grid's selection, which is why SelectFromList has to come after it and not
  // before.
  model_->ResetAround([] {});
  view_->ClearText();
  SelectFromList();
  RefitTextColumn();
}

// position uses the numbering of list_, not the grid's rows. It must be stored in list_ first,
// since both the selection and the context are taken from there. The selected range is whatever
// list_ reports once the current record is set.
void DataViewPage::SelectAndShow(int position) {
  list_.SetCurrent(position);
  SelectFromList();
  FocusGrid();
  ShowCurrentContext();
}

void DataViewPage::SelectFromList() {
  QItemSelectionModel* selection = grid_->selectionModel();
  // An empty list has no current record and no range to turn into indexes.
  if (!selection || list_.Count() == 0) return;
  // Moving the current cell and selecting the range are two steps, and each emits a signal.
  // Without this flag ListFromSelection would answer the first one while the old rows are still
  // selected, and write that old range into list_.
  syncing_ = true;
  const AddressList::Selection range = list_.Selected();
  const QModelIndex current =
      model_->index(AddressTableModel::RowOf(list_.Current()), AddressTableModel::Text);
  // NoUpdate moves the current cell alone. The range is selected separately below, so a selection
  // of several rows survives.
  selection->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
  selection->select(
      QItemSelection(model_->index(AddressTableModel::RowOf(range.top), 0),
                     model_->index(AddressTableModel::RowOf(range.bottom),
                                   AddressTableModel::ColumnCount - 1)),
      QItemSelectionModel::ClearAndSelect);
  grid_->scrollTo(current);
  syncing_ = false;
}

void DataViewPage::ListFromSelection() {
  // The change came from list_ itself, so there is nothing to carry back.
  if (syncing_) return;
  QItemSelectionModel* selection = grid_->selectionModel();
  const QModelIndex current = selection->currentIndex();
  if (current.isValid()) list_.SetCurrent(AddressTableModel::PositionOf(current.row()));
  // Both start values lose against any real row. Qt may report one block of rows as several
  // ranges: rows 2 to 3 and 4 to 6 give top 2 and bottom 6. If nothing is selected, bottom stays
  // -1 and list_ keeps the range it had.
  int top = INT_MAX;
  int bottom = -1;
  for (const QItemSelectionRange& r : selection->selection()) {
    top = std::min(top, r.top());
    bottom = std::max(bottom, r.bottom());
  }
  if (bottom >= 0) {
    list_.SetSelection(AddressTableModel::PositionOf(top), AddressTableModel::PositionOf(bottom));
  }
}

// Gives the Text column what the others leave. With a viewport of 600 pixels and the others at 300
// it gets 600 - 300 - 7 = 293; with the others at 580 only 13 would remain, so it gets the minimum
// of 40 and the row runs past the right edge. A width the user drags for Text itself is replaced
// at the next fit.
void DataViewPage::RefitTextColumn() {
  QHeaderView* header = grid_->horizontalHeader();
  int others = 0;
  for (AddressTableModel::Column c : kStoredColumns) others += header->sectionSize(c);
  const int width = grid_->viewport()->width() - others - 7;
  header->resizeSection(AddressTableModel::Text, std::max(width, kMinTextColumn));
}

void DataViewPage::FocusGrid() { grid_->setFocus(Qt::OtherFocusReason); }

void DataViewPage::ShowCurrentContext() {
  // The encoding is handed over before each reading, so a change of the setting reaches the next
  // context without any notice to this page.
  view_->SetEncoding(State().SourceEncoding);
  view_->ShowContext(list_);
  model_->HeaderChanged();
}

// The order counts when several flags are set: clearing after showing would wipe the fresh text.
// listChanged refreshes only the header here, so a caller that added, removed or changed records
// must have told the model about the rows before.
void DataViewPage::Apply(const CommandEffect& effect) {
  if (effect.clearContext) view_->ClearText();
  if (effect.listChanged) model_->HeaderChanged();
  if (effect.showContext) ShowCurrentContext();
  if (effect.focusGrid) FocusGrid();
}

bool DataViewPage::Running() const {
  // Either sign is enough. runActive_ spans the time from RunStarted to RunEnded, also between two
  // files; the file name covers a search whose start this page was never told of.
  return runActive_ || !State().Run.CurrentSearchFile().empty();
}

// Greyed menus and buttons do not stop the keys handled in HandleKey, so the command methods ask
// here themselves. A command that RefusedWhileSearching does not list goes through during a run as
// well.
bool DataViewPage::Allowed(RecordCommand command) const {
  return !(Running() && RefusedWhileSearching(command));
}

void DataViewPage::RunStarted() {
  runActive_ = true;
  // The run's list belongs to no file from its start (the run empties CurrentAddressFile).
  SetCaption(kCaption);
  // The columns keep their widths while the run fills the grid.
  grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  UpdateRunControls();
}

void DataViewPage::RunEnded() {
  runActive_ = false;
  // Gives the user the column borders back after RunStarted had fixed them.
  grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  UpdateRunControls();
}

ProgressSink& DataViewPage::FillingProgress(ProgressSink& inner) {
  // The sink is a member of the page, so it follows one run at a time, and both the page and inner
  // must last as long as the run reports to it.
  fillProgress_.Restart(inner);
  return fillProgress_;
}

void DataViewPage::FillProgress::Restart(ProgressSink& next) {
  inner = &next;
  // No real count equals -1, so the first Pump after this clears the old text and resets the grid,
  // even when the new list is still empty. The invalid timer keeps that first reset from waiting
  // for its interval.
  shownCount_ = -1;
  sinceRefresh_.invalidate();
}

void DataViewPage::FillProgress::ShowBox(const std::string& message, bool cancellable) {
  if (inner) inner->ShowBox(message, cancellable);
}
void DataViewPage::FillProgress::HideBox() {
  if (inner) inner->HideBox();
}
void DataViewPage::FillProgress::StatusLine(const std::string& text) {
  if (inner) inner->StatusLine(text);
}
void DataViewPage::FillProgress::Pump() {
  // The run stored records behind the model's back: one reset lets the grid read the list
  // afresh before any event repaints it. Progress points come every millisecond or so; the
  // grid follows a few times a second, and the StatusCell's progress text at every point.
  const int count = page_.list_.Count();
  // The list was refilled: what the text area shows belongs to the old list.
  if (shownCount_ < 0) page_.view_->ClearText();
  // With 120 records on show since 50 ms and 130 in the list, only the header is refreshed; once
  // 200 ms have passed, the reset brings all 130. A list that has shrunk is reset at once, because
  // the grid would otherwise ask for records that are gone.
  if (count != shownCount_ && (!sinceRefresh_.isValid() || sinceRefresh_.elapsed() >= 200 ||
                               count < shownCount_)) {
    page_.model_->ResetAround([] {});
    page_.SelectFromList();
    shownCount_ = count;
    sinceRefresh_.start();
  } else {
    page_.model_->HeaderChanged();
  }
  if (inner) inner->Pump();
}

void DataViewPage::ExtractionFinished(bool showFirstHit) {
  // The run emptied CurrentAddressFile: the new list has no file to save into yet.
  SetCaption(DataViewCaption(list_.CurrentAddressFile()));
  // Set before UpdateRunControls, which reads it for the Save entry.
  saveEnabled_ = !list_.CurrentAddressFile().empty();
  UpdateRunControls();
  ListReplaced();
  // Position 1 holds the list's title record, so the first hit is at 2 and a count below 2 means
  // there is none.
  if (showFirstHit && list_.Count() >= 2) SelectAndShow(2);
}

// The three steps go from broad to narrow and must stay in this order. The loops enable Save along
// with the rest, so saveEnabled_ has to correct it afterwards, and whatever is in unavailable_ is
// switched off last so that the end of a run cannot bring it back.
void DataViewPage::UpdateRunControls() {
  const bool running = Running();
  for (QWidget* w : panel_->RunDisabled()) w->setEnabled(!running);
  for (QAction* a : runDisabledActions_) a->setEnabled(!running);
  if (!running) saveAction_->setEnabled(saveEnabled_);
  for (QObject* o : unavailable_) {
    if (auto* w = qobject_cast<QWidget*>(o)) w->setEnabled(false);
    if (auto* a = qobject_cast<QAction*>(o)) a->setEnabled(false);
  }
}

// ---- commands ------------------------------------------------------------------------------

void DataViewPage::PreviousRecord(MoveBy by) {
  // The zk:: is needed: inside this class the bare name would mean this method. The function moves
  // the current record in list_, and the grid follows before Apply may show its context.
  const CommandEffect effect = zk::PreviousRecord(list_, by);
  SelectFromList();
  Apply(effect);
}

void DataViewPage::NextRecord(MoveBy by) {
  const CommandEffect effect = zk::NextRecord(list_, by);
  SelectFromList();
  Apply(effect);
}

// This and the next three methods share one pattern. The view gets the encoding, does the work for
// the current record of list_, and then that record's row and the header are repainted. They do
// not ask Allowed, so the extent of the context can be changed during a run too.
void DataViewPage::BeforePlus() {
  view_->SetEncoding(State().SourceEncoding);
  view_->BeforePlus(list_);
  model_->PositionsChanged(list_.Current(), list_.Current());
  model_->HeaderChanged();
  FocusGrid();
}

void DataViewPage::BeforeMinus() {
  view_->SetEncoding(State().SourceEncoding);
  view_->BeforeMinus(list_);
  model_->PositionsChanged(list_.Current(), list_.Current());
  model_->HeaderChanged();
  FocusGrid();
}

void DataViewPage::AfterPlus() {
  view_->SetEncoding(State().SourceEncoding);
  view_->AfterPlus(list_);
  model_->PositionsChanged(list_.Current(), list_.Current());
  model_->HeaderChanged();
  FocusGrid();
}

void DataViewPage::AfterMinus() {
  view_->SetEncoding(State().SourceEncoding);
  view_->AfterMinus(list_);
  model_->PositionsChanged(list_.Current(), list_.Current());
  model_->HeaderChanged();
  FocusGrid();
}

// Marking is allowed during a run. Only the row of the current record can have changed, so it
// alone is repainted, and the effect is not passed on to Apply.
void DataViewPage::ToggleMark() {
  const CommandEffect effect = zk::ToggleMark(list_, marks_.CurrentMark);
  if (effect.listChanged) model_->PositionsChanged(list_.Current(), list_.Current());
  FocusGrid();
}

void DataViewPage::MarkWith(std::string_view mark) {
  const CommandEffect effect = SetMarkAndToggle(list_, marks_.CurrentMark, mark);
  // The caption is read back after the call, so the button shows the mark that ToggleMark will use
  // from now on.
  panel_->currentMarkButton->setText(QString::fromStdString(marks_.CurrentMark));
  if (effect.listChanged) model_->PositionsChanged(list_.Current(), list_.Current());
}

void DataViewPage::CycleCurrentMark(bool forwards) {
  marks_.CurrentMark = NextCurrentMark(marks_.CurrentMark, forwards);
  panel_->currentMarkButton->setText(QString::fromStdString(marks_.CurrentMark));
  FocusGrid();
}

void DataViewPage::CycleDeleteMark(bool forwards) {
  // Bound to the permission of DeleteByMark, which reads the mark chosen here. The current mark
  // has no such bar, because marking goes on during a run.
  if (!Allowed(RecordCommand::DeleteByMark)) return;
  marks_.DeleteMark = NextDeleteMark(marks_.DeleteMark, forwards);
  panel_->deleteMarkButton->setText(QString::fromStdString(marks_.DeleteMark));
  FocusGrid();
}

void DataViewPage::ClearAllMarks() {
  if (!Allowed(RecordCommand::ClearAllMarks)) return;
  const CommandEffect effect = zk::ClearAllMarks(list_);
  // The marks of all records may have changed, not just the current one, so the whole grid is
  // repainted; the number of rows is the same and no reset is needed.
  model_->AllChanged();
  Apply(effect);
}

void DataViewPage::DeleteSelected() {
  if (!Allowed(RecordCommand::DeleteSelectedRecords)) return;
  CommandEffect effect;
  // The deletion runs inside the reset, so the model learns of the change as a whole. The reset
  // drops the grid's selection; SelectFromList then takes over the record that list_ names as
  // current after the deletion, before Apply may show its context.
  model_->ResetAround([&] { effect = DeleteSelectedRecords(list_); });
  SelectFromList();
  Apply(effect);
}

void DataViewPage::DeleteUnmarked() {
  if (!Allowed(RecordCommand::DeleteUnmarked)) return;
  CommandEffect effect;
  // The empty mark stands for records that carry none, so this command and DeleteByMark share one
  // function.
  model_->ResetAround([&] { effect = DeleteRecordsByMark(list_, {}, Messages()); });
  SelectFromList();
  Apply(effect);
  FocusGrid();
}

void DataViewPage::DeleteByMark() {
  if (!Allowed(RecordCommand::DeleteByMark)) return;
  CommandEffect effect;
  model_->ResetAround([&] { effect = DeleteRecordsByMark(list_, marks_.DeleteMark, Messages()); });
  SelectFromList();
  Apply(effect);
  // Done whatever the effect says, since a question box may have taken the focus even when nothing
  // was deleted.
  FocusGrid();
}

void DataViewPage::EditText() {
  if (!Allowed(RecordCommand::LineEdit)) return;
  const CommandEffect effect = EditRecordText(list_, Messages());
  // An edit that changed nothing needs no repaint. The text of one record cannot move rows, so a
  // reset would only cost the selection.
  if (effect.listChanged) model_->PositionsChanged(list_.Current(), list_.Current());
  Apply(effect);
}

void DataViewPage::MoveBorder(bool forwards) {
  // The work area moves the border and reports whether the text display has to follow. On also
  // reads the context again through SetTextDisplay, while Keep leaves text and display alone.
  switch (work_->MoveBorder(forwards)) {
    case TextDisplaySwitch::Off: SetTextDisplay(false); break;
    case TextDisplaySwitch::On: SetTextDisplay(true); break;
    case TextDisplaySwitch::Keep: break;
  }
  FocusGrid();
}

void DataViewPage::SwitchLayout() {
  work_->SetStacked(!work_->Stacked());
  RefitTextColumn();
  // The new layout starts with the text on show, even if it was switched off before.
  SetTextDisplay(true);
  FocusGrid();
}

void DataViewPage::SetTextDisplay(bool on) {
  view_->SetTextDisplay(on);
  QPalette palette = text_->palette();
  // Both colours are fetched from the application's palette, not from the widget's own: after one
  // switch to "off" the widget's Base is the button colour, and the way back would be lost. The
  // text colour set by ApplyChosenFont stays, as only Base is replaced.
  palette.setColor(QPalette::Base, on ? QApplication::palette(text_).color(QPalette::Base)
                                      : QApplication::palette(text_).color(QPalette::Button));
  text_->setPalette(palette);
  panel_->textDisplayButton->setText(on ? QStringLiteral("o") : QStringLiteral("="));
  if (on) {
    // Comes first so that the view does not take the current record for one it already shows.
    view_->Invalidate();
    ShowCurrentContext();
  }
}

void DataViewPage::ToggleTextDisplay() {
  SetTextDisplay(!view_->TextDisplay());
  FocusGrid();
}

// isHidden() tells whether the panel itself was hidden. isVisible() would also be false while the
// page is not on screen, for instance before its first show, and WriteSettings could then store
// the wrong state.
bool DataViewPage::PanelVisible() const { return !panel_->isHidden(); }

void DataViewPage::SetPanelVisible(bool visible) {
  panel_->setVisible(visible);
  work_->ToggleButton()->setVisible(!visible);
  // setChecked emits toggled but not triggered. The entries are connected through triggered, so
  // setting the ticks here does not call TogglePanel again.
  panelAction_->setChecked(visible);
  popupPanelAction_->setChecked(visible);
}

void DataViewPage::HidePanel() {
  SetPanelVisible(false);
  // The menus a run disabled stay disabled until the run ends.
  UpdateRunControls();
  FocusGrid();
}

void DataViewPage::TogglePanel() {
  // A click has already flipped the tick of the entry that was used. SetPanelVisible sets both
  // ticks from the panel's real state, so the two menus agree whichever way the panel was
  // switched.
  SetPanelVisible(!PanelVisible());
  FocusGrid();
}

void DataViewPage::RunLoadSaveDialog(LoadSaveMode mode) {
  LoadSaveDialog dialog(State(), list_, mode, DialogParent());
  dialog.SetContextView(view_.get());
  dialog.SetAddressHeadings(addressLineAction_->isChecked());
  // The dialog may change list_ while it is open. The two signals bracket that change for the
  // model, and the selection is set again only after the second.
  connect(&dialog, &LoadSaveDialog::listAboutToChange, this, [this] { model_->BeginListChange(); });
  connect(&dialog, &LoadSaveDialog::listChanged, this, [this] {
    model_->EndListChange();
    SelectFromList();
  });
  dialog.exec();
  // Applied once the dialog has closed, so that an editor or the grid does not take the focus
  // while a modal box is still up.
  ApplyLoadSave(dialog.Effects());
}

void DataViewPage::ApplyLoadSave(const LoadSaveEffects& effects) {
  if (effects.caption) SetCaption(*effects.caption);
  // This asks whether the dialog decided anything about the Save entry; the decision itself may be
  // false. An unset value leaves the entry as it is.
  if (effects.saveEntryEnabled) {
    saveEnabled_ = *effects.saveEntryEnabled;
    UpdateRunControls();
  }
  // The title is the record at position 1, so one row is enough.
  if (effects.titleChanged) model_->PositionsChanged(1, 1);
  if (effects.listLoaded) {
    ListReplaced();
    // A loaded list opens on its first real record; one that holds just the title is left with the
    // selection made by ListReplaced.
    if (list_.Count() >= 2) SelectAndShow(2);
  }
  if (effects.startEditor && !effects.writtenTextFile.empty())
    OpenInEditor(State(), effects.writtenTextFile);
  if (!effects.textFileToOpen.empty()) {
    // A text file that is the current record's source opens at the record's line.
    long long line = 1;
    // If the record has no source location, or the chosen file is another one, line stays 1.
    if (auto at = SourceLocationOf(list_, list_.Current()); at && at->Path == effects.textFileToOpen)
      line = at->Line;
    OpenInEditor(State(), effects.textFileToOpen, line);
  }
  FocusGrid();
}

void DataViewPage::Load() {
  if (Allowed(RecordCommand::Load)) RunLoadSaveDialog(LoadSaveMode::AddressDataLoad);
}

void DataViewPage::SaveAs() {
  if (Allowed(RecordCommand::SaveAs)) RunLoadSaveDialog(LoadSaveMode::AddressDataSaveAs);
}

void DataViewPage::ExportToTextFile() {
  if (Allowed(RecordCommand::Export)) RunLoadSaveDialog(LoadSaveMode::TextDataSave);
}

void DataViewPage::OpenTextInEditor() { RunLoadSaveDialog(LoadSaveMode::TextFileOpen); }

void DataViewPage::OpenSourceInEditor() {
  // A record without a source location opens nothing.
  if (auto at = SourceLocationOf(list_, list_.Current())) OpenInEditor(State(), at->Path, at->Line);
}

void DataViewPage::Save() {
  if (!Allowed(RecordCommand::Save)) return;
  // Saving under the known name and through the dialog report their results in the same form, so
  // caption and Save entry are updated in one place.
  ApplyLoadSave(LoadSaveDialog::SaveOrAskName(State(), list_, DialogParent()));
}

QWidget* DataViewPage::DialogParent() { return State().Frame ? State().Frame : this; }

namespace {

// The AND search asks whether to delete after it has marked the records: the grid shows the
// new marks while the user decides.
class MarksShownBeforeAsking : public MessageService {
 public:
  MarksShownBeforeAsking(MessageService& inner, AddressTableModel& model)
      : inner_(inner), model_(model) {}
  void Message(const std::string& text) override { inner_.Message(text); }
  void Warning(const std::string& text) override { inner_.Warning(text); }
  Answer AskYesNo(const std::string& text) override {
    // At this point the records are still all there, so a repaint is enough. Message and Warning
    // pass straight through, as they leave no choice that depends on the marks.
    model_.AllChanged();
    return inner_.AskYesNo(text);
  }
  Answer AskYesNoCancel(const std::string& text) override {
    model_.AllChanged();
    return inner_.AskYesNoCancel(text);
  }
  InputResult InputBox(const std::string& caption, const std::string& prompt,
                       const std::string& defaultCp932) override {
    return inner_.InputBox(caption, prompt, defaultCp932);
  }

 private:
  MessageService& inner_;
  AddressTableModel& model_;
};

}  // namespace

void DataViewPage::OpenAndDialog() {
  if (!Allowed(RecordCommand::AndSearch)) return;
  MarksShownBeforeAsking messages(Messages(), *model_);
  // The order of these locals matters. messages takes the real service before the state's pointer
  // is replaced, and lent, declared after it, puts the pointer back before messages is destroyed.
  // At no time does the state point to a dead object, even if the dialog throws.
  QScopedValueRollback<MessageService*> lent(State().Messages, &messages);
  AndSearchDialog dialog(State(), list_, DialogParent());
  connect(&dialog, &AndSearchDialog::searched, this, [this](const AndOutcome& outcome) {
    // The dialog has already changed list_ when this signal comes. Deleted records mean fewer rows
    // and call for a reset; changed marks alone only need a repaint, which keeps the selection.
    if (outcome.Deleted) {
      model_->ResetAround([] {});
      SelectFromList();
    } else {
      model_->AllChanged();
    }
    Apply(outcome.Effect);
  });
  dialog.exec();
  FocusGrid();
}

void DataViewPage::OpenPathCorrection() {
  if (!Allowed(RecordCommand::PathCorrection)) return;
  PathCorrectionDialog dialog(State(), list_, DialogParent());
  connect(&dialog, &PathCorrectionDialog::pathsCorrected, this, [this](bool showContext) {
    model_->AllChanged();
    // The text on show was looked up under the old paths, so the view has to drop it before the
    // next context is read.
    view_->Invalidate();
    if (showContext) SelectAndShow(2);
  });
  dialog.exec();
  FocusGrid();
}

// Reads the files in order into one list and returns whether at least one was read. The first
// failure ends the loop, but what was read before it stays in the list and is shown.
bool DataViewPage::LoadAddressFiles(const std::vector<std::string>& files) {
  if (!Allowed(RecordCommand::Load)) return false;
  int read = 0;
  std::optional<LoadResult> failure;
  std::vector<std::string> notices;
  model_->ResetAround([&] {
    WaitCursor wait;
    for (const std::string& file : files) {
      // The last argument is false until a file has been read, and from then on the records are
      // added to those already there. If the first of three files is skipped, the second still
      // starts a new list and the third joins it.
      LoadResult r = LoadAddressFile(list_, file, read > 0);
      if (!r.notice.empty()) notices.push_back(r.notice);
      if (r.ok()) ++read;
      if (r.failed()) {
        failure = std::move(r);
        break;
      }
    }
  });
  // The messages were gathered because a box runs its own event loop. Here the reset and the wait
  // cursor have ended, so the grid can repaint behind the box.
  for (const std::string& notice : notices) Messages().Message(notice);
  if (failure) Messages().Message(failure->error);
  // Nothing read and nothing failed: caption, Save entry and text stay as they are. After a
  // failure the page is refreshed even with no file read, since the attempt may have touched the
  // list.
  if (read == 0 && !failure) return false;
  // Only one file read whole is a Save target: a Save would write a merged list over it.
  if (read != 1 || failure) list_.SetCurrentAddressFile({});
  saveEnabled_ = !list_.CurrentAddressFile().empty();
  SetCaption(DataViewCaption(list_.CurrentAddressFile()));
  UpdateRunControls();
  view_->ClearText();
  RefitTextColumn();
  if (list_.Count() >= 2) {
    SelectAndShow(2);
  } else {
    SelectFromList();
  }
  return read > 0;
}

// Sorts out the paths that cannot be loaded and names them all in one message, each with its
// reason, then loads the rest. With a.zkr and b.txt the message names b.txt, and a.zkr is loaded
// once the box is closed. The result is false when no path is left or none could be read.
bool DataViewPage::OpenAddressFiles(const std::vector<std::string>& paths) {
  std::vector<std::string> files;
  std::string refused;
  for (const std::string& path : paths) {
    const char* reason = nullptr;
    if (!HasAddressFileExtension(path)) {
      reason = "アドレスデータ(*.zkr)ではありません。";
    } else if (!SourceFileExists(path)) {
      reason = kMsgNoSuchFile;
    } else {
      files.push_back(path);
      continue;
    }
    refused += "\n" + QStringFromPath(path).toStdString() + "\n    " + reason;
  }
  if (!refused.empty()) Messages().Message("開けないファイルがあります:" + refused);
  return !files.empty() && LoadAddressFiles(files);
}

bool DataViewPage::OpenAddressFilesInPage(ProgramState& state,
                                          const std::vector<std::string>& paths) {
  // Without this test an empty request would still open the page and bring it to the front.
  if (paths.empty() || !state.Pages) return false;
  // The cast gives null both when no page was returned and when the name belongs to a page of
  // another class; either way the result is false.
  auto* page = dynamic_cast<DataViewPage*>(state.Pages->OpenPage(QStringLiteral("P3Form"), true));
  return page && page->OpenAddressFiles(paths);
}

void DataViewPage::dragEnterEvent(QDragEnterEvent* event) {
  const std::vector<std::string> files = DroppedLocalPaths(event->mimeData());
  // One address file among the dragged ones is enough; OpenAddressFiles names the others after the
  // drop. If the event is not accepted here, Qt delivers no drop.
  if (std::any_of(files.begin(), files.end(), [](const std::string& f) {
        return HasAddressFileExtension(f);
      })) {
    event->acceptProposedAction();
  }
}

void DataViewPage::dropEvent(QDropEvent* event) {
  // The paths are taken out now and copied into the delayed call, because the event and its data
  // are gone by the time the call runs. The page is the timer's context object, so the call is
  // dropped if the page is deleted first.
  const std::vector<std::string> files = DroppedLocalPaths(event->mimeData());
  if (files.empty()) return;
  event->acceptProposedAction();
  // Loaded once the drop is over: the file manager is not held while a message box waits.
  QTimer::singleShot(0, this, [this, files] { OpenAddressFiles(files); });
}

// ---- clipboard and Memo ----------------------------------------------------------------------

void DataViewPage::CopySelection() { text_->copy(); }

void DataViewPage::CopyAll() {
  // The whole text stays selected afterwards, in place of what the user had marked.
  text_->selectAll();
  text_->copy();
}

ChildPage* DataViewPage::EnsureMemoPage(bool toFront) {
  if (State().Pages) return State().Pages->OpenPage(QStringLiteral("P4Form"), toFront);
  // Without a page manager no page can be opened, so only a memo the state reports as open is
  // used. The pointer is not looked at unless MemoOpen is set.
  return State().MemoOpen ? State().Memo : nullptr;
}

void DataViewPage::CopySelectionToMemo() {
  // With nothing selected the clipboard still holds whatever was copied last; pasting that
  // into the memo would add text the user never chose here.
  if (!text_->textCursor().hasSelection()) return;
  // The text travels over the clipboard and replaces what was there. The memo is opened without
  // coming to the front, so the user stays on this page.
  text_->copy();
  if (auto* memo = dynamic_cast<MemoPage*>(EnsureMemoPage(false))) memo->PasteAtCaret();
}

void DataViewPage::CopyAllToMemo() {
  CopyAll();
  if (auto* memo = dynamic_cast<MemoPage*>(EnsureMemoPage(false))) memo->PasteAtCaret();
}

void DataViewPage::TransferAllToMemo(bool ask) {
  // Everything that can end the transfer by the user's choice comes before the memo is touched, so
  // a refusal leaves its text as it was.
  if (!Allowed(RecordCommand::Export) || !MemoTransferWanted(list_)) return;
  if (ask && !ConfirmMemoTransfer(list_, Messages())) {
    FocusGrid();
    return;
  }
  // The transfer replaces the memo's text: unsaved changes are offered for saving first,
  // as the memo's own New does, or one key would throw them away.
  if (auto* open = State().MemoOpen ? dynamic_cast<MemoPage*>(State().Memo) : nullptr;
      open && !open->AskToSave()) {
    FocusGrid();
    return;
  }
  // The guard marks the program as busy until this method returns, on every path. It is empty when
  // the run cannot start, for example because another one holds it.
  auto guard = State().Run.Begin();
  if (!guard) return;
  auto* memo = dynamic_cast<MemoPage*>(EnsureMemoPage(true));
  if (!memo) return;
  // Done only now that the run is held and the page is known to exist.
  memo->ClearText();
  ExportOptions options;
  options.addressHeadings = addressLineAction_->isChecked();
  options.pathText = [](const std::string& path) { return PathToCp932Text(path); };
  options.encoding = State().SourceEncoding;
  WaitCursor wait;
  // Declared after the guard, the memo and the wait cursor, so it is destroyed first: its last
  // batch reaches the editor while the run is still marked as busy.
  MemoLineSink sink(*memo);
  ExportTexts(list_, sink, options, Messages(), ProgressOf(State()), view_.get());
}

// ---- keys ------------------------------------------------------------------------------------

bool DataViewPage::eventFilter(QObject* watched, QEvent* event) {
  const bool inGrid = watched == grid_;
  if ((inGrid || watched == text_) && event->type() == QEvent::KeyPress) {
    // Returning true keeps the key from the widget. A key HandleKey does not want goes on to the
    // normal handling of the grid or the text.
    if (HandleKey(static_cast<QKeyEvent*>(event), inGrid)) return true;
  }
  // The release may end the drag of a column border. Fitting once at that point leaves the columns
  // alone while the user is still dragging.
  if (event->type() == QEvent::MouseButtonRelease &&
      (watched == grid_->viewport() || watched == grid_->horizontalHeader()->viewport())) {
    RefitTextColumn();
  }
  // The resize event arrives after the viewport has its new size, so the width read in
  // RefitTextColumn is already the new one.
  if (event->type() == QEvent::Resize && watched == grid_->viewport()) RefitTextColumn();
  return ChildPage::eventFilter(watched, event);
}

bool DataViewPage::HandleKey(QKeyEvent* event, bool inGrid) {
  // Digits and arrows of the keypad carry an extra modifier. It is dropped so that they act like
  // the main keys and the exact comparisons below hold.
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  // Alt+letter belongs to the menus.
  if (mods & (Qt::AltModifier | Qt::MetaModifier)) return false;
  if (mods & Qt::ControlModifier) {
    // Ctrl+N is the one Ctrl key handled here. Others, such as Ctrl+C in the text or Ctrl+S for
    // Save, are left to the widgets and shortcuts.
    if (mods == Qt::ControlModifier && event->key() == Qt::Key_N) {
      DeleteUnmarked();
      return true;
    }
    return false;
  }
  const bool shift = mods == Qt::ShiftModifier;
  const int digit = DigitKey(event);
  const int key = digit ? digit : event->key();
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // In the text area Enter and the arrows keep their own meaning, so there they are reported
      // as not taken.
      if (!inGrid) return false;
      ShowCurrentContext();
      return true;
    case Qt::Key_Up:
      if (!inGrid) return false;
      // The grid does not see this key and so does not move by itself. The record changes in list_
      // first and the grid follows through SelectFromList.
      PreviousRecord(MoveBy::Key);
      return true;
    case Qt::Key_Down:
      if (!inGrid) return false;
      NextRecord(MoveBy::Key);
      return true;
    // The letters work in the text area too, so the user can step through the records while the
    // focus is there.
    case Qt::Key_Q: PreviousRecord(MoveBy::Key); return true;
    case Qt::Key_W: NextRecord(MoveBy::Key); return true;
    case Qt::Key_A: BeforePlus(); return true;
    case Qt::Key_S: BeforeMinus(); return true;
    case Qt::Key_X: AfterPlus(); return true;
    case Qt::Key_Z: AfterMinus(); return true;
    case Qt::Key_E:
    case Qt::Key_1:
    case Qt::Key_2:
    case Qt::Key_3:
    case Qt::Key_4:
      // E is passed as it is; for a digit the distance from Key_1 is added to '1', so Key_3 gives
      // '1' + 2 = '3'.
      MarkWith(MarkForKey(key == Qt::Key_E ? 'E' : static_cast<char>('1' + key - Qt::Key_1)));
      return true;
    case Qt::Key_O: ToggleTextDisplay(); return true;
    case Qt::Key_H:
      if (PanelVisible()) {
        HidePanel();
      } else {
        TogglePanel();
      }
      return true;
    case Qt::Key_P:
      MoveBorder(!shift);
      // The border moves in either case; from the text area the key is also passed on to the
      // widget.
      return inGrid;
    // The second group: refused while a file is being searched.
    case Qt::Key_T:
    case Qt::Key_Delete: DeleteSelected(); return true;
    case Qt::Key_F: ClearAllMarks(); return true;
    case Qt::Key_M:
      // M without Shift does nothing but is still taken, so it does not start the grid's search by
      // letter.
      if (shift) DeleteByMark();
      return true;
    case Qt::Key_J: OpenAndDialog(); return true;
    case Qt::Key_V: EditText(); return true;
    default:
      break;
  }
  // Any other printable key in the grid would start the grid's own search by first letter
  // and move the current record behind the context's back.
  return inGrid && !event->text().isEmpty() && event->text().at(0).isPrint();
}

}  // namespace zk

// Defines the link function for this page and a static whose initialisation enters the factory
// under "P3Form", the name OpenAddressFilesInPage asks for. The class is given with its namespace
// because the line stands outside zk.
ZK_REGISTER_PAGE(P3Form, zk::DataViewPage)
