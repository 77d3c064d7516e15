#include "addressdata/ContextView.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "base/Messages.h"
#include "files/FileSystem.h"
#include "files/TextLineReader.h"

namespace zk {

namespace context_text {
const std::string kFileMissing =
    "  < Zakrista >   \x83t\x83@\x83" "C\x83\x8b\x82\xaa\x91\xb6\x8d\xdd\x82\xb5\x82\xdc\x82\xb9\x82\xf1";
const std::string kLineMissing =
    "  < Zakrista >   \x8ew\x92\xe8\x8ds\x82\xaa\x91\xb6\x8d\xdd\x82\xb5\x82\xdc\x82\xb9\x82\xf1";
const std::string kCannotOpen =
    "\x83t\x83@\x83" "C\x83\x8b\x82\xf0\x8aJ\x82\xaf\x82\xdc\x82\xb9\x82\xf1";
const std::vector<std::string> kBusyFile = {
    "",
    "  < Zakrista > ",
    "   \x82\xb1\x82\xcc\x83t\x83@\x83" "C\x83\x8b\x82\xcd\x8c\xbb\x8d\xdd\x8c\x9f\x8d\xf5\x92\x86"
    "\x82\xc5\x82\xb7\x81" "B",
    "   \x83" "A\x83N\x83Z\x83X\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x81" "B",
};
}  // namespace context_text

namespace {

constexpr const char* kMsgFileTop = "ファイルの先頭です";
constexpr const char* kMsgFileEnd = "ファイルの最後尾です";
constexpr const char* kMsgNoSuchLine = "指定行が存在しません。";
constexpr const char* kMsgError = "エラーが発生しました";
constexpr const char* kMsgBadRange = "範囲を特定できません";

// LastShown keeps at most this much of Line and Range.
constexpr size_t kShownFieldCut = 8;

std::string Cut8(const std::string& text) { return text.substr(0, kShownFieldCut); }

// Two digits of a count, as FormatRange writes each pair.
std::string TwoDigits(int count) { return FormatRange(count, 0).substr(0, 2); }

// Characters 3 and 4 of a Range, as far as it has them.
std::string AfterPair(const std::string& range) {
  return range.size() > 2 ? range.substr(2, 2) : std::string();
}

// Reads the next line cut to kLineCut bytes; false at the end of the file or on an error.
bool ReadCutLine(TextLineReader& reader, std::string& out) {
  std::string_view line;
  if (!reader.NextCut(line, ContextView::kLineCut)) return false;
  out.assign(line);
  return true;
}

}  // namespace

std::optional<int> ParseLineNumber(std::string_view line) {
  size_t i = 0;
  bool negative = false;
  if (!line.empty() && (line[0] == '+' || line[0] == '-')) {
    negative = line[0] == '-';
    i = 1;
  }
  if (i == line.size()) return std::nullopt;
  long long value = 0;
  for (; i < line.size(); ++i) {
    char c = line[i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > std::numeric_limits<int>::max()) return std::nullopt;
  }
  return static_cast<int>(negative ? -value : value);
}

std::optional<int> RangeBefore(std::string_view range) {
  // A lone first character is the whole pair: "5" is five, not the "50" of "5" + "00".
  std::string pair(range.substr(0, 2));
  if (pair.size() == 1) pair.insert(0, "0");
  auto counts = ParseRange(pair + "00");
  if (!counts) return std::nullopt;
  return counts->before;
}

std::optional<int> RangeAfter(std::string_view range) {
  auto counts = ParseRange("00" + AfterPair(std::string(range)));
  if (!counts) return std::nullopt;
  return counts->after;
}

ContextView::ContextView(ContextTextArea& area, MessageService& messages, RunState& run)
    : area_(area), messages_(messages), run_(run) {}

void ContextView::SetTextDisplay(bool on) {
  if (on && !textDisplay_) Invalidate();
  textDisplay_ = on;
}

void ContextView::ClearText() {
  area_.Clear();
  shownLines_.clear();
  Invalidate();
}

void ContextView::ShowContext(AddressList& list) {
  if (!textDisplay_) return;
  const AddressRecord& record = list.At(list.Current());
  if (record.Path.empty() || record.Line.empty() || record.Range.empty() ||
      IsTitleByFileName(record))
    return;
  list.SetStatusToPosition();

  std::string busy = run_.CurrentSearchFile();
  if (!busy.empty() && LowerAscii(busy) == LowerAscii(record.Path)) {
    area_.Clear();
    shownLines_.clear();
    for (const auto& line : context_text::kBusyFile) {
      area_.AppendLast(line);
      shownLines_.push_back(line);
    }
    atFileEnd_ = false;  // no file's end is on show
    Invalidate();
    return;
  }
  if (!SourceFileExists(record.Path)) {
    ShowFileMissing();
    return;
  }
  if (!IsDriveReady(record.Path)) {
    messages_.Warning(kMsgDriveNotReady);
    return;
  }
  std::optional<int> line = ParseLineNumber(record.Line);
  if (!line) {
    ReportBadLine(record);
    return;
  }
  std::optional<RangeCounts> range = ParseRange(record.Range);
  if (!range) {
    messages_.Message(kMsgBadRange);
    return;
  }

  if (!lastShown_ || lastShown_->path != record.Path || lastShown_->line != Cut8(record.Line)) {
    FullDisplay(record, *line, *range);
    return;
  }
  if (Cut8(record.Range) == lastShown_->range) return;

  // A range step moves one count by one; anything else (another record of the same file
  // and line with a different range) gets the whole range drawn afresh, so that what is
  // shown always matches the record's range.
  RangeCounts last = ParseRange(lastShown_->range).value_or(RangeCounts{-2, -2});
  int beforeMove = range->before - last.before;
  int afterMove = range->after - last.after;
  bool oneStep = (std::abs(beforeMove) == 1 && afterMove == 0) ||
                 (beforeMove == 0 && std::abs(afterMove) == 1);
  if (!oneStep) {
    FullDisplay(record, *line, *range);
    return;
  }
  if (beforeMove > 0) AddLine(record, *line, *range, Edge::Top);
  else if (beforeMove < 0) RemoveLine(*line, *range, Edge::Top);
  else if (afterMove < 0) RemoveLine(*line, *range, Edge::Bottom);
  else AddLine(record, *line, *range, Edge::Bottom);
  if (lastShown_) Remember(record);
}

void ContextView::ShowFileMissing() {
  area_.Clear();
  area_.AppendLast(context_text::kFileMissing);
  shownLines_.assign(1, std::string());
  // No file's end is on show: "after + 1" must not report the end of the file shown before.
  atFileEnd_ = false;
  Invalidate();
}

void ContextView::FullDisplay(const AddressRecord& record, long long line, RangeCounts range) {
  area_.Clear();
  shownLines_.clear();
  atFileEnd_ = false;
  if (!SourceFileExists(record.Path)) {
    ShowFileMissing();
    return;
  }
  TextLineReader reader(record.Path, encoding_);
  if (!reader.ok()) {
    messages_.Message(FileError(record.Path, std::strerror(reader.error())).what());
    Invalidate();
    return;
  }
  // The lines of the range that lie in the file: a before-count reaching past line 1 does
  // not pull in extra lines at the bottom.
  const long long first = std::max(line - range.before, 1LL);
  const long long last = line + range.after;
  const size_t wanted = last < first ? 0 : static_cast<size_t>(last - first + 1);
  shownFirst_ = first;
  bool more = index_.SkipLines(reader, record.Path, first - 1);
  std::string text;
  while (more && shownLines_.size() < wanted) {
    more = ReadCutLine(reader, text);
    if (!more) break;
    area_.AppendLast(text);
    shownLines_.push_back(text);
  }
  // The end is reached when no line follows the last one shown.
  if (more) more = reader.Skip();
  if (!reader.ok()) {
    messages_.Message(FileError(record.Path, std::strerror(reader.error())).what());
    Invalidate();
    return;
  }
  lineMissing_ = shownLines_.empty();
  if (lineMissing_) {
    area_.AppendLast(context_text::kLineMissing);
    shownLines_.push_back(std::string());
  }
  atFileEnd_ = !more;
  cacheStale_ = true;
  area_.CaretToStart();
  Remember(record);
}

void ContextView::RemoveLine(long long line, RangeCounts range, Edge edge) {
  if (lineMissing_) {
    area_.AppendLast(context_text::kLineMissing);
    return;
  }
  if (shownLines_.empty()) return;
  const long long shownLast = shownFirst_ + static_cast<long long>(shownLines_.size()) - 1;
  // A line stays while the narrowed range still covers it (the range may reach past the
  // file's first or last line).
  if (edge == Edge::Top) {
    if (line - range.before <= shownFirst_) return;
    area_.RemoveFirst();
    shownLines_.pop_front();
    ++shownFirst_;
  } else {
    if (line + range.after >= shownLast) return;
    area_.RemoveLast();
    shownLines_.pop_back();
  }
}

void ContextView::AddLine(const AddressRecord& record, long long line, RangeCounts range,
                          Edge edge) {
  if (lineMissing_) {
    area_.AppendLast(context_text::kLineMissing);
    return;
  }
  // The line next to the ones on show; nothing to add when the widened range does not reach
  // it (the lines it covers beyond the file are not shown).
  const long long shownLast = shownFirst_ + static_cast<long long>(shownLines_.size()) - 1;
  const long long wanted = edge == Edge::Top ? shownFirst_ - 1 : shownLast + 1;
  if (edge == Edge::Top ? wanted < line - range.before : wanted > line + range.after) return;
  if (cacheStale_ && !FillCache(record, line)) {
    area_.AppendLast(context_text::kCannotOpen);
    Invalidate();
    return;
  }
  const long long index = wanted - cache_.firstLine;
  const long long size = static_cast<long long>(cache_.lines.size());
  std::string text;
  if (index >= 0 && index < size) {
    text = cache_.lines[static_cast<size_t>(index)];
    if (index == size - 1 && cache_.reachesEnd) atFileEnd_ = true;
  } else if (edge == Edge::Bottom && index >= size && cache_.complete && cache_.reachesEnd) {
    // The file ends with the last line on show.
    atFileEnd_ = true;
    return;
  } else if (cache_.complete || index < 0 || wanted > line + kCacheReach) {
    // Only a record whose range runs past the file's start (an edited file) gets here.
    messages_.Message(kMsgNoSuchLine);
  }
  // Otherwise the cache read stopped early: the line stays empty.
  if (edge == Edge::Top) {
    area_.InsertFirst(text);
    shownLines_.push_front(text);
    shownFirst_ = wanted;
    area_.CaretToStart();
  } else {
    area_.AppendLast(text);
    shownLines_.push_back(text);
  }
}

bool ContextView::FillCache(const AddressRecord& record, long long line) {
  if (!SourceFileExists(record.Path)) return false;
  cache_ = Cache{};
  cache_.firstLine = std::max(line - kCacheReach, 1LL);
  const long long last = line + kCacheReach;
  TextLineReader reader(record.Path, encoding_);
  bool more = reader.ok() && index_.SkipLines(reader, record.Path, cache_.firstLine - 1);
  std::string text;
  while (more && cache_.firstLine + static_cast<long long>(cache_.lines.size()) <= last) {
    more = ReadCutLine(reader, text);
    if (more) cache_.lines.push_back(text);
  }
  if (more) more = reader.Skip();
  if (!reader.ok()) {
    // Go on with what was read; the next step reads the cache again.
    messages_.Message(kMsgError);
    return true;
  }
  cache_.reachesEnd = !more;
  cache_.complete = true;
  cacheStale_ = false;
  return true;
}

void ContextView::Remember(const AddressRecord& record) {
  lastShown_ = Shown{record.Path, Cut8(record.Line), Cut8(record.Range)};
}

void ContextView::ReportBadLine(const AddressRecord& record) {
  // Shown cut short: a Line of millions of digits would make a message of megabytes at
  // every step.
  constexpr size_t kShown = 20;
  std::string shown;
  for (char c : std::string_view(record.Line).substr(0, kShown))
    shown += (static_cast<unsigned char>(c) < 0x80) ? c : '?';
  if (record.Line.size() > kShown) shown += "...";
  messages_.Message("'" + shown + "' is not a valid integer value");
}

AddressRecord* ContextView::StepRecord(AddressList& list) {
  if (list.At(1).Path.empty()) return nullptr;
  AddressRecord& record = list.At(list.Current());
  // A title record shows no context; its Range keeps the fixed "0000".
  if (record.Range.empty() || IsTitleByFileName(record)) return nullptr;
  return &record;
}

void ContextView::BeforePlus(AddressList& list) {
  AddressRecord* record = StepRecord(list);
  if (!record) return;
  std::optional<int> line = ParseLineNumber(record->Line);
  if (!line) {
    ReportBadLine(*record);
    return;
  }
  std::optional<int> before = RangeBefore(record->Range);
  if (!before) {
    messages_.Message(kMsgBadRange);
    return;
  }
  if (*before >= *line - 1) {
    messages_.Message(kMsgFileTop);
    return;
  }
  record->Range = TwoDigits(std::min(*before + 1, 99)) + AfterPair(record->Range);
  ShowContext(list);
}

void ContextView::BeforeMinus(AddressList& list) {
  if (AddressRecord* record = StepRecord(list)) {
    if (std::optional<int> before = RangeBefore(record->Range))
      record->Range = TwoDigits(std::max(*before - 1, 0)) + AfterPair(record->Range);
  }
  ShowContext(list);
}

void ContextView::AfterPlus(AddressList& list) {
  AddressRecord* record = StepRecord(list);
  if (!record) return;
  if (!atFileEnd_) {
    std::optional<int> after = RangeAfter(record->Range);
    if (!after) {
      messages_.Message(kMsgBadRange);
      return;
    }
    record->Range = record->Range.substr(0, 2) + TwoDigits(std::min(*after + 1, 99));
    ShowContext(list);
  }
  if (atFileEnd_) messages_.Message(kMsgFileEnd);
}

void ContextView::AfterMinus(AddressList& list) {
  atFileEnd_ = false;
  if (AddressRecord* record = StepRecord(list)) {
    if (std::optional<int> after = RangeAfter(record->Range))
      record->Range = record->Range.substr(0, 2) + TwoDigits(std::max(*after - 1, 0));
  }
  ShowContext(list);
}

}  // namespace zk
