// A byte source over memory for tests of the block readers: it can hand out short reads,
// fail part-way, report a size other than its length, and shrink for read-backs; it counts
// the reads that hand out bytes to a destination off a 64-byte boundary, and the read-backs.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "files/ByteSource.h"

namespace zk::test {

// Bytes from memory, handed out in pieces of at most `piece` bytes; fails with EIO once
// `failAt` bytes have been handed out.
class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::string data, size_t piece = SIZE_MAX, size_t failAt = SIZE_MAX)
      : data_(std::move(data)), piece_(piece), failAt_(failAt) {}
  ssize_t Read(char* buffer, size_t size) override {
    if (pos_ >= failAt_) {
      errno = EIO;
      return -1;
    }
    size_t n = std::min({size, piece_, data_.size() - pos_, failAt_ - pos_});
    if (n > 0 && reinterpret_cast<uintptr_t>(buffer) % 64 != 0) ++misalignedReads_;
    std::memcpy(buffer, data_.data() + pos_, n);
    pos_ += n;
    return static_cast<ssize_t>(n);
  }
  ssize_t ReadAt(char* buffer, size_t size, uint64_t offset) override {
    ++readAts_;
    if (offset >= readAtLimit_ || offset >= data_.size()) return 0;
    size_t n = std::min({size, static_cast<size_t>(data_.size() - offset),
                         static_cast<size_t>(readAtLimit_ - offset)});
    std::memcpy(buffer, data_.data() + offset, n);
    return static_cast<ssize_t>(n);
  }
  // ReadAt sees only this many bytes: the file shrank after it was scanned.
  void ShrinkForReadAt(size_t bytes) { readAtLimit_ = bytes; }
  // The size the source reports (as a file's size at open; less than the data when it grew).
  void SetSize(uint64_t bytes) { size_ = bytes; }
  uint64_t Size() const override { return size_; }
  size_t misalignedReads() const { return misalignedReads_; }
  size_t readAts() const { return readAts_; }

 private:
  std::string data_;
  size_t piece_;
  size_t failAt_;
  size_t pos_ = 0;
  size_t readAtLimit_ = SIZE_MAX;
  uint64_t size_ = 0;
  size_t misalignedReads_ = 0;
  size_t readAts_ = 0;
};

}  // namespace zk::test
