#include "engine/ParallelScan.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace zk {

namespace {

// Block size of the workers' reads: with many threads reading at once, blocks that stay in
// the core's own cache beat large ones (measured: 64 KiB about 20 % faster than 1 MiB at 15
// threads over a tree of 4,000 files).
constexpr size_t kWorkerBlockSize = 64u << 10;

class ParallelRun {
 public:
  ParallelRun(const std::vector<FileScanPlan>& plans, const ScanSettings& settings,
              const ParallelScanLimits& limits, const std::atomic<bool>& cancel)
      : plans_(plans),
        settings_(settings),
        limits_(limits),
        cancel_(cancel),
        // The result slots form a ring: a long run of small files holds no more than these.
        window_(std::clamp<size_t>(limits.readAheadFiles, 1, std::max<size_t>(plans.size(), 1))),
        slots_(new Slot[window_]) {}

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
      Slot* slot = WaitFor(k, lastPoint, merge);
      if (!slot) break;  // cancelled before this file was taken up
      heldBytes_.fetch_sub(slot->bytes, std::memory_order_seq_cst);
      bool goOn = merge.Merge(plan, slot->scan, slot->failure);
      slot->Clear();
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
  // The result of one file. A worker fills it while it holds the file's claim and the slot
  // is free (ready == 0), then sets ready; the merge takes it and clears it.
  struct Slot {
    FileScan scan;
    std::exception_ptr failure;
    size_t bytes = 0;  // memory held by the hits
    std::atomic<bool> ready{false};

    void Clear() {
      scan = FileScan();
      failure = nullptr;
      bytes = 0;
      ready.store(false, std::memory_order_relaxed);
    }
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

  // Claims the next file to read: not skipped, and with its slot free in the ring (waits
  // while the ring is full). False at the end of the files or when the run stops.
  bool Claim(size_t& claimed) {
    size_t k = next_.load(std::memory_order_seq_cst);
    for (;;) {
      if (k >= plans_.size()) return false;
      const bool skip = plans_[k].skip;  // skipped files need no slot
      if (!skip && k >= front_.load(std::memory_order_seq_cst) + window_) {
        if (!WaitForRoom(k)) return false;
        k = next_.load(std::memory_order_seq_cst);
        continue;
      }
      if (!next_.compare_exchange_weak(k, k + 1, std::memory_order_seq_cst)) continue;
      if (!skip) {
        claimed = k;
        return true;
      }
      ++k;
    }
  }

  bool WaitForRoom(size_t k) {
    std::unique_lock lock(mutex_);
    ++roomWaiters_;
    while (k >= front_.load(std::memory_order_seq_cst) + window_ && !stop_.load()) {
      room_.wait_for(lock, std::chrono::milliseconds(50));
    }
    --roomWaiters_;
    return !stop_.load();
  }

  // Waits while the hits held for the merge take more than the budget; the file the merge
  // needs next is always read. False when the run stops first.
  bool WaitForBudget(size_t k) {
    auto over = [&] {
      return heldBytes_.load(std::memory_order_seq_cst) > limits_.readAheadBytes &&
             k != front_.load(std::memory_order_seq_cst);
    };
    if (!over()) return true;
    std::unique_lock lock(mutex_);
    ++budgetWaiters_;
    while (over() && !stop_.load()) budget_.wait_for(lock, std::chrono::milliseconds(50));
    --budgetWaiters_;
    return !stop_.load();
  }

  void Work() {
    ScanBuffers buffers(settings_);
    if (buffers.searcher) buffers.searcher->SetBlockSize(kWorkerBlockSize);
    for (;;) {
      // A file once claimed is delivered (a cancel ends its reading at once), so that the
      // merge can wait for every claimed file.
      if (Cancelled()) return;
      size_t k = 0;
      if (!Claim(k) || !WaitForBudget(k)) return;
      Slot& slot = slots_[k % window_];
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
      slot.bytes = HeldBytes(slot.scan);
      heldBytes_.fetch_add(slot.bytes, std::memory_order_seq_cst);
      slot.ready.store(true, std::memory_order_seq_cst);
      if (awaiting_.load(std::memory_order_seq_cst) == k) {
        // The merge sleeps on this file: take the lock so that the wake cannot fall between
        // its test and its wait.
        { std::lock_guard lock(mutex_); }
        done_.notify_one();
      }
    }
  }

  // Waits for file k, with progress points. Null when the run was cancelled and file k
  // will not be read.
  Slot* WaitFor(size_t k, std::chrono::steady_clock::time_point& lastPoint, ScanMerge& merge) {
    Slot& slot = slots_[k % window_];
    // Most files are done by the time the merge comes to them; a short spin spares the sleep.
    for (int spin = 0; spin < 8; ++spin) {
      if (slot.ready.load(std::memory_order_acquire)) return &slot;
      std::this_thread::yield();
    }
    std::unique_lock lock(mutex_);
    for (;;) {
      awaiting_.store(k, std::memory_order_seq_cst);
      if (slot.ready.load(std::memory_order_seq_cst)) break;
      if (Cancelled() && k >= next_.load(std::memory_order_acquire)) {
        awaiting_.store(kNone);
        return nullptr;
      }
      done_.wait_for(lock, std::chrono::milliseconds(5));
      if (slot.ready.load(std::memory_order_acquire)) break;
      auto now = std::chrono::steady_clock::now();
      if (now - lastPoint >= limits_.pumpInterval) {
        awaiting_.store(kNone);
        lock.unlock();
        merge.ProgressPoint();
        lastPoint = std::chrono::steady_clock::now();
        lock.lock();
      }
    }
    awaiting_.store(kNone);
    return &slot;
  }

  // The merge has taken file k: one more slot is free, and its hits are no longer held.
  void Advance(size_t k) {
    front_.store(k + 1, std::memory_order_seq_cst);
    const bool room = roomWaiters_.load(std::memory_order_seq_cst) > 0;
    const bool budget = budgetWaiters_.load(std::memory_order_seq_cst) > 0;
    if (!room && !budget) return;
    { std::lock_guard lock(mutex_); }
    // One slot came free: one claim can go on.
    if (room) room_.notify_one();
    if (budget) budget_.notify_all();
  }

  void StopWorkers() {
    stop_.store(true);
    { std::lock_guard lock(mutex_); }
    room_.notify_all();
    budget_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }

  static constexpr size_t kNone = static_cast<size_t>(-1);

  const std::vector<FileScanPlan>& plans_;
  const ScanSettings& settings_;
  const ParallelScanLimits limits_;
  const std::atomic<bool>& cancel_;
  const size_t window_;              // slots in the ring
  std::unique_ptr<Slot[]> slots_;    // file k's result is slots_[k % window_]

  std::atomic<size_t> next_{0};      // the next file to claim
  std::atomic<size_t> front_{0};     // the first file not merged
  std::atomic<size_t> heldBytes_{0}; // memory of the hits waiting for the merge
  std::atomic<size_t> awaiting_{kNone};  // the file the merge sleeps on
  std::atomic<int> roomWaiters_{0};    // workers waiting for a free slot
  std::atomic<int> budgetWaiters_{0};  // workers waiting for the held hits to shrink
  std::atomic<bool> stop_{false};

  std::mutex mutex_;               // only for the sleeps below
  std::condition_variable room_;   // workers: a slot came free, or stop
  std::condition_variable budget_; // workers: held hits were taken, or stop
  std::condition_variable done_;   // merge: the file it waits for arrived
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
