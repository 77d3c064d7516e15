// Progress box (TIndicateBox) and the long-operation guards.
#include "ui/Indicate.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QVBoxLayout>

#include "base/Messages.h"
#include "ui/MessageBoxes.h"

namespace zk {

// Shows a small progress box at the corner of a frame window and guards the program's state during
// long work. The box's button only sets the cancel flag in RunState; nothing here stops the work
// itself, and a click is seen only when events are processed, for example by Pump. LongOperation
// joins the run guard, the box and the wait cursor in one object whose destructor undoes them.
// WaitCursor and DisabledWhile do the same for the cursor alone and for enabled states.
TIndicateBox::TIndicateBox(RunState& run, QWidget* frame)
    : QWidget(frame, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowStaysOnTopHint),
      run_(run),
      frame_(frame) {
  setObjectName(QStringLiteral("IndicateBox"));
  setWindowTitle(kAppTitle);
  Label1 = new QLabel(QString::fromUtf8(kMsgExtracting), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setAlignment(Qt::AlignCenter);
  ExtractCancelButton = new QPushButton(QStringLiteral("中断"), this);
  ExtractCancelButton->setObjectName(QStringLiteral("ExtractCancelButton"));
  ExtractCancelButton->setFixedSize(60, 21);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(Label1);
  layout->addWidget(ExtractCancelButton, 0, Qt::AlignHCenter);
  setFixedSize(114, 53);
  connect(ExtractCancelButton, &QPushButton::clicked, this,
          &TIndicateBox::ExtractCancelButtonClick);
  PlaceAtFrameCorner();
}

void TIndicateBox::ExtractCancelButtonClick() { run_.CancelRequested = true; }

void TIndicateBox::SetMessage(const QString& text) { Label1->setText(text); }

void TIndicateBox::SetCancelVisible(bool visible) { ExtractCancelButton->setVisible(visible); }

void TIndicateBox::PlaceAtFrameCorner() {
  if (!frame_) return;
  const QRect f = frame_->frameGeometry();
  // Before the box is visible its frame is unknown, so the inner size has to do; ShowNow therefore
  // places the box twice.
  const QSize outer = isVisible() ? frameGeometry().size() : size();
  // Keeps 10 pixels from the frame's lower right corner: a frame at (100, 100) of 800 x 600 and a
  // box of 120 x 80 give (770, 610).
  move(f.x() + f.width() - outer.width() - 10, f.y() + f.height() - outer.height() - 10);
}

void TIndicateBox::ShowNow() {
  PlaceAtFrameCorner();
  show();
  // The outer size is known once the box is on the screen.
  PlaceAtFrameCorner();
  raise();
  // Paints at once, since the work that follows may not return to the event loop for a while.
  repaint();
}

void TIndicateBox::ShowBox(const std::string& message, bool cancellable) {
  SetMessage(MessageText(message));
  SetCancelVisible(cancellable);
  ShowNow();
}

void TIndicateBox::HideBox() { hide(); }

void TIndicateBox::StatusLine(const std::string& text) {
  if (status_) status_(MessageText(text));
}

void TIndicateBox::Pump() {
  // processEvents can run a handler that calls Pump again; that inner call returns here, so event
  // loops do not pile up.
  if (pumping_) return;
  pumping_ = true;
  QCoreApplication::processEvents();
  pumping_ = false;
}

// Qt keeps override cursors on a stack, so each set needs exactly one restore, and nested guards
// are fine.
WaitCursor::WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
WaitCursor::~WaitCursor() { QApplication::restoreOverrideCursor(); }

DisabledWhile::DisabledWhile(std::initializer_list<QObject*> objects) {
  for (QObject* o : objects) Add(o);
}

// Notes the present state before disabling, for the destructor to put back. An object that is
// neither a widget nor an action, or is null, is ignored.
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
  // Backwards, so that the earliest entry wins: an object added twice has entries true and then
  // false, and must end up enabled.
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    if (!it->object) continue;
    if (auto* w = qobject_cast<QWidget*>(it->object.data())) {
      w->setEnabled(it->wasEnabled);
    } else if (auto* a = qobject_cast<QAction*>(it->object.data())) {
      a->setEnabled(it->wasEnabled);
    }
  }
}

std::optional<LongOperation> LongOperation::Start(RunState& run, TIndicateBox* box,
                                                  const QString& message, bool cancellable) {
  auto guard = run.Begin();
  if (!guard) return std::nullopt;
  // Clears a cancel left from an earlier run before the button can be pressed for this one.
  run.CancelRequested = false;
  // From here on the destructor of op undoes the cursor and the box, whichever way the function is
  // left.
  LongOperation op(std::move(*guard), box);
  if (box) {
    box->SetMessage(message);
    box->SetCancelVisible(cancellable);
    box->ShowNow();
  }
  return op;
}

LongOperation::LongOperation(RunState::Guard guard, TIndicateBox* box)
    : guard_(std::move(guard)), box_(box), cursor_(true) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
}

// Start returns its local object by moving it into the optional. The source must give up guard,
// box and cursor, or its destructor would hide the box and restore the cursor while the operation
// is still running.
LongOperation::LongOperation(LongOperation&& other) noexcept
    : guard_(std::move(other.guard_)), box_(other.box_), cursor_(other.cursor_) {
  other.guard_.reset();
  other.box_ = nullptr;
  other.cursor_ = false;
}

// The guard is a member and is released after this body, so the box and cursor are gone before the
// run ends.
LongOperation::~LongOperation() {
  if (box_) box_->hide();
  if (cursor_) QApplication::restoreOverrideCursor();
}

}  // namespace zk
