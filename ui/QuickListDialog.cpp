// Quick list dialog: the slots of one kind, registered from the pages and opened again.
#include "ui/QuickListDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "addressdata/RecordCommands.h"
#include "base/Messages.h"
#include "codec/Codec.h"
#include "files/FileSystem.h"
#include "settings/SettingsKeys.h"
#include "ui/ChildPage.h"
#include "ui/DataViewPage.h"
#include "ui/MemoPage.h"
#include "ui/ProgressBox.h"
#include "ui/QtText.h"

namespace zk {

namespace {

// The position here is the index into kKindHints and kindButtons_ as well, and the left-to-right
// order of the buttons, so all of them must change together.
constexpr QuickKind kKinds[4] = {QuickKind::File, QuickKind::Start, QuickKind::Data,
                                 QuickKind::Memo};
const char* const kKindHints[4] = {
    "　ﾌｧｲﾙ選択ﾍﾟｰｼﾞのリスト表示", "　ｽﾀｰﾄﾍﾟｰｼﾞ の、リスト表示",
    "　ﾃﾞｰﾀﾍﾟｰｼﾞ の、リスト表示", "　ﾒﾓﾍﾟｰｼﾞ の、リスト表示"};

// The design's client area at its 12-pixel font.
constexpr int kClientWidth = 291;
constexpr int kClientHeight = 324;

constexpr const char* kAskOverwrite = "上書き登録しますか？";
constexpr const char* kAskDelete = "リストから削除しますか？";
constexpr const char* kAskReset = "すべて削除していいですか？";
constexpr const char* kAskMemoSave = "Memo のファイル が変更されています\nセーブ しますか？";
constexpr const char* kNoSuchFile = "ファイルが存在しません";
constexpr const char* kRunning = "抽出中です。終わるまで待ってください。";

// A path shown as a title: its characters in CP932 where they can be.
std::string TitleFromPath(const std::string& path) { return PathToCp932Text(path); }

// Without autoDefault a focused button does not take the Enter key over from the dialog's default
// button, and with TabFocus a mouse click leaves the focus where it was, usually in the list.
QPushButton* Button(const QString& caption, const char* hint, QWidget* parent) {
  auto* b = new QPushButton(caption, parent);
  b->setStatusTip(QString::fromUtf8(hint));
  b->setAutoDefault(false);
  b->setFocusPolicy(Qt::TabFocus);
  return b;
}

}  // namespace

// Builds the widgets and their connections but reads no slots: the list stays empty until ShowKind
// picks a kind. Buttons and popup entries lead to the same methods, so each action has one
// implementation whichever way it is reached.
QuickListDialog::QuickListDialog(ProgramState& state, QuickFileSelectPage* fileSelect,
                                 QWidget* parent)
    : QDialog(parent), state_(state), fileSelect_(fileSelect) {
  setWindowTitle(QStringLiteral(" Quick List"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  QFont font(ProportionalFontFamily());
  font.setPixelSize(12);
  setFont(font);
  // The command is looked up by name at the time of the call, and when none is registered under
  // that name the call does nothing.
  openFileSelect_ = [](ProgramState& s) {
    if (FrameCommand command = FindFrameCommand(QStringLiteral("FileSelect"))) command(s);
  };

  // Top bar: the kind buttons and "Close"; the lime bar lies under the current kind.
  auto* top = new QHBoxLayout;
  top->setSpacing(1);
  const QFontMetrics fm(font);
  // At least 48 pixels, or the width of "Start" plus 16 if the font makes that larger; all four
  // buttons share it.
  const int kindWidth = std::max(48, fm.horizontalAdvance(QStringLiteral("Start")) + 16);
  for (int i = 0; i < 4; ++i) {
    const QString marker = QString::fromUtf8(QuickMarker(kKinds[i]));
    auto* b = Button(marker, kKindHints[i], this);
    b->setObjectName(marker.toLower() + QStringLiteral("KindButton"));
    b->setFixedWidth(kindWidth);
    kindButtons_[i] = b;
    // i is captured by value, because the loop variable is gone by the time the button is clicked.
    connect(b, &QPushButton::clicked, this, [this, i] { ShowKind(kKinds[i]); });
    top->addWidget(b);
  }
  top->addStretch(1);
  auto* closeButton = Button(QStringLiteral("Close"), "　ｸｲｯｸﾘｽﾄ 閉じる", this);
  closeButton->setObjectName(QStringLiteral("closeButton"));
  connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
  top->addWidget(closeButton);

  kindBar_ = new QFrame(this);
  kindBar_->setObjectName(QStringLiteral("kindBar"));
  kindBar_->setAutoFillBackground(true);
  QPalette lime = kindBar_->palette();
  lime.setColor(QPalette::Window, QColor(0x00, 0xFF, 0x00));
  kindBar_->setPalette(lime);
  kindBar_->setFixedHeight(2);
  kindBar_->hide();

  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("titleList"));
  list_->setContextMenuPolicy(Qt::DefaultContextMenu);
  // Sends the list's events through eventFilter first, which handles Enter and the context menu
  // there.
  list_->installEventFilter(this);
  connect(list_, &QListWidget::itemDoubleClicked, this, [this] { Open(); });

  popup_ = new QMenu(this);
  struct Item {
    const char* text;
    const char* hint;
    void (QuickListDialog::*action)();
  };
  const Item items[] = {
      {"Edit", "　リストの文字列変更", &QuickListDialog::Rename},
      {"Regist", "　リストに登録", &QuickListDialog::Register},
      {"Delete", "　リストから削除", &QuickListDialog::Delete},
      {"Save", "　順序変更を保存", &QuickListDialog::SaveOrder},
      {"Open", "　指定した設定ﾍﾟｰｼﾞへｼﾞｬﾝﾌﾟ", &QuickListDialog::Open},
  };
  for (const Item& item : items) {
    QAction* a = popup_->addAction(QString::fromUtf8(item.text));
    a->setStatusTip(QString::fromUtf8(item.hint));
    connect(a, &QAction::triggered, this, item.action);
  }
  popup_->addSeparator();
  QAction* up = popup_->addAction(QStringLiteral("Up"));
  up->setStatusTip(QStringLiteral("　１行上へ"));
  // Move takes a step, so Up and Down cannot go in the table of argument-free member functions
  // above.
  connect(up, &QAction::triggered, this, [this] { Move(-1); });
  QAction* down = popup_->addAction(QStringLiteral("Down"));
  down->setStatusTip(QStringLiteral("　１行下へ"));
  connect(down, &QAction::triggered, this, [this] { Move(1); });

  // The right-hand column.
  auto* side = new QVBoxLayout;
  side->setSpacing(3);
  auto* editButton = Button(QStringLiteral("Edit"), "　リストの文字列変更（ﾘｽﾄﾃﾞｰﾀは変わらず）", this);
  auto* registButton = Button(QStringLiteral("Regist"), "　登録 する", this);
  auto* delButton = Button(QStringLiteral("Del"), "　リストから削除", this);
  auto* saveButton = Button(QStringLiteral("Save"), "　変更した順序を保存", this);
  openButton_ = Button(QStringLiteral("Open"), "　ｸｲｯｸﾘｽﾄの設定で、各ﾍﾟｰｼﾞ へ、ｼﾞｬﾝﾌﾟ", this);
  auto* goButton = Button(QStringLiteral("Go"), "　ｸｲｯｸﾘｽﾄに関係なく、ﾍﾟｰｼﾞ へ ｼﾞｬﾝﾌﾟ", this);
  fastStartBox_ = new QCheckBox(QStringLiteral("FS"), this);
  fastStartBox_->setStatusTip(QStringLiteral("　起動時に、ｸｲｯｸﾘｽﾄを表示させたい時ﾁｪｯｸ"));
  fastStartBox_->setObjectName(QStringLiteral("fastStartBox"));
  auto* upButton = new QToolButton(this);
  upButton->setArrowType(Qt::UpArrow);
  upButton->setObjectName(QStringLiteral("moveUpButton"));
  upButton->setStatusTip(QStringLiteral("　１行上へ"));
  auto* downButton = new QToolButton(this);
  downButton->setArrowType(Qt::DownArrow);
  downButton->setObjectName(QStringLiteral("moveDownButton"));
  downButton->setStatusTip(QStringLiteral("　１行下へ"));
  auto* resetButton = Button(QStringLiteral("reset"), "　表示されているリストをすべて消去", this);
  editButton->setObjectName(QStringLiteral("editButton"));
  registButton->setObjectName(QStringLiteral("registButton"));
  delButton->setObjectName(QStringLiteral("delButton"));
  saveButton->setObjectName(QStringLiteral("saveButton"));
  openButton_->setObjectName(QStringLiteral("openButton"));
  goButton->setObjectName(QStringLiteral("goButton"));
  resetButton->setObjectName(QStringLiteral("resetButton"));
  // Enter outside the list triggers this button; Enter inside the list is consumed by eventFilter,
  // so Open does not run a second time through the default button.
  openButton_->setDefault(true);
  openButton_->setMinimumHeight(fm.height() * 4);
  const int sideWidth =
      std::max(56, fm.horizontalAdvance(QStringLiteral("Regist")) + 20);
  for (QWidget* w : std::initializer_list<QWidget*>{editButton, registButton, delButton,
                                                    saveButton, openButton_, goButton,
                                                    resetButton}) {
    w->setFixedWidth(sideWidth);
  }
  connect(editButton, &QPushButton::clicked, this, &QuickListDialog::Rename);
  connect(registButton, &QPushButton::clicked, this, &QuickListDialog::Register);
  connect(delButton, &QPushButton::clicked, this, &QuickListDialog::Delete);
  connect(saveButton, &QPushButton::clicked, this, &QuickListDialog::SaveOrder);
  connect(openButton_, &QPushButton::clicked, this, &QuickListDialog::Open);
  connect(goButton, &QPushButton::clicked, this, &QuickListDialog::Go);
  // clicked is emitted for user actions only. The setChecked calls, here in the constructor and in
  // SetFastStart after a failed write, therefore do not write the setting again.
  connect(fastStartBox_, &QCheckBox::clicked, this, &QuickListDialog::SetFastStart);
  connect(upButton, &QToolButton::clicked, this, [this] { Move(-1); });
  connect(downButton, &QToolButton::clicked, this, [this] { Move(1); });

  side->addWidget(editButton);
  side->addWidget(registButton);
  side->addWidget(delButton);
  side->addWidget(saveButton);
  side->addSpacing(6);
  side->addWidget(openButton_);
  side->addWidget(goButton);
  side->addStretch(1);
  side->addWidget(fastStartBox_, 0, Qt::AlignHCenter);
  auto* spin = new QHBoxLayout;
  spin->setSpacing(0);
  spin->addWidget(upButton);
  spin->addWidget(downButton);
  side->addLayout(spin);
  side->addSpacing(6);
  side->addWidget(resetButton);

  auto* body = new QHBoxLayout;
  body->addWidget(list_, 1);
  body->addLayout(side);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->setSpacing(4);
  layout->addLayout(top);
  layout->addSpacing(2);  // room for the lime bar
  layout->addLayout(body, 1);

  // Shows the value already held in the program state; the settings file is not read here.
  fastStartBox_->setChecked(state_.FastStart);
  // Twenty lines of the list, at least the design's client area.
  const int listHeight = (fm.height() + 2) * kQuickSlotCount + 8;
  // The largest need wins. With a font height of 15 the list asks for (15 + 2) * 20 + 8 = 348
  // pixels, more than the design's 324, so the dialog grows to at least 348.
  resize(std::max(kClientWidth, sizeHint().width()),
         std::max({kClientHeight, sizeHint().height(), listHeight}));
  setFixedSize(size());
}

QPushButton* QuickListDialog::KindButton(QuickKind kind) const {
  for (int i = 0; i < 4; ++i) {
    if (kKinds[i] == kind) return kindButtons_[i];
  }
  // ShowKind and showEvent use the result without a null test, so a kind added to the enumeration
  // must also be added to kKinds.
  return nullptr;
}

MessageService& QuickListDialog::Messages() const { return *state_.Messages; }

void QuickListDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A dialog can be shown more than once; the choice of what to start with is made on the first
  // showing only.
  if (activatedOnce_) return;
  activatedOnce_ = true;
  // Needs both the user's setting and the pending flag. The flag lives in the shared program state
  // and is cleared below in either case, so a later dialog does not open the Start list by itself
  // unless something sets it again.
  if (state_.FastStart && state_.StartQuickPending) {
    ShowKind(QuickKind::Start);
  } else {
    KindButton(QuickKind::Start)->setFocus();
  }
  state_.StartQuickPending = false;
}

// Returning true consumes the event, so neither the list nor the dialog acts on it afterwards.
// Everything else goes on to QDialog.
bool QuickListDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_) {
    if (event->type() == QEvent::KeyPress) {
      const auto* key = static_cast<QKeyEvent*>(event);
      // Key_Return is the main key and Key_Enter the one on the keypad; both open the slot.
      if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        Open();
        return true;
      }
    } else if (event->type() == QEvent::ContextMenu) {
      popup_->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// ---- the list ----------------------------------------------------------------------------

int QuickListDialog::CurrentSlot() const {
  // A result of 0 or more also proves that kind_ is set. Callers that test for a negative slot
  // rely on this when they dereference kind_ later.
  if (!kind_) return -1;
  const int row = list_->currentRow();
  return row >= 0 && row < kQuickSlotCount ? row : -1;
}

bool QuickListDialog::SlotEmpty(int slot) const {
  // Emptiness is judged by the title alone, so any slot whose title equals the marker text counts
  // as empty, whatever details are stored for it. The slot must be a valid index, as CurrentSlot
  // gives.
  return slots_.titles[static_cast<std::size_t>(slot)] == kQuickEmptyTitle;
}

void QuickListDialog::FillList() {
  // clear() loses the current row, so it is read first and set again after the refill.
  const int row = list_->currentRow();
  list_->clear();
  for (const std::string& title : slots_.titles) list_->addItem(QStringFromCp932(title));
  if (row >= 0) list_->setCurrentRow(row);
}

// Changes the title in memory and on the screen together but stores nothing; WriteTitles does
// that. The list must already hold a row for the slot.
void QuickListDialog::SetTitle(int slot, const std::string& titleCp932) {
  slots_.titles[static_cast<std::size_t>(slot)] = titleCp932;
  list_->item(slot)->setText(QStringFromCp932(titleCp932));
}

// Stores the whole of slots_, not one title, so an order changed by Move and not yet saved is
// saved along with any registration, deletion or renaming. A failed write is reported here, and
// callers only need the result to decide whether to go on. Requires kind_ to be set.
bool QuickListDialog::WriteTitles() {
  try {
    SettingsFile file = File();
    WriteQuickTitles(file, *kind_, slots_);
    return true;
  } catch (const SettingsWriteError& e) {
    Messages().Message(e.what());
    return false;
  }
}

void QuickListDialog::ShowKind(QuickKind kind) {
  kind_ = kind;
  QPushButton* button = KindButton(kind);
  // The bar is in no layout, so it is placed by hand: directly under the button, as wide as the
  // button and 2 pixels high.
  kindBar_->setGeometry(button->x(), button->geometry().bottom() + 1, button->width(), 2);
  kindBar_->show();
  kindBar_->raise();
  // Replaces what was in memory, so a Move that was not saved is dropped when a kind is chosen,
  // even the same one again.
  slots_ = ReadQuickTitles(File(), kind);
  // Emptied before FillList reads the current row, so FillList finds none to restore and the row
  // of the previous kind is not carried over.
  list_->clear();
  FillList();
  list_->setFocus();
}

// ---- register, delete, rename, move, reset ---------------------------------------------------

void QuickListDialog::Register() {
  const int slot = CurrentSlot();
  if (slot < 0) return;
  // The question comes only for a slot in use; an empty one is filled without asking.
  if (!SlotEmpty(slot) && Messages().AskYesNo(kAskOverwrite) == Answer::No) return;
  // The letter, not the row, says which stored detail belongs to the slot. After a Move the two no
  // longer correspond, so the letter has to be taken from slots_.
  RegisterSlot(slot, slots_.letters[static_cast<std::size_t>(slot)]);
  list_->setCurrentRow(slot);
}

// Each case collects the detail from its page and returns early, before the title changes, when
// there is nothing to register. Only when the switch is left normally are the titles and then the
// detail written.
void QuickListDialog::RegisterSlot(int slot, char letter) {
  QuickDetail detail;
  switch (*kind_) {
    case QuickKind::File:
      // Only the File Select page that opened the dialog has a folder to keep.
      if (!fileSelect_) return;
      detail.path = fileSelect_->QuickFolder();
      SetTitle(slot, TitleFromPath(detail.path));
      break;
    case QuickKind::Start: {
      // The page pointer is used only while its open flag is set; the cast then gives null if the
      // page is of another type.
      auto* page = state_.ExtractStartOpen ? dynamic_cast<QuickStartPage*>(state_.ExtractStart)
                                           : nullptr;
      // front() below needs at least one entry, so HasTargets may be true only when QuickState
      // yields one.
      if (!page || !page->HasTargets()) return;
      detail.start = page->QuickState();
      if (detail.start.entries.size() > static_cast<std::size_t>(kQuickSelectCount)) {
        // A slot restores five targets; say so before anything is stored.
        Messages().Message("選択されている " + std::to_string(detail.start.entries.size()) +
                           " 件のうち、登録されるのは最初の " +
                           std::to_string(kQuickSelectCount) + " 件だけです。");
        detail.start.entries.resize(static_cast<std::size_t>(kQuickSelectCount));
      }
      // The entry is a path in the file system's bytes; the box shows and returns CP932 text.
      InputResult input = Messages().InputBox("ﾀｲﾄﾙ 設定", "文字列を入力してください",
                                              TitleFromPath(detail.start.entries.front()));
      if (input.status == InputResult::Status::NotRepresentable) {
        // Returns before any title or detail is touched, so the slot keeps its former content.
        Messages().Message(NotRepresentableMessage(input.offendingUtf8));
        return;
      }
      if (input.status == InputResult::Status::Ok) SetTitle(slot, input.textCp932);
      break;
    }
    case QuickKind::Data: {
      auto* page = state_.DataViewOpen ? dynamic_cast<DataViewPage*>(state_.DataView) : nullptr;
      if (!page) return;
      detail.path = page->List().CurrentAddressFile();
      // An address file that does not exist ends the registration without a message; a memo file
      // is treated the same way below.
      if (!SourceFileExists(detail.path)) return;
      SetTitle(slot, TitleFromPath(detail.path));
      break;
    }
    case QuickKind::Memo: {
      auto* page = state_.MemoOpen ? dynamic_cast<MemoPage*>(state_.Memo) : nullptr;
      if (!page) return;
      detail.path = page->MemoFileName();
      if (!SourceFileExists(detail.path)) return;
      SetTitle(slot, TitleFromPath(detail.path));
      break;
    }
  }
  // Titles go first; if they cannot be stored, the detail is not written either, and the user sees
  // one error message instead of two.
  if (!WriteTitles()) return;
  try {
    SettingsFile file = File();
    WriteQuickDetail(file, *kind_, letter, detail);
  } catch (const SettingsWriteError& e) {
    Messages().Message(e.what());
  }
}

void QuickListDialog::Delete() {
  const int slot = CurrentSlot();
  if (slot < 0 || SlotEmpty(slot)) return;
  if (Messages().AskYesNo(kAskDelete) == Answer::No) return;
  SetTitle(slot, std::string(kQuickEmptyTitle));
  // The stored detail is cleared only after the titles were written. In the other order, a failed
  // title write would leave a title in the settings whose detail is gone. The letter stays with
  // the row, ready for the next registration.
  if (WriteTitles()) {
    try {
      SettingsFile file = File();
      ClearQuickDetail(file, *kind_, slots_.letters[static_cast<std::size_t>(slot)]);
    } catch (const SettingsWriteError& e) {
      Messages().Message(e.what());
    }
  }
  list_->setCurrentRow(slot);
}

void QuickListDialog::Rename() {
  const int slot = CurrentSlot();
  if (slot < 0 || SlotEmpty(slot)) return;
  // The present title is offered as the text to edit. Only the title changes: letter and stored
  // detail stay, so the slot still opens the same thing.
  InputResult input = Messages().InputBox("ﾀｲﾄﾙ 変更", "文字列を変更してください",
                                          slots_.titles[static_cast<std::size_t>(slot)]);
  if (input.status == InputResult::Status::NotRepresentable) {
    Messages().Message(NotRepresentableMessage(input.offendingUtf8));
    return;
  }
  if (input.status != InputResult::Status::Ok) return;
  SetTitle(slot, input.textCp932);
  WriteTitles();
  list_->setCurrentRow(slot);
}

void QuickListDialog::SaveOrder() {
  // Without a kind there is nothing to save, and WriteTitles would dereference an unset kind_.
  if (kind_) WriteTitles();
}

void QuickListDialog::Move(int step) {
  const int slot = CurrentSlot();
  if (slot < 0 || SlotEmpty(slot)) return;
  const int other = slot + step;
  // There is no wrap-around: row 0 with step -1 gives -1 and is refused, as is the last row with
  // step 1.
  if (other < 0 || other >= kQuickSlotCount) return;
  const auto a = static_cast<std::size_t>(slot);
  const auto b = static_cast<std::size_t>(other);
  std::swap(slots_.titles[a], slots_.titles[b]);
  // Titles and letters move as pairs, so the stored details can stay where they are. With titles
  // X, Y and letters p, q in two rows, the swap gives Y, X and q, p: Y still leads to the detail
  // under q. Swapping only the titles would make each open the other's detail.
  std::swap(slots_.letters[a], slots_.letters[b]);
  list_->item(slot)->setText(QStringFromCp932(slots_.titles[a]));
  list_->item(other)->setText(QStringFromCp932(slots_.titles[b]));
  // The selection follows the moved title, so repeated clicks carry it further. Nothing is written
  // here; the new order lasts only once the titles are saved.
  list_->setCurrentRow(other);
}

void QuickListDialog::Reset() {
  if (!kind_) return;
  if (Messages().AskYesNo(kAskReset) == Answer::No) return;
  for (std::string& title : slots_.titles) title = std::string(kQuickEmptyTitle);
  // The letters return to their default order too, which undoes the swaps made by Move.
  slots_.letters = std::string(kQuickDefaultLetters);
  FillList();
  try {
    SettingsFile file = File();
    slots_ = ResetQuickKind(file, *kind_);
  } catch (const SettingsWriteError& e) {
    Messages().Message(e.what());
  }
}

void QuickListDialog::SetFastStart(bool on) {
  try {
    SettingsFile file(state_.SettingsPath);
    file.WriteBool(settings::kFrameFastStart.section, settings::kFrameFastStart.key, on);
    // Set only after the write succeeded, since WriteBool may throw. The handler can then put the
    // box back to the state's old value, and box, state and file agree.
    state_.FastStart = on;
  } catch (const SettingsWriteError& e) {
    Messages().Message(e.what());
    fastStartBox_->setChecked(state_.FastStart);
  }
}

// ---- open and go ---------------------------------------------------------------------------

void QuickListDialog::Open() {
  // Reached from the button, the popup, a double-click and Enter, some of which can come with no
  // row selected; that case and an empty slot do nothing.
  const int slot = CurrentSlot();
  if (slot < 0 || SlotEmpty(slot)) return;
  const char letter = slots_.letters[static_cast<std::size_t>(slot)];
  switch (*kind_) {
    case QuickKind::File:
      OpenFile(letter);
      break;
    case QuickKind::Start:
      OpenStart(letter);
      break;
    case QuickKind::Data:
      OpenData(letter);
      break;
    case QuickKind::Memo:
      OpenMemo(letter);
      break;
  }
}

void QuickListDialog::OpenFile(char letter) {
  std::string folder;
  {
    // The inner block ends the wait cursor before a page is opened, so the hourglass does not stay
    // on while the user works in it.
    WaitCursor wait;
    folder = ReadQuickDetail(File(), QuickKind::File, letter).path;
    // A folder that is gone opens the start folder instead, without a word.
    if (!FolderExists(folder)) folder = HomeFolder();
  }
  // Opened from a File Select page, the dialog hands the folder to that page and closes. Otherwise
  // it opens the page itself through the frame command.
  if (fileSelect_) {
    fileSelect_->OpenQuickFolder(folder);
    accept();
    return;
  }
  // The command takes only the program state, so folder and flag are passed in it. Both are reset
  // after the call so that a later opening does not pick them up. The text is converted from path
  // bytes to a QString.
  state_.PendingFileSelectFolder = QStringFromPath(folder);
  state_.FileSelectFromQuick = true;
  openFileSelect_(state_);
  state_.FileSelectFromQuick = false;
  state_.PendingFileSelectFolder.clear();
  accept();
}

void QuickListDialog::OpenStart(char letter) {
  {
    WaitCursor wait;
    ChildPage* opened = state_.Pages ? state_.Pages->OpenPage(QStringLiteral("P2Form"), true)
                                     : nullptr;
    auto* page = dynamic_cast<QuickStartPage*>(opened);
    // With no page manager, or a page of another type, the dialog stays open and nothing is
    // restored.
    if (!page) return;
    QuickStartState stored = ReadQuickDetail(File(), QuickKind::Start, letter).start;
    // Empty SelectList values are gaps, not targets.
    std::erase_if(stored.entries, [](const std::string& e) { return e.empty(); });
    page->RestoreQuickState(stored);
  }
  accept();
}

void QuickListDialog::OpenData(char letter) {
  std::string path;
  {
    WaitCursor wait;
    path = ReadQuickDetail(File(), QuickKind::Data, letter).path;
  }
  // No path stored under this letter: the dialog stays open without a message.
  if (path.empty()) return;
  // A run writes into the Data View's list: loading now would replace it under the run.
  if (state_.Run.Busy() || !state_.Run.CurrentSearchFile().empty()) {
    Messages().Message(kRunning);
    return;
  }
  // The length test must come first: for a path of three characters, size() - 4 would wrap around
  // to a huge position. "LIST.ZKR" has 8 characters, is lowered, and compares equal to ".zkr" from
  // position 4.
  const bool zkr = LowerAscii(path).size() >= 4 &&
                   LowerAscii(path).compare(path.size() - 4, 4, ".zkr") == 0;
  if (!SourceFileExists(path)) {
    Messages().Message(kNoSuchFile);
    return;
  }
  if (zkr) {
    auto* page = state_.Pages ? dynamic_cast<DataViewPage*>(
                                    state_.Pages->OpenPage(QStringLiteral("P3Form"), true))
                              : nullptr;
    // Loads a list of one file, and only if the page could be opened.
    if (page) page->LoadAddressFiles({path});
  }
  accept();
}

void QuickListDialog::OpenMemo(char letter) {
  // The page is opened before the stored path is read, because it holds the memo whose unsaved
  // changes have to be asked about first.
  auto* page = state_.Pages ? dynamic_cast<MemoPage*>(
                                  state_.Pages->OpenPage(QStringLiteral("P4Form"), true))
                            : nullptr;
  if (!page) return;
  // The question is asked here once; the page's load does not ask again.
  if (!page->SaveIfWanted(kAskMemoSave)) return;
  const std::string path = ReadQuickDetail(File(), QuickKind::Memo, letter).path;
  if (!SourceFileExists(path)) {
    Messages().Message(kNoSuchFile);
    return;
  }
  // The dialog closes only after a successful load, so after a failure the user can choose another
  // slot.
  if (page->LoadWithoutAsking(path)) {
    page->memoEdit()->setFocus();
    accept();
  }
}

// Needs a kind but no selected slot: it opens the kind's page without reading any stored detail,
// then closes the dialog.
void QuickListDialog::Go() {
  if (!kind_) return;
  switch (*kind_) {
    case QuickKind::File:
      // The File Select page is modal: from inside it, the dialog only closes.
      if (!fileSelect_ && !state_.FileSelectShowing) {
        // Unlike OpenFile, no pending folder is set, so the page gets none from the quick list.
        // The flag is true only for the duration of the call.
        state_.FileSelectFromQuick = true;
        openFileSelect_(state_);
        state_.FileSelectFromQuick = false;
      }
      break;
    case QuickKind::Start:
      if (state_.Pages) state_.Pages->OpenPage(QStringLiteral("P2Form"), true);
      break;
    case QuickKind::Data:
      if (state_.Pages) state_.Pages->OpenPage(QStringLiteral("P3Form"), true);
      break;
    case QuickKind::Memo:
      if (state_.Pages) state_.Pages->OpenPage(QStringLiteral("P4Form"), true);
      break;
  }
  accept();
}

void RunQuickList(ProgramState& state, QuickFileSelectPage* fileSelect) {
  // The dialog lives on the stack; exec() returns when it is closed, and the dialog is destroyed
  // after that.
  QuickListDialog dialog(state, fileSelect, state.Frame);
  if (state.Frame) {
    const QRect frame = state.Frame->frameGeometry();
    // Centres the dialog over the frame window: with the centre at (500, 400) and a size of
    // 291x348, the corner goes to (500 - 145, 400 - 174) = (355, 226).
    dialog.move(frame.center() - QPoint(dialog.width() / 2, dialog.height() / 2));
  }
  dialog.exec();
}

}  // namespace zk

// This entry passes no File Select page. The macro stands outside the namespace, so the lambda
// spells out zk::.
ZK_REGISTER_FRAME_COMMAND(QuickList, [](zk::ProgramState& state) { zk::RunQuickList(state); })
