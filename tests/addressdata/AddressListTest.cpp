/*
 * Checks the record list and the text helpers around it: range strings, title records and status
 * texts. Position 0 holds the column headers, so records start at position 1, and a list emptied
 * of its records still keeps one blank record there. The list tests fill a fresh list through
 * Store, change it, and read back the count, the capacity, the records or the selection, so no
 * state passes from one test to the next.
 */
#include "addressdata/AddressList.h"

#include <gtest/gtest.h>

namespace zk {
namespace {

// FileName is what follows the last slash. A path without a slash works too: npos + 1 wraps to 0
// and the whole path is taken. The line number is repeated in Text, and the range is fixed at
// three before and nine after.
AddressRecord Hit(const std::string& path, const std::string& line, const std::string& mark = "") {
  auto slash = path.rfind('/');
  return {path, path.substr(slash + 1), line, "text " + line, mark, "0309"};
}

TEST(FormatRange, CountsBecomeTwoDigitPairs) {
  struct Case { int before, after; const char* range; };
  const Case cases[] = {
      {0, 0, "0000"},    // nothing around the hit
      {5, 120, "0599"},  // above 99 becomes 99
      {10, 7, "1007"},   // 10 to 99 stay two digits
      {3, 12, "0312"},
      {-4, 99, "0099"},  // below 0 counts as 0
  };
  for (const auto& c : cases) EXPECT_EQ(FormatRange(c.before, c.after), c.range) << c.range;
}

TEST(ParseRange, PairsMustBeNumbers) {
  struct Case { const char* range; std::optional<RangeCounts> counts; };
  // The first two characters are the before pair, the rest is the after pair. Signs and blanks
  // count as non-digits; otherwise "-112" would split into -1 and 12, and " 112" into 1 and 12.
  const Case cases[] = {
      {"0312", RangeCounts{3, 12}},
      {"9999", RangeCounts{99, 99}},
      {"123", RangeCounts{12, 3}},        // a one-digit after pair is still a number
      {"12", std::nullopt},               // no after pair
      {"", std::nullopt},
      {"ab12", std::nullopt},
      {"1x00", std::nullopt},
      {"-112", std::nullopt},
      {" 112", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseRange(c.range), c.counts) << '"' << c.range << '"';
}

TEST(TitleRecord, RecognisedByFileNameOrPath) {
  AddressRecord title = MakeTitleRecord("my list");
  EXPECT_EQ(title, (AddressRecord{"Title", "Title", "1", "my list", "", "0000"}));
  EXPECT_TRUE(IsTitleByFileName(title));
  EXPECT_TRUE(IsTitleByPath(title));

  // A source file literally named "Title" is a title record only for the FileName test.
  AddressRecord named = Hit("/data/Title", "4");
  EXPECT_TRUE(IsTitleByFileName(named));
  EXPECT_FALSE(IsTitleByPath(named));
}

TEST(AddressList, StartsEmptyWithTheColumnHeaders) {
  AddressList list;
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Capacity(), 2);
  EXPECT_TRUE(list.At(1).AllEmpty());
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_TRUE(list.IsBlank());
  EXPECT_EQ(list.At(0), (AddressRecord{"Path", "FileName", "Line", "\x95\xb6\x8e\x9a\x97\xf1", "M",
                                       "\x91\x4f\x8c\xe3"}));
  // The status text has no storage of its own: it is the Text cell of the header record, so
  // writing a status replaces that header.
  EXPECT_EQ(&list.At(0).Text, &list.StatusCell());
}

TEST(AddressList, CapacityGrowsInStepsOfHundredAndTrimsToTheRecords) {
  AddressList list;
  list.Store(1, MakeTitleRecord());
  EXPECT_EQ(list.Capacity(), 2);
  list.Store(2, Hit("/a.txt", "1"));  // position 2 reaches the size 2
  EXPECT_EQ(list.Capacity(), 102);
  for (int p = 3; p <= 101; ++p) list.Store(p, Hit("/a.txt", std::to_string(p)));
  EXPECT_EQ(list.Capacity(), 102);
  // Positions 0 to 101 fill the 102 slots, so position 102 is the first to need another hundred.
  list.Store(102, Hit("/a.txt", "102"));
  EXPECT_EQ(list.Capacity(), 202);
  EXPECT_EQ(list.Count(), 102);

  list.TrimToCount(5);
  EXPECT_EQ(list.Count(), 5);
  // Five records plus the header at position 0.
  EXPECT_EQ(list.Capacity(), 6);
  EXPECT_EQ(list.At(5).Line, "5");

  // Storing past the end leaves blank records in between and grows as often as needed.
  list.Store(250, Hit("/b.txt", "9"));
  EXPECT_EQ(list.Count(), 250);
  // From 6 the size goes to 106, 206 and 306, the first one above 250.
  EXPECT_EQ(list.Capacity(), 306);
  EXPECT_TRUE(list.At(6).AllEmpty());

  list.TrimToCount(0);
  EXPECT_TRUE(list.IsBlank());
  EXPECT_EQ(list.Capacity(), 2);
}

TEST(AddressList, RemovingRecordsClosesUpAndNeverLeavesNoRecord) {
  AddressList list;
  for (int p = 1; p <= 6; ++p) list.Store(p, Hit("/a.txt", std::to_string(p), p % 2 ? "m" : ""));
  list.SetSelection(5, 6);
  EXPECT_EQ(list.RemovePositions(2, 3), 2);
  EXPECT_EQ(list.Count(), 4);
  EXPECT_EQ(list.At(2).Line, "4");
  EXPECT_EQ(list.Selected(), (AddressList::Selection{4, 4}));  // clamped to the shorter list

  // Odd lines carry a mark, so of 1, 4, 5 and 6 the test keeps 4 and 6. The result counts the
  // removed records, not the kept ones.
  EXPECT_EQ(list.RemoveUnless([](const AddressRecord& r) { return r.Mark.empty(); }), 2);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.At(1).Line, "4");
  EXPECT_EQ(list.At(2).Line, "6");

