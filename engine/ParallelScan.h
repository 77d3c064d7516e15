// Reading the target files of an extraction on worker threads. The workers read and match
// files ahead of need; the calling thread takes their results one by one in target order,
// so that whoever merges them sees exactly the order of a sequential run.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ExtractionScan.h"

namespace zk {

// The calling thread's side of a parallel scan. Every call comes from the thread that called
// RunParallelScan, in target order.
class ScanMerge {
 public:
  virtual ~ScanMerge() = default;
  // The next file is taken up (a skipped one too), before its result is waited for.
  virtual void FileTakenUp(const FileScanPlan& plan) = 0;
  // The result of a file that was read: its hits in line order, and the error that left it
  // (null when none). May rethrow the error. False: the run stops after this file.
  virtual bool Merge(const FileScanPlan& plan, FileScan& scan, std::exception_ptr failure) = 0;
  // A progress point, about once every pump interval while the scan runs.
  virtual void ProgressPoint() = 0;
};

struct ParallelScanLimits {
  int workers = 2;
  // A worker stops reading a file once it has kept this many of its hits.
  size_t hitCapPerFile = 0;
  std::chrono::milliseconds pumpInterval{40};
  // Workers read at most this many files ahead of the merge, and stop reading ahead while the
  // hits held for it take more than readAheadBytes (the file the merge needs next is always
  // read).
  size_t readAheadFiles = 65536;
  size_t readAheadBytes = 32u << 20;
};

// Reads the files not skipped on up to limits.workers threads and hands each result to the
// merge. Stops at the first file the merge ends the run with, or at the first file not yet
// taken up when `cancel` is set; the workers have finished when it returns, also when the
// merge throws. False when not even one worker could be started: nothing was read and no
// merge call made (the caller reads the files itself). Runs with fewer workers when only
// some could start.
bool RunParallelScan(const std::vector<FileScanPlan>& plans, const ScanSettings& settings,
                     const ParallelScanLimits& limits, const std::atomic<bool>& cancel,
                     ScanMerge& merge);

// A D+ walk of one chosen folder whose files are read on the walk's own threads while it
// runs: a folder's files, sorted, take their place in target order as soon as the folders
// before them have been read, and are merged in that order; files found before their place
// is known are read too (within the held-hits budget). The same threads read folders first,
// then files in target order, then files whose place is not yet known.
class WalkingScan {
 public:
  using PlanFile = std::function<FileScanPlan(std::string&& path)>;

  // root: the chosen folder; mask: the extension filter of the walk; plan: what becomes of
  // each found file (called on the walk's threads).
  WalkingScan(const std::string& root, std::string_view mask, PlanFile plan, int threads);
  ~WalkingScan();
  WalkingScan(const WalkingScan&) = delete;
  WalkingScan& operator=(const WalkingScan&) = delete;

  // Starts the threads, which walk (and read no file until Run). False when none could start.
  bool Start();
  // Waits until two files to read are found (true: Run reads them) or the walk ends with
  // fewer (false: `targets` gets every file found, in target order, for the caller to read
  // on its own thread, where the hits of a single file show as they are found). Rethrows a
  // failure of the walk (out of memory).
  bool WorthThreads(std::vector<std::string>& targets);
  // Reads the files and hands each result to the merge in target order, as RunParallelScan
  // does, also for skipped files (FileTakenUp only). The threads have ended when it returns.
  void Run(const ScanSettings& settings, const ParallelScanLimits& limits,
           const std::atomic<bool>& cancel, ScanMerge& merge);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace zk
