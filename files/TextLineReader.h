// The line-by-line reader of text files: every reader that wants one line at a time uses
// it. Lines follow the text-line rule of LineBuffer (CR or CR LF ends a line, a lone LF
// stays in the line, 0x1A ends the file, no length limit). The file is read with read() in
// large blocks (never mapped, so a file that shrinks while it is read just ends early), and
// a line longer than a block is read back in one piece into a buffer of exactly its length,
// so memory stays at the block plus the longest line, not twice that.
//
// A reader made with an EncodingChoice other than CP932 reads a file that the choice takes for
// UTF-8 or UTF-16 through UnicodeLineReader: its lines end at CR, LF or CR LF, and each comes
// back as its CP932 form (SourceEncoding.h); line numbers and offsets are the file's own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "files/ByteSource.h"
#include "files/LineBuffer.h"
#include "files/RegularFile.h"
#include "files/SourceEncoding.h"
#include "files/UnicodeLineReader.h"

namespace zk {

// What tells one version of a file from another without reading it: a file replaced, grown,
// shrunk or written to gets another stamp.
struct FileStamp {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t modifiedNs = 0;  // modification time in nanoseconds
  bool operator==(const FileStamp&) const = default;
};

class TextLineReader {
 public:
  // Opens the file for reading; check ok(). Special files (FIFOs, devices, sockets) are
  // refused without being read. choice: how the file's encoding is told (CP932: the file
  // is read as CP932 whatever it holds, exactly as the text-line rule says).
  explicit TextLineReader(const std::string& path, EncodingChoice choice = EncodingChoice::Cp932);
  TextLineReader(const TextLineReader&) = delete;
  TextLineReader& operator=(const TextLineReader&) = delete;

  bool ok() const { return error() == 0; }
  // errno of the first failure (open or read), 0 when none.
  int error() const {
    if (file_.error()) return file_.error();
    return unicode_ ? unicode_->error() : buffer_.error();
  }

  // What the file is read as, and the bytes of its byte-order mark (skipped).
  TextEncoding encoding() const { return detected_.encoding; }
  size_t bomLength() const { return detected_.bomLength; }
  // For a file not read as CP932: the raw bytes of the line last read by Next or NextCut,
  // with its line end (the first line without the byte-order mark). Empty for CP932 files.
  std::string_view rawLine() const { return raw_; }

  // Reads the next line (without its end). Returns false at the end of the file or on a
  // read error (then error() is set; a line cut off by the error is not returned). The
  // view stays valid until the next call.
  bool Next(std::string_view& line);
  // Like Next, but only the first `limit` bytes of the line come back: a line longer than a
  // block is read back only that far, so a huge line costs no memory beyond the block.
  bool NextCut(std::string_view& line, size_t limit);
  // Passes over the next line without delivering it (a long line is not read back).
  // Returns false where Next would.
  bool Skip();

  // Reads no byte at or after this offset: the file seems to end there (a last line cut
  // by the limit is returned as it is). For readers that want only the start of a file.
  // Before the first line is read.
  void LimitBytes(uint64_t limit) {
    buffer_.LimitTo(limit);
    if (unicode_) unicode_->LimitTo(limit);
  }

  // Passes over up to `count` lines as `count` calls of Skip would, but counts line ends in
  // stretches of the held bytes instead of finding them one by one. Returns the number
  // passed over (fewer at the end of the file or on a read error).
  long long SkipLines(long long count);

  // Lines returned or skipped so far.
  long long lineNumber() const { return lineNumber_; }

  // The file offset where the next line starts, or -1 when that is not known yet (the last
  // line ended at a CR that closed a block, and a LF may follow it).
  long long nextLineOffset() const;
  // Once Next has returned false without an error: true when the text is empty or its last
  // line was closed by CR LF. A writer cut off part-way leaves a last line without one (or
  // with its CR alone).
  bool LastLineClosedByCrLf() const;
  // Goes to `offset`, where line `linesBefore` + 1 starts (as nextLineOffset said on an
  // earlier reading of the same file), before anything has been read (and before
  // LimitBytes). The byte before the offset must end a line (CR or LF); otherwise, or when
  // the offset lies past the end of the file, nothing changes and false comes back.
  bool StartAt(long long offset, long long linesBefore);

  // The stamp of the open file, taken when it was opened.
  const FileStamp& stamp() const { return stamp_; }

  // Bytes held in buffers right now (block buffer and long-line buffer).
  size_t bufferBytes() const {
    return buffer_.capacity() + line_.capacity() + (unicode_ ? unicode_->bufferBytes() : 0);
  }

  static constexpr size_t kBlockSize = 256 * 1024;

 private:
  bool Advance(std::string_view* line, size_t limit = SIZE_MAX);
  bool AdvanceUnicode(std::string_view* line, size_t limit);
  bool StartUnicodeAt(long long offset, long long linesBefore);

  RegularFile file_;
  FdSource source_;  // reads file_ to its end, however far that is by then
  LineBuffer buffer_;
  uint64_t base_ = 0;  // the file offset that source_ and buffer_ count from
  FileStamp stamp_;
  long long lineNumber_ = 0;
  std::string line_;  // a line longer than a block, read back whole (CP932), or the CP932
                      // form of the last line (other encodings)
  DetectedEncoding detected_;
  std::unique_ptr<UnicodeLineReader> unicode_;  // set for files not read as CP932
  std::string_view raw_;                        // see rawLine()
};

}  // namespace zk
