// The quick list store: four kinds of twenty named slots in the quick list file.
//
// Brief overview: each kind has a title section whose keys "No1" to "No20" hold a slot's
// letter (A to T) followed by its title, and detail records keyed by that letter: the
// letter's key in one list section (File, Data, Memo), or a section of its own per
// letter (Start). A slot's letter moves with its title when slots are reordered, so a
// detail record never has to be rewritten. Every operation reads or writes the file at
// once through SettingsFile; failed writes throw SettingsWriteError and the keys written
// before stay written. Texts are CP932 bytes.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "settings/SettingsFile.h"

namespace zk {

enum class QuickKind { File, Start, Data, Memo };

inline constexpr int kQuickSlotCount = 20;
// The letters of the slots after a reset, slot 1 first.
inline constexpr std::string_view kQuickDefaultLetters = "ABCDEFGHIJKLMNOPQRST";
// The title of an empty slot.
inline constexpr std::string_view kQuickEmptyTitle = "-";

// "File", "Start", "Data", "Memo".
std::string_view QuickMarker(QuickKind kind);
// "QuickFile", "QuickStart", "QuickData", "QuickMemo".
std::string_view QuickTitleSection(QuickKind kind);
// The section of a letter's detail: "QuickFileList", "QuickDataList", "QuickMemoList",
// or "QuickStartList_" + letter.
std::string QuickDetailSection(QuickKind kind, char letter);

// The slots of one kind in display order: titles[n] and letters[n] belong to slot n + 1.
struct QuickTitles {
  std::array<std::string, kQuickSlotCount> titles;
  std::string letters;  // kQuickSlotCount letters
};

// A missing key (or one with an empty value) is an empty slot with the slot's default
// letter; otherwise the first byte is the letter and the rest the title.
QuickTitles ReadQuickTitles(const SettingsFile& file, QuickKind kind);
// Writes all twenty keys No1 to No20 as letter + title. `letters` must hold one letter
// per slot.
void WriteQuickTitles(SettingsFile& file, QuickKind kind, const QuickTitles& slots);

// The Extract Start page's state of a Start slot.
struct QuickStartState {
  std::string fileMode;  // the mode caption: kQuickFilesCaption or kQuickFoldersCaption
  std::string filter;    // the FilterMask
  std::string sub;       // "on", "off" or "no" (sub-folder box ticked, unticked, hidden)
  int before = 0;
  int after = 0;
  // The first kQuickSelectCount entries of the page's TargetList; written are at most
  // that many, read back always that many (empty where the list was shorter).
  std::vector<std::string> entries;
};
inline constexpr int kQuickSelectCount = 5;
// "ファイルを選択" and "フォルダを選択" in CP932.
inline constexpr std::string_view kQuickFilesCaption =
    "\x83t\x83@\x83" "C\x83\x8B\x82\xF0\x91I\x91\xF0";
inline constexpr std::string_view kQuickFoldersCaption =
    "\x83t\x83H\x83\x8B\x83_\x82\xF0\x91I\x91\xF0";

// The detail of a slot: `path` for File (a folder), Data (an address data file) and Memo
// (a text file); `start` for Start.
struct QuickDetail {
  std::string path;
  QuickStartState start;
};

void WriteQuickDetail(SettingsFile& file, QuickKind kind, char letter, const QuickDetail& detail);
// File, Data, Memo: the letter's key becomes empty. Start: "FileMode", "Filter", "Sub"
// empty, "Before" and "After" 0, "SelectList_1" to "SelectList_5" empty.
void ClearQuickDetail(SettingsFile& file, QuickKind kind, char letter);
// Defaults: File the user's home folder (with its closing "/"); Data and Memo empty;
// Start "Sub" "no", the numbers 0, the texts empty.
QuickDetail ReadQuickDetail(const SettingsFile& file, QuickKind kind, char letter);

// Every title "-", the default letters, the titles written, then the details of the
// letters A to T cleared in that order. Returns the new slots.
QuickTitles ResetQuickKind(SettingsFile& file, QuickKind kind);

}  // namespace zk
