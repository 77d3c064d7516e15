/*
 * Holds the plumbing between the command line and the engine: messages and questions go to
 * standard error, typed text and keyword files become CP932 lines, and results leave through
 * WriteOutput. MatchingOptions ties the first half together, its handlers converting each value
 * and storing it in one MatchingArgs. On the way out, a command asks the two Refuses functions
 * about its list before it calls WriteOutput, because they only print and report while WriteOutput
 * does no such checks itself.
 */
#include "cli/CliCommon.h"

#include "addressdata/AddressFile.h"
#include "addressdata/Export.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "codec/Codec.h"
#include "files/SafeFile.h"
#include "files/TextLineReader.h"

namespace zk::cli {

void StderrMessages::Line(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), out_);
  std::fputc('\n', out_);
  // Flushed line by line, because out_ may be a buffered stream rather than stderr, and the
  // messages should be there even if the run stops early.
  std::fflush(out_);
}

void StderrMessages::Message(const std::string& text) { Line(text); }

void StderrMessages::Warning(const std::string& text) { Line(text); }

Answer StderrMessages::AskYesNo(const std::string& text) {
  Answer a = answerYes_ ? Answer::Yes : Answer::No;
  Line(text + (a == Answer::Yes ? " -> Yes" : " -> No"));
  return a;
}

Answer StderrMessages::AskYesNoCancel(const std::string& text) {
  // Without answerYes this falls back to Cancel, not No, so the caller sees the question as
  // abandoned rather than declined.
  Answer a = answerYes_ ? Answer::Yes : Answer::Cancel;
  Line(text + (a == Answer::Yes ? " -> Yes" : " -> Cancel"));
  return a;
}

InputResult StderrMessages::InputBox(const std::string&, const std::string& prompt,
                                     const std::string&) {
  Line(prompt + " -> Cancel");
  return {};
}

void StderrReport::ReportLine(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
}

int ShowUsageError(std::string_view command, std::string_view text, std::string_view usage) {
  // The message is built whole and handed over in one write, so its parts stay together. Returning
  // the exit status lets a command end with "return ShowUsageError(...)".
  std::string out = "zakrista-cli " + std::string(command) + ": " + std::string(text) + "\n\n" +
                    std::string(usage) + "\n";
  std::fwrite(out.data(), 1, out.size(), stderr);
  return kExitRefused;
}

int ShowArgError(std::string_view command, const ArgError& error, std::string_view usage) {
  if (error.showUsage) return ShowUsageError(command, error.text, usage);
  std::string out = "zakrista-cli " + std::string(command) + ": " + error.text + "\n";
  std::fwrite(out.data(), 1, out.size(), stderr);
  return kExitRefused;
}

// error is overwritten on failure and left untouched on success, so callers must go by the
// returned optional and not by whether error is empty.
std::optional<std::string> TypedToCp932(std::string_view utf8, std::string& error) {
  // ASCII is the same bytes in CP932; the converter's tables are only built when needed.
  if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return std::string(utf8);
  EncodeResult r = Utf8ToCp932(utf8);
  // The move is needed because bytes is a member of r, which a plain return would copy.
  if (r.ok) return std::move(r.bytes);
  // Every offending character at once, so one correction is enough.
  const std::size_t shown = std::min(r.unencodable.size(), kListedUnencodable);
  error = shown == 1 ? "the character " : "the characters ";
  for (std::size_t i = 0; i < shown; ++i) {
    if (i > 0) error += ", ";
    error += CharLabel(r.unencodable[i].c);
  }
  // If three of five characters were listed, the text goes on with " and 2 more".
  if (r.unencodable.size() > shown)
    error += " and " + std::to_string(r.unencodable.size() - shown) + " more";
  error += " cannot be written in CP932";
  return std::nullopt;
}

std::optional<std::vector<std::string>> ReadKeywordsFile(const std::string& path,
                                                         std::string& error) {
  // The CR / CR LF rule of the text-line reader, with a lone LF ending a line too.
  TextLineReader reader(path);
  std::vector<std::string> lines;
  std::string_view line;
  // The reader does not split at a lone LF, so one line from it can hold several keyword lines,
  // which the inner loop cuts apart.
  while (reader.Next(line)) {
    size_t start = 0;
    for (size_t lf = line.find('\n'); lf != std::string_view::npos; lf = line.find('\n', start)) {
      lines.emplace_back(line.substr(start, lf - start));
      start = lf + 1;
    }
    // Adds what follows the last LF. "a\nb\n" gives "a" and "b" and nothing more, since start has
    // reached the end; a line that is empty from the outset still has start at 0 and is kept as an
    // empty keyword line.
    if (start < line.size() || start == 0) lines.emplace_back(line.substr(start));
  }
  // Checked after the loop because Next also ends it when reading fails. The lines gathered until
  // then are dropped, so a search never runs with half a keyword box.
  if (!reader.ok()) {
    error = path + ": " + std::strerror(reader.error());
    return std::nullopt;
  }
  return lines;
}

