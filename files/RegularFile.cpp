#include "files/RegularFile.h"

#include <cerrno>
#include <string_view>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zk {

FolderCache::~FolderCache() {
  if (fd_ >= 0) ::close(fd_);
}

int FolderCache::Open(const std::string& path, int flags) {
  const size_t slash = path.rfind('/');
  // A bare name, or a file right under the root: nothing to spare.
  if (slash == std::string::npos || slash == 0 || slash + 1 == path.size())
    return ::open(path.c_str(), flags);
  const std::string_view folder(path.data(), slash + 1);
  if (fd_ < 0 || folder != folder_) {
    if (fd_ >= 0) ::close(fd_);
    folder_.clear();
    fd_ = ::open(std::string(folder).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return ::open(path.c_str(), flags);  // the plain open says why
    folder_.assign(folder);
  }
  return ::openat(fd_, path.c_str() + slash + 1, flags);
}

RegularFile::RegularFile(const std::string& path, FolderCache* folders) {
  if (path.find('\0') != std::string::npos) {  // the name would be cut short at the NUL
    error_ = ENOENT;
    return;
  }
  // O_NONBLOCK keeps a FIFO from blocking the open; reads of a regular file ignore it.
  constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
  const int fd = folders ? folders->Open(path, kFlags) : ::open(path.c_str(), kFlags);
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
