// Candidate finder for LineSearcher: a vector scan of a block of raw bytes for the places
// where a keyword can match.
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
//
// Its parts: the planning (which raw bytes to look for) in PrefilterPlan.cpp, the vector
// scans in PrefilterScan.cpp, the CR counting the searcher needs in CrCount.h/.cpp; their
// shared tables live in the private header PrefilterInternal.h.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "engine/Matching.h"

namespace zk {

class Prefilter {
 public:
  // Builds the prefilter for prepared keywords (PrepareKeywords(o)). usable() is false when
  // some keyword can match a line without any character to look for (an empty keyword
  // under top or same, a keyword of one lone lead byte, RCTEx): then every line must be
  // tested. Keywords that can never match (holding CR or 0x1A, empty under include) add
  // nothing; with only those, usable() is true and Find never finds a candidate.
  static Prefilter Build(const SearchOptions& o, const std::vector<std::string>& prepared);

  bool usable() const { return usable_; }
  // True when no folding happens: the prefilter looks for the raw keywords themselves.
  bool literal() const { return literal_; }

  // Offset of the first candidate in data[from, size), or size when there is none: where
  // the bytes looked for stand, which may be a byte into the raw form (it starts on the same
  // line, a byte before). data must start at a line start: a candidate's raw form (or
  // literal) has to start on a character boundary, which is checked by walking back over
  // lead-range bytes. All bytes a candidate needs lie inside data; nothing outside it is
  // read. When crs is given it receives the number of CRs in data[from, result) (the AVX2
  // scans count them on their way; the others count them afterwards).
  size_t Find(const char* data, size_t size, size_t from, size_t* crs = nullptr) const;

  // Human-readable description of the chosen alternatives (for tests and benchmarks).
  std::string Describe() const;

  // What Build works out and the scans read (PrefilterInternal.h); immutable once built,
  // so copies share it.
  struct Tables;

 private:
  std::shared_ptr<const Tables> tables_;
  bool usable_ = false;
  bool literal_ = false;
};

// Which vector code the scans and the CR counting use: the best the processor has (Avx512,
// the default, stepping down to what the processor and ZAKRISTA_MAX_VECTOR allow), or less,
// so that tests can run every version.
enum class VectorLevel { Scalar, Sse2, Avx2, Avx512 };
void SetVectorLevel(VectorLevel level);

}  // namespace zk
