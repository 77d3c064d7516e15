#include "engine/Extraction.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

#include "addressdata/AddressFile.h"
#include "base/Messages.h"
#include "engine/ExtractionScan.h"
#include "files/FileSystem.h"

namespace zk {

namespace {

constexpr const char* kMsgNoKeywords = "検索文字を入力してください。";
constexpr const char* kMsgNotFound = "見つかりませんでした";
constexpr const char* kMsgResourceError = "エラーが発生しました。(Resources)";

// Block size of the workers' reads: with many threads reading at once, blocks that stay in
// the core's own cache beat large ones (measured: 64 KiB about 20 % faster than 1 MiB at 15
// threads over a tree of 4,000 files).
constexpr size_t kWorkerBlockSize = 64u << 10;

// How much memory the hits found ahead of the merge may hold before workers wait.
constexpr size_t kReadAheadBudget = 32u << 20;

// A hit needs this many positions at most before the row limit stops the run, whatever the
// batching; a worker that has found this many hits in one file stops reading it.
constexpr size_t kHitCapPerFile = kExtractionRowLimit + 2 * AddressList::kGrowthStep;

bool IsResourceError(int error) { return error == EMFILE || error == ENFILE || error == ENOMEM; }

// The list side of a run: the hit and written counts, the pending buffer and the row limit.
// Used on the calling thread only.
class RunBook {
 public:
  RunBook(AddressList& list, const ExtractionRequest& request, ExtractionServices& services)
      : list_(list), request_(request), services_(services) {}

  int HitCount() const { return v_ - 2; }
  bool RowLimitPassed() const { return list_.Capacity() > kExtractionRowLimit; }
  bool Stopped() const { return stopped_; }
  bool StoppedByLimit() const { return stoppedByLimit_; }

  void ShowFound() { list_.SetStatusCell(FindProgressText(v_ - 2)); }

  // Starts a file that passed the extension checks.
  void BeginFile(const FileScanPlan& plan) {
    plan_ = &plan;
    fileStartV_ = v_;
    // Pending hits are written before records are stored directly, so that the two never
    // claim the same positions.
    if (plan.addressFile) WritePending();
    limitAtStart_ = RowLimitPassed();
  }
  // The line after which the run stops in this file whatever it holds (the row limit was
  // passed before the file began), or 0.
  long long CutLine() const { return limitAtStart_ ? 1 : 0; }

  // One hit of the current file, in line order. Returns true when the row limit stops the
  // run after this hit's line.
  bool Hit(FoundHit&& hit) {
    if (plan_->addressFile) {
      list_.Store(v_, std::move(hit.record));
      ++h_;
      ++v_;
    } else {
      hit.record.Path = plan_->path;
      hit.record.FileName = std::string(FileNamePart(plan_->path));
      pending_.push_back(std::move(hit.record));
      ++v_;
      if (pending_.size() > 50 || h_ < 20) WritePending();
    }
    return RowLimitPassed();
  }

  // Ends the current file. scan: how reading ended; stoppedAtCut: the run stops after a line
  // of this file (row limit). Shows the file's I/O message or writes its report line.
  void EndFile(const FileScan& scan, bool stoppedAtCut) {
    bool errorSeen = scan.error != 0 && !stoppedAtCut;
    if (errorSeen) {
      services_.Messages.Message(IsResourceError(scan.error) ? kMsgResourceError : kMsgIoError);
      return;
    }
    if (!plan_->addressFile) WritePending();
    if (request_.Report) {
      services_.Report.ReportLine(plan_->path + "\t( " + std::to_string(v_ - fileStartV_) + " )");
    }
    if (stoppedAtCut) {
      stopped_ = true;
      stoppedByLimit_ = true;
      services_.State.CancelRequested.store(true);
    } else if (scan.cancelled) {
      stopped_ = true;
    }
  }

  // Replays a file read by a worker, as the sequential run would have taken it. Only for
  // files begun below the row limit (CutLine() == 0).
  void ReplayFile(FileScan& scan) {
    bool stoppedAtCut = ReplayHits(scan);
    // A worker stops at kHitCapPerFile hits, more than the row limit lets in.
    if (scan.capped && !stoppedAtCut) stoppedAtCut = true;
    EndFile(scan, stoppedAtCut);
  }

  // Replays the hits a worker found before an error left the file. True when the row limit
  // stopped the run before the failing line (the file then ends as usual); false when the
  // error is the run's, as it would have been on one thread.
  bool ReplayBeforeFailure(FileScan& scan) {
    if (!ReplayHits(scan)) return false;
    EndFile(scan, true);
    return true;
  }

