// The Data View's operation panel: the column of small buttons at the page's right edge, in
// five groups (moving and range, marking, deleting, page and search, files).
#pragma once

#include <QList>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

namespace zk {

// A push button that also answers the right mouse button: a left click cycles forwards, a
// right click backwards (a plain push button ignores the right button).
class MarkCycleButton : public QPushButton {
  Q_OBJECT

 public:
  using QPushButton::QPushButton;

 signals:
  void cycled(bool forwards);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
};

class DataViewPanel : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 55;

  explicit DataViewPanel(QWidget* parent = nullptr);

  // Group 1: moving and the context range.
  QPushButton* previousButton;
  QPushButton* nextButton;
  QToolButton* beforeUpButton;    // before + 1
  QToolButton* beforeDownButton;  // before - 1
  QToolButton* afterUpButton;     // after - 1
  QToolButton* afterDownButton;   // after + 1
  QPushButton* borderButton;
  QPushButton* textDisplayButton;
  // Group 2: marking.
  QPushButton* markButton;
  MarkCycleButton* currentMarkButton;
  QPushButton* clearMarksButton;
  QPushButton* editTextButton;
  // Group 3: deleting.
  QPushButton* deleteSelectedButton;
  QPushButton* deleteUnmarkedButton;
  QPushButton* deleteByMarkButton;
  MarkCycleButton* deleteMarkButton;
  // Group 4: the page and the search.
  QPushButton* hideButton;
  QPushButton* positionButton;
  QPushButton* correctButton;
  QPushButton* andButton;
  // Group 5: files.
  QPushButton* loadButton;
  QPushButton* saveAsButton;
  QPushButton* saveButton;

  // The controls a running extraction or division disables.
  QList<QWidget*> RunDisabled() const;
};

}  // namespace zk
