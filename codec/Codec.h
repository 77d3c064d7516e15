// Codec: CP932 <-> UTF-16 / UTF-8 for the front ends, and file-system path bytes <-> UTF-16.
//
// The core works on CP932 bytes only; the Qt program and the CLI convert at their edges through
// these functions. Every conversion from bytes is lossless: decoding and encoding again gives back
// the original bytes for ANY input, so loading and saving a text changes nothing.
//
//  * Bytes that are not a CP932 character (0x80, 0xA0, 0xFD-0xFF, a lead byte without a valid
//    trail byte, a lead byte at the end) decode to one private-use character each:
//    byte b (0x80-0xFF) <-> U+F700 + b, i.e. the range U+F780-U+F7FF (kFallbackFirst/Last).
//    CP932 itself never decodes into that range (its user-defined area 0xF040-0xF9FC is
//    U+E000-U+E757), so the two cannot collide.
//  * 0x00-0x7F are ASCII, byte for byte (0x1A, 0x1C, 0x7F included).
//  * CP932 holds some characters twice (NEC row 13 / JIS row 2 symbols, the NEC-selected and the
//    IBM extensions). The preferred code (the one Windows writes) decodes to the plain character;
//    each other code decodes to the same character followed by a variation selector
//    (U+FE00 for the first other code, U+FE01 for the second, in code order), which renders as the
//    plain character and encodes back to the exact code.
//  * Input methods and JIS-based converters type seven of CP932's symbols as other characters
//    (U+301C for 0x8160, U+2212 for 0x817C, U+2016 for 0x8161, U+2014 for 0x815C, U+00A2 for
//    0x8191, U+00A3 for 0x8192, U+00AC for 0x81CA). Encoding takes those too; decoding still gives
//    the characters Windows gives, so no decoded text ever holds them.
//  * Encoding never replaces: a character CP932 cannot hold (an emoji, say) is reported with its
//    offset, and the caller refuses to store the text.
//
// Paths are the file system's own bytes, UTF-8 on Linux. PathToUtf16 decodes valid UTF-8 and maps
// every byte of an invalid sequence to the same fallback range (a valid sequence that would itself
// decode into the range is escaped byte by byte too), so Utf16ToPath(PathToUtf16(p)) == p always.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zk {

inline constexpr char16_t kFallbackFirst = 0xF780;  // stands for byte 0x80
inline constexpr char16_t kFallbackLast = 0xF7FF;   // stands for byte 0xFF

// A character CP932 cannot hold (U+FFFD for invalid UTF-8 / a lone surrogate) and its offset in
// the input, in code units of the input (UTF-16 units or UTF-8 bytes).
struct Unencodable {
  char32_t c = 0;
  std::size_t offset = 0;
};

// The result of an encoding. When ok is false, bytes holds the encoding of the text before the
// first offending character, badChar and badOffset name that character, and unencodable lists
// every offending character of the whole input once, at its first offset, in text order.
struct EncodeResult {
  std::string bytes;
  bool ok = true;
  char32_t badChar = 0;
  std::size_t badOffset = 0;
  std::vector<Unencodable> unencodable;
};

std::u16string Cp932ToUtf16(std::string_view cp932);
EncodeResult Utf16ToCp932(std::u16string_view text);
std::string Cp932ToUtf8(std::string_view cp932);
EncodeResult Utf8ToCp932(std::string_view utf8);

std::u16string PathToUtf16(std::string_view pathBytes);
// Lone surrogates (which PathToUtf16 never produces) become U+FFFD.
std::string Utf16ToPath(std::u16string_view path);

// A path written into CP932 text (an export heading): its characters as CP932, so that the
// text names the file readably. Bytes that are no UTF-8 stay as they are (a CP932 file name
// reads right then). When a character of the name cannot be held by CP932, the whole path
// stays as its own bytes, which still name the file exactly.
std::string PathToCp932Text(std::string_view pathBytes);

// A file name stored in CP932 (a list written on Windows) as this file system spells it:
// UTF-8, with bytes that are no CP932 character kept as they are.
std::string Cp932NameToPath(std::string_view cp932Name);

// Plain UTF-8 helpers for message texts. Utf16ToUtf8 writes lone surrogates as U+FFFD;
// Utf8ToUtf16 decodes invalid bytes as U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view utf8);

// True when the bytes read as UTF-8 text rather than CP932: valid UTF-8 throughout with at
// least one character beyond ASCII. (CP932 text with two-byte characters is almost never
// valid UTF-8.) A leading byte-order mark counts too.
bool LooksLikeUtf8(std::string_view bytes);

// "U+1F600" style label of a character, for messages about characters that cannot be stored.
std::string CharLabel(char32_t c);

// The offending characters of a failed encoding for a message, in UTF-8:
// "「〜」(U+301C)、「😀」(U+1F600)". where(offset), when given, is put before each one
// (a line number, say). Past kListedUnencodable characters the list ends with how many more.
inline constexpr std::size_t kListedUnencodable = 20;
std::string UnencodableList(const EncodeResult& result,
                            const std::function<std::string(std::size_t offset)>& where = {});

}  // namespace zk
