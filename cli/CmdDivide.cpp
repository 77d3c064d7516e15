// zakrista-cli divide: the Divide command over files or folders.
#include <cstdio>

#include "cli/CliCommon.h"
#include "cli/Command.h"
#include "engine/Division.h"

namespace zk::cli {
namespace {

constexpr const char* kDivideUsage =
    "zakrista-cli divide [matching options] [--no-cut] [--no-rem] [--cut-ext EXT] [--rem-ext EXT]\n"
    "                    [--out-dir DIR] [--report] TARGET...\n"
    "  splits every target into a file of its hit lines (.cut) and one of its other lines (.rem),\n"
    "  beside the source or in DIR. Every line of the keyword box is a keyword, empty ones too.\n"
    "  Folder modes take only the files lying directly in the folders. Report lines on standard\n"
    "  output with --report, messages on standard error. Exit 0 after a division that started,\n"
    "  2 when it refused.";

// Report lines of the division on standard output.
class StdoutReport : public ReportSink {
 public:
  void ReportLine(const std::string& line) override { std::printf("%s\n", line.c_str()); }
};

int Usage(const std::string& error) {
  return ShowUsageError("divide", error, std::string(kDivideUsage) + "\n" + kMatchingOptionsUsage);
}

int RunDivide(const std::vector<std::string>& args) {
  MatchingArgs matching;
  DivisionRequest request;
  std::vector<std::string> targets;
  std::string error;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (ParseMatchingOption(args, i, matching, error)) {
      if (!error.empty()) return Usage(error);
      continue;
    }
    if (a == "--no-cut") {
      request.CutWanted = false;
    } else if (a == "--no-rem") {
      request.RemWanted = false;
    } else if (a == "--report") {
      request.Report = true;
    } else if (auto v = TakeValue(args, i, {"--cut-ext"}, error)) {
      if (!error.empty()) return Usage(error);
      request.CutExt = *v;
    } else if (auto v = TakeValue(args, i, {"--rem-ext"}, error)) {
      if (!error.empty()) return Usage(error);
      request.RemExt = *v;
    } else if (auto v = TakeValue(args, i, {"--out-dir"}, error)) {
      if (!error.empty()) return Usage(error);
      request.OutDir = AbsoluteTarget(*v);
    } else if (a.size() > 1 && a[0] == '-') {
      return Usage("unknown option " + a);
    } else {
      targets.push_back(AbsoluteTarget(a));
    }
  }
  request.Targets.FileMode = matching.Mode;
  request.Targets.FilterMask = matching.FilterMask;
  request.Targets.Entries = targets;
  request.KeywordBox = matching.KeywordBox;
  request.Options = matching.Options;
  request.SpeedInterval = matching.SpeedInterval;

  StderrMessages messages;
  StdoutReport report;
  DivisionServices services{messages, NullProgress(), report, ProgramRunState()};
  DivisionOutcome outcome = StartDivision(request, services);
  std::fflush(stdout);
  return outcome.Status == DivisionStatus::Done ? kExitOk : kExitRefused;
}

}  // namespace

ZK_CLI_COMMAND(divide, "divide", RunDivide, kDivideUsage);

}  // namespace zk::cli
