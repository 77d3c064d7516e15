#include "engine/ParallelScan.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace zk {

namespace {

// Block size of the workers' reads: with many threads reading at once, blocks that stay in
// the core's own cache beat large ones (measured: 64 KiB about 20 % faster than 1 MiB at 15
// threads over a tree of 4,000 files).
constexpr size_t kWorkerBlockSize = 64u << 10;

// How much memory the hits found ahead of the merge may hold before workers wait.
constexpr size_t kReadAheadBudget = 32u << 20;

class ParallelRun {
 public:
  ParallelRun(const std::vector<FileScanPlan>& plans, const ScanSettings& settings,
              const ParallelScanLimits& limits, const std::atomic<bool>& cancel)
      : plans_(plans),
        settings_(settings),
        limits_(limits),
        cancel_(cancel),
        results_(plans.size()),
        budget_(kReadAheadBudget) {}

  ~ParallelRun() { StopWorkers(); }

  // False when not even one worker could be started.
  bool StartWorkers() {
    for (int i = 0; i < limits_.workers; ++i) {
      try {
        threads_.emplace_back([this] { Work(); });
      } catch (const std::system_error&) {
        break;
      }
    }
    return !threads_.empty();
  }

  void Run(ScanMerge& merge) {
    auto lastPoint = std::chrono::steady_clock::now();
    for (size_t k = 0; k < plans_.size(); ++k) {
      const FileScanPlan& plan = plans_[k];
      merge.FileTakenUp(plan);
      if (plan.skip) {
        Advance(k);
        continue;
      }
      std::optional<Slot> slot = WaitFor(k, lastPoint, merge);
      if (!slot) break;  // cancelled before this file was taken up
      bool goOn = merge.Merge(plan, slot->scan, slot->failure);
      Advance(k);
      if (!goOn) break;
      auto now = std::chrono::steady_clock::now();
      if (now - lastPoint >= limits_.pumpInterval) {
        merge.ProgressPoint();
        lastPoint = now;
      }
    }
    StopWorkers();
  }

 private:
  struct Slot {
    FileScan scan;
    std::exception_ptr failure;
    size_t bytes = 0;  // memory held by the hits
  };

  static size_t HeldBytes(const FileScan& scan) {
    size_t bytes = 0;
    for (const FoundHit& h : scan.hits) {
      bytes += sizeof(FoundHit) + h.record.Text.capacity() + h.record.Line.size() +
               h.record.Range.size();
    }
    return bytes;
  }

  bool Cancelled() const {
    return stop_.load(std::memory_order_relaxed) || cancel_.load(std::memory_order_relaxed);
  }

  void Work() {
    ScanBuffers buffers(settings_);
    if (buffers.searcher) buffers.searcher->SetBlockSize(kWorkerBlockSize);
    for (;;) {
      size_t k;
      {
        std::unique_lock lock(mutex_);
        for (;;) {
          while (next_ < plans_.size() && plans_[next_].skip) ++next_;
          if (next_ >= plans_.size() || Cancelled()) return;
          // Read ahead while the hits held for the merge stay within the budget; the file the
          // merge needs next is always taken.
          if (heldBytes_ <= budget_ || next_ <= front_) break;
          ++idleWorkers_;
          wake_.wait_for(lock, std::chrono::milliseconds(50));
          --idleWorkers_;
        }
        k = next_++;
      }
      Slot slot;
      try {
        ScanFile(
            plans_[k], settings_, 0, buffers, slot.scan,
            [&](FoundHit&& hit) {
              slot.scan.hits.push_back(std::move(hit));
              return slot.scan.hits.size() >= limits_.hitCapPerFile ? HitAction::Cap
                                                                    : HitAction::GoOn;
            },
            nullptr, cancel_);
      } catch (...) {
        slot.failure = std::current_exception();
      }
      bool awaited;
      {
        std::lock_guard lock(mutex_);
        slot.bytes = HeldBytes(slot.scan);
        heldBytes_ += slot.bytes;
        results_[k] = std::move(slot);
        awaited = k == awaiting_;
      }
      if (awaited) done_.notify_one();
    }
  }

  // Waits for file k, with progress points. nullopt when the run was cancelled and file k
  // will not be read.
  std::optional<Slot> WaitFor(size_t k, std::chrono::steady_clock::time_point& lastPoint,
                              ScanMerge& merge) {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (results_[k]) {
        std::optional<Slot> slot = std::move(results_[k]);
        results_[k].reset();
        heldBytes_ -= slot->bytes;
        awaiting_ = kNone;
        return slot;
      }
      if (Cancelled() && k >= next_) return std::nullopt;
      awaiting_ = k;
      done_.wait_for(lock, std::chrono::milliseconds(5));
      auto now = std::chrono::steady_clock::now();
      if (now - lastPoint >= limits_.pumpInterval && !results_[k]) {
        lock.unlock();
        merge.ProgressPoint();
        lastPoint = std::chrono::steady_clock::now();
        lock.lock();
      }
    }
  }

  // The merge has taken file k: one more file may be read ahead.
  void Advance(size_t k) {
    bool idle;
    {
      std::lock_guard lock(mutex_);
      front_ = k + 1;
      idle = idleWorkers_ > 0;
    }
    if (idle) wake_.notify_one();
  }

  void StopWorkers() {
    stop_.store(true);
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }

  const std::vector<FileScanPlan>& plans_;
  const ScanSettings& settings_;
  const ParallelScanLimits limits_;
  const std::atomic<bool>& cancel_;

  std::mutex mutex_;
  std::condition_variable wake_;  // workers: the merge front moved, or stop
  std::condition_variable done_;  // merge: a result arrived
  std::vector<std::optional<Slot>> results_;  // guarded by mutex_
  size_t next_ = 0;                           // next file to take; guarded by mutex_
  size_t front_ = 0;                          // first file not merged; guarded by mutex_
  static constexpr size_t kNone = static_cast<size_t>(-1);
  size_t awaiting_ = kNone;  // the file the merge waits for; guarded by mutex_
  int idleWorkers_ = 0;      // workers waiting for the merge to catch up; guarded by mutex_
  size_t heldBytes_ = 0;     // memory of the hits waiting for the merge; guarded by mutex_
  size_t budget_;            // workers stop reading ahead while heldBytes_ exceeds it
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

}  // namespace

bool RunParallelScan(const std::vector<FileScanPlan>& plans, const ScanSettings& settings,
                     const ParallelScanLimits& limits, const std::atomic<bool>& cancel,
                     ScanMerge& merge) {
  ParallelRun run(plans, settings, limits, cancel);
  if (!run.StartWorkers()) return false;
  run.Run(merge);
  return true;
}

}  // namespace zk
