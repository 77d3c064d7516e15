// zakrista-cli: the headless front end over the core. Dispatches to the registered commands.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/Messages.h"
#include "cli/Command.h"
#include "files/SafeFile.h"

namespace zk::cli {

static std::vector<Command>& Registry() {
  static std::vector<Command> commands;
  return commands;
}

bool RegisterCommand(const Command& command) {
  Registry().push_back(command);
  return true;
}

}  // namespace zk::cli

static void PrintUsage(FILE* out) {
  auto commands = zk::cli::Registry();
  std::sort(commands.begin(), commands.end(),
            [](const auto& a, const auto& b) { return std::strcmp(a.name, b.name) < 0; });
  std::fputs("usage: zakrista-cli COMMAND [options] ...\n"
             "An option's value follows it as -x VALUE, -xVALUE, --name VALUE or --name=VALUE\n"
             "(-B0, -A9, --before=3, -kX, --keyword=X); \"--\" ends the options.\n\n",
             out);
  for (const auto& c : commands) std::fprintf(out, "%s\n\n", c.usage);
}

// A command's status, or 2 when what it wrote to standard output was lost (a full disk,
// /dev/full, a closed pipe): a run whose output is gone has not succeeded.
static int StdoutWritten(int status) {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
  // A command that failed already has said why.
  if (status != 2) std::fprintf(stderr, "%s\n(標準出力)\n", zk::kMsgCannotWrite);
  return 2;
}

int main(int argc, char** argv) {
  zk::InstallWriterSignalHandling();
  if (argc < 2 || std::strcmp(argv[1], "help") == 0 || std::strcmp(argv[1], "--help") == 0) {
    PrintUsage(argc < 2 ? stderr : stdout);
    return StdoutWritten(argc < 2 ? 2 : 0);
  }
  for (const auto& c : zk::cli::Registry()) {
    if (std::strcmp(c.name, argv[1]) == 0) {
      std::vector<std::string> args(argv + 2, argv + argc);
      return StdoutWritten(c.run(args));
    }
  }
  std::fprintf(stderr, "zakrista-cli: unknown command '%s' (try 'zakrista-cli help')\n", argv[1]);
  return 2;
}
