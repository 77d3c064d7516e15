// About box: the program's icon, name and version.
#include "ui/AboutBox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/MessageBoxes.h"
#include "ui/ProgramState.h"

namespace zk {

// Draws the program icon in code and builds a modal, fixed-size box that shows its 32-pixel form
// beside the product texts. ProgramIcon paints one picture at 16, 32 and 48 pixels, with
// coordinates given as fractions of the size so that the three agree. AboutBox asks for a fresh
// icon, lays out its labels, and only then fixes its size and centres itself.
QIcon ProgramIcon() {
  QIcon icon;
  for (int size : {16, 32, 48}) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x2f, 0x5d, 0x8a));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(0, 0, size, size), size / 6.0, size / 6.0);
    // A magnifier over a page of lines: gathering lines out of text files.
    p.setPen(QPen(QColor(0xf4, 0xf1, 0xe8), std::max(1.0, size / 16.0)));
    // The four lines lie at 0.22, 0.38, 0.54 and 0.70 of the height: at size 32, y is about 7.0,
    // 12.2, 17.3 and 22.4.
    for (int i = 0; i < 4; ++i) {
      const double y = size * (0.22 + 0.16 * i);
      p.drawLine(QPointF(size * 0.18, y), QPointF(size * 0.62, y));
    }
    // The lower bound keeps the stroke visible in small icons; size 16 gives 1.6 and size 48 gives
    // 4.8.
    p.setPen(QPen(QColor(0xf2, 0xb1, 0x34), std::max(1.5, size / 10.0)));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(size * 0.6, size * 0.58), size * 0.18, size * 0.18);
    // The handle starts on the lens rim: along the diagonal the rim is 0.18 * 0.707, about 0.13,
    // from the centre, so x is 0.73 and y is 0.71.
    p.drawLine(QPointF(size * 0.73, size * 0.71), QPointF(size * 0.88, size * 0.86));
    // Painting ends before the icon takes the pixmap, so it receives the finished picture.
    p.end();
    icon.addPixmap(pm);
  }
  return icon;
}

AboutBox::AboutBox(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("AboutBox"));
  setWindowTitle(QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setModal(true);

  auto* iconLabel = new QLabel(this);
  iconLabel->setObjectName(QStringLiteral("ProgramIcon"));
  iconLabel->setPixmap(ProgramIcon().pixmap(32, 32));
  iconLabel->setAlignment(Qt::AlignTop);
  auto* productName = new QLabel(QStringLiteral("ザクリス！　Vornel Quabbing Tool"), this);
  productName->setObjectName(QStringLiteral("ProductName"));
  QFont bigger = productName->font();
  bigger.setBold(true);
  productName->setFont(bigger);
  auto* version = new QLabel(QStringLiteral("Version 2.34  "), this);
  version->setObjectName(QStringLiteral("Version"));
  version->setAlignment(Qt::AlignCenter);
  auto* comments = new QLabel(QStringLiteral("for Win95"), this);
  comments->setObjectName(QStringLiteral("Comments"));
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("okButton"));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);

  auto* panel = new QFrame(this);
  panel->setFrameShape(QFrame::StyledPanel);
  panel->setFrameShadow(QFrame::Sunken);
  auto* top = new QHBoxLayout;
  top->addWidget(iconLabel);
  top->addSpacing(8);
  top->addWidget(productName, 1);
  auto* inner = new QVBoxLayout(panel);
  inner->addLayout(top);
  inner->addSpacing(10);
  inner->addWidget(version);
  inner->addSpacing(6);
  inner->addWidget(comments);
  auto* outer = new QVBoxLayout(this);
  outer->addWidget(panel);
  outer->addWidget(ok, 0, Qt::AlignHCenter);
  setLayout(outer);
  // The size hint needs the finished layout. 300 by 180 is a minimum, so larger fonts still
  // enlarge the box.
  setFixedSize(sizeHint().expandedTo(QSize(300, 180)));

  CentreOnScreen(*this);
}

}  // namespace zk