const char* const kMatchingOptionsUsage =
    "  -k, --keyword TEXT        one line of the keyword box, in UTF-8 (repeatable, order kept;\n"
    "                            an empty TEXT is an empty line)\n"
    "  --keywords-file FILE      the keyword box as raw CP932 bytes, lines ended by LF, CR LF or CR\n"
    "  --rctex                   the keywords are RCTEx patterns\n"
    "  --ul / --zh / --sp        distinguish case / distinguish widths / remove spaces\n"
    "  --position include|top|same   where a keyword must stand (default include)\n"
    "  --mode F|D1|D+            F: the targets are files; D1, D+: folders, D+ with sub-folders\n"
    "                            (default F)\n"
    "  --filter MASK             the extension filter (default \"*.*\")\n"
    "  --speed 1000|200|20       lines between progress points (default 200)\n"
    "  --encoding auto|cp932|utf-8   how each file's encoding is told (default auto)";

const char* const kEncodingOptionUsage =
    "  --encoding auto|cp932|utf-8   how each source file's encoding is told (default auto: a\n"
    "                      byte-order mark, else UTF-8 when the first 64 KiB are valid UTF-8\n"
    "                      with a character beyond ASCII, else CP932)";

OptionSpec EncodingOption(EncodingChoice& target) {
  return {0, "--encoding", true,
          [&target](const std::string& value, std::string_view) -> std::optional<ArgError> {
            std::optional<EncodingChoice> choice = ParseEncodingChoice(value);
            if (!choice)
              return ArgError::Usage("--encoding takes auto, cp932 or utf-8, not \"" + value + "\"");
            target = *choice;
            return std::nullopt;
          }};
}

// The handlers keep a reference to out, which must therefore live as long as the table is used.
// Options that set a single value simply overwrite it, so the last one given wins, while the two
// keyword options add to what is there.
OptionTable MatchingOptions(MatchingArgs& out) {
  using Result = std::optional<ArgError>;
  return {
      {'k', "--keyword", true,
       [&out](const std::string& value, std::string_view) -> Result {
         std::string error;
         std::optional<std::string> bytes = TypedToCp932(value, error);
         // Reported as a Value error, since the command line itself is well formed and the usage
         // text would not help.
         if (!bytes) return ArgError::Value("keyword \"" + value + "\": " + error);
         out.KeywordBox.push_back(std::move(*bytes));
         return std::nullopt;
       }},
      {0, "--keywords-file", true,
       [&out](const std::string& value, std::string_view) -> Result {
         std::string error;
         std::optional<std::vector<std::string>> lines = ReadKeywordsFile(value, error);
         if (!lines) return ArgError::Value(error);
         // Appended to the same box that -k fills, so "-k a --keywords-file f -k b" gives a, the
         // lines of f, then b.
         out.KeywordBox.insert(out.KeywordBox.end(), lines->begin(), lines->end());
         return std::nullopt;
       }},
      {0, "--rctex", false,
       [&out](const std::string&, std::string_view) {
         out.Options.Mode = SearchMode::RCTEx;
         return Result();
       }},
      FlagOption(0, "--ul", out.Options.UL),
      FlagOption(0, "--zh", out.Options.ZH),
      FlagOption(0, "--sp", out.Options.Sp),
      {0, "--position", true,
       [&out](const std::string& value, std::string_view) -> Result {
         if (value == "include") out.Options.Position = MatchPosition::Include;
         else if (value == "top") out.Options.Position = MatchPosition::Top;
         else if (value == "same") out.Options.Position = MatchPosition::Same;
         else
           return ArgError::Usage("--position takes include, top or same, not \"" + value + "\"");
         return std::nullopt;
       }},
      {0, "--mode", true,
       [&out](const std::string& value, std::string_view) -> Result {
         std::optional<FileMode> mode = FileModeFromText(value);
         if (!mode) return ArgError::Usage("--mode takes F, D1 or D+, not \"" + value + "\"");
         out.Mode = *mode;
         return std::nullopt;
       }},
      {0, "--filter", true,
       [&out](const std::string& value, std::string_view) -> Result {
         // An empty mask stops the run without a word; on a command line that is an exit 2
         // nobody can explain.
         if (value.empty()) return ArgError::Usage("the extension filter is empty");
         out.FilterMask = value;
         return std::nullopt;
       }},
      {0, "--speed", true,
       [&out](const std::string& value, std::string_view) -> Result {
         // The range check already refuses text such as "200x"; the next line then narrows the
         // number to the three speeds.
         std::optional<int> speed = ParseNumber(value, 1, 1000);
         if (!speed || (*speed != 1000 && *speed != 200 && *speed != 20))
           return ArgError::Usage("--speed takes 1000, 200 or 20, not \"" + value + "\"");
         out.SpeedInterval = *speed;
         return std::nullopt;
       }},
      EncodingOption(out.Encoding),
  };
}

