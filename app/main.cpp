// Zakrista: starts the application and its frame window.
//
//   zakrista [FILE.zkr...]   opens the address data files on the Data View page: the first
//                            replaces the list, each further one appends.
#include <QApplication>
#include <QFont>
#include <QTimer>
#include <exception>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "base/Messages.h"
#include "base/Services.h"
#include "files/SafeFile.h"
#include "ui/AboutBox.h"
#include "ui/DataViewPage.h"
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

// The files named after the program (Qt has taken its own options out of argv), as full
// paths in the file system's own bytes. "--" ends the options, so a file may begin with "-".
std::vector<std::string> FileArguments(int argc, char** argv) {
  std::vector<std::string> files;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg.empty()) continue;
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(arg, error);
    files.push_back(error ? arg : full.lexically_normal().string());
  }
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  zk::InstallWriterSignalHandling();
  ZakristaApplication app(argc, argv);
  QApplication::setApplicationName(zk::kAppTitle);
  // Wayland desktops match the window to its menu entry (and icon) by this name.
  QGuiApplication::setDesktopFileName(QStringLiteral("zakrista"));
  zk::InstallQtTranslations(QLocale::system());
  QApplication::setWindowIcon(zk::ProgramIcon());
  QFont font(zk::ProportionalFontFamily());
  font.setPixelSize(12);
  QApplication::setFont(font);

  const std::vector<std::string> files = FileArguments(argc, argv);
  zk::MainFrame frame(zk::ProgramRunState());
  if (!files.empty()) {
    // Files to open take the place of the quick list at start.
    frame.State().StartQuickPending = false;
    QTimer::singleShot(0, &frame, [&frame, files] {
      zk::DataViewPage::OpenAddressFilesInPage(frame.State(), files);
    });
  }
  frame.show();
  return QApplication::exec();
}
