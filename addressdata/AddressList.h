// Address data: the records that point at lines of source files, and the list that holds them.
//
// Brief overview:
//   - AddressRecord: six byte-string fields (Path, FileName, Line, Text, Mark, Range). Texts are
//     CP932 bytes; Path and FileName are file-system bytes.
//   - AddressList: position 0 is the header line (the six column headers; the Text header is the
//     StatusCell), positions 1..Count() the records. It is never without a record: the empty state
//     is one record with all fields empty. It also keeps the current position, the selected range
//     and CurrentAddressFile. The Data View page owns one list; the grid model reads it.
//   - Title records, FormatRange / ParseRange and the status texts are shared conventions of every
//     operation over the list.
// Reading and writing address data files is in AddressFile.h, the commands of the Data View page
// in RecordCommands.h.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zk {

// The fields of a record, in the order of the grid's columns and of the address data file.
enum class AddressField { Path, FileName, Line, Text, Mark, Range };
inline constexpr int kAddressFieldCount = 6;

struct AddressRecord {
  std::string Path;
  std::string FileName;
  std::string Line;
  std::string Text;
  std::string Mark;
  std::string Range;

  std::string& Field(AddressField field);
  const std::string& Field(AddressField field) const;
  // True when all six fields are empty.
  bool AllEmpty() const;

  bool operator==(const AddressRecord&) const = default;
};

// "Title": the Path and FileName of a title record.
inline constexpr std::string_view kTitleWord = "Title";

// A record is recognised as a title record either by its FileName (context view, delete by
// mark, the writer) or by its Path (text export, path correction).
bool IsTitleByFileName(const AddressRecord& record);
bool IsTitleByPath(const AddressRecord& record);
// "Title", "Title", "1", title, "", "0000".
AddressRecord MakeTitleRecord(std::string title = {});

// The context range text: BB then AA, each count as two digits (below 0 counts as 0, above 99
// as 99). FormatRange(3, 12) == "0312".
std::string FormatRange(int before, int after);

struct RangeCounts {
  int before = 0;
  int after = 0;
  bool operator==(const RangeCounts&) const = default;
};
// The reverse: BB is the number formed by characters 1 and 2, AA by characters 3 and 4. Each
// pair must be one or two decimal digits; otherwise (a pair missing, a sign, a letter, a space)
// the range cannot be parsed and nullopt comes back.
std::optional<RangeCounts> ParseRange(std::string_view range);

// Status texts of the StatusCell (ASCII).
// "    " + position + " /  " + count.
std::string PositionText(int position, int count);
// Shown when delete-by-mark leaves nothing.
inline constexpr std::string_view kStatusNoRecords = "    0 /  0";
// The extraction's progress text: " find " + count + " lines".
std::string FindProgressText(int count);
// The extraction's result text, CP932 like every cell of the list:
// "     < " + count + " 個の文字列が見つかりました >".
std::string FoundCountText(int count);

// The header line's column captions (CP932 bytes): "Path", "FileName", "Line", "文字列", "M",
// "前後".
AddressRecord DefaultHeader();

class AddressList {
 public:
  // Starts in the empty state with the default header.
  AddressList();

  // ---- Size and growth -------------------------------------------------------------------
  // Number of records n (positions 1..n). Always at least 1.
  int Count() const { return static_cast<int>(records_.size()); }
  // Positions 0 to the end of the grown capacity, as the grid's row count: Count() + 1 after a
  // reset or a trim, larger while a load or an extraction has grown it. The extraction's row
  // limit is tested against this value.
  int Capacity() const { return capacity_; }
  // Capacity grows by this many positions whenever a store reaches it.
  static constexpr int kGrowthStep = 100;

