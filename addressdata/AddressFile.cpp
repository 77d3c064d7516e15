#include "addressdata/AddressFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/Cp932.h"
#include "files/AlignedBlock.h"
#include "files/FileSystem.h"
#include "files/RegularFile.h"
#include "files/SafeFile.h"
#include "files/TextLineReader.h"

namespace zk {

namespace {

constexpr std::string_view kTitleFieldLine = "Title\tTitle\t1\t\t0000\t";

// At most `limit` bytes of a CP932 text, never ending on the first byte of a two-byte
// character.
std::string_view CutCp932(std::string_view text, size_t limit) {
  if (text.size() <= limit) return text;
  size_t i = 0;
  while (i < limit) {
    size_t width = IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
    if (i + width > limit) break;
    i += width;
  }
  return text.substr(0, i);
}

// The writer's title record: Path and FileName both "Title". A hit in a source file that is
// literally named "Title" has that FileName too, but a real path; taking it for the title
// record would write the title over its text.
bool IsWrittenAsTitle(const AddressRecord& record) {
  return IsTitleByFileName(record) && IsTitleByPath(record);
}

std::string ErrnoText(int error) { return error ? std::strerror(error) : "read error"; }

// Where the whole records of a file end, by the reader's rule: a record is a field line and
// a text line, the file's last line closed by CR LF, the text ending at its first 0x1A.
// -1 when the file cannot be read.
off_t WholeRecordsEnd(int fd) {
  long long lines = 0;
  off_t offset = 0;
  off_t wholeEnd = 0;
  bool afterCr = false;  // the byte before `offset` is a CR that ended a line
  AlignedBlock block(64 * 1024);
  for (;;) {
    ssize_t n = ::read(fd, block.data(), block.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    for (ssize_t i = 0; i < n; ++i, ++offset) {
      const char c = block[static_cast<size_t>(i)];
      if (c == '\x1a') return wholeEnd;
      if (afterCr) {
        // The line before ended at its CR, closed by a LF here or, inside the text, by the
        // line that follows. A CR alone as the text's last byte closes nothing.
        afterCr = false;
        if (lines % 2 == 0) wholeEnd = c == '\n' ? offset + 1 : offset;
        if (c == '\n') continue;
      }
      if (c == '\r') {
        ++lines;
        afterCr = true;
      }
    }
  }
  return wholeEnd;
}

// Writes the list through the writer and puts the result in place.
bool WriteListThrough(SafeFileWriter& writer, const AddressList& list, AddressWriteMode mode,
                      const TitleSource& title) {
  if (!writer.ok()) return false;
  FormatAddressFile(list, mode, title, [&](std::string_view bytes) { writer.Write(bytes); });
  return writer.Commit();
}

// Appends the list to an existing regular file. The list starts right after the file's last
// whole record: a tail that a writer left cut off part-way, 0x1A end-of-file markers and
// what follows them would put the list out of the reader's reach or out of step.
bool AppendToAddressFile(const AddressList& list, const std::string& fileName,
                         const TitleSource& title) {
  // The file is looked at under the append's lock, after the torn block of a killed append
  // has been cut off: what is looked at is then what the list goes onto.
  SafeFileWriter appender(fileName, SafeFileWriter::Mode::Append);
  if (!appender.ok()) return false;
  RegularFile file(fileName);
  if (!file.ok()) return false;
  const off_t wholeEnd = WholeRecordsEnd(file.fd());
  struct stat st;
  if (wholeEnd < 0 || ::fstat(file.fd(), &st) != 0) return false;
  if (wholeEnd == st.st_size) {
    file.Close();
    return WriteListThrough(appender, list, AddressWriteMode::Append, title);
  }
  // The file is written anew from its whole records and the list; the old one stays until
  // the new one is complete.
  SafeFileWriter writer(fileName, SafeFileWriter::Mode::Rewrite);
  AlignedBlock block(64 * 1024);
  off_t copied = 0;
  bool readOk = true;
  while (readOk && writer.ok() && copied < wholeEnd) {
    size_t want =
        static_cast<size_t>(std::min<off_t>(static_cast<off_t>(block.size()), wholeEnd - copied));
    ssize_t n = ::pread(file.fd(), block.data(), want, copied);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      readOk = false;
      break;
    }
    writer.Write(std::string_view(block.data(), static_cast<size_t>(n)));
    copied += n;
  }
  file.Close();
  if (!readOk) {
    writer.Abandon();
    return false;
  }
  return WriteListThrough(writer, list, AddressWriteMode::Append, title);
}

}  // namespace

// ---- Reading -----------------------------------------------------------------------------

bool HasAddressFileExtension(std::string_view fileName) {
  std::string_view name = FileNamePart(fileName);
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  return LowerAscii(name.substr(dot)) == ".zkr";
}

namespace {

// The first kFieldsKept fields of a field line and how many fields it has, by the rule of
// SplitFieldLine, without building a string per field.
constexpr size_t kFieldsKept = 5;
struct FieldViews {
  std::string_view field[kFieldsKept];
  size_t count = 0;
};

FieldViews SplitFieldViews(std::string_view line) {
  const char separator = line.find('\t') != std::string_view::npos ? '\t' : '/';
  FieldViews views;
  size_t start = 0;
  for (size_t end; (end = line.find(separator, start)) != std::string_view::npos; start = end + 1) {
    if (views.count < kFieldsKept) views.field[views.count] = line.substr(start, end - start);
    ++views.count;
  }
  return views;
}

// Records read before the list is made room for at the size the file suggests.
constexpr int kRecordsBeforeEstimate = 4096;

}  // namespace

std::vector<std::string> SplitFieldLine(std::string_view line) {
  const char separator = line.find('\t') != std::string_view::npos ? '\t' : '/';
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t end; (end = line.find(separator, start)) != std::string_view::npos; start = end + 1)
    fields.emplace_back(line.substr(start, end - start));
  return fields;
}

