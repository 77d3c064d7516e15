// Zakrista: starts the application and its frame window.
#include <QApplication>
#include <QFont>
#include <exception>
#include <new>

#include "base/Messages.h"
#include "base/Services.h"
#include "files/SafeFile.h"
#include "ui/AboutBox.h"
#include "ui/MainFrame.h"
#include "ui/MessageBoxes.h"
#include "ui/ProgramState.h"
#include "ui/QtTranslations.h"

namespace {

// The general error report: a failure that no command caught ends that command and is
// shown in a message box; the program goes on.
class ZakristaApplication : public QApplication {
 public:
  using QApplication::QApplication;

  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::bad_alloc&) {
      zk::QtMessageService(activeWindow()).Message(zk::kMsgOutOfMemory);
    } catch (const std::exception& e) {
      zk::QtMessageService(activeWindow()).Message(e.what());
    }
    return false;
  }
};

}  // namespace

int main(int argc, char** argv) {
  zk::InstallWriterSignalHandling();
  ZakristaApplication app(argc, argv);
  QApplication::setApplicationName(zk::kAppTitle);
  zk::InstallQtTranslations(QLocale::system());
  QApplication::setWindowIcon(zk::ProgramIcon());
  QFont font(zk::ProportionalFontFamily());
  font.setPixelSize(12);
  QApplication::setFont(font);

  zk::MainFrame frame(zk::ProgramRunState());
  frame.show();
  return QApplication::exec();
}
