// The lines of a UTF-8 or UTF-16 file, each with its raw bytes: the text-line reader reads such
// files through it. A line ends at CR, LF or CR LF (code units in UTF-16); the character 0x1A
// ends the text, as in CP932 files; lines have no length limit (a line is held whole).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "files/SourceEncoding.h"

namespace zk {

class UnicodeLineReader {
 public:
  // Reads the open file fd (it stays the caller's) with pread from offset `start`, which must
  // be where a line starts (past the byte-order mark for the first line).
  UnicodeLineReader(int fd, TextEncoding encoding, uint64_t start);

  // The next line: `text` without its end, `raw` the same bytes with the end. Both stay valid
  // until the next call. False at the end of the text or on a read error (error()); a line
  // cut off by the error is not returned.
  bool Next(std::string_view& text, std::string_view& raw);
  // The file offset where the next line starts.
  uint64_t nextOffset() const { return offset_ + pos_; }
  // Reads no byte at or after this file offset.
  void LimitTo(uint64_t end) { limit_ = end; }
  int error() const { return error_; }
  size_t bufferBytes() const { return buffer_.capacity(); }

  static constexpr size_t kBlock = 256 * 1024;

 private:
  // Appends the next block; false at the end or on an error.
  bool Fill();
  unsigned Unit(size_t at) const;

  int fd_;
  size_t unit_;  // 1 (UTF-8) or 2 (UTF-16)
  bool littleEndian_;
  std::string buffer_;  // buffer_[pos_, size) is read and not yet passed
  size_t pos_ = 0;
  size_t scanned_ = 0;  // buffer_[pos_, scanned_) holds no line end and no 0x1A
  uint64_t offset_;     // file offset of buffer_[0]
  uint64_t limit_ = UINT64_MAX;
  bool eof_ = false;
  bool ended_ = false;  // a 0x1A was met: the text is over
  int error_ = 0;
};

}  // namespace zk
