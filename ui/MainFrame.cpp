// Frame window: toolbar, menus, hint bar, page manager, start-up and close.
#include "ui/MainFrame.h"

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
#include <QStyle>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolBar>
#include <functional>
#include <new>
#include <vector>

#include "base/Messages.h"
#include "codec/Codec.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsKeys.h"
#include "ui/AboutBox.h"
#include "ui/HelpWindow.h"
#include "ui/MessageBoxes.h"
#include "ui/ProgressBox.h"
#include "ui/QtText.h"

namespace zk {
namespace {

// The frame's page table (see PageKind).
const PageKind kPageKinds[] = {
    {"P2Form", " Extract Start ", false, &ProgramState::ExtractStartOpen,
     &ProgramState::ExtractStart, &MainFrame::startButton, "Start", "　検索開始ﾍﾟｰｼﾞ表示",
     &MainFrame::startItem, "Start (&S)", "　抽出を開始するページを開きます。"},
    {"P3Form", " Data View", true, &ProgramState::DataViewOpen, &ProgramState::DataView,
     &MainFrame::dataButton, "Data", "　ﾃﾞｰﾀ参照ﾍﾟｰｼﾞ表示", &MainFrame::dataViewItem,
     "Data View (&D)", "　抽出データを参照するページを開きます。"},
    {"P4Form", " Memo", true, &ProgramState::MemoOpen, &ProgramState::Memo,
     &MainFrame::memoButton, "Memo", "　ﾒﾓﾍﾟｰｼﾞ表示", &MainFrame::memoItem, "Memo (&M)",
     "　簡易エディタページを開きます。"},
};

// A page's window in the page area; tells the frame when a close was accepted, whoever
// asked for it (the page manager, the window's own close button, the frame's close).
class PageWindow : public QMdiSubWindow {
 public:
  std::function<void(QMdiSubWindow*)> onClosed;
  bool closedOnce = false;

 protected:
  void closeEvent(QCloseEvent* event) override {
    QMdiSubWindow::closeEvent(event);
    if (event->isAccepted() && !closedOnce) {
      closedOnce = true;
      if (onClosed) onClosed(this);
    }
  }
};

ChildPage* PageIn(QMdiSubWindow* window) {
  return window ? qobject_cast<ChildPage*>(window->widget()) : nullptr;
}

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

// Shows nothing; a question is answered No.
class SilentMessages : public MessageService {
 public:
  void Message(const std::string&) override {}
  Answer AskYesNo(const std::string&) override { return Answer::No; }
  Answer AskYesNoCancel(const std::string&) override { return Answer::No; }
  void Warning(const std::string&) override {}
  InputResult InputBox(const std::string&, const std::string&, const std::string&) override {
    return {};
  }
};

QAction* MenuItem(QMenu* menu, const QString& text, const QString& hint) {
  QAction* a = menu->addAction(text);
  a->setStatusTip(hint);
  return a;
}

}  // namespace

QRect FirstStartGeometry(const QRect& available) {
  // Three quarters of the screen, never smaller than the designed size nor larger than
  // the screen, centred.
  const QSize designed(settings::kFrameWidth.defaultValue, settings::kFrameHeight.defaultValue);
  const QSize share(available.width() * 3 / 4, available.height() * 3 / 4);
  const QSize size = share.expandedTo(designed).boundedTo(available.size());
  QRect r(QPoint(0, 0), size);
  r.moveCenter(available.center());
  return r;
}

QRect ClampToScreens(const QRect& stored, const QList<QRect>& screens) {
  if (screens.isEmpty()) return stored;
  // The title area must be reachable: a point near the top-left or the top-right corner.
  const QPoint probes[] = {stored.topLeft() + QPoint(20, 10),
                           QPoint(stored.right() - 20, stored.top() + 10)};
  for (const QRect& s : screens) {
    for (const QPoint& p : probes) {
      if (!s.contains(p)) continue;
      // A size stored on a larger screen is shrunk to this one and moved back onto it, or
      // the window's buttons and its right and lower parts would lie beyond the screen. A
      // window that fits stays where it was, across two screens too.
      if (stored.width() <= s.width() && stored.height() <= s.height()) return stored;
      QRect r(stored.topLeft(), stored.size().boundedTo(s.size()));
      if (r.right() > s.right()) r.moveLeft(std::max(s.left(), s.right() + 1 - r.width()));
      if (r.bottom() > s.bottom()) r.moveTop(std::max(s.top(), s.bottom() + 1 - r.height()));
      return r;
    }
  }
  const QRect& first = screens.front();
  QRect r(first.topLeft(), stored.size().boundedTo(first.size()));
  return r;
}

MainFrame::MainFrame(RunState& run, MessageService* messages, std::string settingsPath)
    : state_(std::make_unique<ProgramState>(run)) {
  setObjectName(QStringLiteral("MainFrame"));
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
    const bool ini = p.size() >= 4 && QString::fromStdString(p.substr(p.size() - 4))
                                              .compare(".ini", Qt::CaseInsensitive) == 0;
    s.QuickListPath = (ini ? p.substr(0, p.size() - 4) : p) + ".dat";
  }

