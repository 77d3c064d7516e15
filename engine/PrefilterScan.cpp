// The vector scans of the prefilter: for each version of the vector code (scalar, SSE2,
// AVX2, AVX-512) a search of a block for the first position where an alternative holds.
#include <algorithm>
#include <cstring>

#include "engine/CrCount.h"
#include "engine/PrefilterInternal.h"

namespace zk {

using namespace prefilter_detail;

namespace {

size_t FindScalar(const std::vector<Alternative>& alts, const unsigned char* p, size_t size,
                  size_t from) {
  for (size_t i = from; i < size; ++i) {
    for (const auto& a : alts) {
      if (Holds(a, p, size, i)) return i;
    }
  }
  return size;
}

#ifdef ZK_X86

// Per byte of p[0, 32): the buckets whose nibble masks hold at the offsets [From, To).
template <size_t From, size_t To>
__attribute__((target("avx2"))) inline __m256i TeddyPart(const __m256i* lo, const __m256i* hi,
                                                        const unsigned char* p) {
  const __m256i low = _mm256_set1_epi8(0x0F);
  __m256i acc = _mm256_set1_epi8(-1);
  for (size_t k = From; k < To; ++k) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + k));
    const __m256i l = _mm256_shuffle_epi8(lo[k], _mm256_and_si256(v, low));
    const __m256i h = _mm256_shuffle_epi8(hi[k], _mm256_and_si256(_mm256_srli_epi16(v, 4), low));
    acc = _mm256_and_si256(acc, _mm256_and_si256(l, h));
  }
  return acc;
}

// The first position in [at, at + 32) where an alternative of a flagged bucket holds, or size.
__attribute__((target("avx2,bmi"))) inline size_t TeddyVerify(const std::vector<Alternative>& alts,
                                                              const Nibbles& nb,
                                                              const unsigned char* p, size_t size, size_t at,
                                                              __m256i acc) {
  uint32_t bits = ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(acc, _mm256_setzero_si256())));
  if (!bits) return size;
  alignas(32) unsigned char buckets[32];
  _mm256_store_si256(reinterpret_cast<__m256i*>(buckets), acc);
  while (bits) {
    const unsigned j = static_cast<unsigned>(__builtin_ctz(bits));
    const size_t pos = at + j;
    for (unsigned b = buckets[j]; b; b &= b - 1) {
      for (uint32_t a : nb.bucket[__builtin_ctz(b)]) {
        if (Holds(alts[a], p, size, pos)) return pos;
      }
    }
    bits &= bits - 1;
  }
  return size;
}

// One raw keyword: two of its rarest bytes compared at their offsets, 64 bytes a round,
// then the keyword itself and the character boundary of its start. When crs is given, the
// CRs before the result are counted in the same pass (byte counters summed before they can
// overflow), so that the block is read once.
__attribute__((target("avx2,popcnt,bmi"))) size_t FindPairAvx2(const RarePair& rp,
                                                                const std::string& k, const unsigned char* p,
                                                                size_t size, size_t from, size_t* crs) {
  const __m256i b1 = _mm256_set1_epi8(static_cast<char>(rp.byte1));
  const __m256i b2 = _mm256_set1_epi8(static_cast<char>(rp.byte2));
  const __m256i cr = _mm256_set1_epi8('\r');
  const size_t span = k.size();
  size_t i = from;
  CrTally tally;  // CRs in [from, i)
  CrTallyStart(tally);
  while (i + 64 + span <= size + 1) {
    const __m256i x1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + rp.offset1));
    const __m256i x2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + rp.offset2));
    const __m256i y1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32 + rp.offset1));
    const __m256i y2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32 + rp.offset2));
    uint64_t bits =
        static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(x1, b1), _mm256_cmpeq_epi8(x2, b2)))) |
        static_cast<uint64_t>(static_cast<uint32_t>(
            _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(y1, b1), _mm256_cmpeq_epi8(y2, b2)))))
            << 32;
    while (bits) {
      const size_t pos = i + static_cast<size_t>(__builtin_ctzll(bits));
      if (std::memcmp(p + pos, k.data(), span) == 0 && IsBoundary(p, pos)) {
        if (crs) *crs = CrTallyTotal(tally, p + i, pos - i, cr);
        return pos;
      }
      bits &= bits - 1;
    }
    if (crs) CrTallyAdd64(tally, p + i, cr);
    i += 64;
  }
  size_t counted = crs ? tally.counted + SumBytes(tally.acc) : 0;
  for (; i + span <= size; ++i) {
    if (std::memcmp(p + i, k.data(), span) == 0 && IsBoundary(p, i)) {
      if (crs) *crs = counted;
      return i;
    }
    if (crs) counted += p[i] == '\r';
  }
  if (crs) {
    for (; i < size; ++i) counted += p[i] == '\r';
    *crs = counted;
  }
  return size;
}

