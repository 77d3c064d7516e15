// The Data View's work area: grid, splitter bar, drag line and context text.
#include "ui/DataViewWorkArea.h"

#include <QMouseEvent>
#include <QPushButton>
#include <algorithm>

namespace zk {

// The limit is total - 13: with a total of 400, a size of 500 becomes 387 and the text starts at
// 395. In an area under 13 pixels the limit is negative, so the comparison with 0 has to come
// last.
int ClampBorder(int size, int total) {
  const int most = total - DataViewWorkArea::kBarThickness - DataViewWorkArea::kTextGap - 5;
  return std::max(0, std::min(size, most));
}

// The limits a, 3a, 5a and 7a sort any dragged size into one of five zones, and the move goes to
// the neighbouring zone's position. With a total of 800 the positions are 90, 200, 400, 600 and
// 710, so 250 goes forwards to 400 and backwards to 90.
BorderMove NextBorderPosition(int size, int total, bool forwards) {
  const int a = total / 8;
  BorderMove m;
  if (size < a) {
    m = forwards ? BorderMove{total / 4} : BorderMove{7 * a + 10, TextDisplaySwitch::Off};
  } else if (size < 3 * a) {
    m = forwards ? BorderMove{total / 2} : BorderMove{a - 10};
  } else if (size < 5 * a) {
    m = forwards ? BorderMove{(total / 4) * 3} : BorderMove{total / 4};
  } else if (size < 7 * a) {
    m = forwards ? BorderMove{7 * a + 10, TextDisplaySwitch::Off} : BorderMove{total / 2};
  } else {
    // Leaving the last zone turns the text on in both directions; moves between the other zones
    // leave it at Keep.
    m = forwards ? BorderMove{a - 10, TextDisplaySwitch::On}
                 : BorderMove{(total / 4) * 3, TextDisplaySwitch::On};
  }
  // Needed at both ends: a total of 64 gives a - 10 = -2, raised to 0, and a total of 100 gives 7a
  // + 10 = 94, cut to 87.
  m.size = ClampBorder(m.size, total);
  return m;
}

// Both widgets must exist here. Later they are held by QPointer, so Relayout can skip one that has
// been deleted.
DataViewWorkArea::DataViewWorkArea(QWidget* grid, QWidget* text, QWidget* parent)
    : QWidget(parent), grid_(grid), text_(text) {
  // The white background shows in the gap between the bar and the text.
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);
  grid->setParent(this);
  text->setParent(this);

  bar_ = new QWidget(this);
  bar_->setObjectName(QStringLiteral("splitterBar"));
  bar_->setAutoFillBackground(true);
  QPalette bp = bar_->palette();
  bp.setColor(QPalette::Window, bp.color(QPalette::Button));
  bar_->setPalette(bp);
  bar_->installEventFilter(this);

  toggle_ = new QPushButton(bar_);
  toggle_->setObjectName(QStringLiteral("panelToggleButton"));
  toggle_->setFocusPolicy(Qt::NoFocus);
  // Without its own cursor the button would inherit the bar's split cursor.
  toggle_->setCursor(Qt::ArrowCursor);
  toggle_->hide();

  line_ = new QWidget(this);
  line_->setObjectName(QStringLiteral("dragLine"));
  line_->setAutoFillBackground(true);
  QPalette lp = line_->palette();
  lp.setColor(QPalette::Window, QColor(0, 255, 255));
  line_->setPalette(lp);
  line_->hide();
  Relayout();
}

int DataViewWorkArea::Total() const { return stacked_ ? height() : width(); }

int DataViewWorkArea::Border() const {
  // An area with no room for a grid at all (the page's window shrunk to its title bar) says
  // nothing about the size the user chose: the size is kept, so it is not stored as 0.
  if (Total() - kBarThickness - kTextGap - 5 <= 0) return border_;
  // The stored size is not overwritten: 300 shows as 187 in an area of 200 and returns to 300 once
  // there is room.
  return ClampBorder(border_, Total());
}