  BuildToolBar();
  BuildPageArea();
  BuildMenus();
  UpdateCommandAvailability();
  statusBar()->setSizeGripEnabled(true);
  statusBar()->setFixedHeight(21);

  ReadFrameSettings();
  ApplyHintSwitch();
  s.DialogFont = toolBar->font();

  // The initial shared state (the settings just read stay).
  ForgetPages();
  s.BorderDragging = false;
  s.StartQuickPending = true;
  s.Run.SetCurrentSearchFile({});
  s.PendingFileSelectFolder.clear();
  s.LookOpen = false;
  setWindowTitle(QStringLiteral(" Vornel Quabb  "));

  progress_ = new ProgressBox(run, this);
  progress_->SetStatusHandler([this](const QString& text) { ShowStatus(text); });
  s.Progress = progress_;
  ShowBackdrop(true);

  // Floating hints are switched off once any dialog has opened; the hint bar stays.
  qApp->installEventFilter(this);
}

MainFrame::~MainFrame() {
  qApp->removeEventFilter(this);
  closing_ = true;
  disconnect(pageArea, nullptr, this, nullptr);
  // The viewer is a window of its own that refers to the program state.
  delete state_->Look.data();
  // Pages refer to the program state: destroy them while it still exists.
  for (QMdiSubWindow* w : findChildren<QMdiSubWindow*>()) delete w;
  ForgetPages();
}

void MainFrame::BuildToolBar() {
  toolBar = new QToolBar(this);
  toolBar->setObjectName(QStringLiteral("toolBar"));
  toolBar->setMovable(false);
  toolBar->setFloatable(false);
  toolBar->toggleViewAction()->setVisible(false);
  toolBar->setFixedHeight(21);
  toolBar->setContentsMargins(0, 0, 0, 0);
  toolBar->layout()->setSpacing(1);
  toolBar->layout()->setContentsMargins(2, 1, 2, 1);
  setContextMenuPolicy(Qt::NoContextMenu);

  exitButton = ToolButton(QStringLiteral("Exit"), QStringLiteral("　ザクリス　終了"), false);
  exitButton->setObjectName(QStringLiteral("exitButton"));
  QFont bold = exitButton->font();
  bold.setBold(true);
  exitButton->setFont(bold);
  exitButton->setStyleSheet(QStringLiteral("QPushButton { color: red; }"));
  quickButton = ToolButton(QStringLiteral("Quick"),
                           QStringLiteral("クイックリストを表示。　（リスト実行、または登録）"),
                           false);
  quickButton->setObjectName(QStringLiteral("quickButton"));
  quickButton->setDefault(true);
  fileButton = ToolButton(QStringLiteral("File"), QStringLiteral("　ﾌｧｲﾙ選択ﾎﾞｯｸｽ表示"), true);
  closeButton = ToolButton(QStringLiteral("close"),
                           QStringLiteral("現在ｱｸﾃｨﾌﾞなｳｲﾝﾄﾞｳを閉じる"), true);
  aloneButton = ToolButton(QStringLiteral("alone"),
                           QStringLiteral("　現在ｱｸﾃｨﾌﾞなｳｲﾝﾄﾞｳを残し、他を閉じる。"), true);
  fileButton->setObjectName(QStringLiteral("fileButton"));
  closeButton->setObjectName(QStringLiteral("closeButton"));
  aloneButton->setObjectName(QStringLiteral("aloneButton"));

  toolBar->addWidget(exitButton);
  auto* stretch = new QWidget(toolBar);
  stretch->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  toolBar->addWidget(stretch);
  toolBar->addWidget(quickButton);
  toolBar->addWidget(fileButton);
  for (const PageKind& kind : kPageKinds) {
    QPushButton* b = ToolButton(QString::fromUtf8(kind.buttonText),
                                QString::fromUtf8(kind.buttonHint), true);
    b->setObjectName(QString::fromUtf8(kind.buttonText).toLower() + QStringLiteral("Button"));
    toolBar->addWidget(b);
    connect(b, &QPushButton::clicked, this, [this, &kind] { onPageClicked(kind); });
    this->*kind.button = b;
  }
  auto* gap = new QWidget(toolBar);
  gap->setFixedWidth(10);
  toolBar->addWidget(gap);
  toolBar->addWidget(closeButton);
  toolBar->addWidget(aloneButton);
  addToolBar(Qt::TopToolBarArea, toolBar);

  connect(exitButton, &QPushButton::clicked, this, &MainFrame::onExitClicked);
  connect(quickButton, &QPushButton::clicked, this, &MainFrame::onQuickClicked);
  connect(fileButton, &QPushButton::clicked, this, &MainFrame::onFileClicked);
  connect(closeButton, &QPushButton::clicked, this, &MainFrame::onCloseClicked);
  connect(aloneButton, &QPushButton::clicked, this, &MainFrame::onAloneClicked);
}

