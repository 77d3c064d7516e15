// The line division: splits every target file into a file of its hit lines and a file of
// its remaining lines, both in source order.
//
// Brief overview: StartDivision is the Divide command (checks, target resolution, error
// frame); RunDivision divides each file, holding at most 1,001 lines per output before it
// hands them to the output's temporary file, which replaces the output once the source is
// done (a failed write keeps the old output and says "書き込めません" with its name).
// Nothing here touches the address list. Report lines go to the ReportSink; messages to
// the MessageService.
//
// The division never writes over or deletes a source file, nor a file that is another
// target of the same division: such an output is skipped with a message. The two outputs
// of one source never share a file either (the remaining-line file falls back to ".rem", and
// is skipped with a message when that is still the hit-line file).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/Services.h"
#include "engine/Matching.h"
#include "files/SourceEncoding.h"
#include "files/Targets.h"

namespace zk {

struct DivisionRequest {
  // FileMode, Entries, FilterMask. Both folder modes list only the files lying directly
  // in the chosen folders; TargetFiles is rebuilt then, taken as it stands in mode F.
  TargetList Targets;
  // Every line of the keyword box, CP932 bytes; empty lines are keywords too.
  std::vector<std::string> KeywordBox;
  // Mode, UL, ZH, Sp, Position (Keywords is filled from KeywordBox).
  SearchOptions Options;
  bool CutWanted = true;
  std::string CutExt = ".cut";
  bool RemWanted = true;
  std::string RemExt = ".rem";
  // Output folder; empty (or not an existing folder): outputs go beside each source.
  std::string OutDir;
  bool Report = false;
  int SpeedInterval = 200;
  // How each source's encoding is told. A source read as UTF-8 or UTF-16 is matched as its
  // CP932 form, and its lines go to the outputs as they are in the source (raw bytes with
  // their own line ends; each output begins with the source's byte-order mark, if any).
  EncodingChoice Encoding = EncodingChoice::Auto;
};

struct DivisionServices {
  MessageService& Messages;
  ProgressSink& Progress;
  ReportSink& Report;  // used only when the Report flag is set
  RunState& State;
  // Called after the last line of each file read: the Data View page makes its context view
  // forget what it showed ("Virgin"), since the outputs may be files it shows.
  std::function<void()> ForgetShownContext = {};
};

enum class DivisionStatus {
  Refused,  // a check failed (its message shown, or none where none is due)
  Busy,     // another long operation runs; nothing was shown
  Done,     // the division ran ("終了しました。" shown, also after a cancel)
  Failed,   // an error left the division ("MainDiv _ error" shown)
};

struct DivisionOutcome {
  DivisionStatus Status = DivisionStatus::Refused;
  int FilesDivided = 0;  // files whose lines were read
  int WritesLost = 0;    // outputs that could not be written (each kept its old file)
  int OutputsRefused = 0;  // wanted outputs not written because their name was taken
};

// The Divide command (without the page's tab test).
DivisionOutcome StartDivision(DivisionRequest& request, DivisionServices& services);

// Divides every file of request.Targets.TargetFiles. The caller holds the RunState's guard.
// Errors other than per-file ones propagate, after the progress box is hidden and
// CurrentSearchFile emptied, as on every other way out.
DivisionOutcome RunDivision(const DivisionRequest& request, DivisionServices& services);

// The name with its extension replaced: cut at the last "." after the last "/" (if any)
// and append ext.
std::string ReplaceExtension(std::string_view path, std::string_view ext);

}  // namespace zk
