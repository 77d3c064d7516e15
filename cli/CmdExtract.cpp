// zakrista-cli extract: the extraction run of the Extract Start page, headless. The address
// list is written as the save dialog's Save As writes it.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "addressdata/AddressFile.h"
#include "cli/CliCommon.h"
#include "cli/Command.h"
#include "engine/Extraction.h"

namespace zk::cli {
namespace {

constexpr const char* kExtractUsageHead =
    "zakrista-cli extract [options] TARGET...\n"
    "  extracts every matching line of the target files (or of the files in the target\n"
    "  folders) into an address list and writes it as an address data file.\n";
constexpr const char* kExtractUsageTail =
    "  -B N / -A N               lines before and after a hit, 0..99 (defaults 3 and 9)\n"
    "  --title TEXT              title of the written file (UTF-8)\n"
    "  -o, --output FILE         write the list to FILE (title record first); without -o the\n"
    "                            same bytes go to standard output\n"
    "  --report                  print the report lines (path, TAB, \"( hits )\") to standard error\n"
    "  --jobs N                  worker threads reading files (default: all hardware threads;\n"
    "                            1 reads the files one after another on one thread)\n"
    "  exit status: 0 at least one hit; 1 nothing found (\"見つかりませんでした\", nothing\n"
    "  written); 2 the command refused to start or the output could not be written.\n"
    "  Ctrl-C stops the run and keeps the hits found so far.";

std::string Usage() {
  return std::string(kExtractUsageHead) + kMatchingOptionsUsage + "\n" + kExtractUsageTail;
}

int UsageError(const std::string& text) { return ShowUsageError("extract", text, Usage()); }

extern "C" void OnInterrupt(int) {
  ProgramRunState().CancelRequested.store(true);
  std::signal(SIGINT, SIG_DFL);
}

int RunExtract(const std::vector<std::string>& args) {
  MatchingArgs matching;
  std::vector<std::string> targets;
  std::string output, titleUtf8, error;
  int before = 3, after = 9, jobs = 0;
  bool report = false, optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (optionsEnded || a.empty() || a[0] != '-' || a == "-") {
      targets.push_back(a);
      continue;
    }
    if (a == "--") {
      optionsEnded = true;
    } else if (ParseMatchingOption(args, i, matching, error)) {
      if (!error.empty()) return UsageError(error);
    } else if (auto v = TakeValue(args, i, {"-B", "--before"}, error)) {
      std::optional<int> n = error.empty() ? ParseNumber(*v, 0, 99) : std::nullopt;
      if (!n) return UsageError(error.empty() ? "-B takes a number from 0 to 99" : error);
      before = *n;
    } else if (auto v = TakeValue(args, i, {"-A", "--after"}, error)) {
      std::optional<int> n = error.empty() ? ParseNumber(*v, 0, 99) : std::nullopt;
      if (!n) return UsageError(error.empty() ? "-A takes a number from 0 to 99" : error);
      after = *n;
    } else if (auto v = TakeValue(args, i, {"--jobs", "-j"}, error)) {
      std::optional<int> n = error.empty() ? ParseNumber(*v, 1, 1024) : std::nullopt;
      if (!n) return UsageError(error.empty() ? "--jobs takes a number from 1 to 1024" : error);
      jobs = *n;
    } else if (auto v = TakeValue(args, i, {"--title"}, error)) {
      if (!error.empty()) return UsageError(error);
      titleUtf8 = *v;
    } else if (auto v = TakeValue(args, i, {"-o", "--output"}, error)) {
      if (!error.empty()) return UsageError(error);
      if (v->empty()) return UsageError("the output name is empty");
      output = *v;
    } else if (a == "--report") {
      report = true;
    } else if (a == "-h" || a == "--help") {
      std::printf("%s\n", Usage().c_str());
      return kExitOk;
    } else {
      return UsageError("unknown option " + a);
    }
  }
  std::optional<std::string> title = TypedToCp932(titleUtf8, error);
  if (!title) return UsageError("--title: " + error);
  // The title is one text line of the file: a CR in it would split the file's records.
  if (title->find_first_of("\r\n") != std::string::npos)
    return UsageError("--title: a title is one line (no CR or LF)");

  ExtractionRequest request;
  request.Targets.FileMode = matching.Mode;
  for (const std::string& t : targets) request.Targets.Entries.push_back(AbsoluteTarget(t));
  request.Targets.FilterMask = matching.FilterMask;
  request.KeywordBox = matching.KeywordBox;
  request.Options = matching.Options;
  request.Before = before;
  request.After = after;
  request.SpeedInterval = matching.SpeedInterval;
  request.Report = report;
  request.Jobs = jobs;

  StderrMessages messages;
  StderrReport reportSink;
  KeywordHistories histories;
  ExtractionServices services{messages, NullProgress(), reportSink, ProgramRunState(), histories};
  AddressList list;

  std::signal(SIGINT, OnInterrupt);
  ExtractionOutcome outcome = StartExtraction(request, list, services);
  std::signal(SIGINT, SIG_DFL);

  switch (outcome.Status) {
    case ExtractionStatus::Found:
      break;
    case ExtractionStatus::NotFound:
      return kExitNothing;
    default:
      return kExitRefused;
  }
  TitleSource source = TitleSource::Typed(*title);
  bool written = WriteOutput(output, [&](const std::function<void(std::string_view)>& out) {
    FormatAddressFile(list, AddressWriteMode::Rewrite, source, out);
  });
  if (!written) {
    messages.Message(kMsgCannotWrite);
    return kExitRefused;
  }
  return kExitOk;
}

// The usage text must outlive registration; built once.
const std::string& UsageText() {
  static const std::string text = Usage();
  return text;
}

}  // namespace

ZK_CLI_COMMAND(extract, "extract", RunExtract, UsageText().c_str());

}  // namespace zk::cli
