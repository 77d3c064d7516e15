// CR counting: the line ends in a stretch of a block, counted with the vector code the
// prefilter uses (see SetVectorLevel).
#pragma once

#include <cstddef>

namespace zk {

// Number of bytes equal to b in data[0, size).
size_t CountByte(const char* data, size_t size, unsigned char b);

// Position just past the n-th CR in data[0, size) (n >= 1), or size when there are fewer; the
// number of CRs passed is added to *passed.
size_t SkipCrs(const char* data, size_t size, long long n, long long* passed);

}  // namespace zk