void MainFrame::BuildMenus() {
  fileMenu = new QMenu(QStringLiteral("ﾌｧｲﾙ(&F)"), this);
  fileMenu->addSeparator();
  exitItem = MenuItem(fileMenu, QStringLiteral("ザクリス！ 終了 (&X)"),
                      QStringLiteral("　ザクリス！　を　終了します。"));
  connect(exitItem, &QAction::triggered, this, [this] { close(); });

  viewMenu = new QMenu(QStringLiteral("表示(&V)"), this);
  viewMenu->menuAction()->setStatusTip(QStringLiteral("　表示するウインドウを選択してください。"));
  fileSelectItem = MenuItem(viewMenu, QStringLiteral("File Select (&F)"),
                            QStringLiteral("　ファイルの選択をするページを開きます。"));
  connect(fileSelectItem, &QAction::triggered, this, &MainFrame::onFileClicked);
  for (const PageKind& kind : kPageKinds) {
    QAction* item =
        MenuItem(viewMenu, QString::fromUtf8(kind.menuText), QString::fromUtf8(kind.menuHint));
    connect(item, &QAction::triggered, this, [this, &kind] { onPageClicked(kind); });
    this->*kind.item = item;
  }
  viewMenu->addSeparator();
  quickItem = MenuItem(viewMenu, QStringLiteral("Quick (&Q)"), {});
  connect(quickItem, &QAction::triggered, this, &MainFrame::onQuickClicked);

  windowMenu = new QMenu(QStringLiteral("ｳｲﾝﾄﾞｳ(&W)"), this);
  connect(windowMenu, &QMenu::aboutToShow, this, &MainFrame::FillWindowMenu);
  FillWindowMenu();

  optionMenu = new QMenu(QStringLiteral("ｵﾌﾟｼｮﾝ(&O)"), this);
  optionsItem = MenuItem(optionMenu, QStringLiteral("ｵﾌﾟｼｮﾝ (&O)"), {});
  connect(optionsItem, &QAction::triggered, this, &MainFrame::onOptionsClicked);

  helpMenu = new QMenu(QStringLiteral("ﾍﾙﾌﾟ(&H)"), this);
  connect(MenuItem(helpMenu, QStringLiteral("ﾍﾙﾌﾟの目次 (&H)"), {}), &QAction::triggered, this,
          &MainFrame::onHelpContentsClicked);
  connect(MenuItem(helpMenu, QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報 (&A)"), {}), &QAction::triggered,
          this, &MainFrame::onAboutClicked);

  MergeMenus();
}

void MainFrame::UpdateCommandAvailability() {
  // The pages and dialogs register themselves by name; a command whose window this build
  // does not have yet is disabled and says so, and enables itself once it is registered.
  const QString notYet = QStringLiteral("　（まだ使えません）");
  struct Command {
    bool available;
    QPushButton* button;
    QAction* item;
  };
  std::vector<Command> commands = {
      {bool(FindFrameCommand(QStringLiteral("QuickList"))), quickButton, quickItem},
      {bool(FindFrameCommand(QStringLiteral("FileSelect"))), fileButton, fileSelectItem},
  };
  for (const PageKind& kind : kPageKinds) {
    commands.push_back(
        {bool(FindPageFactory(QString::fromUtf8(kind.name))), this->*kind.button, this->*kind.item});
  }
  commands.push_back({bool(FindFrameCommand(QStringLiteral("Options"))), nullptr, optionsItem});
  // The hint as designed is kept once, so the note is never added twice.
  auto hintFor = [&](QObject* control, const QString& current, bool available) {
    if (!control->property("designedHint").isValid()) control->setProperty("designedHint", current);
    const QString hint = control->property("designedHint").toString();
    return available ? hint : hint + notYet;
  };
  for (const Command& c : commands) {
    if (c.button) {
      const QString hint = hintFor(c.button, c.button->statusTip(), c.available);
      c.button->setEnabled(c.available);
      c.button->setStatusTip(hint);
      c.button->setToolTip(hint);
    }
    c.item->setEnabled(c.available);
    c.item->setStatusTip(hintFor(c.item, c.item->statusTip(), c.available));
  }
}

void MainFrame::FillWindowMenu() {
  windowMenu->clear();
  windowListActions_.clear();
  connect(windowMenu->addAction(QStringLiteral("重ねて表示 (K)")), &QAction::triggered, this,
          &MainFrame::onCascadeClicked);
  windowMenu->addSeparator();
  connect(windowMenu->addAction(QStringLiteral("Close  (ﾄｯﾌﾟｳｲﾝﾄﾞｳを閉じる) (&C)")),
          &QAction::triggered, this, &MainFrame::onCloseClicked);
  connect(windowMenu->addAction(QStringLiteral("Alone  (ﾄｯﾌﾟｳｲﾝﾄﾞｳを残す) (&A)")),
          &QAction::triggered, this, &MainFrame::onAloneClicked);
  if (!pageArea) return;
  const QList<ChildPage*> pages = Pages();
  if (pages.isEmpty()) return;
  windowMenu->addSeparator();
  ChildPage* active = ActivePage();
  int n = 1;
  for (ChildPage* page : pages) {
    QString caption = page->windowTitle();
    caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
    QAction* a = windowMenu->addAction(QStringLiteral("&%1 %2").arg(n++).arg(caption));
    a->setCheckable(true);
    a->setChecked(page == active);
    QPointer<QMdiSubWindow> w = WindowOf(page);
    connect(a, &QAction::triggered, this, [this, w] {
      if (w) {
        pageArea->setActiveSubWindow(w);
        w->showMaximized();
      }
    });
    windowListActions_.append(a);
  }
}

void MainFrame::BuildPageArea() {
  auto* central = new QWidget(this);
  auto* grid = new QGridLayout(central);
  grid->setContentsMargins(0, 0, 0, 0);
  pageArea = new QMdiArea(central);
  pageArea->setObjectName(QStringLiteral("pageArea"));
  pageArea->setViewMode(QMdiArea::SubWindowView);
  pageArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  pageArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  grid->addWidget(pageArea, 0, 0);

  auto* title = new QLabel(central);
  title->setObjectName(QStringLiteral("backdrop"));
  title->setAlignment(Qt::AlignCenter);
  title->setAutoFillBackground(true);
  title->setText(QStringLiteral(
      "<div style='color:#dfe6ee'><span style='font-size:28px; font-weight:bold'>"
      "ザクリス！</span><br><span style='font-size:14px'>Vornel Quabbing Tool</span></div>"));
  QPalette pal = title->palette();
  pal.setColor(QPalette::Window, QColor(0x3a, 0x55, 0x70));
  title->setPalette(pal);
  grid->addWidget(title, 0, 0);
  title->raise();
  backdrop = title;
  setCentralWidget(central);

  connect(pageArea, &QMdiArea::subWindowActivated, this, &MainFrame::PageActivated);
}

void MainFrame::ReadFrameSettings() {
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
  const std::string editorArguments = file.ReadString(
      kFrameEditorArguments.section, kFrameEditorArguments.key, kFrameEditorArguments.defaultValue);
  s.EditorArguments = QStringFromPath(
      editorArguments.empty() ? std::string(kFrameEditorArguments.defaultValue) : editorArguments);
  s.FastStart = file.ReadBool(kFrameFastStart.section, kFrameFastStart.key,
                              kFrameFastStart.defaultValue);
  s.SourceEncoding = ParseEncodingChoice(file.ReadString(kSourceEncoding.section, kSourceEncoding.key,
                                                         kSourceEncoding.defaultValue))
                         .value_or(EncodingChoice::Auto);

  // The geometry of the last exit, when there is one, restores the window exactly.
  const std::string geometry =
      file.ReadString(kFrameGeometry.section, kFrameGeometry.key, kFrameGeometry.defaultValue);
  if (!geometry.empty()) {
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(geometry),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (decoded && restoreGeometry(*decoded)) return;
  }
  QScreen* primary = QGuiApplication::primaryScreen();
  bool placeStored = false;
  for (const IntKey& key : {kFrameLeft, kFrameTop, kFrameHeight, kFrameWidth})
    placeStored = placeStored || !file.ReadString(key.section, key.key, "").empty();
  if (!placeStored && primary) {
    setGeometry(FirstStartGeometry(primary->availableGeometry()));
    return;
  }
  QList<QRect> screens;
  for (QScreen* screen : QGuiApplication::screens()) screens.append(screen->availableGeometry());
  const QRect r = ClampToScreens(QRect(left, top, std::max(width, 100), std::max(height, 80)),
                                 screens);
  move(r.topLeft());
  resize(r.size());
  // The stored size is the outer one; once the window frame is known it is taken off.
  storedOuterSize_ = r.size();
  outerSizePending_ = true;
}

std::optional<std::string> MainFrame::WriteFrameSettings() {
  ProgramState& s = *state_;
  using namespace settings;
  try {
    SettingsFile file(s.SettingsPath);
    EncodeResult filters = Cp932FromQString(s.FilterList);
    if (filters.ok) {
      file.WriteString(kFilterList.section, kFilterList.key, filters.bytes);
    } else {
      s.Messages->Message("拡張子リストに保存できない文字があります: " +
                          UnencodableList(filters));
    }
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
    file.WriteString(kFrameEditorArguments.section, kFrameEditorArguments.key,
                     PathFromQString(s.EditorArguments));
    file.WriteString(kFrameGeometry.section, kFrameGeometry.key,
                     saveGeometry().toBase64().toStdString());
  } catch (const std::exception& e) {
    return std::string(e.what());
  }
  return std::nullopt;
}

void MainFrame::ApplyHintSwitch() {
  if (state_->HintSwitch == QLatin1String("on")) {
    statusBar()->show();
  } else if (state_->HintSwitch == QLatin1String("off")) {
    statusBar()->hide();
  }
}

void MainFrame::ShowStatus(const QString& text) { statusBar()->showMessage(text); }

// ---- page manager ----

bool MainFrame::IsClosing(QMdiSubWindow* window) const {
  auto* pw = dynamic_cast<PageWindow*>(window);
  return pw && pw->closedOnce;
}

QList<ChildPage*> MainFrame::Pages() const {
  QList<ChildPage*> pages;
  for (QMdiSubWindow* w : pageArea->subWindowList(QMdiArea::CreationOrder)) {
    if (IsClosing(w)) continue;
    if (ChildPage* p = PageIn(w)) pages.append(p);
  }
  return pages;
}

QMdiSubWindow* MainFrame::WindowOf(ChildPage* page) const {
  for (QMdiSubWindow* w : pageArea->subWindowList()) {
    if (PageIn(w) == page) return w;
  }
  return nullptr;
}

ChildPage* MainFrame::ActivePage() const {
  QMdiSubWindow* w = pageArea->currentSubWindow();
  if (!w || IsClosing(w)) return nullptr;
  return PageIn(w);
}

const PageKind* MainFrame::KindNamed(const QString& name) {
  for (const PageKind& kind : kPageKinds) {
    if (name == QLatin1String(kind.name)) return &kind;
  }
  return nullptr;
}

const PageKind* MainFrame::KindShowing(const ChildPage& page) {
  const QString caption = page.windowTitle();
  for (const PageKind& kind : kPageKinds) {
    const QString expected = QString::fromUtf8(kind.caption);
    if (kind.captionIsPrefix ? caption.startsWith(expected) : caption == expected) return &kind;
  }
  return nullptr;
}

void MainFrame::ForgetPages() {
  for (const PageKind& kind : kPageKinds) {
    state_.get()->*kind.open = false;
    state_.get()->*kind.page = nullptr;
  }
}

bool MainFrame::AnyPageOpen() const {
  for (const PageKind& kind : kPageKinds) {
    if (state_.get()->*kind.open) return true;
  }
  return false;
}

bool MainFrame::BackdropVisible() const { return !backdrop->isHidden(); }

void MainFrame::ShowBackdrop(bool visible) {
  backdrop->setVisible(visible);
  if (visible) backdrop->raise();
}

void MainFrame::RescanPages() {
  ProgramState& s = *state_;
  ForgetPages();
  const QList<ChildPage*> pages = Pages();
  if (pages.isEmpty()) {
    ShowBackdrop(true);
    return;
  }
  ShowBackdrop(false);
  for (ChildPage* page : pages) {
    if (const PageKind* kind = KindShowing(*page)) {
      s.*kind->open = true;
      s.*kind->page = page;
    }
  }
}

ChildPage* MainFrame::OpenPage(const QString& name, bool toFront) {
  RescanPages();
  const bool anyPage = !Pages().isEmpty();
  const PageKind* kind = KindNamed(name);
  if (!kind) return nullptr;
  ProgramState& s = *state_;
  if (s.*kind->open) {
    ShowBackdrop(false);
    ChildPage* page = s.*kind->page;
    if (toFront) {
      if (QMdiSubWindow* w = WindowOf(page)) {
        pageArea->setActiveSubWindow(w);
        w->showMaximized();
      }
    }
    return page;
  }
  PageFactory factory = FindPageFactory(name);
  // A page kind that this build does not have yet: nothing happens.
  if (!factory) return nullptr;
  QPointer<QMdiSubWindow> remembered = anyPage ? pageArea->currentSubWindow() : nullptr;
  ShowBackdrop(true);
  ChildPage* page = nullptr;
  try {
    page = factory(s, nullptr);
    auto* window = new PageWindow;
    window->setWidget(page);
    window->setWindowIcon(ProgramIcon());
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->onClosed = [this](QMdiSubWindow* w) { PageWindowClosed(w); };
    // Ctrl+W would close the page and drop its list while W moves through the records
    // (Ctrl does not change a letter key there); Ctrl+F4 still closes the page window.
    for (QAction* action : window->systemMenu()->actions())
      if (action->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_W)))
        action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4));
    pageArea->addSubWindow(window);
    connect(page, &ChildPage::pageMenusChanged, this, [this, page] {
      if (ActivePage() == page) MergeMenus();
    });
    connect(page, &QObject::destroyed, this, [this] {
      if (!closing_) RescanPages();
    });
    window->showMaximized();
    s.*kind->open = true;
    s.*kind->page = page;
    if (!toFront && remembered) {
      pageArea->setActiveSubWindow(remembered);
      remembered->showMaximized();
    } else {
      pageArea->setActiveSubWindow(window);
    }
    ShowBackdrop(false);
    MergeMenus();
  } catch (const std::bad_alloc&) {
    s.Messages->Message(kMsgOutOfMemory);
    RescanPages();
    return nullptr;
  } catch (const std::exception& e) {
    ReportError(*s.Messages, e);
    RescanPages();
    return nullptr;
  }
  return page;
}

