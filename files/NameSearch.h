// File-name search of the File Select page: the name matcher, the folder listing by
// name, and the logic of its "Start" command.
//
// Patterns have "*" as the only wildcard. Without anchoring a pattern matches anywhere
// in the name; the left flag ties the first segment to the start, the right flag the
// last segment to the end. A name is split at its first "." into base and extension
// (only the first four characters of the extension take part); a part of the pattern
// without "*" must equal the name's part exactly. Patterns and names are file-system
// bytes (UTF-8 on Linux), compared after lower-casing the single-byte letters;
// "characters" in the length limits are UTF-8 characters.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/Services.h"
#include "files/Targets.h"

namespace zk {

// True when the file name matches the pattern.
bool MatchNamePattern(std::string_view pattern, std::string_view name, bool left, bool right);

// Matches one part (base or extension) of a prepared pattern against the same part of a
// lower-cased name. `pattern` is the part as prepared by MatchNamePattern (with its
// closing "*" where one was added).
bool MatchPart(std::string_view pattern, std::string_view text, bool left, bool right);

// Appends to `result` the full paths (folder closed by "/", then the name, in the
// on-disk spelling) of the files lying directly in the folders whose names match;
// `result` is not cleared first. Sorts the whole result with PathLess when `sort` is
// set. Walks as ReadFolder does; out of memory propagates as std::bad_alloc.
void ListMatchingNames(const std::vector<std::string>& folders, std::vector<std::string>& result,
                       bool sort, std::string_view pattern, bool left, bool right);

// The page's state when "Start" is pressed.
struct NameSearchRequest {
  bool folderMode = false;        // selection caption "フォルダを選択"
  bool searchTabShowing = true;   // the tab captioned "検索" is the one shown
  bool subFolders = false;        // the sub-folder box is ticked
  std::vector<std::string> entries;  // the chosen folders
  std::string pattern;
  bool left = false;   // "左端文字一致"
  bool right = false;  // "右端文字一致"
};

struct NameSearchResult {
  enum class Outcome {
    Ignored,       // file mode: nothing happens
    Busy,          // another long operation runs: nothing was done or shown
    NoFolders,     // "フォルダが選択されていません" was shown
    NoPattern,     // "検索文字を，入力してください" was shown; focus the pattern edit
    ModeOnly,      // the search tab is not showing: only `fileMode` was set
    Found,         // "N個のファイル名を抽出しました。" was shown: switch to file mode
                   // with `files` as the entries (and the scratch list)
    NothingFound,  // "抽出できませんでした。" was shown
  };
  Outcome outcome = Outcome::Ignored;
  // The FileMode the page takes: D1 or D+ from the sub-folder box for ModeOnly and
  // NothingFound, F after Found; meaningless for the outcomes before those.
  zk::FileMode fileMode = zk::FileMode::F;
  std::vector<std::string> files;  // the found paths, sorted (PathLess)
  // The folders that were walked (the entries, and in "D+" all their sub-folders); the page
  // keeps them as its scratch list while it stays in folder mode. Empty when no walk ran
  // or the expansion ran out of memory.
  std::vector<std::string> workingFolders;
  // Out of memory while listing: the page empties its entries and scratch list (unless
  // files were found before the failure, which then become the entries).
  bool clearEntries = false;
};

// The "Start" command of the search tab. Shows "抽出中です。" without a cancel button
// while it walks, and the messages above through `messages` (out of memory:
// "メモリが足りません。", then it goes on with what it has).
NameSearchResult RunNameSearch(const NameSearchRequest& request, MessageService& messages,
                               ProgressSink& progress, RunState& state);

}  // namespace zk
