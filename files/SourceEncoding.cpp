#include "files/SourceEncoding.h"

#include "base/CpuLevel.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "files/Cp932Table.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace zk {

const uint16_t* Cp932PackedTable() {
  static const std::unique_ptr<uint16_t[]> table = [] {
    auto t = std::make_unique<uint16_t[]>(0x10000);
    for (unsigned c = 0; c < 0x10000; ++c) t[c] = c < 0x80 ? static_cast<uint16_t>(c << 8) : kCp932Geta;
    for (unsigned i = 0; i < cp932_table::kPairCount; ++i) {
      const uint16_t code = cp932_table::kPairs[i].code;
      t[cp932_table::kPairs[i].character] = code < 0x100 ? static_cast<uint16_t>(code << 8) : code;
    }
    return t;
  }();
  return table.get();
}

namespace {

inline char* PutGeta(char* o) { return PutPacked(o, kCp932Geta); }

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

#if defined(__SSE2__)
// Whether bytes[0, n) are whole valid UTF-8, sixteen bytes at a time: each byte is checked
// with the one before it through three nibble tables (what a pair of bytes can be), and the
// third and fourth bytes of long sequences through the bytes two and three before. *multi:
// some byte is not ASCII.
__attribute__((target("ssse3"))) bool ValidUtf8Blocks(const unsigned char* p, size_t n, bool* multi) {
  constexpr char kTooShort = 1 << 0, kTooLong = 1 << 1, kOverlong3 = 1 << 2, kTooLarge = 1 << 3,
                 kSurrogate = 1 << 4, kOverlong2 = 1 << 5, kTooLarge1000 = 1 << 6,
                 kOverlong4 = 1 << 6, kTwoConts = static_cast<char>(1 << 7);
  constexpr char kCarry = kTooShort | kTooLong | kTwoConts;
  const __m128i firstHigh = _mm_setr_epi8(
      kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong,
      kTwoConts, kTwoConts, kTwoConts, kTwoConts, kTooShort | kOverlong2, kTooShort,
      kTooShort | kOverlong3 | kSurrogate, kTooShort | kTooLarge | kTooLarge1000 | kOverlong4);
  constexpr char kLarge = kCarry | kTooLarge | kTooLarge1000;
  const __m128i firstLow = _mm_setr_epi8(
      kCarry | kOverlong3 | kOverlong2 | kOverlong4, kCarry | kOverlong2, kCarry, kCarry,
      kCarry | kTooLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge,
      kLarge | kSurrogate, kLarge, kLarge);
  constexpr char kCont8 = kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4;
  constexpr char kCont9 = kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge;
  constexpr char kContAB = kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge;
  const __m128i secondHigh = _mm_setr_epi8(
      kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
      kCont8, kCont9, kContAB, kContAB, kTooShort, kTooShort, kTooShort, kTooShort);
  const __m128i nibble = _mm_set1_epi8(0x0F);
  const __m128i incompleteMax = _mm_setr_epi8(
      -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, static_cast<char>(0xF0 - 1),
      static_cast<char>(0xE0 - 1), static_cast<char>(0xC0 - 1));
  __m128i error = _mm_setzero_si128();
  __m128i previous = _mm_setzero_si128();
  __m128i previousIncomplete = _mm_setzero_si128();
  int high = 0;
  for (size_t i = 0; i < n; i += 16) {
    __m128i input;
    if (i + 16 <= n) {
      input = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    } else {
      alignas(16) unsigned char last[16] = {};
      std::memcpy(last, p + i, n - i);
      input = _mm_load_si128(reinterpret_cast<const __m128i*>(last));
    }
    const int m = _mm_movemask_epi8(input);
    high |= m;
    if (m == 0) {
      error = _mm_or_si128(error, previousIncomplete);
      previousIncomplete = _mm_setzero_si128();
    } else {
      const __m128i prev1 = _mm_alignr_epi8(input, previous, 15);
      const __m128i special = _mm_and_si128(
          _mm_and_si128(_mm_shuffle_epi8(firstHigh, _mm_and_si128(_mm_srli_epi16(prev1, 4), nibble)),
                        _mm_shuffle_epi8(firstLow, _mm_and_si128(prev1, nibble))),
          _mm_shuffle_epi8(secondHigh, _mm_and_si128(_mm_srli_epi16(input, 4), nibble)));
      const __m128i prev2 = _mm_alignr_epi8(input, previous, 14);
      const __m128i prev3 = _mm_alignr_epi8(input, previous, 13);
      const __m128i third = _mm_subs_epu8(prev2, _mm_set1_epi8(static_cast<char>(0xE0 - 1)));
      const __m128i fourth = _mm_subs_epu8(prev3, _mm_set1_epi8(static_cast<char>(0xF0 - 1)));
      const __m128i must = _mm_and_si128(
          _mm_cmpgt_epi8(_mm_or_si128(third, fourth), _mm_setzero_si128()), _mm_set1_epi8(static_cast<char>(0x80)));
      error = _mm_or_si128(error, _mm_xor_si128(must, special));
      // CP932 text fails at its first kana or kanji: no need to look further.
      if (_mm_movemask_epi8(_mm_cmpeq_epi8(error, _mm_setzero_si128())) != 0xFFFF) return false;
      previousIncomplete = _mm_subs_epu8(input, incompleteMax);
    }
    previous = input;
  }
  error = _mm_or_si128(error, previousIncomplete);
  *multi = high != 0;
  return _mm_movemask_epi8(_mm_cmpeq_epi8(error, _mm_setzero_si128())) == 0xFFFF;
}
#endif

#if defined(__SSE2__)
// The same 32 bytes at a time: each 16-byte table in both lanes, and the bytes before a
// block's first ones taken across the lanes from the block before.
__attribute__((target("avx2"))) bool ValidUtf8BlocksAvx2(const unsigned char* p, size_t n, bool* multi) {
  constexpr char kTooShort = 1 << 0, kTooLong = 1 << 1, kOverlong3 = 1 << 2, kTooLarge = 1 << 3,
                 kSurrogate = 1 << 4, kOverlong2 = 1 << 5, kTooLarge1000 = 1 << 6,
                 kOverlong4 = 1 << 6, kTwoConts = static_cast<char>(1 << 7);
  constexpr char kCarry = kTooShort | kTooLong | kTwoConts;
  constexpr char kLarge = kCarry | kTooLarge | kTooLarge1000;
  constexpr char kCont8 = kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4;
  constexpr char kCont9 = kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge;
  constexpr char kContAB = kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge;
  const __m256i firstHigh = _mm256_broadcastsi128_si256(_mm_setr_epi8(
      kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong,
      kTwoConts, kTwoConts, kTwoConts, kTwoConts, kTooShort | kOverlong2, kTooShort,
      kTooShort | kOverlong3 | kSurrogate, kTooShort | kTooLarge | kTooLarge1000 | kOverlong4));
  const __m256i firstLow = _mm256_broadcastsi128_si256(_mm_setr_epi8(
      kCarry | kOverlong3 | kOverlong2 | kOverlong4, kCarry | kOverlong2, kCarry, kCarry,
      kCarry | kTooLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge,
      kLarge | kSurrogate, kLarge, kLarge));
  const __m256i secondHigh = _mm256_broadcastsi128_si256(_mm_setr_epi8(
      kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
      kCont8, kCont9, kContAB, kContAB, kTooShort, kTooShort, kTooShort, kTooShort));
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  // The last three bytes of a block may begin a sequence the next block ends.
  const __m256i incompleteMax = _mm256_setr_epi8(
      -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
      -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, static_cast<char>(0xF0 - 1),
      static_cast<char>(0xE0 - 1), static_cast<char>(0xC0 - 1));
  __m256i error = _mm256_setzero_si256();
  __m256i previous = _mm256_setzero_si256();
  __m256i previousIncomplete = _mm256_setzero_si256();
  unsigned high = 0;
  for (size_t i = 0; i < n; i += 32) {
    __m256i input;
    if (i + 32 <= n) {
      input = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    } else {
      alignas(32) unsigned char last[32] = {};
      std::memcpy(last, p + i, n - i);
      input = _mm256_load_si256(reinterpret_cast<const __m256i*>(last));
    }
    const unsigned m = static_cast<unsigned>(_mm256_movemask_epi8(input));
    high |= m;
    if (m == 0) {
      error = _mm256_or_si256(error, previousIncomplete);
      previousIncomplete = _mm256_setzero_si256();
    } else {
      // previous's high lane beside input's low lane: what alignr shifts in per lane.
      const __m256i before = _mm256_permute2x128_si256(previous, input, 0x21);
      const __m256i prev1 = _mm256_alignr_epi8(input, before, 15);
      const __m256i special = _mm256_and_si256(
          _mm256_and_si256(
              _mm256_shuffle_epi8(firstHigh, _mm256_and_si256(_mm256_srli_epi16(prev1, 4), nibble)),
              _mm256_shuffle_epi8(firstLow, _mm256_and_si256(prev1, nibble))),
          _mm256_shuffle_epi8(secondHigh, _mm256_and_si256(_mm256_srli_epi16(input, 4), nibble)));
      const __m256i prev2 = _mm256_alignr_epi8(input, before, 14);
      const __m256i prev3 = _mm256_alignr_epi8(input, before, 13);
      const __m256i third = _mm256_subs_epu8(prev2, _mm256_set1_epi8(static_cast<char>(0xE0 - 1)));
      const __m256i fourth = _mm256_subs_epu8(prev3, _mm256_set1_epi8(static_cast<char>(0xF0 - 1)));
      const __m256i must =
          _mm256_and_si256(_mm256_cmpgt_epi8(_mm256_or_si256(third, fourth), _mm256_setzero_si256()),
                           _mm256_set1_epi8(static_cast<char>(0x80)));
      error = _mm256_or_si256(error, _mm256_xor_si256(must, special));
      // CP932 text fails at its first kana or kanji: no need to look further.
      if (!_mm256_testz_si256(error, error)) return false;
      previousIncomplete = _mm256_subs_epu8(input, incompleteMax);
    }
    previous = input;
  }
  error = _mm256_or_si256(error, previousIncomplete);
  *multi = high != 0;
  return _mm256_testz_si256(error, error);
}
#endif

Utf8Check CheckUtf8Scalar(std::string_view bytes, bool cut);

Utf8Check CheckUtf8(std::string_view bytes, bool cut) {
#if defined(__SSE2__)
  static const bool ssse3 = __builtin_cpu_supports("ssse3");
  if (ssse3 && bytes.size() >= 64) {
    // The blocks take whole characters; a character cut off at the end is the scalar's.
    size_t whole = bytes.size();
    if (cut) {
      size_t k = whole;
      while (k > 0 && whole - k < 3 && (static_cast<unsigned char>(bytes[k - 1]) & 0xC0) == 0x80) --k;
      if (k > 0 && static_cast<unsigned char>(bytes[k - 1]) >= 0xC0) whole = k - 1;
    }
    bool multi = false;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const bool valid = MaxCpuLevel() >= CpuLevel::Avx2 ? ValidUtf8BlocksAvx2(p, whole, &multi)
                                                       : ValidUtf8Blocks(p, whole, &multi);
    if (!valid) return Utf8Check::Invalid;
    const Utf8Check tail = CheckUtf8Scalar(bytes.substr(whole), cut);
    if (tail == Utf8Check::Invalid) return tail;
    return multi || tail == Utf8Check::Utf8 ? Utf8Check::Utf8 : Utf8Check::AsciiOnly;
  }
#endif
  return CheckUtf8Scalar(bytes, cut);
}

Utf8Check CheckUtf8Scalar(std::string_view bytes, bool cut) {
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
    // Runs of whole three-byte characters (kana, kanji) in a tight loop.
    bool any = false;
    while (end - p >= 3 && (p[0] & 0xF0) == 0xE0 && ((p[1] ^ 0x80) | (p[2] ^ 0x80)) < 0x40) {
      const unsigned c = (p[0] & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6;
      if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF)) break;
      p += 3;
      any = true;
    }
    if (any) {
      multi = true;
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
  const uint16_t* table = Cp932PackedTable();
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
    // Runs of whole three-byte characters, the bulk of Japanese text.
    if ((b & 0xF0) == 0xE0) {
      bool any = false;
      while (end - p >= 3 && oend - o >= 2 && (p[0] & 0xF0) == 0xE0 &&
             ((p[1] ^ 0x80) | (p[2] ^ 0x80)) < 0x40) {
        const unsigned c = (p[0] & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
        if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF)) break;
        o = PutPacked(o, table[c]);
        p += 3;
        any = true;
      }
      if (any) continue;
    }
    const size_t left = static_cast<size_t>(end - p);
    const int length = SequenceLength(b);
    if (length == 0) {
      o = PutGeta(o);
      ++p;
      continue;
    }
    bool cutOff = false;
    const int valid = ValidPrefix(p, length, left, &cutOff);
    if (cutOff && !last) break;
    if (valid == length && length == 2) {
      o = PutPacked(o, table[(b & 0x1Fu) << 6 | (p[1] & 0x3Fu)]);
    } else if (valid == length && length == 3) {
      o = PutPacked(o, table[(b & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu)]);
    } else {
      // Beyond the BMP (never CP932), or a maximal invalid prefix.
      o = PutGeta(o);
    }
    p += valid;
  }
  afterCr_ = cr;
  *written = static_cast<size_t>(o - out);
  return static_cast<size_t>(reinterpret_cast<const char*>(p) - in);
}

