// A MessageService for tests: records every message as one line of text and answers
// questions from a script.
#pragma once

#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/Services.h"

namespace zk::test {

class ScriptedMessages : public MessageService {
 public:
  // Answers given to the next questions, in order. A question with no scripted answer
  // fails the test by throwing.
  std::deque<Answer> answers;
  std::deque<InputResult> inputs;
  // "Message: text", "YesNo: text -> Yes", "YesNoCancel: text -> Cancel", "Warning: text",
  // "Input: prompt".
  std::vector<std::string> log;
  // The text each input box was pre-filled with (CP932), in order.
  std::vector<std::string> inputDefaults;

  void Message(const std::string& text) override { log.push_back("Message: " + text); }
  void Warning(const std::string& text) override { log.push_back("Warning: " + text); }
  Answer AskYesNo(const std::string& text) override { return Ask("YesNo: ", text); }
  Answer AskYesNoCancel(const std::string& text) override { return Ask("YesNoCancel: ", text); }
  InputResult InputBox(const std::string&, const std::string& prompt,
                       const std::string& defaultCp932) override {
    log.push_back("Input: " + prompt);
    inputDefaults.push_back(defaultCp932);
    if (inputs.empty()) throw std::logic_error("unscripted input box: " + prompt);
    InputResult r = inputs.front();
    inputs.pop_front();
    return r;
  }

  // The log joined with newlines, for comparing a whole run with one expected string.
  std::string Text() const {
    std::string out;
    for (const auto& line : log) out += line + "\n";
    return out;
  }

 private:
  Answer Ask(const char* kind, const std::string& text) {
    if (answers.empty()) throw std::logic_error(std::string("unscripted question: ") + text);
    Answer a = answers.front();
    answers.pop_front();
    log.push_back(kind + text + (a == Answer::Yes ? " -> Yes" : a == Answer::No ? " -> No" : " -> Cancel"));
    return a;
  }
};

}  // namespace zk::test
