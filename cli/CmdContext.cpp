// zakrista-cli context: the Data View page's context text, driven by its keys.
#include <cctype>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "addressdata/ContextView.h"
#include "addressdata/RecordCommands.h"
#include "cli/CliCommon.h"
#include "cli/Command.h"
#include "cli/LoadList.h"

namespace zk::cli {
namespace {

constexpr const char* kContextUsage =
    "zakrista-cli context [--encoding auto|cp932|utf-8] FILE.zkr POSITION [STEPS]\n"
    "  loads FILE.zkr, makes POSITION current and shows its context, then presses each letter\n"
    "  of STEPS: A before+1, S before-1, X after+1, Z after-1, Q previous record, W next record.\n"
    "  The text area's lines go to standard output at the end (CP932 bytes, CR LF), every\n"
    "  message to standard error, one line each, in order. A UTF-8 or UTF-16 source shows as\n"
    "  its CP932 form (--encoding: how each source's encoding is told; default auto).";

int UsageError(const std::string& text) { return ShowUsageError("context", text, kContextUsage); }

// Stands in for the page's text area by keeping the lines in memory. The view adds and removes
// lines at both ends, hence the deque. Removing from an empty area does nothing, and the caret has
// no meaning in printed output.
class LinesArea : public ContextTextArea {
 public:
  std::deque<std::string> lines;
  void InsertFirst(const std::string& line) override { lines.push_front(line); }
  void AppendLast(const std::string& line) override { lines.push_back(line); }
  void RemoveFirst() override {
    if (!lines.empty()) lines.pop_front();
  }
  void RemoveLast() override {
    if (!lines.empty()) lines.pop_back();
  }
  void Clear() override { lines.clear(); }
  void CaretToStart() override {}
};

// Checks the arguments, replays the steps on a ContextView and prints what the area holds at the
// end, so the states in between never reach standard output.
int RunContext(const std::vector<std::string>& given) {
  EncodingChoice encoding = EncodingChoice::Auto;
  std::vector<std::string> args;
  if (std::optional<ArgError> error = ParseArgs(given, {EncodingOption(encoding)}, args))
    return ShowArgError("context", *error, kContextUsage);
  if (args.size() < 2 || args.size() > 3) return UsageError("give FILE.zkr, POSITION and STEPS");
  std::string steps = args.size() == 3 ? args[2] : "";
  for (char& c : steps) {
    // Lower-case steps are accepted: "aq" becomes "AQ". The cast matters because toupper is
    // undefined for negative char values. Every letter is checked before the list is loaded, so
    // the switch below needs no default.
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (std::string_view("ASXZQW").find(c) == std::string_view::npos)
      return UsageError(std::string("unknown step ") + c);
  }

  AddressList list;
  if (!LoadListArg(list, args[0])) return kExitRefused;
  // With an empty list the range is 1 to 0, so every position is refused and SetCurrent is never
  // reached.
  std::optional<int> position = ParseNumber(args[1], 1, list.Count());
  if (!position)
    return UsageError("POSITION must be a number from 1 to " + std::to_string(list.Count()));

  StderrMessages messages;
  LinesArea area;
  ContextView view(area, messages, ProgramRunState());
  view.SetEncoding(encoding);
  // Must come before ShowContext, which gets only the list and no position.
  list.SetCurrent(*position);
  view.ShowContext(list);
  for (char step : steps) {
    switch (step) {
      case 'A': view.BeforePlus(list); break;
      case 'S': view.BeforeMinus(list); break;
      case 'X': view.AfterPlus(list); break;
      case 'Z': view.AfterMinus(list); break;
      case 'Q':
      case 'W': {
        // The move changes the list's current record and returns what the view has to do about it.
        // Clearing goes before showing, or the new text would be wiped.
        CommandEffect effect = step == 'Q' ? PreviousRecord(list, MoveBy::Key)
                                           : NextRecord(list, MoveBy::Key);
        if (effect.clearContext) view.ClearText();
        if (effect.showContext) view.ShowContext(list);
        break;
      }
    }
  }

  bool ok = true;
  for (const auto& line : area.lines) {
    // Once a write fails, ok keeps the later lines from being tried.
    ok = ok && std::fwrite(line.data(), 1, line.size(), stdout) == line.size() &&
         std::fwrite("\r\n", 1, 2, stdout) == 2;
  }
  // The flush is tested first so that it always runs; output still buffered can fail only here.
  if (std::fflush(stdout) != 0 || !ok) return kExitRefused;
  return kExitOk;
}

}  // namespace

ZK_CLI_COMMAND(context, "context", RunContext, kContextUsage);

}  // namespace zk::cli
