#include "files/SourceEncoding.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

#include "files/Cp932Table.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zk {

const uint16_t* Cp932CodeTable() {
  static const std::unique_ptr<uint16_t[]> table = [] {
    auto t = std::make_unique<uint16_t[]>(0x10000);
    for (unsigned c = 0; c < 0x80; ++c) t[c] = static_cast<uint16_t>(c);
    for (unsigned i = 0; i < cp932_table::kPairCount; ++i)
      t[cp932_table::kPairs[i].character] = cp932_table::kPairs[i].code;
    return t;
  }();
  return table.get();
}

namespace {

inline char* PutCode(char* o, uint16_t code) {
  if (code >= 0x100) {
    o[0] = static_cast<char>(code >> 8);
    o[1] = static_cast<char>(code & 0xFF);
    return o + 2;
  }
  *o = static_cast<char>(code);
  return o + 1;
}

inline char* PutChar(char* o, const uint16_t* table, unsigned c) {
  const uint16_t code = table[c];
  return PutCode(o, code ? code : kCp932Geta);
}

inline bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The lowest and highest second byte of a valid sequence led by b (0xE0..0xF4).
inline unsigned char SecondLow(unsigned char b) { return b == 0xE0 ? 0xA0 : b == 0xF0 ? 0x90 : 0x80; }
inline unsigned char SecondHigh(unsigned char b) { return b == 0xED ? 0x9F : b == 0xF4 ? 0x8F : 0xBF; }

// The length of the sequence led by b (2..4), 0 when b leads none.
inline int SequenceLength(unsigned char b) {
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

// How many bytes of the sequence at p (of `length` bytes, `left` held) are valid: `length`
// when it is whole, fewer for a maximal invalid prefix or one cut off by the end of the held
// bytes (then *cutOff is set when all held bytes were valid).
inline int ValidPrefix(const unsigned char* p, int length, size_t left, bool* cutOff) {
  *cutOff = false;
  int n = 1;
  for (; n < length; ++n) {
    if (static_cast<size_t>(n) >= left) {
      *cutOff = true;
      return n;
    }
    const unsigned char b = p[n];
    const bool ok = n == 1 && length > 2 ? b >= SecondLow(p[0]) && b <= SecondHigh(p[0])
                                         : IsContinuation(b);
    if (!ok) return n;
  }
  return n;
}

enum class Utf8Check { Invalid, AsciiOnly, Utf8 };

Utf8Check CheckUtf8(std::string_view bytes, bool cut) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  bool multi = false;
  while (p < end) {
#if defined(__SSE2__)
    while (end - p >= 16 &&
           _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))) == 0)
      p += 16;
    if (p == end) break;
#endif
    if (*p < 0x80) {
      ++p;
      continue;
    }
    const int length = SequenceLength(*p);
    if (length == 0) return Utf8Check::Invalid;
    bool cutOff = false;
    const int valid = ValidPrefix(p, length, static_cast<size_t>(end - p), &cutOff);
    // A character cut off by the end of the look counts neither way.
    if (cutOff) return !cut ? Utf8Check::Invalid : multi ? Utf8Check::Utf8 : Utf8Check::AsciiOnly;
    if (valid < length) return Utf8Check::Invalid;
    multi = true;
    p += length;
  }
  return multi ? Utf8Check::Utf8 : Utf8Check::AsciiOnly;
}

std::optional<DetectedEncoding> ByteOrderMark(std::string_view head) {
  if (head.starts_with("\xEF\xBB\xBF")) return DetectedEncoding{TextEncoding::Utf8, 3};
  if (head.starts_with("\xFF\xFE")) return DetectedEncoding{TextEncoding::Utf16Le, 2};
  if (head.starts_with("\xFE\xFF")) return DetectedEncoding{TextEncoding::Utf16Be, 2};
  return std::nullopt;
}

