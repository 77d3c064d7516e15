// A message service that holds the hourglass cursor for a long operation and lifts it before
// any box is shown, so the report at the end is read under the normal cursor.
#pragma once

#include <QApplication>

#include "base/Services.h"

namespace zk {

class BusyMessages : public MessageService {
 public:
  // Shows the hourglass until the first box or the end of the object's life.
  explicit BusyMessages(MessageService& inner) : inner_(inner) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~BusyMessages() override { Release(); }
  BusyMessages(const BusyMessages&) = delete;
  BusyMessages& operator=(const BusyMessages&) = delete;

  void Message(const std::string& text) override {
    Release();
    inner_.Message(text);
  }
  Answer AskYesNo(const std::string& text) override {
    Release();
    return inner_.AskYesNo(text);
  }
  Answer AskYesNoCancel(const std::string& text) override {
    Release();
    return inner_.AskYesNoCancel(text);
  }
  void Warning(const std::string& text) override {
    Release();
    inner_.Warning(text);
  }
  InputResult InputBox(const std::string& caption, const std::string& prompt,
                       const std::string& defaultCp932) override {
    Release();
    return inner_.InputBox(caption, prompt, defaultCp932);
  }

 private:
  void Release() {
    if (!held_) return;
    held_ = false;
    QApplication::restoreOverrideCursor();
  }
  MessageService& inner_;
  bool held_ = true;
};

}  // namespace zk
