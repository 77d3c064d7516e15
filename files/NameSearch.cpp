/*
 * Matches file names against a wildcard pattern and runs the search that gathers the matching
 * files from a list of folders. RunNameSearch checks the request in a fixed order, expands the
 * folders when sub-folders are wanted, and hands them to ListMatchingNames, which tests file names
 * with MatchNamePattern. That splits name and pattern at their first dot and has MatchPart compare
 * the two halves separately. Running out of memory while folders are expanded or listed gives a
 * message, and the run still goes on to its result.
 */
#include "files/NameSearch.h"

#include <algorithm>
#include <new>

#include "base/Messages.h"
#include "files/FileSystem.h"

namespace zk {

namespace {

constexpr size_t kNameExtensionChars = 4;
constexpr size_t kPatternExtensionChars = 7;

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

size_t CharCount(std::string_view s) {
  return static_cast<size_t>(std::count_if(s.begin(), s.end(), [](char c) { return !IsContinuationByte(c); }));
}

// The first `chars` UTF-8 characters of s.
std::string_view FirstChars(std::string_view s, size_t chars) {
  size_t seen = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (!IsContinuationByte(s[i])) {
      if (seen == chars) return s.substr(0, i);
      ++seen;
    }
  }
  return s;
}

}  // namespace

bool MatchPart(std::string_view pattern, std::string_view text, bool left, bool right) {
  std::vector<std::string_view> segments;
  size_t start = 0;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '*') continue;
    if (i == 0) {
      start = 1;
      continue;
    }
    // A segment is stored only when the "*" after it is met, so text behind the last "*" gives
    // none; MatchNamePattern appends a "*" to the base for this reason.
    if (i > start) segments.push_back(pattern.substr(start, i - start));
    start = i + 1;
  }

  if (left && !segments.empty()) {
    const std::string_view first = segments.front();
    const bool begins = text.substr(0, first.size()) == first;
    if (pattern.front() != '*') {
      if (!begins) return false;
      // Taking the prefix off keeps it from serving twice: "ab*ba*" with left and right set fails
      // on "aba", as the "a" left over does not end in "ba".
      text.remove_prefix(first.size());
      segments.erase(segments.begin());
    } else if (begins) {
      // A leading "*" stands for at least one character before the segment.
      text.remove_prefix(first.size());
    }
  }

  if (right && !segments.empty()) {
    const std::string_view last = segments.back();
    const bool ends = text.size() >= last.size() && text.substr(text.size() - last.size()) == last;
    // The character just before the last character of the pattern.
    size_t lastStart = pattern.size() - 1;
    while (lastStart > 0 && IsContinuationByte(pattern[lastStart])) --lastStart;
    // With the closing "*" added by the caller, a "*" here is one the user's pattern ended with:
    // "re*" arrives as "re**" and leaves the end open, while "*re" arrives as "*re*" and the text
    // must end in "re".
    const bool openEnd = lastStart > 0 && pattern[lastStart - 1] == '*';
    if (!openEnd) {
      if (!ends) return false;
      text.remove_suffix(last.size());
      segments.pop_back();
    } else if (ends) {
      // The segment stays in the list and must be found again further left, so this "*" too stands
      // for at least one character.
      text.remove_suffix(last.size());
    }
  }

  size_t position = 0;
  for (std::string_view segment : segments) {
    // Taking the leftmost hit leaves the most room for the segments after it.
    size_t found = text.find(segment, position);
    if (found == std::string_view::npos) return false;
    position = found + segment.size();
  }
  return true;
}

