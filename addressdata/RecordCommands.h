// The Data View page's commands on the address list: moving through the records, marking,
// deleting, editing a record's text, and the two mark cycles.
//
// The commands change the list and return a CommandEffect that tells the page what to do
// next (show the context of the current record, clear the context view, focus the grid).
// They never call the user interface; questions and messages go through a MessageService.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "addressdata/AddressList.h"
#include "base/Services.h"

namespace zk {

// What the page does after a command.
struct CommandEffect {
  bool listChanged = false;   // records or the header changed: refresh the grid
  bool clearContext = false;  // empty the context text and its shown lines; the view's memory
                              // of what it showed becomes "Virgin" (done before showContext)
  bool showContext = false;   // show the context of the current record
  bool focusGrid = false;     // give the keyboard focus back to the grid
  bool operator==(const CommandEffect&) const = default;
};

// ---- Mark cycles ------------------------------------------------------------------------

// The marks that marking sets: "m", "1", "2", "3", "4".
inline constexpr std::array<std::string_view, 5> kCurrentMarkCycle = {"m", "1", "2", "3", "4"};
// The marks that delete-by-mark removes.
inline constexpr std::array<std::string_view, 10> kDeleteMarkCycle = {"m", "t", "d", "e", "n",
                                                                      "1", "2", "3", "4", "o"};
// The page's two marks: CurrentMark (what marking sets, the caption of the button beside
// "Mark") and DeleteMark (what delete-by-mark removes, the caption of the button under
// "Del_M"). Both start as "m".
struct MarkState {
  std::string CurrentMark = "m";
  std::string DeleteMark = "m";
};

// The mark after (forwards: left click) or before (backwards: right click) the given one. A
// mark that is not in the cycle gives "m".
std::string NextCurrentMark(std::string_view mark, bool forwards);
std::string NextDeleteMark(std::string_view mark, bool forwards);

// ---- Navigation -------------------------------------------------------------------------

// Key: Up, Down, Q and W set the StatusCell to the position text after the move. Button: the
// ▲ and ▼ buttons leave the StatusCell to the context view and focus the grid.
enum class MoveBy { Key, Button };
// Select position - 1 when it is greater than 1, then show the context. Nothing on an
// empty list.
CommandEffect PreviousRecord(AddressList& list, MoveBy by);
// Select position + 1 when it is less than Count(), then show the context.
CommandEffect NextRecord(AddressList& list, MoveBy by);

// ---- Marks ------------------------------------------------------------------------------

// Marks the current record with currentMark, or clears its mark when it already holds
// currentMark. Only records whose Path, Line and Range are all non-empty are marked (the
// title record is one of them).
CommandEffect ToggleMark(AddressList& list, std::string_view currentMark);
// The keys E and 1 to 4: currentMark := mark, then ToggleMark.
CommandEffect SetMarkAndToggle(AddressList& list, std::string& currentMark, std::string_view mark);
// The key that sets a mark first: 'E' -> "m", '1'..'4' -> that digit; other keys give "".
std::string_view MarkForKey(char key);
// Every Mark becomes empty; the header of the mark column is "M" again.
CommandEffect ClearAllMarks(AddressList& list);

// ---- Deletion ---------------------------------------------------------------------------

// Deletes the selected range without asking; the record after it (or the last one) becomes
// current. A list of one record is emptied instead. Title records are deleted like others.
CommandEffect DeleteSelectedRecords(AddressList& list);

// The question asked before deleting by mark: "  [  " + mark + "  ]  削除しますか。".
std::string DeleteByMarkQuestion(std::string_view mark);
// Deletes every record whose Mark equals the mark exactly (the empty mark: every unmarked
// record), except title records (FileName "Title"), after asking. Only the first two bytes of
// the mark are used. Nothing happens on an empty list. When nothing is left the list is in
// the empty state and the StatusCell reads "    0 /  0".
CommandEffect DeleteRecordsByMark(AddressList& list, std::string_view mark,
                                  MessageService& messages);

// ---- Line edit --------------------------------------------------------------------------

inline constexpr const char* kLineEditCaption = "Line Edit";
inline constexpr const char* kLineEditPrompt = "文字列を変更してください";
// The message shown when the edited text holds a character that CP932 cannot hold.
std::string NotRepresentableMessage(std::string_view offendingUtf8);
// The message shown when the edited text holds a CR (a pasted line break): a Text is one
// line, and a CR in it would split its record in the address data file.
inline constexpr const char* kLineEditNoLineBreak = "改行は入れられません。文字列は変更されません。";
// The message shown when the edited text holds the byte 0x1A: a reader takes it for the end
// of the file, so every later record would be lost on reload.
inline constexpr const char* kLineEditNoEndOfFile =
    "制御文字 (0x1A) は入れられません。文字列は変更されません。";
// Offers the current record's Text in an input box and stores what comes back on OK. A text
// that CP932 cannot hold, or one holding a CR or 0x1A, is refused with a message and nothing
// is stored; a lone LF is kept (it stays inside the text line on reload). Nothing happens when
// the current record's FileName is empty.
CommandEffect EditRecordText(AddressList& list, MessageService& messages);

// ---- Commands refused during a search ---------------------------------------------------

enum class RecordCommand {
  // Always available.
  PreviousRecord,
  NextRecord,
  ShowContext,
  RangeStep,
  ToggleMark,
  CycleMarks,
  TextDisplay,
  TogglePanel,
  MoveBorder,
  SwitchLayout,
  // Refused while a file is being searched.
  DeleteSelectedRecords,
  ClearAllMarks,
  DeleteUnmarked,
  DeleteByMark,
  AndSearch,
  LineEdit,
  PathCorrection,
  Load,
  SaveAs,
  Save,
  Export,
};
// True for the commands that may not run while an extraction or a division reads a file
// (CurrentSearchFile not empty): the ones that replace, shorten, rewrite or save the list
// (a save would store a list the run is still filling) and the text export. Marking,
// navigation and range steps stay available.
bool RefusedWhileSearching(RecordCommand command);
bool CommandAllowed(RecordCommand command, const RunState& state);

// Where a record points: its source file and line, for opening it in an editor.
struct SourceLocation {
  std::string Path;
  long long Line = 1;
  bool operator==(const SourceLocation&) const = default;
};
// The record at the position (1..Count()) as a source location; nullopt for a title record
// or a record without a path. A Line that is no positive decimal number counts as line 1.
std::optional<SourceLocation> SourceLocationOf(const AddressList& list, int position);

}  // namespace zk
