// A page-aligned block of bytes for read() destinations. The kernel copies file data into a
// destination that starts off a 64-byte boundary several times slower than into an aligned
// one, and malloc's large blocks start 16 bytes past a page.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>

namespace zk {

// Reads into a destination at an offset that is a multiple of this are copied fast.
inline constexpr size_t kReadAlignment = 64;

class AlignedBlock {
 public:
  static constexpr size_t kPage = 4096;

  AlignedBlock() = default;
  // size bytes (rounded up to whole pages), uninitialised. Throws std::bad_alloc.
  explicit AlignedBlock(size_t size) : size_(size) {
    const size_t rounded = (std::max<size_t>(size, 1) + kPage - 1) / kPage * kPage;
    void* p = std::aligned_alloc(kPage, rounded);
    if (!p) throw std::bad_alloc();
    data_.reset(static_cast<char*>(p));
  }

  char* data() { return data_.get(); }
  const char* data() const { return data_.get(); }
  size_t size() const { return size_; }
  char& operator[](size_t i) { return data_[i]; }
  char operator[](size_t i) const { return data_[i]; }

 private:
  struct Free {
    void operator()(char* p) const { std::free(p); }
  };
  std::unique_ptr<char[], Free> data_;
  size_t size_ = 0;
};

}  // namespace zk
