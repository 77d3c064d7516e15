// The extraction run: the Extract command's checks and the run that reads every target file
// and turns each matching line into an address record.
//
// Brief overview:
//   - ExtractionRequest: what the Extract Start page hands over (targets, keyword box, options,
//     context counts, speed interval, Report flag, worker count).
//   - ExtractionServices: the narrow interfaces the run reports through (messages, progress,
//     report lines, the program's RunState) and the keyword histories the page owns
//     (KeywordHistory.h), into which the run inserts the keywords it uses.
//   - StartExtraction: the command's checks, target resolution and error frame; calls
//     RunExtraction, which fills the AddressList.
// The run's parts: ExtensionRules.h decides which targets are read, ExtractionScan.h reads
// one file, ParallelScan.h reads files on worker threads, TargetRunScope.h holds the
// progress box and CurrentSearchFile (shared with the division).
// Files are read and matched on worker threads (jobs > 1) and their results merged in target
// order on the calling thread, so the list, the report lines, the per-file messages, the row
// limit and cancel come out exactly as in the sequential run (jobs == 1). All ProgressSink and
// MessageService calls come from the calling thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "addressdata/AddressList.h"
#include "base/Messages.h"
#include "base/Services.h"
#include "engine/KeywordHistory.h"
#include "engine/Matching.h"
#include "files/SourceEncoding.h"
#include "files/Targets.h"

namespace zk {

// The run stops once the list's capacity passes this many positions.
inline constexpr int kExtractionRowLimit = 10001;

struct ExtractionRequest {
  // FileMode (set by the page from its sub-folder box), Entries, FilterMask; TargetFiles is
  // rebuilt by StartExtraction in the folder modes and taken as it stands in mode F.
  TargetList Targets;
  // The lines of the keyword box, CP932 bytes, in order; empty lines included.
  std::vector<std::string> KeywordBox;
  // Mode, UL, ZH, Sp, Position. Keywords is filled by the run from KeywordBox.
  SearchOptions Options;
  int Before = 3;  // 0..99 (clamped)
  int After = 9;   // 0..99 (clamped)
  // 1000 ("Max"), 200 ("med") or 20 ("min"); any other value counts as 200.
  int SpeedInterval = 200;
  bool Report = false;
  // How each target's encoding is told ("文字コード"). Files read as UTF-8 or UTF-16 are
  // matched, and their records hold, as their CP932 form; line numbers are the file's own.
  EncodingChoice Encoding = EncodingChoice::Auto;
  // Worker threads reading files: 0 = the machine's hardware threads, 1 = sequential.
  int Jobs = 0;
  // Every file read line by line with the text-line reader and a progress point every
  // SpeedInterval lines (the reference path). Otherwise ordinary files go through the fast
  // single-file search, with a progress point after every block it reads (about a
  // millisecond of work).
  bool PlainLineLoop = false;
  // The file the list is to be written to, when the caller writes one at once (the command
  // line's -o): a run whose targets include that file is refused before anything is read.
  std::string OutputFile;
  // Called on the calling thread, during the run, whenever the records up to a position are
  // final: the run changes positions 1..count no more. The command line formats them while
  // the workers still read, not all after the run.
  std::function<void(const AddressList& list, int count)> RecordsFinal;
};

struct ExtractionServices {
  MessageService& Messages;
  ProgressSink& Progress;
  ReportSink& Report;  // used only when the Report flag is set
  RunState& State;
  KeywordHistories& Histories;
};

enum class ExtractionStatus {
  Refused,     // a check failed (its message was shown, or none where none is due), or another
               // long operation was running; the list is untouched
  NoKeywords,  // only empty lines in the keyword box: the list is reset to header and title
  NotFound,    // no hit: the list is in its empty state ("見つかりませんでした" shown)
  Found,       // hits from position 2 on; the StatusCell shows their number
  Failed,      // an error left the run ("抽出を続行できません。中断します。" shown); records kept
};

struct ExtractionOutcome {
  ExtractionStatus Status = ExtractionStatus::Refused;
  int Hits = 0;                // hits found (v - 2)
  bool Cancelled = false;      // stopped by the cancel flag or the row limit
  bool RowLimitReached = false;
  // The page shows the context of position 2 (the first hit) after the run.
  bool ShowFirstHitContext = false;
};

// What is said when the row limit stopped a run (UTF-8): a message of the page, a report
// line of the Memo page, a line on the command line's standard error.
std::string RowLimitNotice(int hits);
// The StatusCell of such a run (CP932).
std::string RowLimitStatusText(int hits);

// The speed interval of a speed label: "Max" 1000, "min" 20, anything else 200 ("med").
int SpeedIntervalFromLabel(std::string_view label);

// The Extract command (without the page's Divide-tab test): checks its inputs, resolves the
// targets in the folder modes, runs the extraction inside an error frame and restores the
// shared state on every way out. Refuses to start, without a message, while another long
// operation runs.
ExtractionOutcome StartExtraction(ExtractionRequest& request, AddressList& list,
                                  ExtractionServices& services);

// Called once the checks have passed and the targets are resolved, just before the run: the
// page opens the list's page here. Returns the list to fill; nullptr ends the command
// without a run (Refused).
using OpenListForRun = std::function<AddressList*()>;
ExtractionOutcome StartExtraction(ExtractionRequest& request, const OpenListForRun& openList,
                                  ExtractionServices& services);

// The run itself over request.Targets.TargetFiles. Errors other than per-file I/O failures
// propagate (StartExtraction catches them), after the progress box is hidden and
// CurrentSearchFile emptied, as on every other way out. The caller holds the RunState's guard.
ExtractionOutcome RunExtraction(const ExtractionRequest& request, AddressList& list,
                                ExtractionServices& services);

}  // namespace zk
