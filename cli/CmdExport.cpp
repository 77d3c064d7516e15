// zakrista-cli export: the text export of the Data View page, headless.
#include <cstdio>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "addressdata/AddressFile.h"
#include "addressdata/Export.h"
#include "cli/CliCommon.h"
#include "cli/Command.h"
#include "cli/LoadList.h"
#include "codec/Codec.h"
#include "files/FileSystem.h"

namespace zk::cli {
namespace {

// Loads one address list and sends the lines its records point to either to a named file or to
// standard output. Both ways share the options built from the arguments and the list, but each has
// its own checks, which must pass before ExportTexts is called: the output may not be the list
// itself, and standard output may not be one of the sources. For a named file ExportTexts gets the
// resolved path and a mode, for standard output it gets a StdoutLines sink. Refusals are told
// through the messages object and end with the refused status.
constexpr const char* kExportUsage =
    "zakrista-cli export FILE.zkr [-o FILE] [--append] [--title TEXT] [--no-address]\n"
    "                    [--encoding auto|cp932|utf-8]\n"
    "  loads FILE.zkr and exports the lines that its records point to, in blocks with headings,\n"
    "  as the Data View page's text export does.\n"
    "  -o, --output FILE   write to FILE (\".txt\" added when the name has no extension); without\n"
    "                      -o the lines go to standard output\n"
    "  --append            add to the end of an existing FILE instead of replacing it\n"
    "  --title TEXT        the title of the title record at position 1 (UTF-8); default: its\n"
    "                      own text\n"
    "  --no-address        an empty line in place of each heading (\"アドレス転記\" unticked)\n"
    "  --encoding auto|cp932|utf-8   how each source file's encoding is told (default auto);\n"
    "                      a UTF-8 or UTF-16 source is exported as its CP932 form\n"
    "  exit status: 0 exported; 1 the list is empty; 2 bad arguments or the output could not\n"
    "  be written.";

int BadArgs(const ArgError& error) { return ShowArgError("export", error, kExportUsage); }

// The list lives only in its file here: a rewrite would replace it with the text, an append
// would leave lines in it that no load can read.
constexpr const char* kMsgOutputIsList =
    "出力ファイルが転記するアドレスデータと同じです。書き出しません。";

// Compares device and inode numbers, so another spelling of the path, a symbolic link or a hard
// link to the same file is recognised. When either stat fails the answer is false, which lets an
// output that does not exist yet pass.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// Standard output sent onto the list (">> list.zkr").
bool StdoutIsFile(const std::string& path) {
  // The descriptor is examined because a redirection gives the program no file name. Pipes and
  // terminals are not regular files and give false.
  struct stat so, sp;
  return ::fstat(STDOUT_FILENO, &so) == 0 && S_ISREG(so.st_mode) && ::stat(path.c_str(), &sp) == 0 &&
         so.st_dev == sp.st_dev && so.st_ino == sp.st_ino;
}

class StdoutLines : public ExportLineSink {
 public:
  // The line comes without its ending and CR LF is added here. The length is passed explicitly, so
  // a zero byte would not cut the line short. True only means that stdio took the bytes; a later
  // failure shows at the flush in RunExport.
  bool AppendLine(const std::string& line) override {
    return std::fwrite(line.data(), 1, line.size(), stdout) == line.size() &&
           std::fwrite("\r\n", 1, 2, stdout) == 2;
  }
};

int RunExport(const std::vector<std::string>& args) {
  std::vector<std::string> files;
  std::string output;  // empty: standard output (an empty -o is refused)
  std::optional<std::string> title;
  bool append = false, noAddress = false;
  EncodingChoice encoding = EncodingChoice::Auto;
  const OptionTable table = {
      EncodingOption(encoding),
      FlagOption(0, "--append", append),
      FlagOption(0, "--no-address", noAddress),
      OutputOption(output),
      {0, "--title", true,
       [&title](const std::string& value, std::string_view) -> std::optional<ArgError> {
         std::string error;
         // Converted while the arguments are parsed, so a title that cannot be converted is
         // refused before the list is loaded.
         std::optional<std::string> bytes = TypedToCp932(value, error);
         if (!bytes) return ArgError::Value("--title: " + error);
         title = std::move(*bytes);
         return std::nullopt;
       }},
  };
  if (std::optional<ArgError> error = ParseArgs(args, table, files)) return BadArgs(*error);
  if (files.size() != 1) return BadArgs(ArgError::Usage("give one address data file"));
  if (append && output.empty()) return BadArgs(ArgError::Usage("--append needs -o FILE"));

  AddressList list;
  if (!LoadListArg(list, files[0])) return kExitRefused;
  StderrMessages messages;
  // Must stay ahead of the options below, which read the record at position 1.
  if (list.FirstPathEmpty()) {
    messages.Message(kMsgExtractFirst);
    return kExitNothing;
  }

  ExportOptions options;
  options.addressHeadings = !noAddress;
  options.encoding = encoding;
  // The optional tells a title left out from an empty one: --title "" gives an empty title, while
  // no --title takes the list's own text.
  options.firstTitle = title ? *title : list.At(1).Text;
  options.pathText = [](const std::string& path) { return PathToCp932Text(path); };

  ExportResult result;
  if (!output.empty()) {
    // The dialog's folder and name box: the name is what follows the last "/".
    const size_t slash = output.rfind('/');
    // The slash stays with the folder: "out/a" gives "out/" and "a", and "a" gives an empty folder
    // and "a".
    const std::string folder = slash == std::string::npos ? "" : output.substr(0, slash + 1);
    const std::string name = output.substr(folder.size());
    // A folder alone ("out/") names no file; ".txt" would make a hidden one inside it.
    std::optional<std::string> target =
        name.empty() ? std::nullopt : ResolveTextFileTarget(folder, name);
    if (!target || ProbeFileName(*target) == ProbeResult::Invalid) {
      messages.Message(kMsgBadFileName);
      return kExitRefused;
    }
    // Compared after the name is resolved, since an added ".txt" can change which file is meant.
    if (SameFile(*target, files[0])) {
      messages.Message(kMsgOutputIsList);
      return kExitRefused;
    }
    // An append is refused when the target does not exist, so a mistyped name does not start a new
    // file.
    if (append && ProbeFileName(*target) != ProbeResult::Exists) {
      messages.Message(kMsgNoSuchFile);
      return kExitRefused;
    }
    result = ExportTexts(list, *target, append ? ExportMode::Append : ExportMode::Rewrite,
                         options, messages, NullProgress());
  } else {
    // A shell redirection onto a source: its lines must not be read back into the export.
    if (ExportTargetIsSource(list, STDOUT_FILENO)) {
      messages.Message(kMsgTargetIsSource);
      return kExitRefused;
    }
    if (StdoutIsFile(files[0])) {
      messages.Message(kMsgOutputIsList);
      return kExitRefused;
    }
    StdoutLines sink;
    result = ExportTexts(list, sink, options, messages, NullProgress());
    // Lines may still sit in the stdio buffer, so a full disk can show only here. Without this
    // check the command would report success for a cut output.
    if (result.ok() && std::fflush(stdout) != 0) {
      messages.Message(kMsgCannotWrite);
      return kExitRefused;
    }
  }
  return result.ok() ? kExitOk : kExitRefused;
}

}  // namespace

ZK_CLI_COMMAND(export, "export", RunExport, kExportUsage);

}  // namespace zk::cli
