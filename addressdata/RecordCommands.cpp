/*
 * Positions in the list count from 1: marking and text editing take the current record, one
 * deletion takes the selected range and the other goes over the whole list. An effect starts with
 * no flag set, and a command turned away by its first check returns it that way, so the page does
 * nothing. The commands do not ask whether a search is running; a caller has to put that question
 * to CommandAllowed first.
 */
#include "addressdata/RecordCommands.h"

#include <algorithm>
#include <charconv>
#include <span>

namespace zk {

namespace {

std::string StepCycle(std::span<const std::string_view> cycle, std::string_view mark,
                      bool forwards) {
  auto it = std::find(cycle.begin(), cycle.end(), mark);
  if (it == cycle.end()) return std::string(cycle.front());
  size_t i = static_cast<size_t>(it - cycle.begin());
  size_t n = cycle.size();
  // Adding n before subtracting keeps the unsigned index from going below zero: backwards from "m"
  // in the five-mark cycle is (0 + 5 - 1) % 5 = 4, which is "4".
  return std::string(cycle[forwards ? (i + 1) % n : (i + n - 1) % n]);
}

CommandEffect Move(AddressList& list, int to, MoveBy by) {
  CommandEffect effect;
  if (list.IsEmpty()) return effect;
  // At either end the position stays put, yet the context is still shown again: from position 1,
  // PreviousRecord asks for 0 and nothing is selected here.
  if (to >= 1 && to <= list.Count()) list.SetCurrent(to);
  if (by == MoveBy::Key) {
    list.SetStatusToPosition();
    effect.listChanged = true;  // the StatusCell is part of the header
  } else {
    effect.focusGrid = true;
  }
  effect.showContext = true;
  return effect;
}

}  // namespace

std::string NextCurrentMark(std::string_view mark, bool forwards) {
  return StepCycle(kCurrentMarkCycle, mark, forwards);
}

std::string NextDeleteMark(std::string_view mark, bool forwards) {
  return StepCycle(kDeleteMarkCycle, mark, forwards);
}

CommandEffect PreviousRecord(AddressList& list, MoveBy by) {
  return Move(list, list.Current() - 1, by);
}

CommandEffect NextRecord(AddressList& list, MoveBy by) {
  return Move(list, list.Current() + 1, by);
}

CommandEffect ToggleMark(AddressList& list, std::string_view currentMark) {
  CommandEffect effect;
  AddressRecord& r = list.At(list.Current());
  if (r.Path.empty() || r.Line.empty() || r.Range.empty()) return effect;
  if (r.Mark == currentMark) {
    r.Mark.clear();
  } else {
    r.Mark = currentMark;
  }
  effect.listChanged = true;
  return effect;
}

// The new mark is kept even when ToggleMark turns the record away, so it holds for later marking.
CommandEffect SetMarkAndToggle(AddressList& list, std::string& currentMark, std::string_view mark) {
  currentMark = mark;
  return ToggleMark(list, currentMark);
}

std::string_view MarkForKey(char key) {
  switch (key) {
    case 'E':
    case 'e': return "m";
    case '1': return "1";
    case '2': return "2";
    case '3': return "3";
    case '4': return "4";
    default: return {};
  }
}

CommandEffect ClearAllMarks(AddressList& list) {
  for (auto& r : list) r.Mark.clear();
  list.Header().Mark = "M";
  CommandEffect effect;
  effect.listChanged = true;
  effect.focusGrid = true;
  return effect;
}

CommandEffect DeleteSelectedRecords(AddressList& list) {
  CommandEffect effect;
  effect.listChanged = true;
  effect.showContext = true;
  if (list.Count() == 1) {
    list.At(1) = AddressRecord{};
    // The blank record shows nothing, so the deleted record's lines would stay on screen.
    effect.clearContext = true;
    return effect;
  }
  int top = list.Selected().top;
  list.RemovePositions(top, list.Selected().bottom);
  // After the removal, top is the position of the record that followed the range, unless the range
  // reached the end: deleting 4 to 5 of 5 leaves 3, so min(4, 3) selects the last one.
  list.SetCurrent(std::min(top, list.Count()));
  effect.clearContext = list.IsBlank();
  effect.focusGrid = true;
  return effect;
}

std::string DeleteByMarkQuestion(std::string_view mark) {
  return "  [  " + std::string(mark) + "  ]  削除しますか。";
}

CommandEffect DeleteRecordsByMark(AddressList& list, std::string_view mark,
                                  MessageService& messages) {
  CommandEffect effect;
  if (list.IsEmpty()) return effect;
  // Cut before the question, so that the mark shown is the one compared. A record's own Mark is
  // not cut and has to equal it whole.
  mark = mark.substr(0, 2);
  if (messages.AskYesNo(DeleteByMarkQuestion(mark)) != Answer::Yes) return effect;

  list.SetCurrent(1);
  effect.clearContext = true;
  const int before = list.Count();
  // The predicate names the records to keep: with mark "1", a record marked "2" stays, and so does
  // a title marked "1".
  int removed = list.RemoveUnless(
      [&](const AddressRecord& r) { return r.Mark != mark || IsTitleByFileName(r); });
  if (removed > 0) effect.listChanged = true;
  if (removed == before) {
    list.SetStatusCell(std::string(kStatusNoRecords));
    return effect;
  }
  if (!list.FirstPathEmpty()) {
    list.SetCurrent(1);
    list.SetStatusToPosition();
    effect.listChanged = true;
    effect.showContext = true;
  }
  return effect;
}

std::string NotRepresentableMessage(std::string_view offendingUtf8) {
  return "「" + std::string(offendingUtf8) +
         "」は Shift_JIS (CP932) で表せない文字です。文字列は変更されません。";
}

CommandEffect EditRecordText(AddressList& list, MessageService& messages) {
  CommandEffect effect;
  // r is used again after the input box returns, so the record must stay where it is in memory
  // while the box is open.
  AddressRecord& r = list.At(list.Current());
  if (r.FileName.empty()) return effect;
  InputResult input = messages.InputBox(kLineEditCaption, kLineEditPrompt, r.Text);
  switch (input.status) {
    case InputResult::Status::Ok:
      // A lone LF stays inside a text line when the file is read back; a CR ends it.
      if (input.textCp932.find('\r') != std::string::npos) {
        messages.Message(kLineEditNoLineBreak);
        break;
      }
      // A plain byte search is enough here and for the CR: the second byte of a CP932 character is
      // 0x40 or above, so neither value can be half of one.
      if (input.textCp932.find('\x1a') != std::string::npos) {
        messages.Message(kLineEditNoEndOfFile);
        break;
      }
      r.Text = std::move(input.textCp932);
      effect.listChanged = true;
      break;
    case InputResult::Status::NotRepresentable:
      messages.Message(NotRepresentableMessage(input.offendingUtf8));
      break;
    case InputResult::Status::Cancelled:
      break;
  }
  effect.focusGrid = true;
  return effect;
}

bool RefusedWhileSearching(RecordCommand command) {
  switch (command) {
    case RecordCommand::DeleteSelectedRecords:
    case RecordCommand::ClearAllMarks:
    case RecordCommand::DeleteUnmarked:
    case RecordCommand::DeleteByMark:
    case RecordCommand::AndSearch:
    case RecordCommand::LineEdit:
    case RecordCommand::PathCorrection:
    case RecordCommand::Load:
    case RecordCommand::SaveAs:
    case RecordCommand::Save:
    case RecordCommand::Export:
      return true;
    case RecordCommand::PreviousRecord:
    case RecordCommand::NextRecord:
    case RecordCommand::ShowContext:
    case RecordCommand::RangeStep:
    case RecordCommand::ToggleMark:
    case RecordCommand::CycleMarks:
    case RecordCommand::TextDisplay:
    case RecordCommand::TogglePanel:
    case RecordCommand::MoveBorder:
    case RecordCommand::SwitchLayout:
      return false;
  }
  // Reached only by a value outside the enumerators, which is refused. Without a default case the
  // compiler can warn when a new command is not listed above.
  return true;
}

bool CommandAllowed(RecordCommand command, const RunState& state) {
  return !RefusedWhileSearching(command) || state.CurrentSearchFile().empty();
}

std::optional<SourceLocation> SourceLocationOf(const AddressList& list, int position) {
  if (position < 1 || position > list.Count()) return std::nullopt;
  const AddressRecord& record = list.At(position);
  if (record.Path.empty() || IsTitleByFileName(record) || IsTitleByPath(record))
    return std::nullopt;
  SourceLocation location{record.Path, 1};
  long long line = 0;
  const char* first = record.Line.data();
  const char* last = first + record.Line.size();
  const auto [end, error] = std::from_chars(first, last, line);
  if (error == std::errc() && end == last && line > 0) location.Line = line;
  return location;
}

}  // namespace zk
