// Help window: the program's HTML help page in a text browser.
#pragma once

#include <QString>
#include <QTextBrowser>
#include <QUrl>
#include <QWidget>

namespace zk {

// The help page to show: "zakrista.html" beside the program when it is there (an
// installed copy may be newer), else the copy built into the program.
QUrl HelpPageUrl();

class HelpWindow : public QWidget {
  Q_OBJECT

 public:
  explicit HelpWindow(QWidget* parent = nullptr);
  // Shows the contents (the top of the page) and brings the window up.
  void ShowContents();
  QTextBrowser* Browser() const { return browser_; }

 private:
  // Before it is first shown: over the middle of the window that opened it, whole on its
  // screen (left to the window manager it may hang off the screen's edge).
  void PlaceOverOwner();

  QTextBrowser* browser_;
  bool placed_ = false;
};

}  // namespace zk
