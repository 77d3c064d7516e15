// zakrista-cli rctex: prints RctexMatch(pattern, line) for every line of a file or of the
// standard input, one decimal value per line.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Messages.h"
#include "cli/CliCommon.h"
#include "cli/Command.h"
#include "engine/Rctex.h"
#include "files/AlignedBlock.h"
#include "files/TextLineReader.h"

namespace zk::cli {
namespace {

// Matches one compiled pattern against each line of a file or of standard input and prints one
// number per line. The pattern comes from the first positional argument or from a file, and that
// choice decides which positional argument is the input. Standard input is first copied whole into
// a temporary file, so no value appears before the input has ended. Values are collected in a
// buffer and written in blocks, and the exit status depends on whether some value was above zero.
constexpr const char* kRctexUsage =
    "zakrista-cli rctex PATTERN [FILE]\n"
    "zakrista-cli rctex --pattern-file PFILE [FILE]\n"
    "  prints, for every line of FILE (standard input without FILE), the decimal value of the\n"
    "  RCTEx match of PATTERN against the line, one per line (0: no match). PATTERN is UTF-8;\n"
    "  PFILE holds the pattern as raw CP932 bytes (its first line). Lines end at CR or CR LF.\n"
    "  exit status: 0 when a line matched, 1 when none did, 2 on an error.";

int BadArgs(const ArgError& error) { return ShowArgError("rctex", error, kRctexUsage); }

void PrintError(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }

// Standard input as a file the line reader can open (it refuses pipes and terminals): a
// temporary copy, removed again as soon as the reader holds it open.
class StdinCopy {
 public:
  // If mkstemp fails, the path is cleared so that Remove has nothing to unlink. After any later
  // failure the path stays set, and the destructor removes the partial copy.
  bool Make(std::string& error) {
    const char* tmp = std::getenv("TMPDIR");
    // mkstemp replaces the six X characters in this string itself, so afterwards path_ holds the
    // real name.
    path_ = std::string(tmp && *tmp ? tmp : "/tmp") + "/zakrista-rctex-XXXXXX";
    int fd = ::mkstemp(path_.data());
    if (fd < 0) {
      error = path_ + ": " + std::strerror(errno);
      path_.clear();
      return false;
    }
    AlignedBlock buffer(1 << 16);
    for (;;) {
      ssize_t n = ::read(STDIN_FILENO, buffer.data(), buffer.size());
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        error = std::string("standard input: ") + std::strerror(errno);
        ::close(fd);
        return false;
      }
      // write may take less than it was given: of 65536 bytes it might accept 40000, and the next
      // pass then sends the other 25536 from offset 40000.
      for (ssize_t done = 0; done < n;) {
        ssize_t w = ::write(fd, buffer.data() + done, static_cast<size_t>(n - done));
        if (w < 0) {
          if (errno == EINTR) continue;
          error = path_ + ": " + std::strerror(errno);
          ::close(fd);
          return false;
        }
        done += w;
      }
    }
    // A write error can be reported as late as close, and the copy would then be incomplete.
    if (::close(fd) != 0) {
      error = path_ + ": " + std::strerror(errno);
      return false;
    }
    return true;
  }
  const std::string& path() const { return path_; }
  // Clearing the path makes a second call do nothing, so the destructor cannot unlink a file that
  // has since taken the same name.
  void Remove() {
    if (!path_.empty()) ::unlink(path_.c_str());
    path_.clear();
  }
  ~StdinCopy() { Remove(); }

 private:
  std::string path_;
};

int RunRctex(const std::vector<std::string>& args) {
  std::optional<std::string> patternFile;
  std::vector<std::string> positional;
  const OptionTable table = {
      {0, "--pattern-file", true,
       [&patternFile](const std::string& value, std::string_view) {
         patternFile = value;
         return std::optional<ArgError>();
       }},
  };
  if (std::optional<ArgError> error = ParseArgs(args, table, positional)) return BadArgs(*error);

  // Index of the input FILE among the positional arguments: 0 with --pattern-file, 1 when the
  // first one is the pattern.
  size_t next = 0;
  std::string patternBytes;
  if (patternFile) {
    std::string error;
    std::optional<std::vector<std::string>> lines = ReadKeywordsFile(*patternFile, error);
    if (!lines) {
      PrintError(error);
      return kExitRefused;
    }
    // A file without lines leaves the pattern empty, which is not treated as an error here.
    if (!lines->empty()) patternBytes = lines->front();
  } else {
    if (positional.empty()) return BadArgs(ArgError::Usage("a PATTERN or --pattern-file is needed"));
    std::string error;
    std::optional<std::string> bytes = TypedToCp932(positional[0], error);
    if (!bytes) {
      PrintError("pattern: " + error);
      return kExitRefused;
    }
    patternBytes = std::move(*bytes);
    next = 1;
  }
  // Allows two arguments when the pattern is typed and one when it comes from a file.
  if (positional.size() > next + 1) return BadArgs(ArgError::Usage("too many arguments"));

  StdinCopy stdinCopy;
  std::string path;
  if (positional.size() > next) {
    path = positional[next];
  } else {
    std::string error;
    if (!stdinCopy.Make(error)) {
      PrintError(error);
      return kExitRefused;
    }
    path = stdinCopy.path();
  }

  // Keeps the name of the temporary copy out of error messages.
  const std::string shownName = positional.size() > next ? path : std::string("standard input");
  TextLineReader reader(path);
  // An unlinked file stays readable while it is open, so removal right after the opening leaves
  // nothing behind on the later returns. For a named FILE the path is empty and this does nothing.
  stdinCopy.Remove();
  if (!reader.ok()) {
    PrintError(shownName + ": " + std::strerror(reader.error()));
    return kExitRefused;
  }

  RctexPattern compiled(patternBytes);
  std::string out;
  bool matched = false;
  std::string_view line;
  int status = kExitNothing;
  while (reader.Next(line)) {
    int value = 0;
    try {
      value = compiled.Match(line);
    } catch (const RctexAbandoned&) {
      // The values of the lines before the abandoned one are still written, so their number shows
      // where the run stopped.
      std::fwrite(out.data(), 1, out.size(), stdout);
      PrintError(kMsgCannotGoOn);
      return kExitRefused;
    }
    if (value > 0) matched = true;
    out += std::to_string(value);
    out += '\n';
    // Hands over the values once 64 KiB have gathered, which bounds the memory used on long
    // inputs.
    if (out.size() >= (1 << 16)) {
      std::fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  // Next ends the loop on a read error as well as at the end of the input, so the reader is asked
  // again. Values already computed have been written by then, but the status is still the refused
  // one.
  if (!reader.ok()) {
    PrintError(shownName + ": " + std::strerror(reader.error()));
    return kExitRefused;
  }
  if (matched) status = kExitOk;
  if (std::fflush(stdout) != 0) return kExitRefused;
  return status;
}

}  // namespace

ZK_CLI_COMMAND(rctex, "rctex", RunRctex, kRctexUsage);

}  // namespace zk::cli
