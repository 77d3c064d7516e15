// The registered external editor, started without a shell.
#include "ui/Editor.h"

#include <QProcess>

#include "base/Messages.h"
#include "files/EditorArguments.h"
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
                  MessageService& messages, const QString& argumentTemplate, long long line) {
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
  // Every argument is one entry of the vector: spaces and shell characters of the path
  // reach the editor as they are, and no command line has to hold them.
  QStringList arguments;
  for (const std::string& a :
       ExpandEditorArguments(PathFromQString(argumentTemplate), path, line))
    arguments.append(QStringFromPath(a));
  if (Starter()) {
    Starter()(registeredEditor, arguments);
  } else {
    QProcess::startDetached(registeredEditor, arguments);
  }
}

void OpenInEditor(ProgramState& state, const std::string& path, long long line) {
  if (state.Messages)
    OpenInEditor(path, state.RegisteredEditor, *state.Messages, state.EditorArguments, line);
}

}  // namespace zk
