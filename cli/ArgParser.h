// The command-line parser every zakrista-cli command shares: a command lists its options in
// a table and gets its other arguments back in order.
//
// Accepted forms, as grep users type them:
//   flags            -x, --name
//   value options    -x VALUE, -xVALUE, --name VALUE, --name=VALUE
// A value option takes the next argument whatever it looks like ("-A -1" gives "-1", which
// its handler then refuses). "--" ends the options; "-" and "" are ordinary arguments.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zk::cli {

// What is wrong with a command line.
struct ArgError {
  std::string text;
  // True for a malformed command line (unknown option, missing or ill-formed value): the
  // command's usage follows the text. False for a well-formed value the command cannot use
  // (a keyword CP932 cannot hold, an unreadable keywords file): the text stands alone.
  bool showUsage = true;

  static ArgError Usage(std::string text) { return {std::move(text), true}; }
  static ArgError Value(std::string text) { return {std::move(text), false}; }
};

// Applies one option; gets its value (empty for a flag) and the name as typed (for
// messages). Returns the error, or nothing when the option was taken.
using OptionHandler =
    std::function<std::optional<ArgError>(const std::string& value, std::string_view typed)>;

struct OptionSpec {
  char shortName = 0;         // 'B' for -B; 0: none
  std::string_view longName;  // "--before"; empty: none
  bool takesValue = false;
  OptionHandler handle;
};

using OptionTable = std::vector<OptionSpec>;

// Runs the table's handlers over args in order and collects the other arguments in
// `positional`. Stops at the first error and returns it.
std::optional<ArgError> ParseArgs(const std::vector<std::string>& args, const OptionTable& table,
                                  std::vector<std::string>& positional);

// Table rows for the common kinds of option.
// A flag that sets `target` to true.
OptionSpec FlagOption(char shortName, std::string_view longName, bool& target);
// A value option whose text is stored as given.
OptionSpec TextOption(char shortName, std::string_view longName, std::string& target);
// -o, --output FILE: an empty name is refused.
OptionSpec OutputOption(std::string& target);
// A value option taking a whole number in [low, high].
OptionSpec NumberOption(char shortName, std::string_view longName, int low, int high,
                        int& target);

// Parses a number in [low, high]; nullopt when the text is not one.
std::optional<int> ParseNumber(std::string_view text, int low, int high);

}  // namespace zk::cli