// The 64-byte rounds of the nibble-mask scan from p + i: two vectors per round, tested
// together, on the offsets [0, First) first and on the rest only where those hold. Returns
// the first position where an alternative holds (its CRs counted into crs) or size, with i
// where the rounds stopped: at the end, or, when Sample is set, after a stretch where the
// first offsets let through too many rounds (crowded is then set).
template <size_t W, size_t First, bool Sample>
__attribute__((target("avx2,popcnt,bmi"), always_inline)) inline size_t TeddyRounds(
    const std::vector<Alternative>& alts, const Nibbles& nb, const __m256i* lo, const __m256i* hi,
    const unsigned char* p, size_t size, size_t& i, CrTally& tally, size_t* crs, __m256i cr, bool* crowded,
    RoundSample* sample) {
  unsigned rounds = sample ? sample->rounds : 0, fired = sample ? sample->fired : 0;
  auto keep = [&] {
    if (sample) {
      sample->rounds = rounds;
      sample->fired = fired;
    }
  };
  while (i + 64 + W <= size + 1) {
    __m256i a = TeddyPart<0, First>(lo, hi, p + i);
    __m256i b = TeddyPart<0, First>(lo, hi, p + i + 32);
    const __m256i any = _mm256_or_si256(a, b);
    if (!_mm256_testz_si256(any, any)) {
      if constexpr (W > First) {
        a = _mm256_and_si256(a, TeddyPart<First, W>(lo, hi, p + i));
        b = _mm256_and_si256(b, TeddyPart<First, W>(lo, hi, p + i + 32));
      }
      size_t found = TeddyVerify(alts, nb, p, size, i, a);
      if (found == size) found = TeddyVerify(alts, nb, p, size, i + 32, b);
      if (found < size) {
        if (crs) *crs = CrTallyTotal(tally, p + i, found - i, cr);
        keep();
        return found;
      }
      if constexpr (Sample) ++fired;
    }
    if (crs) CrTallyAdd64(tally, p + i, cr);
    i += 64;
    if constexpr (Sample) {
      if (++rounds == kSampleRounds) {
        if (fired > kSampleRounds / 32) {
          *crowded = true;
          return size;
        }
        rounds = fired = 0;
      }
    }
  }
  keep();
  return size;
}

// Teddy over the nibble masks. When crs is given, the CRs before the result are counted in
// the same 64-byte rounds, as in FindPairAvx2.
template <size_t W>
__attribute__((target("avx2,popcnt,bmi"))) size_t FindAvx2(const std::vector<Alternative>& alts,
                                                            const Nibbles& nb, std::atomic<uint8_t>& wide,
                                                            const unsigned char* p, size_t size,
                                                            size_t from, size_t* crs) {
  __m256i lo[W], hi[W];
  for (size_t k = 0; k < W; ++k) {
    lo[k] = _mm256_load_si256(reinterpret_cast<const __m256i*>(nb.lo[k]));
    hi[k] = _mm256_load_si256(reinterpret_cast<const __m256i*>(nb.hi[k]));
  }
  const __m256i cr = _mm256_set1_epi8('\r');
  CrTally tally;  // CRs in [from, i)
  CrTallyStart(tally);
  // Two offsets are enough for some text. Where they let through more than one round in
  // 32 (a common byte at one of them, as trail bytes often are), every offset is tested
  // every round, in this scan and in every later one over these tables.
  constexpr size_t kNarrow = W < kFirstPass ? W : kFirstPass;
  constexpr size_t kWide = W < 3 ? W : 3;
  size_t i = from;
  if constexpr (kWide > kNarrow) {
    if (wide.load(std::memory_order_relaxed) == 0) {
      bool crowded = false;
      if (const size_t found = TeddyRounds<W, kNarrow, true>(alts, nb, lo, hi, p, size, i, tally, crs, cr, &crowded,
                                                             &SampleFor(&nb, 0));
          found < size) {
        return found;
      }
      if (crowded) wide.store(1, std::memory_order_relaxed);
    }
  }
  if (const size_t found = TeddyRounds<W, kWide, false>(alts, nb, lo, hi, p, size, i, tally, crs, cr, nullptr, nullptr);
      found < size) {
    return found;
  }
  size_t found = size;
  const size_t tail = i;
  for (; found == size && i + 32 + W <= size + 1; i += 32) {
    found = TeddyVerify(alts, nb, p, size, i, TeddyPart<0, W>(lo, hi, p + i));
  }
  if (found == size) found = FindScalar(alts, p, size, i);
  if (crs) *crs = tally.counted + SumBytes(tally.acc) + CountByteAvx2(p + tail, found - tail, '\r');
  return found;
}