void MainFrame::PageWindowClosed(QMdiSubWindow* window) {
  ChildPage* page = PageIn(window);
  if (page) page->PageClose();
  const bool wasMaximized = window->isMaximized();
  QPointer<QMdiSubWindow> guard = window;
  pageArea->removeSubWindow(window);
  if (guard) {
    window->setParent(this);
    window->hide();
  }
  RescanPages();
  UpdateBackdrop();
  // The page that was behind comes to the front, as when a window closes.
  if (!ActivePage()) {
    const QList<QMdiSubWindow*> stack = pageArea->subWindowList(QMdiArea::StackingOrder);
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
      if (!IsClosing(*it) && PageIn(*it)) {
        pageArea->setActiveSubWindow(*it);
        break;
      }
    }
  }
  // The page behind takes the closed page's place; left in its normal state it would be a
  // title bar in a corner, and the Data View would store its grid's height as 0.
  if (wasMaximized) {
    ChildPage* now = ActivePage();
    if (QMdiSubWindow* w = now ? WindowOf(now) : nullptr) w->showMaximized();
  }
  MergeMenus();
  DestroyWhenIdle(guard);
}

void MainFrame::DestroyWhenIdle(QPointer<QMdiSubWindow> window) {
  if (!window) return;
  // A page closed while a long operation runs (its handler is still on the stack, it
  // pumps events) is destroyed only after the operation has ended.
  if (state_->Run.Busy()) {
    QTimer::singleShot(50, this, [this, window] { DestroyWhenIdle(window); });
    return;
  }
  window->deleteLater();
}