  EXPECT_EQ(list.RemovePositions(1, 2), 2);
  EXPECT_TRUE(list.IsBlank());
  EXPECT_TRUE(list.At(1).AllEmpty());
}

TEST(AddressList, SelectionAndStatusText) {
  AddressList list;
  for (int p = 1; p <= 10; ++p) list.Store(p, Hit("/a.txt", std::to_string(p)));
  list.SetCurrent(7);
  // The ends may come in either order; the lower one also becomes the current position, in place
  // of 7.
  list.SetSelection(5, 3);
  EXPECT_EQ(list.Selected(), (AddressList::Selection{3, 5}));
  EXPECT_EQ(list.Current(), 3);
  list.SetCurrent(40);
  EXPECT_EQ(list.Current(), 10);
  list.SetStatusToPosition();
  EXPECT_EQ(list.StatusCell(), "    10 /  10");
  EXPECT_EQ(PositionText(2, 7), "    2 /  7");
  EXPECT_EQ(FindProgressText(12), " find 12 lines");
  EXPECT_EQ(FoundCountText(3), "     < 3 \x8c\xc2\x82\xcc\x95\xb6\x8e\x9a\x97\xf1\x82\xaa\x8c\xa9"
                               "\x82\xc2\x82\xa9\x82\xe8\x82\xdc\x82\xb5\x82\xbd >");
}

TEST(AddressList, EmptyTestsDifferOnlyInTheRecordCount) {
  AddressList list;
  list.Store(2, Hit("/a.txt", "1"));  // position 1 stays blank
  // Only the first path is looked at here, so it cannot tell this list of two records from an
  // empty one.
  EXPECT_TRUE(list.FirstPathEmpty());
  EXPECT_FALSE(list.IsEmpty());
  EXPECT_FALSE(list.IsBlank());
}

}  // namespace
}  // namespace zk