size_t Cp932Transcoder::ConvertUtf16(const char* in, size_t inSize, bool last, char* out,
                                     size_t outRoom, size_t* written) {
  const uint16_t* table = Cp932PackedTable();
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
      o = PutGeta(o);
      p += pair ? 4 : 2;
      continue;
    }
    if (u >= 0xDC00 && u <= 0xDFFF) {
      o = PutGeta(o);
      p += 2;
      continue;
    }
    o = PutPacked(o, table[u]);
    p += 2;
  }
  // An odd byte at the very end is half a unit.
  if (last && end - p == 1 && oend - o >= 2) {
    o = PutGeta(o);
    ++p;
    cr = false;
  }
  afterCr_ = cr;
  *written = static_cast<size_t>(o - out);
  return static_cast<size_t>(reinterpret_cast<const char*>(p) - in);
}

#if defined(__SSE2__)
namespace {
// PassLines' AVX2 blocks: whole 32-byte blocks while there is room for a block's line ends.
// Each CR or LF of a block gives one byte: CR stays, a LF after a CR is "\n" (the same line
// end), any other LF becomes CR.
__attribute__((target("avx2,bmi"))) void PassBlocksAvx2(const char* in, size_t inSize, char* out,
                                                        size_t outRoom, size_t& iRef, size_t& oRef,
                                                        bool& crRef) {
  // In registers through the loop: a store into out might change what a reference names.
  size_t i = iRef, o = oRef;
  bool cr = crRef;
  while (i + 32 <= inSize && outRoom - o >= 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
    const unsigned crs = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('\r'))));
    const unsigned lfs = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('\n'))));
    // A LF right after a CR, also across the block boundary.
    const unsigned paired = lfs & (crs << 1 | (cr ? 1u : 0u));
    unsigned m = crs | lfs;
    while (m != 0) {
      const unsigned bit = static_cast<unsigned>(__builtin_ctz(m));
      out[o++] = (paired >> bit) & 1 ? '\n' : '\r';
      m &= m - 1;
    }
    cr = (crs >> 31) & 1;
    i += 32;
  }
  iRef = i;
  oRef = o;
  crRef = cr;
}