  // The empty state: one record with all fields empty, capacity 2, current position 1. The
  // header and CurrentAddressFile are left as they are.
  void ResetToEmpty();
  // Stores the record at the position (>= 1). When the position reaches the capacity, the
  // capacity grows by kGrowthStep (as often as needed). Positions between the old Count() and
  // the new one become blank records.
  void Store(int position, AddressRecord record);
  // Makes room for this many records without changing the list (a load that knows roughly
  // how many records follow).
  void Reserve(int records) { records_.reserve(static_cast<size_t>(std::max(records, 1))); }
  // Stores at Count() + 1.
  void Append(AddressRecord record) { Store(Count() + 1, std::move(record)); }
  // Keeps records 1..count (count < 1 gives the empty state) and sets the capacity to
  // count + 1. Clamps the current position and the selection.
  void TrimToCount(int count);
  // Removes the records top..bottom (clamped to 1..Count()); the records below close up in
  // their order. Removing every record leaves the empty state. Returns the number removed.
  int RemovePositions(int top, int bottom);
  // Removes every record for which keep(record) is false, keeping the order. Removing every
  // record leaves the empty state. Returns the number removed.
  template <typename Keep>
  int RemoveUnless(Keep keep) {
    // In place, in one pass: the kept records move up over the removed ones.
    auto kept = std::remove_if(records_.begin(), records_.end(), [&](const AddressRecord& r) {
      return !keep(r);
    });
    const int removed = static_cast<int>(records_.end() - kept);
    records_.erase(kept, records_.end());
    AfterRemoval(removed);
    return removed;
  }

  // ---- Records -----------------------------------------------------------------------------
  // Position 0 is the header line, 1..Count() the records. The position must be in range.
  AddressRecord& At(int position);
  const AddressRecord& At(int position) const;
  AddressRecord& Header() { return header_; }
  const AddressRecord& Header() const { return header_; }

  // Iteration over the records (positions 1..Count()).
  std::vector<AddressRecord>::iterator begin() { return records_.begin(); }
  std::vector<AddressRecord>::iterator end() { return records_.end(); }
  std::vector<AddressRecord>::const_iterator begin() const { return records_.begin(); }
  std::vector<AddressRecord>::const_iterator end() const { return records_.end(); }
  const std::vector<AddressRecord>& Records() const { return records_; }

  // ---- Empty tests --------------------------------------------------------------------------
  // Position 1 has an empty Path.
  bool FirstPathEmpty() const { return records_.front().Path.empty(); }
  // Fewer than two records and position 1's Path empty.
  bool IsEmpty() const { return Count() < 2 && FirstPathEmpty(); }
  // One record whose Path and FileName are empty (the blank list that a load fills from
  // position 1 even when appending).
  bool IsBlank() const {
    return Count() == 1 && records_.front().Path.empty() && records_.front().FileName.empty();
  }

  // ---- Current position and selection -------------------------------------------------------
  struct Selection {
    int top = 1;
    int bottom = 1;
    bool operator==(const Selection&) const = default;
  };
  int Current() const { return current_; }
  // Sets the current position (clamped to 1..Count()) and selects it alone.
  void SetCurrent(int position);
  Selection Selected() const { return selection_; }
  // Selects top..bottom (swapped when reversed, clamped to 1..Count()). The current position
  // stays when it lies inside the range, else it becomes top.
  void SetSelection(int top, int bottom);

  // ---- StatusCell ---------------------------------------------------------------------------
  // The header cell of the Text column. Like every cell it holds CP932 bytes.
  const std::string& StatusCell() const { return header_.Text; }
  void SetStatusCell(std::string text) { header_.Text = std::move(text); }
  // The StatusCell := PositionText(Current(), Count()).
  void SetStatusToPosition() { header_.Text = PositionText(current_, Count()); }

  // ---- CurrentAddressFile -------------------------------------------------------------------
  // The address data file last loaded into the list or written from it; empty when none.
  const std::string& CurrentAddressFile() const { return currentAddressFile_; }
  void SetCurrentAddressFile(std::string path) { currentAddressFile_ = std::move(path); }

 private:
  // Restores the list after records were erased: the empty state when none is left, the
  // capacity and the positions within the new count.
  void AfterRemoval(int removed);
  void ClampPositions();

  AddressRecord header_;
  std::vector<AddressRecord> records_;  // position p lives at records_[p - 1]; never empty
  int capacity_ = 2;
  int current_ = 1;
  Selection selection_;
  std::string currentAddressFile_;
};

}  // namespace zk
