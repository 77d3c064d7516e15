#include "files/TextLineReader.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zk {

namespace {
constexpr size_t kBlockSize = 256 * 1024;
}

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

bool TextLineReader::Fill() {
  pos_ = 0;
  end_ = 0;
  if (eof_ || fd_ < 0) return false;
  for (;;) {
    ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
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
    end_ = static_cast<size_t>(n);
    const void* sub = std::memchr(buffer_.data(), 0x1A, end_);
    if (sub) {
      end_ = static_cast<size_t>(static_cast<const char*>(sub) - buffer_.data());
      eof_ = true;
    }
    return end_ > 0;
  }
}

bool TextLineReader::Next(std::string_view& line) {
  if (fd_ < 0 || error_ != 0) return false;
  line_.clear();
  bool gathering = false;
  for (;;) {
    if (pos_ == end_ && !Fill()) {
      if (error_ != 0) return false;
      if (gathering) {
        ++lineNumber_;
        line = line_;
        return true;
      }
      return false;
    }
    if (pendingCr_) {
      pendingCr_ = false;
      if (buffer_[pos_] == '\n') {
        ++pos_;
        continue;
      }
    }
    const char* start = buffer_.data() + pos_;
    const void* cr = std::memchr(start, '\r', end_ - pos_);
    if (!cr) {
      line_.append(start, end_ - pos_);
      pos_ = end_;
      gathering = true;
      continue;
    }
    size_t len = static_cast<size_t>(static_cast<const char*>(cr) - start);
    pos_ += len + 1;
    if (pos_ < end_) {
      if (buffer_[pos_] == '\n') ++pos_;
    } else {
      pendingCr_ = true;
    }
    ++lineNumber_;
    if (gathering) {
      line_.append(start, len);
      line = line_;
    } else {
      line = std::string_view(start, len);
    }
    return true;
  }
}

}  // namespace zk
