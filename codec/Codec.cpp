// Codec: lossless CP932 and path conversions (see Codec.h for the mapping rules).
//
// The decoder's answers for every single byte and two-byte code are kept in the tree
// (codec/Cp932Codes.cpp, made from ICU's windows-31j converter) and become lookup tables at the
// first conversion; both directions run on those tables. Building the encoder from the decoder's
// own answers is what makes every decoded text encode back to its bytes, and it keeps ICU's
// one-way "best fit" mappings (which would replace characters silently) out.
#include "codec/Codec.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "codec/Cp932Codes.h"

namespace zk {
namespace {

constexpr char16_t kVariation1 = 0xFE00;
constexpr char16_t kVariation2 = 0xFE01;
constexpr std::uint16_t kNoCode = 0xFFFF;  // not a CP932 code: 0xFF is no lead byte

bool IsFallback(char32_t c) { return c >= kFallbackFirst && c <= kFallbackLast; }
char16_t FallbackFor(unsigned char b) { return static_cast<char16_t>(0xF700 + b); }

struct Tables {
  // Single bytes: the character, or 0xFFFF when the byte alone is no character.
  std::array<char16_t, 256> single{};
  // Two-byte codes: the character and which variation selector follows it (0 none, 1 or 2).
  std::vector<char16_t> pairChar = std::vector<char16_t>(65536, 0);
  std::vector<std::uint8_t> pairKind = std::vector<std::uint8_t>(65536, 0);  // 0 = invalid, 1 = plain, 2/3 = +VS1/VS2
  // BMP character -> its preferred code (single byte codes as 0x00XX).
  std::vector<std::uint16_t> encode = std::vector<std::uint16_t>(65536, kNoCode);
  // (character << 1 | variation index) -> one of the other codes of a duplicated character.
  std::unordered_map<std::uint32_t, std::uint16_t> encodeVariant;
};

std::unique_ptr<Tables> BuildTables() {
  auto t = std::make_unique<Tables>();
  for (int b = 0; b < 0x100; ++b) {
    t->single[b] = cp932_codes::kSingle[b];
    // A byte that is a character alone is that character's only code.
    if (t->single[b] != 0xFFFF) t->encode[t->single[b]] = static_cast<std::uint16_t>(b);
  }
  for (unsigned i = 0; i < cp932_codes::kDoubleCount; ++i) {
    const cp932_codes::DoubleCode& d = cp932_codes::kDoubles[i];
    t->pairChar[d.code] = d.character;
    t->pairKind[d.code] = d.kind;
    if (d.kind == 1) t->encode[d.character] = d.code;
    else t->encodeVariant[static_cast<std::uint32_t>(d.character) << 1 | (d.kind - 2u)] = d.code;
  }
  // What input methods type for seven symbols that CP932 decodes to other characters. Only
  // characters that no code decodes to are added, so decoded texts still encode to their bytes.
  constexpr std::pair<char16_t, std::uint16_t> kTypedForms[] = {
      {0x301C, 0x8160}, {0x2212, 0x817C}, {0x2016, 0x8161}, {0x2014, 0x815C},
      {0x00A2, 0x8191}, {0x00A3, 0x8192}, {0x00AC, 0x81CA}};
  for (auto [c, code] : kTypedForms)
    if (t->encode[c] == kNoCode) t->encode[c] = code;
  return t;
}

const Tables& T() {
  static const std::unique_ptr<Tables> tables = BuildTables();
  return *tables;
}

void PutCode(std::string& out, std::uint16_t code) {
  if (code >= 0x100) out.push_back(static_cast<char>(code >> 8));
  out.push_back(static_cast<char>(code & 0xFF));
}

void PutUtf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out.push_back(static_cast<char16_t>(c));
  } else {
    c -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  }
}

void PutUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Strict UTF-8 decoding of the sequence at s[i]: on success sets c, advances i and returns true;
// on an invalid sequence leaves i alone and returns false.
bool NextUtf8(std::string_view s, std::size_t& i, char32_t& c) {
  unsigned char b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    c = b0;
    ++i;
    return true;
  }
  int len;
  char32_t cp;
  char32_t min;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2; cp = b0 & 0x1F; min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3; cp = b0 & 0x0F; min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4; cp = b0 & 0x07; min = 0x10000;
  } else {
    return false;
  }
  if (i + len > s.size()) return false;
  for (int k = 1; k < len; ++k) {
    unsigned char b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return false;
    cp = cp << 6 | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  c = cp;
  i += len;
  return true;
}

// The code points of a UTF-16 text with their offsets; a lone surrogate is reported as itself.
struct CodePoint {
  char32_t c;
  std::size_t offset;
  bool valid;
};

std::vector<CodePoint> Utf16CodePoints(std::u16string_view s) {
  std::vector<CodePoint> cps;
  cps.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    char16_t u = s[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      cps.push_back({0x10000 + ((char32_t(u) - 0xD800) << 10) + (s[i + 1] - 0xDC00), i, true});
      i += 2;
    } else {
      cps.push_back({u, i, !(u >= 0xD800 && u <= 0xDFFF)});
      ++i;
    }
  }
  return cps;
}

