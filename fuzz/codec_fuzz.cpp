// Fuzz target for the codec: every byte string survives decoding and encoding again, as CP932
// text and as a path; UTF-16 from anywhere either encodes or names the character it refuses.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "codec/Codec.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);

  zk::EncodeResult back = zk::Utf16ToCp932(zk::Cp932ToUtf16(bytes));
  Check(back.ok && back.bytes == bytes);
  zk::EncodeResult viaUtf8 = zk::Utf8ToCp932(zk::Cp932ToUtf8(bytes));
  Check(viaUtf8.ok && viaUtf8.bytes == bytes);
  Check(zk::Utf16ToPath(zk::PathToUtf16(bytes)) == bytes);

  // The same bytes read as UTF-16 units, as if typed by the user.
  std::u16string typed(size / 2, u'\0');
  for (size_t i = 0; i + 1 < size; i += 2) typed[i / 2] = static_cast<char16_t>(data[i] | data[i + 1] << 8);
  zk::EncodeResult enc = zk::Utf16ToCp932(typed);
  if (enc.ok) {
    // What encodes decodes to text that encodes to the same bytes again.
    zk::EncodeResult again = zk::Utf16ToCp932(zk::Cp932ToUtf16(enc.bytes));
    Check(again.ok && again.bytes == enc.bytes);
  } else {
    Check(enc.badOffset < typed.size());
  }
  return 0;
}
