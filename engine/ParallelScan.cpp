#include "engine/ParallelScan.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include <pthread.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "files/FileSystem.h"
#include "files/Targets.h"

namespace zk {

namespace {

// Block size of the workers' reads: with many threads reading at once, blocks that stay in
// the core's own cache beat large ones (measured: 64 KiB about 20 % faster than 1 MiB at 15
// threads over a tree of 4,000 files).
constexpr size_t kWorkerBlockSize = 64u << 10;

// glibc gives each thread an arena that it grows a page at a time (an mprotect each) and
// trims with madvise; both take the address-space lock for writing, so that the other
// threads' page faults wait, and the trim also interrupts every core the process runs on.
// With the hits of many files allocated on many threads, those waits left a third of a
// 15-thread run idle. Arenas are made with room to grow and trimmed only when much is free.
void PrepareAllocatorForThreads() {
#ifdef __GLIBC__
  static std::once_flag once;
  std::call_once(once, [] {
    mallopt(M_TOP_PAD, 16 << 20);
    // A long-lived window keeps at most this much free memory at the top of each arena.
    mallopt(M_TRIM_THRESHOLD, 16 << 20);
    // Fixing the trim threshold also fixes glibc's mmap threshold at 128 KiB: keep blocks of
    // a few MiB (long lines, read-backs) in the arenas rather than a map and unmap each.
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
  });
#endif
}

// Memory held by the hits of a file read ahead of the merge.
size_t HeldBytes(const FileScan& scan) {
  size_t bytes = 0;
  for (const FoundHit& h : scan.hits) {
    bytes += sizeof(FoundHit) + h.record.Text.capacity() + h.record.Line.size() +
             h.record.Range.size();
  }
  return bytes;
}

// Reads one file on a worker, keeping its hits up to the cap; a failure is kept for the merge.
void ScanForMerge(const FileScanPlan& plan, const ScanSettings& settings, size_t hitCap,
                  ScanBuffers& buffers, FileScan& scan, std::exception_ptr& failure,
                  const std::atomic<bool>& cancel) {
  try {
    ScanFile(
        plan, settings, 0, buffers, scan,
        [&](FoundHit&& hit) {
          scan.hits.push_back(std::move(hit));
          return scan.hits.size() >= hitCap ? HitAction::Cap : HitAction::GoOn;
        },
        nullptr, cancel);
  } catch (...) {
    failure = std::current_exception();
  }
}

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
    PrepareAllocatorForThreads();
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
    pthread_setname_np(pthread_self(), "zk-read");
    ScanBuffers buffers(settings_);
    if (buffers.searcher) buffers.searcher->SetBlockSize(kWorkerBlockSize);
    for (;;) {
      // A file once claimed is delivered (a cancel ends its reading at once), so that the
      // merge can wait for every claimed file.
      if (Cancelled()) return;
      size_t k = 0;
      if (!Claim(k) || !WaitForBudget(k)) return;
      Slot& slot = slots_[k % window_];
      ScanForMerge(plans_[k], settings_, limits_.hitCapPerFile, buffers, slot.scan, slot.failure,
                   cancel_);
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

namespace zk {

struct WalkingScan::State {
  static constexpr size_t kClaimBatch = 4;
  struct Job {
    FileScanPlan plan;
    FileScan scan;
    std::exception_ptr failure;
    size_t bytes = 0;      // memory held by its hits
    bool claimed = false;  // guarded by mutex
    // Set once scan, failure and bytes are final.
    std::atomic<bool> ready{false};
  };
  struct Node;
  struct Entry {
    Job* job = nullptr;    // a file, or
    Node* child = nullptr; // a sub-folder group
  };
  // A folder group. The thread that reads it fills jobs, children and entries before it
  // sets `read` under the mutex; they are fixed from then on.
  struct Node {
    std::vector<std::string> folders;
    std::unique_ptr<Job[]> jobs;
    std::vector<std::unique_ptr<Node>> children;
    std::vector<Entry> entries;  // in target order
    bool read = false;           // guarded by mutex
  };

  State(const std::string& root, std::string_view mask, PlanFile planFile, int threadCount)
      : rootFolder(root), extensions(MaskExtensions(mask)), plan(std::move(planFile)),
        threads(std::max(threadCount, 1)) {}

  ~State() { Stop(); }

  bool Start() {
    {
      std::lock_guard lock(mutex);
      if (!rootFolder.empty()) rootGroup.folders.push_back(AddTrailingBackslash(rootFolder));
      toRead.push_back(&rootGroup);
      cursor.emplace_back(&rootGroup, 0);
    }
    // The threads start one another, two each, so that all run after a few creations'
    // time (one creation can take a millisecond on a busy machine) and the caller goes on
    // building the search meanwhile.
    PrepareAllocatorForThreads();
    toStart.store(threads - 1);
    try {
      spawner = std::thread([this] { Branch(); });
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  }

  // Starts up to two more threads, works, and joins them.
  void Branch() {
    pthread_setname_np(pthread_self(), "zk-walk");
    std::thread started[2];
    int n = 0;
    while (n < 2 && toStart.fetch_sub(1) > 0) {
      try {
        started[n] = std::thread([this] { Branch(); });
        ++n;
      } catch (const std::system_error&) {
        toStart.store(0);  // fewer threads; those running do the work
      }
    }
    Work();
    for (int i = 0; i < n; ++i) started[i].join();
  }

  void Stop() {
    {
      std::lock_guard lock(mutex);
      stop = true;
    }
    work.notify_all();
    if (spawner.joinable()) spawner.join();
  }

  bool WorthThreads(std::vector<std::string>& targets) {
    std::unique_lock lock(mutex);
    mergeWaits = true;
    mergeWake.wait(lock, [&] { return failure || found.size() >= 2 || walkDone; });
    mergeWaits = false;
    if (failure) std::rethrow_exception(failure);
    if (found.size() >= 2) return true;
    for (const Job* job : order) targets.push_back(job->plan.path);
    return false;
  }

  bool Cancelled() const { return cancel && cancel->load(std::memory_order_relaxed); }

  void Work() {
    std::optional<ScanBuffers> buffers;
    std::unique_lock lock(mutex);
    for (;;) {
      if (stop) return;
      const bool cancelled = Cancelled();
      if (!toRead.empty() && !cancelled) {
        Node* node = toRead.back();
        toRead.pop_back();
        lock.unlock();
        try {
          Fill(*node);
          lock.lock();
          Attach(*node);
        } catch (...) {
          if (!lock.owns_lock()) lock.lock();
          if (!failure) failure = std::current_exception();
          stop = true;
          work.notify_all();
          mergeWake.notify_all();
          return;
        }
        continue;
      }
      if (settings && !cancelled) {
        Job* claimed[kClaimBatch];
        if (const size_t n = Claim(claimed)) {
          lock.unlock();
          for (size_t i = 0; i < n; ++i) Read(*claimed[i], buffers);
          lock.lock();
          continue;
        }
      }
      // Nothing is left to read or ever will be: leave now, so that the threads' ends overlap
      // the last files instead of following the merge.
      if (settings && (cancelled || (walkDone && orderClaim == order.size() &&
                                     foundClaim == found.size())))
        return;
      ++idle;
      work.wait(lock);
      --idle;
    }
  }

  // Reads a claimed file (outside the lock) and hands it to the merge.
  void Read(Job& job, std::optional<ScanBuffers>& buffers) {
    try {
      if (!buffers) {
        buffers.emplace(*settings);
        if (buffers->searcher) buffers->searcher->SetBlockSize(kWorkerBlockSize);
      }
      ScanForMerge(job.plan, *settings, hitCap, *buffers, job.scan, job.failure, *cancel);
    } catch (...) {
      job.failure = std::current_exception();
    }
    job.bytes = HeldBytes(job.scan);
    held.fetch_add(job.bytes, std::memory_order_relaxed);
    // The merge sets `awaited` and then tests `ready`, both under the lock: one of the two
    // sees the other, and the wake cannot fall between its test and its wait.
    job.ready.store(true, std::memory_order_seq_cst);
    if (awaited.load(std::memory_order_seq_cst) == &job) {
      { std::lock_guard lock(mutex); }
      mergeWake.notify_one();
    }
  }

  // Reads a group (outside the lock) and makes its jobs and sub-groups.
  void Fill(Node& node) {
    std::vector<OrderedEntry> read = ReadFolderGroup(node.folders, extensions);
    const size_t files = static_cast<size_t>(std::count_if(
        read.begin(), read.end(), [](const OrderedEntry& e) { return e.folders.empty(); }));
    node.jobs = std::make_unique<Job[]>(files);
    node.children.reserve(read.size() - files);
    node.entries.reserve(read.size());
    size_t j = 0;
    for (OrderedEntry& e : read) {
      Entry entry;
      if (e.folders.empty()) {
        entry.job = &node.jobs[j++];
        entry.job->plan = plan(std::move(e.file));
      } else {
        node.children.push_back(std::make_unique<Node>());
        entry.child = node.children.back().get();
        entry.child->folders = std::move(e.folders);
      }
      node.entries.push_back(entry);
    }
  }

  // Puts a filled group in place (under the lock) and moves the target order on.
  void Attach(Node& node) {
    size_t newFiles = 0, newFolders = 0;
    for (const Entry& e : node.entries) {
      if (e.job && !e.job->plan.skip) {
        found.push_back(e.job);
        ++newFiles;
      }
    }
    // The group first in order is read first: it holds the next files the merge needs.
    for (auto it = node.entries.rbegin(); it != node.entries.rend(); ++it) {
      if (it->child) {
        toRead.push_back(it->child);
        ++newFolders;
      }
    }
    node.read = true;
    while (!cursor.empty()) {
      auto& [at, i] = cursor.back();
      if (!at->read) break;
      if (i == at->entries.size()) {
        cursor.pop_back();
        continue;
      }
      const Entry next = at->entries[i++];
      if (next.job) {
        order.push_back(next.job);
      } else {
        cursor.emplace_back(next.child, 0);
      }
    }
    if (cursor.empty()) walkDone = true;
    if (mergeWaits) mergeWake.notify_all();
    // Wake no more workers than there is new work for: before Run only folders are.
    if (idle > 0) {
      if (settings && newFiles > 0) {
        work.notify_all();
      } else {
        for (size_t i = 0; i < newFolders && i < static_cast<size_t>(idle); ++i) work.notify_one();
      }
    }
  }

  // The next file to read (under the lock): over the budget only the one the merge needs
  // next, else the first unclaimed in target order, else the first found.
  // Claims up to kClaimBatch files (under the lock) and gives their count. Several at once
  // while many are left, so that a thread takes the lock less often than once a file.
  size_t Claim(Job* (&out)[kClaimBatch]) {
    auto take = [](Job* job) {
      if (job->claimed || job->plan.skip) return false;
      job->claimed = true;
      return true;
    };
    if (held.load(std::memory_order_relaxed) > budget) {
      const size_t front = mergeFront.load(std::memory_order_relaxed);
      if (front < order.size() && take(order[front])) {
        out[0] = order[front];
        return 1;
      }
      return 0;
    }
    const size_t left = (order.size() - orderClaim) + (found.size() - foundClaim);
    const size_t want =
        std::clamp<size_t>(left / (2 * static_cast<size_t>(threads)), 1, kClaimBatch);
    size_t n = 0;
    while (n < want && orderClaim < order.size()) {
      Job* job = order[orderClaim++];
      if (take(job)) out[n++] = job;
    }
    while (n < want && foundClaim < found.size()) {
      Job* job = found[foundClaim++];
      if (take(job)) out[n++] = job;
    }
    return n;
  }

  // The merge sleeps a little (under the lock), with a progress point when one is due.
  void Nap(std::unique_lock<std::mutex>& lock, std::chrono::steady_clock::time_point& lastPoint,
           const ParallelScanLimits& limits, ScanMerge& merge) {
    mergeWaits = true;
    mergeWake.wait_for(lock, std::min<std::chrono::milliseconds>(limits.pumpInterval,
                                                                std::chrono::milliseconds(5)));
    mergeWaits = false;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastPoint >= limits.pumpInterval) {
      lock.unlock();
      merge.ProgressPoint();
      lastPoint = std::chrono::steady_clock::now();
      lock.lock();
    }
  }

  void Run(const ScanSettings& runSettings, const ParallelScanLimits& limits,
           const std::atomic<bool>& runCancel, ScanMerge& merge) {
    {
      std::lock_guard lock(mutex);
      settings = &runSettings;
      cancel = &runCancel;
      hitCap = limits.hitCapPerFile;
      budget = limits.readAheadBytes;
    }
    work.notify_all();
    auto lastPoint = std::chrono::steady_clock::now();
    // The order known so far is taken in batches, so that the merge seldom takes the lock
    // the workers claim under.
    std::vector<Job*> batch;
    size_t next = 0;
    for (size_t k = 0;; ++k) {
      mergeFront.store(k, std::memory_order_relaxed);
      if (next == batch.size()) {
        batch.clear();
        next = 0;
        std::unique_lock lock(mutex);
        // Workers held back by the budget may take the file the merge needs now.
        if (held.load(std::memory_order_relaxed) > budget && idle > 0) work.notify_all();
        for (;;) {
          if (failure) std::rethrow_exception(failure);
          if (k < order.size()) {
            batch.assign(order.begin() + static_cast<std::ptrdiff_t>(k), order.end());
            break;
          }
          if (walkDone || Cancelled()) break;
          Nap(lock, lastPoint, limits, merge);
        }
        if (batch.empty()) break;
      }
      Job* job = batch[next++];
      merge.FileTakenUp(job->plan);
      if (job->plan.skip) {
        std::string().swap(job->plan.path);
        continue;
      }
      if (!job->ready.load(std::memory_order_acquire)) {
        std::unique_lock lock(mutex);
        awaited.store(job, std::memory_order_seq_cst);
        while (!job->ready.load(std::memory_order_seq_cst)) {
          // A claimed file is always delivered; one not claimed is not read after a cancel.
          if (!job->claimed && Cancelled()) break;
          if (failure) break;
          // Workers held back by the budget take the file the merge needs.
          if (!job->claimed && idle > 0) work.notify_all();
          Nap(lock, lastPoint, limits, merge);
        }
        awaited.store(nullptr, std::memory_order_relaxed);
        if (!job->ready.load(std::memory_order_acquire)) {
          if (failure) std::rethrow_exception(failure);
          break;
        }
      }
      const size_t before = held.fetch_sub(job->bytes, std::memory_order_relaxed);
      if (before > budget && before - job->bytes <= budget) {
        // Workers held back by the budget may go on.
        std::lock_guard lock(mutex);
        if (idle > 0) work.notify_all();
      }
      const bool goOn = merge.Merge(job->plan, job->scan, job->failure);
      // Given back while the workers still read: freed all at the end they cost the run's tail.
      job->scan = FileScan();
      job->failure = nullptr;
      std::string().swap(job->plan.path);
      if (!goOn) break;
      const auto now = std::chrono::steady_clock::now();
      if (now - lastPoint >= limits.pumpInterval) {
        merge.ProgressPoint();
        lastPoint = now;
      }
    }
    Stop();
  }

  const std::string rootFolder;
  const std::vector<std::string> extensions;
  const PlanFile plan;
  const int threads;

  std::mutex mutex;
  std::condition_variable work;       // workers: folders or files to read, or stop
  std::condition_variable mergeWake;  // the merge: order grew, its file is ready, or failure
  Node rootGroup;                     // the chosen folder; it owns the groups below
  std::vector<Node*> toRead;          // groups not yet read, the next to read last
  std::vector<std::pair<Node*, size_t>> cursor;  // where the target order stands in the tree
  std::vector<Job*> order;            // files in target order, as far as known
  std::vector<Job*> found;            // files to read in the order found
  size_t orderClaim = 0;              // order[] before this is claimed or skipped
  size_t foundClaim = 0;              // found[] before this is claimed
  std::atomic<size_t> mergeFront{0};  // the order index the merge needs next
  std::atomic<size_t> held{0};        // bytes of the hits waiting for the merge
  size_t hitCap = SIZE_MAX;
  size_t budget = SIZE_MAX;
  bool walkDone = false;
  bool stop = false;
  bool mergeWaits = false;
  int idle = 0;
  std::atomic<Job*> awaited{nullptr};  // the file the merge sleeps on
  std::exception_ptr failure;         // a failure of the walk
  const ScanSettings* settings = nullptr;  // set by Run: files are read from then on
  const std::atomic<bool>* cancel = nullptr;
  std::thread spawner;         // the first thread; each joins those it started
  std::atomic<int> toStart{0};  // threads still to start
};

WalkingScan::WalkingScan(const std::string& root, std::string_view mask, PlanFile plan, int threads)
    : state_(std::make_unique<State>(root, mask, std::move(plan), threads)) {}

WalkingScan::~WalkingScan() = default;

bool WalkingScan::Start() { return state_->Start(); }

bool WalkingScan::WorthThreads(std::vector<std::string>& targets) {
  return state_->WorthThreads(targets);
}

void WalkingScan::Run(const ScanSettings& settings, const ParallelScanLimits& limits,
                      const std::atomic<bool>& cancel, ScanMerge& merge) {
  state_->Run(settings, limits, cancel, merge);
}

}  // namespace zk
