// About box (TAboutBox): the program's icon, name and version.
#pragma once

#include <QDialog>
#include <QIcon>

namespace zk {

// The program's icon (drawn, so no image file is needed).
QIcon ProgramIcon();

class TAboutBox : public QDialog {
  Q_OBJECT

 public:
  explicit TAboutBox(QWidget* parent = nullptr);
};

}  // namespace zk
