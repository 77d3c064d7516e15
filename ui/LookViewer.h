// "Look" viewer: a read-only window, on top, that shows the beginning of a file.
#pragma once

#include <QRect>
#include <QStringList>
#include <QDialog>
#include <string>

#include "ui/ProgramState.h"

class QPlainTextEdit;
class QPushButton;

namespace zk {

// Where the viewer goes beside the File Select page: left = the page's left + the width
// of its folder list + 8; top and height the page's; width = the screen's width - left - 10.
QRect LookPlacement(const QRect& page, int folderListWidth, int screenWidth);

// The client rectangle that gives a window the outer rectangle `outer` when the window
// manager frames it with `decoration` (title bar and borders).
QRect ClientRectFor(const QRect& outer, const QMargins& decoration);

class LookViewer : public QDialog {
  Q_OBJECT

 public:
  // Sets LookOpen (and State().Look); the destructor clears them. The viewer frees itself
  // when it closes.
  explicit LookViewer(ProgramState& state);
  ~LookViewer() override;

  QPlainTextEdit* textArea() const { return textArea_; }

  // Puts the lines into the text area, scrolls to the start and focuses it.
  void SetLines(const QStringList& lines);
  // The first `maxLines` lines of a text file (CP932; path as file-system bytes). Returns
  // false when it cannot be read; the text area is then emptied.
  bool ShowFileStart(const std::string& path, int maxLines);
  // Places the viewer beside the File Select page (geometry in screen coordinates).
  void PlaceBeside(const QRect& page, int folderListWidth);

  void onCloseClicked();

 private:
  ProgramState& state_;
  QPlainTextEdit* textArea_;
  QPushButton* closeButton_;
};

// Opens the viewer beside the File Select page unless it is open already; returns it
// (nullptr when it was open).
LookViewer* ShowLookViewer(ProgramState& state, const QRect& page, int folderListWidth);

}  // namespace zk
