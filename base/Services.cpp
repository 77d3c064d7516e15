/*
 * Keeps the program-wide run state: a mutex guards the two names, and an atomic flag admits one
 * operation at a time.
 */
#include "base/Services.h"

namespace zk {

ProgressSink& NullProgress() {
  static ProgressSink sink;
  return sink;
}

// Returns a copy, since a reference would be read after the lock is gone.
std::string RunState::CurrentSearchFile() const {
  std::lock_guard lock(mutex_);
  return currentSearchFile_;
}

void RunState::SetCurrentSearchFile(std::string_view path) {
  std::lock_guard lock(mutex_);
  // Set once per file of a run: the held buffer is reused.
  currentSearchFile_.assign(path);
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
  // Tests and sets in one step, so two callers cannot both get a guard.
  if (!busy_.compare_exchange_strong(expected, true)) return std::nullopt;
  return Guard(this);
}

RunState& ProgramRunState() {
  static RunState state;
  return state;
}

}  // namespace zk
