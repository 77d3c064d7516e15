#include "engine/ExtractionScan.h"

#include <algorithm>
#include <string>

#include "files/DecodingSource.h"
#include "files/RegularFile.h"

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

FileSearchResult SearchTarget(LineSearcher& searcher, const std::string& path, EncodingChoice choice,
                              const LazyUtf8Candidates* utf8Candidates,
                              const std::atomic<bool>& cancel, const LineSearcher::HitFunction& onHit,
                              const LineSearcher::BlockFunction& onBlock, TextEncoding* encoding) {
  *encoding = TextEncoding::Cp932;
  if (choice == EncodingChoice::Cp932) return searcher.SearchFile(path, 0, cancel, onHit, onBlock);
  RegularFile file(path, &searcher.folders());
  FileSearchResult result;
  if (!file.ok()) {
    result.error = file.error();
    return result;
  }
  // Most files are CP932: they are searched as read, the encoding told from their first block
  // when it holds what the detection looks at (else the detection reads the head itself).
  DetectedEncoding detected;
  const uint64_t size = file.size();
  // The first block of a file read as UTF-8 or UTF-16, so it is not read twice: it stays in
  // the searcher's buffer until the next search, and the decoding source copies it first.
  std::string_view head;
  auto isCp932 = [&](std::string_view held, uint64_t bytesRead) {
    const bool whole = held.size() == bytesRead && (bytesRead >= kDetectBytes || bytesRead >= size);
    detected = size > 0 && whole ? DetectEncoding(held, size > bytesRead, choice)
                                 : DetectFileEncoding(file.fd(), size, choice);
    if (detected.encoding != TextEncoding::Cp932 && held.size() == bytesRead)
      head = held.substr(0, std::min<size_t>(held.size(), DecodingSource::kRawBlock + detected.bomLength));
    return detected.encoding == TextEncoding::Cp932;
  };
  FdSource plain(file.fd(), 0, size);
  bool told = false;
  result = searcher.SearchSource(plain, 0, cancel, onHit, onBlock,
                                 [&](std::string_view held, uint64_t bytesRead) {
                                   told = true;
                                   return isCp932(held, bytesRead);
                                 });
  // Cancelled before the first block: the report still names the file's encoding.
  if (!told && result.cancelled) isCp932({}, 1);
  *encoding = detected.encoding;
  if (result.declined) {
    const RawCandidateFinder* candidates = utf8Candidates ? utf8Candidates->Get() : nullptr;
    DecodingSource decoded(file.fd(), detected.encoding, detected.bomLength, size, candidates, head);
    result = searcher.SearchSource(decoded, 0, cancel, onHit, onBlock);
  }
  if (const int closeError = file.Close(); result.error == 0) result.error = closeError;
  return result;
}

}  // namespace zk::scan_detail
