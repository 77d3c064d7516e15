#include "files/TextLineReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zk {

TextLineReader::TextLineReader(const std::string& path) {
  // O_NONBLOCK keeps a FIFO from blocking the open; special files are refused below.
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd_ < 0) {
    error_ = errno ? errno : EIO;
    return;
  }
  struct stat st;
  if (::fstat(fd_, &st) != 0) {
    error_ = errno ? errno : EIO;
  } else if (!S_ISREG(st.st_mode)) {
    error_ = S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
  } else {
    int flags = ::fcntl(fd_, F_GETFL);
    if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
    buffer_.resize(kBlockSize);
    return;
  }
  ::close(fd_);
  fd_ = -1;
}

TextLineReader::~TextLineReader() {
  if (fd_ >= 0) ::close(fd_);
}

// Reads the next block; false at the end of the file (eof_) or on an error (error_).
bool TextLineReader::Fill() {
  blockOffset_ = nextOffset_;
  pos_ = 0;
  end_ = 0;
  if (eof_ || fd_ < 0) return false;
  const size_t want = static_cast<size_t>(
      std::min<uint64_t>(buffer_.size(), limit_ > nextOffset_ ? limit_ - nextOffset_ : 0));
  if (want == 0) {
    eof_ = true;
    return false;
  }
  for (;;) {
    ssize_t n = ::read(fd_, buffer_.data(), want);
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = errno ? errno : EIO;
      eof_ = true;
      return false;
    }
    if (n == 0) {
      eof_ = true;
      return false;
    }
    nextOffset_ += static_cast<uint64_t>(n);
    end_ = static_cast<size_t>(n);
    const void* sub = std::memchr(buffer_.data(), 0x1A, end_);
    if (sub) {
      end_ = static_cast<size_t>(static_cast<const char*>(sub) - buffer_.data());
      eof_ = true;
    }
    return end_ > 0;
  }
}

bool TextLineReader::Next(std::string_view& line) { return Advance(&line); }

bool TextLineReader::Skip() { return Advance(nullptr); }

bool TextLineReader::Advance(std::string_view* line) {
  if (fd_ < 0 || error_ != 0) return false;
  // A long line's buffer is let go before the next line is read.
  if (line_.capacity() > kBlockSize) std::string().swap(line_);
  for (;;) {
    if (pos_ == end_ && !Fill()) return false;
    if (pendingCr_) {
      pendingCr_ = false;
      if (buffer_[pos_] == '\n') {
        ++pos_;
        continue;
      }
    }
    break;
  }
  const char* start = buffer_.data() + pos_;
  const void* cr = std::memchr(start, '\r', end_ - pos_);
  if (!cr) return LongLine(line);
  const size_t len = static_cast<size_t>(static_cast<const char*>(cr) - start);
  pos_ += len + 1;
  if (pos_ < end_) {
    if (buffer_[pos_] == '\n') ++pos_;
  } else {
    pendingCr_ = true;
  }
  ++lineNumber_;
  if (line) *line = std::string_view(start, len);
  return true;
}

// The line starting at pos_ runs past the block: find its end in the blocks that follow,
// then read it back from the file in one piece.
bool TextLineReader::LongLine(std::string_view* line) {
  const uint64_t lineStart = blockOffset_ + pos_;
  uint64_t length = end_ - pos_;
  pos_ = end_;
  for (;;) {
    if (!Fill()) {
      if (error_ != 0) return false;
      break;  // the end of the file ends the line
    }
    const void* cr = std::memchr(buffer_.data(), '\r', end_);
    if (!cr) {
      length += end_;
      pos_ = end_;
      continue;
    }
    const size_t len = static_cast<size_t>(static_cast<const char*>(cr) - buffer_.data());
    length += len;
    pos_ = len + 1;
    if (pos_ < end_) {
      if (buffer_[pos_] == '\n') ++pos_;
    } else {
      pendingCr_ = true;
    }
    break;
  }
  ++lineNumber_;
  if (!line) return true;
  std::string exact;
  exact.reserve(length);
  exact.resize(length);
  size_t got = 0;
  while (got < length) {
    const ssize_t n = ::pread(fd_, exact.data() + got, length - got, static_cast<off_t>(lineStart + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = errno ? errno : EIO;
      return false;
    }
    if (n == 0) break;  // the file shrank meanwhile: what is left of the line
    got += static_cast<size_t>(n);
  }
  exact.resize(got);
  line_ = std::move(exact);
  *line = line_;
  return true;
}

}  // namespace zk
