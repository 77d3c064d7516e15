// CR counting for the line searcher: how many lines a stretch of a block holds, and where
// the n-th line after a position starts, in each version of the vector code.
#include "engine/CrCount.h"

#include <cstring>

#include "engine/PrefilterInternal.h"

namespace zk {

using namespace prefilter_detail;

#ifdef ZK_X86

// Compiled for AVX2 whatever the rest of the build targets, so it may run only after a run-time
// check such as the one in CountByte; on a CPU without AVX2 it would hit an illegal instruction.
__attribute__((target("avx2,popcnt"))) size_t prefilter_detail::CountByteAvx2(const unsigned char* p,
                                                                               size_t size, unsigned char b) {
  const __m256i needle = _mm256_set1_epi8(static_cast<char>(b));
  size_t total = 0, i = 0;
  while (i + 32 <= size) {
    // Byte counters: at most 255 rounds before they are summed.
    __m256i acc = _mm256_setzero_si256();
    size_t rounds = 0;
    // A byte counter holds at most 255, so a 256th round of matches in one position would wrap it
    // to 0.
    for (; rounds < 255 && i + 32 <= size; ++rounds, i += 32) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
      // A matching byte compares as 0xFF, that is -1, so subtracting the result adds 1 to that
      // position's counter.
      acc = _mm256_sub_epi8(acc, _mm256_cmpeq_epi8(v, needle));
    }
    total += SumBytes(acc);
  }
  for (; i < size; ++i) total += p[i] == b;
  return total;
}

__attribute__((target("avx512f,avx512bw,popcnt"))) size_t prefilter_detail::CountByteAvx512(
    const unsigned char* p, size_t size, unsigned char b) {
  const __m512i needle = _mm512_set1_epi8(static_cast<char>(b));
  size_t total = 0, i = 0;
  for (; i + 64 <= size; i += 64) {
    total += static_cast<size_t>(
        __builtin_popcountll(_mm512_cmpeq_epi8_mask(_mm512_loadu_si512(p + i), needle)));
  }
  if (i < size) {
    total += static_cast<size_t>(
        __builtin_popcountll(_mm512_cmpeq_epi8_mask(LoadUpTo512(p + i, size - i), needle)));
  }
  return total;
}

namespace {

size_t CountByteSse2(const unsigned char* p, size_t size, unsigned char b) {
  const __m128i needle = _mm_set1_epi8(static_cast<char>(b));
  size_t total = 0, i = 0;
  while (i + 16 <= size) {
    __m128i acc = _mm_setzero_si128();
    size_t rounds = 0;
    for (; rounds < 255 && i + 16 <= size; ++rounds, i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      acc = _mm_sub_epi8(acc, _mm_cmpeq_epi8(v, needle));
    }
    // The sum against zero leaves one total per 8-byte half, and both halves have to be added.
    const __m128i sums = _mm_sad_epu8(acc, _mm_setzero_si128());
    total += static_cast<size_t>(_mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
  }
  for (; i < size; ++i) total += p[i] == b;
  return total;
}

__attribute__((target("avx2,popcnt"))) size_t SkipCrsAvx2(const unsigned char* p, size_t size,
                                                           long long n, long long* passed) {
  const __m256i cr = _mm256_set1_epi8('\r');
  size_t i = 0;
  long long left = n;
  while (i + 32 <= size) {
    // Kept unsigned because a CR in the last byte sets bit 31, and the bits - 1 below must not
    // overflow a signed value.
    uint32_t bits = static_cast<uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i)), cr)));
    const int count = __builtin_popcount(bits);
    // The n-th CR lies in this block. Clearing the lowest set bit left - 1 times leaves it lowest:
    // with left = 3 and CRs at 2, 9 and 20, bits 2 and 9 go and the result is i + 21.
    if (count >= left) {
      while (--left > 0) bits &= bits - 1;
      *passed += n;
      return i + static_cast<size_t>(__builtin_ctz(bits)) + 1;
    }
    left -= count;
    i += 32;
  }
  for (; i < size; ++i) {
    if (p[i] == '\r' && --left == 0) {
      *passed += n;
      return i + 1;
    }
  }
  *passed += n - left;
  return size;
}

#endif  // ZK_X86

size_t SkipCrsScalar(const unsigned char* p, size_t size, long long n, long long* passed) {
  size_t i = 0;
  long long left = n;
  while (i < size) {
    const void* cr = std::memchr(p + i, '\r', size - i);
    if (!cr) break;
    // Steps past the CR just found, or the next memchr would find it again.
    i = static_cast<size_t>(static_cast<const unsigned char*>(cr) - p) + 1;
    if (--left == 0) {
      *passed += n;
      return i;
    }
  }
  *passed += n - left;
  // Returns size, not i, so that text after the last CR counts as passed over too. With n = 5 and
  // two CRs, left ends at 3 and *passed grows by 2.
  return size;
}

}  // namespace

size_t CountByte(const char* data, size_t size, unsigned char b) {
  const auto* p = reinterpret_cast<const unsigned char*>(data);
#ifdef ZK_X86
  if (gVectorLevel.load(std::memory_order_relaxed) != VectorLevel::Scalar) {
    if (HasAvx512()) return CountByteAvx512(p, size, b);
    return HasAvx2() ? CountByteAvx2(p, size, b) : CountByteSse2(p, size, b);
  }
#endif
  size_t total = 0;
  for (size_t i = 0; i < size; ++i) total += p[i] == b;
  return total;
}

size_t SkipCrs(const char* data, size_t size, long long n, long long* passed) {
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  // Leaves *passed untouched. The helpers need n >= 1: with 0, a block without any CR would pass
  // the count >= left test and __builtin_ctz would get 0, which is undefined.
  if (n <= 0) return 0;
#ifdef ZK_X86
  if (HasAvx2()) return SkipCrsAvx2(p, size, n, passed);
#endif
  return SkipCrsScalar(p, size, n, passed);
}

}  // namespace zk