// Reads up to `size` bytes from offset 0; the count, or -1.
ssize_t ReadHead(int fd, char* buffer, size_t size) {
  size_t got = 0;
  while (got < size) {
    const ssize_t n = ::pread(fd, buffer + got, size - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

}  // namespace

std::optional<EncodingChoice> ParseEncodingChoice(std::string_view word) {
  std::string lower(word);
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (lower == "auto") return EncodingChoice::Auto;
  if (lower == "cp932" || lower == "sjis" || lower == "shift_jis") return EncodingChoice::Cp932;
  if (lower == "utf-8" || lower == "utf8") return EncodingChoice::Utf8;
  return std::nullopt;
}

std::string_view EncodingName(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Utf8: return "UTF-8";
    case TextEncoding::Utf16Le: return "UTF-16LE";
    case TextEncoding::Utf16Be: return "UTF-16BE";
    case TextEncoding::Cp932: break;
  }
  return {};
}

std::string_view BomBytes(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Utf8: return "\xEF\xBB\xBF";
    case TextEncoding::Utf16Le: return "\xFF\xFE";
    case TextEncoding::Utf16Be: return "\xFE\xFF";
    case TextEncoding::Cp932: break;
  }
  return {};
}

bool IsUtf8Text(std::string_view bytes, bool cut) {
  return CheckUtf8(bytes, cut) == Utf8Check::Utf8;
}

DetectedEncoding DetectEncoding(std::string_view head, bool cut, EncodingChoice choice) {
  if (choice == EncodingChoice::Cp932) return {};
  if (std::optional<DetectedEncoding> bom = ByteOrderMark(head)) return *bom;
  if (choice == EncodingChoice::Utf8) return {TextEncoding::Utf8, 0};
  if (head.size() > kDetectBytes) {
    head = head.substr(0, kDetectBytes);
    cut = true;
  }
  if (IsUtf8Text(head, cut)) return {TextEncoding::Utf8, 0};
  return {};
}

DetectedEncoding DetectFileEncoding(int fd, uint64_t size, EncodingChoice choice) {
  if (choice == EncodingChoice::Cp932) return {};
  constexpr size_t kFirst = 4096;
  thread_local std::vector<char> buffer(kDetectBytes);
  const size_t first = size > 0 ? static_cast<size_t>(std::min<uint64_t>(size, kFirst)) : kFirst;
  const ssize_t n = ReadHead(fd, buffer.data(), first);
  if (n <= 0) return DetectEncoding({}, false, choice);
  std::string_view head(buffer.data(), static_cast<size_t>(n));
  const bool more = static_cast<size_t>(n) == first && (size == 0 || size > first);
  if (choice == EncodingChoice::Utf8 || ByteOrderMark(head)) return DetectEncoding(head, more, choice);
  // Text with kana or kanji in CP932 is told at its first such character.
  const Utf8Check check = CheckUtf8(head, more);
  if (check == Utf8Check::Invalid || !more) return DetectEncoding(head, more, choice);
  const size_t whole = size > 0 ? static_cast<size_t>(std::min<uint64_t>(size, kDetectBytes)) : kDetectBytes;
  const ssize_t m = ReadHead(fd, buffer.data(), whole);
  if (m <= 0) return {};
  head = std::string_view(buffer.data(), static_cast<size_t>(m));
  return DetectEncoding(head, static_cast<size_t>(m) == whole && (size == 0 || size > whole), choice);
}

size_t Cp932Transcoder::Convert(const char* in, size_t inSize, bool last, char* out,
                                size_t outRoom, size_t* written) {
  if (encoding_ == TextEncoding::Utf8) return ConvertUtf8(in, inSize, last, out, outRoom, written);
  if (encoding_ == TextEncoding::Cp932) {
    // Nothing to convert; kept for completeness of the interface.
    const size_t n = std::min(inSize, outRoom);
    std::copy(in, in + n, out);
    *written = n;
    return n;
  }
  return ConvertUtf16(in, inSize, last, out, outRoom, written);
}

