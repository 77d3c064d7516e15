// Frame window: toolbar, menu bar, hint bar, the child-page area and its page
// manager, start-up and the orderly close.
#pragma once

#include <QList>
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QPointer>
#include <QRect>
#include <QString>
#include <memory>
#include <optional>
#include <string>

#include "ui/ChildPage.h"
#include "ui/ProgramState.h"

class QAction;
class QMdiArea;
class QMenu;
class QPushButton;
class QToolBar;
class QLabel;

namespace zk {

class ProgressBox;
class QtMessageService;
class HelpWindow;

// The frame's rectangle at the first start (no size stored yet): a sensible share of the
// available screen area, centred.
QRect FirstStartGeometry(const QRect& available);

class MainFrame;

// One kind of page the frame can hold: a row of the frame's page table (kPageKinds in
// MainFrame.cpp). Every place that deals with the pages as a set walks that table:
// RescanPages, OpenPage, the page-activation handler, "close", "alone", the backdrop, the
// toolbar's page buttons and the View menu's page items. Only the frame writes the open
// flags and page pointers; pages and dialogs read them.
//
// Adding a page kind:
//   1. write the page, ui/<Role>Page.h/.cpp, a ChildPage whose PageName() is the row's
//      name, and register it there with ZK_REGISTER_PAGE(<name>, <class>);
//   2. name it with ZK_USE_PAGE(<name>) in app/Pages.cpp (and in a test that opens it);
//   3. give it its row in kPageKinds, with an open flag and a page pointer in
//      ProgramState and a button and a menu item member here. The rows of Extract Start ("P2Form") and
//      Data View ("P3Form") are in the table already (their buttons and flags exist
//      before their pages do), so each of those pages needs steps 1 and 2 only.
// The row order is the order of the toolbar buttons, of the View menu and of "alone".
struct PageKind {
  const char* name;             // registry and quick-list name ("P4Form"); stored, keep it
  const char* caption;          // the page's caption, as RescanPages recognises it
  bool captionIsPrefix;         // true: any caption that starts with it (" Memo - a.txt")
  bool ProgramState::*open;     // the page exists
  ChildPage* ProgramState::*page;  // the page, while the flag is set
  QPushButton* MainFrame::*button;  // its toolbar button
  const char* buttonText;
  const char* buttonHint;
  QAction* MainFrame::*item;  // its item in the View menu
  const char* menuText;
  const char* menuHint;
};

// The frame rectangle to use for a stored one: kept when at least a corner of its title
// area lies on one of the screens (shrunk to that screen and moved onto it when it is
// larger), otherwise moved onto the first screen (and shrunk to fit it), so a position
// stored on a screen that is gone still shows the window.
QRect ClampToScreens(const QRect& stored, const QList<QRect>& screens);

class MainFrame : public QMainWindow, public PageManager {
  Q_OBJECT

 public:
  // `messages` replaces the message boxes (tests pass a scripted one); null uses the
  // Qt boxes. `settingsPath` empty means the program's settings file. The settings are
  // read here (frame creation).
  explicit MainFrame(RunState& run, MessageService* messages = nullptr,
                  std::string settingsPath = {});
  ~MainFrame() override;

  ProgramState& State() { return *state_; }
  ProgressBox* progressBox() const { return progress_; }

  // PageManager
  ChildPage* OpenPage(const QString& name, bool toFront) override;
  void RescanPages() override;
  bool ClosePage(ChildPage* page) override;
  void UpdateBackdrop() override;
  void ResetIdleState() override;
  ChildPage* ActivePage() const override;
  void ApplyHintSwitch() override;
  void ShowStatus(const QString& text) override;

  // The existing pages in window order (closed pages waiting for destruction excluded).
  QList<ChildPage*> Pages() const;
  bool BackdropVisible() const;

  // Commands (also reached from the toolbar and the menus).
  void onExitClicked();
  void onQuickClicked();
  void onFileClicked();
  // A page button or View menu item: the page, created when needed, in front.
  void onPageClicked(const PageKind& kind);
  void onCloseClicked();   // "close": close the active page
  void onAloneClicked();   // "alone": keep only the active page
  void onCascadeClicked();
  void onOptionsClicked();
  void onHelpContentsClicked();
  void onAboutClicked();
  void onToolBarBackgroundClicked();
  // Each time the frame becomes the active window: the quick list at start.
  void onFrameActivated();

  // Enables the toolbar buttons and menu entries whose page or dialog is registered;
  // the others are disabled with a hint that says they are not available yet.
  void UpdateCommandAvailability();

  // Writes the frame's keys in their order; the failure's text when the file cannot be
  // written.
  std::optional<std::string> WriteFrameSettings();

  // Controls. The page buttons (startButton, dataButton, memoButton) and items (startItem,
  // dataViewItem, memoItem) are made from the page table.
  QPushButton* exitButton = nullptr;
  QPushButton* quickButton = nullptr;
  QPushButton* fileButton = nullptr;
  QPushButton* startButton = nullptr;
  QPushButton* dataButton = nullptr;
  QPushButton* memoButton = nullptr;
  QPushButton* closeButton = nullptr;
  QPushButton* aloneButton = nullptr;
  QToolBar* toolBar = nullptr;
  QMdiArea* pageArea = nullptr;
  QWidget* backdrop = nullptr;
  QMenu* fileMenu = nullptr;
  QMenu* viewMenu = nullptr;
  QMenu* windowMenu = nullptr;
  QMenu* optionMenu = nullptr;
  QMenu* helpMenu = nullptr;
  QAction* exitItem = nullptr;
  QAction* fileSelectItem = nullptr;
  QAction* startItem = nullptr;
  QAction* dataViewItem = nullptr;
  QAction* memoItem = nullptr;
  QAction* quickItem = nullptr;
  QAction* optionsItem = nullptr;
  HelpWindow* helpWindow() const { return help_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildToolBar();
  void BuildMenus();
  void BuildPageArea();
  void ReadFrameSettings();
  void ShowBackdrop(bool visible);
  void MergeMenus();
  void FillWindowMenu();
  void PageWindowClosed(QMdiSubWindow* window);
  void DestroyWhenIdle(QPointer<QMdiSubWindow> window);
  void PageActivated(QMdiSubWindow* window);
  void RunFrameCommand(const QString& name);
  QMdiSubWindow* WindowOf(ChildPage* page) const;
  // The row of that page name, or nullptr.
  static const PageKind* KindNamed(const QString& name);
  // The row whose caption the page shows, or nullptr.
  static const PageKind* KindShowing(const ChildPage& page);
  // Every row's flag false and pointer null.
  void ForgetPages();
  bool AnyPageOpen() const;
  bool IsClosing(QMdiSubWindow* window) const;

  std::unique_ptr<ProgramState> state_;
  std::unique_ptr<QtMessageService> ownMessages_;
  ProgressBox* progress_ = nullptr;
  HelpWindow* help_ = nullptr;
  QList<QAction*> windowListActions_;
  // The stored size is the outer one: once the window frame is known (tries: how many more
  // times to look for it), the frame is taken off the window's own size.
  void TakeOffWindowFrame(int tries);

  QSize storedOuterSize_;
  bool outerSizePending_ = false;
  bool quickOpening_ = false;
  bool closing_ = false;
  bool tooltipsOff_ = false;
  QString foreignHint_;  // the last hint shown for another window (a dialog, the viewer)
};

}  // namespace zk
