// zakrista-cli: each command lives in its own file and registers itself here.
#pragma once

#include <string>
#include <vector>

namespace zk::cli {

// A command gets its arguments after the command name and returns the exit status.
using CommandFn = int (*)(const std::vector<std::string>& args);

struct Command {
  const char* name;
  CommandFn run;
  const char* usage;  // one or more lines shown by "zakrista-cli help"
};

bool RegisterCommand(const Command& command);

}  // namespace zk::cli

// Put one of these at namespace scope in the command's file.
#define ZK_CLI_COMMAND(ident, name, fn, usage) \
  static const bool zk_cli_registered_##ident = ::zk::cli::RegisterCommand({name, fn, usage})