// ---- AVX-512: 64 positions a vector; the last ones with masked loads, so no scalar tail.

#define ZK_AVX512 __attribute__((target("avx512f,avx512bw,gfni,popcnt,bmi")))

// The nibble-mask lookups of the bytes at p + k (only the first avail bytes from p read when
// Masked): l and h hold the buckets the low and the high nibbles allow.
template <bool Masked>
ZK_AVX512 __attribute__((always_inline)) inline void Lookup512(const __m512i* lo, const __m512i* hi,
                                                                const unsigned char* p, size_t k, size_t avail,
                                                                __m512i& l, __m512i& h) {
  const __m512i low = _mm512_set1_epi8(0x0F);
  // The affine map that takes each byte to its high nibble (bit i of the result is bit i + 4
  // of the byte), one instruction for a shift and a mask.
  const __m512i high = _mm512_set1_epi64(0x1020408000000000);
  const __m512i v = Masked ? LoadUpTo512(p + k, avail > k ? avail - k : 0) : _mm512_loadu_si512(p + k);
  l = _mm512_shuffle_epi8(lo[k], _mm512_and_si512(v, low));
  h = _mm512_shuffle_epi8(hi[k], _mm512_gf2p8affine_epi64_epi8(v, high, 0));
}

// Per position of p[0, 64): the buckets whose nibble masks hold at the offsets [From, To),
// reading only the first avail bytes from p (the rest read as 0).
template <size_t From, size_t To, bool Masked>
ZK_AVX512 __attribute__((always_inline)) inline __m512i TeddyPart512(const __m512i* lo, const __m512i* hi,
                                                                      const unsigned char* p, size_t avail) {
  static_assert(From < To);
  __m512i l, h;
  Lookup512<Masked>(lo, hi, p, From, avail, l, h);
  __m512i acc = _mm512_and_si512(l, h);
  for (size_t k = From + 1; k < To; ++k) {
    Lookup512<Masked>(lo, hi, p, k, avail, l, h);
    acc = _mm512_ternarylogic_epi64(acc, l, h, 0x80);  // acc & l & h
  }
  return acc;
}

// The first position at + j, j a set bit of bits, where an alternative of a bucket flagged in
// acc holds, or size.
ZK_AVX512 inline size_t TeddyVerify512(const std::vector<Alternative>& alts, const Nibbles& nb,
                                       const unsigned char* p, size_t size, size_t at, __m512i acc,
                                       uint64_t bits) {
  alignas(64) unsigned char buckets[64];
  _mm512_store_si512(buckets, acc);
  for (; bits; bits &= bits - 1) {
    const unsigned j = static_cast<unsigned>(__builtin_ctzll(bits));
    for (unsigned b = buckets[j]; b; b &= b - 1) {
      for (uint32_t a : nb.bucket[__builtin_ctz(b)]) {
        if (Holds(alts[a], p, size, at + j)) return at + j;
      }
    }
  }
  return size;
}

ZK_AVX512 inline size_t CrsIn512(const unsigned char* p, size_t n) {
  return static_cast<size_t>(
      __builtin_popcountll(_mm512_cmpeq_epi8_mask(LoadUpTo512(p, n), _mm512_set1_epi8('\r'))));
}

// The sum of the 64 byte counters in acc.
ZK_AVX512 inline size_t SumBytes512(__m512i acc) {
  alignas(64) uint64_t sums[8];
  _mm512_store_si512(sums, _mm512_sad_epu8(acc, _mm512_setzero_si512()));
  uint64_t total = 0;
  for (uint64_t v : sums) total += v;
  return static_cast<size_t>(total);
}

