// Frame window (TForm0): toolbar, menus, hint bar, page manager, start-up and close.
#include "ui/Unit0.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolBar>
#include <functional>
#include <new>

#include "base/Messages.h"
#include "codec/Codec.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsKeys.h"
#include "ui/HelpWindow.h"
#include "ui/Indicate.h"
#include "ui/MessageBoxes.h"
#include "ui/QtText.h"
#include "ui/Version.h"

namespace zk {
namespace {

// RescanPages recognizes open pages by these captions, so the leading spaces count and a page's
// window title must agree with them. The first is compared whole; the other two are compared as
// beginnings, which lets a title go on after them.
const QString kExtractStartCaption = QStringLiteral(" Extract Start ");
const QString kDataViewCaption = QStringLiteral(" Data View");
const QString kMemoCaption = QStringLiteral(" Memo");

// A page's window in the page area; tells the frame when a close was accepted, whoever
// asked for it (the page manager, the window's own close button, the frame's close).
class PageWindow : public QMdiSubWindow {
 public:
  std::function<void(QMdiSubWindow*)> onClosed;
  bool closedOnce = false;

 protected:
  void closeEvent(QCloseEvent* event) override {
    // The base class asks the page inside to close and ignores the event when the page refuses, so
    // acceptance can be read only after this call.
    QMdiSubWindow::closeEvent(event);
    if (event->isAccepted() && !closedOnce) {
      // Set before the callback, because PageWindowClosed goes through Pages and ActivePage, which
      // must already skip this window. It stays set until the window is destroyed, so a second
      // accepted close does not run the callback again.
      closedOnce = true;
      if (onClosed) onClosed(this);
    }
  }
};

ChildPage* PageIn(QMdiSubWindow* window) {
  return window ? qobject_cast<ChildPage*>(window->widget()) : nullptr;
}

// The hint goes into both the status tip and the tool tip, because eventFilter drops tool tips
// once a dialog has been shown while status tips go on working. The button has no parent yet;
// adding it to the tool bar gives it one.
QPushButton* ToolButton(const QString& text, const QString& hint, bool flat) {
  auto* b = new QPushButton(text);
  b->setFixedSize(45, 17);
  b->setFlat(flat);
  b->setStatusTip(hint);
  b->setToolTip(hint);
  b->setFocusPolicy(Qt::TabFocus);
  b->setAutoDefault(false);
  return b;
}

QAction* MenuItem(QMenu* menu, const QString& text, const QString& hint) {
  QAction* a = menu->addAction(text);
  a->setStatusTip(hint);
  return a;
}

}  // namespace

// Keeps a stored window position reachable when the screens have changed. On one screen of
// 1920x1080 at 0,0, a 640x480 window stored at x -600, y 100 has its right edge at 39; the right
// probe falls at 19,110, inside, so the window stays. Stored at x -700, both probes miss and it
// moves to 0,0. With no screens known the stored rectangle is returned as it is.
QRect ClampToScreens(const QRect& stored, const QList<QRect>& screens) {
  if (screens.isEmpty()) return stored;
  // The title area must be reachable: a point near the top-left or the top-right corner.
  const QPoint probes[] = {stored.topLeft() + QPoint(20, 10),
                           QPoint(stored.right() - 20, stored.top() + 10)};
  for (const QRect& s : screens) {
    for (const QPoint& p : probes) {
      if (s.contains(p)) return stored;
    }
  }
  const QRect& first = screens.front();
  QRect r(first.topLeft(), stored.size().boundedTo(first.size()));
  return r;
}

TForm0::TForm0(RunState& run, MessageService* messages, std::string settingsPath)
    : state_(std::make_unique<ProgramState>(run)) {
  setObjectName(QStringLiteral("Form0"));
  QFont frameFont(ProportionalFontFamily());
  frameFont.setPixelSize(12);
  setFont(frameFont);
  setWindowIcon(ProgramIcon());

  ProgramState& s = *state_;
  if (!messages) {
    ownMessages_ = std::make_unique<QtMessageService>(this);
    messages = ownMessages_.get();
  }
  s.Messages = messages;
  s.Pages = this;
  s.Frame = this;
  if (settingsPath.empty()) {
    s.SettingsPath = SettingsFilePath();
    s.QuickListPath = QuickListFilePath();
  } else {
    // The quick list lives beside the settings file it belongs to.
    s.SettingsPath = std::move(settingsPath);
    const std::string& p = s.SettingsPath;
    // Only a final ".ini", in any letter case, is replaced: "zk.INI" gives "zk.dat", while
    // "zk.cfg" becomes "zk.cfg.dat".
    const bool ini = p.size() >= 4 && QString::fromStdString(p.substr(p.size() - 4))
                                              .compare(".ini", Qt::CaseInsensitive) == 0;
    s.QuickListPath = (ini ? p.substr(0, p.size() - 4) : p) + ".dat";
  }

  // The order matters: BuildMenus ends in MergeMenus, which asks PageArea for the active page, so
  // the page area must exist first. ReadFrameSettings sets the HintSwitch that ApplyHintSwitch
  // acts on, and the dialog font is taken from the finished tool bar.
  BuildToolBar();
  BuildPageArea();
  BuildMenus();
  statusBar()->setSizeGripEnabled(true);
  statusBar()->setFixedHeight(21);

  ReadFrameSettings();
  ApplyHintSwitch();
  s.DialogFont = ToolBar->font();

  // The initial shared state (the settings just read stay).
  s.ExtractStartOpen = s.DataViewOpen = s.MemoOpen = false;
  s.BorderDragging = false;
  s.StartQuickPending = true;
  s.Run.SetCurrentSearchFile({});
  s.PendingFileSelectFolder.clear();
  s.LookOpen = false;
  setWindowTitle(QStringLiteral(" Vornel Quabb  "));

  indicate_ = new TIndicateBox(run, this);
  indicate_->SetStatusHandler([this](const QString& text) { ShowStatus(text); });
  s.Indicate = indicate_;
  ShowBackdrop(true);

  // Floating hints are switched off once any dialog has opened; the hint bar stays.
  qApp->installEventFilter(this);
}

TForm0::~TForm0() {
  // The filter goes first, and closing_ and the disconnect silence the handlers for destroyed and
  // activated pages, because the deletions below would otherwise call RescanPages and
  // PageActivated on a frame that is half taken down.
  qApp->removeEventFilter(this);
  closing_ = true;
  disconnect(PageArea, nullptr, this, nullptr);
  // The viewer is a window of its own that refers to the program state.
  delete state_->Look.data();
  // Pages refer to the program state: destroy them while it still exists.
  for (QMdiSubWindow* w : findChildren<QMdiSubWindow*>()) delete w;
  state_->ExtractStart = state_->DataView = state_->Memo = nullptr;
}

void TForm0::BuildToolBar() {
  ToolBar = new QToolBar(this);
  ToolBar->setObjectName(QStringLiteral("ToolBar"));
  ToolBar->setMovable(false);
  ToolBar->setFloatable(false);
  ToolBar->toggleViewAction()->setVisible(false);
  ToolBar->setFixedHeight(21);
  ToolBar->setContentsMargins(0, 0, 0, 0);
  ToolBar->layout()->setSpacing(1);
  ToolBar->layout()->setContentsMargins(2, 1, 2, 1);
  setContextMenuPolicy(Qt::NoContextMenu);

  ExitButton = ToolButton(QStringLiteral("Exit"), QStringLiteral("　ザクリス　終了"), false);
  ExitButton->setObjectName(QStringLiteral("ExitButton"));
  QFont bold = ExitButton->font();
  bold.setBold(true);
  ExitButton->setFont(bold);
  ExitButton->setStyleSheet(QStringLiteral("QPushButton { color: red; }"));
  QuickButton = ToolButton(QStringLiteral("Quick"),
                           QStringLiteral("クイックリストを表示。　（リスト実行、または登録）"),
                           false);
  QuickButton->setObjectName(QStringLiteral("QuickButton"));
  // A default button has its effect in dialogs; in this main window keyPressEvent does the
  // pressing.
  QuickButton->setDefault(true);
  FileButton = ToolButton(QStringLiteral("File"), QStringLiteral("　ﾌｧｲﾙ選択ﾎﾞｯｸｽ表示"), true);
  StartButton = ToolButton(QStringLiteral("Start"), QStringLiteral("　検索開始ﾍﾟｰｼﾞ表示"), true);
  DataButton = ToolButton(QStringLiteral("Data"), QStringLiteral("　ﾃﾞｰﾀ参照ﾍﾟｰｼﾞ表示"), true);
  MemoButton = ToolButton(QStringLiteral("Memo"), QStringLiteral("　ﾒﾓﾍﾟｰｼﾞ表示"), true);
  CloseButton = ToolButton(QStringLiteral("close"),
                           QStringLiteral("現在ｱｸﾃｨﾌﾞなｳｲﾝﾄﾞｳを閉じる"), true);
  AloneButton = ToolButton(QStringLiteral("alone"),
                           QStringLiteral("　現在ｱｸﾃｨﾌﾞなｳｲﾝﾄﾞｳを残し、他を閉じる。"), true);
  FileButton->setObjectName(QStringLiteral("FileButton"));
  StartButton->setObjectName(QStringLiteral("StartButton"));
  DataButton->setObjectName(QStringLiteral("DataButton"));
  MemoButton->setObjectName(QStringLiteral("MemoButton"));
  CloseButton->setObjectName(QStringLiteral("CloseButton"));
  AloneButton->setObjectName(QStringLiteral("AloneButton"));

  ToolBar->addWidget(ExitButton);
  auto* stretch = new QWidget(ToolBar);
  stretch->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  ToolBar->addWidget(stretch);
  for (QPushButton* b : {QuickButton, FileButton, StartButton, DataButton, MemoButton}) {
    ToolBar->addWidget(b);
  }
  auto* gap = new QWidget(ToolBar);
  gap->setFixedWidth(10);
  ToolBar->addWidget(gap);
  ToolBar->addWidget(CloseButton);
  ToolBar->addWidget(AloneButton);
  addToolBar(Qt::TopToolBarArea, ToolBar);

  connect(ExitButton, &QPushButton::clicked, this, &TForm0::ExitButtonClick);
  connect(QuickButton, &QPushButton::clicked, this, &TForm0::QuickButtonClick);
  connect(FileButton, &QPushButton::clicked, this, &TForm0::FileButtonClick);
  connect(StartButton, &QPushButton::clicked, this, &TForm0::StartButtonClick);
  connect(DataButton, &QPushButton::clicked, this, &TForm0::DataButtonClick);
  connect(MemoButton, &QPushButton::clicked, this, &TForm0::MemoButtonClick);
  connect(CloseButton, &QPushButton::clicked, this, &TForm0::CloseButtonClick);
  connect(AloneButton, &QPushButton::clicked, this, &TForm0::AloneButtonClick);
}

void TForm0::BuildMenus() {
  FileMenu = new QMenu(QStringLiteral("ﾌｧｲﾙ(&F)"), this);
  FileMenu->addSeparator();
  ExitItem = MenuItem(FileMenu, QStringLiteral("ザクリス！ 終了 (&X)"),
                      QStringLiteral("　ザクリス！　を　終了します。"));
  connect(ExitItem, &QAction::triggered, this, [this] { close(); });

  ViewMenu = new QMenu(QStringLiteral("表示(&V)"), this);
  ViewMenu->menuAction()->setStatusTip(QStringLiteral("　表示するウインドウを選択してください。"));
  connect(MenuItem(ViewMenu, QStringLiteral("File Select (&F)"),
                   QStringLiteral("　ファイルの選択をするページを開きます。")),
          &QAction::triggered, this, &TForm0::FileButtonClick);
  connect(MenuItem(ViewMenu, QStringLiteral("Start (&S)"),
                   QStringLiteral("　抽出を開始するページを開きます。")),
          &QAction::triggered, this, &TForm0::StartButtonClick);
  connect(MenuItem(ViewMenu, QStringLiteral("Data View (&D)"),
                   QStringLiteral("　抽出データを参照するページを開きます。")),
          &QAction::triggered, this, &TForm0::DataButtonClick);
  connect(MenuItem(ViewMenu, QStringLiteral("Memo (&M)"),
                   QStringLiteral("　簡易エディタページを開きます。")),
          &QAction::triggered, this, &TForm0::MemoButtonClick);
  ViewMenu->addSeparator();
  connect(MenuItem(ViewMenu, QStringLiteral("Quick (&Q)"), {}), &QAction::triggered, this,
          &TForm0::QuickButtonClick);

  WindowMenu = new QMenu(QStringLiteral("ｳｲﾝﾄﾞｳ(&W)"), this);
  // The page list is refilled each time the menu is about to open, so titles and check marks are
  // current without tracking changes.
  connect(WindowMenu, &QMenu::aboutToShow, this, &TForm0::FillWindowMenu);
  FillWindowMenu();

  OptionMenu = new QMenu(QStringLiteral("ｵﾌﾟｼｮﾝ(&O)"), this);
  connect(MenuItem(OptionMenu, QStringLiteral("ｵﾌﾟｼｮﾝ (&O)"), {}), &QAction::triggered, this,
          &TForm0::OptionClick);

  HelpMenu = new QMenu(QStringLiteral("ﾍﾙﾌﾟ(&H)"), this);
  connect(MenuItem(HelpMenu, QStringLiteral("ﾍﾙﾌﾟの目次 (&H)"), {}), &QAction::triggered, this,
          &TForm0::HelpContentsClick);
  connect(MenuItem(HelpMenu, QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報 (&A)"), {}), &QAction::triggered,
          this, &TForm0::AboutClick);

  MergeMenus();
}

void TForm0::FillWindowMenu() {
  WindowMenu->clear();
  windowListActions_.clear();
  connect(WindowMenu->addAction(QStringLiteral("重ねて表示 (K)")), &QAction::triggered, this,
          &TForm0::CascadeClick);
  WindowMenu->addSeparator();
  connect(WindowMenu->addAction(QStringLiteral("Close  (ﾄｯﾌﾟｳｲﾝﾄﾞｳを閉じる) (&C)")),
          &QAction::triggered, this, &TForm0::CloseButtonClick);
  connect(WindowMenu->addAction(QStringLiteral("Alone  (ﾄｯﾌﾟｳｲﾝﾄﾞｳを残す) (&A)")),
          &QAction::triggered, this, &TForm0::AloneButtonClick);
  if (!PageArea) return;
  const QList<ChildPage*> pages = Pages();
  if (pages.isEmpty()) return;
  WindowMenu->addSeparator();
  ChildPage* active = ActivePage();
  int n = 1;
  for (ChildPage* page : pages) {
    QString caption = page->windowTitle();
    // A lone & would mark a shortcut letter; doubled, it is shown as itself: "A&B" becomes "A&&B"
    // and reads "A&B". The & in front of the number makes the number the shortcut.
    caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
    QAction* a = WindowMenu->addAction(QStringLiteral("&%1 %2").arg(n++).arg(caption));
    a->setCheckable(true);
    a->setChecked(page == active);
    QPointer<QMdiSubWindow> w = WindowOf(page);
    connect(a, &QAction::triggered, this, [this, w] {
      if (w) {
        PageArea->setActiveSubWindow(w);
        w->showMaximized();
      }
    });
    windowListActions_.append(a);
  }
}

void TForm0::BuildPageArea() {
  auto* central = new QWidget(this);
  auto* grid = new QGridLayout(central);
  grid->setContentsMargins(0, 0, 0, 0);
  PageArea = new QMdiArea(central);
  PageArea->setObjectName(QStringLiteral("PageArea"));
  PageArea->setViewMode(QMdiArea::SubWindowView);
  PageArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  PageArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  grid->addWidget(PageArea, 0, 0);

  auto* backdrop = new QLabel(central);
  backdrop->setObjectName(QStringLiteral("Backdrop"));
  backdrop->setAlignment(Qt::AlignCenter);
  backdrop->setAutoFillBackground(true);
  backdrop->setText(QStringLiteral(
      "<div style='color:#dfe6ee'><span style='font-size:28px; font-weight:bold'>"
      "ザクリス！</span><br><span style='font-size:14px'>Vornel Quabbing Tool</span></div>"));
  QPalette pal = backdrop->palette();
  pal.setColor(QPalette::Window, QColor(0x3a, 0x55, 0x70));
  backdrop->setPalette(pal);
  // The backdrop shares the grid cell with the page area and covers it when visible, so showing or
  // hiding it is enough to switch between the two.
  grid->addWidget(backdrop, 0, 0);
  backdrop->raise();
  Backdrop = backdrop;
  setCentralWidget(central);

  connect(PageArea, &QMdiArea::subWindowActivated, this, &TForm0::PageActivated);
}

void TForm0::ReadFrameSettings() {
  ProgramState& s = *state_;
  const SettingsFile file(s.SettingsPath);
  using namespace settings;
  s.FilterList = QStringFromCp932(
      file.ReadString(kFilterList.section, kFilterList.key, kFilterList.defaultValue));
  const int left = file.ReadInteger(kFrameLeft.section, kFrameLeft.key, kFrameLeft.defaultValue);
  const int top = file.ReadInteger(kFrameTop.section, kFrameTop.key, kFrameTop.defaultValue);
  const int height =
      file.ReadInteger(kFrameHeight.section, kFrameHeight.key, kFrameHeight.defaultValue);
  const int width =
      file.ReadInteger(kFrameWidth.section, kFrameWidth.key, kFrameWidth.defaultValue);
  s.HintSwitch = QStringFromCp932(
      file.ReadString(kFrameHint.section, kFrameHint.key, kFrameHint.defaultValue))
                     .left(static_cast<qsizetype>(kHintReadLength));
  const std::string editor =
      file.ReadString(kFrameEditor.section, kFrameEditor.key, kFrameEditor.defaultValue);
  // "未登録" is CP932 text; a registered editor is a path in file-system bytes.
  s.RegisteredEditor = editor == settings::kNoEditor ? zk::kNoEditor : QStringFromPath(editor);
  s.FastStart = file.ReadBool(kFrameFastStart.section, kFrameFastStart.key,
                              kFrameFastStart.defaultValue);

  QList<QRect> screens;
  for (QScreen* screen : QGuiApplication::screens()) screens.append(screen->availableGeometry());
  // Stored sizes below 100 by 80, zero and negative ones included, are raised to that before the
  // position is checked.
  const QRect r = ClampToScreens(QRect(left, top, std::max(width, 100), std::max(height, 80)),
                                 screens);
  move(r.topLeft());
  resize(r.size());
  // The stored size is the outer one; once the window frame is known it is taken off.
  storedOuterSize_ = r.size();
  outerSizePending_ = true;
}

bool TForm0::WriteFrameSettings() {
  ProgramState& s = *state_;
  using namespace settings;
  try {
    SettingsFile file(s.SettingsPath);
    EncodeResult filters = Cp932FromQString(s.FilterList);
    // A filter list with a character that CP932 lacks is reported and left out; the value already
    // in the file stays and the other settings are still written.
    if (filters.ok) {
      file.WriteString(kFilterList.section, kFilterList.key, filters.bytes);
    } else {
      s.Messages->Message("拡張子リストに保存できない文字があります: " +
                          BadCharText(filters).toStdString());
    }
    // The file holds the outer rectangle. For a maximized, minimized or full-screen window the
    // normal geometry is used, which excludes the frame, so the frame is added back: with an inner
    // corner at 8,31 in a frame at 0,0, a normal corner of 108,131 is stored as 100,100, and
    // margins of 16 by 39 turn 800x600 into 816x639.
    QRect outer = frameGeometry();
    if (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) {
      const QRect normal = normalGeometry();
      const QSize margins = frameGeometry().size() - geometry().size();
      outer = QRect(normal.topLeft() - (geometry().topLeft() - frameGeometry().topLeft()),
                    normal.size() + margins);
    }
    file.WriteInteger(kFrameTop.section, kFrameTop.key, outer.y());
    file.WriteInteger(kFrameLeft.section, kFrameLeft.key, outer.x());
    file.WriteInteger(kFrameHeight.section, kFrameHeight.key, outer.height());
    file.WriteInteger(kFrameWidth.section, kFrameWidth.key, outer.width());
    EncodeResult hint = Cp932FromQString(s.HintSwitch);
    file.WriteString(kFrameHint.section, kFrameHint.key, hint.ok ? hint.bytes : "on");
    if (s.RegisteredEditor == zk::kNoEditor || s.RegisteredEditor.isEmpty()) {
      file.WriteString(kFrameEditor.section, kFrameEditor.key, settings::kNoEditor);
    } else {
      file.WriteString(kFrameEditor.section, kFrameEditor.key,
                       PathFromQString(s.RegisteredEditor));
    }
  } catch (const std::exception& e) {
    // closeEvent takes false as a reason to keep the program running, so a failed write is
    // reported and does not end the session.
    ReportError(*s.Messages, e);
    return false;
  }
  return true;
}

// The comparison is exact: a value other than "on" and "off", "ON" included, leaves the status bar
// as it is.
void TForm0::ApplyHintSwitch() {
  if (state_->HintSwitch == QLatin1String("on")) {
    statusBar()->show();
  } else if (state_->HintSwitch == QLatin1String("off")) {
    statusBar()->hide();
  }
}

void TForm0::ShowStatus(const QString& text) { statusBar()->showMessage(text); }

// ---- page manager ----

bool TForm0::IsClosing(QMdiSubWindow* window) const {
  // PageWindow has no meta-object of its own, so dynamic_cast is what tells it apart from a plain
  // QMdiSubWindow; a plain one, or nullptr, counts as not closing.
  auto* pw = dynamic_cast<PageWindow*>(window);
  return pw && pw->closedOnce;
}

QList<ChildPage*> TForm0::Pages() const {
  QList<ChildPage*> pages;
  for (QMdiSubWindow* w : PageArea->subWindowList(QMdiArea::CreationOrder)) {
    if (IsClosing(w)) continue;
    if (ChildPage* p = PageIn(w)) pages.append(p);
  }
  return pages;
}

// Windows that are closing are found too, so ClosePage checks for them itself. Pass a real page:
// nullptr would match the first window that holds no page.
QMdiSubWindow* TForm0::WindowOf(ChildPage* page) const {
  for (QMdiSubWindow* w : PageArea->subWindowList()) {
    if (PageIn(w) == page) return w;
  }
  return nullptr;
}

ChildPage* TForm0::ActivePage() const {
  // The current window stays set while another top-level window has the focus, where the active
  // one would be null, so menus and commands keep their page while a dialog is open.
  QMdiSubWindow* w = PageArea->currentSubWindow();
  if (!w || IsClosing(w)) return nullptr;
  return PageIn(w);
}

bool* TForm0::FlagOf(const QString& name) {
  if (name == QLatin1String("P2Form")) return &state_->ExtractStartOpen;
  if (name == QLatin1String("P3Form")) return &state_->DataViewOpen;
  if (name == QLatin1String("P4Form")) return &state_->MemoOpen;
  return nullptr;
}

bool TForm0::BackdropVisible() const { return !Backdrop->isHidden(); }

void TForm0::ShowBackdrop(bool visible) {
  Backdrop->setVisible(visible);
  if (visible) Backdrop->raise();
}

// Rebuilds the three flags and page pointers from the windows that exist, so they come right again
// after a close, a refused close or a failed opening. A page with a title that matches none of the
// captions stays unregistered here, but still keeps the backdrop hidden.
void TForm0::RescanPages() {
  ProgramState& s = *state_;
  s.ExtractStartOpen = s.DataViewOpen = s.MemoOpen = false;
  s.ExtractStart = s.DataView = s.Memo = nullptr;
  const QList<ChildPage*> pages = Pages();
  if (pages.isEmpty()) {
    ShowBackdrop(true);
    return;
  }
  ShowBackdrop(false);
  for (ChildPage* page : pages) {
    // The lengths 10 and 5 below are those of the two captions, leading space included; a changed
    // caption needs its length changed too.
    const QString caption = page->windowTitle();
    if (caption == kExtractStartCaption) {
      s.ExtractStartOpen = true;
      s.ExtractStart = page;
    } else if (caption.left(10) == kDataViewCaption) {
      s.DataViewOpen = true;
      s.DataView = page;
    } else if (caption.left(5) == kMemoCaption) {
      s.MemoOpen = true;
      s.Memo = page;
    }
  }
}

// Keeps to one page of a kind. A page already open is returned, and brought forward when toFront
// is set; otherwise its factory builds one, a PageWindow wraps it, and flag and pointer are set.
// An unknown name or a failure gives nullptr. The rescan at the start makes the flag tested below
// reflect the windows that exist.
ChildPage* TForm0::OpenPage(const QString& name, bool toFront) {
  RescanPages();
  const bool anyPage = !Pages().isEmpty();
  bool* flag = FlagOf(name);
  if (!flag) return nullptr;
  ProgramState& s = *state_;
  auto refOf = [&]() -> ChildPage*& {
    if (flag == &s.ExtractStartOpen) return s.ExtractStart;
    if (flag == &s.DataViewOpen) return s.DataView;
    return s.Memo;
  };
  if (*flag) {
    ShowBackdrop(false);
    ChildPage* page = refOf();
    if (toFront) {
      if (QMdiSubWindow* w = WindowOf(page)) {
        PageArea->setActiveSubWindow(w);
        w->showMaximized();
      }
    }
    return page;
  }
  PageFactory factory = FindPageFactory(name);
  // A page kind that this build does not have yet: nothing happens.
  if (!factory) return nullptr;
  // Taken before the new window is added, because showing that one changes the current window; a
  // page opened with toFront false gives the front back to this one.
  QPointer<QMdiSubWindow> remembered = anyPage ? PageArea->currentSubWindow() : nullptr;
  ShowBackdrop(true);
  ChildPage* page = nullptr;
  try {
    page = factory(s, nullptr);
    auto* window = new PageWindow;
    window->setWidget(page);
    window->setWindowIcon(ProgramIcon());
    // Closing must leave the window alive: PageWindowClosed still works with it, and
    // DestroyWhenIdle decides when it is deleted.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->onClosed = [this](QMdiSubWindow* w) { PageWindowClosed(w); };
    PageArea->addSubWindow(window);
    connect(page, &ChildPage::pageMenusChanged, this, [this, page] {
      if (ActivePage() == page) MergeMenus();
    });
    connect(page, &QObject::destroyed, this, [this] {
      if (!closing_) RescanPages();
    });
    window->showMaximized();
    *flag = true;
    refOf() = page;
    if (!toFront && remembered) {
      PageArea->setActiveSubWindow(remembered);
      remembered->showMaximized();
    } else {
      PageArea->setActiveSubWindow(window);
    }
    ShowBackdrop(false);
    MergeMenus();
  } catch (const std::bad_alloc&) {
    s.Messages->Message(kMsgOutOfMemory);
    // Brings flags, pointers and backdrop back in line with the windows that exist after the
    // failure.
    RescanPages();
    return nullptr;
  } catch (const std::exception& e) {
    ReportError(*s.Messages, e);
    RescanPages();
    return nullptr;
  }
  return page;
}

// Runs from inside the closed window's own closeEvent, so the window is taken out of the area here
// but deleted later. PageClose comes first, while the page is still in place; the rescan follows
// the removal, and UpdateBackdrop follows the rescan because it reads the flags.
void TForm0::PageWindowClosed(QMdiSubWindow* window) {
  ChildPage* page = PageIn(window);
  if (page) page->PageClose();
  QPointer<QMdiSubWindow> guard = window;
  PageArea->removeSubWindow(window);
  if (guard) {
    // removeSubWindow leaves the window without a parent. Giving it to the frame lets the frame's
    // destructor find it should the program end before the deferred deletion.
    window->setParent(this);
    window->hide();
  }
  RescanPages();
  UpdateBackdrop();
  // The page that was behind comes to the front, as when a window closes.
  if (!ActivePage()) {
    const QList<QMdiSubWindow*> stack = PageArea->subWindowList(QMdiArea::StackingOrder);
    // Stacking order runs from bottom to top, so walking it backwards finds the topmost page
    // first.
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
      if (!IsClosing(*it) && PageIn(*it)) {
        PageArea->setActiveSubWindow(*it);
        break;
      }
    }
  }
  MergeMenus();
  DestroyWhenIdle(guard);
}

void TForm0::DestroyWhenIdle(QPointer<QMdiSubWindow> window) {
  if (!window) return;
  // A page closed while a long operation runs (its handler is still on the stack, it
  // pumps events) is destroyed only after the operation has ended.
  if (state_->Run.Busy()) {
    // Asks again every 50 ms until the run is over. The timer is bound to the frame and the
    // pointer is guarded, so the wait ends quietly if frame or window is destroyed meanwhile.
    QTimer::singleShot(50, this, [this, window] { DestroyWhenIdle(window); });
    return;
  }
  window->deleteLater();
}

// Returns true when the close was accepted. An accepted close reaches PageWindowClosed before
// close returns, so the flags are then up to date and the rescan is needed only otherwise. The
// window can still be read afterwards because its deletion is deferred.
bool TForm0::ClosePage(ChildPage* page) {
  QMdiSubWindow* window = page ? WindowOf(page) : nullptr;
  bool closed = false;
  if (window && !IsClosing(window)) {
    window->close();
    closed = IsClosing(window);
  }
  if (!closed) RescanPages();
  UpdateBackdrop();
  return closed;
}

void TForm0::UpdateBackdrop() {
  const ProgramState& s = *state_;
  // The flags must be current here, so a rescan has to come before this call. With no page left
  // the focus goes to QuickButton.
  if (!s.ExtractStartOpen && !s.DataViewOpen && !s.MemoOpen) {
    ShowBackdrop(true);
    QuickButton->setFocus();
  } else {
    ShowBackdrop(false);
  }
}

void TForm0::ResetIdleState() {
  // Override cursors form a stack, so the loop below pops until none is left. The cleared search
  // file matters as well: ExitButtonClick and closeEvent take a non-empty one as a run in
  // progress.
  if (indicate_->isVisible()) indicate_->hide();
  while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  state_->Run.SetCurrentSearchFile({});
  QuickButton->setFocus();
}

void TForm0::PageActivated(QMdiSubWindow* window) {
  // Activation sets the page's flag again, so the flags recover after a refused close.
  if (ChildPage* page = PageIn(window); page && !IsClosing(window)) {
    if (bool* flag = FlagOf(page->PageName())) *flag = true;
    if (page->PageName() == QLatin1String("P2Form")) state_->ExtractStart = page;
    if (page->PageName() == QLatin1String("P3Form")) state_->DataView = page;
    if (page->PageName() == QLatin1String("P4Form")) state_->Memo = page;
    MergeMenus();
  } else if (Pages().isEmpty()) {
    // When the activated window is no open page, or there is none, the bar keeps its menus as long
    // as a page is left; after the last page it falls back to the frame's own.
    MergeMenus();
  }
}

void TForm0::MergeMenus() {
  QMenuBar* bar = menuBar();
  // removeAction takes a menu off the bar without deleting it, so the frame's menus can be added
  // again below. actions returns a copy of the list, which makes removal inside the loop possible.
  for (QAction* a : bar->actions()) bar->removeAction(a);
  QList<QMenu*> replaceFile;
  QList<QMenu*> afterFile;
  if (ChildPage* page = ActivePage()) {
    for (const PageMenu& m : page->PageMenus()) {
      if (!m.Menu) continue;
      (m.Group == 0 ? replaceFile : afterFile).append(m.Menu);
    }
  }
  // Page menus of group 0 take the place of the file menu, others stand behind it. A page with one
  // menu of group 0 and one of group 1 gives these two, then View, Window, Option and Help;
  // without a group 0 menu the frame's file menu comes first.
  if (replaceFile.isEmpty()) {
    bar->addMenu(FileMenu);
  } else {
    for (QMenu* m : replaceFile) bar->addMenu(m);
  }
  for (QMenu* m : afterFile) bar->addMenu(m);
  for (QMenu* m : {ViewMenu, WindowMenu, OptionMenu, HelpMenu}) bar->addMenu(m);
}

// ---- commands ----

void TForm0::ExitButtonClick() {
  // During a run the button does nothing; the menu's exit item asks instead.
  if (!state_->Run.CurrentSearchFile().empty()) return;
  close();
}

// Looks the command up by name; an unregistered one does nothing. Exceptions end here as a
// message, because one that left a slot would pass into Qt's event loop, which does not support
// that.
void TForm0::RunFrameCommand(const QString& name) {
  if (FrameCommand command = FindFrameCommand(name)) {
    try {
      command(*state_);
    } catch (const std::bad_alloc&) {
      state_->Messages->Message(kMsgOutOfMemory);
    } catch (const std::exception& e) {
      ReportError(*state_->Messages, e);
    }
  }
}

void TForm0::QuickButtonClick() { RunFrameCommand(QStringLiteral("QuickList")); }
void TForm0::FileButtonClick() { RunFrameCommand(QStringLiteral("FileSelect")); }
void TForm0::OptionClick() { RunFrameCommand(QStringLiteral("Options")); }
void TForm0::StartButtonClick() { OpenPage(QStringLiteral("P2Form"), true); }
void TForm0::DataButtonClick() { OpenPage(QStringLiteral("P3Form"), true); }
void TForm0::MemoButtonClick() { OpenPage(QStringLiteral("P4Form"), true); }

void TForm0::CloseButtonClick() {
  if (Pages().isEmpty()) {
    ResetIdleState();
    return;
  }
  ProgramState& s = *state_;
  ChildPage* active = ActivePage();
  // A page must be both registered and active to be closed. The pairs are copies made before
  // closing, and the break keeps the loop from going on with copies that ClosePage has put out of
  // date.
  const std::pair<bool, ChildPage*> candidates[] = {
      {s.ExtractStartOpen, s.ExtractStart}, {s.DataViewOpen, s.DataView}, {s.MemoOpen, s.Memo}};
  for (const auto& [open, page] : candidates) {
    if (open && page && page == active) {
      ClosePage(page);
      break;
    }
  }
  if (ChildPage* now = ActivePage()) {
    if (QMdiSubWindow* w = WindowOf(now)) w->showMaximized();
  }
}

void TForm0::AloneButtonClick() {
  ChildPage* active = ActivePage();
  if (Pages().isEmpty() || !active) return;
  if (QMdiSubWindow* w = WindowOf(active)) w->showMaximized();
  // The pointers are refreshed before they are copied into the array below. ClosePage rescans
  // during the loop, but the copies stay as they are; a page that refuses to close stays open and
  // the loop goes on.
  RescanPages();
  ProgramState& s = *state_;
  const std::pair<bool, ChildPage*> order[] = {
      {s.ExtractStartOpen, s.ExtractStart}, {s.DataViewOpen, s.DataView}, {s.MemoOpen, s.Memo}};
  for (const auto& [open, page] : order) {
    if (open && page && page != active) ClosePage(page);
  }
  // Closing the others may have moved the activation, so the kept page is put in front again.
  if (QMdiSubWindow* w = WindowOf(active)) {
    PageArea->setActiveSubWindow(w);
    w->showMaximized();
  }
}

void TForm0::CascadeClick() { PageArea->cascadeSubWindows(); }

void TForm0::HelpContentsClick() {
  if (!help_) {
    help_ = new THelpWindow(this);
  }
  help_->ShowContents();
}

void TForm0::AboutClick() {
  TAboutBox box(this);
  box.exec();
}

void TForm0::ToolBarBackgroundClick() {
  // While a page is open a click on the bar is ignored, which leaves the indicator and the search
  // file alone.
  if (Pages().isEmpty()) ResetIdleState();
}

void TForm0::FormActivate() {
  ProgramState& s = *state_;
  // quickOpening_ stays set until the command has returned, so activations that occur while the
  // quick list is waiting to open or is running do not queue another one.
  if (!s.FastStart || !s.StartQuickPending || quickOpening_) return;
  if (!FindFrameCommand(QStringLiteral("QuickList"))) return;
  quickOpening_ = true;
  // Opened from the event loop, not from inside the activation event.
  QTimer::singleShot(0, this, [this] {
    if (state_->FastStart && state_->StartQuickPending) QuickButtonClick();
    quickOpening_ = false;
  });
}

// ---- events ----

void TForm0::closeEvent(QCloseEvent* event) {
  // Three things can stop the close, in this order: a page's refusal, an answer other than Yes
  // while a search runs, and a failed write of the frame settings. PageClose comes after them, so
  // a refused close has not yet run it on a page. Each refusal rescans, which also puts the
  // backdrop right.
  ProgramState& s = *state_;
  // Every page's close query first; a refusal keeps the program running.
  for (ChildPage* page : Pages()) {
    if (!page->PageCloseQuery()) {
      RescanPages();
      event->ignore();
      return;
    }
  }
  ShowBackdrop(false);
  if (s.LookOpen && s.Look) s.Look->close();
  if (!s.Run.CurrentSearchFile().empty() &&
      s.Messages->AskYesNo("抽出中ですが終了しますか？") != Answer::Yes) {
    RescanPages();
    event->ignore();
    return;
  }
  if (!WriteFrameSettings()) {
    RescanPages();
    event->ignore();
    return;
  }
  if (help_) help_->close();
  closing_ = true;
  // The pages go with the frame: each writes its settings now.
  for (ChildPage* page : Pages()) page->PageClose();
  for (QMdiSubWindow* w : PageArea->subWindowList()) {
    // Marks the window as closed already; a close that arrives later then skips the callback, and
    // PageClose is not run twice.
    if (auto* pw = dynamic_cast<PageWindow*>(w)) pw->closedOnce = true;
  }
  indicate_->hide();
  event->accept();
}

void TForm0::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // The event comes when the window loses activation too, hence the second test.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
}

