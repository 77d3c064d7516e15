// What the zakrista-cli commands share: the stderr message service, the table rows of the
// matching options, the conversion of typed UTF-8 text to CP932 and the writing of output
// bytes to standard output or a file.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "addressdata/AddressList.h"
#include "base/Services.h"
#include "cli/ArgParser.h"
#include "engine/Matching.h"
#include "files/SourceEncoding.h"
#include "files/Targets.h"

namespace zk::cli {

// Exit statuses shared by the commands.
inline constexpr int kExitOk = 0;
inline constexpr int kExitNothing = 1;  // the command ran and found or did nothing
inline constexpr int kExitRefused = 2;  // refused to start, bad arguments, or failed

// Messages on standard error in UTF-8, one per line, exactly the system's texts. Questions
// are printed with the answer given: Yes when answerYes is set (--yes), else No (Cancel for
// Yes/No/Cancel questions). An input box is answered as cancelled.
class StderrMessages : public MessageService {
 public:
  explicit StderrMessages(bool answerYes = false, std::FILE* out = stderr)
      : answerYes_(answerYes), out_(out) {}
  void Message(const std::string& text) override;
  Answer AskYesNo(const std::string& text) override;
  Answer AskYesNoCancel(const std::string& text) override;
  void Warning(const std::string& text) override;
  InputResult InputBox(const std::string& caption, const std::string& prompt,
                       const std::string& defaultCp932) override;

 private:
  void Line(const std::string& text);
  bool answerYes_;
  std::FILE* out_;
};

// Report lines on standard error, one per line.
class StderrReport : public ReportSink {
 public:
  void ReportLine(const std::string& line) override;
};

// A bad command line: "zakrista-cli COMMAND: TEXT", an empty line and the command's usage on
// standard error. Returns kExitRefused.
int ShowUsageError(std::string_view command, std::string_view text, std::string_view usage);

// The error of ParseArgs: "zakrista-cli COMMAND: TEXT" on standard error, followed by the
// usage only when the command line was malformed. Returns kExitRefused.
int ShowArgError(std::string_view command, const ArgError& error, std::string_view usage);

// Text typed in UTF-8 as CP932 bytes; nullopt and an error message naming the character
// when CP932 cannot hold one of its characters.
std::optional<std::string> TypedToCp932(std::string_view utf8, std::string& error);

// The keyword box as given by a file of raw CP932 bytes: lines ended by LF, CR LF or CR (a
// last line without an end counts too). nullopt when the file cannot be read.
std::optional<std::vector<std::string>> ReadKeywordsFile(const std::string& path,
                                                         std::string& error);

// The matching options that several commands take.
struct MatchingArgs {
  std::vector<std::string> KeywordBox;  // CP932 lines, in order (empty lines kept)
  SearchOptions Options;                 // Mode, UL, ZH, Sp, Position (Keywords unused)
  FileMode Mode = FileMode::F;
  std::string FilterMask = "*.*";
  int SpeedInterval = 200;
  EncodingChoice Encoding = EncodingChoice::Auto;
};

// --encoding auto|cp932|utf-8: how the encoding of each source file is told.
OptionSpec EncodingOption(EncodingChoice& target);
// Its usage line.
extern const char* const kEncodingOptionUsage;

// The table rows of the matching options, applied to out: -k/--keyword, --keywords-file,
// --rctex, --ul, --zh, --sp, --position, --mode, --filter, --speed, --encoding.
OptionTable MatchingOptions(MatchingArgs& out);

// The usage lines of the matching options.
extern const char* const kMatchingOptionsUsage;

// A target path from the command line as a full path (relative to the working folder),
// keeping a closing "/" and any "..".
std::string AbsoluteTarget(const std::string& arg);

// Writes the bytes that produce() hands over to the file (empty name: standard output).
// A file is written through a temporary file that replaces it only when complete; a device
// or FIFO (/dev/null, /dev/stdout) is written into directly. Returns false when writing
// failed.
// A list with a record that an address data file cannot hold (a CR, TAB or 0x1A in its
// fields) must not be written: it would read back out of step. Prints the message, naming the
// record's file, and returns true then.
bool RefusesUnstorable(const AddressList& list);
// The same message for the record at `position`, found by the caller.
void PrintUnstorable(const AddressList& list, int position);

// An -o naming a file that a record points to (also through a link) would replace a source
// with the list. Prints the message and returns true then.
bool RefusesSourceAsOutput(const AddressList& list, const std::string& fileName);

bool WriteOutput(const std::string& fileName,
                 const std::function<void(const std::function<void(std::string_view)>&)>& produce);

}  // namespace zk::cli
