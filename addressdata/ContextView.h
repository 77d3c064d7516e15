// The context view: the source lines around the current record, read afresh from its file.
//
// Brief overview: ContextView owns the view state of the Data View page (what it showed last,
// the logical lines on show, a cache of up to 201 lines around the hit) and writes to a
// ContextTextArea, whose unit is one logical line. ShowContext either redraws the whole range
// (a full display) or, when only the Range of the record last shown has moved by one step,
// adds or removes one line at the top or bottom. The four range steps change the current
// record's Range (and nothing else) and then call ShowContext.
//
// Texts put into the area are CP932 bytes: source lines and the view's own notices alike.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "addressdata/AddressList.h"
#include "addressdata/SourceLineIndex.h"
#include "base/Services.h"
#include "files/FileSystem.h"
#include "files/SourceEncoding.h"

namespace zk {

// The read-only text area that shows the context. One call works on one logical line: in a
// word-wrapping editor a logical line may take several display lines, and removing it removes
// them all. Lines are CP932 bytes without a line end.
class ContextTextArea {
 public:
  virtual ~ContextTextArea() = default;
  virtual void InsertFirst(const std::string& line) = 0;
  virtual void AppendLast(const std::string& line) = 0;
  // Remove the first (last) logical line; nothing happens when the area is empty.
  virtual void RemoveFirst() = 0;
  virtual void RemoveLast() = 0;
  virtual void Clear() = 0;
  virtual void CaretToStart() = 0;
};

// A `Line` field as a number: optional sign, then decimal digits, within int. nullopt for
// anything else (empty, letters, spaces, overflow).
std::optional<int> ParseLineNumber(std::string_view line);

// BB (characters 1 and 2 of a Range) or AA (characters 3 and 4) on its own; nullopt when that
// pair is not a number.
std::optional<int> RangeBefore(std::string_view range);
std::optional<int> RangeAfter(std::string_view range);

// The view's own texts shown in the area (CP932 bytes).
namespace context_text {
// "  < Zakrista >   ファイルが存在しません"
extern const std::string kFileMissing;
// "  < Zakrista >   指定行が存在しません"
extern const std::string kLineMissing;
// "ファイルを開けません"
extern const std::string kCannotOpen;
// The four lines shown for the file being searched: "", "  < Zakrista > ",
// "   このファイルは現在検索中です。", "   アクセスできません。"
extern const std::vector<std::string> kBusyFile;
}  // namespace context_text

class ContextView {
 public:
  // Source lines read for the view keep at most this many bytes.
  static constexpr size_t kLineCut = 253;
  // The cache holds the lines from Line - kCacheReach (not before line 1) to Line + kCacheReach.
  static constexpr int kCacheReach = 100;

  // The area, the message service and the run state must outlive the view.
  ContextView(ContextTextArea& area, MessageService& messages, RunState& run);

  // Shows the context of the list's current record. Sets the StatusCell to the position text
  // unless the record is blank, a title record or lacks Line or Range. Never changes a record.
  void ShowContext(AddressList& list);

  // Range steps on the current record (keys A, S, X, Z). They write only the record's Range,
  // then call ShowContext; the messages "ファイルの先頭です" and "ファイルの最後尾です" say when
  // the file's first or last line is already on show.
  void BeforePlus(AddressList& list);
  void BeforeMinus(AddressList& list);
  void AfterPlus(AddressList& list);
  void AfterMinus(AddressList& list);

  // The text display switch. Switching it on makes the next display read the file afresh;
  // while it is off ShowContext does nothing.
  void SetTextDisplay(bool on);
  bool TextDisplay() const { return textDisplay_; }

  // How a source file's encoding is told when it is read (default: automatically). A file
  // read as UTF-8 or UTF-16 shows as its CP932 form, its lines counted as the file ends them.
  // Forgets what was shown when it changes.
  void SetEncoding(EncodingChoice choice) {
    if (choice != encoding_) Invalidate();
    encoding_ = choice;
  }
  EncodingChoice Encoding() const { return encoding_; }

  // Forget what was shown ("Virgin"): the next ShowContext is a full display.
  void Invalidate() { lastShown_.reset(); }
  // Empty the area and the shown lines and forget what was shown (the list was refilled or
  // another operation took the area's text).
  void ClearText();

  // State, for the page and for tests.
  bool IsVirgin() const { return !lastShown_.has_value(); }
  const std::deque<std::string>& ShownLines() const { return shownLines_; }
  bool AtFileEnd() const { return atFileEnd_; }
  bool LineMissing() const { return lineMissing_; }
  bool CacheStale() const { return cacheStale_; }

 private:
  struct Shown {
    std::string path;
    std::string line;   // at most 8 bytes
    std::string range;  // at most 8 bytes
  };
  struct Cache {
    long long firstLine = 1;       // number of lines[0]
    std::vector<std::string> lines;
    bool reachesEnd = false;       // the file ended within (or right after) these lines
    bool complete = false;         // the read ran to its planned end without a failure
  };
  enum class Edge { Top, Bottom };

  void ShowFileMissing();
  void FullDisplay(const AddressRecord& record, long long line, RangeCounts range);
  void AddLine(const AddressRecord& record, long long line, RangeCounts range, Edge edge);
  void RemoveLine(long long line, RangeCounts range, Edge edge);
  // Fills cache_ for the record; false when the file is gone (the step stops).
  bool FillCache(const AddressRecord& record, long long line);
  void Remember(const AddressRecord& record);
  // Shows the general error report for a Line that is not a number.
  void ReportBadLine(const AddressRecord& record);
  // The current record when a range step may act on it: position 1 has a Path and the
  // current record is not a title record and has a Range.
  AddressRecord* StepRecord(AddressList& list);

  ContextTextArea& area_;
  MessageService& messages_;
  RunState& run_;

  bool textDisplay_ = true;
  EncodingChoice encoding_ = EncodingChoice::Auto;
  std::optional<Shown> lastShown_;  // empty: "Virgin"
  std::deque<std::string> shownLines_;
  // The number of the source line that shownLines_ begins with (after a full display that
  // found lines). A range may reach past either end of the file; the lines on show are the
  // ones it has in common with the file, and the steps add or remove only those.
  long long shownFirst_ = 1;
  Cache cache_;
  // Where to begin reading a source file; the lines themselves are read afresh every time.
  SourceLineIndex index_;
  bool cacheStale_ = true;
  bool atFileEnd_ = false;
  bool lineMissing_ = false;
};

}  // namespace zk