LoadResult LoadAddressFile(AddressList& list, const std::string& fileName, bool append) {
  LoadResult result;
  if (!HasAddressFileExtension(fileName) || !SourceFileExists(fileName)) return result;

  TextLineReader reader(fileName);
  if (!reader.ok()) {
    result.status = LoadResult::Status::Unreadable;
    result.error = fileName + ": " + ErrnoText(reader.error());
    return result;
  }

  int position = 1;
  if (append) {
    position = list.Count() + 1;
  } else {
    list.ResetToEmpty();
  }
  const int first = position;

  result.status = LoadResult::Status::Loaded;
  // A record is whole when its field line and its text line were both read, and the file's
  // last line is closed by CR LF; what a writer cut off part-way is its tail.
  long long tailLine = 0;  // where the cut-off tail starts, 0 while there is none
  std::string_view line;
  while (reader.Next(line)) {
    const long long fieldLine = reader.lineNumber();
    const FieldViews fields = SplitFieldViews(line);
    AddressRecord record;
    if (fields.count >= 3) {
      record.Path = fields.field[0];
      record.FileName = fields.field[1];
      record.Line = fields.field[2];
      if (fields.count > 3) record.Mark = fields.field[3];
      if (fields.count > 4) record.Range = fields.field[4];
    }
    std::string_view text;
    if (!reader.Next(text)) {
      if (reader.ok()) tailLine = fieldLine;  // a field line without its text line
      break;
    }
    if (fields.count < 3) {
      result.status = LoadResult::Status::Malformed;
      result.failedLine = fieldLine;
      result.error = fileName + ": " + std::to_string(result.failedLine) +
                     " 行目はアドレスデータの形式ではありません（区切られた項目が3つ未満です）";
      break;
    }
    record.Text = text;
    list.Store(position, std::move(record));
    ++position;
    if (position - first == kRecordsBeforeEstimate) {
      // Room for the rest at once: growing step by step would move every record many times.
      const long long read = reader.nextLineOffset();
      const uint64_t size = reader.stamp().size;
      if (read > 0 && size > static_cast<uint64_t>(read)) {
        const double estimate =
            static_cast<double>(size) / static_cast<double>(read) * kRecordsBeforeEstimate * 1.05;
        try {
          list.Reserve(first - 1 + static_cast<int>(std::min(estimate, 1e9)));
        } catch (const std::bad_alloc&) {
          // Only a hint: the list grows as it goes.
        }
      }
    }
  }
  if (result.status == LoadResult::Status::Loaded && !reader.ok()) {
    result.status = LoadResult::Status::Unreadable;
    result.error = fileName + ": " + ErrnoText(reader.error());
  }
  if (result.status == LoadResult::Status::Loaded && tailLine == 0 && position > first &&
      !reader.LastLineClosedByCrLf()) {
    // The last record's text line lacks its CR LF: that record is the tail.
    --position;
    tailLine = reader.lineNumber() - 1;
  }
  if (tailLine > 0) {
    result.tailLine = tailLine;
    result.notice = fileName + ": " + std::to_string(tailLine) + kMsgCutOffTail;
  }

  result.records = position - first;
  list.TrimToCount(position - 1);
  list.SetCurrentAddressFile(result.ok() ? fileName : std::string());
  return result;
}

