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
    "                 FILE.zkr [-o FILE]\n"
    "  loads FILE.zkr and runs AND Extract (mark e) or AND Delete (mark d) with up to four\n"
    "  keywords over the records' texts, or over their source contexts with --all-area. --zh\n"
    "  distinguishes full- and half-width forms, --ul letter case. --yes answers the deletion\n"
    "  questions with Yes. Writes the list as the Data View page's Save does (standard output\n"
    "  without -o). Exit 0 when something was found, 1 when not, 2 on errors.";

int Usage(const std::string& error) { return ShowUsageError("and", error, kAndUsage); }

int RunAnd(const std::vector<std::string>& args) {
  enum class Which { None, Extract, Delete } which = Which::None;
  AndSearchRequest request;
  size_t keywords = 0;
  bool yes = false;
  std::string file, output;
  std::string error;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--extract") {
      which = Which::Extract;
    } else if (a == "--delete") {
      which = Which::Delete;
    } else if (a == "--all-area") {
      request.AllArea = true;
    } else if (a == "--zh") {
      request.DistinguishWidth = true;
    } else if (a == "--ul") {
      request.DistinguishCase = true;
    } else if (a == "--yes") {
      yes = true;
    } else if (auto v = TakeValue(args, i, {"-k", "--keyword"}, error)) {
      if (!error.empty()) return Usage(error);
      if (keywords == request.Keywords.size()) return Usage("at most four keywords");
      auto cp932 = TypedToCp932(*v, error);
      if (!cp932) return Usage(error);
      request.Keywords[keywords++] = *cp932;
    } else if (auto v = TakeValue(args, i, {"-o", "--output"}, error)) {
      if (!error.empty()) return Usage(error);
      if (v->empty()) return Usage("the output name is empty");
      output = *v;
    } else if (a.size() > 1 && a[0] == '-') {
      return Usage("unknown option " + a);
    } else if (file.empty()) {
      file = a;
    } else {
      return Usage("only one address data file");
    }
  }
  if (which == Which::None) return Usage("--extract or --delete is needed");
  if (file.empty()) return Usage("no address data file given");

  AddressList list;
  if (!LoadListArg(list, file)) return kExitRefused;
  StderrMessages messages(yes);
  AndServices services{messages, NullProgress(), ProgramRunState()};
  AndOutcome outcome = which == Which::Extract ? AndExtract(list, request, services)
                                               : AndDelete(list, request, services);
  bool written = WriteOutput(output, [&](const std::function<void(std::string_view)>& out) {
    FormatAddressFile(list, AddressWriteMode::Rewrite, TitleSource::FromList(), out);
  });
  if (!written) {
    std::fprintf(stderr, "%s\n", kMsgCannotWrite);
    return kExitRefused;
  }
  return outcome.Count > 0 ? kExitOk : kExitNothing;
}

}  // namespace

ZK_CLI_COMMAND(and, "and", RunAnd, kAndUsage);

}  // namespace zk::cli
