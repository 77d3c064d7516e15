// Help window: the program's HTML help page in a text browser.
#include "ui/HelpWindow.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/ProgramState.h"

// The resource lives in this static library; naming it here keeps it linked.
static void InitHelpResource() { Q_INIT_RESOURCE(Help); }

namespace zk {

// Tries the page beside the executable, then the one in the share folder, then the built-in
// resource, and the first hit wins. The two file names follow the running executable's own name,
// so a renamed program looks for a renamed page, while the resource path is fixed.
QUrl HelpPageUrl() {
  const QFileInfo program(QCoreApplication::applicationFilePath());
  const QString beside =
      program.absolutePath() + QLatin1Char('/') + program.completeBaseName() + ".html";
  if (QFileInfo::exists(beside)) return QUrl::fromLocalFile(beside);
  // An installed program (PREFIX/bin) finds its page in PREFIX/share/zakrista.
  const QString installed = program.absolutePath() + "/../share/zakrista/" +
                            program.completeBaseName() + ".html";
  // canonicalFilePath resolves the ".." in the path. It gives an empty string for a missing file,
  // so the existence check has to come first.
  if (QFileInfo::exists(installed))
    return QUrl::fromLocalFile(QFileInfo(installed).canonicalFilePath());
  return QUrl(QStringLiteral("qrc:/help/Zakrista.html"));
}

HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  // Registers the resource before ShowContents can ask for the qrc page.
  InitHelpResource();
  setObjectName(QStringLiteral("HelpWindow"));
  setWindowTitle(QStringLiteral("Zakrista ﾍﾙﾌﾟ"));
  // Closing only hides the window, so its page, history and position are still there at the next
  // ShowContents.
  setAttribute(Qt::WA_DeleteOnClose, false);
  browser_ = new QTextBrowser(this);
  browser_->setObjectName(QStringLiteral("HelpBrowser"));
  browser_->setOpenExternalLinks(true);
  QFont f(ProportionalFontFamily());
  f.setPointSize(10);
  browser_->setFont(f);
  auto* contents = new QPushButton(QStringLiteral("目次"), this);
  auto* back = new QPushButton(QStringLiteral("戻る"), this);
  auto* closeButton = new QPushButton(QStringLiteral("Close"), this);
  connect(contents, &QPushButton::clicked, this, &HelpWindow::ShowContents);
  connect(back, &QPushButton::clicked, browser_, &QTextBrowser::backward);
  connect(browser_, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
  // backwardAvailable reports later changes, so the state for the still empty history is set by
  // hand.
  back->setEnabled(false);
  connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
  // Escape closes the window, as it closes the program's other windows.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  // Window scope lets Escape work wherever the focus is in this window, also in the browser.
  escape->setContext(Qt::WindowShortcut);
  connect(escape, &QShortcut::activated, this, &QWidget::close);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(contents);
  buttons->addWidget(back);
  buttons->addStretch(1);
  buttons->addWidget(closeButton);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addLayout(buttons);
  layout->addWidget(browser_, 1);
  resize(640, 560);
}

void HelpWindow::ShowContents() {
  const QUrl url = HelpPageUrl();
  if (browser_->source() != url) {
    browser_->setSource(url);
  } else {
    browser_->scrollToAnchor(QStringLiteral("contents"));
  }
  // Both branches end at the very top, wherever the anchor lies on the page.
  browser_->verticalScrollBar()->setValue(0);
  // Only the first showing places the window; later ones keep the place the user gave it.
  if (!placed_) PlaceOverOwner();
  show();
  raise();
  activateWindow();
}

void HelpWindow::PlaceOverOwner() {
  placed_ = true;
  const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
  QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect available = screen->availableGeometry();
  // Room for the window frame, which is not known before the window is shown.
  const QSize frame(16, 48);
  // At 640 x 560 the outer size is 656 x 608. On a screen with 1024 x 600 available it shrinks to
  // 656 x 600, which leaves 640 x 552 inside the frame.
  const QSize outer = (size() + frame).boundedTo(available.size());
  QRect r(QPoint(0, 0), outer);
  r.moveCenter(owner && owner->isVisible() ? owner->frameGeometry().center() : available.center());
  // QRect::right() is the last pixel inside, hence the + 1: with 1024 pixels from 0 and a width of
  // 656, the left edge may reach 368. The size was bounded above, so the upper limit is not below
  // the lower one, as std::clamp requires.
  r.moveLeft(std::clamp(r.left(), available.left(), available.right() + 1 - r.width()));
  r.moveTop(std::clamp(r.top(), available.top(), available.bottom() + 1 - r.height()));
  // resize takes the size without the frame, while move places the frame's corner.
  resize(outer - frame);
  move(r.topLeft());
}

}  // namespace zk
