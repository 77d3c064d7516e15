// The page seam: the base of the child pages and the registry of page kinds by name.
#include "ui/ChildPage.h"

#include <QCloseEvent>
#include <map>

namespace zk {
namespace {

// Holds two registries by name, one of page factories and one of frame commands, and lets a page's
// close query decide its close event. Each map is a static inside a function, built on first use,
// because the registration macros run during static initialisation, whose order across source
// files is not fixed.
std::map<QString, PageFactory>& Registry() {
  static std::map<QString, PageFactory> registry;
  return registry;
}

std::map<QString, FrameCommand>& Commands() {
  static std::map<QString, FrameCommand> commands;
  return commands;
}

}  // namespace

ChildPage::ChildPage(ProgramState& state, QWidget* parent) : QWidget(parent), state_(state) {}

void ChildPage::closeEvent(QCloseEvent* event) {
  if (PageCloseQuery()) {
    event->accept();
  } else {
    event->ignore();
  }
}

bool RegisterPage(const QString& name, PageFactory factory) {
  // A second registration under a name replaces the first.
  Registry()[name] = std::move(factory);
  return true;
}

PageFactory FindPageFactory(const QString& name) {
  auto it = Registry().find(name);
  return it == Registry().end() ? PageFactory{} : it->second;
}

bool RegisterFrameCommand(const QString& name, FrameCommand command) {
  Commands()[name] = std::move(command);
  return true;
}

FrameCommand FindFrameCommand(const QString& name) {
  auto it = Commands().find(name);
  return it == Commands().end() ? FrameCommand{} : it->second;
}

}  // namespace zk
