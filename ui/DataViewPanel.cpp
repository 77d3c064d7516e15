// The Data View's operation panel.
#include "ui/DataViewPanel.h"

#include <QGridLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace zk {

// A right press becomes cycled(false) and stops here, so it never turns into a click. A left press
// emits no cycled from this method: it goes on to QPushButton and ends as an ordinary clicked
// signal, so whoever wires the button has to handle both signals.
void MarkCycleButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    if (isEnabled()) emit cycled(false);
    // Accepted even when nothing was emitted, so the press does not travel on to the parent
    // widget.
    event->accept();
    return;
  }
  QPushButton::mousePressEvent(event);
}

namespace {

// The Button type decides what is created and returned, so the mark buttons come back as
// MarkCycleButton without a cast. The parent owns the result; one hint serves both the status line
// and the tool tip.
template <typename Button>
Button* Make(QWidget* parent, const char* name, const QString& caption, const QString& hint) {
  auto* b = new Button(parent);
  b->setObjectName(QLatin1String(name));
  b->setText(caption);
  b->setStatusTip(hint);
  b->setToolTip(hint);
  // The grid keeps the keyboard: single keys are its commands.
  b->setFocusPolicy(Qt::NoFocus);
  // Only the height is fixed. The column layout gives the width: 55 less the margins of 2 + 2
  // leaves 51 pixels.
  b->setFixedHeight(19);
  // The test is made at compile time because setAutoDefault belongs to QPushButton; a Button type
  // without it would otherwise not compile. Switched off, the button does not become the one Enter
  // presses in a dialog.
  if constexpr (std::is_base_of_v<QPushButton, Button>) b->setAutoDefault(false);
  return b;
}

QToolButton* Arrow(QWidget* parent, const char* name, Qt::ArrowType arrow, const QString& hint) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QLatin1String(name));
  b->setArrowType(arrow);
  b->setStatusTip(hint);
  b->setToolTip(hint);
  b->setFocusPolicy(Qt::NoFocus);
  // Two arrows side by side with the grid's spacing of 1 take 24 + 1 + 24 = 49 of the 51 pixels
  // available.
  b->setFixedSize(24, 13);
  // A held arrow keeps sending clicked, so a range can be changed by several lines with one press.
  b->setAutoRepeat(true);
  return b;
}

}  // namespace

