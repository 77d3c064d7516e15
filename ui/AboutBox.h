// About box: the program's icon, name and version.
#pragma once

#include <QDialog>
#include <QIcon>

namespace zk {

// The program's icon (drawn, so no image file is needed).
QIcon ProgramIcon();

class AboutBox : public QDialog {
  Q_OBJECT

 public:
  explicit AboutBox(QWidget* parent = nullptr);
};

}  // namespace zk
