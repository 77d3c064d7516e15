// Progress box: the one small window a long operation shows while it works,
// with the cancel button "中断"; and the guards that undo what a long operation changes
// (hourglass cursor, disabled controls, the box itself) on every way out.
#pragma once

#include <QLabel>
#include <QList>
#include <QElapsedTimer>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "base/Services.h"

class QAction;

namespace zk {

// The box's outer size: its own once the window manager has framed it (outer differs from
// client), until then its client size with the frame window's decoration added, so that the
// first placement already keeps the box, and its cancel button, inside the frame.
QSize ProgressBoxOuterSize(const QSize& client, const QSize& outer, const QRect& frameOuter,
                           const QRect& frameClient);

class ProgressBox : public QWidget, public ProgressSink {
  Q_OBJECT

 public:
  // `frame` is the window whose bottom-right corner the box goes to; it stays on top of
  // the program's windows.
  ProgressBox(RunState& run, QWidget* frame);

  QLabel* messageLabel = nullptr;
  QPushButton* cancelButton = nullptr;

  void SetMessage(const QString& text);
  void SetCancelVisible(bool visible);
  // Places the box at the frame's corner, shows it (not modal) and paints it at once.
  void ShowNow();
  // Left = frame left + frame width - box width - 10, top likewise (outer sizes).
  void PlaceAtFrameCorner();

  // Where StatusLine goes (the frame's hint bar).
  void SetStatusHandler(std::function<void(const QString&)> handler) {
    status_ = std::move(handler);
  }

  // ProgressSink
  void ShowBox(const std::string& message, bool cancellable) override;
  void HideBox() override;
  void StatusLine(const std::string& text) override;
  // Processes pending events, at most once every few milliseconds; a Pump reached while
  // events are being processed does nothing, so handlers never nest through it.
  void Pump() override;

 private:
  void onCancelClicked();

  RunState& run_;
  QPointer<QWidget> frame_;
  std::function<void(const QString&)> status_;
  bool pumping_ = false;
  QElapsedTimer sincePump_;  // since the last events were processed
};

// The hourglass cursor for as long as the guard lives.
class WaitCursor {
 public:
  WaitCursor();
  ~WaitCursor();
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

// Disables widgets and actions for as long as the guard lives, then gives each back the
// state it had (a control deleted meanwhile is skipped).
class DisabledWhile {
 public:
  DisabledWhile() = default;
  DisabledWhile(std::initializer_list<QObject*> objects);
  ~DisabledWhile();
  DisabledWhile(const DisabledWhile&) = delete;
  DisabledWhile& operator=(const DisabledWhile&) = delete;
  // Widgets and QActions; other objects are ignored.
  void Add(QObject* object);

 private:
  struct Entry {
    QPointer<QObject> object;
    bool wasEnabled;
  };
  QList<Entry> entries_;
};

// One long operation: refuses to start while another runs; while it lives, the box shows
// its message (with "中断" when cancellable), the cursor is the hourglass, and
// CancelRequested was cleared at its start. Everything is undone on every way out.
class LongOperation {
 public:
  // nullopt when another long operation runs.
  static std::optional<LongOperation> Start(RunState& run, ProgressBox* box,
                                            const QString& message, bool cancellable);
  LongOperation(LongOperation&& other) noexcept;
  LongOperation(const LongOperation&) = delete;
  LongOperation& operator=(const LongOperation&) = delete;
  LongOperation& operator=(LongOperation&&) = delete;
  ~LongOperation();

 private:
  LongOperation(RunState::Guard guard, ProgressBox* box);
  std::optional<RunState::Guard> guard_;
  QPointer<ProgressBox> box_;
  bool cursor_ = false;
};

}  // namespace zk
