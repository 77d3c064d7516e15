// Internals of the prefilter, shared by its planning (PrefilterPlan.cpp), its vector scans
// (PrefilterScan.cpp) and the CR counting (CrCount.cpp), and included by those alone: the
// tables Build lays out for the scans, the vector level in force, the character-boundary
// test, and the CR tally that the AVX2 scans run alongside their search.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/Cp932.h"
#include "base/CpuLevel.h"
#include "engine/Prefilter.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZK_X86 1
#endif

namespace zk {
namespace prefilter_detail {

// Conditions look at most this many bytes from the candidate position.
constexpr size_t kWindow = 4;
// The nibble-mask scan tests this many offsets on every round (one more where they let
// through too many rounds) and the rest only where those hold.
constexpr size_t kFirstPass = 2;
// The scans count the rounds those offsets let through over stretches of this many rounds
// and test more offsets when over one in 32 of a stretch went through. A widening holds for
// every later scan, so the stretch is long enough that a few lines dense in the bytes looked
// for do not set it off where the text as a whole would not.
constexpr unsigned kSampleRounds = 1024;

// The count of a stretch, kept per thread across scans: a scan often ends at the next
// candidate, well before a stretch is full. It belongs to the tables it was counted for.
struct RoundSample {
  const void* tables = nullptr;
  unsigned level = 0;
  unsigned rounds = 0, fired = 0;
};
inline thread_local RoundSample tRoundSample;

// The sample for tables at widening level `level`, started afresh for other tables or at
// another level.
inline RoundSample& SampleFor(const void* tables, unsigned level) {
  RoundSample& s = tRoundSample;
  if (s.tables != tables || s.level != level) s = {tables, level, 0, 0};
  return s;
}

// A byte at a fixed offset from the candidate position must be one of a few values.
struct Condition {
  uint8_t offset = 0;
  uint8_t count = 0;
  uint8_t bytes[8] = {};
};
// All conditions hold, and those on the bytes before the candidate position (offset k: the
// byte k before it), and, when follow has lists, every condition of one of them (offsets
// from the candidate position: the forms of the character after a pair); then, when literal
// is set, the bytes from anchor bytes before the candidate position on equal it (a raw
// keyword). The raw form or the literal starts anchor bytes before the candidate position, on
// a character boundary. Only conditions are in the vector tables: the scans then never read
// before the block, and the rest turns away candidates before their lines are folded.
struct Alternative {
  std::vector<Condition> conditions;
  std::vector<Condition> before;
  std::vector<std::vector<Condition>> follow;
  std::string literal;
  uint8_t anchor = 0;
};

// Nibble masks for the vector loop: each alternative is given a bucket bit (alternative i
// bit i % 8, and spare bits to the pieces of a split condition); for each offset k, byte v
// can satisfy a bucket's condition only if lo[k][v & 15] & hi[k][v >> 4] has its bit (a
// superset of the exact sets; the alternatives are then checked one by one).
struct Nibbles {
  alignas(64) unsigned char lo[kWindow][64] = {};  // the 16 entries in every 128-bit lane
  alignas(64) unsigned char hi[kWindow][64] = {};
  size_t width = 0;                    // offsets in use
  std::vector<uint32_t> bucket[8];     // alternatives by bucket
  // Every alternative holds a condition at offsets 0 and 1, and together they allow at most
  // two bytes at each: the first test of a round is then four byte compares.
  bool compare = false;
  unsigned char first[2][2] = {};      // the bytes allowed at offset 0 and at offset 1
};

// The alternatives laid out for the compare loop (machines without AVX2): per condition
// its offset, its byte count and where its bytes start in bytes.
struct Flat {
  struct Cond {
    uint8_t offset, count;
    uint32_t first;
  };
  std::vector<Cond> conds;
  std::vector<uint32_t> altEnd;  // per alternative: one past its last condition
  std::vector<unsigned char> bytes;
};

// For a single raw keyword: two of its bytes at their offsets from its start.
struct RarePair {
  bool used = false;
  uint8_t offset1 = 0, offset2 = 0;
  unsigned char byte1 = 0, byte2 = 0;
};

}  // namespace prefilter_detail

struct Prefilter::Tables {
  std::vector<prefilter_detail::Alternative> alternatives;
  size_t span = 0;  // the largest offset + 1 over all conditions
  prefilter_detail::Flat flat;
  prefilter_detail::Nibbles nibbles;
  prefilter_detail::RarePair pair;
  // How often a nibble-mask scan found its first offsets too common in the text searched:
  // every later scan then tests more offsets every round. It changes only the speed, never
  // the result, so the threads that share these tables may race on it.
  mutable std::atomic<uint8_t> wide{0};
};

namespace prefilter_detail {

// The level SetVectorLevel asked for.
inline std::atomic<VectorLevel> gVectorLevel{VectorLevel::Avx512};

// Whether data[pos] starts a character, given that data[0] does. The byte before a run of
// lead-range bytes always ends a character (a one-byte one or a trail), so the run starts
// on a boundary and pairs up from there: pos is a boundary when the run before it is even.
inline bool IsBoundary(const unsigned char* data, size_t pos) {
  size_t run = 0;
  while (run < pos && IsLeadByte(data[pos - 1 - run])) ++run;
  return run % 2 == 0;
}

// Whether alternative a holds at data[pos] (all bytes it needs inside data[0, size)). The
// raw form, or the literal, must start on a character boundary: data[0] is a line start.
inline bool Holds(const Alternative& a, const unsigned char* data, size_t size, size_t pos) {
  auto in = [](const Condition& c, unsigned char v) {
    bool found = false;
    for (int i = 0; i < c.count; ++i) found |= v == c.bytes[i];
    return found;
  };
  if (pos < a.anchor) return false;
  for (const auto& c : a.conditions) {
    if (pos + c.offset >= size || !in(c, data[pos + c.offset])) return false;
  }
  for (const auto& c : a.before) {
    if (!in(c, data[pos - c.offset])) return false;
  }
  if (!a.follow.empty()) {
    bool any = false;
    for (const auto& list : a.follow) {
      bool all = true;
      for (const auto& c : list) {
        if (pos + c.offset >= size || !in(c, data[pos + c.offset])) {
          all = false;
          break;
        }
      }
      if ((any = all)) break;
    }
    if (!any) return false;
  }
  if (!a.literal.empty()) {
    if (pos - a.anchor + a.literal.size() > size) return false;
    if (std::memcmp(data + pos - a.anchor, a.literal.data(), a.literal.size()) != 0) return false;
  }
  return IsBoundary(data, pos - a.anchor);
}

#ifdef ZK_X86

// The AVX2 code may run: the processor has it, ZAKRISTA_MAX_VECTOR allows it and no lower
// level is asked for.
inline bool HasAvx2() {
  static const bool has = MaxCpuLevel() >= CpuLevel::Avx2 && __builtin_cpu_supports("popcnt");
  return has && gVectorLevel.load(std::memory_order_relaxed) >= VectorLevel::Avx2;
}

// The same for the AVX-512 code (byte-wise AVX-512BW).
inline bool HasAvx512() {
  static const bool has = MaxCpuLevel() >= CpuLevel::Avx512 && __builtin_cpu_supports("popcnt");
  return has && gVectorLevel.load(std::memory_order_relaxed) >= VectorLevel::Avx512;
}

// The low n bits set, n <= 64.
inline uint64_t LowBits(size_t n) { return n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1; }

// Bytes [p, p + n) as a vector, zero past n (nothing past n is read), for any n.
__attribute__((target("avx512f,avx512bw"))) inline __m512i LoadUpTo512(const unsigned char* p, size_t n) {
  return _mm512_maskz_loadu_epi8(LowBits(n), p);
}

// CR counting of the AVX-512 code (CrCount.cpp).
__attribute__((target("avx512f,avx512bw,popcnt"))) size_t CountByteAvx512(const unsigned char* p, size_t size,
                                                                          unsigned char b);

// CR counting that the AVX2 scans run in the same pass as their search, and the AVX2 byte
// count they finish with (CrCount.cpp).
__attribute__((target("avx2,popcnt"))) size_t CountByteAvx2(const unsigned char* p, size_t size,
                                                             unsigned char b);

// The sum of the 32 byte counters in acc.
__attribute__((target("avx2"))) inline size_t SumBytes(__m256i acc) {
  const __m256i sums = _mm256_sad_epu8(acc, _mm256_setzero_si256());
  return static_cast<size_t>(_mm256_extract_epi64(sums, 0) + _mm256_extract_epi64(sums, 1) +
                             _mm256_extract_epi64(sums, 2) + _mm256_extract_epi64(sums, 3));
}

// Bit j set when p[j] is a CR, for j < 64.
__attribute__((target("avx2"))) inline uint64_t CrMask64(const unsigned char* p, __m256i cr) {
  const auto lo = static_cast<uint32_t>(
      _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), cr)));
  const auto hi = static_cast<uint32_t>(
      _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32)), cr)));
  return lo | static_cast<uint64_t>(hi) << 32;
}

