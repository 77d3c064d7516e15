// The codes of CP932 as the codec reads and writes them, kept in the tree (codec/Cp932Codes.cpp,
// written by scripts/make_codec_tables.cpp from ICU's windows-31j converter), so that the
// programs neither link ICU nor ask it about every code at start.
#pragma once

#include <cstdint>

namespace zk::cp932_codes {

// A two-byte code and the character it decodes to. kind 1: the character's preferred code
// (the one Windows writes), which decodes to the plain character; 2 and 3: its first and
// second other code, which decode to the character followed by U+FE00 or U+FE01.
struct DoubleCode {
  uint16_t code;
  uint16_t character;
  uint8_t kind;
};

// Single bytes: the character, or 0xFFFF where the byte alone is no character.
extern const char16_t kSingle[256];
// Every two-byte code that decodes, in code order.
extern const DoubleCode kDoubles[];
extern const unsigned kDoubleCount;

}  // namespace zk::cp932_codes