// The whole 64-byte rounds of the nibble-mask scan from p + i: the offsets [0, First) first,
// the rest only where those hold. Returns the first position where an alternative holds (its
// CRs counted into crs when Count is set) or size, with i where the rounds stopped: at the
// last whole round, or, when Sample is set, after a stretch where the first offsets let
// through so many rounds that the mispredicted branches cost more than testing every offset
// every round (crowded is then set). The CRs are counted in byte counters, summed every 255
// rounds before they can overflow; the rounds let through are weighed at the same points.
//
// With Compare (nb.compare, First 2) the first test compares the bytes at the first two
// offsets with the two each allows, cheaper than their lookups; the masks of every offset
// follow where it holds.
template <size_t W, size_t First, bool Sample, bool Count, bool Compare = false>
ZK_AVX512 __attribute__((always_inline)) inline size_t TeddyRounds512(
    const std::vector<Alternative>& alts, const Nibbles& nb, const __m512i* lo, const __m512i* hi,
    const unsigned char* p, size_t size, size_t& i, size_t& counted, size_t* crs, bool* crowded,
    RoundSample* sample) {
  static_assert(!Compare || First == 2);
  if (size < 63 + W) return size;
  const size_t last = size - 63 - W;  // the last round that reads only bytes before size
  const __m512i cr = _mm512_set1_epi8('\r');
  const __m512i one = _mm512_set1_epi8(1);
  const __m512i a0 = _mm512_set1_epi8(static_cast<char>(nb.first[0][0]));
  const __m512i a1 = _mm512_set1_epi8(static_cast<char>(nb.first[0][1]));
  const __m512i b0 = _mm512_set1_epi8(static_cast<char>(nb.first[1][0]));
  const __m512i b1 = _mm512_set1_epi8(static_cast<char>(nb.first[1][1]));
  unsigned rounds = sample ? sample->rounds : 0, fired = sample ? sample->fired : 0;
  while (i <= last) {
    const size_t start = i;
    const size_t end = std::min(last + 1, i + 255 * 64);
    __m512i crAcc = _mm512_setzero_si512();
    for (; i < end; i += 64) {
      __m512i acc;
      bool held;
      if constexpr (Compare) {
        const __m512i v0 = _mm512_loadu_si512(p + i);
        const __m512i v1 = _mm512_loadu_si512(p + i + 1);
        held = ((_mm512_cmpeq_epi8_mask(v1, b0) | _mm512_cmpeq_epi8_mask(v1, b1)) &
                (_mm512_cmpeq_epi8_mask(v0, a0) | _mm512_cmpeq_epi8_mask(v0, a1))) != 0;
      } else {
        acc = TeddyPart512<0, First, false>(lo, hi, p + i, 0);
        held = _mm512_test_epi8_mask(acc, acc) != 0;
      }
      if (held) {
        if constexpr (Compare) {
          acc = TeddyPart512<0, W, false>(lo, hi, p + i, 0);
        } else if constexpr (W > First) {
          acc = _mm512_and_si512(acc, TeddyPart512<First, W, false>(lo, hi, p + i, 0));
        }
        if (const uint64_t bits = _mm512_test_epi8_mask(acc, acc)) {
          if (const size_t found = TeddyVerify512(alts, nb, p, size, i, acc, bits); found < size) {
            if constexpr (Count) *crs = counted + SumBytes512(crAcc) + CrsIn512(p + i, found - i);
            if (sample) {
              sample->rounds = rounds + static_cast<unsigned>((i - start) / 64);
              sample->fired = fired;
            }
            return found;
          }
        }
        if constexpr (Sample) ++fired;
      }
      if constexpr (Count) {
        crAcc = _mm512_mask_add_epi8(crAcc, _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(p + i), cr), crAcc, one);
      }
    }
    if constexpr (Count) counted += SumBytes512(crAcc);
    if constexpr (Sample) {
      rounds += static_cast<unsigned>((i - start) / 64);
      if (rounds >= kSampleRounds) {
        if (fired * 32 > rounds) {
          *crowded = true;
          return size;
        }
        rounds = fired = 0;
      }
    }
  }
  if (sample) {
    sample->rounds = rounds;
    sample->fired = fired;
  }
  return size;
}

