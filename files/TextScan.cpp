#include "files/TextScan.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace zk {

namespace {

#if defined(__SSE2__)
// Four vectors a step share one test (the bytes XOR 0x1A have a zero minimum only where a
// 0x1A stands); the step that holds one is looked at a vector at a time.
__attribute__((target("avx512f,avx512bw,bmi"))) size_t Find512(const char* p, size_t n) {
  const __m512i sub = _mm512_set1_epi8(0x1A);
  // Up to the first 64-byte boundary in one masked load: the steps then read whole lines of
  // the cache.
  size_t i = std::min<size_t>((64 - reinterpret_cast<uintptr_t>(p) % 64) % 64, n);
  if (i > 0) {
    const __mmask64 live = (__mmask64{1} << i) - 1;
    if (const __mmask64 subs = _mm512_mask_cmpeq_epi8_mask(live, _mm512_maskz_loadu_epi8(live, p), sub)) {
      return static_cast<size_t>(__builtin_ctzll(subs));
    }
  }
  for (; i + 256 <= n; i += 256) {
    const __m512i v0 = _mm512_xor_si512(_mm512_loadu_si512(p + i), sub);
    const __m512i v1 = _mm512_xor_si512(_mm512_loadu_si512(p + i + 64), sub);
    const __m512i v2 = _mm512_xor_si512(_mm512_loadu_si512(p + i + 128), sub);
    const __m512i v3 = _mm512_xor_si512(_mm512_loadu_si512(p + i + 192), sub);
    const __m512i low = _mm512_min_epu8(_mm512_min_epu8(v0, v1), _mm512_min_epu8(v2, v3));
    if (_mm512_test_epi8_mask(low, low) != ~__mmask64{0}) break;
  }
  // A vector at a time; the last one a masked load, so that no byte past n is read.
  for (; i < n; i += 64) {
    const size_t avail = n - i < 64 ? n - i : 64;
    const __mmask64 live = avail == 64 ? ~__mmask64{0} : (__mmask64{1} << avail) - 1;
    const __m512i v = _mm512_maskz_loadu_epi8(live, p + i);
    if (const __mmask64 subs = _mm512_mask_cmpeq_epi8_mask(live, v, sub)) {
      return i + static_cast<size_t>(__builtin_ctzll(subs));
    }
  }
  return n;
}

__attribute__((target("avx2"))) inline __m256i Equal256(const char* p, __m256i b) {
  return _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), b);
}

__attribute__((target("avx2,bmi"))) size_t Find256(const char* p, size_t n) {
  const __m256i sub = _mm256_set1_epi8(0x1A);
  size_t i = 0;
  for (; i + 128 <= n; i += 128) {
    const __m256i any = _mm256_or_si256(_mm256_or_si256(Equal256(p + i, sub), Equal256(p + i + 32, sub)),
                                        _mm256_or_si256(Equal256(p + i + 64, sub), Equal256(p + i + 96, sub)));
    if (!_mm256_testz_si256(any, any)) break;
  }
  for (; i + 32 <= n; i += 32) {
    if (const uint32_t subs = static_cast<uint32_t>(_mm256_movemask_epi8(Equal256(p + i, sub)))) {
      return i + static_cast<size_t>(__builtin_ctz(subs));
    }
  }
  const void* sub1 = std::memchr(p + i, 0x1A, n - i);
  return sub1 ? static_cast<size_t>(static_cast<const char*>(sub1) - p) : n;
}
#endif

}  // namespace

size_t FindTextEnd(const char* p, size_t n, CpuLevel level) {
  // Never wider than the processor has, whatever was asked.
  if (level > MaxCpuLevel()) level = MaxCpuLevel();
#if defined(__SSE2__)
  if (level >= CpuLevel::Avx512) return Find512(p, n);
  if (level >= CpuLevel::Avx2) return Find256(p, n);
#else
  (void)level;
#endif
  const void* sub = std::memchr(p, 0x1A, n);
  return sub ? static_cast<size_t>(static_cast<const char*>(sub) - p) : n;
}

}  // namespace zk