// Creates the buttons first and arranges them afterwards. The header gives the button pointers no
// initial values, so each one must be set here before RunDisabled or the page reads it. No signal
// is connected here.
DataViewPanel::DataViewPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("operationPanel"));
  setFixedWidth(kWidth);
  // Set on the panel alone; the buttons inherit it because none of them sets a font of its own.
  QFont small = font();
  small.setPixelSize(11);
  setFont(small);

  previousButton = Make<QPushButton>(this, "previousButton", QStringLiteral("▲"),
                                     QStringLiteral("　１行前 へ  (key=Q)"));
  nextButton = Make<QPushButton>(this, "nextButton", QStringLiteral("▼"),
                                 QStringLiteral("　次 へ (key=W)"));
  const QString beforeHint = QStringLiteral(" 　抽出行  前範囲変更 (key = A、　S　)");
  const QString afterHint = QStringLiteral(" 　抽出行 後範囲 変更( key =  Z、X )");
  beforeUpButton = Arrow(this, "beforeUpButton", Qt::UpArrow, beforeHint);
  beforeDownButton = Arrow(this, "beforeDownButton", Qt::DownArrow, beforeHint);
  // In both pairs the arrow shows which way the edge of the range moves: up adds a line before the
  // record but takes one away after it, and down does the reverse.
  afterUpButton = Arrow(this, "afterUpButton", Qt::UpArrow, afterHint);
  afterDownButton = Arrow(this, "afterDownButton", Qt::DownArrow, afterHint);
  borderButton = Make<QPushButton>(this, "borderButton", QStringLiteral("Border"),
                                   QStringLiteral("　５段階で境界線移動。  (key = P  逆方向は Shit P )"));
  textDisplayButton = Make<QPushButton>(this, "textDisplayButton", QStringLiteral("o"),
                                        QStringLiteral(" 　ﾃｷｽﾄﾃﾞｰﾀ表示  「o」 する   「=」 しない"));

  markButton = Make<QPushButton>(this, "markButton", QStringLiteral("Mark"),
                                 QStringLiteral("　ﾏｰｷﾝｸﾞ (Key= E, 1, 2, 3, 4)"));
  currentMarkButton = Make<MarkCycleButton>(this, "currentMarkButton", QStringLiteral("m"),
                                            QStringLiteral("　ﾏｰｷﾝｸﾞ文字変更"));
  clearMarksButton = Make<QPushButton>(this, "clearMarksButton", QStringLiteral("ClearM"),
                                       QStringLiteral("  全ﾏｰｷﾝｸﾞ を消去　(key = F)"));
  editTextButton = Make<QPushButton>(this, "editTextButton", QStringLiteral("Edit T"),
                                     QStringLiteral("  文字列部分変更 (key = V)"));

  deleteSelectedButton = Make<QPushButton>(this, "deleteSelectedButton", QStringLiteral("Del_S"),
                                           QStringLiteral("　ｱﾄﾞﾚｽﾃﾞｰﾀ １行削除  (key = T)"));
  deleteUnmarkedButton =
      Make<QPushButton>(this, "deleteUnmarkedButton", QStringLiteral("Del__"),
                        QStringLiteral("　ﾏｰｷﾝｸﾞ の 無いもの すべて削除  (key = Ctrl + N)"));
  deleteByMarkButton = Make<QPushButton>(
      this, "deleteByMarkButton", QStringLiteral("Del_M"),
      QStringLiteral("　下の ﾎﾞﾀﾝ文字 と 同じ ﾏｰｷﾝｸﾞ の ﾃﾞｰﾀ を すべて削除 (key = Shift + M)"));
  deleteMarkButton = Make<MarkCycleButton>(this, "deleteMarkButton", QStringLiteral("m"),
                                           QStringLiteral("　押す度に、ﾎﾞﾀﾝ文字 が 変わります。"));

  hideButton = Make<QPushButton>(this, "hideButton", QStringLiteral("Hide"),
                                 QStringLiteral("  Hide  >  操作ﾊﾟﾈﾙ非表示 (key = H)"));
  positionButton = Make<QPushButton>(this, "positionButton", QStringLiteral("Posi"),
                                     QStringLiteral(" Position  >   データの表示位置変更。"));
  correctButton = Make<QPushButton>(
      this, "correctButton", QStringLiteral("Corr"),
      QStringLiteral(" Correct　 >  元ﾌｧｲﾙの移動で、無効になった ｱﾄﾞﾚｽﾃﾞｰﾀ 修正"));
  // A doubled ampersand shows as one; a single one would be taken as the mark of a shortcut
  // letter.
  andButton = Make<QPushButton>(this, "andButton", QStringLiteral(" &&"),
                                QStringLiteral("  And  >   検索ﾎﾞｯｸｽ 表示、非表示　(key = J)"));

  loadButton = Make<QPushButton>(this, "loadButton", QStringLiteral("Load"),
                                 QStringLiteral(" アドレスデータ読込み"));
  saveAsButton = Make<QPushButton>(this, "saveAsButton", QStringLiteral("SaveAs"),
                                   QStringLiteral("　名前をつけて保存"));
  saveButton = Make<QPushButton>(this, "saveButton", QStringLiteral("Save"),
                                 QStringLiteral("　上書保存"));

  auto* column = new QVBoxLayout(this);
  // A low page clips the column instead of growing the page past the frame.
  column->setSizeConstraint(QLayout::SetNoConstraint);
  // With the vertical hint ignored, the parent layout can make the panel lower than its buttons
  // need.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
  column->setContentsMargins(2, 4, 2, 4);
  column->setSpacing(1);
  // Adds the widgets from top to bottom, then a gap of 10 pixels that sets them off from what
  // follows.
  auto group = [column](std::initializer_list<QWidget*> widgets) {
    for (QWidget* w : widgets) column->addWidget(w);
    column->addSpacing(10);
  };
  // Column 0 holds the range before the record and column 1 the range after it, with up above
  // down.
  auto* spins = new QGridLayout;
  spins->setSpacing(1);
  spins->setContentsMargins(0, 0, 0, 0);
  spins->addWidget(beforeUpButton, 0, 0);
  spins->addWidget(beforeDownButton, 1, 0);
  spins->addWidget(afterUpButton, 0, 1);
  spins->addWidget(afterDownButton, 1, 1);
  column->addWidget(previousButton);
  column->addWidget(nextButton);
  column->addLayout(spins);
  group({borderButton, textDisplayButton});
  group({markButton, currentMarkButton, clearMarksButton, editTextButton});
  group({deleteSelectedButton, deleteUnmarkedButton, deleteByMarkButton, deleteMarkButton});
  group({hideButton, positionButton, correctButton, andButton});
  // The last group is added directly, since no gap is needed below it.
  column->addWidget(loadButton);
  column->addWidget(saveAsButton);
  column->addWidget(saveButton);
  // Takes up the spare height, so on a tall page the buttons stay together at the top.
  column->addStretch(1);
}

// Leaves out the moving, range, border, text display, Mark and current mark buttons, which stay
// usable during a run. A new button that changes or saves the list has to be added here by hand.
QList<QWidget*> DataViewPanel::RunDisabled() const {
  return {deleteSelectedButton, deleteUnmarkedButton, deleteByMarkButton, deleteMarkButton,
          clearMarksButton,     editTextButton,       hideButton,         positionButton,
          correctButton,        andButton,            loadButton,         saveAsButton,
          saveButton};
}

}  // namespace zk
