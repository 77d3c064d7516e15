/*
 * Repeats a system call only while it fails with EINTR; short counts go back as they are.
 */
#include "files/ByteSource.h"

#include <cerrno>
#include <unistd.h>

namespace zk {

ssize_t FdSource::Read(char* buffer, size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, size);
    if (n >= 0 || errno != EINTR) return n;
  }
}

ssize_t FdSource::ReadAt(char* buffer, size_t size, uint64_t offset) {
  for (;;) {
    // pread leaves the descriptor's position alone, so re-reading cannot disturb the sequential
    // Read.
    const ssize_t n = ::pread(fd_, buffer, size, static_cast<off_t>(base_ + offset));
    if (n >= 0 || errno != EINTR) return n;
  }
}

}  // namespace zk