bool MatchNamePattern(std::string_view patternText, std::string_view nameText, bool left, bool right) {
  const std::string name = LowerAscii(nameText);
  std::string pattern = LowerAscii(patternText);
  if (name.empty() || pattern.empty()) return false;

  std::string_view nameBase = name;
  std::string_view nameExtension;
  // The first dot splits, so "archive.tar.gz" has the base "archive" and the extension "tar.".
  if (size_t dot = name.find('.'); dot != std::string::npos) {
    nameBase = std::string_view(name).substr(0, dot);
    nameExtension = FirstChars(std::string_view(name).substr(dot + 1), kNameExtensionChars);
  }

  // "readme" becomes "readme.*" and so matches with whatever extension or none; ".txt" becomes
  // "*.txt" below.
  if (pattern.find('.') == std::string::npos) pattern += ".*";
  if (pattern.front() == '.') pattern.insert(pattern.begin(), '*');
  const size_t dot = pattern.find('.');
  std::string patternBase = pattern.substr(0, dot);
  std::string patternExtension(FirstChars(std::string_view(pattern).substr(dot + 1), kPatternExtensionChars));

  if (patternBase.find('*') == std::string::npos && patternBase != nameBase) return false;
  if (patternExtension.find('*') == std::string::npos && patternExtension != nameExtension) return false;

  // Added only after the exact comparisons above, which apply to parts without a "*"; earlier it
  // would switch them off.
  patternBase += '*';
  if (CharCount(patternExtension) != kPatternExtensionChars) patternExtension += '*';

  if (!MatchPart(patternBase, nameBase, left, right)) return false;
  return MatchPart(patternExtension, nameExtension, left, right);
}

void ListMatchingNames(const std::vector<std::string>& folders, std::vector<std::string>& result,
                       bool sort, std::string_view pattern, bool left, bool right) {
  for (const std::string& folder : folders) {
    const std::string prefix = AddTrailingBackslash(folder);
    for (const FolderEntry& entry : ReadFolder(folder)) {
      if (entry.isFolder) continue;
      if (MatchNamePattern(pattern, entry.name, left, right)) result.push_back(prefix + entry.name);
    }
  }
  if (sort) SortPaths(result);
}

namespace {

constexpr const char* kNoFolders = "フォルダが選択されていません";
constexpr const char* kFoundSuffix = "個のファイル名を抽出しました。";
constexpr const char* kNothingFound = "抽出できませんでした。";

}  // namespace

NameSearchResult RunNameSearch(const NameSearchRequest& request, MessageService& messages,
                               ProgressSink& progress, RunState& state) {
  using Outcome = NameSearchResult::Outcome;
  NameSearchResult result;
  if (!request.folderMode) return result;
  auto guard = state.Begin();
  if (!guard) {
    result.outcome = Outcome::Busy;
    return result;
  }
  if (request.entries.empty() && request.searchTabShowing) {
    messages.Message(kNoFolders);
    result.outcome = Outcome::NoFolders;
    return result;
  }
  if (request.pattern.empty()) {
    messages.Message(kMsgTypeKeywords);
    result.outcome = Outcome::NoPattern;
    return result;
  }
  // Set before the tab is looked at, so a ModeOnly result carries the mode although nothing was
  // searched.
  result.fileMode = request.subFolders ? FileMode::DPlus : FileMode::D1;
  if (!request.searchTabShowing) {
    result.outcome = Outcome::ModeOnly;
    return result;
  }
  state.SetCurrentOperation(kOperationFileNameSearch);

  progress.ShowBox(kMsgExtracting, false);
  std::vector<std::string> folders;
  if (!request.entries.empty()) {
    try {
      if (result.fileMode == FileMode::DPlus) {
        ExpandFolders(request.entries, folders, false);
      } else {
        folders = request.entries;
      }
    } catch (const std::bad_alloc&) {
      // With no folders left the listing is passed over and the run ends as NothingFound.
      folders.clear();
      progress.HideBox();
      messages.Message(kMsgOutOfMemory);
    }
  }
  std::vector<std::string> found;
  if (!request.entries.empty() && !folders.empty()) {
    try {
      ListMatchingNames(folders, found, true, request.pattern, request.left, request.right);
    } catch (const std::bad_alloc&) {
      progress.HideBox();
      messages.Message(kMsgOutOfMemory);
      result.clearEntries = true;
      // The exception may have skipped the sort in ListMatchingNames, so the names gathered until
      // then are sorted here and still reported.
      SortPaths(found);
    }
  }
  progress.HideBox();
  result.workingFolders = std::move(folders);

  if (!found.empty()) {
    messages.Message(std::to_string(found.size()) + kFoundSuffix);
    result.outcome = Outcome::Found;
    result.fileMode = FileMode::F;
    result.files = std::move(found);
  } else {
    messages.Message(kNothingFound);
    result.outcome = Outcome::NothingFound;
  }
  return result;
}

}  // namespace zk
