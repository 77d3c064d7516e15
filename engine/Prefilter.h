// Candidate finder for LineSearcher: a vector scan of a block of raw bytes for the places
// where a keyword can match, plus the byte-scan helpers the searcher needs (CR counting).
//
// Exactness: the prefilter never misses a line that PrepareLine + MatchLine would match.
// Folding works character by character, so a folded line is the concatenation of the
// folded forms of its raw characters, and a match starts on a character boundary of it.
// Every complete character c of a prepared keyword therefore comes from a raw character
// whose folded form contains c; the prefilter looks for the raw forms of a rare character
// (or, without space removal, of a rare adjacent pair: a raw form ending in c1 directly
// followed by a raw form starting with c2). Which raw characters fold to what is worked out
// by running the real folding over every CP932 character, so the tables can never drift
// from FoldForMatch / FoldCase.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Matching.h"

namespace zk {

class Prefilter {
 public:
  // Conditions look at most this many bytes from the candidate position.
  static constexpr size_t kWindow = 4;

  // A byte at a fixed offset from the candidate position must be one of a few values.
  struct Condition {
    uint8_t offset = 0;
    uint8_t count = 0;
    uint8_t bytes[8] = {};
  };
  // All conditions hold; then, when literal is set, the bytes from anchor bytes before the
  // candidate position on equal it (a raw keyword).
  struct Alternative {
    std::vector<Condition> conditions;
    std::string literal;
    uint8_t anchor = 0;
  };

  // Builds the prefilter for prepared keywords (PrepareKeywords(o)). usable() is false when
  // some keyword can match a line without any character to look for (an empty keyword
  // under top or same, a keyword of one lone lead byte, RCTEx): then every line must be
  // tested. Keywords that can never match (holding CR or 0x1A, empty under include) add
  // nothing; with only those, usable() is true and Find never finds a candidate.
  static Prefilter Build(const SearchOptions& o, const std::vector<std::string>& prepared);

  bool usable() const { return usable_; }
  // True when no folding happens: the alternatives are the raw keywords themselves.
  bool literal() const { return literal_; }
  const std::vector<Alternative>& alternatives() const { return alternatives_; }

  // Offset of the first candidate in data[from, size), or size when there is none. data
  // must start at a line start: a candidate's raw form (or literal) has to start on a
  // character boundary, which is checked by walking back over lead-range bytes. All bytes
  // a candidate needs lie inside data; nothing outside it is read. When crs is given it
  // receives the number of CRs in data[from, result) (the AVX2 scans count them on their
  // way; the others count them afterwards).
  size_t Find(const char* data, size_t size, size_t from, size_t* crs = nullptr) const;

  // Human-readable description of the chosen alternatives (for tests and benchmarks).
  std::string Describe() const;

  // Nibble masks for the vector loop: alternative i is given bucket bit i % 8; for each
  // offset k, byte v can satisfy a bucket's condition only if lo[k][v & 15] & hi[k][v >> 4]
  // has its bit (a superset of the exact sets; the alternatives are then checked one by one).
  struct Nibbles {
    alignas(32) unsigned char lo[kWindow][32] = {};
    alignas(32) unsigned char hi[kWindow][32] = {};
    size_t width = 0;                    // offsets in use
    std::vector<uint32_t> bucket[8];     // alternatives by bucket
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

 private:
  RarePair pair_;
  Flat flat_;
  Nibbles nibbles_;
  bool usable_ = false;
  bool literal_ = false;
  std::vector<Alternative> alternatives_;
  size_t span_ = 0;  // the largest offset + 1 over all conditions
};

// Which vector code the scans use: the best the processor has (Avx2, the default; SSE2 on
// x86-64 machines without it), or less, so that tests can run every version.
enum class VectorLevel { Scalar, Sse2, Avx2 };
void SetVectorLevel(VectorLevel level);

// Number of bytes equal to b in data[0, size).
size_t CountByte(const char* data, size_t size, unsigned char b);

// Position just past the n-th CR in data[0, size) (n >= 1), or size when there are fewer; the
// number of CRs passed is added to *passed.
size_t SkipCrs(const char* data, size_t size, long long n, long long* passed);

}  // namespace zk
