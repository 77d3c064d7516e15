// The Data View's work area: the address grid and the context text divided by a splitter bar,
// stacked (grid above text) or side by side (grid left of text), with the border's five
// positions, the drag line and the clamps.
#pragma once

#include <QPointer>
#include <QWidget>

class QPushButton;

namespace zk {

// What a border move does to the text display.
enum class TextDisplaySwitch { Keep, Off, On };

struct BorderMove {
  int size = 0;  // the grid's new height (stacked) or width (side by side)
  TextDisplaySwitch text = TextDisplaySwitch::Keep;
  bool operator==(const BorderMove&) const = default;
};

// The next of the five border positions for a grid of `size` in a work area of `total`
// pixels (a = total div 8): forwards a-10 -> total div 4 -> div 2 -> 3/4 -> 7a+10 (text off)
// -> a-10 (text on), backwards the reverse. The result is clamped by ClampBorder.
BorderMove NextBorderPosition(int size, int total, bool forwards);

// A grid size the work area can show: never below 0, and the bar plus its gap always inside
// the area, so the text area begins at least 5 pixels above the far edge.
int ClampBorder(int size, int total);

class DataViewWorkArea : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kBarThickness = 7;
  // The text area begins this far after the bar.
  static constexpr int kTextGap = 1;

  // Takes both widgets as children.
  DataViewWorkArea(QWidget* grid, QWidget* text, QWidget* parent = nullptr);

  bool Stacked() const { return stacked_; }
  // Switches the layout; the grid takes half of the area.
  void SetStacked(bool stacked);
  // The height (stacked) or width (side by side) that the border divides.
  int Total() const;
  // The grid's size as shown (the stored size clamped to the area); an area too small to
  // show a grid keeps the stored size.
  int Border() const;
  // Sets the grid's size; clamped whenever the area has its size.
  void SetBorder(int size);
  // Applies NextBorderPosition; the caller applies the text display switch.
  TextDisplaySwitch MoveBorder(bool forwards);

  // The small button in the bar that shows the operation panel again.
  QPushButton* ToggleButton() const { return toggle_; }
  QWidget* Bar() const { return bar_; }
  QWidget* DragLine() const { return line_; }
  bool Dragging() const { return dragging_; }

 signals:
  void borderChanged();
  void dragStarted();
  void dragFinished();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Relayout();
  // Mouse position along the divided direction, in the area's coordinates.
  int Along(const QPoint& areaPos) const { return stacked_ ? areaPos.y() : areaPos.x(); }
  void PlaceLine(int at);

  QPointer<QWidget> grid_;
  QPointer<QWidget> text_;
  QWidget* bar_ = nullptr;
  QWidget* line_ = nullptr;
  QPushButton* toggle_ = nullptr;
  bool stacked_ = true;
  int border_ = 80;
  bool dragging_ = false;
  int pressOffset_ = 0;  // where in the bar the drag began
  int lineAt_ = 0;
};

}  // namespace zk
