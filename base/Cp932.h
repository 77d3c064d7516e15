// CP932 (Shift_JIS) byte-string helpers shared by the whole engine.
#pragma once

#include <cstdint>

namespace zk {

// True for the bytes that start a two-byte CP932 character: 0x81-0x9F and 0xE0-0xFC.
constexpr bool IsLeadByte(unsigned char b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

}  // namespace zk
