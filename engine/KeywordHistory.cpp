/*
 * Adds keywords at the front unless a case-folded equal exists; the list may exceed kMaxEntries
 * until Trim drops entries from its end.
 */
#include "engine/KeywordHistory.h"

#include <algorithm>

namespace zk {

bool KeywordHistory::Contains(std::string_view keyword) const {
  std::string folded = FoldCase(keyword);
  return std::any_of(entries_.begin(), entries_.end(),
                     [&](const std::string& e) { return FoldCase(e) == folded; });
}

void KeywordHistory::Insert(const std::string& keyword) {
  // A keyword already present keeps its old place and stored spelling.
  if (!Contains(keyword)) entries_.insert(entries_.begin(), keyword);
}

void KeywordHistory::Trim() {
  if (entries_.size() > kMaxEntries) entries_.resize(kMaxEntries);
}

}  // namespace zk
