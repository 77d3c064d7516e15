// The command-line parser the zakrista-cli commands share: the forms it takes and the
// errors it gives, over a table like a command's.
#include "cli/ArgParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zk::cli {
namespace {

// Parses args against a small table; every option taken and every other argument becomes
// one word of the result ("B=3", "k=X", "report", "[file]"), or the error with "usage:" or
// "alone:" in front.
std::string Parse(const std::vector<std::string>& args) {
  std::string out;
  auto add = [&out](const std::string& word) { out += (out.empty() ? "" : " ") + word; };
  // Lies outside the accepted 0 to 99, so an option not given and -B0 stay apart: only the latter
  // prints B=0.
  int before = -1;
  bool report = false, help = false;
  std::string output;
  // The number, flag and output options write straight into the locals above, so the table must
  // not be used after they are gone.
  const OptionTable table = {
      NumberOption('B', "--before", 0, 99, before),
      FlagOption(0, "--report", report),
      FlagOption('h', "--help", help),
      OutputOption(output),
      {'k', "--keyword", true,
       [&add](const std::string& value, std::string_view typed) -> std::optional<ArgError> {
         // typed is the option as it was written, -k or --keyword, which lets the error name the
         // same form. Returning an error ends the parse.
         if (value == "bad") return ArgError::Value(std::string(typed) + ": cannot use " + value);
         add("k=" + value);
         return std::nullopt;
       }},
  };
  // Flags and numbers are shown after the handlers' words, in a fixed order.
  std::vector<std::string> positional;
  std::optional<ArgError> error = ParseArgs(args, table, positional);
  // Words added before the error are dropped: -k a -B gives only the message about -B.
  if (error) return (error->showUsage ? "usage: " : "alone: ") + error->text;
  for (const std::string& p : positional) add("[" + p + "]");
  // Keyword words come from the handler during the parse and so stand first; the rest follows in
  // this order. Thus a -B2 b gives "[a] [b] B=2".
  if (before >= 0) add("B=" + std::to_string(before));
  if (report) add("report");
  if (help) add("help");
  // An empty output name is refused by the parse, so empty here can only mean not given.
  if (!output.empty()) add("o=" + output);
  return out;
}

TEST(ArgParser, AcceptedForms) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* expected;
  };
  // An option that needs a value takes the next argument whatever it looks like, so -k --report
  // gives k=--report and the flag stays off. With = the value starts after the first one:
  // --keyword=a=b gives a=b. A repeated number overwrites one variable, so 7 wins over 1, while
  // the text handler runs once per use and all three words are kept.
  const Case cases[] = {
      {"short value apart", {"-B", "3"}, "B=3"},
      {"short value attached", {"-B0"}, "B=0"},
      {"long value apart", {"--before", "3"}, "B=3"},
      {"long value after =", {"--before=3"}, "B=3"},
      {"the last of a repeated option counts", {"-B1", "--before=7"}, "B=7"},
      {"attached text value", {"-kX"}, "k=X"},
      {"text after = may hold =", {"--keyword=a=b"}, "k=a=b"},
      {"empty value after =", {"--keyword="}, "k="},
      {"empty value apart", {"-k", ""}, "k="},
      {"a value that looks like an option is taken", {"-k", "--report"}, "k=--report"},
      {"repeated text option keeps the order", {"-k", "one", "--keyword=two", "-kthree"},
       "k=one k=two k=three"},
      {"flags", {"--report", "-h"}, "report help"},
      {"arguments between options, in order", {"a", "-B2", "b", "--report", "c"},
       "[a] [b] [c] B=2 report"},
      {"- and the empty text are arguments", {"-", ""}, "[-] []"},
      {"-- ends the options", {"-k", "x", "--", "-B0", "--report"}, "k=x [-B0] [--report]"},
      {"-- after -- is an argument", {"--", "--"}, "[--]"},
      {"output", {"-o", "out.zkr"}, "o=out.zkr"},
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.args), c.expected) << c.name;
}

TEST(ArgParser, Errors) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* expected;
  };
  // In -B -1 the -1 is taken as the value, so the error is about the range and not about an
  // unknown option. Unknown options are quoted whole, including their =1.
  const Case cases[] = {
      {"unknown long option", {"--bogus"}, "usage: unknown option --bogus"},
      {"unknown long option with a value", {"--bogus=1"}, "usage: unknown option --bogus=1"},
      {"unknown short option", {"-q"}, "usage: unknown option -q"},
      {"a long name is not cut short", {"--befor=3"}, "usage: unknown option --befor=3"},
      {"short flags are not bundled", {"-hx"}, "usage: unknown option -hx"},
      {"flag given a value", {"--report=yes"}, "usage: --report takes no value"},
      {"short value missing", {"-k", "a", "-B"}, "usage: -B needs a value"},
      {"long value missing", {"--before"}, "usage: --before needs a value"},
      {"number out of range", {"-B100"}, "usage: -B takes a number from 0 to 99"},
      {"negative number", {"-B", "-1"}, "usage: -B takes a number from 0 to 99"},
      {"not a number", {"--before=3x"}, "usage: --before takes a number from 0 to 99"},
      {"empty number", {"--before="}, "usage: --before takes a number from 0 to 99"},
      {"empty output name", {"--output="}, "usage: the output name is empty"},
      {"an unusable value stands alone", {"--keyword=bad"}, "alone: --keyword: cannot use bad"},
      {"the first error stops the parse", {"-kbad", "--bogus"}, "alone: -k: cannot use bad"},
  };
  // Parse returns one text either way, so a case that wrongly succeeds shows its words in the
  // mismatch.
  for (const Case& c : cases) EXPECT_EQ(Parse(c.args), c.expected) << c.name;
}

}  // namespace
}  // namespace zk::cli