// CRs counted 64 bytes a round in 32 byte counters, summed into `counted` before they can
// overflow (each gains at most 2 a round), so that a keyword scan counts line ends in the
// same pass over the block.
struct CrTally {
  __m256i acc;
  size_t counted = 0;
  int rounds = 0;
};

__attribute__((target("avx2"))) inline void CrTallyStart(CrTally& t) {
  t.acc = _mm256_setzero_si256();
  t.counted = 0;
  t.rounds = 0;
}

__attribute__((target("avx2"))) inline void CrTallyAdd64(CrTally& t, const unsigned char* p, __m256i cr) {
  const __m256i c0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i c1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
  t.acc = _mm256_sub_epi8(t.acc, _mm256_cmpeq_epi8(c0, cr));
  t.acc = _mm256_sub_epi8(t.acc, _mm256_cmpeq_epi8(c1, cr));
  if (++t.rounds == 127) {
    t.counted += SumBytes(t.acc);
    t.acc = _mm256_setzero_si256();
    t.rounds = 0;
  }
}

// The CRs tallied so far plus those in [p, p + n), n < 64.
__attribute__((target("avx2,popcnt"))) inline size_t CrTallyTotal(const CrTally& t, const unsigned char* p,
                                                                  size_t n, __m256i cr) {
  const uint64_t m = CrMask64(p, cr) & ((uint64_t{1} << n) - 1);
  return t.counted + SumBytes(t.acc) + static_cast<size_t>(__builtin_popcountll(m));
}

#endif  // ZK_X86

}  // namespace prefilter_detail
}  // namespace zk