// Teddy over the nibble masks, 64 positions a round: the first two offsets first (by byte
// compares where they allow two bytes each at most) and the rest only where those hold.
// Where that lets through more than one round in 32 (common bytes at the first offsets), the
// rest of the block is tested on three first, and where those crowd too, on all four every
// round. Each widening holds for the later scans over these tables. When crs is given, the
// CRs before the result are counted on the way.
template <size_t W, bool Count>
ZK_AVX512 size_t FindAvx512(const std::vector<Alternative>& alts, const Nibbles& nb, std::atomic<uint8_t>& widened,
                            const unsigned char* p, size_t size, size_t from, size_t* crs) {
  __m512i lo[W], hi[W];
  for (size_t k = 0; k < W; ++k) {
    lo[k] = _mm512_load_si512(nb.lo[k]);
    hi[k] = _mm512_load_si512(nb.hi[k]);
  }
  size_t counted = 0;  // CRs in [from, i)
  size_t i = from;
  unsigned level = widened.load(std::memory_order_relaxed);
  bool crowded = false;
  size_t found = size;
  if constexpr (W >= 2) {
    // With two offsets in all, the nibble masks test both every round anyway.
    if (level == 0 && (W > 2 || nb.compare)) {
      RoundSample* sample = &SampleFor(&nb, 0);
      found = nb.compare
                  ? TeddyRounds512<W, 2, true, Count, true>(alts, nb, lo, hi, p, size, i, counted, crs, &crowded, sample)
                  : TeddyRounds512<W, 2, true, Count>(alts, nb, lo, hi, p, size, i, counted, crs, &crowded, sample);
      if (found < size) return found;
      if (crowded) widened.store(static_cast<uint8_t>(level = 1), std::memory_order_relaxed);
    }
  }
  if constexpr (W > 3) {
    if (level == 1) {
      crowded = false;
      found = TeddyRounds512<W, 3, true, Count>(alts, nb, lo, hi, p, size, i, counted, crs, &crowded,
                                                &SampleFor(&nb, 1));
      if (found < size) return found;
      if (crowded) widened.store(static_cast<uint8_t>(level = 2), std::memory_order_relaxed);
    }
  }
  found = TeddyRounds512<W, W, false, Count>(alts, nb, lo, hi, p, size, i, counted, crs, &crowded, nullptr);
  if (found < size) return found;
  for (; i < size; i += 64) {
    const size_t avail = size - i;
    const __m512i acc = TeddyPart512<0, W, true>(lo, hi, p + i, avail);
    const uint64_t bits = _mm512_test_epi8_mask(acc, acc) & LowBits(avail);
    if (found = TeddyVerify512(alts, nb, p, size, i, acc, bits); found < size) {
      if constexpr (Count) *crs = counted + CrsIn512(p + i, found - i);
      return found;
    }
    if constexpr (Count) counted += CrsIn512(p + i, avail);
  }
  if constexpr (Count) *crs = counted;
  return size;
}

template <size_t W>
ZK_AVX512 size_t FindAvx512(const std::vector<Alternative>& alts, const Nibbles& nb, std::atomic<uint8_t>& widened,
                            const unsigned char* p, size_t size, size_t from, size_t* crs) {
  return crs ? FindAvx512<W, true>(alts, nb, widened, p, size, from, crs)
             : FindAvx512<W, false>(alts, nb, widened, p, size, from, nullptr);
}

// One raw keyword, as FindPairAvx2, 64 positions a round.
ZK_AVX512 size_t FindPairAvx512(const RarePair& rp, const std::string& k, const unsigned char* p, size_t size,
                                size_t from, size_t* crs) {
  const __m512i b1 = _mm512_set1_epi8(static_cast<char>(rp.byte1));
  const __m512i b2 = _mm512_set1_epi8(static_cast<char>(rp.byte2));
  const __m512i cr = _mm512_set1_epi8('\r');
  const size_t span = k.size();
  size_t counted = 0;  // CRs in [from, i)
  size_t i = from;
  auto verify = [&](uint64_t bits) {
    for (; bits; bits &= bits - 1) {
      const size_t pos = i + static_cast<size_t>(__builtin_ctzll(bits));
      if (std::memcmp(p + pos, k.data(), span) == 0 && IsBoundary(p, pos)) return pos;
    }
    return size;
  };
  for (; i + 63 + span <= size; i += 64) {
    const __m512i x1 = _mm512_loadu_si512(p + i + rp.offset1);
    const __m512i x2 = _mm512_loadu_si512(p + i + rp.offset2);
    if (const uint64_t bits = _mm512_mask_cmpeq_epi8_mask(_mm512_cmpeq_epi8_mask(x1, b1), x2, b2)) {
      if (const size_t found = verify(bits); found < size) {
        if (crs) *crs = counted + CrsIn512(p + i, found - i);
        return found;
      }
    }
    if (crs) {
      counted += static_cast<size_t>(
          __builtin_popcountll(_mm512_cmpeq_epi8_mask(_mm512_loadu_si512(p + i), cr)));
    }
  }
  for (; i < size; i += 64) {
    const size_t avail = size - i;
    if (avail >= span) {
      const __m512i x1 = LoadUpTo512(p + i + rp.offset1, avail - rp.offset1);
      const __m512i x2 = LoadUpTo512(p + i + rp.offset2, avail - rp.offset2);
      const uint64_t bits =
          _mm512_mask_cmpeq_epi8_mask(_mm512_cmpeq_epi8_mask(x1, b1), x2, b2) & LowBits(avail - span + 1);
      if (const size_t found = verify(bits); found < size) {
        if (crs) *crs = counted + CrsIn512(p + i, found - i);
        return found;
      }
    }
    if (crs) counted += CrsIn512(p + i, avail);
  }
  if (crs) *crs = counted;
  return size;
}

