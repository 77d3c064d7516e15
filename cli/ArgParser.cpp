/*
 * Turns a command's argument strings into calls of the handlers in its option table. ParseArgs
 * walks the arguments once, finds the table row for each option, settles where its value comes
 * from and runs the row's handler, which checks the value and stores it through a captured
 * reference. The factory functions below build such rows, so a command's variables are filled as a
 * side effect of parsing and must outlive the table.
 */
#include "cli/ArgParser.h"

#include <charconv>

namespace zk::cli {

namespace {

const OptionSpec* FindShort(const OptionTable& table, char name) {
  for (const OptionSpec& spec : table)
    if (spec.shortName != 0 && spec.shortName == name) return &spec;
  return nullptr;
}

const OptionSpec* FindLong(const OptionTable& table, std::string_view name) {
  for (const OptionSpec& spec : table)
    if (!spec.longName.empty() && spec.longName == name) return &spec;
  return nullptr;
}

}  // namespace

std::optional<ArgError> ParseArgs(const std::vector<std::string>& args, const OptionTable& table,
                                  std::vector<std::string>& positional) {
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (optionsEnded || a.size() < 2 || a[0] != '-') {
      positional.push_back(a);
      continue;
    }
    if (a == "--") {
      optionsEnded = true;
      continue;
    }

    const OptionSpec* spec = nullptr;
    std::string typed;                 // the option's name as the user wrote it
    std::optional<std::string> value;  // a value written into the same argument
    if (a[1] == '-') {
      // The name ends at the first "=", so "--filter=a=b" gives "--filter" and "a=b". Without one,
      // eq is npos and substr takes the whole argument.
      size_t eq = a.find('=');
      typed = a.substr(0, eq);
      spec = FindLong(table, typed);
      if (eq != std::string::npos) value = a.substr(eq + 1);
    } else {
      typed = a.substr(0, 2);
      spec = FindShort(table, a[1]);
      if (a.size() > 2) value = a.substr(2);
    }
    if (!spec) return ArgError::Usage("unknown option " + a);
    if (!spec->takesValue) {
      // A short flag with more letters is not an option this command knows (no bundling).
      if (value) {
        if (a[1] != '-') return ArgError::Usage("unknown option " + a);
        return ArgError::Usage(typed + " takes no value");
      }
      // A flag's handler gets a string too, so the optional must hold one before it is
      // dereferenced below.
      value.emplace();
    } else if (!value) {
      if (i + 1 >= args.size()) return ArgError::Usage(typed + " needs a value");
      // Advancing i consumes the value, so the next round does not read it as an option; even "--"
      // is taken here.
      value = args[++i];
    }
    // Options before the failing one have already changed their targets.
    if (std::optional<ArgError> error = spec->handle(*value, typed)) return error;
  }
  return std::nullopt;
}

OptionSpec FlagOption(char shortName, std::string_view longName, bool& target) {
  return {shortName, longName, false, [&target](const std::string&, std::string_view) {
            target = true;
            return std::optional<ArgError>();
          }};
}

OptionSpec TextOption(char shortName, std::string_view longName, std::string& target) {
  return {shortName, longName, true, [&target](const std::string& value, std::string_view) {
            target = value;
            return std::optional<ArgError>();
          }};
}

OptionSpec OutputOption(std::string& target) {
  return {'o', "--output", true,
          [&target](const std::string& value, std::string_view) -> std::optional<ArgError> {
            if (value.empty()) return ArgError::Usage("the output name is empty");
            target = value;
            return std::nullopt;
          }};
}

OptionSpec NumberOption(char shortName, std::string_view longName, int low, int high,
                        int& target) {
  // The limits are captured by value because the parameters are gone when the handler runs.
  return {shortName, longName, true,
          [&target, low, high](const std::string& value,
                               std::string_view typed) -> std::optional<ArgError> {
            std::optional<int> n = ParseNumber(value, low, high);
            if (!n) {
              return ArgError::Usage(std::string(typed) + " takes a number from " +
                                     std::to_string(low) + " to " + std::to_string(high));
            }
            target = *n;
            return std::nullopt;
          }};
}

std::optional<int> ParseNumber(std::string_view text, int low, int high) {
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that does not fit, so "12x" leaves end short of the
  // text's end. A leading space or "+" is refused, and a number too large for int sets ec.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  if (value < low || value > high) return std::nullopt;
  return value;
}

}  // namespace zk::cli
