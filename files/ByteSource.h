// Where a block reader's bytes come from: an open file in the program, memory in tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

namespace zk {

// Read is sequential; ReadAt re-reads earlier bytes (a line longer than a block is read back
// whole). Both return the byte count, 0 at the end, or -1 with errno set. Size is the number
// of bytes to read when known (reading stops there), 0 when not.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual ssize_t Read(char* buffer, size_t size) = 0;
  virtual ssize_t ReadAt(char* buffer, size_t size, uint64_t offset) = 0;
  virtual uint64_t Size() const { return 0; }
};

// The bytes of an open descriptor from a base offset on; ReadAt offsets count from the base.
// Interrupted reads are retried. The descriptor stays the caller's.
class FdSource : public ByteSource {
 public:
  // size: the bytes to read from base (0: up to the end, however far it is then).
  FdSource(int fd, uint64_t base, uint64_t size) : fd_(fd), base_(base), size_(size) {}
  ssize_t Read(char* buffer, size_t size) override;
  ssize_t ReadAt(char* buffer, size_t size, uint64_t offset) override;
  uint64_t Size() const override { return size_; }

 private:
  int fd_;
  uint64_t base_;
  uint64_t size_;
};

}  // namespace zk
