/*
 * Checks zk::SettingsFile, which reads and writes sections of key=value lines, and the functions
 * that locate the settings folder. Reads fall back to the caller's default when a key is absent or
 * its number does not parse. Writes change one entry and must keep the other text byte for byte,
 * even when a write fails, another writer is at work or the path is a symbolic link. The tests
 * mostly prepare or compare the raw file through TempTree, so line ends and spelling count too.
 */
#include "settings/SettingsFile.h"

#include <gtest/gtest.h>

#include "support/Limits.h"
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <filesystem>
#include <thread>

#include "files/TempTree.h"
#include "settings/SettingsKeys.h"

using zk::test::TempTree;

namespace {

// Each member is initialized from the one before it, so the order tree, path, file must stay.
struct SettingsFileTest : ::testing::Test {
  TempTree tree;
  std::string path = tree.Path("zakrista.ini");
  zk::SettingsFile file{path};
};

TEST(SettingsInteger, ParsingRules) {
  // Hex numbers may use all 32 bits and wrap into the negative range, so 0xFFFFFFFF is -1, while a
  // decimal must fit a signed int and 2147483648 is refused. Spaces around a number are accepted,
  // spaces inside it are not.
  struct Case {
    const char* text;
    bool valid;
    int value;
  } cases[] = {
      {"16", true, 16},        {"-3", true, -3},       {"+7", true, 7},
      {"0x10", true, 16},      {"0X1f", true, 31},     {"$FF", true, 255},
      {"0xFFFFFFFF", true, -1}, {"$80000005", true, static_cast<int>(0x80000005u)},
      {" 12 ", true, 12},      {"-2147483648", true, -2147483647 - 1},
      {"10px", false, 0},      {"", false, 0},         {"0x", false, 0},
      {"$", false, 0},         {"-", false, 0},        {"0x1G", false, 0},
      {"2147483648", false, 0}, {"0x100000000", false, 0}, {"1 2", false, 0},
  };
  for (const auto& c : cases) {
    // A starting value that no case expects, so a call that returns true without storing a result
    // is noticed.
    int value = 12345;
    EXPECT_EQ(zk::ParseSettingsInteger(c.text, value), c.valid) << c.text;
    if (c.valid) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

TEST_F(SettingsFileTest, MissingFileGivesDefaultsAndFirstWriteCreatesIt) {
  EXPECT_EQ(zk::settings::Read(file, zk::settings::kFrameLeft), -3);
  EXPECT_EQ(zk::settings::Read(file, zk::settings::kFrameEditor), zk::settings::kNoEditor);
  EXPECT_FALSE(zk::settings::Read(file, zk::settings::kFrameFastStart));
  EXPECT_TRUE(zk::settings::Read(file, zk::settings::kDataViewCtrlPanel));

  zk::SettingsFile nested(tree.Path("new/folder/zakrista.ini"));
  // Neither new nor new/folder exists yet; the write has to create both.
  nested.WriteInteger("VornelQuabb", "Left", 5);
  EXPECT_EQ(tree.Read("new/folder/zakrista.ini"), "[VornelQuabb]\r\nLeft=5\r\n");
}

TEST_F(SettingsFileTest, ReadsValuesWithoutRegardToCase) {
  tree.File("zakrista.ini",
            "; comment\r\n"
            "[vornelquabb]\r\n"
            "LEFT=0x10\r\n"
            "Top=10px\r\n"
            "FastStart=2\r\n"
            "Hint = off\n"
            "Editor=\r\n"
            "Left=99\r\n"
            "[P1]\r\n"
            "Stop=abc\r\n"
            "[VornelQuabb]\r\n"
            "Width=1\r\n");
  // LEFT=0x10 comes before Left=99 in the section, and the first match wins.
  EXPECT_EQ(file.ReadInteger("VornelQuabb", "left", -3), 16);
  EXPECT_EQ(file.ReadInteger("VornelQuabb", "Top", -3), -3) << "not a valid integer";
  // The stored value is 2: a number other than 0 and 1 also counts as true.
  EXPECT_TRUE(file.ReadBool("VornelQuabb", "FastStart", false));
  EXPECT_EQ(file.ReadString("VornelQuabb", "Hint", "on"), " off") << "the key is trimmed, the value kept";
  EXPECT_EQ(file.ReadString("VornelQuabb", "Editor", "x"), "") << "an empty value is not missing";
  // "abc" is no valid number, so the default decides. Asking with both defaults tells this apart
  // from a fixed answer.
  EXPECT_TRUE(file.ReadBool("P1", "Stop", true));
  EXPECT_FALSE(file.ReadBool("P1", "Stop", false));
  EXPECT_EQ(file.ReadInteger("VornelQuabb", "Width", 646), 646) << "only the first section counts";
  EXPECT_EQ(file.ReadString("Nowhere", "Left", "d"), "d");
}

TEST_F(SettingsFileTest, LongValuesAreCutTo1023Bytes) {
  std::string value(1500, 'v');
  // Index 1022 is the 1023rd byte, so finding L at the end shows that the first 1023 bytes are
  // kept and the tail is dropped.
  value[1022] = 'L';
  file.WriteString("S", "K", value);
  std::string back = file.ReadString("S", "K", "");
  EXPECT_EQ(back.size(), 1023u);
  EXPECT_EQ(back.back(), 'L');
}

TEST_F(SettingsFileTest, WritesReplaceInPlaceAndAddAtTheEndOfTheSection) {
  tree.File("zakrista.ini",
            "; kept\r\n"
            "[P1]\r\n"
            "left=1\r\n"
            "Other = x y \r\n"
            "\r\n"
            "[P2]\n"
            "Line_B=3\n"
            "odd line without equals\n"
            "[Last]\r\n"
            "A=1");
  // The entry is replaced where it stands and takes the key spelling of the call, LEFT, while the
  // section header keeps its own spelling.
  file.WriteInteger("p1", "LEFT", 42);
  // A new key goes after the last entry but before the blank line that closes the section, so the
  // gap to the next section stays.
  file.WriteString("P1", "Top", "25");
  // The added line ends in CR LF even though its neighbours end in LF, and those keep theirs.
  file.WriteInteger("P2", "Line_A", 9);
  // The file ends without a line end after A=1, so one has to be added first; otherwise the result
  // would be A=1B=2.
  file.WriteString("Last", "B", "2");
  file.WriteString("KeyWord", "1", "\x8C\x9F\x8D\xF5");
  EXPECT_EQ(tree.Read("zakrista.ini"),
            "; kept\r\n"
            "[P1]\r\n"
            "LEFT=42\r\n"
            "Other = x y \r\n"
            "Top=25\r\n"
            "\r\n"
            "[P2]\n"
            "Line_B=3\n"
            "odd line without equals\n"
            "Line_A=9\r\n"
            "[Last]\r\n"
            "A=1\r\n"
            "B=2\r\n"
            "[KeyWord]\r\n"
            "1=\x8C\x9F\x8D\xF5\r\n");
  EXPECT_EQ(file.ReadInteger("P1", "left", 0), 42);
}

TEST_F(SettingsFileTest, ALineBreakInAValueCannotAddLines) {
  // The value is cut at its first line break. Written as it is, the rest would become a section
  // and a key of its own.
  file.WriteString("S", "K", "a\r\n[Evil]\r\nx=1");
  EXPECT_EQ(file.ReadString("S", "K", ""), "a");
  EXPECT_EQ(file.ReadString("Evil", "x", "none"), "none");
}

TEST_F(SettingsFileTest, FontReadTakesTheScratchValuesAsDefaults) {
  zk::FontDescription chosen;
  chosen.color = 0x0000FF;
  chosen.name = "Mono";
  chosen.size = 14;
  chosen.bold = chosen.strikeOut = true;
  file.WriteFont("TextFont", chosen);
  EXPECT_EQ(tree.Read("zakrista.ini"),
            "[TextFont]\r\nColor=255\r\nName=Mono\r\nSize=14\r\nStyle_fsBold=1\r\n"
            "Style_fsItalic=0\r\nStyle_fsUnderline=0\r\nStyle_fsStrikeOut=1\r\n");

  zk::FontDescription scratch;
  // Set to the opposite of the stored 0, so the check below shows that a stored style really
  // clears the flag.
  scratch.italic = true;
  file.ReadFont("TextFont", scratch);
  EXPECT_EQ(scratch.name, "Mono");
  EXPECT_TRUE(scratch.bold && scratch.strikeOut && !scratch.italic);
  file.ReadFont("DataFont", scratch);  // missing: the values just read stay, styles clear
  EXPECT_EQ(scratch.color, 255);
  EXPECT_EQ(scratch.name, "Mono");
  EXPECT_EQ(scratch.size, 14);
  EXPECT_FALSE(scratch.bold || scratch.italic || scratch.underline || scratch.strikeOut);
}

TEST_F(SettingsFileTest, AFailedWriteThrowsAndLeavesTheFileWhole) {
  // The file is a little over 20000 bytes, far above the 4096 allowed below, so no complete
  // rewrite fits.
  const std::string old = "[P1]\r\nExternal=" + std::string(20000, 'e') + "\r\n";
  tree.File("zakrista.ini", old);
  bool thrown = false;
  {
    // Limit the size of files this process may write: the rewrite cannot finish.
    zk::test::FileSizeLimit limit(4096);
    try {
      file.WriteInteger("P1", "Left", 1);
    } catch (const zk::SettingsWriteError& e) {
      // The flag makes a write that throws nothing fail the test as well; the catch block alone
      // would simply not run.
      thrown = true;
      EXPECT_EQ(std::string(e.what()), path + " に書き込めません");
    }
  }
  EXPECT_TRUE(thrown);
  EXPECT_EQ(tree.Read("zakrista.ini"), old);

  tree.File("blocker", "a file, not a folder");
  // The parent of this path is a plain file, so no folder can be created there and the write must
  // report it.
  zk::SettingsFile blocked(tree.Path("blocker/zakrista.ini"));
  EXPECT_THROW(blocked.WriteBool("P1", "Stop", true), zk::SettingsWriteError);
}

TEST_F(SettingsFileTest, WritersOfOtherKeysAtTheSameTimeLoseNothing) {
  // Two copies of the program write their own keys at the same moment: every key stays.
  constexpr int kKeys = 60;
  auto writeKeys = [this](const std::string& section) {
    // Each thread has its own object, as two processes would, so nothing held inside one object
    // can keep the writers apart.
    zk::SettingsFile own(path);
    for (int i = 0; i < kKeys; ++i) own.WriteInteger(section, "K" + std::to_string(i), i);
  };
  std::thread a(writeKeys, "A"), b(writeKeys, "B");
  a.join();
  b.join();
  int missing = 0;
  // The default -1 never equals an i, so a lost key is counted just like a wrong value.
  for (const char* section : {"A", "B"})
    for (int i = 0; i < kKeys; ++i)
      if (file.ReadInteger(section, "K" + std::to_string(i), -1) != i) ++missing;
  EXPECT_EQ(missing, 0);
}

TEST_F(SettingsFileTest, WritesThroughASymbolicLink) {
  tree.File("real/zakrista.ini", "[A]\r\nx=1\r\n");
  std::filesystem::create_symlink(tree.Path("real/zakrista.ini"), path);
  file.WriteString("A", "y", "2");
  // Replacing the path itself by a new file would give the right content but destroy the link, so
  // the link and its target are both checked.
  EXPECT_TRUE(std::filesystem::is_symlink(path));
  EXPECT_EQ(tree.Read("real/zakrista.ini"), "[A]\r\nx=1\r\ny=2\r\n");
}

TEST(SettingsLocation, HomeVariableComesFirst) {
  const char* saved = std::getenv("ZAKRISTA_HOME");
  // Copied at once, because the setenv calls below may invalidate the pointer from getenv. After
  // that saved only tells whether the variable was set.
  std::string keep = saved ? saved : "";
  ::setenv("ZAKRISTA_HOME", "/some/where", 1);
  EXPECT_EQ(zk::SettingsFolder(), "/some/where/");
  EXPECT_EQ(zk::SettingsFilePath(), "/some/where/zakrista.ini");
  EXPECT_EQ(zk::QuickListFilePath(), "/some/where/zakrista.dat");
  ::setenv("ZAKRISTA_HOME", "", 1);
  // An empty variable counts as unset. Taken literally it would give "/", the root of the file
  // system.
  EXPECT_NE(zk::SettingsFolder(), "/");
  EXPECT_EQ(zk::SettingsFolder().back(), '/');
  // The environment belongs to the whole process, so later tests must find the variable as it was,
  // including not set at all.
  if (saved) ::setenv("ZAKRISTA_HOME", keep.c_str(), 1);
  else ::unsetenv("ZAKRISTA_HOME");
}

}  // namespace
