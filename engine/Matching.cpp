#include "engine/Matching.h"

#include <array>
#include <cstdint>
#include <mutex>

#include "base/Cp932.h"
#include "engine/Rctex.h"

namespace zk {

namespace {

// Full-width symbols (lead byte 0x81) that fold to one byte, indexed by the trail byte;
// 0 = not folded.
constexpr std::array<unsigned char, 256> MakeSymbolTable() {
  std::array<unsigned char, 256> t{};
  const unsigned char pairs[][2] = {
      {0x40, 0x20}, {0x6A, 0x29}, {0x5B, 0xB0}, {0x41, 0x2C}, {0x42, 0x2E}, {0x65, 0x60},
      {0x8F, 0x5C}, {0x4F, 0x5E}, {0x69, 0x28}, {0x43, 0x2C}, {0x44, 0x2E}, {0x49, 0x21},
      {0x68, 0x22}, {0x94, 0x23}, {0x90, 0x24}, {0x93, 0x25}, {0x95, 0x26}, {0x66, 0x27},
      {0x81, 0x3D}, {0x62, 0x7C}, {0x50, 0x7E}, {0x7B, 0x2B}, {0x96, 0x2A}, {0x70, 0x7D},
      {0x6F, 0x7B}, {0x83, 0x3C}, {0x84, 0x3E}, {0x48, 0x3F}, {0x51, 0x5F}, {0x97, 0x40},
      {0x6D, 0x5B}, {0x47, 0x3B}, {0x46, 0x3A}, {0x6E, 0x5D}, {0x5E, 0x2F}, {0x7C, 0x2D},
  };
  for (const auto& p : pairs) t[p[0]] = p[1];
  return t;
}
constexpr std::array<unsigned char, 256> kSymbolFold = MakeSymbolTable();

// Full-width katakana 0x83 0x40 - 0x83 0x96, indexed by trail - 0x40: the half-width
// spelling (one byte, or base letter + 0xDE / 0xDF for the voiced ones); {0, 0} = stays
// (ヮ ヰ ヱ ヵ ヶ and the unused code 0x7F).
constexpr unsigned char kKatakanaFold[0x57][2] = {
    {0xA7, 0x00}, {0xB1, 0x00}, {0xA8, 0x00}, {0xB2, 0x00}, {0xA9, 0x00}, {0xB3, 0x00},
    {0xAA, 0x00}, {0xB4, 0x00}, {0xAB, 0x00}, {0xB5, 0x00}, {0xB6, 0x00}, {0xB6, 0xDE},
    {0xB7, 0x00}, {0xB7, 0xDE}, {0xB8, 0x00}, {0xB8, 0xDE}, {0xB9, 0x00}, {0xB9, 0xDE},
    {0xBA, 0x00}, {0xBA, 0xDE}, {0xBB, 0x00}, {0xBB, 0xDE}, {0xBC, 0x00}, {0xBC, 0xDE},
    {0xBD, 0x00}, {0xBD, 0xDE}, {0xBE, 0x00}, {0xBE, 0xDE}, {0xBF, 0x00}, {0xBF, 0xDE},
    {0xC0, 0x00}, {0xC0, 0xDE}, {0xC1, 0x00}, {0xC1, 0xDE}, {0xAF, 0x00}, {0xC2, 0x00},
    {0xC2, 0xDE}, {0xC3, 0x00}, {0xC3, 0xDE}, {0xC4, 0x00}, {0xC4, 0xDE}, {0xC5, 0x00},
    {0xC6, 0x00}, {0xC7, 0x00}, {0xC8, 0x00}, {0xC9, 0x00}, {0xCA, 0x00}, {0xCA, 0xDE},
    {0xCA, 0xDF}, {0xCB, 0x00}, {0xCB, 0xDE}, {0xCB, 0xDF}, {0xCC, 0x00}, {0xCC, 0xDE},
    {0xCC, 0xDF}, {0xCD, 0x00}, {0xCD, 0xDE}, {0xCD, 0xDF}, {0xCE, 0x00}, {0xCE, 0xDE},
    {0xCE, 0xDF}, {0xCF, 0x00}, {0xD0, 0x00}, {0x00, 0x00}, {0xD1, 0x00}, {0xD2, 0x00},
    {0xD3, 0x00}, {0xAC, 0x00}, {0xD4, 0x00}, {0xAD, 0x00}, {0xD5, 0x00}, {0xAE, 0x00},
    {0xD6, 0x00}, {0xD7, 0x00}, {0xD8, 0x00}, {0xD9, 0x00}, {0xDA, 0x00}, {0xDB, 0x00},
    {0x00, 0x00}, {0xDC, 0x00}, {0x00, 0x00}, {0x00, 0x00}, {0xA6, 0x00}, {0xDD, 0x00},
    {0xB3, 0xDE}, {0x00, 0x00}, {0x00, 0x00},
};

}  // namespace

int MbcsPos(std::string_view sub, std::string_view s) {
  if (sub.empty() || s.empty()) return -1;
  if (s.size() < sub.size()) return 0;
  const size_t n = s.size();
  const bool subLead = IsLeadByte(static_cast<unsigned char>(sub[0]));
  // Candidates come from a plain byte search; each is accepted only when it lies on a
  // character boundary, found by walking the lead bytes forward (linear overall).
  size_t boundary = 0;
  size_t from = 0;
  for (;;) {
    size_t p = s.find(sub, from);
    if (p == std::string_view::npos) return 0;
    while (boundary < p) {
      boundary += (IsLeadByte(static_cast<unsigned char>(s[boundary])) && boundary + 1 < n) ? 2 : 1;
    }
    if (boundary == p) {
      // A lead byte standing last in s is a one-byte character: a keyword that starts with
      // a lead byte does not match it.
      if (subLead && p + 1 >= n) return 0;
      return static_cast<int>(p + 1);
    }
    from = p + 1;
  }
}

namespace {

enum FoldFlag : unsigned {
  kSymbols = 1, kDigits = 2, kLetters = 4, kKatakana = 8, kSpaces = 16, kLowerCase = 32,
};

// What one character becomes: 0, 1 or 2 bytes.
struct CharOut {
  uint8_t len;
  unsigned char b[2];
};

// The folding of one two-byte character (lead, trail) under the given FoldForMatch switches.
CharOut FoldTwoByte(unsigned char c, unsigned char t, unsigned flags) {
  if (c == 0x81) {
    if (t == 0x40 && (flags & kSpaces)) return {0, {0, 0}};
    if ((flags & kSymbols) && kSymbolFold[t] != 0) return {1, {kSymbolFold[t], 0}};
  } else if (c == 0x82) {
    if ((flags & kDigits) && t >= 0x4F && t <= 0x58) return {1, {static_cast<unsigned char>(t - 0x1F), 0}};
    if ((flags & kLetters) && t >= 0x60 && t <= 0x79) return {1, {static_cast<unsigned char>(t - 0x1F), 0}};
    if ((flags & kLetters) && t >= 0x81 && t <= 0x9A) return {1, {static_cast<unsigned char>(t - 0x20), 0}};
  } else if (c == 0x83 && (flags & kKatakana) && t >= 0x40 && t <= 0x96) {
    const unsigned char* k = kKatakanaFold[t - 0x40];
    if (k[0] != 0) return {static_cast<uint8_t>(k[1] != 0 ? 2 : 1), {k[0], k[1]}};
  }
  return {2, {c, t}};
}

// FoldCase of a folded character: ASCII capitals and full-width capitals get lower-cased.
CharOut LowerCase(CharOut o) {
  if (o.len == 2 && o.b[0] == 0x82 && o.b[1] >= 0x60 && o.b[1] <= 0x79) {
    o.b[1] = static_cast<unsigned char>(o.b[1] + 0x21);
  } else if (o.len == 2 && !IsLeadByte(o.b[0])) {
    // Base letter + sound mark: half-width katakana, nothing to lower-case.
  } else if (o.len == 1 && o.b[0] >= 'A' && o.b[0] <= 'Z') {
    o.b[0] = static_cast<unsigned char>(o.b[0] + 0x20);
  }
  return o;
}

// Per-character results for one combination of flags, packed as len | b0 << 8 | b1 << 16:
// entries 0-255 for one-byte characters, then 256 entries for each of the leads 0x81-0x83
// by trail byte. Only those leads ever fold; every other two-byte character stays (FoldCase
// changes only 0x82 capitals).
struct FoldTables {
  uint32_t entry[256 + 3 * 256];
};

uint32_t Pack(CharOut o) { return o.len | (uint32_t{o.b[0]} << 8) | (uint32_t{o.b[1]} << 16); }

FoldTables MakeFoldTables(unsigned flags) {
  FoldTables t{};
  for (int c = 0; c < 256; ++c) {
    CharOut o{1, {static_cast<unsigned char>(c), 0}};
    if (c == 0x20 && (flags & kSpaces)) o.len = 0;
    if ((flags & kLowerCase) && !IsLeadByte(static_cast<unsigned char>(c))) o = LowerCase(o);
    t.entry[c] = Pack(o);
  }
  for (int lead = 0x81; lead <= 0x83; ++lead) {
    for (int trail = 0; trail < 256; ++trail) {
      CharOut o = FoldTwoByte(static_cast<unsigned char>(lead), static_cast<unsigned char>(trail), flags);
      if (flags & kLowerCase) o = LowerCase(o);
      t.entry[256 + (lead - 0x81) * 256 + trail] = Pack(o);
    }
  }
  return t;
}

const FoldTables& Tables(unsigned flags) {
  static std::once_flag once[64];
  static FoldTables tables[64];
  std::call_once(once[flags], [flags] { tables[flags] = MakeFoldTables(flags); });
  return tables[flags];
}

// One pass over s, character by character, through the tables; out is overwritten. The
// loop has no data-dependent branch but the loop test: mixed text would mispredict one.
void ApplyFold(std::string_view s, unsigned flags, std::string& out) {
  const size_t n = s.size();
  // The result is never longer than the input; two bytes are always stored.
  if (out.size() < n + 1) out.resize(n + 1);
  const uint32_t* table = Tables(flags).entry;
  const auto* in = reinterpret_cast<const unsigned char*>(s.data());
  auto* w = reinterpret_cast<unsigned char*>(out.data());
  size_t i = 0;
  while (i + 1 < n) {
    const unsigned c = in[i];
    const unsigned trail = in[i + 1];
    // Selections by mask, so that mixed text costs no mispredicted branch; the lead test is
    // arithmetic, as the step to the next character is on the loop's critical path.
    const bool lead = (c - 0x81u < 0x1Fu) | (c - 0xE0u < 0x1Du);
    const uint32_t folds = 0u - static_cast<uint32_t>(c - 0x81u < 3u);
    const uint32_t stays = (0u - static_cast<uint32_t>(lead)) & ~folds;
    const uint32_t index = c ^ ((c ^ (256u + ((c - 0x81u) << 8) + trail)) & folds);
    const uint32_t v = (table[index & 0x3FF] & ~stays) | ((2u | (c << 8) | (trail << 16)) & stays);
    w[0] = static_cast<unsigned char>(v >> 8);
    w[1] = static_cast<unsigned char>(v >> 16);
    w += v & 0xFF;
    i += 1 + lead;
  }
  if (i < n) {
    // The last byte alone: a one-byte character, or a lead byte standing last, which stays.
    const unsigned c = in[i];
    const uint32_t v = IsLeadByte(static_cast<unsigned char>(c)) ? (1u | (c << 8)) : table[c];
    w[0] = static_cast<unsigned char>(v >> 8);
    w += v & 0xFF;
  }
  out.resize(static_cast<size_t>(w - reinterpret_cast<unsigned char*>(out.data())));
}

}  // namespace

void FoldForMatch(std::string_view s, bool foldSymbols, bool foldDigits, bool foldLetters,
                  bool foldKatakana, bool removeSpaces, std::string& out) {
  ApplyFold(s,
            (foldSymbols ? kSymbols : 0u) | (foldDigits ? kDigits : 0u) | (foldLetters ? kLetters : 0u) |
                (foldKatakana ? kKatakana : 0u) | (removeSpaces ? kSpaces : 0u),
            out);
}

std::string FoldForMatch(std::string_view s, bool foldSymbols, bool foldDigits, bool foldLetters,
                         bool foldKatakana, bool removeSpaces) {
  std::string out;
  FoldForMatch(s, foldSymbols, foldDigits, foldLetters, foldKatakana, removeSpaces, out);
  return out;
}

void FoldCaseInPlace(std::string& s) {
  const size_t n = s.size();
  auto* p = reinterpret_cast<unsigned char*>(s.data());
  size_t i = 0;
  while (i < n) {
    const unsigned char c = p[i];
    if (IsLeadByte(c) && i + 1 < n) {
      if (c == 0x82 && p[i + 1] >= 0x60 && p[i + 1] <= 0x79) p[i + 1] += 0x21;
      i += 2;
      continue;
    }
    if (c >= 'A' && c <= 'Z') p[i] = c + 0x20;
    ++i;
  }
}

std::string FoldCase(std::string_view s) {
  std::string out(s);
  FoldCaseInPlace(out);
  return out;
}

bool PrepareIsIdentity(const SearchOptions& o) {
  return o.Mode == SearchMode::RCTEx || (o.ZH && o.UL && !o.Sp);
}

void PrepareLine(std::string_view line, const SearchOptions& o, std::string& out) {
  if (o.Mode == SearchMode::RCTEx) {
    out.assign(line);
    return;
  }
  // FoldForMatch then FoldCase, in one pass: both work character by character and keep
  // character boundaries, so their composition is a per-character table too.
  unsigned flags = 0;
  if (!o.ZH) flags = kSymbols | kDigits | kLetters | kKatakana | (o.Sp ? kSpaces : 0u);
  else if (o.Sp) flags = kSpaces;
  if (!o.UL) flags |= kLowerCase;
  if (flags == 0) {
    out.assign(line);
    return;
  }
  ApplyFold(line, flags, out);
}

std::string PrepareLine(std::string_view line, const SearchOptions& o) {
  std::string out;
  PrepareLine(line, o, out);
  return out;
}

std::vector<std::string> PrepareKeywords(const SearchOptions& o) {
  std::vector<std::string> prepared;
  prepared.reserve(o.Keywords.size());
  for (const std::string& k : o.Keywords) prepared.push_back(PrepareLine(k, o));
  return prepared;
}

std::optional<size_t> MatchLine(const std::vector<std::string>& prepared, std::string_view line,
                                const SearchOptions& o) {
  for (size_t i = 0; i < prepared.size(); ++i) {
    std::string_view k = prepared[i];
    bool hit = false;
    if (o.Mode == SearchMode::RCTEx) {
      hit = RctexMatch(k, line) > 0;
    } else {
      switch (o.Position) {
        case MatchPosition::Include:
          hit = MbcsPos(k, line) > 0;
          break;
        case MatchPosition::Top:
          hit = line.starts_with(k);
          break;
        case MatchPosition::Same:
          hit = line == k;
          break;
      }
    }
    if (hit) return i;
  }
  return std::nullopt;
}

}  // namespace zk
