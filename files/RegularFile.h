// A regular file opened for reading, or the reason why not. Every reader of source files
// opens them here, so that folders and special files are refused alike everywhere.
#pragma once

#include <cstdint>
#include <string>

namespace zk {

// The folder of the last file opened through it, held open, so that the next file of the same
// folder is opened by its name alone: the kernel then looks up one name instead of every
// folder of the path again. One thread at a time.
class FolderCache {
 public:
  FolderCache() = default;
  ~FolderCache();
  FolderCache(const FolderCache&) = delete;
  FolderCache& operator=(const FolderCache&) = delete;

  // open(path, flags) through the cached folder: a descriptor, or -1 with errno set.
  int Open(const std::string& path, int flags);

 private:
  std::string folder_;  // the folder part of the last path, "/" closed; empty: none held
  int fd_ = -1;
};

class RegularFile {
 public:
  // Opens the path for reading. A FIFO does not block the open (nobody need write to it),
  // and FIFOs, devices and sockets are refused without a byte being read.
  // A path holding a NUL names no file (ENOENT).
  explicit RegularFile(const std::string& path, FolderCache* folders = nullptr);
  ~RegularFile();
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;

  bool ok() const { return fd_ >= 0; }
  // 0 when open; otherwise the errno of the failure, EISDIR for a folder and ENODEV for a
  // special file.
  int error() const { return error_; }
  // The open descriptor, -1 when not open.
  int fd() const { return fd_; }
  // The size when it was opened (some kernel files say 0 and still have text).
  uint64_t size() const { return size_; }

  // Closes the file now. Returns 0, or the errno of a failed close.
  int Close();

 private:
  int fd_ = -1;
  int error_ = 0;
  uint64_t size_ = 0;
};

}  // namespace zk