ChosenFilesLoad LoadChosenAddressFiles(AddressList& list, const std::vector<std::string>& files,
                                       bool dataClear, MessageService& messages) {
  ChosenFilesLoad load;
  if (files.empty()) return load;
  list.SetCurrentAddressFile({});
  try {
    for (const auto& file : files) {
      bool append = dataClear ? load.filesRead > 0 : !list.IsBlank();
      LoadResult r = LoadAddressFile(list, file, append);
      if (!r.notice.empty()) messages.Message(r.notice);
      if (r.failed()) {
        list.SetCurrentAddressFile({});  // the list holds part of a file
        load.failure = std::move(r);
        return load;
      }
      if (r.ok()) ++load.filesRead;
    }
  } catch (const std::bad_alloc&) {
    list.SetCurrentAddressFile({});
    messages.Message(kMsgOutOfMemoryReading);
    return load;
  }
  if (load.filesRead == 1 && dataClear) {
    load.saveEntry = ChosenFilesLoad::SaveEntry::Enable;
  } else if (load.filesRead > 1 || (load.filesRead == 1 && !dataClear)) {
    load.saveEntry = ChosenFilesLoad::SaveEntry::Disable;
    // LoadAddressFile named the last file read; a Save would write the merged list over it.
    list.SetCurrentAddressFile({});
  }
  return load;
}

std::string ReadAddressFileTitle(const std::string& fileName) {
  TextLineReader reader(fileName);
  reader.LimitBytes(kTitleReadBytes);
  std::string_view line;
  if (!reader.ok() || !reader.Next(line) || !reader.Next(line)) return {};
  return std::string(line);
}

bool IsFieldLine(std::string_view line) {
  if (line.size() < 6 || line.back() != '\t' || line[line.size() - 6] != '\t') return false;
  if (line[0] == '/') return true;
  unsigned char c = static_cast<unsigned char>(line[0]);
  bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  return line.size() >= 3 && letter && line[1] == ':' && line[2] == '\\';
}

// ---- Writing -----------------------------------------------------------------------------

namespace {

bool HoldsBreaker(std::string_view field, bool tab);
bool RecordHoldsBreaker(const AddressRecord& r);

// The lines are handed on in pieces of about this many bytes: a call (and a write) per field
// made saving a list of 100,000 records take longer than the search that found them.
constexpr size_t kPiece = 64 << 10;

}  // namespace

AddressFileFormatter::AddressFileFormatter(AddressWriteMode mode, TitleSource title,
                                           std::function<void(std::string_view)> out)
    : mode_(mode), title_(std::move(title)), out_(std::move(out)) {
  piece_.reserve(kPiece + 256);
}

void AddressFileFormatter::Flush() {
  if (!piece_.empty()) out_(piece_);
  piece_.clear();
}

void AddressFileFormatter::WriteLine(std::string_view bytes) {
  if (bytes.size() >= kPiece) {
    // A long text goes on as it stands, not copied.
    Flush();
    out_(bytes);
  } else {
    piece_.append(bytes);
  }
  piece_.append("\r\n");
  if (piece_.size() >= kPiece) Flush();
}

void AddressFileFormatter::WriteFields(const AddressRecord& r) {
  piece_.append(r.Path).append(1, '\t');
  piece_.append(r.FileName).append(1, '\t');
  piece_.append(CutCp932(r.Line, 8)).append(1, '\t');
  piece_.append(CutCp932(r.Mark, 2)).append(1, '\t');
  piece_.append(CutCp932(r.Range, 8)).append(1, '\t');
  WriteLine({});
}

void AddressFileFormatter::Add(const AddressList& list, int upTo) {
  upTo = std::min(upTo, list.Count());
  for (int p = done_ + 1; p <= upTo; ++p) {
    const AddressRecord& r = list.At(p);
    // Looked at while the record is at hand: a second pass over a long list costs as much.
    if (!unstorable_ && RecordHoldsBreaker(r)) unstorable_ = p;
    if (p == 1) {
      const std::string& titleText = title_.typedTitle ? *title_.typedTitle : r.Text;
      if (mode_ == AddressWriteMode::Rewrite && !IsWrittenAsTitle(r)) {
        WriteLine(kTitleFieldLine);
        WriteLine(titleText);
      }
      WriteFields(r);
      WriteLine(IsWrittenAsTitle(r) ? titleText : r.Text);
    } else {
      WriteFields(r);
      WriteLine(r.Text);
    }
  }
  done_ = std::max(done_, upTo);
}