  // True when the row limit stopped the run after one of the hits.
  bool ReplayHits(FileScan& scan) {
    for (FoundHit& hit : scan.hits) {
      if (Hit(std::move(hit))) return true;
    }
    return false;
  }

  // Writes the pending hits to the list from position h.
  void WritePending() {
    for (AddressRecord& record : pending_) {
      list_.Store(h_, std::move(record));
      ++h_;
    }
    pending_.clear();
  }

  int Written() const { return h_; }

 private:
  AddressList& list_;
  const ExtractionRequest& request_;
  ExtractionServices& services_;
  int v_ = 2;  // position of the next hit
  int h_ = 2;  // next position to be written from the pending buffer
  std::vector<AddressRecord> pending_;
  const FileScanPlan* plan_ = nullptr;
  int fileStartV_ = 2;
  bool limitAtStart_ = false;
  bool stopped_ = false;
  bool stoppedByLimit_ = false;
};

int NormalizeSpeed(int speed) { return speed == 1000 || speed == 20 ? speed : 200; }

int ClampCount(int n) { return std::clamp(n, 0, 99); }

// Plans every target: which are skipped and how the others are read.
std::vector<FileScanPlan> PlanFiles(const std::vector<std::string>& targets,
                                    std::string_view filterMask) {
  std::vector<std::string> extensions = RunExtensionList(filterMask);
  std::vector<FileScanPlan> plans;
  plans.reserve(targets.size());
  for (const std::string& path : targets) {
    FileScanPlan plan;
    plan.path = path;
    plan.skip = !PassesExtensionCheck(path, extensions, filterMask);
    plan.addressFile = RunFileExtension(path) == ".zkr";
    plans.push_back(std::move(plan));
  }
  return plans;
}

// Reads one file on the calling thread, handing each hit to the book as it is found.
void ScanHere(const FileScanPlan& plan, const ScanSettings& settings, ScanBuffers& buffers,
              RunBook& book, ExtractionServices& services) {
  FileScan scan;
  bool stoppedAtCut = false;
  long long cut = book.CutLine();
  ScanFile(
      plan, settings, cut, buffers, scan,
      [&](FoundHit&& hit) {
        if (!book.Hit(std::move(hit))) return HitAction::GoOn;
        stoppedAtCut = true;
        return HitAction::StopAfterLine;
      },
      [&] {
        book.ShowFound();
        services.Progress.Pump();
      },
      services.State.CancelRequested);
  if (cut != 0 && scan.linesRead >= cut) stoppedAtCut = true;
  book.EndFile(scan, stoppedAtCut);
}

// Reads and matches the files on worker threads; the calling thread merges the results in
// target order and keeps the progress sink going.
class ParallelRun {
 public:
  ParallelRun(const std::vector<FileScanPlan>& plans, const ScanSettings& settings, int workers,
              RunBook& book, ExtractionServices& services, int pumpMillis)
      : plans_(plans),
        settings_(settings),
        workers_(workers),
        book_(book),
        services_(services),
        pumpInterval_(pumpMillis),
        here_(settings),
        results_(plans.size()),
        budget_(kReadAheadBudget) {}

  ~ParallelRun() { StopWorkers(); }

  // Starts the workers; false when not even one could be started (the caller then reads
  // the files on its own thread). Goes on with fewer workers when only some could start.
  bool StartWorkers() {
    for (int i = 0; i < workers_; ++i) {
      try {
        threads_.emplace_back([this] { Work(); });
      } catch (const std::system_error&) {
        break;
      }
    }
    return !threads_.empty();
  }

