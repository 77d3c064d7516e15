// The CP932 code of every BMP character that CP932 holds, for reading UTF-8 and UTF-16 source
// files as CP932 text. Made from the front ends' codec (scripts/make_cp932_table.cpp), so a
// character in a UTF-8 file becomes the same bytes as the same character typed in a keyword
// box: the seven symbols input methods type in other forms (U+301C for ～ and so on) included.
#pragma once

#include <cstdint>

namespace zk {

namespace cp932_table {
struct Cp932Pair {
  uint16_t character;
  uint16_t code;  // a single byte as 0x00XX
};
extern const Cp932Pair kPairs[];
extern const unsigned kPairCount;
}  // namespace cp932_table

// "〓", which stands for every character CP932 cannot hold and every byte that is no
// character of the source's encoding.
inline constexpr uint16_t kCp932Geta = 0x81AC;

// The CP932 bytes of every BMP character, 64 Ki entries packed for the converters: the
// first byte in the high half, the second in the low half (a second byte is never 0), or 0
// there for a one-byte code (ASCII, half-width katakana). Characters CP932 cannot hold, and
// the surrogate halves, give "〓". Built at the first call.
const uint16_t* Cp932PackedTable();

// Writes the packed bytes at o (room for two) and returns the end of what counts.
inline char* PutPacked(char* o, uint16_t packed) {
  o[0] = static_cast<char>(packed >> 8);
  o[1] = static_cast<char>(packed & 0xFF);
  return o + 1 + ((packed & 0xFF) != 0);
}

}  // namespace zk
