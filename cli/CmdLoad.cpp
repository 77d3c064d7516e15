// zakrista-cli load: loads address data files as the File Select page's "to Data " does and
// writes the list as the Data View page's Save does.
#include <cstdio>
#include <new>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "addressdata/AddressFile.h"
#include "addressdata/AddressList.h"
#include "cli/CliCommon.h"
#include "cli/Command.h"
#include "cli/JsonRecords.h"

namespace zk::cli {
namespace {

constexpr const char* kLoadUsage =
    "zakrista-cli load FILE.zkr... [--json] [-o FILE]\n"
    "  loads the files (the first replaces the list, each further one appends; names without the\n"
    "  extension .zkr are named and passed over) and writes the list as the Data View page's Save\n"
    "  does; standard output without -o. --json writes the records as JSON lines instead, as\n"
    "  extract --json does. A file that cannot be read, holds a malformed field line or holds no\n"
    "  address data, or no .zkr name at all: the error on standard error, exit status 2, nothing\n"
    "  written. The tail of a file cut off part-way is left out with a message.";

int BadArgs(const ArgError& error) { return ShowArgError("load", error, kLoadUsage); }

// The Data View page's words for a name it does not load.
constexpr const char* kMsgNotAddressData = "アドレスデータ(*.zkr)ではありません。";

void PrintError(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

int RunLoad(const std::vector<std::string>& args) {
  std::vector<std::string> files;
  std::string output;
  bool json = false;
  const OptionTable table = {OutputOption(output), FlagOption(0, "--json", json)};
  if (std::optional<ArgError> error = ParseArgs(args, table, files)) return BadArgs(*error);
  if (files.empty()) return BadArgs(ArgError::Usage("no address data file given"));

  AddressList list;
  int loaded = 0;
  try {
    for (const auto& file : files) {
      if (!HasAddressFileExtension(file)) {
        PrintError(file + ": " + kMsgNotAddressData);
        continue;
      }
      if (!Exists(file)) {
        PrintError(file + ": " + kMsgNoSuchFile);
        return kExitRefused;
      }
      LoadResult r = LoadAddressFile(list, file, loaded > 0);
      if (!r.notice.empty()) PrintError(r.notice);
      if (!r.ok()) {
        PrintError(r.error.empty() ? file + ": 読み込めません" : r.error);
        return kExitRefused;
      }
      if (r.records == 0) {
        // An empty list written out would look like a successful load.
        PrintError(file + ": " + kMsgNoAddressData);
        return kExitRefused;
      }
      ++loaded;
    }
  } catch (const std::bad_alloc&) {
    PrintError(kMsgOutOfMemoryReading);
    return kExitRefused;
  }

  // Every name passed over: an empty list written out would look like a successful load.
  if (loaded == 0) return kExitRefused;
  if (RefusesUnstorable(list) || RefusesSourceAsOutput(list, output)) return kExitRefused;
  bool written = WriteOutput(output, [&](const auto& out) {
    if (json) {
      FormatJsonRecords(list, TitleSource::FromList(), out);
    } else {
      FormatAddressFile(list, AddressWriteMode::Rewrite, TitleSource::FromList(), out);
    }
  });
  if (!written) {
    PrintError(kMsgCannotWrite);
    return kExitRefused;
  }
  return kExitOk;
}

}  // namespace

ZK_CLI_COMMAND(load, "load", RunLoad, kLoadUsage);

}  // namespace zk::cli