size_t Cp932Transcoder::ConvertUtf8(const char* in, size_t inSize, bool last, char* out,
                                    size_t outRoom, size_t* written) {
  const uint16_t* table = Cp932CodeTable();
  const auto* p = reinterpret_cast<const unsigned char*>(in);
  const auto* const end = p + inSize;
  char* o = out;
  char* const oend = out + outRoom;
  bool cr = afterCr_;
  while (p < end && oend - o >= 2) {
    const unsigned char b = *p;
    if (b < 0x80) {
#if defined(__SSE2__)
      // A stretch of ASCII without LF is copied as it is.
      if (end - p >= 16 && oend - o >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int stop = _mm_movemask_epi8(v) | _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')));
        const int n = stop == 0 ? 16 : __builtin_ctz(static_cast<unsigned>(stop));
        if (n > 0) {
          _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
          p += n;
          o += n;
          cr = p[-1] == '\r';
          continue;
        }
      }
#endif
      if (b == '\n') {
        *o++ = cr ? '\n' : '\r';
        cr = false;
      } else {
        *o++ = static_cast<char>(b);
        cr = b == '\r';
      }
      ++p;
      continue;
    }
    cr = false;
    const size_t left = static_cast<size_t>(end - p);
    if (b >= 0xE0 && b <= 0xEF && left >= 3 && p[1] >= SecondLow(b) && p[1] <= SecondHigh(b) &&
        IsContinuation(p[2])) {
      // The common case of Japanese text: a whole three-byte character.
      o = PutChar(o, table, (b & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu));
      p += 3;
      continue;
    }
    const int length = SequenceLength(b);
    if (length == 0) {
      o = PutCode(o, kCp932Geta);
      ++p;
      continue;
    }
    bool cutOff = false;
    const int valid = ValidPrefix(p, length, left, &cutOff);
    if (cutOff && !last) break;
    if (valid == length && length == 2) {
      o = PutChar(o, table, (b & 0x1Fu) << 6 | (p[1] & 0x3Fu));
    } else {
      // Beyond the BMP (never CP932), or a maximal invalid prefix.
      o = PutCode(o, kCp932Geta);
    }
    p += valid;
  }
  afterCr_ = cr;
  *written = static_cast<size_t>(o - out);
  return static_cast<size_t>(reinterpret_cast<const char*>(p) - in);
}

size_t Cp932Transcoder::ConvertUtf16(const char* in, size_t inSize, bool last, char* out,
                                     size_t outRoom, size_t* written) {
  const uint16_t* table = Cp932CodeTable();
  const bool le = encoding_ == TextEncoding::Utf16Le;
  const auto* p = reinterpret_cast<const unsigned char*>(in);
  const auto* const end = p + inSize;
  auto unit = [le](const unsigned char* q) -> unsigned {
    return le ? (q[0] | q[1] << 8) : (q[0] << 8 | q[1]);
  };
  char* o = out;
  char* const oend = out + outRoom;
  bool cr = afterCr_;
  while (end - p >= 2 && oend - o >= 2) {
    const unsigned u = unit(p);
    if (u < 0x80) {
      if (u == '\n') {
        *o++ = cr ? '\n' : '\r';
        cr = false;
      } else {
        *o++ = static_cast<char>(u);
        cr = u == '\r';
      }
      p += 2;
      continue;
    }
    cr = false;
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (end - p < 4 && !last) break;
      // A pair is beyond the BMP, a lone half no character: "〓" either way.
      const bool pair = end - p >= 4 && unit(p + 2) >= 0xDC00 && unit(p + 2) <= 0xDFFF;
      o = PutCode(o, kCp932Geta);
      p += pair ? 4 : 2;
      continue;
    }
    if (u >= 0xDC00 && u <= 0xDFFF) {
      o = PutCode(o, kCp932Geta);
      p += 2;
      continue;
    }
    o = PutChar(o, table, u);
    p += 2;
  }
  // An odd byte at the very end is half a unit.
  if (last && end - p == 1 && oend - o >= 2) {
    o = PutCode(o, kCp932Geta);
    ++p;
    cr = false;
  }
  afterCr_ = cr;
  *written = static_cast<size_t>(o - out);
  return static_cast<size_t>(reinterpret_cast<const char*>(p) - in);
}

void AppendAsCp932(TextEncoding encoding, std::string_view text, std::string& out) {
  if (encoding == TextEncoding::Cp932) {
    out.append(text);
    return;
  }
  Cp932Transcoder transcoder(encoding);
  const size_t start = out.size();
  // No character grows beyond twice its bytes (a stray byte becomes 0x81AC).
  out.resize(start + 2 * text.size() + 2);
  size_t at = start;
  size_t used = 0;
  while (used < text.size()) {
    size_t written = 0;
    const size_t n = transcoder.Convert(text.data() + used, text.size() - used, true,
                                        out.data() + at, out.size() - at, &written);
    used += n;
    at += written;
    if (n == 0 && written == 0) break;
  }
  out.resize(at);
}

}  // namespace zk