void TForm0::keyPressEvent(QKeyEvent* event) {
  // "Quick" is the frame's default button: Enter that no control of the frame took
  // presses it. A page is a window of its own there: Enter passed up from its controls
  // stops at the page.
  QWidget* focus = QApplication::focusWidget();
  const bool inPage = focus && PageArea->isAncestorOf(focus);
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      event->modifiers() == Qt::NoModifier && !inPage) {
    QuickButton->animateClick();
    return;
  }
  QMainWindow::keyPressEvent(event);
}

void TForm0::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (outerSizePending_) {
    // Delayed by one turn of the event loop, as the frame margins may not be known during the show
    // event itself. A stored outer size of 816x639 with margins of 16 by 39 becomes an inner
    // 800x600. Without this step the window would grow by its margins at each start, since
    // WriteFrameSettings stores the outer size.
    QTimer::singleShot(0, this, [this] {
      if (!outerSizePending_) return;
      const QSize margins = frameGeometry().size() - geometry().size();
      if (margins != QSize(0, 0)) {
        resize(storedOuterSize_ - margins);
      }
      outerSizePending_ = false;
    });
  }
}

// Sees events of the whole application. Returning true consumes an event, which happens for tool
// tips after a dialog has been shown and for status tips of windows other than the frame; the rest
// goes on to its receiver.
bool TForm0::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      // Clicks on the bar's empty parts reach the bar itself (the buttons take theirs).
      if (watched == ToolBar) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::LeftButton) ToolBarBackgroundClick();
      }
      break;
    case QEvent::Show:
      if (qobject_cast<QDialog*>(watched)) tooltipsOff_ = true;
      break;
    case QEvent::StatusTip: {
      // A hint stops at the window it was raised in; those of the other windows (the
      // dialogs, the viewer, pop-up menus) are shown in the hint bar too.
      auto* window = qobject_cast<QWidget*>(watched);
      // The frame's own hints are left to QMainWindow, which shows them itself. The text of a
      // foreign one is kept so that the Hide case can recognize it.
      if (window && window->isWindow() && window != this && !closing_) {
        foreignHint_ = static_cast<QStatusTipEvent*>(event)->tip();
        ShowStatus(foreignHint_);
        return true;
      }
      break;
    }
    case QEvent::Hide:
      // A dialog closed under the pointer takes its hint with it.
      if (qobject_cast<QDialog*>(watched) && !foreignHint_.isEmpty() &&
          statusBar()->currentMessage() == foreignHint_) {
        // Reached only when the bar still shows the dialog's hint, so a message put there since is
        // not wiped.
        statusBar()->clearMessage();
        foreignHint_.clear();
      }
      break;
    case QEvent::ToolTip:
      if (tooltipsOff_) return true;
      break;
    default:
      break;
  }
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace zk
