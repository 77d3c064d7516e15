// The registered external editor, started without a shell.
#include "ui/Editor.h"

#include <QProcess>

#include "base/Messages.h"
#include "files/FileSystem.h"
#include "ui/ProgramState.h"
#include "ui/QtText.h"

namespace zk {
namespace {

ProgramStarter& Starter() {
  static ProgramStarter starter;
  return starter;
}

}  // namespace

void SetProgramStarter(ProgramStarter starter) { Starter() = std::move(starter); }

void OpenInEditor(const std::string& path, const QString& registeredEditor,
                  MessageService& messages) {
  if (path.empty()) return;
  if (!SourceFileExists(path)) {
    messages.Message(kMsgNoSuchFile);
    return;
  }
  if (registeredEditor.isEmpty() || registeredEditor == kNoEditor) {
    messages.Message("エディタは登録されていません。");
    return;
  }
  if (!SourceFileExists(PathFromQString(registeredEditor))) {
    messages.Message("指定場所にエディタがありません。");
    return;
  }
  // The path is one argument of its own: spaces and shell characters reach the editor
  // as they are, and no command line has to hold both.
  const QStringList arguments{QStringFromPath(path)};
  if (Starter()) {
    Starter()(registeredEditor, arguments);
  } else {
    QProcess::startDetached(registeredEditor, arguments);
  }
}

void OpenInEditor(ProgramState& state, const std::string& path) {
  if (state.Messages) OpenInEditor(path, state.RegisteredEditor, *state.Messages);
}

}  // namespace zk