// The same 64 bytes at a time where the line ends of a block can be gathered in one step:
// every CR and LF kept in order, a LF that does not follow a CR made CR.
__attribute__((target("avx512f,avx512bw,avx512vbmi2"))) void PassBlocksAvx512(
    const char* in, size_t inSize, char* out, size_t outRoom, size_t& iRef, size_t& oRef, bool& crRef) {
  // In registers through the loop: a store into out might change what a reference names, so
  // through the references each round would wait for the last one's stores.
  size_t i = iRef, o = oRef;
  bool cr = crRef;
  const __m512i crv = _mm512_set1_epi8('\r');
  const __m512i lfv = _mm512_set1_epi8('\n');
  // The line ends of a file that ends every line alike, without gathering them (slow on some
  // processors): CR LF after CR LF, or only LFs (each one a CR).
  const __m512i crLf = _mm512_set1_epi16('\n' << 8 | '\r');
  const __m512i lfCr = _mm512_set1_epi16('\r' << 8 | '\n');
  while (i + 64 <= inSize && outRoom - o >= 64) {
    const __m512i v = _mm512_loadu_si512(in + i);
    const __mmask64 crs = _mm512_cmpeq_epi8_mask(v, crv);
    const __mmask64 lfs = _mm512_cmpeq_epi8_mask(v, lfv);
    const __mmask64 paired = crs << 1 | (cr ? 1u : 0u);
    const __mmask64 m = crs | lfs;
    if (lfs == paired) {
      _mm512_storeu_si512(out + o, cr ? lfCr : crLf);
    } else if (crs == 0 && (lfs & paired) == 0) {
      _mm512_storeu_si512(out + o, crv);
    } else {
      const __m512i ends = _mm512_mask_mov_epi8(v, lfs & ~paired, crv);
      _mm512_storeu_si512(out + o, _mm512_maskz_compress_epi8(m, ends));
    }
    o += static_cast<size_t>(__builtin_popcountll(m));
    cr = (crs >> 63) & 1;
    i += 64;
  }
  iRef = i;
  oRef = o;
  crRef = cr;
}
}  // namespace
#endif

