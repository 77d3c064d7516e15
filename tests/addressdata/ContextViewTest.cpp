/*
 * Drives the view that shows the lines around a hit, using real files in a temporary tree, and
 * records what happens to the display area and which messages appear. ShowContext draws the
 * current record as its Range asks; the four step calls then change one count of that Range and
 * add or remove single lines. The tests tell a redraw from a step by the recorded area operations,
 * and a cached answer from a fresh read by rewriting the file between calls. ListOf puts a title
 * record first, so the first hit is at position 2, which is also the current one.
 */
#include "addressdata/ContextView.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "ViewFixtures.h"
#include "support/ScriptedMessages.h"

namespace zk {
namespace {

using test::Hit;
using test::ListOf;
using test::NumberedLines;

// Members are built in the order they are declared, so view has to come after the area, messages
// and run state it is given. The tests go on using those three after construction, for example to
// name the file being searched.
class ContextViewTest : public ::testing::Test {
 protected:
  test::TempTree tree;
  test::RecordingArea area;
  test::ScriptedMessages messages;
  RunState run;
  ContextView view{area, messages, run};

  // Gives the form that area.Text() has for a run of lines: Lines(10, 12) is "L10|L11|L12".
  std::string Lines(int from, int to) const {
    std::string out;
    for (int i = from; i <= to; ++i) out += (i > from ? "|L" : "L") + std::to_string(i);
    return out;
  }
  // Runs the steps named by key letters (A S X Z) on the current record.
  void Keys(AddressList& list, const std::string& keys) {
    // The steps run in the order of the letters, which matters at the limits: on 0000, "SA" gives
    // a before count of 1, as the first step stops at zero, while "AS" gives 0.
    for (char k : keys) {
      if (k == 'A') view.BeforePlus(list);
      if (k == 'S') view.BeforeMinus(list);
      if (k == 'X') view.AfterPlus(list);
      if (k == 'Z') view.AfterMinus(list);
    }
  }
};

TEST_F(ContextViewTest, FullDisplayShowsTheRangeCutLinesAndThePosition) {
  std::string longLine(400, 'x');
  std::string file = tree.File("a.txt", "L1\r\nL2\r\n" + longLine + "\r\nL4\r\nL5\r\n");
  AddressList list = ListOf({Hit(file, 3, "0101")});
  view.ShowContext(list);
  ASSERT_EQ(area.lines.size(), 3u);
  EXPECT_EQ(area.lines[0], "L2");
  // The long line is cut from 400 to 253 characters. The line ends of the file do not reach the
  // area.
  EXPECT_EQ(area.lines[1], std::string(253, 'x'));
  EXPECT_EQ(area.lines[2], "L4");
  // The position counts the title record, so the only hit is number 2 of 2.
  EXPECT_EQ(list.StatusCell(), "    2 /  2");
  // L5 is still below the last line shown.
  EXPECT_FALSE(view.AtFileEnd());
  // A full display does not fill the cache; the first step after it does.
  EXPECT_TRUE(view.CacheStale());
  EXPECT_EQ(area.ops.back(), "caret");
  EXPECT_TRUE(messages.log.empty());
}

TEST_F(ContextViewTest, TwelveLineFileReportsItsEndInTheStepThatShowsIt) {
  std::string file = tree.File("a.txt", NumberedLines(12));
  AddressList list = ListOf({Hit(file, 10, "0001")});
  view.ShowContext(list);
  EXPECT_EQ(area.Text(), Lines(10, 11));
  EXPECT_FALSE(view.AtFileEnd());

  area.ops.clear();
  view.AfterPlus(list);
  EXPECT_EQ(area.Text(), Lines(10, 12));
  EXPECT_EQ(list.At(2).Range, "0002");
  EXPECT_TRUE(view.AtFileEnd());
  EXPECT_EQ(messages.Text(), "Message: ファイルの最後尾です\n");
  // A step adds its one line at the end; clearing and redrawing the area would show up here as
  // further operations.
  EXPECT_EQ(area.ops, std::vector<std::string>{"append L12"});

  // With no line left, the step gives the message again but must not raise the count. Otherwise
  // the range would run ahead of the text and later narrowing steps would seem to do nothing.
  view.AfterPlus(list);
  EXPECT_EQ(area.Text(), Lines(10, 12));
  EXPECT_EQ(list.At(2).Range, "0002");
  EXPECT_EQ(messages.log.size(), 2u);
  EXPECT_EQ(messages.log.back(), "Message: ファイルの最後尾です");

  // Taking L12 away also takes back the end-of-file state, without a message.
  view.AfterMinus(list);
  EXPECT_EQ(area.Text(), Lines(10, 11));
  EXPECT_EQ(list.At(2).Range, "0001");
  EXPECT_FALSE(view.AtFileEnd());
  EXPECT_EQ(messages.log.size(), 2u);
}

TEST_F(ContextViewTest, RangeStepsAddAndRemoveTheTrueNeighbouringLines) {
  std::string file = tree.File("a.txt", NumberedLines(300));
  // The expected range and the expected lines are separate columns because a range may ask for
  // more lines than the file has.
  struct Case {
    const char* name;
    int line;
    const char* range;
    const char* keys;
    const char* rangeAfter;
    int from, to;
    const char* message;  // expected last message, "" for none
  };
  const Case cases[] = {
      {"line 1 cannot widen upwards", 1, "0000", "A", "0000", 1, 1, "ファイルの先頭です"},
      {"nine before line 10 reach line 1", 10, "0900", "A", "0900", 1, 10, "ファイルの先頭です"},
      {"widen both ways", 150, "0000", "AAXXX", "0203", 148, 153, ""},
      {"widen then narrow", 150, "0202", "AXSZZ", "0201", 148, 151, ""},
      {"narrow below zero stays at zero", 150, "0000", "SZ", "0000", 150, 150, ""},
      {"widen from line 20 up to line 1", 20, "0000", "AAAAAAAAAAAAAAAAAAA", "1900", 1, 20,
       ""},
      // Extraction does not clip the after count to the file, and edited lists may hold a
      // before count larger than the line: only the lines the range and the file have in
      // common are shown, and the steps keep to them.
      {"after-range past the end", 298, "0005", "", "0005", 298, 300, ""},
      {"narrowing keeps the last line while the range covers it", 298, "0005", "ZZ", "0003",
       298, 300, ""},
      {"narrowing below the end removes it", 298, "0005", "ZZZZ", "0001", 298, 299, ""},
      {"widening again reaches the end without a gap", 298, "0005", "ZX", "0005", 298, 300,
       "ファイルの最後尾です"},
      {"before-range past the start", 3, "0500", "", "0500", 1, 3, ""},
      {"narrowing keeps line 1 while the range covers it", 3, "0500", "SSS", "0200", 1, 3, ""},
      {"narrowing past line 1 removes it", 3, "0500", "SSSS", "0100", 2, 3, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    messages.log.clear();
    // Neighbouring cases share path, line and range. A record equal to the one on display is not
    // drawn again, so the view has to forget the previous case first.
    view.Invalidate();
    AddressList list = ListOf({Hit(file, c.line, c.range)});
    view.ShowContext(list);
    Keys(list, c.keys);
    EXPECT_EQ(list.At(2).Range, c.rangeAfter);
    EXPECT_EQ(area.Text(), Lines(c.from, c.to));
    // Only the last message is compared; a case without one expects an empty log.
    EXPECT_EQ(messages.log.empty() ? "" : messages.log.back(),
              std::string(*c.message ? "Message: " : "") + c.message);
  }
}

TEST_F(ContextViewTest, NegativeLineNumbersAreSafe) {
  std::string file = tree.File("a.txt", NumberedLines(5));
  AddressRecord hit = Hit(file, 1, "0001");
  // This is a readable integer, so it passes the field check, but it lies only 48 above the
  // smallest 32-bit value. Sums with two-digit counts must not run past that limit.
  hit.Line = "-2147483600";
  AddressList list = ListOf({hit});
  view.ShowContext(list);
  Keys(list, "XAZS");
  ASSERT_FALSE(area.lines.empty());
  // No line has a negative number, so whatever the steps add is the notice as well.
  for (const auto& line : area.lines) EXPECT_EQ(line, context_text::kLineMissing);
}

TEST_F(ContextViewTest, CacheIsReadOnceAfterEachFullDisplay) {
  std::string file = tree.File("a.txt", NumberedLines(50));
  AddressList list = ListOf({Hit(file, 20, "0000"), Hit(file, 30, "0000")});
  view.ShowContext(list);
  view.AfterPlus(list);  // fills the cache: L21
  EXPECT_FALSE(view.CacheStale());
  // Same number of lines, other letter: an N in the area would show that a step had read the file
  // again.
  tree.File("a.txt", NumberedLines(50, "N"));
  Keys(list, "XA");  // from the cache, not from the changed file
  EXPECT_EQ(area.Text(), "L19|L20|L21|L22");

  // The detour over position 3 makes the return to position 2 a real full display.
  list.SetCurrent(3);
  view.ShowContext(list);  // a full display reads the file again
  list.SetCurrent(2);
  view.ShowContext(list);
  // The steps have left the record at 0102, so this one display covers 20 - 1 = 19 to 20 + 2 = 22,
  // now with the new text.
  EXPECT_EQ(area.Text(), "N19|N20|N21|N22");
  Keys(list, "X");
  EXPECT_EQ(area.Text(), "N19|N20|N21|N22|N23");
}

TEST_F(ContextViewTest, LineBeyondTheFileShowsOnlyTheNoticeAndStepsRepeatIt) {
  std::string file = tree.File("a.txt", NumberedLines(5));
  AddressList list = ListOf({Hit(file, 9, "0101")});
  view.ShowContext(list);
  EXPECT_EQ(area.Text(), context_text::kLineMissing);
  EXPECT_TRUE(view.LineMissing());
  EXPECT_TRUE(view.AtFileEnd());
  tree.File("a.txt", NumberedLines(20));  // the steps must not read the file again
  Keys(list, "AS");
  // One notice from the display and one from each of the two steps, with the range unchanged
  // below.
  EXPECT_EQ(area.Text(), context_text::kLineMissing + "|" + context_text::kLineMissing + "|" +
                             context_text::kLineMissing);
  EXPECT_EQ(list.At(2).Range, "0101");
}

TEST_F(ContextViewTest, RecordsThatShowNothing) {
  std::string file = tree.File("a.txt", NumberedLines(5));
  // The path names a real file and the range is valid; the file name alone makes the view treat
  // this as a title record.
  AddressRecord titleNamed = Hit(file, 2, "0000");
  titleNamed.FileName = "Title";
  AddressRecord noRange = Hit(file, 2, "");
  AddressList list = ListOf({Hit(file, 2, "0000"), titleNamed, noRange});
  view.ShowContext(list);
  std::string shown = area.Text();
  std::string status = list.StatusCell();
  // Position 1 is the real title record, 3 has the file name "Title", and 4 has an empty range.
  // Each must leave both the text and the status that position 2 put there.
  for (int position : {1, 3, 4}) {
    SCOPED_TRACE(position);
    area.ops.clear();
    list.SetCurrent(position);
    AddressRecord before = list.At(position);
    view.ShowContext(list);
    Keys(list, "AXSZ");  // steps leave these records as they are
    EXPECT_TRUE(area.ops.empty());
    EXPECT_EQ(list.StatusCell(), status);
    EXPECT_EQ(list.At(position), before);
  }
  EXPECT_EQ(area.Text(), shown);
}

TEST_F(ContextViewTest, DuplicateRecordLeavesTheAreaAlone) {
  std::string file = tree.File("a.txt", NumberedLines(9));
  AddressList list = ListOf({Hit(file, 5, "0101"), Hit(file, 5, "0101")});
  view.ShowContext(list);
  area.ops.clear();
  list.SetCurrent(3);
  view.ShowContext(list);
  EXPECT_TRUE(area.ops.empty());
  // The status follows the new position even though nothing is drawn.
  EXPECT_EQ(list.StatusCell(), "    3 /  3");
}

TEST_F(ContextViewTest, SameLineWithAnotherRangeIsDrawnAfresh) {
  std::string file = tree.File("a.txt", NumberedLines(20));
  // Path and line are the same, so the check for a repeated record has to include the range: three
  // lines each way from 10 give 7 to 13.
  AddressList list = ListOf({Hit(file, 10, "0101"), Hit(file, 10, "0303")});
  view.ShowContext(list);
  list.SetCurrent(3);
  view.ShowContext(list);
  EXPECT_EQ(area.Text(), Lines(7, 13));
}

TEST_F(ContextViewTest, DeletedAndRestoredFileIsReadAfresh) {
  std::string fileA = tree.File("a.txt", NumberedLines(9, "A"));
  std::string fileB = tree.File("b.txt", NumberedLines(9, "B"));
  AddressList list = ListOf({Hit(fileA, 5, "0000"), Hit(fileB, 5, "0000")});
  view.ShowContext(list);
  std::filesystem::remove(fileA);
  list.SetCurrent(3);
  view.ShowContext(list);
  EXPECT_EQ(area.Text(), "B5");
  list.SetCurrent(2);
  view.ShowContext(list);
  EXPECT_EQ(area.Text(), context_text::kFileMissing);
  // A missing file leaves the view with no record on display.
  EXPECT_TRUE(view.IsVirgin());
  tree.File("a.txt", NumberedLines(9, "A"));
  // This goes back to b.txt, the last file that was drawn properly. If the view still remembered
  // it as being on display, it would skip the drawing and leave the notice standing.
  list.SetCurrent(3);
  view.ShowContext(list);
  EXPECT_EQ(area.Text(), "B5");
}

TEST_F(ContextViewTest, EndOfAnotherFileIsNotReportedForAMissingOne) {
  std::string file = tree.File("a.txt", NumberedLines(12));
  AddressList list = ListOf({Hit(file, 10, "0002"), Hit(tree.Path("gone.txt"), 5, "0001")});
  view.ShowContext(list);
  ASSERT_TRUE(view.AtFileEnd());
  list.SetCurrent(3);
  view.ShowContext(list);
  view.AfterPlus(list);
  // The step counts up although there is no file to show, and the end state left by a.txt must not
  // stop it or cause its message.
  EXPECT_EQ(list.At(3).Range, "0002");
  EXPECT_EQ(area.Text(), context_text::kFileMissing);
  EXPECT_TRUE(messages.log.empty()) << messages.Text();
}

TEST_F(ContextViewTest, FileBeingSearchedIsNotOpened) {
  std::string file = tree.File("Data.txt", NumberedLines(9));
  AddressList list = ListOf({Hit(file, 5, "0000")});
  // Replaces the eight characters of "Data.txt", so the names differ in case only and must still
  // count as the same file.
  std::string upper = file.substr(0, file.size() - 8) + "DATA.TXT";
  run.SetCurrentSearchFile(upper);
  view.ShowContext(list);
  // The busy notice has several lines, so it is compared line by line.
  EXPECT_EQ(std::vector<std::string>(area.lines.begin(), area.lines.end()),
            context_text::kBusyFile);
  EXPECT_TRUE(view.IsVirgin());
  run.SetCurrentSearchFile("");
  view.ShowContext(list);
  // The same record is drawn at once, which works only because the busy notice did not count as
  // displaying it.
  EXPECT_EQ(area.Text(), "L5");
}

TEST_F(ContextViewTest, UnreadableFieldsStopWithAMessage) {
  std::string file = tree.File("a.txt", NumberedLines(9));
  struct Case {
    std::string line;
    const char* range;
    const char* message;
  };
  // The first two cases fail on the range: "0x" is no number, and "01" has no after pair. The
  // other two fail on the line number. The huge one checks that a message quotes just the
  // beginning of a bad value.
  const Case cases[] = {
      {"5", "0x01", "Message: 範囲を特定できません"},
      {"5", "01", "Message: 範囲を特定できません"},
      {"five", "0101", "Message: 'five' is not a valid integer value"},
      {std::string(3'000'000, '7'), "0101",
       "Message: '77777777777777777777...' is not a valid integer value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.range);
    messages.log.clear();
    area.ops.clear();
    AddressRecord r = Hit(file, 5, c.range);
    r.Line = c.line;
    AddressList list = ListOf({r});
    view.ShowContext(list);
    EXPECT_EQ(messages.Text(), std::string(c.message) + "\n");
    // The fields are checked before the area is touched, so the previous text is not even cleared.
    EXPECT_TRUE(area.ops.empty());
  }
}

TEST_F(ContextViewTest, StepsOnAOneCharacterRangeKeepTheirPair) {
  std::string file = tree.File("a.txt", NumberedLines(20));
  // The single character reads as a before count of 5. A step writes it back with two digits, 06
  // or 04, and adds no after pair, so each step ends in the range message.
  AddressList list = ListOf({Hit(file, 10, "5")});
  view.BeforePlus(list);
  EXPECT_EQ(list.At(2).Range, "06");
  list.At(2).Range = "5";
  view.BeforeMinus(list);
  EXPECT_EQ(list.At(2).Range, "04");
  EXPECT_EQ(messages.Text(), "Message: 範囲を特定できません\nMessage: 範囲を特定できません\n");
}

TEST_F(ContextViewTest, TextDisplayOffShowsNothingAndOnReadsAfresh) {
  std::string file = tree.File("a.txt", NumberedLines(9));
  AddressList list = ListOf({Hit(file, 5, "0000")});
  view.ShowContext(list);
  view.SetTextDisplay(false);
  // The file changes while the display is off. Switching it on again must forget the shown record,
  // or the display would take it for a repeat and keep L5.
  tree.File("a.txt", NumberedLines(9, "N"));
  area.ops.clear();
  view.ShowContext(list);
  EXPECT_TRUE(area.ops.empty());
  view.SetTextDisplay(true);
  view.ShowContext(list);
  EXPECT_EQ(area.Text(), "N5");
}

}  // namespace
}  // namespace zk

namespace zk {
namespace {

TEST_F(ContextViewTest, PathHoldingANulNamesNoFile) {
  std::string file = tree.File("a.txt", NumberedLines(5));
  // A C string ends at the NUL, which would leave the path of the existing a.txt. The whole string
  // has to be taken as the path, and that names no file.
  AddressList list = ListOf({Hit(file + std::string(1, '\0') + "junk", 2, "0000")});
  view.ShowContext(list);
  EXPECT_EQ(area.Text(), context_text::kFileMissing);
}

TEST_F(ContextViewTest, BigFileEditedBetweenDisplaysShowsItsNewLines) {
  std::string file = tree.File("big.txt", NumberedLines(6000));
  // The second hit lies before the first, so the view also has to go back in the file.
  AddressList list = ListOf({Hit(file, 5000, "0101"), Hit(file, 2500, "0101")});
  view.ShowContext(list);
  EXPECT_EQ(area.Text(), Lines(4999, 5001));
  list.SetCurrent(3);
  view.ShowContext(list);
  EXPECT_EQ(area.Text(), Lines(2499, 2501));
  // Lines put in at the top shift every line the view has seen.
  tree.File("big.txt", NumberedLines(3, "New") + NumberedLines(6000));
  list.SetCurrent(2);
  view.ShowContext(list);
  EXPECT_EQ(area.Text(), Lines(4996, 4998));
  view.AfterPlus(list);
  EXPECT_EQ(area.Text(), Lines(4996, 4999));
}

}  // namespace
}  // namespace zk
