// zakrista-cli correct: the path correction of the Data View page, headless.
#include <cstdio>
#include <string>
#include <vector>

#include "addressdata/AddressFile.h"
#include "addressdata/PathCorrection.h"
#include "cli/CliCommon.h"
#include "cli/Command.h"
#include "cli/LoadList.h"

namespace zk::cli {
namespace {

constexpr const char* kCorrectUsage =
    "zakrista-cli correct --folder DIR [--sub] FILE.zkr [-o FILE]\n"
    "  loads FILE.zkr, repoints every record whose source file is missing to the file of the\n"
    "  same name under DIR (and all its sub-folders with --sub), prints the report's lines on\n"
    "  standard error and writes the list as the Data View page's Save does (standard output\n"
    "  without -o).\n"
    "  exit status: 0 every record's file is reachable; 1 some are still missing; 2 bad\n"
    "  arguments, a wrong folder, or the list could not be read or written.";

int UsageError(const std::string& text) { return ShowUsageError("correct", text, kCorrectUsage); }

int RunCorrect(const std::vector<std::string>& args) {
  std::vector<std::string> files;
  std::string folder, output, error;
  bool haveFolder = false, sub = false, optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (optionsEnded || a.empty() || a[0] != '-' || a == "-") {
      files.push_back(a);
    } else if (a == "--") {
      optionsEnded = true;
    } else if (a == "--sub") {
      sub = true;
    } else if (auto v = TakeValue(args, i, {"--folder"}, error)) {
      if (!error.empty()) return UsageError(error);
      // Found files are stored as full paths, so a relative folder is taken from here.
      folder = v->empty() ? *v : AbsoluteTarget(*v);
      haveFolder = true;
    } else if (auto v = TakeValue(args, i, {"-o", "--output"}, error)) {
      if (!error.empty()) return UsageError(error);
      if (v->empty()) return UsageError("the output name is empty");
      output = *v;
    } else {
      return UsageError("unknown option " + a);
    }
  }
  if (!haveFolder) return UsageError("--folder DIR is needed");
  if (files.size() != 1) return UsageError("give one address data file");

  AddressList list;
  if (!LoadListArg(list, files[0])) return kExitRefused;
  StderrMessages messages;
  CorrectionResult result = CorrectPaths(list, folder, sub, messages, NullProgress());
  using Outcome = CorrectionResult::Outcome;
  if (result.outcome == Outcome::NoFolder || result.outcome == Outcome::BadFolder)
    return kExitRefused;

  bool written = WriteOutput(output, [&](const auto& out) {
    FormatAddressFile(list, AddressWriteMode::Rewrite, TitleSource::FromList(), out);
  });
  if (!written) {
    messages.Message(kMsgCannotWrite);
    return kExitRefused;
  }
  return result.corrected == result.missing ? kExitOk : kExitNothing;
}

}  // namespace

ZK_CLI_COMMAND(correct, "correct", RunCorrect, kCorrectUsage);

}  // namespace zk::cli
