// The core's table for reading UTF-8 and UTF-16 source files agrees with the codec that
// converts typed keywords, so a character in a source file and the same character typed match.
#include <gtest/gtest.h>

#include <string>

#include "codec/Codec.h"
#include "files/Cp932Table.h"
#include "files/SourceEncoding.h"

namespace zk {
namespace {

TEST(Cp932TableTest, EveryBmpCharacterConvertsAsTheCodecEncodesIt) {
  int differing = 0;
  for (char32_t c = 1; c < 0x10000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string utf8;
    if (c < 0x80) {
      utf8 = std::string(1, static_cast<char>(c));
    } else if (c < 0x800) {
      utf8 = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    } else {
      utf8 = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
              static_cast<char>(0x80 | (c & 0x3F))};
    }
    std::string expected = "\x81\xac";
    const bool standIn = c >= kFallbackFirst && c <= kFallbackLast;
    if (EncodeResult r = Utf8ToCp932(utf8); r.ok && !standIn) expected = r.bytes;
    if (c == '\n') expected = "\r";  // a lone LF ends a line
    std::string got;
    AppendAsCp932(TextEncoding::Utf8, utf8, got);
    if (got != expected && ++differing <= 10) ADD_FAILURE() << "U+" << std::hex << unsigned(c);
  }
  EXPECT_EQ(differing, 0);
}

}  // namespace
}  // namespace zk
