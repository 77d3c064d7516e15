// Progress box and the long-operation guards.
#include "ui/ProgressBox.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QVBoxLayout>

#include "base/Messages.h"
#include "ui/MessageBoxes.h"

namespace zk {

// With CustomizeWindowHint only the hints named here apply, so the title bar has no close button
// and the cancel button is the user's one way to stop a run from this box.
ProgressBox::ProgressBox(RunState& run, QWidget* frame)
    : QWidget(frame, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowStaysOnTopHint),
      run_(run),
      frame_(frame) {
  setObjectName(QStringLiteral("progressBox"));
  setWindowTitle(kAppTitle);
  messageLabel = new QLabel(QString::fromUtf8(kMsgExtracting), this);
  messageLabel->setObjectName(QStringLiteral("messageLabel"));
  messageLabel->setAlignment(Qt::AlignCenter);
  cancelButton = new QPushButton(QStringLiteral("中断"), this);
  cancelButton->setObjectName(QStringLiteral("cancelButton"));
  cancelButton->setFixedSize(60, 21);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(messageLabel);
  layout->addWidget(cancelButton, 0, Qt::AlignHCenter);
  setFixedSize(114, 53);
  connect(cancelButton, &QPushButton::clicked, this, &ProgressBox::onCancelClicked);
  PlaceAtFrameCorner();
}

// Only raises a flag; the running operation has to look at it and stop by itself. The click gets
// here when Pump lets Qt process events.
void ProgressBox::onCancelClicked() { run_.CancelRequested = true; }

void ProgressBox::SetMessage(const QString& text) { messageLabel->setText(text); }

void ProgressBox::SetCancelVisible(bool visible) { cancelButton->setVisible(visible); }

QSize ProgressBoxOuterSize(const QSize& client, const QSize& outer, const QRect& frameOuter,
                           const QRect& frameClient) {
  // Equal sizes mean no decoration yet. Example: client 114x53, frame 816x639 outside and 800x600
  // inside gives 114+16 by 53+39, so 130x92.
  if (outer != client) return outer;
  return client + (frameOuter.size() - frameClient.size());
}

void ProgressBox::PlaceAtFrameCorner() {
  if (!frame_) return;
  const QRect f = frame_->frameGeometry();
  // The window manager frames the box some time after it is shown; until then the box is
  // taken to wear the frame window's decoration.
  const QSize outer = ProgressBoxOuterSize(size(), isVisible() ? frameGeometry().size() : size(),
                                           f, frame_->geometry());
  // With the frame at x 100, 816 wide, and a box 130 wide, the left edge is 100+816-130-10 = 776.
  move(f.x() + f.width() - outer.width() - 10, f.y() + f.height() - outer.height() - 10);
}

void ProgressBox::ShowNow() {
  PlaceAtFrameCorner();
  show();
  // The outer size is known once the box is on the screen.
  PlaceAtFrameCorner();
  raise();
  // Paints now instead of queuing a paint event, since the operation may not process events for a
  // while.
  repaint();
}

void ProgressBox::ShowBox(const std::string& message, bool cancellable) {
  SetMessage(MessageText(message));
  SetCancelVisible(cancellable);
  ShowNow();
}

void ProgressBox::HideBox() { hide(); }

void ProgressBox::StatusLine(const std::string& text) {
  if (status_) status_(MessageText(text));
}

void ProgressBox::Pump() {
  // processEvents may run a handler that itself reaches Pump; this turns the inner call away.
  if (pumping_) return;
  // A run reaches a progress point about every millisecond of reading; painting the window
  // at each made a search of one big file take seven times as long as on the command line.
  // Taking the events every few milliseconds looks and cancels the same.
  constexpr qint64 kPumpGapNs = 8'000'000;
  // The timer is invalid before the first Pump, so that one goes through. It restarts after the
  // events are handled, so the 8 ms gap excludes their handling time.
  if (sincePump_.isValid() && sincePump_.nsecsElapsed() < kPumpGapNs) return;
  pumping_ = true;
  QCoreApplication::processEvents();
  pumping_ = false;
  sincePump_.start();
}

// Qt keeps override cursors on a stack, so each set needs exactly one restore and guards can nest.
WaitCursor::WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
WaitCursor::~WaitCursor() { QApplication::restoreOverrideCursor(); }

DisabledWhile::DisabledWhile(std::initializer_list<QObject*> objects) {
  for (QObject* o : objects) Add(o);
}

void DisabledWhile::Add(QObject* object) {
  if (auto* w = qobject_cast<QWidget*>(object)) {
    entries_.append({w, w->isEnabled()});
    w->setEnabled(false);
  } else if (auto* a = qobject_cast<QAction*>(object)) {
    entries_.append({a, a->isEnabled()});
    a->setEnabled(false);
  }
}

DisabledWhile::~DisabledWhile() {
  // Goes backwards so that an object added twice ends right: its second entry recorded "disabled",
  // its first the real state, which is applied last.
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    if (!it->object) continue;
    if (auto* w = qobject_cast<QWidget*>(it->object.data())) {
      w->setEnabled(it->wasEnabled);
    } else if (auto* a = qobject_cast<QAction*>(it->object.data())) {
      a->setEnabled(it->wasEnabled);
    }
  }
}

std::optional<LongOperation> LongOperation::Start(RunState& run, ProgressBox* box,
                                                  const QString& message, bool cancellable) {
  auto guard = run.Begin();
  if (!guard) return std::nullopt;
  // Cleared only once the guard is held; a refused start must not wipe a cancel request meant for
  // the running operation.
  run.CancelRequested = false;
  LongOperation op(std::move(*guard), box);
  if (box) {
    box->SetMessage(message);
    box->SetCancelVisible(cancellable);
    box->ShowNow();
  }
  return op;
}

LongOperation::LongOperation(RunState::Guard guard, ProgressBox* box)
    : guard_(std::move(guard)), box_(box), cursor_(true) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
}

LongOperation::LongOperation(LongOperation&& other) noexcept
    : guard_(std::move(other.guard_)), box_(other.box_), cursor_(other.cursor_) {
  // Start returns its local through this move. The source must let go of guard, box and cursor, or
  // its destructor would hide the box and restore the cursor as Start returns.
  other.guard_.reset();
  other.box_ = nullptr;
  other.cursor_ = false;
}

// The guard member is destroyed after this body, so box and cursor are undone before it goes.
LongOperation::~LongOperation() {
  if (box_) box_->hide();
  if (cursor_) QApplication::restoreOverrideCursor();
}

}  // namespace zk
