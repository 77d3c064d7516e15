// Where text held in a block ends: the first 0x1A, found with vector code as wide as
// MaxCpuLevel() allows (the level can be named for tests). Over a whole block just read, four
// aligned 64-byte vectors a step take about a third less time than memchr; below a few KiB
// memchr is quicker.
#pragma once

#include <cstddef>
#include <cstring>

#include "base/CpuLevel.h"

namespace zk {

// The offset of the first 0x1A in [p, p + n), or n. No byte outside the range is read.
size_t FindTextEnd(const char* p, size_t n, CpuLevel level);

inline size_t FindTextEnd(const char* p, size_t n) {
  constexpr size_t kShort = 4096;
  if (n < kShort) {
    const void* sub = std::memchr(p, 0x1A, n);
    return sub ? static_cast<size_t>(static_cast<const char*>(sub) - p) : n;
  }
  return FindTextEnd(p, n, MaxCpuLevel());
}

}  // namespace zk
