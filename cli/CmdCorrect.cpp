// zakrista-cli correct: the path correction of the Data View page, headless.
#include <cstdio>
#include <string>
#include <vector>

#include "addressdata/AddressFile.h"
#include "addressdata/PathCorrection.h"
#include "cli/CliCommon.h"
#include "cli/Command.h"
#include "cli/LoadList.h"
#include "codec/Codec.h"

namespace zk::cli {
namespace {

// Works in one pass on a single list: parse the arguments, load the list, let CorrectPaths repoint
// missing sources in place, then write the result. The checks on the list and on the output run
// after the correction because they must see the paths that will be stored. A step that fails
// returns at once with the refused status, so the correction counts decide the exit status only
// when the list has been written.
constexpr const char* kCorrectUsage =
    "zakrista-cli correct --folder DIR [--sub] FILE.zkr [-o FILE]\n"
    "  loads FILE.zkr, repoints every record whose source file is missing to the file of the\n"
    "  same name under DIR (and all its sub-folders with --sub), prints the report's lines on\n"
    "  standard error and writes the list as the Data View page's Save does (standard output\n"
    "  without -o).\n"
    "  exit status: 0 every record's file is reachable; 1 some are still missing; 2 bad\n"
    "  arguments, a wrong folder, or the list could not be read or written.";

int BadArgs(const ArgError& error) { return ShowArgError("correct", error, kCorrectUsage); }

int RunCorrect(const std::vector<std::string>& args) {
  std::vector<std::string> files;
  std::string folder, output;
  bool haveFolder = false, sub = false;
  const OptionTable table = {
      FlagOption(0, "--sub", sub),
      {0, "--folder", true,
       [&](const std::string& value, std::string_view) {
         // Found files are stored as full paths, so a relative folder is taken from here.
         folder = value.empty() ? value : AbsoluteTarget(value);
         // Kept apart from the text, so an empty value still counts as given and goes on to
         // CorrectPaths instead of ending in the usage error.
         haveFolder = true;
         return std::optional<ArgError>();
       }},
      OutputOption(output),
  };
  if (std::optional<ArgError> error = ParseArgs(args, table, files)) return BadArgs(*error);
  if (!haveFolder) return BadArgs(ArgError::Usage("--folder DIR is needed"));
  if (files.size() != 1) return BadArgs(ArgError::Usage("give one address data file"));

  AddressList list;
  if (!LoadListArg(list, files[0])) return kExitRefused;
  StderrMessages messages;
  CorrectionResult result =
      CorrectPaths(list, folder, sub, messages, NullProgress(),
                   [](std::string_view name) { return Cp932NameToPath(name); });
  using Outcome = CorrectionResult::Outcome;
  if (result.outcome == Outcome::NoFolder || result.outcome == Outcome::BadFolder)
    return kExitRefused;

  // Both checks come before WriteOutput opens anything, so a refusal leaves an existing output
  // file as it was.
  if (RefusesUnstorable(list) || RefusesSourceAsOutput(list, output)) return kExitRefused;
  bool written = WriteOutput(output, [&](const auto& out) {
    FormatAddressFile(list, AddressWriteMode::Rewrite, TitleSource::FromList(), out);
  });
  if (!written) {
    messages.Message(kMsgCannotWrite);
    return kExitRefused;
  }
  // With 5 missing and 5 corrected the status is 0, with 5 and 3 it is 1, and the list is written
  // either way. Nothing missing compares 0 with 0 and also gives 0.
  return result.corrected == result.missing ? kExitOk : kExitNothing;
}

}  // namespace

ZK_CLI_COMMAND(correct, "correct", RunCorrect, kCorrectUsage);

}  // namespace zk::cli
