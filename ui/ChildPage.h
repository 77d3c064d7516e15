// The seam between the frame and its child pages (Extract Start, Data View, Memo).
//
// Brief overview: a page is a ChildPage (a QWidget) that the frame shows maximised inside
// its QMdiArea. Pages are created by name ("P2Form", "P3Form", "P4Form") through the
// registry below; the frame never names a page class, it knows the pages by the rows of
// its page table (PageKind in ui/MainFrame.h, which says how a page is added). A page
// reaches the frame through the PageManager in its ProgramState.
#pragma once

#include <QList>
#include <QMenu>
#include <QString>
#include <QWidget>
#include <functional>

#include "ui/ProgramState.h"

class QCloseEvent;

namespace zk {

// A menu of a page that merges into the frame's menu bar while the page is active:
// group 0 takes the place of the frame's file menu, group 2 follows it. The frame's own
// menus of groups 8 and 9 always stay.
struct PageMenu {
  QMenu* Menu = nullptr;
  int Group = 2;
};

// A page closes itself with State().Pages->ClosePage(this), never with close() (that
// would hide the page inside its window instead of closing the window).
class ChildPage : public QWidget {
  Q_OBJECT

 public:
  ChildPage(ProgramState& state, QWidget* parent = nullptr);

  // "P2Form", "P3Form" or "P4Form".
  virtual QString PageName() const = 0;

  // The page's menus for the frame's menu bar (owned by the page).
  virtual QList<PageMenu> PageMenus() const { return {}; }

  // The close query: false keeps the page open (e.g. a modified memo and Cancel). It is
  // asked when the page is closed and when the frame closes; it may ask the user.
  virtual bool PageCloseQuery() { return true; }

  // Called once when the page really goes away (after its close query agreed, or when
  // the program ends): write the page's settings here.
  virtual void PageClose() {}

  ProgramState& State() const { return state_; }

 signals:
  // The page's menus changed (e.g. entries enabled or disabled as a whole menu).
  void pageMenusChanged();

 protected:
  // Runs the close query; a refusal ignores the event.
  void closeEvent(QCloseEvent* event) override;

 private:
  ProgramState& state_;
};

// The frame's page manager, as the pages and dialogs see it.
class PageManager {
 public:
  virtual ~PageManager() = default;
  // Makes sure the page exists. toFront brings it to the front; without it a newly
  // created page goes behind the page that was in front, and an existing page stays.
  // Unknown names change nothing. Returns the page, or nullptr.
  virtual ChildPage* OpenPage(const QString& name, bool toFront) = 0;
  // Recomputes the page flags from the child windows that exist, and the backdrop.
  virtual void RescanPages() = 0;
  // Asks the page to close; when it closed, clears its flag. Then UpdateBackdrop.
  // Returns whether the page closed.
  virtual bool ClosePage(ChildPage* page) = 0;
  // With no page flag set shows the backdrop and focuses "Quick"; otherwise hides it.
  virtual void UpdateBackdrop() = 0;
  // Hides the progress box, restores the cursor, empties CurrentSearchFile, focuses
  // "Quick".
  virtual void ResetIdleState() = 0;
  // The page in front, or nullptr.
  virtual ChildPage* ActivePage() const = 0;
  // Shows the hint bar when HintSwitch is "on", hides it when "off"; any other value
  // changes nothing.
  virtual void ApplyHintSwitch() = 0;
  // The frame's status line (the hint bar's text), e.g. " 検索中  " and a path.
  virtual void ShowStatus(const QString& text) = 0;
};

using PageFactory = std::function<ChildPage*(ProgramState& state, QWidget* parent)>;

// Registers a page kind; returns true so it can initialise a static.
bool RegisterPage(const QString& name, PageFactory factory);
// The factory registered under the name, or an empty function.
PageFactory FindPageFactory(const QString& name);

// Frame commands that open a window of another file: "Options" (the options dialog),
// "QuickList" (the quick list dialog; also opened at start when FastStart is set),
// "FileSelect" (the File Select page). The frame runs the registered command, or does
// nothing while none is registered.
using FrameCommand = std::function<void(ProgramState& state)>;
bool RegisterFrameCommand(const QString& name, FrameCommand command);
FrameCommand FindFrameCommand(const QString& name);

}  // namespace zk

// In a page's file: ZK_REGISTER_PAGE(P4Form, MemoPage) registers MemoPage (constructor
// (ProgramState&, QWidget*)) under "P4Form". The program's link list (app/Pages.cpp)
// names each page with ZK_USE_PAGE(P4Form) so that the linker keeps the file, which
// nothing else may reference; a test that needs the page does the same.
#define ZK_REGISTER_PAGE(NAME, CLASS)                                                   \
  int zkPageLink_##NAME() { return 0; }                                                 \
  static const bool zkPageRegistered_##NAME = ::zk::RegisterPage(                       \
      QStringLiteral(#NAME),                                                            \
      [](::zk::ProgramState& state, QWidget* parent) -> ::zk::ChildPage* {              \
        return new CLASS(state, parent);                                                \
      });

#define ZK_USE_PAGE(NAME)  \
  int zkPageLink_##NAME(); \
  [[maybe_unused]] static const int zkPageUsed_##NAME = zkPageLink_##NAME();

// In a dialog's file: ZK_REGISTER_FRAME_COMMAND(Options, [](zk::ProgramState& s) {...})
// registers the frame command "Options"; app/Pages.cpp names it with
// ZK_USE_FRAME_COMMAND(Options).
#define ZK_REGISTER_FRAME_COMMAND(NAME, ...)                                           \
  int zkCommandLink_##NAME() { return 0; }                                             \
  static const bool zkCommandRegistered_##NAME =                                       \
      ::zk::RegisterFrameCommand(QStringLiteral(#NAME), __VA_ARGS__);

#define ZK_USE_FRAME_COMMAND(NAME) \
  int zkCommandLink_##NAME();      \
  [[maybe_unused]] static const int zkCommandUsed_##NAME = zkCommandLink_##NAME();
