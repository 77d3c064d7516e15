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

// The CP932 code of a BMP character (a single byte as 0x00XX), or 0 when CP932 cannot hold
// it. ASCII is byte for byte (so U+0000 gives 0 too: callers take ASCII apart). The table is
// 64 Ki entries, built at the first call.
const uint16_t* Cp932CodeTable();

inline uint16_t Cp932CodeOf(char32_t c) {
  return c < 0x10000 ? Cp932CodeTable()[c] : 0;
}

}  // namespace zk
