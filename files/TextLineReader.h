// The one text-line reader of the program: every reader of text files uses it.
//
// A line ends at CR (0x0D) or CR LF; a LF that does not follow a CR stays in the line;
// the byte 0x1A ends the file (it and everything after it are not read). Lines have no
// length limit. The file is read with read() in large blocks, so memory stays bounded by
// the block size plus the longest line.
#pragma once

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
  // read error (then error() is set). The view stays valid until the next call.
  bool Next(std::string_view& line);

  // Lines returned so far.
  long long lineNumber() const { return lineNumber_; }

 private:
  bool Fill();

  int fd_ = -1;
  int error_ = 0;
  bool eof_ = false;       // no more bytes will come from the file
  bool pendingCr_ = false; // the last line ended at a CR that was the last byte of a block
  long long lineNumber_ = 0;
  std::string buffer_;     // unread bytes live in buffer_[pos_, end_)
  size_t pos_ = 0;
  size_t end_ = 0;
  std::string line_;       // a line that spans blocks is gathered here
};

}  // namespace zk