bool MainFrame::ClosePage(ChildPage* page) {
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

void MainFrame::UpdateBackdrop() {
  if (!AnyPageOpen()) {
    ShowBackdrop(true);
    quickButton->setFocus();
  } else {
    ShowBackdrop(false);
  }
}

void MainFrame::ResetIdleState() {
  if (progress_->isVisible()) progress_->hide();
  while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  state_->Run.SetCurrentSearchFile({});
  quickButton->setFocus();
}

void MainFrame::PageActivated(QMdiSubWindow* window) {
  // Activation sets the page's flag again, so the flags recover after a refused close.
  if (ChildPage* page = PageIn(window); page && !IsClosing(window)) {
    if (const PageKind* kind = KindNamed(page->PageName())) {
      state_.get()->*kind->open = true;
      state_.get()->*kind->page = page;
    }
    MergeMenus();
  } else if (Pages().isEmpty()) {
    MergeMenus();
  }
}

void MainFrame::MergeMenus() {
  QMenuBar* bar = menuBar();
  for (QAction* a : bar->actions()) bar->removeAction(a);
  QList<QMenu*> replaceFile;
  QList<QMenu*> afterFile;
  if (ChildPage* page = ActivePage()) {
    for (const PageMenu& m : page->PageMenus()) {
      if (!m.Menu) continue;
      (m.Group == 0 ? replaceFile : afterFile).append(m.Menu);
    }
  }
  if (replaceFile.isEmpty()) {
    bar->addMenu(fileMenu);
  } else {
    for (QMenu* m : replaceFile) bar->addMenu(m);
  }
  for (QMenu* m : afterFile) bar->addMenu(m);
  for (QMenu* m : {viewMenu, windowMenu, optionMenu, helpMenu}) bar->addMenu(m);
}

// ---- commands ----

void MainFrame::onExitClicked() {
  // During a run the button does nothing; the menu's exit item asks instead.
  if (!state_->Run.CurrentSearchFile().empty()) return;
  close();
}

void MainFrame::RunFrameCommand(const QString& name) {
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

void MainFrame::onQuickClicked() { RunFrameCommand(QStringLiteral("QuickList")); }
void MainFrame::onFileClicked() { RunFrameCommand(QStringLiteral("FileSelect")); }
void MainFrame::onOptionsClicked() { RunFrameCommand(QStringLiteral("Options")); }
void MainFrame::onPageClicked(const PageKind& kind) {
  OpenPage(QString::fromUtf8(kind.name), true);
}

void MainFrame::onCloseClicked() {
  if (Pages().isEmpty()) {
    ResetIdleState();
    return;
  }
  const ProgramState& s = *state_;
  ChildPage* active = ActivePage();
  for (const PageKind& kind : kPageKinds) {
    if (s.*kind.open && s.*kind.page && s.*kind.page == active) {
      ClosePage(active);
      break;
    }
  }
  if (ChildPage* now = ActivePage()) {
    if (QMdiSubWindow* w = WindowOf(now)) w->showMaximized();
  }
}

void MainFrame::onAloneClicked() {
  ChildPage* active = ActivePage();
  if (Pages().isEmpty() || !active) return;
  if (QMdiSubWindow* w = WindowOf(active)) w->showMaximized();
  RescanPages();
  // The others as they were at the start: a close rescans the flags.
  std::vector<ChildPage*> others;
  for (const PageKind& kind : kPageKinds) {
    ChildPage* page = state_.get()->*kind.page;
    if (state_.get()->*kind.open && page && page != active) others.push_back(page);
  }
  for (ChildPage* page : others) ClosePage(page);
  if (QMdiSubWindow* w = WindowOf(active)) {
    pageArea->setActiveSubWindow(w);
    w->showMaximized();
  }
}

void MainFrame::onCascadeClicked() {
  // The pages are created maximised, so the normal size the area's own cascade keeps is the
  // one a window starts with: a title bar in a corner. Each page gets most of the area
  // instead, one title bar below and right of the page under it; the active one stays on top.
  QList<QMdiSubWindow*> windows;
  for (QMdiSubWindow* w : pageArea->subWindowList(QMdiArea::StackingOrder)) {
    if (!IsClosing(w) && PageIn(w)) windows.append(w);
  }
  if (windows.isEmpty()) return;
  QMdiSubWindow* active = pageArea->currentSubWindow();
  if (active && windows.removeOne(active)) windows.append(active);
  const QSize area = pageArea->viewport()->size();
  const int step = windows.front()->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr,
                                                         windows.front()) + 4;
  const int shifts = static_cast<int>(windows.size()) - 1;
  const QSize size = QSize(std::max(area.width() - step * shifts, area.width() * 2 / 3),
                           std::max(area.height() - step * shifts, area.height() * 2 / 3))
                         .boundedTo(area);
  QPoint at(0, 0);
  for (QMdiSubWindow* w : windows) {
    if (at.x() + size.width() > area.width() || at.y() + size.height() > area.height())
      at = QPoint(0, 0);
    w->showNormal();
    w->setGeometry(QRect(at, size));
    w->raise();
    at += QPoint(step, step);
  }
  if (active) pageArea->setActiveSubWindow(active);
}

void MainFrame::onHelpContentsClicked() {
  if (!help_) {
    help_ = new HelpWindow(this);
  }
  help_->ShowContents();
}

void MainFrame::onAboutClicked() {
  AboutBox box(this);
  box.exec();
}

void MainFrame::onToolBarBackgroundClicked() {
  if (Pages().isEmpty()) ResetIdleState();
}

void MainFrame::onFrameActivated() {
  ProgramState& s = *state_;
  if (!s.FastStart || !s.StartQuickPending || quickOpening_) return;
  if (!FindFrameCommand(QStringLiteral("QuickList"))) return;
  quickOpening_ = true;
  // Opened from the event loop, not from inside the activation event.
  QTimer::singleShot(0, this, [this] {
    if (state_->FastStart && state_->StartQuickPending) onQuickClicked();
    quickOpening_ = false;
  });
}

// ---- events ----

void MainFrame::closeEvent(QCloseEvent* event) {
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
  // A settings file that cannot be written must not keep the program from ending: the
  // user is told and may close without it, or stay and make the file writable.
  const std::optional<std::string> error = WriteFrameSettings();
  if (error && s.Messages->AskYesNo(*error + "\n設定を保存しないで終了しますか？") != Answer::Yes) {
    RescanPages();
    event->ignore();
    return;
  }
  if (help_) help_->close();
  closing_ = true;
  // The pages go with the frame: each writes its settings now. Once the user has agreed to
  // end without the settings, the pages' writes fail the same way and are not reported again.
  SilentMessages silent;
  MessageService* messages = s.Messages;
  if (error) s.Messages = &silent;
  for (ChildPage* page : Pages()) page->PageClose();
  s.Messages = messages;
  for (QMdiSubWindow* w : pageArea->subWindowList()) {
    if (auto* pw = dynamic_cast<PageWindow*>(w)) pw->closedOnce = true;
  }
  progress_->hide();
  event->accept();
}

void MainFrame::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
    UpdateCommandAvailability();
    onFrameActivated();
  }
}

