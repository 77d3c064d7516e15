#include "cli/CliCommon.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <unistd.h>

#include "codec/Codec.h"
#include "files/SafeFile.h"
#include "files/TextLineReader.h"

namespace zk::cli {

void StderrMessages::Line(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), out_);
  std::fputc('\n', out_);
  std::fflush(out_);
}

void StderrMessages::Message(const std::string& text) { Line(text); }

void StderrMessages::Warning(const std::string& text) { Line(text); }

Answer StderrMessages::AskYesNo(const std::string& text) {
  Answer a = answerYes_ ? Answer::Yes : Answer::No;
  Line(text + (a == Answer::Yes ? " -> Yes" : " -> No"));
  return a;
}

Answer StderrMessages::AskYesNoCancel(const std::string& text) {
  Answer a = answerYes_ ? Answer::Yes : Answer::Cancel;
  Line(text + (a == Answer::Yes ? " -> Yes" : " -> Cancel"));
  return a;
}

InputResult StderrMessages::InputBox(const std::string&, const std::string& prompt,
                                     const std::string&) {
  Line(prompt + " -> Cancel");
  return {};
}

void StderrReport::ReportLine(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
}

int ShowUsageError(std::string_view command, std::string_view text, std::string_view usage) {
  std::string out = "zakrista-cli " + std::string(command) + ": " + std::string(text) + "\n\n" +
                    std::string(usage) + "\n";
  std::fwrite(out.data(), 1, out.size(), stderr);
  return kExitRefused;
}

std::optional<std::string> TypedToCp932(std::string_view utf8, std::string& error) {
  // ASCII is the same bytes in CP932; the converter's tables are only built when needed.
  if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return std::string(utf8);
  EncodeResult r = Utf8ToCp932(utf8);
  if (r.ok) return std::move(r.bytes);
  error = "the character " + CharLabel(r.badChar) + " cannot be written in CP932";
  return std::nullopt;
}

std::optional<std::vector<std::string>> ReadKeywordsFile(const std::string& path,
                                                         std::string& error) {
  // The CR / CR LF rule of the text-line reader, with a lone LF ending a line too.
  TextLineReader reader(path);
  std::vector<std::string> lines;
  std::string_view line;
  while (reader.Next(line)) {
    size_t start = 0;
    for (size_t lf = line.find('\n'); lf != std::string_view::npos; lf = line.find('\n', start)) {
      lines.emplace_back(line.substr(start, lf - start));
      start = lf + 1;
    }
    if (start < line.size() || start == 0) lines.emplace_back(line.substr(start));
  }
  if (!reader.ok()) {
    error = path + ": " + std::strerror(reader.error());
    return std::nullopt;
  }
  return lines;
}

std::optional<std::string> TakeValue(const std::vector<std::string>& args, size_t& i,
                                     std::initializer_list<std::string_view> names,
                                     std::string& error) {
  const std::string& a = args[i];
  for (std::string_view name : names) {
    if (a == name) {
      if (i + 1 >= args.size()) {
        error = std::string(name) + " needs a value";
        return std::string();
      }
      i += 1;
      return args[i];
    }
    if (name.starts_with("--") && a.size() > name.size() && a.starts_with(name) &&
        a[name.size()] == '=') {
      return a.substr(name.size() + 1);
    }
  }
  return std::nullopt;
}

std::optional<int> ParseNumber(std::string_view text, int low, int high) {
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  if (value < low || value > high) return std::nullopt;
  return value;
}

const char* const kMatchingOptionsUsage =
    "  -k, --keyword TEXT        one line of the keyword box, in UTF-8 (repeatable, order kept;\n"
    "                            an empty TEXT is an empty line)\n"
    "  --keywords-file FILE      the keyword box as raw CP932 bytes, lines ended by LF, CR LF or CR\n"
    "  --rctex                   the keywords are RCTEx patterns\n"
    "  --ul / --zh / --sp        distinguish case / distinguish widths / remove spaces\n"
    "  --position include|top|same   where a keyword must stand (default include)\n"
    "  --mode F|D1|D+            F: the targets are files; D1, D+: folders, D+ with sub-folders\n"
    "                            (default F)\n"
    "  --filter MASK             the extension filter (default \"*.*\")\n"
    "  --speed 1000|200|20       lines between progress points (default 200)";