#undef ZK_AVX512

size_t FindSse2(const std::vector<Alternative>& alts, const Flat& flat, size_t span,
                const unsigned char* p, size_t size, size_t from) {
  size_t i = from;
  while (i + 16 + span <= size + 1) {
    __m128i acc = _mm_setzero_si128();
    size_t c = 0;
    for (size_t a = 0; a < flat.altEnd.size(); ++a) {
      __m128i m = _mm_set1_epi8(-1);
      for (; c < flat.altEnd[a]; ++c) {
        const auto& cond = flat.conds[c];
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + cond.offset));
        __m128i s = _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(flat.bytes[cond.first])));
        for (size_t k = 1; k < cond.count; ++k) {
          s = _mm_or_si128(s, _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(flat.bytes[cond.first + k]))));
        }
        m = _mm_and_si128(m, s);
      }
      acc = _mm_or_si128(acc, m);
    }
    uint32_t bits = static_cast<uint32_t>(_mm_movemask_epi8(acc));
    while (bits) {
      const size_t pos = i + static_cast<size_t>(__builtin_ctz(bits));
      for (const auto& alt : alts) {
        if (Holds(alt, p, size, pos)) return pos;
      }
      bits &= bits - 1;
    }
    i += 16;
  }
  return FindScalar(alts, p, size, i);
}

#endif  // ZK_X86

}  // namespace

size_t Prefilter::Find(const char* data, size_t size, size_t from, size_t* crs) const {
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  size_t at = size;
  if (usable_ && !tables_->alternatives.empty() && from < size) {
    const Tables& t = *tables_;
#ifdef ZK_X86
    if (HasAvx512()) {
      // These scans count the CRs on their way.
      if (t.pair.used) return FindPairAvx512(t.pair, t.alternatives[0].literal, p, size, from, crs);
      switch (t.nibbles.width) {
        case 1: return FindAvx512<1>(t.alternatives, t.nibbles, t.wide, p, size, from, crs);
        case 2: return FindAvx512<2>(t.alternatives, t.nibbles, t.wide, p, size, from, crs);
        case 3: return FindAvx512<3>(t.alternatives, t.nibbles, t.wide, p, size, from, crs);
        default: return FindAvx512<4>(t.alternatives, t.nibbles, t.wide, p, size, from, crs);
      }
    }
    if (HasAvx2()) {
      // These scans count the CRs on their way.
      if (t.pair.used) return FindPairAvx2(t.pair, t.alternatives[0].literal, p, size, from, crs);
      switch (t.nibbles.width) {
        case 1: return FindAvx2<1>(t.alternatives, t.nibbles, t.wide, p, size, from, crs);
        case 2: return FindAvx2<2>(t.alternatives, t.nibbles, t.wide, p, size, from, crs);
        case 3: return FindAvx2<3>(t.alternatives, t.nibbles, t.wide, p, size, from, crs);
        default: return FindAvx2<4>(t.alternatives, t.nibbles, t.wide, p, size, from, crs);
      }
    }
    at = gVectorLevel.load(std::memory_order_relaxed) == VectorLevel::Scalar
             ? FindScalar(t.alternatives, p, size, from)
             : FindSse2(t.alternatives, t.flat, t.span, p, size, from);
#else
    at = FindScalar(t.alternatives, p, size, from);
#endif
  }
  if (crs) *crs = from < at ? CountByte(data + from, at - from, '\r') : 0;
  return at;
}

void SetVectorLevel(VectorLevel level) { gVectorLevel.store(level); }

}  // namespace zk
