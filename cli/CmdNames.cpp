// zakrista-cli names: the File Select page's file-name search.
#include <cstdio>
#include <new>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "base/Messages.h"
#include "cli/CliCommon.h"
#include "cli/Command.h"
#include "files/NameSearch.h"

namespace zk::cli {
namespace {

// Turns the arguments into a single search request, runs it and prints the found paths. The first
// positional argument is the pattern and the rest are folders, each checked before the search
// starts, so one wrong folder ends the command with no output. Paths are printed only after the
// whole search has returned, and messages go to standard error, which keeps standard output a
// plain list for other programs.
constexpr const char* kNamesUsage =
    "zakrista-cli names [--left] [--right] [--sub] PATTERN FOLDER...\n"
    "  the file-name search: the files in the folders (and in all their sub-folders with --sub)\n"
    "  whose names match PATTERN (\"*\" is the only wildcard; --left ties it to the start of the\n"
    "  name, --right to its end). Prints the found paths one per line on standard output and\n"
    "  the count message on standard error; exit status 0 when files were found, 1 when not,\n"
    "  2 when a FOLDER is no folder.";

int BadArgs(const ArgError& error) { return ShowArgError("names", error, kNamesUsage); }

int RunNames(const std::vector<std::string>& args) {
  NameSearchRequest request;
  request.folderMode = true;
  request.searchTabShowing = true;
  std::vector<std::string> positional;
  const OptionTable table = {
      FlagOption(0, "--left", request.left),
      FlagOption(0, "--right", request.right),
      FlagOption(0, "--sub", request.subFolders),
  };
  if (std::optional<ArgError> error = ParseArgs(args, table, positional)) return BadArgs(*error);
  if (positional.size() < 2)
    return BadArgs(ArgError::Usage("a pattern and at least one folder are needed"));
  request.pattern = positional.front();
  for (size_t i = 1; i < positional.size(); ++i) {
    // The search passes over a folder it cannot read; a mistyped one would read as "nothing
    // found".
    struct stat st;
    // stat follows symbolic links, so a link to a folder is accepted as a folder.
    if (::stat(positional[i].c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      return BadArgs(ArgError::Value(positional[i] + ": no such folder"));
    request.entries.push_back(AbsoluteTarget(positional[i]));
  }

  StderrMessages messages;
  NameSearchResult result;
  try {
    result = RunNameSearch(request, messages, NullProgress(), ProgramRunState());
  } catch (const std::bad_alloc&) {
    // Nothing has been printed at this point, so running out of memory leaves no partial list on
    // standard output.
    messages.Message(kMsgOutOfMemory);
    return kExitRefused;
  }
  switch (result.outcome) {
    case NameSearchResult::Outcome::Found:
      for (const std::string& path : result.files) {
        // Written by length and without conversion, so the bytes of a file name come out as the
        // search returned them.
        std::fwrite(path.data(), 1, path.size(), stdout);
        std::fputc('\n', stdout);
      }
      // The flush brings out write errors that buffering has held back, while the exit status can
      // still tell of them.
      return std::fflush(stdout) == 0 ? kExitOk : kExitRefused;
    case NameSearchResult::Outcome::NothingFound:
      return kExitNothing;
    default:
      // Any outcome other than found or nothing found counts as a refusal.
      return kExitRefused;
  }
}

}  // namespace

ZK_CLI_COMMAND(names, "names", RunNames, kNamesUsage);

}  // namespace zk::cli
