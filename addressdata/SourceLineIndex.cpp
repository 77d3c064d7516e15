#include "addressdata/SourceLineIndex.h"

#include <algorithm>

namespace zk {

SourceLineIndex::Entry& SourceLineIndex::EntryFor(const std::string& path,
                                                  const FileStamp& stamp,
                                                  TextEncoding encoding) {
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [&](const Entry& e) { return e.path == path; });
  if (it == entries_.end()) {
    if (entries_.size() < kFiles) {
      it = entries_.emplace(entries_.end());
    } else {
      it = std::min_element(entries_.begin(), entries_.end(),
                            [](const Entry& a, const Entry& b) { return a.lastUse < b.lastUse; });
    }
    it->path = path;
    it->starts.clear();
  }
  if (it->stamp != stamp || it->encoding != encoding || it->starts.empty()) {
    it->stamp = stamp;
    it->encoding = encoding;
    it->starts.assign(1, LineStart{0, 0});
  }
  it->lastUse = ++uses_;
  return *it;
}

bool SourceLineIndex::SkipLines(TextLineReader& reader, const std::string& path,
                                long long lines) {
  if (lines <= 0) return true;
  if (!reader.ok()) return false;
  Entry& entry = EntryFor(path, reader.stamp(), reader.encoding());
  // The nearest known start at or before the line wanted.
  auto known = std::upper_bound(
      entry.starts.begin(), entry.starts.end(), lines,
      [](long long wanted, const LineStart& s) { return wanted < s.linesBefore; });
  --known;
  if (known->linesBefore > 0 && !reader.StartAt(known->offset, known->linesBefore)) {
    // The file is not what the starts were learned on: learn them again.
    entry.starts.assign(1, LineStart{0, 0});
    known = entry.starts.begin();
  }
  long long passed = known->linesBefore;
  while (passed < lines) {
    // The next line start worth keeping, when it lies at or before the line wanted.
    const long long mark = entry.starts.back().linesBefore + kStride;
    long long step = lines - passed;
    // Past the mark: its start was not known (a CR closed a block), so the next one is kept.
    if (mark < lines) step = passed < mark ? mark - passed : 1;
    const long long got = reader.SkipLines(step);
    passed += got;
    if (got < step) return false;
    const long long offset = reader.nextLineOffset();
    if (passed >= mark && offset >= 0) entry.starts.push_back(LineStart{passed, offset});
  }
  return true;
}

size_t SourceLineIndex::KnownStarts(const std::string& path) const {
  for (const auto& e : entries_)
    if (e.path == path) return e.starts.size() - 1;
  return 0;
}

}  // namespace zk