EncodeResult EncodeCodePoints(const std::vector<CodePoint>& cps) {
  const Tables& t = T();
  EncodeResult r;
  r.bytes.reserve(cps.size() * 2);
  // After the first failure the rest is only scanned for further offending characters.
  std::unordered_set<char32_t> seen;
  auto fail = [&](const CodePoint& cp) {
    const char32_t c = cp.valid ? cp.c : 0xFFFD;
    if (r.ok) {
      r.ok = false;
      r.badChar = c;
      r.badOffset = cp.offset;
    }
    if (seen.insert(c).second) r.unencodable.push_back({c, cp.offset});
  };
  for (std::size_t k = 0; k < cps.size(); ++k) {
    const CodePoint& cp = cps[k];
    std::uint16_t code = kNoCode;
    if (!cp.valid || cp.c >= 0x10000) {
      fail(cp);
      continue;
    }
    if (cp.c < 0x80) {
      code = static_cast<std::uint16_t>(cp.c);
    } else if (IsFallback(cp.c)) {
      code = static_cast<std::uint16_t>(cp.c - 0xF700);
    } else {
      if (k + 1 < cps.size() && (cps[k + 1].c == kVariation1 || cps[k + 1].c == kVariation2)) {
        std::uint32_t key = cp.c << 1 | (cps[k + 1].c == kVariation2 ? 1u : 0u);
        auto it = t.encodeVariant.find(key);
        if (it != t.encodeVariant.end()) {
          code = it->second;
          ++k;
        }
      }
      if (code == kNoCode) code = t.encode[cp.c];
    }
    if (code == kNoCode) {
      fail(cp);
      continue;
    }
    if (r.ok) PutCode(r.bytes, code);
  }
  return r;
}

}  // namespace

std::u16string Cp932ToUtf16(std::string_view s) {
  const Tables& t = T();
  std::u16string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    if (i + 1 < s.size()) {
      unsigned code = b << 8 | static_cast<unsigned char>(s[i + 1]);
      if (std::uint8_t kind = t.pairKind[code]) {
        out.push_back(t.pairChar[code]);
        if (kind == 2) out.push_back(kVariation1);
        if (kind == 3) out.push_back(kVariation2);
        i += 2;
        continue;
      }
    }
    out.push_back(t.single[b] != 0xFFFF ? t.single[b] : FallbackFor(b));
    ++i;
  }
  return out;
}

EncodeResult Utf16ToCp932(std::u16string_view text) { return EncodeCodePoints(Utf16CodePoints(text)); }

std::string Cp932ToUtf8(std::string_view cp932) { return Utf16ToUtf8(Cp932ToUtf16(cp932)); }

EncodeResult Utf8ToCp932(std::string_view utf8) {
  std::vector<CodePoint> cps;
  cps.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    std::size_t start = i;
    char32_t c;
    if (NextUtf8(utf8, i, c)) {
      cps.push_back({c, start, true});
    } else {
      cps.push_back({0xFFFD, start, false});
      ++i;
    }
  }
  return EncodeCodePoints(cps);
}

std::u16string PathToUtf16(std::string_view p) {
  std::u16string out;
  out.reserve(p.size());
  for (std::size_t i = 0; i < p.size();) {
    std::size_t start = i;
    char32_t c;
    if (NextUtf8(p, i, c) && !IsFallback(c)) {
      PutUtf16(out, c);
    } else {
      // An invalid byte, or a valid character that would read back as fallback bytes:
      // escape every byte of it.
      std::size_t end = (i > start) ? i : start + 1;
      for (std::size_t k = start; k < end; ++k) out.push_back(FallbackFor(static_cast<unsigned char>(p[k])));
      i = end;
    }
  }
  return out;
}

std::string Utf16ToPath(std::u16string_view path) {
  std::string out;
  out.reserve(path.size());
  for (const CodePoint& cp : Utf16CodePoints(path)) {
    if (!cp.valid)
      PutUtf8(out, 0xFFFD);
    else if (IsFallback(cp.c))
      out.push_back(static_cast<char>(cp.c - 0xF700));
    else
      PutUtf8(out, cp.c);
  }
  return out;
}

std::string PathToCp932Text(std::string_view pathBytes) {
  EncodeResult text = Utf16ToCp932(PathToUtf16(pathBytes));
  return text.ok ? std::move(text.bytes) : std::string(pathBytes);
}

std::string Cp932NameToPath(std::string_view cp932Name) {
  return Utf16ToPath(Cp932ToUtf16(cp932Name));
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size() * 3);
  for (const CodePoint& cp : Utf16CodePoints(text)) PutUtf8(out, cp.valid ? cp.c : 0xFFFD);
  return out;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t c;
    if (NextUtf8(utf8, i, c)) {
      PutUtf16(out, c);
    } else {
      out.push_back(0xFFFD);
      ++i;
    }
  }
  return out;
}

bool LooksLikeUtf8(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) return true;
  bool beyondAscii = false;
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t c;
    if (!NextUtf8(bytes, i, c)) return false;
    beyondAscii = beyondAscii || c >= 0x80;
  }
  return beyondAscii;
}

std::string CharLabel(char32_t c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
  return buf;
}

std::string UnencodableList(const EncodeResult& result,
                            const std::function<std::string(std::size_t offset)>& where) {
  std::string list;
  const std::size_t shown = std::min(result.unencodable.size(), kListedUnencodable);
  for (std::size_t i = 0; i < shown; ++i) {
    const Unencodable& u = result.unencodable[i];
    if (i > 0) list += "、";
    if (where) list += where(u.offset);
    list += "「";
    PutUtf8(list, u.c);
    list += "」(" + CharLabel(u.c) + ")";
  }
  if (result.unencodable.size() > shown)
    list += " ほか " + std::to_string(result.unencodable.size() - shown) + " 文字";
  return list;
}

}  // namespace zk