void MainFrame::keyPressEvent(QKeyEvent* event) {
  // "Quick" is the frame's default button: Enter that no control of the frame took
  // presses it. A page is a window of its own there: Enter passed up from its controls
  // stops at the page.
  QWidget* focus = QApplication::focusWidget();
  const bool inPage = focus && pageArea->isAncestorOf(focus);
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      event->modifiers() == Qt::NoModifier && !inPage) {
    quickButton->animateClick();
    return;
  }
  QMainWindow::keyPressEvent(event);
}

void MainFrame::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (outerSizePending_) QTimer::singleShot(0, this, [this] { TakeOffWindowFrame(20); });
}

void MainFrame::TakeOffWindowFrame(int tries) {
  if (!outerSizePending_) return;
  const QSize margins = frameGeometry().size() - geometry().size();
  if (margins == QSize(0, 0) && tries > 0) {
    // The window manager tells the frame's size a little after the window is shown.
    QTimer::singleShot(50, this, [this, tries] { TakeOffWindowFrame(tries - 1); });
    return;
  }
  if (margins != QSize(0, 0)) resize(storedOuterSize_ - margins);
  outerSizePending_ = false;
}

bool MainFrame::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      // Clicks on the bar's empty parts reach the bar itself (the buttons take theirs).
      if (watched == toolBar) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::LeftButton) onToolBarBackgroundClicked();
      }
      break;
    case QEvent::Show:
      if (qobject_cast<QDialog*>(watched)) tooltipsOff_ = true;
      break;
    case QEvent::StatusTip: {
      // A hint stops at the window it was raised in; those of the other windows (the
      // dialogs, the viewer, pop-up menus) are shown in the hint bar too.
      auto* window = qobject_cast<QWidget*>(watched);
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
