// Fuzz target for the RCTEx matcher: the input is "pattern LF text"; without a LF the whole
// input is the pattern and is matched against itself. "pattern LF unit LF tail" makes a long
// line: the unit repeated to 64 KB, then the tail, so that slow matching on long lines is easy to
// reach; a match of one such line must stay within a time limit.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/Rctex.h"

namespace {

constexpr std::size_t kLongLine = 64 * 1024;
// Far above what a linear matcher needs for 64 KB even under the sanitizers; a quadratic one
// needs minutes.
constexpr auto kLimitPerLine = std::chrono::seconds(5);

void Check(bool ok) {
  if (!ok) std::abort();
}

int TimedMatch(std::string_view pattern, std::string_view text) {
  const auto start = std::chrono::steady_clock::now();
  const int value = zk::RctexMatch(pattern, text);
  if (std::chrono::steady_clock::now() - start > kLimitPerLine) {
    std::fprintf(stderr, "slow match: %zu-byte line\n", text.size());
    std::abort();
  }
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view pattern = input;
  std::string_view text = input;
  std::string longLine;
  if (size_t lf = input.find('\n'); lf != std::string_view::npos) {
    pattern = input.substr(0, lf);
    text = input.substr(lf + 1);
    if (size_t second = text.find('\n'); second != std::string_view::npos && second > 0) {
      const std::string_view unit = text.substr(0, second);
      const std::string_view tail = text.substr(second + 1);
      while (longLine.size() + unit.size() <= kLongLine) longLine += unit;
      longLine += tail;
      text = longLine;
    }
  }

  for (const auto& element : zk::RctexTokenize(pattern)) Check(!element.empty());
  Check(zk::TextClassString(text).size() == text.size());

  const bool abandons = zk::RctexAbandonsSearch(pattern);
  int value = 0;
  bool thrown = false;
  try {
    value = TimedMatch(pattern, text);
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