size_t Cp932Transcoder::PassLines(const char* in, size_t inSize, char* out, size_t outRoom,
                                  size_t* written) {
  size_t i = 0;
  size_t o = 0;
  bool cr = afterCr_;
  // One line end at in[at]; the bytes between the last one and it only reset the CR state.
  auto end = [&](size_t at) {
    if (at > i) cr = false;
    if (in[at] == '\r') {
      out[o++] = '\r';
      cr = true;
    } else {
      out[o++] = cr ? '\n' : '\r';
      cr = false;
    }
    i = at + 1;
  };
#if defined(__SSE2__)
  const bool avx2 = MaxCpuLevel() >= CpuLevel::Avx2;
  const bool avx512 = MaxCpuLevel() >= CpuLevel::Avx512;
  if (avx512) PassBlocksAvx512(in, inSize, out, outRoom, i, o, cr);
  if (avx2) PassBlocksAvx2(in, inSize, out, outRoom, i, o, cr);
  // Whole blocks while there is room for all the line ends a block can hold.
  while (i + 16 <= inSize && outRoom - o >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    unsigned m = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
        _mm_cmpeq_epi8(v, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')))));
    const size_t base = i;
    if (m == 0) {
      cr = false;
      i += 16;
      continue;
    }
    while (m != 0) {
      end(base + static_cast<size_t>(__builtin_ctz(m)));
      m &= m - 1;
    }
    if (i < base + 16) {
      cr = false;
      i = base + 16;
    }
  }
#endif
  for (; i < inSize && o < outRoom;) {
    size_t at = i;
    while (at < inSize && in[at] != '\r' && in[at] != '\n') ++at;
    if (at == inSize) {
      if (i < inSize) cr = false;
      i = inSize;
      break;
    }
    end(at);
  }
  afterCr_ = cr;
  *written = o;
  return i;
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
