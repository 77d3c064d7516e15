// Text export: the lines that every record of the list points to, in blocks with headings,
// written to a text file or handed line by line to the Memo page.
//
// Brief overview: ExportTexts walks the list once. A title record gives a title block, a
// record whose file is missing a notice block, any other record a heading, a rule and the
// source lines of its range. Consecutive records of one file in ascending order read the file
// once. The lines gather in memory and go out in batches of a little over 2,000. A file
// export never leaves a half-written file: a rewrite replaces the target only when all was
// written, a failed append cuts the file back. The save dialog's text mode and the Memo
// transfers decide through the functions at the end, over a MessageService.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "addressdata/AddressList.h"
#include "base/Services.h"
#include "files/SourceEncoding.h"

namespace zk {

class ContextView;

// Receives exported lines one by one (CP932 bytes, no line end): the Memo page's editor.
class ExportLineSink {
 public:
  virtual ~ExportLineSink() = default;
  // Appends one line; false when no more text can be taken.
  virtual bool AppendLine(const std::string& line) = 0;
};

struct ExportOptions {
  // "アドレス転記": the heading line names the file and the lines; untick it for an empty line
  // in place of each heading.
  bool addressHeadings = true;
  // The title written for a title record at position 1 (the save dialog's title box, CP932);
  // nullopt: the record's own Text.
  std::optional<std::string> firstTitle;
  // How a record's Path (file-system bytes) is written into the exported text, which is
  // CP932: a front end converts it so that a heading names the file readably. Unset: the
  // path's own bytes.
  std::function<std::string(const std::string& path)> pathText;
  // How each source file's encoding is told: a file read as UTF-8 or UTF-16 is exported as
  // its CP932 form, its lines counted as the file ends them.
  EncodingChoice encoding = EncodingChoice::Auto;
};

enum class ExportMode { Rewrite, Append };

struct ExportResult {
  enum class Status {
    Done,
    WriteFailed,  // "書き込めません" was shown; the target holds what it held before
    SinkFull,     // "これ以上書き込めません" was shown; the blocks up to then were taken
    TargetIsSource,  // kMsgTargetIsSource was shown; nothing was read or written
    TargetNotFile,   // kMsgTargetNotFile was shown; nothing was read or written
  };
  Status status = Status::Done;
  int sourceOpens = 0;  // how often a source file was opened
  long long lines = 0;  // lines handed out
  bool ok() const { return status == Status::Done; }
};

// Shown when an export would write over a file that a record points to: a rewrite would
// replace a source not yet read, an append would grow it while it is read.
inline constexpr const char* kMsgTargetIsSource =
    "アドレスデータが指している元ファイルには転記できません。別のファイル名を指定してください。";
// Shown when the export's target exists but is no regular file (a FIFO would block the
// program until a reader came, a device would swallow the text).
inline constexpr const char* kMsgTargetNotFile =
    "通常のファイルではないため転記できません。別のファイル名を指定してください。";

// True when `target` is a file that a record of the list points to: the same file by device
// and inode (so also through symbolic and hard links), or the same path after "." and ".."
// and doubled "/" are taken out (a source that does not exist yet). Title records and empty
// paths point to no file.
bool ExportTargetIsSource(const AddressList& list, const std::string& target);
// The same for an open file (standard output sent to a file): by device and inode only.
bool ExportTargetIsSource(const AddressList& list, int fd);

// Pending lines are handed out whenever more than this many wait, and at the end.
inline constexpr size_t kExportFlushLines = 2000;
// The rule under every heading: 65 hyphen-minus characters.
inline const std::string kExportRule(65, '-');

// Exports into a text file (mode Rewrite creates or replaces it, Append adds to its end).
// When a view is given, its text is emptied and its memory reset before and after. A target
// that a record points to (ExportTargetIsSource), or one that exists but is no regular file,
// is refused with its message before anything is read or written.
ExportResult ExportTexts(const AddressList& list, const std::string& fileName, ExportMode mode,
                         const ExportOptions& options, MessageService& messages,
                         ProgressSink& progress, ContextView* view = nullptr);
// Exports into a line sink (the Memo page).
ExportResult ExportTexts(const AddressList& list, ExportLineSink& sink,
                         const ExportOptions& options, MessageService& messages,
                         ProgressSink& progress, ContextView* view = nullptr);

// ---- The save dialog's text mode -----------------------------------------------------------

struct TextSaveInput {
  std::string folder;    // the dialog's current folder
  std::string nameBox;   // file-system bytes
  std::string titleBox;  // CP932
};

struct TextSaveDecision {
  enum class Outcome {
    Nothing,      // nothing exported; the dialog closes
    StayOpen,     // a refused name or a No; the dialog stays open
    Exported,     // written; the dialog remembers `target`, empties its boxes and closes
    WriteFailed,  // "書き込めません" was shown; the target is as it was; the dialog stays open
  };
  Outcome outcome = Outcome::Nothing;
  std::string target;  // the resolved file name, when one was resolved
  // A failed write keeps the dialog open, so the user can choose another place.
  bool closesDialog() const {
    return outcome != Outcome::StayOpen && outcome != Outcome::WriteFailed;
  }
};

// The folder with a closing "/" plus the name box text, with ".txt" added when the name has
// no extension. nullopt when the name is not IsPlainFileName (no "*", "/" or NUL).
std::optional<std::string> ResolveTextFileTarget(const std::string& folder,
                                                 const std::string& nameBox);

// "Save As" in text mode: asks about a missing title and about an existing file, then
// exports with mode Rewrite, the given options and the title box as the first title.
TextSaveDecision ExportTextFileAs(const AddressList& list, const TextSaveInput& input,
                                  const ExportOptions& options, MessageService& messages,
                                  ProgressSink& progress, ContextView* view = nullptr);
// "Append" in text mode: only onto an existing file, after asking.
TextSaveDecision AppendTextFile(const AddressList& list, const TextSaveInput& input,
                                const ExportOptions& options, MessageService& messages,
                                ProgressSink& progress, ContextView* view = nullptr);

// ---- Memo transfers ------------------------------------------------------------------------

// "全データ (add) (&A)": true when there is something to transfer (the list is not empty). The
// page then empties the memo and exports into it.
bool MemoTransferWanted(const AddressList& list);
// "全データ (new) (&N)": on a non-empty list asks "Memo のデータは消去されます。"; true on Yes.
bool ConfirmMemoTransfer(const AddressList& list, MessageService& messages);

}  // namespace zk
