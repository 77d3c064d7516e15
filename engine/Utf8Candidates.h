// Where a line of UTF-8 text can match a keyword set, found in the raw UTF-8 bytes: the UTF-8
// forms of the characters that fold to a character of each keyword. The UTF-8 source hands
// on, converted, only the lines that hold such a form; every other line comes out empty, which
// no keyword of a search with a usable prefilter matches.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Matching.h"
#include "files/DecodingSource.h"

namespace zk {

class Utf8Candidates : public RawCandidateFinder {
 public:
  // For a Normal search whose prepared keywords (PrepareKeywords) a prefilter can serve
  // (everyLine false). A keyword whose characters all have ASCII forms is looked for as
  // ASCII in either case, beside its characters' other forms. Null when no finder fits: such
  // a keyword with space removal or of one character, an ASCII character that folds to
  // another, or a keyword of "〓" alone, which every character CP932 cannot hold becomes.
  static std::shared_ptr<const Utf8Candidates> Build(const SearchOptions& o,
                                                     const std::vector<std::string>& prepared,
                                                     bool everyLine);

  size_t Find(const char* data, size_t size, size_t from) const override;

  // The UTF-8 forms looked for, and whether a form's ASCII letters match in either case (for
  // tests).
  const std::vector<std::string>& Forms() const { return forms_; }
  bool FormCaseless(size_t k) const { return formCaseless_[k]; }

 private:
  // Adds forms_[formAt_.size()], scanned for by its two bytes at `at`.
  void AddScan(const std::string& form, size_t at, bool caseless);
  // Scans two byte pairs that differ in one bit of each byte (a full-width letter in both
  // cases) as one pair with those bits set before the compare; the forms tell them apart.
  void MergeNeighbours();
  std::vector<std::string> forms_;
  std::vector<size_t> formAt_;       // where its scanned bytes stand in each form
  std::vector<bool> formCaseless_;   // an ASCII form, its letters in either case
  // A form's first eight bytes (fewer: keep says which), as a word: a text word w holds them
  // where (w | fold) & keep == word (fold: the case bit of each caseless letter).
  struct FormHead {
    uint64_t word, fold, keep;
  };
  std::vector<FormHead> heads_;
  // The distinct byte pairs scanned for, the bits set in the text before the compare, and
  // the forms that each pair may begin.
  std::vector<unsigned char> firsts_, seconds_, firstMasks_, secondMasks_;
  std::vector<std::vector<size_t>> scanForms_;
  size_t maxAt_ = 0;
};

}  // namespace zk
