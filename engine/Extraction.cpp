#include "engine/Extraction.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <thread>

#include "addressdata/AddressFile.h"
#include "base/Messages.h"
#include "engine/ExtensionRules.h"
#include "engine/ExtractionScan.h"
#include "engine/ParallelScan.h"
#include "engine/TargetRunScope.h"
#include "files/FileSystem.h"

namespace zk {

namespace {

constexpr const char* kMsgNoKeywords = "検索文字を入力してください。";
constexpr const char* kMsgNotFound = "見つかりませんでした";
constexpr const char* kMsgOutputIsTarget = "出力ファイルが抽出するファイルと同じです。書き出しません。\n";
constexpr const char* kMsgResourceError = "エラーが発生しました。(Resources)";
constexpr const char* kMsgUnstorablePath =
    "ファイル名に改行、TAB または 0x1A が含まれているため、このファイルは検索しません。\n";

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
      // The path says which file it was: a run over many files gives no other clue.
      services_.Messages.Message(
          std::string(IsResourceError(scan.error) ? kMsgResourceError : kMsgIoError) + "\n" +
          plan_->path);
      return;
    }
    if (!plan_->addressFile) WritePending();
    TellFinal();
    if (request_.Report) {
      std::string line = plan_->path + "\t( " + std::to_string(v_ - fileStartV_) + " )";
      // A file not read as CP932 says so after its count.
      if (scan.encoding != TextEncoding::Cp932) (line += '\t') += EncodingName(scan.encoding);
      services_.Report.ReportLine(line);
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

  // Records before h_ are final: later hits go after them.
  void TellFinal() {
    if (request_.RecordsFinal && h_ - 1 > told_) {
      told_ = h_ - 1;
      request_.RecordsFinal(list_, told_);
    }
  }

  int Written() const { return h_; }

 private:
  AddressList& list_;
  const ExtractionRequest& request_;
  ExtractionServices& services_;
  int v_ = 2;  // position of the next hit
  int h_ = 2;  // next position to be written from the pending buffer
  int told_ = 0;  // RecordsFinal was last called with this count
  std::vector<AddressRecord> pending_;
  const FileScanPlan* plan_ = nullptr;
  int fileStartV_ = 2;
  bool limitAtStart_ = false;
  bool stopped_ = false;
  bool stoppedByLimit_ = false;
};

// Threads of a run: 0 asks for the machine's hardware threads.
int JobCount(const ExtractionRequest& request) {
  return request.Jobs > 0 ? request.Jobs
                          : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

int NormalizeSpeed(int speed) { return speed == 1000 || speed == 20 ? speed : 200; }

int ClampCount(int n) { return std::clamp(n, 0, 99); }

// Plans one target: whether it is skipped and how it is read.
FileScanPlan PlanFile(std::string path, const std::vector<std::string>& extensions,
                      std::string_view filterMask) {
  FileScanPlan plan;
  plan.path = std::move(path);
  plan.skip = !PassesExtensionCheck(plan.path, extensions, filterMask);
  plan.addressFile = RunFileExtension(plan.path) == ".zkr";
  // Its hits would carry the path into the list, and a saved list would come back out of
  // step. An address data file's hits carry the paths it holds, not its own.
  plan.unstorable = !plan.skip && !plan.addressFile && !IsStorablePath(plan.path);
  if (plan.unstorable) plan.skip = true;
  return plan;
}

std::vector<FileScanPlan> PlanFiles(const std::vector<std::string>& targets,
                                    std::string_view filterMask) {
  const std::vector<std::string> extensions = RunExtensionList(filterMask);
  std::vector<FileScanPlan> plans;
  plans.reserve(targets.size());
  for (const std::string& path : targets) plans.push_back(PlanFile(path, extensions, filterMask));
  return plans;
}

// A D+ run over one folder on several threads walks and reads at once; the output check
// needs every target before the first read, so a run writing a file walks first.
std::unique_ptr<WalkingScan> StartWalkingScan(const ExtractionRequest& request) {
  const TargetList& t = request.Targets;
  if (t.FileMode != FileMode::DPlus || t.Entries.size() != 1 || !request.OutputFile.empty() ||
      JobCount(request) <= 1)
    return nullptr;
  auto walk = std::make_unique<WalkingScan>(
      t.Entries.front(), t.FilterMask,
      [extensions = RunExtensionList(t.FilterMask), mask = t.FilterMask](std::string&& path) {
        return PlanFile(std::move(path), extensions, mask);
      },
      JobCount(request));
  if (!walk->Start()) return nullptr;
  return walk;
}

void ReportUnstorable(const FileScanPlan& plan, ExtractionServices& services) {
  if (plan.unstorable) services.Messages.Message(kMsgUnstorablePath + plan.path);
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

// The calling thread's side of a run with workers: each file's hits go into the book in
// target order, as the sequential run would have taken them.
class BookMerge : public ScanMerge {
 public:
  BookMerge(RunBook& book, const ScanSettings& settings, ExtractionServices& services)
      : book_(book), settings_(settings), services_(services), here_(settings) {}

  void FileTakenUp(const FileScanPlan& plan) override {
    services_.State.SetCurrentSearchFile(plan.path);
    // Skipped files are taken up also after a cancel; the sequential run has stopped there.
    if (!services_.State.CancelRequested.load()) ReportUnstorable(plan, services_);
    // Said when the file is taken up, as on one thread, so that the status line names the
    // file the run waits for, not the one before it. Once per file: the buffer is reused.
    if (!plan.skip) {
      status_.assign(kStatusSearching).append(plan.path);
      services_.Progress.StatusLine(status_);
    }
  }

  bool Merge(const FileScanPlan& plan, FileScan& scan, std::exception_ptr failure) override {
    book_.BeginFile(plan);
    if (book_.CutLine() != 0) {
      // Past the row limit only this file's first line counts: read it here.
      ScanHere(plan, settings_, here_, book_, services_);
    } else if (!failure) {
      book_.ReplayFile(scan);
    } else if (!book_.ReplayBeforeFailure(scan)) {
      std::rethrow_exception(failure);
    }
    return !book_.Stopped();
  }

  void ProgressPoint() override {
    book_.ShowFound();
    services_.Progress.Pump();
  }

 private:
  RunBook& book_;
  const ScanSettings& settings_;
  ExtractionServices& services_;
  ScanBuffers here_;  // for files read on the calling thread
  std::string status_;
};

void SequentialRun(const std::vector<FileScanPlan>& plans, const ScanSettings& settings,
                   RunBook& book, ExtractionServices& services) {
  ScanBuffers buffers(settings);
  for (const FileScanPlan& plan : plans) {
    if (services.State.CancelRequested.load()) break;
    services.State.SetCurrentSearchFile(plan.path);
    ReportUnstorable(plan, services);
    if (plan.skip) continue;
    services.Progress.StatusLine(kStatusSearching + plan.path);
    book.BeginFile(plan);
    ScanHere(plan, settings, buffers, book, services);
    if (book.Stopped()) break;
  }
}

}  // namespace

int SpeedIntervalFromLabel(std::string_view label) {
  if (label == "Max") return 1000;
  if (label == "min") return 20;
  return 200;
}

namespace {

// The search of a walked run, built while the walk begins, with the options it was built for.
struct EarlySearcher {
  SearchOptions options;
  std::optional<LineSearcher> searcher;
};

bool SameOptions(const SearchOptions& a, const SearchOptions& b) {
  return a.Keywords == b.Keywords && a.Mode == b.Mode && a.UL == b.UL && a.ZH == b.ZH &&
         a.Sp == b.Sp && a.Position == b.Position;
}

// The run's options: the request's, with the keyword box's non-empty lines.
SearchOptions RunOptions(const ExtractionRequest& request) {
  SearchOptions options = request.Options;
  options.Keywords.clear();
  for (const std::string& line : request.KeywordBox) {
    if (!line.empty()) options.Keywords.push_back(line);
  }
  return options;
}

// The run over request.Targets.TargetFiles, or over the files of `walk` as it finds them.
ExtractionOutcome RunExtractionOver(const ExtractionRequest& request, AddressList& list,
                                    ExtractionServices& services, WalkingScan* walk,
                                    EarlySearcher* early) {
  ExtractionOutcome outcome;
  // The plans hold their own paths: the request may change while the run pumps events.
  std::vector<FileScanPlan> plans;
  if (!walk) plans = PlanFiles(request.Targets.TargetFiles, request.Targets.FilterMask);
  if (request.Report) services.Report.ReportLine("");
  list.SetCurrentAddressFile("");
  int speed = NormalizeSpeed(request.SpeedInterval);

  list.SetStatusCell("");
  TargetRunScope scope(services.Progress, services.State, kMsgExtracting);

  list.ResetToEmpty();
  // Room for a run up to the row limit at once: growing a step at a time moved every record
  // again and again on the thread that merges the workers' hits.
  list.Reserve(kExtractionRowLimit + 1);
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
    scope.End();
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
  settings.encoding = request.Encoding;
  if (!request.PlainLineLoop) {
    if (early && early->searcher && SameOptions(early->options, options)) {
      settings.searcher = std::move(early->searcher);
    } else {
      settings.searcher.emplace(options);
    }
    settings.utf8Candidates = std::make_shared<const LazyUtf8Candidates>(
        options, settings.prepared, settings.searcher->strategy() == LineSearcher::Strategy::EveryLine);
  }

  RunBook book(list, request, services);
  int jobs = JobCount(request);
  size_t searched = static_cast<size_t>(
      std::count_if(plans.begin(), plans.end(), [](const FileScanPlan& p) { return !p.skip; }));
  int workers = static_cast<int>(std::min<size_t>(static_cast<size_t>(jobs), searched));

  try {
    if (workers <= 1 && !walk) {
      SequentialRun(plans, settings, book, services);
    } else {
      ParallelScanLimits limits;
      limits.workers = workers;
      limits.hitCapPerFile = kHitCapPerFile;
      limits.pumpInterval =
          std::chrono::milliseconds(speed == 1000 ? 100 : speed == 20 ? 10 : 40);
      BookMerge merge(book, settings, services);
      // One progress point before the workers start, so that the box is painted even when
      // the run is short and a cancel seen there reads nothing.
      services.Progress.Pump();
      if (walk) {
        walk->Run(settings, limits, services.State.CancelRequested, merge);
      } else if (!RunParallelScan(plans, settings, limits, services.State.CancelRequested,
                                  merge)) {
        SequentialRun(plans, settings, book, services);
      }
    }
  } catch (...) {
    // Whatever was found stays in the list, without blank positions.
    book.WritePending();
    list.TrimToCount(book.Written() - 1);
    throw;
  }

  scope.End();
  // Hits left pending by a file that failed to read are written too.
  book.WritePending();
  list.TrimToCount(book.Written() - 1);
  outcome.Hits = book.HitCount();
  outcome.RowLimitReached = book.StoppedByLimit();
  outcome.Cancelled = services.State.CancelRequested.load();
  if (outcome.Hits == 0) {
    list.ResetToEmpty();
    services.Messages.Message(kMsgNotFound);
    outcome.Status = ExtractionStatus::NotFound;
    return outcome;
  }
  if (outcome.RowLimitReached) {
    // A run cut at the limit must not look complete.
    list.SetStatusCell(RowLimitStatusText(outcome.Hits));
    if (request.Report) services.Report.ReportLine(RowLimitNotice(outcome.Hits));
  } else {
    list.SetStatusCell(FoundCountText(outcome.Hits));
  }
  // The first hit is selected unless the user moved elsewhere during the run.
  if (list.Current() == 1) list.SetCurrent(2);
  outcome.ShowFirstHitContext = list.Current() == 2;
  outcome.Status = ExtractionStatus::Found;
  return outcome;
}

}  // namespace

ExtractionOutcome RunExtraction(const ExtractionRequest& request, AddressList& list,
                                ExtractionServices& services) {
  return RunExtractionOver(request, list, services, nullptr, nullptr);
}

std::string RowLimitNotice(int hits) {
  return "抽出件数が上限に達したため、" + std::to_string(hits) + " 件で打ち切りました。";
}

std::string RowLimitStatusText(int hits) {
  // 個で打ち切りました (上限)
  return "     < " + std::to_string(hits) +
         " \x8c\xc2\x82\xc5\x91\xc5\x82\xbf\x90\xd8\x82\xe8\x82\xdc\x82\xb5\x82\xbd"
         " (\x8f\xe3\x8c\xc0) >";
}

ExtractionOutcome StartExtraction(ExtractionRequest& request, AddressList& list,
                                  ExtractionServices& services) {
  return StartExtraction(request, [&list] { return &list; }, services);
}

ExtractionOutcome StartExtraction(ExtractionRequest& request, const OpenListForRun& openList,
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
  std::unique_ptr<WalkingScan> walk;
  EarlySearcher early;
  bool noTargets = false;
  if (request.Targets.FileMode == FileMode::F) {
    request.Targets.TargetFiles = request.Targets.Entries;
    noTargets = request.Targets.TargetFiles.empty();
  } else {
    try {
      walk = StartWalkingScan(request);
      // Built while the threads start and read the first folders, not after.
      if (walk && !request.PlainLineLoop) {
        try {
          early.options = RunOptions(request);
          if (!early.options.Keywords.empty()) early.searcher.emplace(early.options);
        } catch (...) {
          early.searcher.reset();  // the run builds it again and meets the failure there
        }
      }
      if (!walk) {
        ResolveTargets(request.Targets, JobCount(request));
      } else if (!walk->WorthThreads(request.Targets.TargetFiles)) {
        walk.reset();
      }
      noTargets = !walk && request.Targets.TargetFiles.empty();
    } catch (const std::bad_alloc&) {
      services.Messages.Message(kMsgOutOfMemory);
      return refused;
    }
  }
  if (noTargets) {
    services.Messages.Message(kMsgNoTargetFiles);
    return refused;
  }
  // Writing the list over one of its own sources would replace that text with the list.
  if (!request.OutputFile.empty()) {
    const FileSet targets(request.Targets.TargetFiles);
    if (const std::string* source = targets.Find(request.OutputFile)) {
      services.Messages.Message(kMsgOutputIsTarget + *source);
      return refused;
    }
  }

  AddressList* list = openList();
  if (!list) return refused;
  ExtractionOutcome outcome;
  try {
    outcome = RunExtractionOver(request, *list, services, walk.get(), &early);
  } catch (...) {
    // The run's scope has hidden the box and emptied CurrentSearchFile.
    services.Messages.Message(kMsgCannotGoOn);
    outcome.Status = ExtractionStatus::Failed;
  }
  return outcome;
}

}  // namespace zk