// Joins the working folder and the argument segment by segment. With /w as the working folder,
// "./a//b/../c/" becomes "/w/a/b/../c/". An absolute path is returned as typed, without this
// tidying.
std::string AbsoluteTarget(const std::string& arg) {
  if (arg.empty() || arg.front() == '/') return arg;
  std::error_code ec;
  std::string out = std::filesystem::current_path(ec).string();
  // Without a working folder there is nothing to join to, so the argument stays relative.
  if (ec || out.empty()) return arg;
  // Only "." and empty segments are dropped: ".." stays, because after a symbolic link to a
  // folder it does not name the folder the text shows.
  for (size_t start = 0; start <= arg.size();) {
    // min turns npos into the length, so the last segment needs no special case: start then
    // becomes size + 1 and ends the loop.
    size_t slash = std::min(arg.find('/', start), arg.size());
    std::string_view segment(arg.data() + start, slash - start);
    if (!segment.empty() && segment != ".") {
      // The test avoids a double slash when the working folder is "/" itself.
      if (out.back() != '/') out += '/';
      out += segment;
    }
    start = slash + 1;
  }
  // The loop drops the empty segment after a closing slash, so the slash is put back here.
  if (arg.back() == '/' && out.back() != '/') out += '/';
  return out;
}

namespace {

bool WriteStream(std::FILE* out,
                 const std::function<void(const std::function<void(std::string_view)>&)>& produce) {
  bool ok = true;
  // produce has no way to be stopped, so after a failed write the remaining pieces are accepted
  // and thrown away.
  produce([&](std::string_view bytes) {
    if (ok && std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) ok = false;
  });
  // The flush comes first so that it runs in any case. Bytes still in the buffer can fail only
  // now, for example on a full disk.
  return std::fflush(out) == 0 && ok;
}

// An open descriptor of the file when it is a device or FIFO, else -1 (no such file, a
// regular file, a folder).
int OpenSpecialFile(const std::string& fileName) {
  struct stat st;
  // stat follows symbolic links, so a link such as /dev/stdout is judged by what it leads to.
  if (::stat(fileName.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) return -1;
  // Opened without O_CREAT, so a name that has vanished since the stat is not created here.
  // Opening a FIFO waits until a reader has it open.
  int fd = ::open(fileName.c_str(), O_WRONLY | O_CLOEXEC);
  // It may have been replaced since: only what is open now counts.
  if (fd >= 0 && (::fstat(fd, &st) != 0 || S_ISREG(st.st_mode))) {
    ::close(fd);
    return -1;
  }
  // The caller owns the descriptor and must close it.
  return fd;
}

}  // namespace

bool WriteOutput(const std::string& fileName,
                 const std::function<void(const std::function<void(std::string_view)>&)>& produce) {
  if (fileName.empty()) return WriteStream(stdout, produce);
  // A device or FIFO (/dev/null, /dev/stdout, a named pipe) takes the bytes as they come:
  // there is no file to replace, and renaming over it would replace the device itself.
  if (int fd = OpenSpecialFile(fileName); fd >= 0) {
    // From here the stream owns the descriptor and fclose closes it; only when fdopen fails does
    // it have to be closed by hand.
    std::FILE* out = ::fdopen(fd, "wb");
    if (!out) {
      ::close(fd);
      return false;
    }
    bool ok = WriteStream(out, produce);
    // fclose stands first so that the stream is closed even when writing has failed, and its own
    // result counts because it may still write.
    return std::fclose(out) == 0 && ok;
  }
  SafeFileWriter writer(fileName, SafeFileWriter::Mode::Rewrite);
  // Large pieces (a text of hundreds of megabytes) go in slices, so the writer's buffer stays
  // small.
  constexpr size_t kSlice = 1 << 20;
  // A piece of 2.5 MiB reaches the writer as two slices of 1 MiB and one of half a MiB. An empty
  // piece writes nothing.
  produce([&](std::string_view bytes) {
    for (size_t at = 0; at < bytes.size(); at += kSlice) writer.Write(bytes.substr(at, kSlice));
  });
  // The file takes its new content only through this call, so produce must have handed over
  // everything before it.
  return writer.Commit();
}

bool RefusesUnstorable(const AddressList& list) {
  std::optional<int> position = FirstUnstorableRecord(list);
  if (!position) return false;
  PrintUnstorable(list, *position);
  return true;
}

void PrintUnstorable(const AddressList& list, int position) {
  // position must be a valid record position of the list, because At is called without a check.
  std::fprintf(stderr, "%s\n", UnstorableRecordMessage(position, list.At(position).Path).c_str());
}

bool RefusesSourceAsOutput(const AddressList& list, const std::string& fileName) {
  // An empty name means standard output, which cannot replace a source, so the list is not
  // searched.
  if (fileName.empty() || !ExportTargetIsSource(list, fileName)) return false;
  // The text says that a source file the address data points to is not written to, and asks for
  // another file name.
  std::fprintf(stderr, "%s\n%s\n",
               "アドレスデータが指している元ファイルには書き出しません。別のファイル名を指定してください。",
               fileName.c_str());
  return true;
}

}  // namespace zk::cli
