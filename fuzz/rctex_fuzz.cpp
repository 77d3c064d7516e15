// Fuzz target for the RCTEx matcher: the input is "pattern LF text"; without a LF the whole
// input is the pattern and is matched against itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/Rctex.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view pattern = input;
  std::string_view text = input;
  if (size_t lf = input.find('\n'); lf != std::string_view::npos) {
    pattern = input.substr(0, lf);
    text = input.substr(lf + 1);
  }

  for (const auto& element : zk::RctexTokenize(pattern)) Check(!element.empty());
  Check(zk::TextClassString(text).size() == text.size());

  const bool abandons = zk::RctexAbandonsSearch(pattern);
  int value = 0;
  bool thrown = false;
  try {
    value = zk::RctexMatch(pattern, text);
  } catch (const zk::RctexAbandoned&) {
    thrown = true;
  }
  Check(thrown == (abandons && !text.empty()));
  Check(value >= 0);
  if (!thrown) {
    zk::RctexPattern compiled(pattern);
    Check(compiled.Match(text) == value);
  }
  Check(zk::RctexMatchSub(pattern, text) >= 0);
  return 0;
}
