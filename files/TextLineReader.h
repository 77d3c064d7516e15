// The one text-line reader of the program: every reader of text files uses it.
//
// A line ends at CR (0x0D) or CR LF; a LF that does not follow a CR stays in the line;
// the byte 0x1A ends the file (it and everything after it are not read). Lines have no
// length limit. The file is read with read() in large blocks (never mapped, so a file that
// shrinks while it is read just ends early). A line that runs past its block is not
// gathered piece by piece: the reader first finds where it ends, then reads it back in one
// piece into a buffer of exactly its length, so memory stays at the block plus the longest
// line, not twice that.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zk {

class TextLineReader {
 public:
  // Opens the file for reading; check ok(). Special files (FIFOs, devices, sockets) are
  // refused without being opened.
  explicit TextLineReader(const std::string& path);
  ~TextLineReader();
  TextLineReader(const TextLineReader&) = delete;
  TextLineReader& operator=(const TextLineReader&) = delete;

  bool ok() const { return error_ == 0; }
  // errno of the first failure (open or read), 0 when none.
  int error() const { return error_; }

  // Reads the next line (without its end). Returns false at the end of the file or on a
  // read error (then error() is set; a line cut off by the error is not returned). The
  // view stays valid until the next call.
  bool Next(std::string_view& line);
  // Passes over the next line without delivering it (a long line is not read back).
  // Returns false where Next would.
  bool Skip();

  // Reads no byte at or after this offset: the file seems to end there (a last line cut
  // by the limit is returned as it is). For readers that want only the start of a file.
  void LimitBytes(uint64_t limit) { limit_ = limit; }

  // Lines returned or skipped so far.
  long long lineNumber() const { return lineNumber_; }

  // Bytes held in buffers right now (block buffer and long-line buffer).
  size_t bufferBytes() const { return buffer_.capacity() + line_.capacity(); }

  static constexpr size_t kBlockSize = 256 * 1024;

 private:
  bool Fill();
  bool Advance(std::string_view* line);
  bool LongLine(std::string_view* line);

  int fd_ = -1;
  int error_ = 0;
  bool eof_ = false;       // no more bytes will come from the file
  bool pendingCr_ = false; // the last line ended at a CR that was the last byte of a block
  long long lineNumber_ = 0;
  uint64_t blockOffset_ = 0;  // file offset of buffer_[0]
  uint64_t nextOffset_ = 0;   // file offset of the next byte read()
  uint64_t limit_ = UINT64_MAX;  // no byte at or after this offset is read
  std::string buffer_;     // unread bytes live in buffer_[pos_, end_)
  size_t pos_ = 0;
  size_t end_ = 0;
  std::string line_;       // a line longer than its block, read back whole
};

}  // namespace zk
