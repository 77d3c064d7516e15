// "Look" viewer: a read-only window, on top, that shows the beginning of a file.
#include "ui/LookViewer.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

#include "files/TextLineReader.h"
#include "ui/QtText.h"

namespace zk {

QRect LookPlacement(const QRect& page, int folderListWidth, int screenWidth) {
  const int left = page.left() + folderListWidth + 8;
  return QRect(left, page.top(), screenWidth - left - 10, page.height());
}

QRect ClientRectFor(const QRect& outer, const QMargins& decoration) {
  return outer.marginsRemoved(decoration);
}

namespace {

// The most of one line the viewer shows.
constexpr std::size_t kLookLineBytes = 64 * 1024;

// The frame a window manager puts around a window: the window's own once it has one, else
// the frame window's (the viewer wears the same kind of title bar).
QMargins DecorationOf(const QWidget* window, const QWidget* fallback) {
  auto margins = [](const QWidget* w) {
    const QRect f = w->frameGeometry();
    const QRect g = w->geometry();
    return QMargins(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(),
                    f.bottom() - g.bottom());
  };
  const QMargins own = margins(window);
  if (!own.isNull() || !fallback) return own;
  return margins(fallback);
}

}  // namespace

LookViewer::LookViewer(ProgramState& state)
    : QDialog(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      state_(state) {
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
  setWindowTitle(QStringLiteral("Look"));
  QFont font(FixedFontFamily());
  font.setPixelSize(12);
  setFont(font);
  resize(352, 448);

  auto* bar = new QWidget(this);
  bar->setFixedHeight(23);
  auto* barLayout = new QHBoxLayout(bar);
  barLayout->setContentsMargins(2, 2, 2, 2);
  closeButton_ = new QPushButton(QStringLiteral("Close"), bar);
  closeButton_->setFixedSize(89, 19);
  barLayout->addWidget(closeButton_);
  barLayout->addStretch();
  textArea_ = new QPlainTextEdit(this);
  textArea_->setObjectName(QStringLiteral("textArea"));
  textArea_->setReadOnly(true);
  // A vertical scroll bar only: long lines wrap at the window's width.
  textArea_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  textArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  textArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(bar);
  layout->addWidget(textArea_);
  connect(closeButton_, &QPushButton::clicked, this, &LookViewer::onCloseClicked);

  state_.LookOpen = true;
  state_.Look = this;
}

LookViewer::~LookViewer() {
  state_.LookOpen = false;
  if (state_.Look == this) state_.Look = nullptr;
}

void LookViewer::SetLines(const QStringList& lines) {
  textArea_->setPlainText(lines.join(QLatin1Char('\n')));
  textArea_->moveCursor(QTextCursor::Start);
  textArea_->verticalScrollBar()->setValue(0);
  textArea_->setFocus();
}

bool LookViewer::ShowFileStart(const std::string& path, int maxLines) {
  // A UTF-8 or UTF-16 file is shown as its text, as the searches and the context view read it.
  TextLineReader reader(path, EncodingChoice::Auto);
  QStringList lines;
  std::string_view line;
  // A file without CR (a Linux log read as CP932) is one line, and a line can be hundreds of
  // megabytes: read whole, it froze the window for seconds and took gigabytes. The viewer
  // shows the beginning of each line, cut between characters.
  while (reader.ok() && lines.size() < maxLines && reader.NextCut(line, kLookLineBytes)) {
    if (line.size() == kLookLineBytes)
      line = line.substr(0, Cp932CharacterPrefix(line, kLookLineBytes));
    lines << QStringFromCp932(line);
  }
  if (!reader.ok()) {
    SetLines({});
    return false;
  }
  SetLines(lines);
  return true;
}

void LookViewer::PlaceBeside(const QRect& page, int folderListWidth) {
  QScreen* screen = QGuiApplication::primaryScreen();
  const int screenWidth = screen ? screen->geometry().width() : 1024;
  // The placement is of outer rectangles, the page's and the viewer's alike.
  setGeometry(ClientRectFor(LookPlacement(page, folderListWidth, screenWidth),
                            DecorationOf(this, state_.Frame)));
}

void LookViewer::onCloseClicked() {
  textArea_->clear();
  close();
}

LookViewer* ShowLookViewer(ProgramState& state, const QRect& page, int folderListWidth) {
  if (state.LookOpen) return nullptr;
  auto* viewer = new LookViewer(state);
  viewer->PlaceBeside(page, folderListWidth);
  viewer->show();
  return viewer;
}

}  // namespace zk
