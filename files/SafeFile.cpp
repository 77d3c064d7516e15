#include "files/SafeFile.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zk {

namespace {

constexpr size_t kBufferLimit = 1 << 16;

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Waits for the file's exclusive lock, at most a few seconds (a writer that hangs must not
// hang this one for good); false with EWOULDBLOCK when it stays taken.
bool LockExclusively(int fd) {
  for (int tries = 0; tries < 500; ++tries) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    ::usleep(10000);
  }
  errno = EWOULDBLOCK;
  return false;
}

}  // namespace

SafeFileWriter::SafeFileWriter(std::string path, Mode mode) : path_(std::move(path)), mode_(mode) {
  if (path_.empty()) return;
  if (mode_ == Mode::Append) {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) return;
    // A second writer appending at the same time would write over this one's end: the
    // append holds the file's lock until Commit or Abandon, and the end is taken under it.
    if (!LockExclusively(fd_)) return;
    oldLength_ = ::lseek(fd_, 0, SEEK_END);
    ok_ = oldLength_ >= 0;
    return;
  }
  // Renaming over a device, FIFO, socket or folder would replace the special file itself
  // (as root, /dev/null too); such a target is refused.
  struct stat target;
  if (::stat(path_.c_str(), &target) == 0 && !S_ISREG(target.st_mode)) {
    errno = S_ISDIR(target.st_mode) ? EISDIR : EINVAL;
    return;
  }
  std::string dir = ".";
  std::string::size_type slash = path_.rfind('/');
  if (slash != std::string::npos) dir = path_.substr(0, slash == 0 ? 1 : slash);
  tempPath_ = dir + (dir.back() == '/' ? "" : "/") + ".zakrista-XXXXXX";
  fd_ = ::mkostemp(tempPath_.data(), O_CLOEXEC);
  if (fd_ < 0) {
    tempPath_.clear();
    return;
  }
  // Keep the permissions of the file being replaced; a new file gets the usual ones.
  struct stat st;
  if (::stat(path_.c_str(), &st) == 0) {
    ::fchmod(fd_, st.st_mode & 07777);
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd_, 0666 & ~mask);
  }
  ok_ = true;
}

SafeFileWriter::~SafeFileWriter() {
  if (!done_) Abandon();
}

void SafeFileWriter::Write(std::string_view bytes) {
  if (!ok_) return;
  buffer_.append(bytes);
  if (buffer_.size() >= kBufferLimit) Flush();
}

void SafeFileWriter::WriteLine(std::string_view bytes) {
  Write(bytes);
  Write("\r\n");
}

bool SafeFileWriter::Flush() {
  if (!ok_) return false;
  if (!WriteAll(fd_, buffer_.data(), buffer_.size())) ok_ = false;
  buffer_.clear();
  return ok_;
}

bool SafeFileWriter::Commit() {
  if (done_) return ok_;
  if (ok_) Flush();
  if (ok_ && ::fsync(fd_) != 0 && errno != EINVAL) ok_ = false;
  if (fd_ >= 0 && ::close(fd_) != 0) ok_ = false;
  fd_ = -1;
  if (ok_ && mode_ == Mode::Rewrite && ::rename(tempPath_.c_str(), path_.c_str()) != 0) ok_ = false;
  if (!ok_) {
    Abandon();
    return false;
  }
  done_ = true;
  return true;
}

void SafeFileWriter::Abandon() {
  if (done_) return;
  done_ = true;
  ok_ = false;
  buffer_.clear();
  if (mode_ == Mode::Append) {
    if (fd_ < 0 && !path_.empty()) fd_ = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ >= 0) {
      if (::ftruncate(fd_, oldLength_) != 0) {
        // Nothing more can be done; the caller reports the failure.
      }
    }
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
}

bool WriteFileAtomically(const std::string& path, std::string_view content) {
  SafeFileWriter writer(path, SafeFileWriter::Mode::Rewrite);
  writer.Write(content);
  return writer.Commit();
}

}  // namespace zk
