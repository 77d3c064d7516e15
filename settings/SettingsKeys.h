// The sections, keys and defaults of the settings file, written once so that every page
// uses the same spelling. Texts are CP932 bytes.
//
// Use: Read(file, kFrameLeft) and Write(file, kFrameLeft, value) with the helpers at the
// end, or the section and key fields with SettingsFile directly.
#pragma once

#include <string>
#include <string_view>

#include "settings/SettingsFile.h"

namespace zk::settings {

struct IntKey {
  std::string_view section;
  std::string_view key;
  int defaultValue;
};
struct BoolKey {
  std::string_view section;
  std::string_view key;
  bool defaultValue;
};
struct StringKey {
  std::string_view section;
  std::string_view key;
  std::string_view defaultValue;
};

// The frame window.
inline constexpr std::string_view kFrameSection = "VornelQuabb";
inline constexpr IntKey kFrameLeft{kFrameSection, "Left", -3};
inline constexpr IntKey kFrameTop{kFrameSection, "Top", -3};
inline constexpr IntKey kFrameHeight{kFrameSection, "Height", 486};
inline constexpr IntKey kFrameWidth{kFrameSection, "Width", 646};
// "on" shows the hint line, "off" hides it, anything else leaves it shown. Only the
// first kHintReadLength bytes are taken when read.
inline constexpr StringKey kFrameHint{kFrameSection, "Hint", "on"};
inline constexpr size_t kHintReadLength = 4;
// "未登録": no editor registered.
inline constexpr std::string_view kNoEditor = "\x96\xA2\x93o\x98^";
inline constexpr StringKey kFrameEditor{kFrameSection, "Editor", kNoEditor};
// The editor's argument template, file-system bytes like the editor's path: "%f" the file,
// "%l" the line. An empty value counts as the default.
inline constexpr StringKey kFrameEditorArguments{kFrameSection, "EditorArgs", "%f"};
inline constexpr BoolKey kFrameFastStart{kFrameSection, "FastStart", false};
// The frame's geometry as the window system reports it (Qt's saved-geometry data, base64),
// so that a start restores exactly what the last exit saw; Left, Top, Height and Width
// stay the outer rectangle and are used when it is missing.
inline constexpr StringKey kFrameGeometry{kFrameSection, "Geometry", ""};

// Section "P1": the extension filter list, the File Select page and two options of the
// Extract Start page.
inline constexpr std::string_view kP1Section = "P1";
inline constexpr std::string_view kDefaultFilterList =
    "\xC3\xB7\xBD\xC4\xCC\xA7\xCC\xA8\xD9(*.txt)|*.txt|\xDB\xB8\xDE\xCC\xA7\xB2\xD9(*.log)|*.log|\x82\xBB\x82\xCC\x91\xBC(doc,ini)|*.doc;*.ini|\x82\xB7\x82\xD7\x82\xC4\x82\xCC\xCC\xA7\xB2\xD9(*.*)|*.*";
inline constexpr StringKey kFilterList{kP1Section, "External", kDefaultFilterList};
inline constexpr IntKey kFileSelectLeft{kP1Section, "Left", 55};
inline constexpr IntKey kFileSelectTop{kP1Section, "Top", 25};
inline constexpr IntKey kFileSelectHeight{kP1Section, "Height", 425};
inline constexpr IntKey kFileSelectWidth{kP1Section, "Width", 385};
inline constexpr IntKey kFileSelectDirCol{kP1Section, "DirCol", 0};
inline constexpr IntKey kFileSelectFileCol{kP1Section, "FileCol", 0};
// Default: the user's home folder with its closing "/" (not a constant).
inline constexpr StringKey kFileSelectLastDir{kP1Section, "LastDir", ""};
inline constexpr IntKey kFileSelectDirBoxHeight{kP1Section, "DirBoxHeight", 100};
inline constexpr IntKey kFileSelectFileBoxHeight{kP1Section, "FileBoxHeight", 261};
inline constexpr BoolKey kExtractStop{kP1Section, "Stop", false};
inline constexpr IntKey kExtractSpeed{kP1Section, "Speed", 200};

// Section "P2": the Extract Start page's context counts and the Data View layout.
inline constexpr std::string_view kP2Section = "P2";
inline constexpr IntKey kLineBefore{kP2Section, "Line_B", 3};
inline constexpr IntKey kLineAfter{kP2Section, "Line_A", 9};
// "文字コード": how the encoding of each source file is told ("auto", "cp932", "utf-8").
inline constexpr StringKey kSourceEncoding{kP2Section, "Encoding", "auto"};
inline constexpr BoolKey kDataViewCtrlPanel{kP2Section, "CtrlPanel", true};
inline constexpr BoolKey kDataViewGridPosition{kP2Section, "GridPosition", true};
inline constexpr IntKey kDataViewBordar{kP2Section, "Bordar", 80};
// Grid column widths of the grid-above layout, for the columns 0, 1, 2, 4 and 5.
inline constexpr IntKey kDataViewColumns[] = {
    {kP2Section, "Col_0", 2}, {kP2Section, "Col_1", 71}, {kP2Section, "Col_2", 36},
    {kP2Section, "Col_4", 16}, {kP2Section, "Col_5", 30}};
inline constexpr IntKey kDataViewSideBordar{kP2Section, "SS_Bordar", 80};
// The same widths for the grid-beside layout.
inline constexpr IntKey kDataViewSideColumns[] = {
    {kP2Section, "SS_Col_0", 2}, {kP2Section, "SS_Col_1", 5}, {kP2Section, "SS_Col_2", 5},
    {kP2Section, "SS_Col_4", 16}, {kP2Section, "SS_Col_5", 30}};

// Keyword histories: keys "1", "2", ... in history order; "1" to kHistoryReadCount
// are read.
inline constexpr std::string_view kKeywordHistorySection = "KeyWord";
inline constexpr std::string_view kRctexHistorySection = "RCTExKeyWord";
inline constexpr int kHistoryReadCount = 25;

// The load and save dialog. Default: the user's home folder.
inline constexpr StringKey kLoadSaveLastDir{"LoadSave", "LastDir_2", ""};

// Font sections (keys: see SettingsFile::ReadFont).
inline constexpr std::string_view kMemoFontSection = "MemoFont";
inline constexpr std::string_view kTextFontSection = "TextFont";
inline constexpr std::string_view kDataFontSection = "DataFont";

inline int Read(const SettingsFile& file, const IntKey& k) {
  return file.ReadInteger(k.section, k.key, k.defaultValue);
}
inline bool Read(const SettingsFile& file, const BoolKey& k) {
  return file.ReadBool(k.section, k.key, k.defaultValue);
}
inline std::string Read(const SettingsFile& file, const StringKey& k) {
  return file.ReadString(k.section, k.key, k.defaultValue);
}
// For keys whose default is not a constant (the folders).
inline std::string Read(const SettingsFile& file, const StringKey& k, std::string_view defaultValue) {
  return file.ReadString(k.section, k.key, defaultValue);
}
inline void Write(SettingsFile& file, const IntKey& k, int value) {
  file.WriteInteger(k.section, k.key, value);
}
inline void Write(SettingsFile& file, const BoolKey& k, bool value) {
  file.WriteBool(k.section, k.key, value);
}
inline void Write(SettingsFile& file, const StringKey& k, std::string_view value) {
  file.WriteString(k.section, k.key, value);
}

}  // namespace zk::settings
