// The program's message boxes: the Qt MessageService the pages pass to the core.
//
// Every box has the caption "Zakrista". Tests give the pages a scripted MessageService
// instead (tests/support/ScriptedMessages.h) through ProgramState::Messages, or the
// frame's constructor.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <exception>
#include <string>

#include "base/Services.h"

namespace zk {

// The application title and caption of every message box.
inline const QString kAppTitle = QStringLiteral("Zakrista");

class QtMessageService : public MessageService {
 public:
  // The boxes are modal to `parent` (the frame), or application-modal when it is null.
  explicit QtMessageService(QWidget* parent = nullptr) : parent_(parent) {}
  void SetParent(QWidget* parent) { parent_ = parent; }

  void Message(const std::string& text) override;
  Answer AskYesNo(const std::string& text) override;
  Answer AskYesNoCancel(const std::string& text) override;
  void Warning(const std::string& text) override;
  // The default is CP932; what is typed comes back as CP932, or as NotRepresentable
  // naming the first character CP932 cannot hold. Caption and prompt are UTF-8.
  InputResult InputBox(const std::string& caption, const std::string& prompt,
                       const std::string& defaultCp932) override;

 private:
  QPointer<QWidget> parent_;
};

// Converts what an input box returned (UTF-16) to its result: Ok with CP932 bytes, or
// NotRepresentable with the first character CP932 cannot hold (UTF-8).
InputResult InputResultFromText(const QString& typed);

// The general error report: a plain message with the failure's text.
void ReportError(MessageService& messages, const std::exception& error);

// "メモリが足りません。" etc. are fixed texts of the callers; this turns a UTF-8 message
// into the QString a box shows (paths inside decode losslessly).
QString MessageText(const std::string& utf8);

}  // namespace zk