  // The caller has had its first progress point before the workers started.
  void Run() {
    auto lastPump = std::chrono::steady_clock::now();
    for (size_t k = 0; k < plans_.size(); ++k) {
      const FileScanPlan& plan = plans_[k];
      services_.State.SetCurrentSearchFile(plan.path);
      if (plan.skip) {
        Advance(k);
        continue;
      }
      std::optional<Slot> slot = WaitFor(k, lastPump);
      if (!slot) break;  // cancelled before this file was taken up
      services_.Progress.StatusLine(kStatusSearching + plan.path);
      book_.BeginFile(plan);
      if (book_.CutLine() != 0) {
        // Past the row limit only this file's first line counts: read it here.
        ScanHere(plan, settings_, here_, book_, services_);
      } else {
        if (!slot->failure) {
          book_.ReplayFile(slot->scan);
        } else if (!book_.ReplayBeforeFailure(slot->scan)) {
          std::rethrow_exception(slot->failure);
        }
      }
      Advance(k);
      if (book_.Stopped()) break;
      auto now = std::chrono::steady_clock::now();
      if (now - lastPump >= pumpInterval_) {
        book_.ShowFound();
        services_.Progress.Pump();
        lastPump = now;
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
    return stop_.load(std::memory_order_relaxed) ||
           services_.State.CancelRequested.load(std::memory_order_relaxed);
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
              return slot.scan.hits.size() >= kHitCapPerFile ? HitAction::Cap : HitAction::GoOn;
            },
            nullptr, services_.State.CancelRequested);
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

  // Waits for file k, pumping the progress sink. nullopt when the run was cancelled and
  // file k will not be read.
  std::optional<Slot> WaitFor(size_t k, std::chrono::steady_clock::time_point& lastPump) {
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
      if (now - lastPump >= pumpInterval_ && !results_[k]) {
        lock.unlock();
        book_.ShowFound();
        services_.Progress.Pump();
        lastPump = std::chrono::steady_clock::now();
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
  int workers_;
  RunBook& book_;
  ExtractionServices& services_;
  std::chrono::milliseconds pumpInterval_;
  ScanBuffers here_;  // for files read on the calling thread

  std::mutex mutex_;
  std::condition_variable wake_;  // workers: the merge front moved, or stop
  std::condition_variable done_;  // merge: a result arrived
  std::vector<std::optional<Slot>> results_;  // guarded by mutex_
  size_t next_ = 0;                           // next file to take; guarded by mutex_
  size_t front_ = 0;                          // first file not merged; guarded by mutex_
  static constexpr size_t kNone = static_cast<size_t>(-1);
  size_t awaiting_ = kNone;   // the file the merge waits for; guarded by mutex_
  int idleWorkers_ = 0;       // workers waiting for the merge to catch up; guarded by mutex_
  size_t heldBytes_ = 0;  // memory of the hits waiting for the merge; guarded by mutex_
  size_t budget_;          // workers stop reading ahead while heldBytes_ exceeds it
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

void SequentialRun(const std::vector<FileScanPlan>& plans, const ScanSettings& settings,
                   RunBook& book, ExtractionServices& services) {
  ScanBuffers buffers(settings);
  for (const FileScanPlan& plan : plans) {
    if (services.State.CancelRequested.load()) break;
    services.State.SetCurrentSearchFile(plan.path);
    if (plan.skip) continue;
    services.Progress.StatusLine(kStatusSearching + plan.path);
    book.BeginFile(plan);
    ScanHere(plan, settings, buffers, book, services);
    if (book.Stopped()) break;
  }
}

}  // namespace

bool KeywordHistory::Contains(std::string_view keyword) const {
  std::string folded = FoldCase(keyword);
  return std::any_of(entries_.begin(), entries_.end(),
                     [&](const std::string& e) { return FoldCase(e) == folded; });
}

void KeywordHistory::Insert(const std::string& keyword) {
  if (!Contains(keyword)) entries_.insert(entries_.begin(), keyword);
}

void KeywordHistory::Trim() {
  if (entries_.size() > kMaxEntries) entries_.resize(kMaxEntries);
}

int SpeedIntervalFromLabel(std::string_view label) {
  if (label == "Max") return 1000;
  if (label == "min") return 20;
  return 200;
}

std::vector<std::string> RunExtensionList(std::string_view filterMask) {
  std::vector<std::string> list;
  if (filterMask == "*.*") return list;
  std::string mask = LowerAscii(filterMask);
  for (size_t i = 0; i < mask.size(); ++i) {
    if (mask[i] != '.') continue;
    std::string piece = mask.substr(i, 4);
    size_t cut = piece.find_first_of(";|");
    if (cut != std::string::npos) piece.resize(cut);
    list.push_back(piece);
  }
  return list;
}

std::string RunFileExtension(std::string_view path) {
  std::string ext = LowerAscii(FileExtension(FileNamePart(path)));
  if (ext.size() > 5) ext.resize(5);
  return ext;
}

bool PassesExtensionCheck(std::string_view path, const std::vector<std::string>& extensions,
                          std::string_view filterMask) {
  static constexpr std::string_view kNeverRead[] = {".exe", ".sys", ".drv", ".com", ".dll", ".bin"};
  std::string ext = RunFileExtension(path);
  if (std::find(std::begin(kNeverRead), std::end(kNeverRead), ext) != std::end(kNeverRead)) return false;
  if (filterMask == "*.*") return true;
  return std::find(extensions.begin(), extensions.end(), ext) != extensions.end();
}

ExtractionOutcome RunExtraction(const ExtractionRequest& request, AddressList& list,
                                ExtractionServices& services) {
  ExtractionOutcome outcome;
  if (request.Report) services.Report.ReportLine("");
  list.SetCurrentAddressFile("");
  int speed = NormalizeSpeed(request.SpeedInterval);
  const std::vector<std::string> targets = request.Targets.TargetFiles;

  list.SetStatusCell("");
  services.State.CancelRequested.store(false);
  services.Progress.ShowBox(kMsgExtracting, true);

  list.ResetToEmpty();
  list.Store(1, MakeTitleRecord());

  SearchOptions options = request.Options;
  options.Keywords.clear();
  KeywordHistory& history = services.Histories.For(options.Mode);
  for (const std::string& line : request.KeywordBox) {
    if (line.empty()) continue;
    options.Keywords.push_back(line);
    history.Insert(line);
  }
  history.Trim();
  if (options.Keywords.empty()) {
    services.Progress.HideBox();
    services.Messages.Message(kMsgNoKeywords);
    outcome.Status = ExtractionStatus::NoKeywords;
    return outcome;
  }

  ScanSettings settings;
  settings.options = options;
  settings.prepared = PrepareKeywords(options);
  settings.before = ClampCount(request.Before);
  settings.after = ClampCount(request.After);
  settings.speed = speed;
  if (!request.PlainLineLoop) settings.searcher.emplace(options);

  std::vector<FileScanPlan> plans = PlanFiles(targets, request.Targets.FilterMask);
  RunBook book(list, request, services);
  int jobs = request.Jobs > 0 ? request.Jobs
                              : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  size_t searched = static_cast<size_t>(
      std::count_if(plans.begin(), plans.end(), [](const FileScanPlan& p) { return !p.skip; }));
  int workers = static_cast<int>(std::min<size_t>(static_cast<size_t>(jobs), searched));

  try {
    if (workers <= 1) {
      SequentialRun(plans, settings, book, services);
    } else {
      int pumpMillis = speed == 1000 ? 100 : speed == 20 ? 10 : 40;
      ParallelRun run(plans, settings, workers, book, services, pumpMillis);
      // One progress point before the workers start, so that the box is painted even when
      // the run is short and a cancel seen there reads nothing.
      services.Progress.Pump();
      if (run.StartWorkers())
        run.Run();
      else
        SequentialRun(plans, settings, book, services);
    }
  } catch (...) {
    // Whatever was found stays in the list, without blank positions.
    book.WritePending();
    list.TrimToCount(book.Written() - 1);
    throw;
  }

  services.Progress.HideBox();
  // Hits left pending by a file that failed to read are written too.
  book.WritePending();
  list.TrimToCount(book.Written() - 1);
  outcome.Hits = book.HitCount();
  outcome.RowLimitReached = book.StoppedByLimit();
  outcome.Cancelled = services.State.CancelRequested.load();
  if (outcome.Hits == 0) {
    list.ResetToEmpty();
    services.Messages.Message(kMsgNotFound);
    services.State.SetCurrentSearchFile("");
    outcome.Status = ExtractionStatus::NotFound;
    return outcome;
  }
  list.SetStatusCell(FoundCountText(outcome.Hits));
  services.State.SetCurrentSearchFile("");
  // The first hit is selected unless the user moved elsewhere during the run.
  if (list.Current() == 1) list.SetCurrent(2);
  outcome.ShowFirstHitContext = list.Current() == 2;
  outcome.Status = ExtractionStatus::Found;
  return outcome;
}

ExtractionOutcome StartExtraction(ExtractionRequest& request, AddressList& list,
                                  ExtractionServices& services) {
  ExtractionOutcome refused;
  std::optional<RunState::Guard> guard = services.State.Begin();
  if (!guard) return refused;

  if (request.Targets.Entries.empty()) {
    services.Messages.Message(kMsgNoTargetsChosen);
    return refused;
  }
  if (request.KeywordBox.empty()) {
    services.Messages.Message(kMsgTypeKeywords);
    return refused;
  }
  if (request.Targets.FilterMask.empty()) return refused;
  services.State.SetCurrentOperation(kOperationExtract);
  if (request.Targets.FileMode == FileMode::F) {
    request.Targets.TargetFiles = request.Targets.Entries;
  } else {
    try {
      ResolveTargets(request.Targets);
    } catch (const std::bad_alloc&) {
      services.Messages.Message(kMsgOutOfMemory);
      return refused;
    }
  }
  if (request.Targets.TargetFiles.empty()) {
    services.Messages.Message(kMsgNoTargetFiles);
    return refused;
  }

  ExtractionOutcome outcome;
  try {
    outcome = RunExtraction(request, list, services);
  } catch (...) {
    services.State.SetCurrentSearchFile("");
    services.Progress.HideBox();
    services.Messages.Message(kMsgCannotGoOn);
    outcome.Status = ExtractionStatus::Failed;
  }
  services.State.SetCurrentSearchFile("");
  return outcome;
}

}  // namespace zk
