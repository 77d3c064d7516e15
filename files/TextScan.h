// Where text held in a block ends: the first 0x1A, found with vector code as wide as
// MaxCpuLevel() allows (the level can be named for tests). Over blocks that sit in L2, four
// 64-byte vectors a step take about a third less time than memchr.
#pragma once

#include <cstddef>

#include "base/CpuLevel.h"

namespace zk {

// The offset of the first 0x1A in [p, p + n), or n. No byte outside the range is read.
size_t FindTextEnd(const char* p, size_t n, CpuLevel level = MaxCpuLevel());

}  // namespace zk
