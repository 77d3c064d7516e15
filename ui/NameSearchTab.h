// File Select page, tab "検索": the file-name search over the chosen folders.
//
// The tab lives in the page's tab control. It reads and replaces the page's selection
// (ProgramState::FileSelect) and asks the page, through NameSearchHost, for the mode and
// the layout changes that belong to the page. The search itself is RunNameSearch.
#pragma once

#include <QWidget>

#include "ui/ProgramState.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zk {

// What the search tab needs of the File Select page that embeds it.
class NameSearchHost {
 public:
  virtual ~NameSearchHost() = default;
  // The selection caption is "フォルダを選択".
  virtual bool InFolderMode() const = 0;
  // The sub-folder box "su" is shown and ticked.
  virtual bool SubFoldersTicked() const = 0;
  // The switches of the "Mode" button: caption, "su" shown or hidden, FileMode, the
  // selected-file list and the scratch list emptied, the first header section sized.
  virtual void SwitchToFolderMode() = 0;
  virtual void SwitchToFileMode() = 0;
  // What "△" does: the upper part shrinks to the drive bar.
  virtual void CollapseUpperPart() = 0;
  // The tab replaced FileSelect.Targets.Entries: show the new list.
  virtual void SelectionChanged() = 0;
};

class NameSearchTab : public QWidget {
  Q_OBJECT

 public:
  // The right-hand panel's width while tab "0" shows and while this tab shows (the
  // wide one grows when the tab's controls need more room in the current font).
  static constexpr int kNarrowPanelWidth = 95;
  static constexpr int kWidePanelWidth = 141;

  NameSearchTab(ProgramState& state, NameSearchHost& host, QWidget* parent = nullptr);

  QLabel* patternLabel = nullptr;    // "検索文字"
  QLineEdit* wildCardEdit = nullptr;  // the pattern
  QPushButton* startButton = nullptr;  // "Start", the page's default button
  QCheckBox* leftCheck = nullptr;     // "左端文字一致"
  QCheckBox* rightCheck = nullptr;    // "右端文字一致"

  // The page's tab control changed; `showing` tells whether this tab is now the current
  // one. Asks for the panel width, and on showing focuses the pattern and puts a page in
  // file mode into folder mode.
  void TabChanged(bool showing);
  bool Showing() const { return showing_; }
  // The right-hand panel's width while this tab shows.
  int WidePanelWidth() const;

  // "Start".
  void onStartClicked();

 signals:
  // The page gives its right-hand panel this width.
  void panelWidthWanted(int width);

 private:
  ProgramState& state_;
  NameSearchHost& host_;
  bool showing_ = false;
};

}  // namespace zk
