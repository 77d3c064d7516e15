// The frame that the runs over target files (the extraction, the division) share.
#pragma once

#include <string>

#include "base/Services.h"

namespace zk {

// From construction the cancel flag is clear and the progress box shown with its cancel
// button. On every way out (the end of the run, or an error leaving it) CurrentSearchFile is
// emptied and the box hidden, so no page goes on believing a file is being read.
class TargetRunScope {
 public:
  TargetRunScope(ProgressSink& progress, RunState& state, const std::string& boxMessage)
      : progress_(progress), state_(state) {
    state_.CancelRequested.store(false);
    progress_.ShowBox(boxMessage, true);
  }
  ~TargetRunScope() { End(); }
  TargetRunScope(const TargetRunScope&) = delete;
  TargetRunScope& operator=(const TargetRunScope&) = delete;

  // Ends the frame now, before the run's closing message; later calls do nothing.
  void End() {
    if (ended_) return;
    ended_ = true;
    state_.SetCurrentSearchFile("");
    progress_.HideBox();
  }

 private:
  ProgressSink& progress_;
  RunState& state_;
  bool ended_ = false;
};

}  // namespace zk
