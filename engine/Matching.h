// Testing text lines against the user's keywords: width and case folding of CP932 byte
// strings, the character-boundary substring search and the per-line keyword test.
//
// Calling order in a search: PrepareKeywords once when the search starts; for every line
// read, PrepareLine (Normal mode) and then MatchLine. All texts are CP932 bytes; positions
// are 1-based byte positions; no search here ever starts on the second byte of a two-byte
// character.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zk {

enum class SearchMode { Normal, RCTEx };
enum class MatchPosition { Include, Top, Same };

// One search: the keyword set and how it is compared. UL: case is distinguished. ZH: full-
// and half-width forms are distinguished. Sp: half-width and full-width spaces are removed
// from both sides. In RCTEx mode the keywords are patterns and the four options are ignored.
struct SearchOptions {
  std::vector<std::string> Keywords;
  SearchMode Mode = SearchMode::Normal;
  bool UL = false, ZH = false, Sp = false;
  MatchPosition Position = MatchPosition::Include;
};

// First 1-based position of sub in s that starts on a character boundary; -1 when sub or s
// is empty; 0 when not found.
int MbcsPos(std::string_view sub, std::string_view s);

// Full-width to half-width folding (symbols of the symbol table, digits, Latin letters,
// katakana; voiced katakana become base letter + sound mark) and optional removal of
// half-width and full-width spaces. Works character by character.
std::string FoldForMatch(std::string_view s, bool foldSymbols, bool foldDigits, bool foldLetters,
                         bool foldKatakana, bool removeSpaces);
// Same, appending to out (out is cleared first); reuses out's storage.
void FoldForMatch(std::string_view s, bool foldSymbols, bool foldDigits, bool foldLetters,
                  bool foldKatakana, bool removeSpaces, std::string& out);

// Lower-cases ASCII A-Z and full-width Ａ-Ｚ; nothing else changes.
std::string FoldCase(std::string_view s);
// In place.
void FoldCaseInPlace(std::string& s);

// The keywords normalised for Normal mode (as typed in RCTEx mode). Keeps their order and
// count, so an index into the result is an index into o.Keywords; a keyword may become empty.
std::vector<std::string> PrepareKeywords(const SearchOptions& o);

// The line normalised for Normal mode (unchanged in RCTEx mode).
std::string PrepareLine(std::string_view line, const SearchOptions& o);
// Same into a caller's buffer (cleared first), so a loop over lines allocates nothing.
void PrepareLine(std::string_view line, const SearchOptions& o, std::string& out);

// True when PrepareLine leaves every line as it is (ZH and UL checked, Sp clear, or RCTEx).
bool PrepareIsIdentity(const SearchOptions& o);

// line: the prepared line in Normal mode, the raw line in RCTEx mode. Tests the prepared
// keywords in order and returns the index of the first that matches, or nullopt. In RCTEx
// mode RctexAbandoned from the pattern matcher passes through to the caller.
std::optional<size_t> MatchLine(const std::vector<std::string>& prepared, std::string_view line,
                                const SearchOptions& o);

}  // namespace zk
