// The keyword box's two histories (plain keywords and RCTEx patterns), owned by the Extract
// Start page; every extraction inserts the keywords it uses.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Matching.h"

namespace zk {

// One history of the keyword box: most recent first, at most 25 entries.
class KeywordHistory {
 public:
  static constexpr size_t kMaxEntries = 25;

  const std::vector<std::string>& Entries() const { return entries_; }
  void SetEntries(std::vector<std::string> entries) { entries_ = std::move(entries); }
  // True when the keyword is present, compared without regard to letter case (ASCII and
  // full-width Latin letters).
  bool Contains(std::string_view keyword) const;
  // Inserts the keyword at the top unless it is present.
  void Insert(const std::string& keyword);
  // Cuts the history back to its first kMaxEntries.
  void Trim();

 private:
  std::vector<std::string> entries_;  // CP932 bytes
};

struct KeywordHistories {
  KeywordHistory Normal;  // the keyword history list
  KeywordHistory Rctex;   // the RCTEx history list
  KeywordHistory& For(SearchMode mode) { return mode == SearchMode::RCTEx ? Rctex : Normal; }
};

}  // namespace zk
