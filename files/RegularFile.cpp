#include "files/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zk {

RegularFile::RegularFile(const std::string& path) {
  if (path.find('\0') != std::string::npos) {  // the name would be cut short at the NUL
    error_ = ENOENT;
    return;
  }
  // O_NONBLOCK keeps a FIFO from blocking the open; reads of a regular file ignore it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error_ = errno ? errno : EIO;
    return;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    error_ = errno ? errno : EIO;
  } else if (!S_ISREG(st.st_mode)) {
    error_ = S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
  } else {
    fd_ = fd;
    size_ = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
    return;
  }
  ::close(fd);
}

RegularFile::~RegularFile() { Close(); }

int RegularFile::Close() {
  if (fd_ < 0) return 0;
  const int fd = fd_;
  fd_ = -1;
  // After EINTR the descriptor is gone on Linux: nothing to retry, nothing lost.
  if (::close(fd) != 0 && errno != EINTR) return errno;
  return 0;
}

}  // namespace zk
