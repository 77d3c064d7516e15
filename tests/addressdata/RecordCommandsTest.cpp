/*
 * Drives the record commands on small in-memory address lists and checks the list afterwards,
 * often together with the CommandEffect returned. A command changes the list it is given and tells
 * through flags such as listChanged, showContext and clearContext what has to be shown anew; an
 * effect equal to CommandEffect{} asks for nothing. Commands that ask the user go through
 * ScriptedMessages, which hands out prepared answers and logs the exchange, so the answers must be
 * loaded before the call. The last tests cover which commands are allowed during a search and how
 * a record becomes a source location.
 */
#include "addressdata/RecordCommands.h"

#include <gtest/gtest.h>

#include "support/ScriptedMessages.h"

namespace zk {
namespace {

using test::ScriptedMessages;

AddressRecord Hit(int line, const std::string& mark = "", const std::string& file = "a.txt") {
  return {"/s/" + file, file, std::to_string(line), "text " + std::to_string(line), mark, "0309"};
}

// A list as an extraction leaves it: the title record, then hits.
AddressList Extracted(const std::vector<std::string>& marks) {
  AddressList list;
  list.Store(1, MakeTitleRecord());
  // marks[i] goes to record i + 2 with Line i + 1: the first mark lands on record 2, whose Line is
  // "1".
  for (size_t i = 0; i < marks.size(); ++i) list.Append(Hit(static_cast<int>(i) + 1, marks[i]));
  return list;
}

// The title record is included and has Line "1" itself, so a list of title, hit 2 and hit 4 reads
// "1 2 4".
std::string Lines(const AddressList& list) {
  std::string out;
  for (const auto& r : list) out += (out.empty() ? "" : " ") + r.Line;
  return out;
}

TEST(MarkCycles, ForwardsAndBackwards) {
  std::string mark = "m", seen;
  // Each result is fed back in. Ten steps pass through the whole cycle and end on m again, which
  // is why the next loop can start without resetting mark.
  for (int i = 0; i < 10; ++i) seen += (mark = NextDeleteMark(mark, false));
  EXPECT_EQ(seen, "o4321nedtm");
  seen.clear();
  for (int i = 0; i < 10; ++i) seen += (mark = NextDeleteMark(mark, true));
  EXPECT_EQ(seen, "tden1234om");
  seen.clear();
  for (int i = 0; i < 5; ++i) seen += (mark = NextCurrentMark(mark, true));
  EXPECT_EQ(seen, "1234m");
  EXPECT_EQ(NextCurrentMark("m", false), "4");
  // A mark outside the cycle leads back into it at m.
  EXPECT_EQ(NextDeleteMark("zz", true), "m");
}

TEST(ToggleMark, SetsReplacesAndClears) {
  AddressList list = Extracted({"m"});
  list.SetCurrent(2);
  std::string currentMark = "2";
  ToggleMark(list, currentMark);
  EXPECT_EQ(list.At(2).Mark, "2") << "another mark is replaced";
  EXPECT_TRUE(ToggleMark(list, currentMark).listChanged);
  EXPECT_EQ(list.At(2).Mark, "") << "the same mark is cleared";

  // Changes both the caller's currentMark and the record. Record 2 is unmarked here, so m is set;
  // the 3 below then replaces it.
  SetMarkAndToggle(list, currentMark, MarkForKey('E'));
  EXPECT_EQ(currentMark, "m");
  EXPECT_EQ(list.At(2).Mark, "m");
  SetMarkAndToggle(list, currentMark, MarkForKey('3'));
  EXPECT_EQ(list.At(2).Mark, "3");

  list.SetCurrent(1);  // the title record can be marked
  ToggleMark(list, "m");
  EXPECT_EQ(list.At(1).Mark, "m");

  // With an empty Line the record takes no mark, and the effect says the list did not change.
  list.Store(3, {"/s/a.txt", "a.txt", "", "no line", "", "0309"});
  list.SetCurrent(3);
  EXPECT_FALSE(ToggleMark(list, "m").listChanged);
  EXPECT_EQ(list.At(3).Mark, "");
}

TEST(ClearAllMarks, EmptiesEveryMarkAndRestoresTheHeader) {
  AddressList list = Extracted({"m", "t", "e"});
  // The header is kept apart from the records: the loop below does not meet it, and it goes back
  // to M, not to empty.
  list.Header().Mark = "3";
  ClearAllMarks(list);
  for (const auto& r : list) EXPECT_EQ(r.Mark, "");
  EXPECT_EQ(list.Header().Mark, "M");
}

TEST(Navigation, KeysSetTheStatusButtonsLeaveItToTheContextView) {
  AddressList list = Extracted({"", ""});
  list.SetCurrent(1);
  CommandEffect e = PreviousRecord(list, MoveBy::Key);
  EXPECT_EQ(list.Current(), 1) << "Up on the title record stays there";
  EXPECT_EQ(list.StatusCell(), "    1 /  3");
  EXPECT_TRUE(e.showContext);

  NextRecord(list, MoveBy::Key);
  NextRecord(list, MoveBy::Key);
  // The third step is one too many for three records: 1 to 2, 2 to 3, then it stays at 3.
  NextRecord(list, MoveBy::Key);
  EXPECT_EQ(list.Current(), 3);
  EXPECT_EQ(list.StatusCell(), "    3 /  3");

  // If a button move wrote the status itself, this x would be gone afterwards.
  list.SetStatusCell("x");
  e = PreviousRecord(list, MoveBy::Button);
  EXPECT_EQ(list.Current(), 2);
  EXPECT_EQ(list.StatusCell(), "x");
  EXPECT_TRUE(e.showContext && e.focusGrid);

  AddressList empty;
  EXPECT_EQ(NextRecord(empty, MoveBy::Key), CommandEffect{});
}

TEST(DeleteSelectedRecords, RangeClosesUpAndSelectsTheNextRecord) {
  struct Case { const char* name; int top, bottom; const char* lines; int current; };
  const Case cases[] = {
      {"3 to 5 of 10", 3, 5, "1 2 6 7 8 9 10", 3},
      {"the last two", 9, 10, "1 2 3 4 5 6 7 8", 8},
      {"one record", 4, 4, "1 2 3 5 6 7 8 9 10", 4},
      {"everything", 1, 10, "", 1},
  };
  for (const auto& c : cases) {
    AddressList list;
    // There is no title record here, so position and Line are the same number before the delete.
    for (int i = 1; i <= 10; ++i) list.Store(i, Hit(i));
    list.SetSelection(c.top, c.bottom);
    CommandEffect e = DeleteSelectedRecords(list);
    EXPECT_EQ(Lines(list), c.lines) << c.name;
    EXPECT_EQ(list.Current(), c.current) << c.name;
    EXPECT_EQ(list.Selected(), (AddressList::Selection{c.current, c.current})) << c.name;
    EXPECT_TRUE(e.showContext) << c.name;
    // An emptied list shows nothing: the deleted records' lines go with them.
    EXPECT_EQ(e.clearContext, *c.lines == '\0') << c.name;
  }

  AddressList single;
  single.Store(1, Hit(1));
  // No selection was set; the one a new list starts with covers record 1.
  CommandEffect e = DeleteSelectedRecords(single);
  EXPECT_TRUE(single.IsBlank());
  EXPECT_TRUE(single.At(1).AllEmpty());
  EXPECT_TRUE(e.clearContext);
}

TEST(DeleteRecordsByMark, DeletesExactMatchesButNeverTitleRecords) {
  struct Case {
    const char* name;
    std::vector<std::string> marks;
    const char* mark;
    const char* question;
    const char* lines;   // Line fields of what is left
    const char* status;
  };
  // In the first row hits 1 and 3 carry t and go, while hits 2 and 4 stay behind the title, giving
  // three records and the status 1 / 3. In the last row abc is cut to ab, which then has to equal
  // the whole mark, so the hit marked ab goes and the one marked abc stays.
  const Case cases[] = {
      {"mark t after an extraction", {"t", "", "t", "m"}, "t", "  [  t  ]  削除しますか。", "1 2 4",
       "    1 /  3"},
      {"unmarked", {"", "m", ""}, "", "  [    ]  削除しますか。", "1 2", "    1 /  2"},
      {"unmarked when all are marked keeps everything", {"m", "e"}, "", "  [    ]  削除しますか。",
       "1 1 2", "    1 /  3"},
      {"marks compare exactly", {"M", "mm", "m"}, "m", "  [  m  ]  削除しますか。", "1 1 2",
       "    1 /  3"},
      {"only the first two bytes of the mark", {"ab", "abc"}, "abc", "  [  ab  ]  削除しますか。",
       "1 2", "    1 /  2"},
  };
  for (const auto& c : cases) {
    AddressList list = Extracted(c.marks);
    // Off record 1, so that the return to it shows. The return, the status and both flags come
    // even when no record matched, as in the row where all are marked.
    list.SetCurrent(3);
    ScriptedMessages messages;
    messages.answers = {Answer::Yes};
    CommandEffect e = DeleteRecordsByMark(list, c.mark, messages);
    EXPECT_EQ(messages.Text(), std::string("YesNo: ") + c.question + " -> Yes\n") << c.name;
    EXPECT_EQ(Lines(list), c.lines) << c.name;
    EXPECT_TRUE(IsTitleByFileName(list.At(1))) << c.name;
    EXPECT_EQ(list.StatusCell(), c.status) << c.name;
    EXPECT_EQ(list.Current(), 1) << c.name;
    EXPECT_TRUE(e.clearContext && e.showContext) << c.name;
  }
}

TEST(DeleteRecordsByMark, NoAnswerEmptyListAndNothingLeft) {
  AddressList list = Extracted({"t", "t"});
  ScriptedMessages messages;
  messages.answers = {Answer::No};
  EXPECT_EQ(DeleteRecordsByMark(list, "t", messages), CommandEffect{});
  EXPECT_EQ(list.Count(), 3);

  // No question on an empty list (an unscripted question would throw).
  AddressList empty;
  EXPECT_EQ(DeleteRecordsByMark(empty, "", messages), CommandEffect{});

  // Without a title record every record can go: the empty state and "    0 /  0".
  for (int count : {1, 3}) {
    AddressList marked;
    for (int i = 1; i <= count; ++i) marked.Store(i, Hit(i, "m"));
    marked.SetStatusCell("before");
    messages.answers = {Answer::Yes};
    CommandEffect e = DeleteRecordsByMark(marked, "m", messages);
    EXPECT_TRUE(marked.IsBlank() && marked.At(1).AllEmpty()) << count;
    EXPECT_EQ(marked.StatusCell(), "    0 /  0") << count;
    EXPECT_TRUE(e.clearContext);
    // Differs from DeleteSelectedRecords, which sets showContext even when it empties the list.
    EXPECT_FALSE(e.showContext);
  }

  // A source file named "Title" counts as a title record here.
  AddressList named;
  named.Store(1, Hit(1, "m", "Title"));
  named.Store(2, Hit(2, "m"));
  messages.answers = {Answer::Yes};
  DeleteRecordsByMark(named, "m", messages);
  EXPECT_EQ(named.Count(), 1);
  EXPECT_EQ(named.At(1).FileName, "Title");
}

TEST(EditRecordText, StoresOkRefusesWhatCp932CannotHoldAndLineBreaks) {
  AddressList list = Extracted({""});
  list.SetCurrent(2);
  ScriptedMessages messages;
  InputResult ok{InputResult::Status::Ok, "new \x8a\xbf", ""};
  InputResult bad{InputResult::Status::NotRepresentable, "", "\xF0\x9F\x98\x80"};
  // Taken in this order, one per call: a refusal, a cancel (the default InputResult), then text
  // that is stored.
  messages.inputs = {bad, InputResult{}, ok};

  EditRecordText(list, messages);
  EXPECT_EQ(list.At(2).Text, "text 1");
  EXPECT_EQ(messages.log.back(), "Message: " + NotRepresentableMessage("\xF0\x9F\x98\x80"));
  // The check above would also pass if NotRepresentableMessage left the character out; this one
  // would not.
  EXPECT_NE(messages.log.back().find("\xF0\x9F\x98\x80"), std::string::npos);

  EXPECT_FALSE(EditRecordText(list, messages).listChanged);  // Cancel
  EXPECT_EQ(list.At(2).Text, "text 1");

  EXPECT_TRUE(EditRecordText(list, messages).listChanged);
  EXPECT_EQ(list.At(2).Text, "new \x8a\xbf");
  EXPECT_EQ(messages.log[0], "Input: 文字列を変更してください");

  // A pasted line break: a CR would split the record in the saved file, a lone LF would not.
  // 0x1A would end the file on reload, losing every later record.
  messages.inputs = {InputResult{InputResult::Status::Ok, "two\r\nlines", ""},
                     InputResult{InputResult::Status::Ok, "end\x1a", ""},
                     InputResult{InputResult::Status::Ok, "one\nline", ""}};
  EXPECT_FALSE(EditRecordText(list, messages).listChanged);
  EXPECT_EQ(list.At(2).Text, "new \x8a\xbf");
  EXPECT_EQ(messages.log.back(), std::string("Message: ") + kLineEditNoLineBreak);
  EXPECT_FALSE(EditRecordText(list, messages).listChanged);
  EXPECT_EQ(list.At(2).Text, "new \x8a\xbf");
  EXPECT_EQ(messages.log.back(), std::string("Message: ") + kLineEditNoEndOfFile);
  EXPECT_TRUE(EditRecordText(list, messages).listChanged);
  // So Text may hold a lone line feed, and a record's field is not always one line.
  EXPECT_EQ(list.At(2).Text, "one\nline");

  AddressList blank;  // no input box at all (an unscripted one would throw)
  EXPECT_EQ(EditRecordText(blank, messages), CommandEffect{});
}

TEST(CommandsDuringSearch, OnlyTheListChangingCommandsAreRefused) {
  RunState state;
  EXPECT_TRUE(CommandAllowed(RecordCommand::DeleteSelectedRecords, state));
  // Naming the file being searched is all it takes for the state to count as searching.
  state.SetCurrentSearchFile("/s/a.txt");
  for (auto c : {RecordCommand::DeleteSelectedRecords, RecordCommand::ClearAllMarks,
                 RecordCommand::DeleteUnmarked, RecordCommand::DeleteByMark,
                 RecordCommand::AndSearch, RecordCommand::LineEdit, RecordCommand::Load,
                 RecordCommand::SaveAs, RecordCommand::Save, RecordCommand::Export})
    EXPECT_FALSE(CommandAllowed(c, state)) << static_cast<int>(c);
  // ToggleMark writes a record's Mark, but no record is added, removed or moved by it, and it
  // stays allowed.
  for (auto c : {RecordCommand::PreviousRecord, RecordCommand::NextRecord,
                 RecordCommand::ToggleMark, RecordCommand::RangeStep, RecordCommand::TogglePanel})
    EXPECT_TRUE(CommandAllowed(c, state)) << static_cast<int>(c);
}

TEST(SourceLocationOf, HitsGiveTheirLineTitlesAndBlanksNothing) {
  AddressList list = Extracted({"", ""});
  // This is record 3; 0x10 must be read neither as 16 nor as 0. The three appended below become
  // records 4 to 6, with an empty line, a negative one and a missing path.
  list.At(3).Line = "0x10";
  list.Append({"/s/b.txt", "b.txt", "", "t", "", "0309"});
  list.Append({"/s/c.txt", "c.txt", "-4", "t", "", "0309"});
  list.Append({"", "", "5", "t", "", ""});
  EXPECT_EQ(SourceLocationOf(list, 1), std::nullopt);  // the title record
  EXPECT_EQ(SourceLocationOf(list, 2), (SourceLocation{"/s/a.txt", 1}));
  list.At(2).Line = "1234";
  EXPECT_EQ(SourceLocationOf(list, 2), (SourceLocation{"/s/a.txt", 1234}));
  // A line field that is no positive number still opens the file, at its top.
  EXPECT_EQ(SourceLocationOf(list, 3), (SourceLocation{"/s/a.txt", 1}));
  EXPECT_EQ(SourceLocationOf(list, 4), (SourceLocation{"/s/b.txt", 1}));
  EXPECT_EQ(SourceLocationOf(list, 5), (SourceLocation{"/s/c.txt", 1}));
  EXPECT_EQ(SourceLocationOf(list, 6), std::nullopt);  // no path
  EXPECT_EQ(SourceLocationOf(list, 7), std::nullopt);  // past the end
  EXPECT_EQ(SourceLocationOf(AddressList(), 1), std::nullopt);
}

}  // namespace
}  // namespace zk
