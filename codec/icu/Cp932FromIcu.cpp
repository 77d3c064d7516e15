// ICU is asked once for every single byte and every two-byte code. A character held by several
// codes gets ICU's own encoding as its preferred code and the others in code order as variants;
// the encoder is later built from these decoder answers alone, which is what makes every decoded
// text encode back to its bytes and keeps ICU's one-way "best fit" mappings out.
#include "codec/icu/Cp932FromIcu.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <utility>

#include "codec/Codec.h"

namespace zk::cp932_from_icu {
namespace {

constexpr std::uint16_t kNoCode = 0xFFFF;

bool IsFallback(char32_t c) { return c >= kFallbackFirst && c <= kFallbackLast; }

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};

// Decodes exactly one CP932 character from in[0..len); 0xFFFF when it is none.
char16_t DecodeOne(UConverter* conv, const char* in, int len) {
  UChar out[4];
  UErrorCode err = U_ZERO_ERROR;
  ucnv_reset(conv);
  int n = ucnv_toUChars(conv, out, 4, in, len, &err);
  if (U_FAILURE(err) || n != 1) return 0xFFFF;
  return out[0];
}

// ICU's code for one character, or kNoCode.
std::uint16_t EncodeOne(UConverter* conv, char16_t c) {
  char out[8];
  UErrorCode err = U_ZERO_ERROR;
  ucnv_reset(conv);
  int n = ucnv_fromUChars(conv, out, sizeof out, &c, 1, &err);
  if (U_FAILURE(err)) return kNoCode;
  if (n == 1) return static_cast<unsigned char>(out[0]);
  if (n == 2) return static_cast<std::uint16_t>(static_cast<unsigned char>(out[0]) << 8 | static_cast<unsigned char>(out[1]));
  return kNoCode;
}

}  // namespace

Codes Derive() {
  UErrorCode err = U_ZERO_ERROR;
  std::unique_ptr<UConverter, ConverterCloser> conv(ucnv_open("windows-31j", &err));
  if (U_FAILURE(err)) throw std::runtime_error("the windows-31j converter is not available");
  ucnv_setToUCallBack(conv.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  ucnv_setFromUCallBack(conv.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);

  Codes codes;
  // ASCII byte for byte: ICU's table swaps 0x1A, 0x1C and 0x7F, Windows does not.
  for (int b = 0; b < 0x80; ++b) codes.single[b] = static_cast<char16_t>(b);
  for (int b = 0x80; b < 0x100; ++b) {
    char in = static_cast<char>(b);
    char16_t c = DecodeOne(conv.get(), &in, 1);
    codes.single[b] = (c < 0x80 || IsFallback(c)) ? 0xFFFF : c;
  }

  // Every character with all of its codes, in code order. A byte that is a character alone
  // cannot start a two-byte one, so only the other bytes are asked about as lead bytes.
  std::vector<std::uint16_t> firstCode(65536, kNoCode);
  std::vector<std::pair<char16_t, std::uint16_t>> moreCodes;
  std::vector<char16_t> pairChar(65536, 0);
  std::vector<std::uint8_t> kind(65536, 0);
  auto addCode = [&](char16_t c, std::uint16_t code) {
    if (firstCode[c] == kNoCode) firstCode[c] = code;
    else moreCodes.push_back({c, code});
  };
  for (int b = 0; b < 0x100; ++b)
    if (codes.single[b] != 0xFFFF) addCode(codes.single[b], static_cast<std::uint16_t>(b));
  for (int lead = 0x81; lead < 0x100; ++lead) {
    if (codes.single[lead] != 0xFFFF) continue;
    for (int trail = 0; trail < 0x100; ++trail) {
      const int code = lead << 8 | trail;
      char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      char16_t c = DecodeOne(conv.get(), in, 2);
      if (c == 0xFFFF || c < 0x80 || IsFallback(c) || (c >= 0xD800 && c <= 0xDFFF)) continue;
      pairChar[code] = c;
      addCode(c, static_cast<std::uint16_t>(code));
    }
  }
  for (std::uint32_t c = 0; c < 65536; ++c) {
    if (firstCode[c] != kNoCode && firstCode[c] >= 0x100) kind[firstCode[c]] = 1;
  }
  // Characters with several codes: the preferred one is the one ICU writes; the others follow
  // it with a variation selector, in code order. A third duplicate stays undecoded (its bytes
  // fall back): CP932 has none.
  std::stable_sort(moreCodes.begin(), moreCodes.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  for (size_t g = 0; g < moreCodes.size();) {
    const char16_t c = moreCodes[g].first;
    std::vector<std::uint16_t> all{firstCode[c]};
    for (; g < moreCodes.size() && moreCodes[g].first == c; ++g) all.push_back(moreCodes[g].second);
    std::uint16_t preferred = all.front();
    const std::uint16_t icu = EncodeOne(conv.get(), c);
    for (auto code : all)
      if (code == icu) preferred = code;
    int variant = 0;
    for (auto code : all) {
      if (code < 0x100) continue;  // a single byte is always its character's only code
      if (code == preferred) {
        kind[code] = 1;
      } else if (variant < 2) {
        kind[code] = static_cast<std::uint8_t>(2 + variant);
        ++variant;
      } else {
        kind[code] = 0;
      }
    }
  }
  for (std::uint32_t code = 0x100; code < 65536; ++code) {
    if (kind[code]) {
      codes.doubles.push_back({static_cast<std::uint16_t>(code), pairChar[code], kind[code]});
    }
  }
  return codes;
}

}  // namespace zk::cp932_from_icu
