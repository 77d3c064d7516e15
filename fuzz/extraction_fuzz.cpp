// Fuzz target for the extraction over one fuzzed file: the fast per-file search and the
// plain line loop give the same list, messages and outcome; every hit names its line, holds
// that line's text (lines split by the text-line rule) and matches a keyword.
//
// Input: byte 0 the options (bit 0 UL, 1 ZH, 2 Sp, 3-4 position, 5 the file is address
// data), byte 1 the before and after counts; the keyword box (lines split at LF) runs to the
// first 0x00 byte, the file's bytes follow it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzFiles.h"
#include "engine/Extraction.h"

namespace {

using zk::fuzz::Check;

class Log : public zk::MessageService, public zk::ProgressSink, public zk::ReportSink {
 public:
  std::string text;
  void Message(const std::string& t) override { text += "Message: " + t + "\n"; }
  zk::Answer AskYesNo(const std::string& t) override {
    text += "YesNo: " + t + "\n";
    return zk::Answer::No;
  }
  zk::Answer AskYesNoCancel(const std::string& t) override {
    text += "YesNoCancel: " + t + "\n";
    return zk::Answer::Cancel;
  }
  void Warning(const std::string& t) override { text += "Warning: " + t + "\n"; }
  zk::InputResult InputBox(const std::string&, const std::string&, const std::string&) override {
    return {};
  }
  void ReportLine(const std::string& line) override { text += "Report: " + line + "\n"; }
};

struct Run {
  zk::ExtractionOutcome outcome;
  zk::AddressList list;
  std::string log;
};

Run Extract(const zk::ExtractionRequest& base, bool plain) {
  Run run;
  zk::ExtractionRequest request = base;
  request.PlainLineLoop = plain;
  Log log;
  zk::RunState state;
  zk::KeywordHistories histories;
  zk::ExtractionServices services{log, log, log, state, histories};
  run.outcome = zk::StartExtraction(request, run.list, services);
  run.log = std::move(log.text);
  return run;
}

// The file's lines by the text-line rule: CR or CR LF ends a line, a lone LF stays, 0x1A
// ends the file.
std::vector<std::string_view> Lines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  if (size_t eof = bytes.find('\x1a'); eof != std::string_view::npos) bytes = bytes.substr(0, eof);
  size_t start = 0;
  while (start < bytes.size()) {
    size_t cr = bytes.find('\r', start);
    if (cr == std::string_view::npos) {
      lines.push_back(bytes.substr(start));
      break;
    }
    lines.push_back(bytes.substr(start, cr - start));
    start = cr + 1;
    if (start < bytes.size() && bytes[start] == '\n') ++start;
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
  const size_t nul = rest.find('\0');
  if (nul == std::string_view::npos) return 0;
  const std::string_view box = rest.substr(0, nul);
  const std::string_view content = rest.substr(nul + 1);
  const bool addressFile = data[0] & 32;

  zk::ExtractionRequest request;
  request.Targets.FileMode = zk::FileMode::F;
  const std::string path = zk::fuzz::WriteScratch(addressFile ? "in.zkr" : "in.txt", content);
  request.Targets.Entries = {path};
  for (size_t start = 0;;) {
    size_t lf = box.find('\n', start);
    request.KeywordBox.emplace_back(box.substr(start, lf - start));
    if (lf == std::string_view::npos || request.KeywordBox.size() == 4) break;
    start = lf + 1;
  }
  request.Options.UL = data[0] & 1;
  request.Options.ZH = data[0] & 2;
  request.Options.Sp = data[0] & 4;
  request.Options.Position = static_cast<zk::MatchPosition>(((data[0] >> 3) & 3) % 3);
  request.Before = data[1] & 15;
  request.After = data[1] >> 4;
  request.Jobs = 1;
  request.Report = true;

  const Run fast = Extract(request, false);
  const Run plain = Extract(request, true);
  Check(fast.outcome.Status == plain.outcome.Status && fast.outcome.Hits == plain.outcome.Hits);
  Check(fast.log == plain.log);
  Check(fast.list.Count() == plain.list.Count());
  for (int p = 1; p <= fast.list.Count(); ++p) Check(fast.list.At(p) == plain.list.At(p));
  if (fast.outcome.Status != zk::ExtractionStatus::Found || addressFile) return 0;

  const std::vector<std::string_view> lines = Lines(content);
  zk::SearchOptions options = request.Options;
  options.Keywords = request.KeywordBox;
  const std::vector<std::string> prepared = zk::PrepareKeywords(options);
  long long previous = 0;
  for (int p = 2; p <= fast.list.Count(); ++p) {
    const zk::AddressRecord& r = fast.list.At(p);
    Check(r.Path == path && r.FileName == "in.txt");
    const long long line = std::stoll(r.Line);
    Check(line > previous && line <= static_cast<long long>(lines.size()));
    previous = line;
    Check(r.Text == lines[static_cast<size_t>(line - 1)]);
    Check(zk::MatchLine(prepared, zk::PrepareLine(r.Text, options), options).has_value());
  }
  return 0;
}
