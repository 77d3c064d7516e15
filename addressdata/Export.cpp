/*
 * Turns an address list into blocks of text lines and hands them in batches to a destination. Both
 * ExportTexts overloads pass a flush callback through RunExport to WalkList, which gathers lines
 * and stops at the first callback that returns false. The file overload checks its target before
 * the writer exists and commits only after a complete walk; the sink overload leaves in place what
 * was already taken. The two save dialog functions share DecideTextSave, which settles name,
 * target and questions before it exports. The open reader, its path and its read position are
 * locals of the walk, so two exports share none of them.
 */
#include "addressdata/Export.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unordered_set>
#include <vector>

#include "addressdata/AddressFile.h"
#include "addressdata/ContextView.h"
#include "addressdata/SourceLineIndex.h"
#include "base/Messages.h"
#include "files/FileSystem.h"
#include "files/SafeFile.h"
#include "files/Targets.h"
#include "files/TextLineReader.h"

namespace zk {

namespace {

// "     < Zakrista >   指定行が存在しません"
const std::string kNoLineInBlock =
    "     < Zakrista >   \x8ew\x92\xe8\x8ds\x82\xaa\x91\xb6\x8d\xdd\x82\xb5\x82\xdc\x82\xb9\x82\xf1";
// " ～ " between the two line numbers of a heading.
const std::string kLineSpan = " \x81` ";
const std::string kTitleHeading = "[   Title   ]    ";

constexpr const char* kMsgExporting = "転記中です。";
constexpr const char* kMsgSinkFull = "これ以上書き込めません";
constexpr const char* kMsgMemoErased = "Memo のデータは消去されます。";

// Hands the waiting lines to the destination; false when the destination failed.
using FlushFn = std::function<bool(const std::vector<std::string>&)>;

// The walk over the list shared by both destinations. Returns false when a flush failed.
bool WalkList(const AddressList& list, const ExportOptions& options, ProgressSink& progress,
              const FlushFn& flush, ExportResult& result) {
  std::vector<std::string> pending;
  // The output starts with one empty line, so even an empty list hands out a batch of one line.
  pending.emplace_back();
  bool failed = false;
  auto flushPending = [&] {
    // A failed batch is not added to result.lines, even if the destination took part of it. The
    // flag ends the loop and also holds back the final flush.
    if (!flush(pending)) failed = true;
    else result.lines += static_cast<long long>(pending.size());
    pending.clear();
    progress.Pump();
  };

  std::unique_ptr<TextLineReader> reader;  // the file currently open, if any
  std::string openPath;
  long long linesRead = 0;                  // j: lines of the open file read so far
  std::string lastFailed;                   // the last file that failed to open
  // A range that starts before the read position reopens its file; the line starts kept here
  // let the reopened file begin near the range instead of passing over every line again.
  SourceLineIndex lineStarts;
  // linesRead may stay stale here: without a reader the next source record must open its file, and
  // that sets the count back to 0.
  auto forgetOpenFile = [&] {
    reader.reset();
    openPath.clear();
  };

  // Changes only the path as written into the text; opening and comparing files use record.Path
  // itself.
  auto pathText = [&](const std::string& path) {
    return options.pathText ? options.pathText(path) : path;
  };

  for (int position = 1; position <= list.Count() && !failed; ++position) {
    const AddressRecord& record = list.At(position);
    // Records of the file that last failed to open are skipped whole, without heading or notice.
    // The first failure has already left its block, and lastFailed changes only when another file
    // fails.
    if (record.Path.empty() || (!lastFailed.empty() && record.Path == lastFailed)) continue;

    if (IsTitleByPath(record)) {
      const std::string& title =
          (position == 1 && options.firstTitle) ? *options.firstTitle : record.Text;
      pending.push_back(kTitleHeading + title);
      pending.push_back(kExportRule);
      forgetOpenFile();
    } else if (!SourceFileExists(record.Path)) {
      pending.push_back(pathText(record.Path) + context_text::kFileMissing);
      pending.push_back(kExportRule);
      forgetOpenFile();
    } else {
      const long long line = ParseLineNumber(record.Line).value_or(1);
      const std::optional<int> before = RangeBefore(record.Range);
      const std::optional<int> after = RangeAfter(record.Range);
      const long long firstLine = before ? std::max(line - *before, 1LL) : 1;
      const long long lastLine = after ? line + *after : 1;
      const long long first = firstLine - 1;  // 0-based
      const long long last = lastLine - 1;
      pending.push_back(options.addressHeadings
                            ? pathText(record.Path) + "--- Line ( " +
                                  std::to_string(firstLine) + kLineSpan +
                                  std::to_string(lastLine) + " )"
                            : std::string());
      pending.push_back(kExportRule);

      // Ascending ranges of one file read on, also a range that starts right at the next
      // unread line; only a range that starts among the lines already read opens the file
      // again.
      if (!reader || openPath != record.Path || first < linesRead) {
        forgetOpenFile();
        auto next = std::make_unique<TextLineReader>(record.Path, options.encoding);
        ++result.sourceOpens;
        if (next->ok()) {
          reader = std::move(next);
          openPath = record.Path;
          linesRead = 0;
        } else {
          lastFailed = record.Path;
        }
      }
      bool added = false;
      if (reader) {
        std::string_view text;
        if (linesRead == 0 && first > 0) {
          // Only a reader still at its start goes through the index; one already under way skips
          // forward from where it stands. Both branches take the count actually reached, which is
          // lower than first when the file ends early.
          lineStarts.SkipLines(*reader, record.Path, first);
          linesRead = reader->lineNumber();
        } else if (linesRead < first) {
          linesRead += reader->SkipLines(first - linesRead);
        }
        // linesRead == n guards against a skip that fell short: with first = 7 in a file of 5
        // lines the count stops at 5, so nothing is read and the notice below is written. The line
        // is copied into pending, because text is only a view.
        for (long long n = first; linesRead == n && n <= last && reader->Next(text); ++n) {
          pending.emplace_back(text);
          ++linesRead;
          added = true;
        }
      }
      // Covers a file that could not be opened as well as a range that yielded no line.
      if (!added) pending.push_back(kNoLineInBlock);
    }
    pending.emplace_back();
    pending.emplace_back();
    // Checked only between records, so a block is never split over two batches, and one long range
    // can make a batch far larger than the limit.
    if (pending.size() > kExportFlushLines) flushPending();
  }
  if (!failed) flushPending();
  return !failed;
}

ExportResult RunExport(const AddressList& list, const ExportOptions& options,
                       ProgressSink& progress, ContextView* view, const FlushFn& flush) {
  if (view) view->ClearText();
  ExportResult result;
  {
    // The inner block destroys the box before the view is cleared again and before the caller
    // shows any failure message.
    ProgressBoxShown box(progress, kMsgExporting, false);
    if (!WalkList(list, options, progress, flush, result))
      result.status = ExportResult::Status::WriteFailed;
  }
  if (view) view->ClearText();
  return result;
}

std::string NormalPath(const std::string& path) {
  // Works on the text alone, without touching the disk, so it also serves paths that do not exist:
  // "a/./b/../c" becomes "a/c".
  return std::filesystem::path(path).lexically_normal().string();
}

// True when something other than a regular file (a folder, FIFO, device) is at the path.
bool ExistsButNotFile(const std::string& path) {
  struct stat st;
  // stat follows symbolic links, so a link to a regular file passes. A path that cannot be looked
  // up gives false and is left to the writer.
  return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

}  // namespace

namespace {

// Whether a record points to the target: `path` (normalised) when given, `identity` when the
// target exists.
bool PointsTo(const AddressList& list, const std::string* path, const struct stat* identity) {
  const std::string targetPath = path ? NormalPath(*path) : std::string();
  // Records of one file mostly stand together: each distinct path is looked at once.
  std::unordered_set<std::string_view> seen;
  std::string_view previous;
  for (const AddressRecord& record : list) {
    // The comparison with previous drops a run of equal paths without hashing; the set below
    // catches paths that come back later. Both hold views into the records, so the list must not
    // change during the loop.
    if (record.Path.empty() || IsTitleByPath(record) || record.Path == previous) continue;
    previous = record.Path;
    if (!seen.insert(record.Path).second) continue;
    if (path && NormalPath(record.Path) == targetPath) return true;
    struct stat st;
    // Inode numbers are unique only within one device, so both values must match.
    if (identity && ::stat(record.Path.c_str(), &st) == 0 && st.st_dev == identity->st_dev &&
        st.st_ino == identity->st_ino)
      return true;
  }
  return false;
}

}  // namespace

bool ExportTargetIsSource(const AddressList& list, const std::string& target) {
  struct stat st;
  const bool exists = ::stat(target.c_str(), &st) == 0;
  return PointsTo(list, &target, exists ? &st : nullptr);
}

bool ExportTargetIsSource(const AddressList& list, int fd) {
  struct stat st;
  // A pipe or terminal is no regular file and gives false without a walk over the list.
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && PointsTo(list, nullptr, &st);
}

ExportResult ExportTexts(const AddressList& list, const std::string& fileName, ExportMode mode,
                         const ExportOptions& options, MessageService& messages,
                         ProgressSink& progress, ContextView* view) {
  if (ExportTargetIsSource(list, fileName)) {
    messages.Message(kMsgTargetIsSource);
    return {ExportResult::Status::TargetIsSource};
  }
  if (ExistsButNotFile(fileName)) {
    messages.Message(kMsgTargetNotFile);
    return {ExportResult::Status::TargetNotFile};
  }
  SafeFileWriter writer(fileName, mode == ExportMode::Rewrite ? SafeFileWriter::Mode::Rewrite
                                                              : SafeFileWriter::Mode::Append);
  ExportResult result = RunExport(list, options, progress, view, [&](const auto& lines) {
    // Write errors are not checked line by line: ok() is asked once per batch, and false stops the
    // walk.
    for (const auto& line : lines) writer.WriteLine(line);
    return writer.ok();
  });
  // Commit runs only after a complete walk. Its own failure becomes WriteFailed too, so both kinds
  // of failure reach Abandon and the message below.
  if (result.ok() && !writer.Commit()) result.status = ExportResult::Status::WriteFailed;
  if (!result.ok()) {
    writer.Abandon();
    messages.Message(kMsgCannotWrite);
  }
  return result;
}

ExportResult ExportTexts(const AddressList& list, ExportLineSink& sink,
                         const ExportOptions& options, MessageService& messages,
                         ProgressSink& progress, ContextView* view) {
  ExportResult result = RunExport(list, options, progress, view, [&](const auto& lines) {
    for (const auto& line : lines)
      if (!sink.AppendLine(line)) return false;
    return true;
  });
  if (!result.ok()) {
    // RunExport reports every failed flush as WriteFailed; for a sink it means that no more text
    // was taken.
    result.status = ExportResult::Status::SinkFull;
    messages.Message(kMsgSinkFull);
  }
  return result;
}

std::optional<std::string> ResolveTextFileTarget(const std::string& folder,
                                                 const std::string& nameBox) {
  if (!IsPlainFileName(nameBox)) return std::nullopt;
  std::string target = AddTrailingBackslash(folder) + nameBox;
  // The plain name check sees only the name box; this one also refuses a "*" in the folder part.
  if (target.find('*') != std::string::npos) return std::nullopt;
  // "notes" in folder "/tmp" gives "/tmp/notes.txt", while "notes.log" keeps its extension.
  if (FileExtension(nameBox).empty()) target += ".txt";
  return target;
}

namespace {

enum class TextSaveButton { SaveAs, Append };

// The order matters: name and target are checked before any question, and nothing is written until
// every question was answered Yes. An early return with the initial outcome Nothing closes the
// dialog, whereas StayOpen lets the user try again.
TextSaveDecision DecideTextSave(const AddressList& list, const TextSaveInput& input,
                                TextSaveButton button, const ExportOptions& base,
                                MessageService& messages, ProgressSink& progress,
                                ContextView* view) {
  using Outcome = TextSaveDecision::Outcome;
  TextSaveDecision decision;
  if (button == TextSaveButton::SaveAs && list.IsEmpty()) {
    messages.Message(kMsgExtractFirst);
    return decision;
  }
  if (input.nameBox.empty()) return decision;

  std::optional<std::string> target = ResolveTextFileTarget(input.folder, input.nameBox);
  if (target) decision.target = *target;
  // A name that could not be resolved is handled like an invalid one, and decision.target then
  // stays empty.
  const ProbeResult probe = target ? ProbeFileName(*target) : ProbeResult::Invalid;
  if (probe != ProbeResult::New && probe != ProbeResult::Exists) {
    messages.Message(kMsgBadFileName);
    decision.outcome = Outcome::StayOpen;
    return decision;
  }
  // Refused before any question: the user picks another name in the open dialog.
  if (ExportTargetIsSource(list, *target)) {
    messages.Message(kMsgTargetIsSource);
    decision.outcome = Outcome::StayOpen;
    return decision;
  }
  if (ExistsButNotFile(*target)) {
    messages.Message(kMsgTargetNotFile);
    decision.outcome = Outcome::StayOpen;
    return decision;
  }
  const bool exists = probe == ProbeResult::Exists;
  if (button == TextSaveButton::SaveAs) {
    if (input.titleBox.empty() && messages.AskYesNo(kMsgNoTitle) != Answer::Yes) {
      decision.outcome = Outcome::StayOpen;
      return decision;
    }
    if (exists && messages.AskYesNo(kMsgOverwrite) != Answer::Yes) {
      decision.outcome = Outcome::StayOpen;
      return decision;
    }
  } else {
    if (!exists) {
      messages.Message(kMsgNoSuchFile);
      decision.outcome = Outcome::StayOpen;
      return decision;
    }
    if (messages.AskYesNo(kMsgAppendTo) != Answer::Yes) {
      decision.outcome = Outcome::StayOpen;
      return decision;
    }
  }
  // Reached only after the questions: a list whose first path is empty ends as Nothing, without
  // touching the target.
  if (list.FirstPathEmpty()) return decision;

  ExportOptions options = base;
  // Set even when the box is empty. The optional then holds an empty string, so a title record at
  // position 1 gets a heading without text instead of its own Text.
  options.firstTitle = input.titleBox;
  ExportResult result =
      ExportTexts(list, *target,
                  button == TextSaveButton::SaveAs ? ExportMode::Rewrite : ExportMode::Append,
                  options, messages, progress, view);
  // ExportTexts checks the target once more, and a refusal there also ends as WriteFailed, which
  // keeps the dialog open.
  decision.outcome = result.ok() ? Outcome::Exported : Outcome::WriteFailed;
  return decision;
}

}  // namespace

TextSaveDecision ExportTextFileAs(const AddressList& list, const TextSaveInput& input,
                                  const ExportOptions& options, MessageService& messages,
                                  ProgressSink& progress, ContextView* view) {
  return DecideTextSave(list, input, TextSaveButton::SaveAs, options, messages, progress,
                        view);
}

TextSaveDecision AppendTextFile(const AddressList& list, const TextSaveInput& input,
                                const ExportOptions& options, MessageService& messages,
                                ProgressSink& progress, ContextView* view) {
  return DecideTextSave(list, input, TextSaveButton::Append, options, messages, progress,
                        view);
}

bool MemoTransferWanted(const AddressList& list) { return !list.IsEmpty(); }

bool ConfirmMemoTransfer(const AddressList& list, MessageService& messages) {
  // Without data no question is asked, and false tells the caller not to go on.
  if (list.IsEmpty()) return false;
  return messages.AskYesNo(kMsgMemoErased) == Answer::Yes;
}

}  // namespace zk
