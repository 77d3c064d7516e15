// zakrista-cli load: loads address data files as the File Select page's "to Data " does and
// writes the list as the Data View page's Save does.
#include <cstdio>
#include <new>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "addressdata/AddressFile.h"
#include "addressdata/AddressList.h"
#include "cli/Command.h"

namespace zk::cli {
namespace {

constexpr const char* kLoadUsage =
    "zakrista-cli load FILE.zkr... [-o FILE]\n"
    "  loads the files (the first replaces the list, each further one appends; names without the\n"
    "  extension .zkr are passed over) and writes the list as the Data View page's Save does;\n"
    "  standard output without -o. A file that cannot be read or holds a malformed field line:\n"
    "  the error on standard error, exit status 2.";

int UsageError(const std::string& text) {
  std::fprintf(stderr, "zakrista-cli load: %s\n\n%s\n", text.c_str(), kLoadUsage);
  return 2;
}

void PrintError(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

int RunLoad(const std::vector<std::string>& args) {
  std::vector<std::string> files;
  std::string output;
  bool haveOutput = false;
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!optionsEnded && (a == "-o" || a == "--output")) {
      if (i + 1 >= args.size()) return UsageError(a + " needs a file name");
      output = args[++i];
      haveOutput = true;
    } else if (!optionsEnded && a.starts_with("--output=")) {
      output = a.substr(9);
      haveOutput = true;
    } else if (!optionsEnded && a == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && a.size() > 1 && a[0] == '-') {
      return UsageError("unknown option " + a);
    } else {
      files.push_back(a);
    }
  }
  if (files.empty()) return UsageError("no address data file given");
  if (haveOutput && output.empty()) return UsageError("the output name is empty");

  AddressList list;
  int loaded = 0;
  try {
    for (const auto& file : files) {
      if (!HasAddressFileExtension(file)) continue;
      if (!Exists(file)) {
        PrintError(file + ": ファイルが存在しません。");
        return 2;
      }
      LoadResult r = LoadAddressFile(list, file, loaded > 0);
      if (!r.ok()) {
        PrintError(r.error.empty() ? file + ": 読み込めません" : r.error);
        return 2;
      }
      ++loaded;
    }
  } catch (const std::bad_alloc&) {
    PrintError(kMsgOutOfMemory);
    return 2;
  }

  if (haveOutput) {
    if (!WriteAddressFile(list, output, AddressWriteMode::Rewrite, TitleSource::FromList())) {
      PrintError(kMsgCannotWrite);
      return 2;
    }
    return 0;
  }
  bool failed = false;
  FormatAddressFile(list, AddressWriteMode::Rewrite, TitleSource::FromList(),
                    [&](std::string_view bytes) {
                      if (!failed && std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size())
                        failed = true;
                    });
  if (std::fflush(stdout) != 0 || failed) {
    PrintError(kMsgCannotWrite);
    return 2;
  }
  return 0;
}

}  // namespace

ZK_CLI_COMMAND(load, "load", RunLoad, kLoadUsage);

}  // namespace zk::cli
