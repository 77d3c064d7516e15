/*
 * Translates the slots of a quick list into section, key and value triples for SettingsFile and
 * back. Writers collect their edits in a vector through AddTitles and AddDetail, then hand it over
 * in a single WriteStrings call, while readers fetch one key at a time. A caller takes a slot's
 * letter from the titles and passes it on to reach the detail.
 */
#include "settings/QuickStore.h"

#include <stdexcept>

#include "files/FileSystem.h"

namespace zk {

namespace {

// What the title keys hold before anything was written.
constexpr std::string_view kMissingTitle = "none";

std::string TitleKey(int slot) { return "No" + std::to_string(slot); }

std::string SelectKey(int k) { return "SelectList_" + std::to_string(k); }

}  // namespace

std::string_view QuickMarker(QuickKind kind) {
  switch (kind) {
    case QuickKind::File:
      return "File";
    case QuickKind::Start:
      return "Start";
    case QuickKind::Data:
      return "Data";
    case QuickKind::Memo:
      return "Memo";
  }
  // Reached just for a value outside the enumerators. With no default case, compilers can warn
  // about a kind the switch does not handle.
  return "File";
}

std::string_view QuickTitleSection(QuickKind kind) {
  switch (kind) {
    case QuickKind::File:
      return "QuickFile";
    case QuickKind::Start:
      return "QuickStart";
    case QuickKind::Data:
      return "QuickData";
    case QuickKind::Memo:
      return "QuickMemo";
  }
  return "QuickFile";
}

std::string QuickDetailSection(QuickKind kind, char letter) {
  // A Start record spans several keys and needs a section of its own; the other kinds store one
  // path, which fits under the letter as its key.
  if (kind == QuickKind::Start) return std::string("QuickStartList_") + letter;
  return std::string(QuickTitleSection(kind)) + "List";
}

QuickTitles ReadQuickTitles(const SettingsFile& file, QuickKind kind) {
  QuickTitles slots;
  for (int n = 0; n < kQuickSlotCount; ++n) {
    std::string value = file.ReadString(QuickTitleSection(kind), TitleKey(n + 1), kMissingTitle);
    // An empty value has no letter: treating it as an empty slot keeps the letters
    // aligned with the slots.
    if (value == kMissingTitle || value.empty()) {
      // Both branches append one letter per pass, so the result has the twenty letters AddTitles
      // insists on. A missing No2 gives letter B with title "-".
      slots.letters.push_back(kQuickDefaultLetters[static_cast<size_t>(n)]);
      slots.titles[static_cast<size_t>(n)] = kQuickEmptyTitle;
    } else {
      slots.letters.push_back(value.front());
      // "CReports" splits into letter C and title "Reports". The value is not empty here, so
      // substr(1) is valid; a lone letter gives an empty title.
      slots.titles[static_cast<size_t>(n)] = value.substr(1);
    }
  }
  return slots;
}

namespace {

void AddTitles(std::vector<SettingsEdit>& edits, QuickKind kind, const QuickTitles& slots) {
  // Checked before any edit is added, because the loop below indexes letters by slot number.
  if (slots.letters.size() != static_cast<size_t>(kQuickSlotCount))
    throw std::invalid_argument("quick list letters must name every slot");
  for (int n = 0; n < kQuickSlotCount; ++n) {
    const auto i = static_cast<size_t>(n);
    edits.push_back({std::string(QuickTitleSection(kind)), TitleKey(n + 1),
                     std::string(1, slots.letters[i]) + slots.titles[i]});
  }
}

void AddDetail(std::vector<SettingsEdit>& edits, QuickKind kind, char letter, const QuickDetail& detail) {
  const std::string section = QuickDetailSection(kind, letter);
  if (kind != QuickKind::Start) {
    edits.push_back({section, std::string(1, letter), detail.path});
    return;
  }
  const QuickStartState& s = detail.start;
  edits.push_back({section, "FileMode", s.fileMode});
  edits.push_back({section, "Filter", s.filter});
  edits.push_back({section, "Sub", s.sub});
  edits.push_back({section, "Before", std::to_string(s.before)});
  edits.push_back({section, "After", std::to_string(s.after)});
  // Every select key is written even when the list is shorter, which blanks entries left from an
  // earlier save: with two entries, SelectList_3 to SelectList_5 become empty.
  for (int k = 1; k <= kQuickSelectCount; ++k) {
    const auto i = static_cast<size_t>(k - 1);
    edits.push_back({section, SelectKey(k), i < s.entries.size() ? s.entries[i] : std::string()});
  }
}

}  // namespace

// Each of these is one rewrite of the file, so a slot is never left half saved.
void WriteQuickTitles(SettingsFile& file, QuickKind kind, const QuickTitles& slots) {
  std::vector<SettingsEdit> edits;
  AddTitles(edits, kind, slots);
  file.WriteStrings(edits);
}

void WriteQuickDetail(SettingsFile& file, QuickKind kind, char letter, const QuickDetail& detail) {
  std::vector<SettingsEdit> edits;
  AddDetail(edits, kind, letter, detail);
  file.WriteStrings(edits);
}

void ClearQuickDetail(SettingsFile& file, QuickKind kind, char letter) {
  // The keys stay in the file with empty values, so a later read returns the stored empty text and
  // not the default: a cleared File slot reads as "" instead of the home folder.
  QuickDetail empty;
  WriteQuickDetail(file, kind, letter, empty);
}

QuickDetail ReadQuickDetail(const SettingsFile& file, QuickKind kind, char letter) {
  const std::string section = QuickDetailSection(kind, letter);
  QuickDetail detail;
  if (kind != QuickKind::Start) {
    detail.path = file.ReadString(section, std::string(1, letter),
                                  kind == QuickKind::File ? HomeFolder() : std::string());
    return detail;
  }
  QuickStartState& s = detail.start;
  s.fileMode = file.ReadString(section, "FileMode", "");
  s.filter = file.ReadString(section, "Filter", "");
  s.sub = file.ReadString(section, "Sub", "no");
  s.before = file.ReadInteger(section, "Before", 0);
  s.after = file.ReadInteger(section, "After", 0);
  for (int k = 1; k <= kQuickSelectCount; ++k) s.entries.push_back(file.ReadString(section, SelectKey(k), ""));
  return detail;
}

QuickTitles ResetQuickKind(SettingsFile& file, QuickKind kind) {
  QuickTitles slots;
  slots.letters = std::string(kQuickDefaultLetters);
  for (auto& title : slots.titles) title = kQuickEmptyTitle;
  std::vector<SettingsEdit> edits;
  AddTitles(edits, kind, slots);
  // The details join the titles in one batch, so the file is rewritten once: 40 edits for a
  // one-path kind, 220 for Start with its ten keys per letter.
  for (char letter : kQuickDefaultLetters) AddDetail(edits, kind, letter, QuickDetail{});
  file.WriteStrings(edits);
  return slots;
}

}  // namespace zk
