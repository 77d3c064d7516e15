#include "base/Services.h"

namespace zk {

ProgressSink& NullProgress() {
  static ProgressSink sink;
  return sink;
}

std::string RunState::CurrentSearchFile() const {
  std::lock_guard lock(mutex_);
  return currentSearchFile_;
}

void RunState::SetCurrentSearchFile(std::string path) {
  std::lock_guard lock(mutex_);
  currentSearchFile_ = std::move(path);
}

std::string RunState::CurrentOperation() const {
  std::lock_guard lock(mutex_);
  return currentOperation_;
}

void RunState::SetCurrentOperation(std::string name) {
  std::lock_guard lock(mutex_);
  currentOperation_ = std::move(name);
}

std::optional<RunState::Guard> RunState::Begin() {
  bool expected = false;
  if (!busy_.compare_exchange_strong(expected, true)) return std::nullopt;
  return Guard(this);
}

RunState& ProgramRunState() {
  static RunState state;
  return state;
}

}  // namespace zk
