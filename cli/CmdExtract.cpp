// zakrista-cli extract: the extraction run of the Extract Start page, headless. The address
// list is written as the save dialog's Save As writes it.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "addressdata/AddressFile.h"
#include "cli/CliCommon.h"
#include "cli/Command.h"
#include "cli/JsonRecords.h"
#include "engine/Extraction.h"
#include "files/SafeFile.h"

namespace zk::cli {
namespace {

constexpr const char* kExtractUsageHead =
    "zakrista-cli extract [options] TARGET...\n"
    "  extracts every matching line of the target files (or of the files in the target\n"
    "  folders) into an address list and writes it as an address data file.\n";
constexpr const char* kExtractUsageTail =
    "  -B, --before N            lines before a hit, 0..99 (default 3; -B0 as in grep)\n"
    "  -A, --after N             lines after a hit, 0..99 (default 9)\n"
    "  --title TEXT              title of the written file (UTF-8)\n"
    "  -o, --output FILE         write the list to FILE (title record first); without -o the\n"
    "                            same bytes go to standard output\n"
    "  --json                    write the records as JSON lines (UTF-8), one object per\n"
    "                            record, the title record first: {\"title\":true|false,\n"
    "                            \"path\",\"file\",\"line\",\"text\",\"mark\",\"range\"}; a byte that\n"
    "                            is no CP932 character reads as U+F780 + (byte - 0x80)\n"
    "  --report                  print the report lines (path, TAB, \"( hits )\"; then TAB and\n"
    "                            UTF-8 or UTF-16LE/BE for a file not read as CP932) to standard\n"
    "                            error\n"
    "  -j, --jobs N              worker threads reading files (default: all hardware threads;\n"
    "                            1 reads the files one after another on one thread)\n"
    "  exit status: 0 at least one hit; 1 nothing found (\"見つかりませんでした\", nothing\n"
    "  written); 2 the command refused to start or the output could not be written.\n"
    "  A run stops at about 10,000 records; it then says so on standard error.\n"
    "  Ctrl-C stops the run and keeps the hits found so far.";

std::string Usage() {
  return std::string(kExtractUsageHead) + kMatchingOptionsUsage + "\n" + kExtractUsageTail;
}

int BadArgs(const ArgError& error) { return ShowArgError("extract", error, Usage()); }

// Set while the list is being written: a Ctrl-C then waits for the write to end.
volatile std::sig_atomic_t g_writing = 0;

// The first Ctrl-C stops the run, which keeps and writes the hits found so far; a second
// one during the run ends the program, but never in the middle of the write.
extern "C" void OnInterrupt(int) {
  if (!ProgramRunState().CancelRequested.exchange(true) || g_writing) return;
  RemoveTemporaryFilesNow();
  std::signal(SIGINT, SIG_DFL);
  std::raise(SIGINT);
}

int RunExtract(const std::vector<std::string>& args) {
  // From the start: a Ctrl-C before the run begins then finds nothing and writes nothing.
  struct sigaction onInterrupt {};
  onInterrupt.sa_handler = OnInterrupt;
  sigemptyset(&onInterrupt.sa_mask);
  ::sigaction(SIGINT, &onInterrupt, nullptr);
  MatchingArgs matching;
  std::vector<std::string> targets;
  std::string output, titleUtf8;
  int before = 3, after = 9, jobs = 0;
  bool report = false, help = false, json = false;
  OptionTable table = MatchingOptions(matching);
  table.insert(table.end(), {
      NumberOption('B', "--before", 0, 99, before),
      NumberOption('A', "--after", 0, 99, after),
      NumberOption('j', "--jobs", 1, 1024, jobs),
      TextOption(0, "--title", titleUtf8),
      OutputOption(output),
      FlagOption(0, "--report", report),
      FlagOption(0, "--json", json),
      FlagOption('h', "--help", help),
  });
  if (std::optional<ArgError> error = ParseArgs(args, table, targets)) return BadArgs(*error);
  if (help) {
    std::printf("%s\n", Usage().c_str());
    return kExitOk;
  }
  std::string error;
  std::optional<std::string> title = TypedToCp932(titleUtf8, error);
  if (!title) return BadArgs(ArgError::Value("--title: " + error));
  // The title is one text line of the file: a CR in it would split the file's records.
  if (title->find_first_of("\r\n") != std::string::npos)
    return BadArgs(ArgError::Usage("--title: a title is one line (no CR or LF)"));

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
  if (!output.empty()) request.OutputFile = AbsoluteTarget(output);
  request.Encoding = matching.Encoding;

  StderrMessages messages;
  StderrReport reportSink;
  KeywordHistories histories;
  ExtractionServices services{messages, NullProgress(), reportSink, ProgramRunState(), histories};
  AddressList list;

  // The records are formatted as the run makes them final, so that the bytes are ready when
  // it ends. Held in memory up to a bound (a few long lines could take a great deal); past it
  // the list is formatted after the run as it stands.
  constexpr size_t kHeldOutput = 64u << 20;
  const TitleSource source = TitleSource::Typed(*title);
  std::string formatted;
  bool held = !json;
  AddressFileFormatter formatter(AddressWriteMode::Rewrite, source, [&](std::string_view bytes) {
    if (!held) return;
    if (formatted.size() + bytes.size() > kHeldOutput) {
      held = false;
      std::string().swap(formatted);
      return;
    }
    formatted.append(bytes);
  });
  if (held) {
    request.RecordsFinal = [&](const AddressList& final, int count) {
      if (held) formatter.Add(final, count);
    };
  }

  ExtractionOutcome outcome = StartExtraction(request, list, services);
  // A list cut at the row limit is said once (with --report it was the last report line).
  if (outcome.RowLimitReached && !report) reportSink.ReportLine(RowLimitNotice(outcome.Hits));

  switch (outcome.Status) {
    case ExtractionStatus::Found:
      break;
    case ExtractionStatus::NotFound:
      return kExitNothing;
    default:
      return kExitRefused;
  }
  if (held) {
    formatter.Add(list, list.Count());
    formatter.Finish();
  }
  if (held && formatter.Formatted() == list.Count()) {
    if (std::optional<int> position = formatter.FirstUnstorable()) {
      PrintUnstorable(list, *position);
      return kExitRefused;
    }
  } else {
    held = false;
    if (RefusesUnstorable(list)) return kExitRefused;
  }
  g_writing = 1;
  bool written = WriteOutput(output, [&](const std::function<void(std::string_view)>& out) {
    if (held) {
      out(formatted);
    } else if (json) {
      FormatJsonRecords(list, source, out);
    } else {
      FormatAddressFile(list, AddressWriteMode::Rewrite, source, out);
    }
  });
  if (!written) {
    messages.Message(kMsgCannotWrite);
    return kExitRefused;
  }
  // The process ends now: its records are left to the exit, not freed one by one (a few
  // milliseconds for a list of ten thousand, after the output is complete).
  [[maybe_unused]] static AddressList* leftToExit = nullptr;
  leftToExit = new AddressList(std::move(list));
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