void FormatAddressFile(const AddressList& list, AddressWriteMode mode, const TitleSource& title,
                       const std::function<void(std::string_view)>& out) {
  AddressFileFormatter formatter(mode, title, out);
  formatter.Add(list, list.Count());
  formatter.Finish();
}

namespace {

// True when the field holds a CR, a 0x1A or, with `tab`, a TAB. Sixteen bytes at a time: a
// save of a long list looks at every byte of it.
bool HoldsBreaker(std::string_view field, bool tab) {
  const char* p = field.data();
  size_t n = field.size();
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i eof = _mm_set1_epi8(0x1a);
  const __m128i ht = _mm_set1_epi8(tab ? '\t' : '\r');
  for (; n >= 16; p += 16, n -= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr),
                                                  _mm_cmpeq_epi8(bytes, eof)),
                                     _mm_cmpeq_epi8(bytes, ht));
    if (_mm_movemask_epi8(hit) != 0) return true;
  }
#endif
  for (; n > 0; ++p, --n)
    if (*p == '\r' || *p == 0x1a || (tab && *p == '\t')) return true;
  return false;
}

// A field holds what the format cannot: fields end at TAB, the text at CR.
bool RecordHoldsBreaker(const AddressRecord& r) {
  return HoldsBreaker(r.Path, true) || HoldsBreaker(r.FileName, true) ||
         HoldsBreaker(r.Line, true) || HoldsBreaker(r.Mark, true) ||
         HoldsBreaker(r.Range, true) || HoldsBreaker(r.Text, false);
}

}  // namespace

bool IsStorablePath(std::string_view path) {
  return !HoldsBreaker(path, true) && path.find('\n') == std::string_view::npos;
}

std::optional<int> FirstUnstorableRecord(const AddressList& list) {
  for (int p = 1; p <= list.Count(); ++p) {
    if (RecordHoldsBreaker(list.At(p))) return p;
  }
  return std::nullopt;
}

std::string UnstorableRecordMessage(int position, std::string_view path) {
  return std::to_string(position) +
         " 番目のアドレスデータに改行、TAB または 0x1A が含まれているため、保存できません。\n" +
         std::string(path);
}

bool WriteAddressFile(AddressList& list, const std::string& fileName, AddressWriteMode mode,
                      const TitleSource& title) {
  if (FirstUnstorableRecord(list)) return false;
  if (title.typedTitle && title.typedTitle->find_first_of("\r\x1a") != std::string::npos)
    return false;
  bool written = false;
  struct stat st;
  if (mode == AddressWriteMode::Append && ::stat(fileName.c_str(), &st) == 0) {
    // Appending opens the target itself: a FIFO would block until a reader came, a device
    // would swallow the list. Only a regular file (or a new one) is appended to.
    written = S_ISREG(st.st_mode) && AppendToAddressFile(list, fileName, title);
  } else {
    SafeFileWriter writer(fileName, mode == AddressWriteMode::Rewrite ? SafeFileWriter::Mode::Rewrite
                                                                      : SafeFileWriter::Mode::Append);
    written = WriteListThrough(writer, list, mode, title);
  }
  if (!written) return false;
  if (title.typedTitle && IsWrittenAsTitle(list.At(1))) list.At(1).Text = *title.typedTitle;
  return true;
}

// ---- Save decisions ----------------------------------------------------------------------

bool IsPlainFileName(std::string_view nameBox) {
  return nameBox.find_first_of(std::string_view("*/\0", 3)) == std::string_view::npos;
}

std::optional<std::string> ResolveAddressFileTarget(const std::string& folder,
                                                    const std::string& nameBox) {
  if (!IsPlainFileName(nameBox)) return std::nullopt;
  std::string target = AddTrailingBackslash(folder) + nameBox;
  if (target.find('*') != std::string::npos) return std::nullopt;
  size_t nameStart = target.rfind('/');
  nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
  size_t dot = target.rfind('.');
  if (dot == std::string::npos || dot < nameStart) {
    target += ".zkr";
  } else if (LowerAscii(std::string_view(target).substr(dot)) != ".zkr") {
    target.replace(dot, std::string::npos, ".zkr");
  }
  return target;
}