bool ParseMatchingOption(const std::vector<std::string>& args, size_t& i, MatchingArgs& out,
                         std::string& error) {
  const std::string& a = args[i];
  if (a == "--ul") return out.Options.UL = true;
  if (a == "--zh") return out.Options.ZH = true;
  if (a == "--sp") return out.Options.Sp = true;
  if (a == "--rctex") {
    out.Options.Mode = SearchMode::RCTEx;
    return true;
  }
  if (auto v = TakeValue(args, i, {"-k", "--keyword"}, error)) {
    if (!error.empty()) return true;
    std::optional<std::string> bytes = TypedToCp932(*v, error);
    if (bytes) out.KeywordBox.push_back(std::move(*bytes));
    else error = "keyword \"" + *v + "\": " + error;
    return true;
  }
  if (auto v = TakeValue(args, i, {"--keywords-file"}, error)) {
    if (!error.empty()) return true;
    std::optional<std::vector<std::string>> lines = ReadKeywordsFile(*v, error);
    if (lines) out.KeywordBox.insert(out.KeywordBox.end(), lines->begin(), lines->end());
    return true;
  }
  if (auto v = TakeValue(args, i, {"--position"}, error)) {
    if (!error.empty()) return true;
    if (*v == "include") out.Options.Position = MatchPosition::Include;
    else if (*v == "top") out.Options.Position = MatchPosition::Top;
    else if (*v == "same") out.Options.Position = MatchPosition::Same;
    else error = "--position takes include, top or same, not \"" + *v + "\"";
    return true;
  }
  if (auto v = TakeValue(args, i, {"--mode"}, error)) {
    if (!error.empty()) return true;
    std::optional<FileMode> mode = FileModeFromText(*v);
    if (mode) out.Mode = *mode;
    else error = "--mode takes F, D1 or D+, not \"" + *v + "\"";
    return true;
  }
  if (auto v = TakeValue(args, i, {"--filter"}, error)) {
    if (!error.empty()) return true;
    out.FilterMask = *v;
    return true;
  }
  if (auto v = TakeValue(args, i, {"--speed"}, error)) {
    if (!error.empty()) return true;
    std::optional<int> speed = ParseNumber(*v, 1, 1000);
    if (speed && (*speed == 1000 || *speed == 200 || *speed == 20)) out.SpeedInterval = *speed;
    else error = "--speed takes 1000, 200 or 20, not \"" + *v + "\"";
    return true;
  }
  return false;
}

std::string AbsoluteTarget(const std::string& arg) {
  if (arg.empty() || arg.front() == '/') return arg;
  std::error_code ec;
  std::string out = std::filesystem::current_path(ec).string();
  if (ec || out.empty()) return arg;
  // Only "." and empty segments are dropped: ".." stays, because after a symbolic link to a
  // folder it does not name the folder the text shows.
  for (size_t start = 0; start <= arg.size();) {
    size_t slash = std::min(arg.find('/', start), arg.size());
    std::string_view segment(arg.data() + start, slash - start);
    if (!segment.empty() && segment != ".") {
      if (out.back() != '/') out += '/';
      out += segment;
    }
    start = slash + 1;
  }
  if (arg.back() == '/' && out.back() != '/') out += '/';
  return out;
}

bool WriteOutput(const std::string& fileName,
                 const std::function<void(const std::function<void(std::string_view)>&)>& produce) {
  if (fileName.empty()) {
    bool ok = true;
    produce([&](std::string_view bytes) {
      if (ok && std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) ok = false;
    });
    return std::fflush(stdout) == 0 && ok;
  }
  SafeFileWriter writer(fileName, SafeFileWriter::Mode::Rewrite);
  // Large pieces (a text of hundreds of megabytes) go in slices, so the writer's buffer stays
  // small.
  constexpr size_t kSlice = 1 << 20;
  produce([&](std::string_view bytes) {
    for (size_t at = 0; at < bytes.size(); at += kSlice) writer.Write(bytes.substr(at, kSlice));
  });
  return writer.Commit();
}

}  // namespace zk::cli
