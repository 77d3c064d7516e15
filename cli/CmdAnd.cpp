// zakrista-cli and: the AND Extract and AND Delete commands over an address data file.
#include <cstdio>

#include "addressdata/AddressFile.h"
#include "cli/CliCommon.h"
#include "cli/Command.h"
#include "cli/LoadList.h"
#include "engine/AndSearch.h"

namespace zk::cli {
namespace {

constexpr const char* kAndUsage =
    "zakrista-cli and (--extract | --delete) [--all-area] [--zh] [--ul] [--yes] -k KW [-k KW]...\n"
    "                 [--encoding auto|cp932|utf-8] FILE.zkr [-o FILE]\n"
    "  loads FILE.zkr and runs AND Extract (mark e) or AND Delete (mark d) with up to four\n"
    "  keywords over the records' texts, or over their source contexts with --all-area. --zh\n"
    "  distinguishes full- and half-width forms, --ul letter case. --yes answers the deletion\n"
    "  questions with Yes. --encoding tells how each source's encoding is told (default auto).\n"
    "  Writes the list as the Data View page's Save does (standard output without -o).\n"
    "  Exit 0 when something was found, 1 when not, 2 on errors.";

int BadArgs(const ArgError& error) { return ShowArgError("and", error, kAndUsage); }

// Works in a fixed order: parse, check the arguments, load the list, run the command on it, check
// the result, write it. Mistakes on the command line are thus reported before any file is read.
int RunAnd(const std::vector<std::string>& args) {
  using Result = std::optional<ArgError>;
  enum class Which { None, Extract, Delete } which = Which::None;
  // Makes the handler for one of the two command flags. chosen is copied because it ends with this
  // call, while which belongs to RunAnd and is shared by both handlers. Giving the same flag twice
  // is accepted.
  auto choose = [&which](Which chosen) {
    return [&which, chosen](const std::string&, std::string_view) -> Result {
      // Both given would silently run only the last one.
      if (which != Which::None && which != chosen)
        return ArgError::Usage("--extract and --delete exclude each other");
      which = chosen;
      return std::nullopt;
    };
  };
  bool yes = false;
  AndSearchRequest request;
  // Counts the filled slots of request.Keywords and is also the index of the next free one.
  size_t keywords = 0;
  std::string output;
  std::vector<std::string> files;
  const OptionTable table = {
      {0, "--extract", false, choose(Which::Extract)},
      {0, "--delete", false, choose(Which::Delete)},
      FlagOption(0, "--all-area", request.AllArea),
      FlagOption(0, "--zh", request.DistinguishWidth),
      FlagOption(0, "--ul", request.DistinguishCase),
      FlagOption(0, "--yes", yes),
      {'k', "--keyword", true,
       [&](const std::string& value, std::string_view) -> Result {
         // Tested before the slot is written, so a keyword too many is refused instead of running
         // past the array.
         if (keywords == request.Keywords.size()) return ArgError::Usage("at most four keywords");
         std::string error;
         std::optional<std::string> cp932 = TypedToCp932(value, error);
         if (!cp932) return ArgError::Value("keyword \"" + value + "\": " + error);
         request.Keywords[keywords++] = std::move(*cp932);
         return std::nullopt;
       }},
      OutputOption(output),
      EncodingOption(request.Encoding),
  };
  if (Result error = ParseArgs(args, table, files)) return BadArgs(*error);
  if (files.size() > 1) return BadArgs(ArgError::Usage("only one address data file"));
  if (which == Which::None) return BadArgs(ArgError::Usage("--extract or --delete is needed"));
  if (files.empty()) return BadArgs(ArgError::Usage("no address data file given"));

  AddressList list;
  if (!LoadListArg(list, files.front())) return kExitRefused;
  StderrMessages messages(yes);
  AndServices services{messages, NullProgress(), ProgramRunState()};
  // Both functions work on list in place; the outcome is used only for the exit status below.
  AndOutcome outcome = which == Which::Extract ? AndExtract(list, request, services)
                                               : AndDelete(list, request, services);
  // Checked after the command has run, since it is the resulting list that gets written, and
  // before WriteOutput, so that a refusal leaves an existing output file as it was.
  if (RefusesUnstorable(list) || RefusesSourceAsOutput(list, output)) return kExitRefused;
  // The formatter passes its text piece by piece to out, which WriteOutput supplies, so the list
  // need not be built as one string here.
  bool written = WriteOutput(output, [&](const std::function<void(std::string_view)>& out) {
    FormatAddressFile(list, AddressWriteMode::Rewrite, TitleSource::FromList(), out);
  });
  if (!written) {
    std::fprintf(stderr, "%s\n", kMsgCannotWrite);
    return kExitRefused;
  }
  // The list has been written even when the count is 0; exit status 1 then tells that nothing was
  // found, not that output is lacking.
  return outcome.Count > 0 ? kExitOk : kExitNothing;
}

}  // namespace

ZK_CLI_COMMAND(and, "and", RunAnd, kAndUsage);

}  // namespace zk::cli