namespace {

enum class ProbedTarget { Refused, Exists, New };

// Steps shared by Save As and Append: the empty list, the empty name box, the target's name
// and the probe. Fills decision.outcome when it stops.
std::optional<ProbedTarget> ResolveAndProbe(const AddressList& list, const SaveDialogInput& input,
                                            MessageService& messages, SaveDecision& decision) {
  if (list.IsEmpty()) {
    messages.Message(kMsgExtractFirst);
    decision.outcome = SaveDecision::Outcome::Nothing;
    return std::nullopt;
  }
  if (input.nameBox.empty()) {
    decision.outcome = SaveDecision::Outcome::Nothing;
    return std::nullopt;
  }
  if (input.titleBox.find('\r') != std::string::npos) {
    messages.Message(kMsgTitleLineBreak);
    decision.outcome = SaveDecision::Outcome::StayOpen;
    return std::nullopt;
  }
  if (input.titleBox.find('\x1a') != std::string::npos) {
    messages.Message(kMsgTitleEndOfFile);
    decision.outcome = SaveDecision::Outcome::StayOpen;
    return std::nullopt;
  }
  if (std::optional<int> unstorable = FirstUnstorableRecord(list)) {
    messages.Message(UnstorableRecordMessage(*unstorable, list.At(*unstorable).Path));
    decision.outcome = SaveDecision::Outcome::Nothing;
    return std::nullopt;
  }
  std::optional<std::string> target = ResolveAddressFileTarget(input.folder, input.nameBox);
  if (!target) {
    messages.Message(kMsgBadFileName);
    decision.outcome = SaveDecision::Outcome::StayOpen;
    return std::nullopt;
  }
  decision.target = *target;
  switch (ProbeFileName(*target)) {
    case ProbeResult::Exists: return ProbedTarget::Exists;
    case ProbeResult::New: return ProbedTarget::New;
    case ProbeResult::EmptyName:
    case ProbeResult::Invalid:
      break;
  }
  messages.Message(kMsgBadFileName);
  decision.outcome = SaveDecision::Outcome::StayOpen;
  return std::nullopt;
}

// Writes the list to the decided target with the dialog's title; a failure shows
// "書き込めません" and gives WriteFailed, success gives `done`.
SaveDecision::Outcome WriteDecided(AddressList& list, const SaveDecision& decision,
                                   AddressWriteMode mode, const SaveDialogInput& input,
                                   MessageService& messages, SaveDecision::Outcome done) {
  if (WriteAddressFile(list, decision.target, mode, TitleSource::Typed(input.titleBox))) return done;
  messages.Message(kMsgCannotWrite);
  return SaveDecision::Outcome::WriteFailed;
}

}  // namespace

SaveDecision SaveAddressFileAs(AddressList& list, const SaveDialogInput& input,
                               MessageService& messages) {
  SaveDecision decision;
  std::optional<ProbedTarget> probed = ResolveAndProbe(list, input, messages, decision);
  if (!probed) return decision;
  decision.outcome = SaveDecision::Outcome::StayOpen;
  if (input.titleBox.empty() && messages.AskYesNo(kMsgNoTitle) != Answer::Yes) return decision;
  if (*probed == ProbedTarget::Exists && messages.AskYesNo(kMsgOverwrite) != Answer::Yes)
    return decision;
  decision.outcome = WriteDecided(list, decision, AddressWriteMode::Rewrite, input, messages,
                                  SaveDecision::Outcome::Rewritten);
  if (decision.outcome == SaveDecision::Outcome::Rewritten)
    list.SetCurrentAddressFile(decision.target);
  return decision;
}

SaveDecision AppendAddressFile(AddressList& list, const SaveDialogInput& input,
                               MessageService& messages) {
  SaveDecision decision;
  std::optional<ProbedTarget> probed = ResolveAndProbe(list, input, messages, decision);
  if (!probed) return decision;
  decision.outcome = SaveDecision::Outcome::StayOpen;
  if (*probed == ProbedTarget::New) {
    messages.Message(kMsgNoSuchFile);
    return decision;
  }
  if (messages.AskYesNo(kMsgAppendTo) != Answer::Yes) return decision;
  decision.outcome = WriteDecided(list, decision, AddressWriteMode::Append, input, messages,
                                  SaveDecision::Outcome::Appended);
  return decision;
}

PageSaveResult SaveAddressFile(AddressList& list, MessageService& messages) {
  const std::string target = list.CurrentAddressFile();
  if (target.empty() || !SourceFileExists(target)) return PageSaveResult::NotSaved;
  if (std::optional<int> unstorable = FirstUnstorableRecord(list)) {
    messages.Message(UnstorableRecordMessage(*unstorable, list.At(*unstorable).Path));
    return PageSaveResult::WriteFailed;
  }
  if (!WriteAddressFile(list, target, AddressWriteMode::Rewrite, TitleSource::FromList())) {
    messages.Message(kMsgCannotWrite);
    return PageSaveResult::WriteFailed;
  }
  return PageSaveResult::Saved;
}

}  // namespace zk
