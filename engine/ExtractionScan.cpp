#include "engine/ExtractionScan.h"

#include <string>

namespace zk::scan_detail {

bool ReproduceRecord(std::string_view fieldLine, std::string_view text, AddressRecord& out) {
  if (!IsFieldLine(fieldLine)) return false;
  std::vector<std::string> fields = SplitFieldLine(fieldLine);
  // The text goes in as the fourth field; a line with fewer fields is no record's.
  if (fields.size() < 3) return false;
  fields.insert(fields.begin() + 3, std::string(text));
  fields.resize(kAddressFieldCount);
  out.Path = std::move(fields[0]);
  out.FileName = std::move(fields[1]);
  out.Line = std::move(fields[2]);
  out.Text = std::move(fields[3]);
  out.Mark = std::move(fields[4]);
  out.Range = std::move(fields[5]);
  return true;
}

void MakeHit(long long line, std::string_view text, const ScanSettings& s, long long& coveredTo,
             AddressRecord& out) {
  long long before = s.before;
  long long gap = line - coveredTo - 1;
  out.Mark.clear();
  if (gap <= before && before < line) {
    before = gap;
    out.Mark = "t";
  }
  if (before > line - 1) before = line - 1;
  out.Line = std::to_string(line);
  out.Text.assign(text);
  out.Range = FormatRange(static_cast<int>(before), s.after);
  coveredTo = line + s.after;
}

}  // namespace zk::scan_detail
