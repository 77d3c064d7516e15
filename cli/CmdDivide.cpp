// zakrista-cli divide: the Divide command over files or folders.
#include <cstdio>
#include <sys/stat.h>

#include "cli/CliCommon.h"
#include "cli/Command.h"
#include "engine/Division.h"

namespace zk::cli {
namespace {

constexpr const char* kDivideUsage =
    "zakrista-cli divide [matching options] [--no-cut] [--no-rem] [--cut-ext EXT] [--rem-ext EXT]\n"
    "                    [--out-dir DIR] [--report] TARGET...\n"
    "  splits every target into a file of its hit lines (.cut) and one of its other lines (.rem),\n"
    "  beside the source or in DIR (an existing folder). Every line of the keyword box is a\n"
    "  keyword, empty ones too. Folder modes take only the files lying directly in the folders.\n"
    "  Report lines on standard output with --report, messages on standard error. Exit 0 after\n"
    "  a division that started, 2 when it refused or an output could not be written (that\n"
    "  output keeps its old file) or was not written because its name is a target's.";

// Report lines of the division on standard output.
class StdoutReport : public ReportSink {
 public:
  void ReportLine(const std::string& line) override { std::printf("%s\n", line.c_str()); }
};

int BadArgs(const ArgError& error) {
  return ShowArgError("divide", error, std::string(kDivideUsage) + "\n" + kMatchingOptionsUsage);
}

int RunDivide(const std::vector<std::string>& args) {
  MatchingArgs matching;
  DivisionRequest request;
  std::vector<std::string> targets;
  bool noCut = false, noRem = false;
  std::string outDir;
  OptionTable table = MatchingOptions(matching);
  table.insert(table.end(), {
      FlagOption(0, "--no-cut", noCut),
      FlagOption(0, "--no-rem", noRem),
      FlagOption(0, "--report", request.Report),
      TextOption(0, "--cut-ext", request.CutExt),
      TextOption(0, "--rem-ext", request.RemExt),
      TextOption(0, "--out-dir", outDir),
  });
  if (std::optional<ArgError> error = ParseArgs(args, table, targets)) return BadArgs(*error);
  request.CutWanted = !noCut;
  request.RemWanted = !noRem;
  if (!outDir.empty()) {
    // The division itself falls back to the source's folder; a typed folder that is not
    // there would send every output somewhere the user did not ask for.
    struct stat st;
    if (::stat(outDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      return BadArgs(ArgError::Value("--out-dir " + outDir + ": no such folder"));
  }
  request.OutDir = AbsoluteTarget(outDir);
  for (std::string& target : targets) target = AbsoluteTarget(target);
  request.Targets.FileMode = matching.Mode;
  request.Targets.FilterMask = matching.FilterMask;
  request.Targets.Entries = targets;
  request.KeywordBox = matching.KeywordBox;
  request.Options = matching.Options;
  request.SpeedInterval = matching.SpeedInterval;
  request.Encoding = matching.Encoding;

  StderrMessages messages;
  StdoutReport report;
  DivisionServices services{messages, NullProgress(), report, ProgramRunState()};
  DivisionOutcome outcome = StartDivision(request, services);
  std::fflush(stdout);
  // A lost or refused output is a failure even though the division went on with the other
  // files: a script must not take the missing file for a result.
  return outcome.Status == DivisionStatus::Done && outcome.WritesLost == 0 &&
                 outcome.OutputsRefused == 0
             ? kExitOk
             : kExitRefused;
}

}  // namespace

ZK_CLI_COMMAND(divide, "divide", RunDivide, kDivideUsage);

}  // namespace zk::cli
