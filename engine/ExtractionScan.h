// Reading one target file of an extraction: the line loop that finds the hits of one file,
// with the per-file rules (covered-to skipping, the before clipping and the mark "t", address
// data files reproducing their records). It knows nothing of the list: the run's merge side
// decides what the hits become. Used by RunExtraction, on the calling thread (sequential run)
// or on worker threads.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "addressdata/AddressFile.h"
#include "addressdata/AddressList.h"
#include "engine/LineSearcher.h"
#include "engine/Matching.h"
#include "engine/Rctex.h"
#include "engine/Utf8Candidates.h"
#include "files/SourceEncoding.h"
#include "files/TextLineReader.h"

namespace zk {

// One target of a run.
struct FileScanPlan {
  std::string path;
  bool skip = false;         // not read, no report line: excluded by its extension, or:
  bool unstorable = false;   // its path cannot stand in a record (skip is set too; reported)
  bool addressFile = false;  // ".zkr": hits reproduce the records it holds
};

// One hit. For an ordinary file the record holds Line, Text, Mark and Range (the merge side
// adds Path and FileName); for an address data file it is the whole reproduced record.
struct FoundHit {
  long long line = 0;
  AddressRecord record;
};

// How the reading of one file ended.
struct FileScan {
  std::vector<FoundHit> hits;  // filled by the caller's hit callback where it keeps them
  long long linesRead = 0;     // lines read and tested before reading stopped (line by line)
  int error = 0;               // errno of an open or read failure, 0 when none
  bool cancelled = false;      // stopped on the cancel flag after linesRead lines
  bool capped = false;         // stopped because the hit callback said Cap
  TextEncoding encoding = TextEncoding::Cp932;  // what the file was read as
};

// Utf8Candidates of a run, built by the first thread that reads a UTF-8 file: building them
// folds every character CP932 holds (milliseconds), which a run over CP932 files never needs.
class LazyUtf8Candidates {
 public:
  LazyUtf8Candidates(const SearchOptions& options, const std::vector<std::string>& prepared,
                     bool everyLine)
      : options_(options), prepared_(prepared), everyLine_(everyLine) {}
  // Null when none apply (the lines are converted whole). Safe from any thread.
  const RawCandidateFinder* Get() const {
    std::call_once(once_, [this] { built_ = Utf8Candidates::Build(options_, prepared_, everyLine_); });
    return built_.get();
  }