void DataViewWorkArea::SetBorder(int size) {
  border_ = std::max(0, size);
  Relayout();
  emit borderChanged();
}

void DataViewWorkArea::SetStacked(bool stacked) {
  stacked_ = stacked;
  // Total() depends on stacked_, so the new direction must be set first.
  border_ = Total() / 2;
  Relayout();
  emit borderChanged();
}

TextDisplaySwitch DataViewWorkArea::MoveBorder(bool forwards) {
  // Starts from the size shown, not the stored one, which may be larger than the area.
  const BorderMove m = NextBorderPosition(Border(), Total(), forwards);
  SetBorder(m.size);
  return m.text;
}

void DataViewWorkArea::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Relayout();
}

void DataViewWorkArea::Relayout() {
  const int w = width();
  const int h = height();
  // Before the area has a size the stored border is kept as it is.
  const int b = Total() > 0 ? Border() : border_;
  const int textStart = b + kBarThickness + kTextGap;
  bar_->setCursor(stacked_ ? Qt::SplitVCursor : Qt::SplitHCursor);
  if (stacked_) {
    if (grid_) grid_->setGeometry(0, 0, w, b);
    bar_->setGeometry(0, b, w, kBarThickness);
    // Coordinates within the bar, whose child the button is.
    toggle_->setGeometry(216, 0, 40, kBarThickness);
    // A size kept for a tiny area can put textStart past the edge; the height then becomes 0
    // instead of negative.
    if (text_) text_->setGeometry(0, textStart, w, std::max(0, h - textStart));
  } else {
    if (grid_) grid_->setGeometry(0, 0, b, h);
    bar_->setGeometry(b, 0, kBarThickness, h);
    toggle_->setGeometry(0, 100, kBarThickness, 40);
    if (text_) text_->setGeometry(textStart, 0, std::max(0, w - textStart), h);
  }
  if (!dragging_) line_->hide();
  line_->raise();
}

void DataViewWorkArea::PlaceLine(int at) {
  // Looser than ClampBorder: in an area of 400 the line reaches 395, while the border stops at 387
  // on release.
  lineAt_ = std::max(0, std::min(at, Total() - 5));
  if (stacked_) {
    line_->setGeometry(0, lineAt_, width(), 1);
  } else {
    line_->setGeometry(lineAt_, 0, 1, height());
  }
}

// A drag moves only the line; grid and text keep their sizes until the left button is released.
// Events not handled here go on to the base class.
bool DataViewWorkArea::eventFilter(QObject* watched, QEvent* event) {
  if (watched != bar_) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* me = static_cast<QMouseEvent*>(event);
      if (me->button() != Qt::LeftButton) break;
      const QPoint inBar = me->position().toPoint();
      // Pressing 3 pixels into a bar at 100 gives 103 - 3 = 100, so a click without movement
      // leaves the border in place.
      pressOffset_ = stacked_ ? inBar.y() : inBar.x();
      dragging_ = true;
      PlaceLine(Along(bar_->mapTo(this, inBar)) - pressOffset_);
      line_->show();
      line_->raise();
      emit dragStarted();
      return true;
    }
    case QEvent::MouseMove: {
      if (!dragging_) break;
      auto* me = static_cast<QMouseEvent*>(event);
      PlaceLine(Along(bar_->mapTo(this, me->position().toPoint())) - pressOffset_);
      return true;
    }
    case QEvent::MouseButtonRelease: {
      auto* me = static_cast<QMouseEvent*>(event);
      if (!dragging_ || me->button() != Qt::LeftButton) break;
      // Cleared before SetBorder, so receivers of borderChanged already see the drag as over;
      // dragFinished follows.
      dragging_ = false;
      line_->hide();
      // A release past the far edge leaves the text area's start 5 pixels inside it.
      SetBorder(ClampBorder(lineAt_, Total()));
      emit dragFinished();
      return true;
    }
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace zk
