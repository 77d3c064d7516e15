// The registered external editor: opening a file in the user's own text editor.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <string>

#include "base/Services.h"

namespace zk {

struct ProgramState;

// Starts a program without a shell: `program` gets `arguments` as its argument vector,
// one entry each, unquoted and unsplit. The program does not wait for it.
using ProgramStarter = std::function<void(const QString& program, const QStringList& arguments)>;

// Replaces the starter (tests record the argument vector); an empty function restores
// the real one (QProcess::startDetached).
void SetProgramStarter(ProgramStarter starter);

// Opens the file (full path, file-system bytes) in the registered editor (its full path,
// or "未登録" / empty when none is registered). Empty path: nothing. Otherwise, in this
// order, "ファイルが存在しません。", "エディタは登録されていません。" or
// "指定場所にエディタがありません。" when the file, the registration or the editor program
// is missing; else the editor is started with the arguments that `argumentTemplate` gives for
// the file and `line` (see files/EditorArguments.h; "%f" passes the path alone). A start that
// the system refuses passes without a message.
void OpenInEditor(const std::string& path, const QString& registeredEditor,
                  MessageService& messages, const QString& argumentTemplate = QStringLiteral("%f"),
                  long long line = 1);
// The same with the program's registered editor, its argument template and message boxes.
void OpenInEditor(ProgramState& state, const std::string& path, long long line = 1);

}  // namespace zk