 private:
  SearchOptions options_;
  std::vector<std::string> prepared_;
  bool everyLine_;
  mutable std::once_flag once_;
  mutable std::shared_ptr<const Utf8Candidates> built_;
};

// What a run's line loops share; read-only while files are scanned.
struct ScanSettings {
  SearchOptions options;               // Keywords: the non-empty lines of the keyword box
  std::vector<std::string> prepared;   // PrepareKeywords(options)
  int before = 3;                      // 0..99
  int after = 9;                       // 0..99
  int speed = 200;                     // progress interval in lines (line by line)
  // How each file's encoding is told; address data files are always CP932.
  EncodingChoice encoding = EncodingChoice::Auto;
  // The fast single-file search, built once per run; none: every file is read line by line.
  std::optional<LineSearcher> searcher;
  // With the searcher: where lines of UTF-8 files can match (none: they are converted whole).
  std::shared_ptr<const LazyUtf8Candidates> utf8Candidates;
};

// What one thread reuses from file to file.
struct ScanBuffers {
  explicit ScanBuffers(const ScanSettings& s) : searcher(s.searcher) {}
  std::optional<LineSearcher> searcher;  // a copy of the run's; none: line by line
  std::string prepared;                  // the prepared line
  std::string previous;                  // the previous raw line of an address data file
};

// Buffers grown beyond this by one long line are given back after the file.
inline constexpr size_t kLongLineRelease = 16u << 20;

enum class HitAction {
  GoOn,           // keep reading
  StopAfterLine,  // the run stops after this line (row limit)
  Cap,            // enough hits kept from this file; stop reading it
};

namespace scan_detail {
// The record an address data file's hit reproduces: the previous raw line's fields with the
// hit line as the fourth. False when the previous line is not a field line (or holds too few
// fields to take the text).
bool ReproduceRecord(std::string_view fieldLine, std::string_view text, AddressRecord& out);
// Step of an ordinary hit: the record's Line, Text, Mark and Range; coveredTo advances.
void MakeHit(long long line, std::string_view text, const ScanSettings& s, long long& coveredTo,
             AddressRecord& out);
// The fast search of one ordinary file: CP932 files exactly as LineSearcher::SearchFile reads
// them, others through a DecodingSource as their CP932 form. *encoding: what it was read as.
FileSearchResult SearchTarget(LineSearcher& searcher, const std::string& path, EncodingChoice choice,
                              const LazyUtf8Candidates* utf8Candidates,
                              const std::atomic<bool>& cancel, const LineSearcher::HitFunction& onHit,
                              const LineSearcher::BlockFunction& onBlock, TextEncoding* encoding);
}  // namespace scan_detail

// Reads one file and calls onHit(FoundHit&&) -> HitAction for every hit in line order.
// onTick() is a progress point: every settings.speed lines on the line-by-line path, after
// every block on the fast path (pass nullptr for none). cancel is read after every line (line
// by line) or every block (fast path). cutLine > 0: stop after that line whatever happens.
// The fast path (LineSearcher) is taken for ordinary files when buffers hold a searcher;
// address data files, which need each hit's previous line, and cut files are read line by
// line with the text-line reader.
template <typename OnHit, typename OnTick>
void ScanFile(const FileScanPlan& plan, const ScanSettings& s, long long cutLine,
              ScanBuffers& buffers, FileScan& scan, OnHit&& onHit, OnTick&& onTick,
              const std::atomic<bool>& cancel) {
  constexpr bool kTicks = !std::is_same_v<std::decay_t<OnTick>, std::nullptr_t>;
  // A pattern match inside a very long line gives up on cancel; the run then stops after it.
  RctexCancelScope rctexCancel(cancel);
  if (buffers.searcher && !plan.addressFile && cutLine == 0) {
    long long coveredTo = 0;
    size_t longestHit = 0;
    LineSearcher::BlockFunction onBlock;
    if constexpr (kTicks) onBlock = [&](uint64_t) { onTick(); };
    FileSearchResult r = scan_detail::SearchTarget(
        *buffers.searcher, plan.path, s.encoding, s.utf8Candidates.get(), cancel,
        [&](const LineHit& h) {
          FoundHit hit;
          hit.line = h.lineNumber;
          scan_detail::MakeHit(h.lineNumber, h.text, s, coveredTo, hit.record);
          longestHit = std::max(longestHit, h.text.size());
          HitAction action = onHit(std::move(hit));
          if (action == HitAction::Cap) scan.capped = true;
          return HitReply{coveredTo, action != HitAction::GoOn};
        },
        onBlock, &scan.encoding);
    scan.error = r.error;
    scan.cancelled = r.cancelled;
    scan.linesRead = -1;  // not counted on this path
    // A searcher that had to gather a very long line keeps a buffer of its size: start the
    // next file with a fresh one.
    if (longestHit > kLongLineRelease) buffers.searcher.emplace(*s.searcher);
    return;
  }

  TextLineReader reader(plan.path, plan.addressFile ? EncodingChoice::Cp932 : s.encoding);
  if (!reader.ok()) {
    scan.error = reader.error();
    return;
  }
  scan.encoding = reader.encoding();
  const bool identity = PrepareIsIdentity(s.options);
  long long coveredTo = 0;
  long long n = 0;
  buffers.previous.clear();
  std::string_view line;
  while (reader.Next(line)) {
    ++n;
    HitAction action = HitAction::GoOn;
    if (plan.addressFile || n > coveredTo) {
      std::string_view tested = line;
      if (!identity) {
        PrepareLine(line, s.options, buffers.prepared);
        tested = buffers.prepared;
      }
      if (MatchLine(s.prepared, tested, s.options)) {
        FoundHit hit;
        hit.line = n;
        bool made = true;
        if (plan.addressFile) {
          made = scan_detail::ReproduceRecord(buffers.previous, line, hit.record);
        } else {
          scan_detail::MakeHit(n, line, s, coveredTo, hit.record);
        }
        if (made) action = onHit(std::move(hit));
      }
    }
    if constexpr (kTicks) {
      if (n % s.speed == 0) onTick();
    }
    if (plan.addressFile) buffers.previous.assign(line);
    scan.linesRead = n;
    if (action == HitAction::StopAfterLine) return;
    if (action == HitAction::Cap) {
      scan.capped = true;
      return;
    }
    if (cutLine > 0 && n >= cutLine) return;
    if (cancel.load(std::memory_order_relaxed)) {
      scan.cancelled = true;
      return;
    }
  }
  if (!reader.ok()) scan.error = reader.error();
  if (buffers.prepared.capacity() > kLongLineRelease) std::string().swap(buffers.prepared);
  if (buffers.previous.capacity() > kLongLineRelease) std::string().swap(buffers.previous);
}

}  // namespace zk
