/*
 * Turns 1-based list positions into indexes of a zero-based vector and keeps the record list
 * consistent while it grows, shrinks and is stepped through. Store only grows the list,
 * TrimToCount sets its final length, and both removal paths finish in AfterRemoval. Between calls
 * three rules hold: at least one record exists, capacity_ is greater than Count(), and the current
 * position and selection lie within 1..Count(). The free functions build and parse the fixed text
 * forms that go into record fields and the status cell.
 */
#include "addressdata/AddressList.h"

#include <algorithm>
#include <stdexcept>

namespace zk {

std::string& AddressRecord::Field(AddressField field) {
  switch (field) {
    case AddressField::Path: return Path;
    case AddressField::FileName: return FileName;
    case AddressField::Line: return Line;
    case AddressField::Text: return Text;
    case AddressField::Mark: return Mark;
    case AddressField::Range: return Range;
  }
  throw std::out_of_range("AddressRecord::Field");
}

const std::string& AddressRecord::Field(AddressField field) const {
  // The non-const overload only picks a member and writes nothing, so the cast changes no const
  // record.
  return const_cast<AddressRecord*>(this)->Field(field);
}

bool AddressRecord::AllEmpty() const {
  return Path.empty() && FileName.empty() && Line.empty() && Text.empty() && Mark.empty() &&
         Range.empty();
}

bool IsTitleByFileName(const AddressRecord& record) { return record.FileName == kTitleWord; }

bool IsTitleByPath(const AddressRecord& record) { return record.Path == kTitleWord; }

AddressRecord MakeTitleRecord(std::string title) {
  AddressRecord r;
  r.Path = kTitleWord;
  r.FileName = kTitleWord;
  r.Line = "1";
  r.Text = std::move(title);
  r.Range = "0000";
  return r;
}

namespace {

void AppendPair(std::string& out, int count) {
  // Without the clamp, 120 would give '0' + 12, which is not a digit; clamped, it gives "99", and
  // -3 gives "00".
  count = std::clamp(count, 0, 99);
  out += static_cast<char>('0' + count / 10);
  out += static_cast<char>('0' + count % 10);
}

std::optional<int> ParsePair(std::string_view pair) {
  // An empty pair has to fail here, as the loop would otherwise let it pass as 0.
  if (pair.empty()) return std::nullopt;
  int value = 0;
  for (char c : pair) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

std::string FormatRange(int before, int after) {
  std::string out;
  AppendPair(out, before);
  AppendPair(out, after);
  return out;
}

std::optional<RangeCounts> ParseRange(std::string_view range) {
  auto before = ParsePair(range.substr(0, 2));
  // substr throws when its start lies past the end, hence the size test. "031" gives 3 and 1, "03"
  // fails for want of a second pair, and characters after the fourth are ignored.
  auto after = ParsePair(range.size() > 2 ? range.substr(2, 2) : std::string_view());
  if (!before || !after) return std::nullopt;
  return RangeCounts{*before, *after};
}

std::string PositionText(int position, int count) {
  return "    " + std::to_string(position) + " /  " + std::to_string(count);
}

std::string FindProgressText(int count) { return " find " + std::to_string(count) + " lines"; }

std::string FoundCountText(int count) {
  // 個の文字列が見つかりました
  return "     < " + std::to_string(count) +
         " \x8c\xc2\x82\xcc\x95\xb6\x8e\x9a\x97\xf1\x82\xaa\x8c\xa9\x82\xc2"
         "\x82\xa9\x82\xe8\x82\xdc\x82\xb5\x82\xbd >";
}

AddressRecord DefaultHeader() {
  AddressRecord h;
  h.Path = "Path";
  h.FileName = "FileName";
  h.Line = "Line";
  h.Text = "\x95\xb6\x8e\x9a\x97\xf1";  // 文字列
  h.Mark = "M";
  h.Range = "\x91\x4f\x8c\xe3";  // 前後
  return h;
}

AddressList::AddressList() : header_(DefaultHeader()), records_(1) {}

void AddressList::ResetToEmpty() {
  records_.assign(1, AddressRecord{});
  capacity_ = 2;
  current_ = 1;
  selection_ = {1, 1};
}

// With capacity 2, a store at position 2 raises the capacity to 102. The positions need no
// clamping, because Count() never shrinks here.
void AddressList::Store(int position, AddressRecord record) {
  if (position < 1) throw std::out_of_range("AddressList::Store at position < 1");
  while (position >= capacity_) capacity_ += kGrowthStep;
  if (position > Count()) records_.resize(static_cast<size_t>(position));
  records_[static_cast<size_t>(position - 1)] = std::move(record);
}

void AddressList::TrimToCount(int count) {
  if (count < 1) {
    records_.assign(1, AddressRecord{});
    // Counts the blank record just put in, so the capacity below becomes 2, as after ResetToEmpty.
    count = 1;
  } else if (count < Count()) {
    records_.resize(static_cast<size_t>(count));
  } else if (count > Count()) {
    records_.resize(static_cast<size_t>(count));
  }
  capacity_ = count + 1;
  // Room a load reserved on a guess and did not use is given back.
  if (records_.capacity() > records_.size() + records_.size() / 4 + AddressList::kGrowthStep)
    records_.shrink_to_fit();
  ClampPositions();
}

int AddressList::RemovePositions(int top, int bottom) {
  if (top > bottom) std::swap(top, bottom);
  top = std::max(top, 1);
  bottom = std::min(bottom, Count());
  // A range wholly outside the list ends up reversed by the clamping: 12..15 in a list of 10
  // becomes 12..10.
  if (top > bottom) return 0;
  int removed = bottom - top + 1;
  records_.erase(records_.begin() + (top - 1), records_.begin() + bottom);
  AfterRemoval(removed);
  return removed;
}

void AddressList::AfterRemoval(int removed) {
  // Must come before ClampPositions: std::clamp is undefined when its upper bound, here Count(),
  // is below 1.
  if (records_.empty()) records_.emplace_back();
  // Grown room shrinks only by the number removed: capacity 102 less 3 stays 99, but never drops
  // below Count() + 1.
  capacity_ = std::max(capacity_ - removed, Count() + 1);
  ClampPositions();
}

void AddressList::ClampPositions() {
  current_ = std::clamp(current_, 1, Count());
  selection_.top = std::clamp(selection_.top, 1, Count());
  // Uses the top clamped just before as lower bound, so the order matters: selection 4..9 with 3
  // records left becomes 3..3.
  selection_.bottom = std::clamp(selection_.bottom, selection_.top, Count());
}

AddressRecord& AddressList::At(int position) {
  if (position == 0) return header_;
  if (position < 0 || position > Count()) throw std::out_of_range("AddressList::At");
  return records_[static_cast<size_t>(position - 1)];
}

const AddressRecord& AddressList::At(int position) const {
  return const_cast<AddressList*>(this)->At(position);
}

void AddressList::SetCurrent(int position) {
  current_ = std::clamp(position, 1, Count());
  selection_ = {current_, current_};
}

void AddressList::SetSelection(int top, int bottom) {
  if (top > bottom) std::swap(top, bottom);
  top = std::clamp(top, 1, Count());
  bottom = std::clamp(bottom, top, Count());
  selection_ = {top, bottom};
  if (current_ < top || current_ > bottom) current_ = top;
}

}  // namespace zk
