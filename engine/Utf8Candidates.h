// Where a line of UTF-8 text can match a keyword set, found in the raw UTF-8 bytes: the UTF-8
// forms of the characters that fold to a character of each keyword. The UTF-8 source hands
// on, converted, only the lines that hold such a form; every other line comes out empty, which
// no keyword of a search with a usable prefilter matches.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/Matching.h"
#include "files/DecodingSource.h"

namespace zk {

class Utf8Candidates : public RawCandidateFinder {
 public:
  // For a Normal search whose prepared keywords (PrepareKeywords) a prefilter can serve
  // (everyLine false). Null when no finder helps: every character of some keyword has an
  // ASCII form (ASCII is in nearly every line), or a keyword holds "〓", which every
  // character CP932 cannot hold becomes.
  static std::shared_ptr<const Utf8Candidates> Build(const SearchOptions& o,
                                                     const std::vector<std::string>& prepared,
                                                     bool everyLine);

  size_t Find(const char* data, size_t size, size_t from) const override;

  // The UTF-8 forms looked for (for tests).
  const std::vector<std::string>& Forms() const { return forms_; }

 private:
  struct Form {
    unsigned char first, second;  // two adjacent bytes of the form, scanned for
    size_t at;                    // where they stand in it
  };
  std::vector<std::string> forms_;
  std::vector<Form> scan_;
  std::vector<unsigned char> firsts_, seconds_;  // scan_'s bytes, for the vector scan
  size_t maxAt_ = 0;
};

}  // namespace zk
