#include "engine/Prefilter.h"

#include <algorithm>
#include <atomic>
#include <bitset>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "base/Cp932.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZK_X86 1
#endif

namespace zk {

namespace {

std::atomic<VectorLevel> gVectorLevel{VectorLevel::Avx2};

// Rough share of each byte value in Japanese office text in CP932 (mixed kanji, kana, ASCII
// words, digits, punctuation). Only the ranking matters: it chooses which characters the
// prefilter looks for.
double ByteFrequency(unsigned char b) {
  static const double kLetters[26] = {8.2, 1.5, 2.8, 4.3, 12.7, 2.2, 2.0, 6.1, 7.0, 0.15, 0.8, 4.0, 2.4,
                                      6.7, 7.5, 1.9, 0.1, 6.0, 6.3, 9.1, 2.8, 1.0, 2.4, 0.15, 2.0, 0.07};
  double f = 0;
  if (b >= 'a' && b <= 'z') f += kLetters[b - 'a'] * 0.0015;
  if (b >= 'A' && b <= 'Z') f += kLetters[b - 'A'] * 0.0004;
  if (b >= '0' && b <= '9') f += 0.004;
  if (b == ' ') f += 0.03;
  if (b == '\t') f += 0.002;
  if (b == '\r' || b == '\n') f += 0.012;
  if (b < 0x20 && f == 0) f = 0.00001;
  if (b > 0x20 && b < 0x7F && f == 0) f = 0.0015;  // ASCII punctuation
  if (b == 0x81) f += 0.05;
  if (b == 0x82) f += 0.12;
  if (b == 0x83) f += 0.05;
  if (b >= 0x84 && b <= 0x87) f += 0.0003;
  if (b >= 0x88 && b <= 0x9F) f += 0.01;
  if (b >= 0xE0 && b <= 0xEA) f += 0.002;
  if (b >= 0xEB && b <= 0xFC) f += 0.0002;
  if (b >= 0xA1 && b <= 0xDF) f += 0.0008;  // half-width katakana
  // Trail bytes: spread over 0x40-0xFC, hiragana trails (0x9F-0xF1) most common.
  if (b >= 0x40 && b <= 0xFC && b != 0x7F) f += (b >= 0x9F && b <= 0xF1) ? 0.0025 : 0.0009;
  if (f == 0) f = 0.00001;
  return f;
}

// A character of a folded text: one byte, or lead * 256 + trail.
using CharKey = uint32_t;

// The complete characters of s (a lead byte standing last is not one) with their byte offsets.
std::vector<std::pair<CharKey, size_t>> Characters(std::string_view s) {
  std::vector<std::pair<CharKey, size_t>> chars;
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (IsLeadByte(c)) {
      if (i + 1 >= s.size()) break;
      chars.push_back({c * 256u + static_cast<unsigned char>(s[i + 1]), i});
      i += 2;
    } else {
      chars.push_back({c, i});
      ++i;
    }
  }
  return chars;
}

// For the characters of interest: the raw characters whose folded form contains the
// character (anywhere), starts with it, or ends with it; and which characters occur other
// than first in some folded form (a pair ending in one of those may come from one raw
// character, so it cannot be split into two).
struct RawForms {
  std::map<CharKey, std::vector<std::string>> contains, starts, ends;
  std::set<CharKey> notFirst;
};

// The folded form of every raw CP932 character a line can hold, for one combination of the
// folding options, worked out once with the real folding functions.
struct FoldEntry {
  char raw[2];
  uint8_t rawLen;
  uint8_t count;  // characters in the folded form (0 when it was removed)
  CharKey chars[2];
};

std::vector<FoldEntry> MakeFoldTable(const SearchOptions& o) {
  std::vector<FoldEntry> table;
  std::string raw, folded;
  auto add = [&]() {
    PrepareLine(raw, o, folded);
    const auto chars = Characters(folded);
    FoldEntry e{};
    e.raw[0] = raw[0];
    e.raw[1] = raw.size() > 1 ? raw[1] : 0;
    e.rawLen = static_cast<uint8_t>(raw.size());
    e.count = static_cast<uint8_t>(std::min<size_t>(chars.size(), 2));
    for (size_t i = 0; i < e.count; ++i) e.chars[i] = chars[i].first;
    table.push_back(e);
  };
  // CR never stands inside a line and 0x1A ends the file, so neither is part of a character
  // that a line can hold.
  for (int b = 0; b < 256; ++b) {
    if (IsLeadByte(static_cast<unsigned char>(b)) || b == 0x0D || b == 0x1A) continue;
    raw.assign(1, static_cast<char>(b));
    add();
  }
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (!IsLeadByte(static_cast<unsigned char>(lead))) continue;
    for (int trail = 0; trail < 256; ++trail) {
      if (trail == 0x0D || trail == 0x1A) continue;
      raw.assign({static_cast<char>(lead), static_cast<char>(trail)});
      add();
    }
  }
  return table;
}

const std::vector<FoldEntry>& FoldTable(const SearchOptions& o) {
  static std::once_flag once[8];
  static std::vector<FoldEntry> tables[8];
  const int index = (o.UL ? 1 : 0) | (o.ZH ? 2 : 0) | (o.Sp ? 4 : 0);
  std::call_once(once[index], [&] { tables[index] = MakeFoldTable(o); });
  return tables[index];
}

RawForms CollectRawForms(const SearchOptions& o, const std::set<CharKey>& wantedSet) {
  RawForms forms;
  std::bitset<65536> wanted;
  for (CharKey c : wantedSet) wanted.set(c);
  for (const FoldEntry& e : FoldTable(o)) {
    for (size_t i = 0; i < e.count; ++i) {
      const CharKey c = e.chars[i];
      if (i > 0) forms.notFirst.insert(c);
      if (!wanted.test(c)) continue;
      const std::string raw(e.raw, e.rawLen);
      auto& list = forms.contains[c];
      if (list.empty() || list.back() != raw) list.push_back(raw);
      if (i == 0) forms.starts[c].push_back(raw);
      if (i + 1 == e.count) forms.ends[c].push_back(raw);
    }
  }
  return forms;
}

Prefilter::Condition MakeCondition(uint8_t offset, const std::set<unsigned char>& bytes) {
  Prefilter::Condition c;
  c.offset = offset;
  for (unsigned char b : bytes) c.bytes[c.count++] = b;
  return c;
}

double ConditionShare(const Prefilter::Condition& c) {
  double f = 0;
  for (int i = 0; i < c.count; ++i) f += ByteFrequency(c.bytes[i]);
  return std::min(f, 1.0);
}

double Score(const std::vector<Prefilter::Alternative>& alts) {
  double s = 0;
  for (const auto& a : alts) {
    double p = 1;
    for (const auto& c : a.conditions) p *= ConditionShare(c);
    s += p + 0.0004;  // each alternative costs vector work even when it never fires
  }
  return s;
}

constexpr size_t kMaxSetBytes = 8;

// Splits a byte set into conditions of at most kMaxSetBytes bytes: each piece becomes its
// own alternative through expand().
std::vector<std::set<unsigned char>> Pieces(const std::set<unsigned char>& bytes) {
  std::vector<std::set<unsigned char>> pieces;
  for (unsigned char b : bytes) {
    if (pieces.empty() || pieces.back().size() == kMaxSetBytes) pieces.emplace_back();
    pieces.back().insert(b);
  }
  return pieces;
}

// Raw forms grouped into condition lists that start at offset 0: the one-byte forms (in
// pieces of at most kMaxSetBytes), and the two-byte forms by lead byte.
struct FormGroup {
  std::vector<Prefilter::Condition> conditions;
  uint8_t width = 1;
};

std::vector<FormGroup> Groups(const std::vector<std::string>& forms) {
  std::set<unsigned char> singles;
  std::map<unsigned char, std::set<unsigned char>> pairs;
  for (const auto& f : forms) {
    if (f.size() == 1) singles.insert(static_cast<unsigned char>(f[0]));
    else pairs[static_cast<unsigned char>(f[0])].insert(static_cast<unsigned char>(f[1]));
  }
  std::vector<FormGroup> groups;
  for (const auto& piece : Pieces(singles)) groups.push_back({{MakeCondition(0, piece)}, 1});
  for (const auto& [lead, trails] : pairs) {
    for (const auto& piece : Pieces(trails)) {
      groups.push_back({{MakeCondition(0, {lead}), MakeCondition(1, piece)}, 2});
    }
  }
  return groups;
}

// Alternatives for "one of the raw forms first at the candidate position", and, when
// second is given, "directly followed by one of the raw forms second".
std::vector<Prefilter::Alternative> FormAlternatives(const std::vector<std::string>& first,
                                                     const std::vector<std::string>* second) {
  std::vector<Prefilter::Alternative> alts;
  const auto groupsA = Groups(first);
  if (!second) {
    for (const auto& g : groupsA) alts.push_back({g.conditions, {}});
    return alts;
  }
  const auto groupsB = Groups(*second);
  for (const auto& a : groupsA) {
    for (const auto& b : groupsB) {
      Prefilter::Alternative alt{a.conditions, {}};
      for (auto c : b.conditions) {
        c.offset = static_cast<uint8_t>(c.offset + a.width);
        // Beyond the window the vector loop does not look; leaving a condition out only
        // lets more candidates through.
        if (c.offset < Prefilter::kWindow) alt.conditions.push_back(c);
      }
      alts.push_back(std::move(alt));
    }
  }
  return alts;
}

// A raw keyword, searched as it stands: the window of up to four bytes whose values are
// rarest together, then the whole keyword around it.
Prefilter::Alternative LiteralAlternative(const std::string& k) {
  Prefilter::Alternative a;
  a.literal = k;
  const size_t width = std::min<size_t>(k.size(), Prefilter::kWindow);
  size_t best = 0;
  double bestShare = INFINITY;
  for (size_t w = 0; w + width <= k.size(); ++w) {
    double share = 1;
    for (size_t i = 0; i < width; ++i) share *= ByteFrequency(static_cast<unsigned char>(k[w + i]));
    if (share < bestShare) {
      bestShare = share;
      best = w;
    }
    if (w >= 255) break;
  }
  a.anchor = static_cast<uint8_t>(best);
  for (size_t i = 0; i < width; ++i) {
    a.conditions.push_back(MakeCondition(static_cast<uint8_t>(i), {static_cast<unsigned char>(k[best + i])}));
  }
  return a;
}

bool CanNeverMatch(const std::string& k) {
  return k.find('\r') != std::string::npos || k.find('\x1A') != std::string::npos;
}

// Whether data[pos] starts a character, given that data[0] does. The byte before a run of
// lead-range bytes always ends a character (a one-byte one or a trail), so the run starts
// on a boundary and pairs up from there: pos is a boundary when the run before it is even.
bool IsBoundary(const unsigned char* data, size_t pos) {
  size_t run = 0;
  while (run < pos && IsLeadByte(data[pos - 1 - run])) ++run;
  return run % 2 == 0;
}

// Whether alternative a holds at data[pos] (all bytes it needs inside data[0, size)). The
// raw form, or the literal, must start on a character boundary: data[0] is a line start.
bool Holds(const Prefilter::Alternative& a, const unsigned char* data, size_t size, size_t pos) {
  for (const auto& c : a.conditions) {
    if (pos + c.offset >= size) return false;
    const unsigned char v = data[pos + c.offset];
    bool in = false;
    for (int i = 0; i < c.count; ++i) in |= v == c.bytes[i];
    if (!in) return false;
  }
  if (!a.literal.empty()) {
    if (pos < a.anchor || pos - a.anchor + a.literal.size() > size) return false;
    if (std::memcmp(data + pos - a.anchor, a.literal.data(), a.literal.size()) != 0) return false;
  }
  return IsBoundary(data, pos - a.anchor);
}

}  // namespace

Prefilter Prefilter::Build(const SearchOptions& o, const std::vector<std::string>& prepared) {
  Prefilter pf;
  if (o.Mode != SearchMode::Normal) return pf;
  pf.literal_ = PrepareIsIdentity(o);
  std::vector<const std::string*> live;
  for (const auto& k : prepared) {
    if (k.empty()) {
      if (o.Position == MatchPosition::Include) continue;  // matches nothing
      return pf;  // top: every line; same: every empty line
    }
    if (CanNeverMatch(k)) continue;
    if (!pf.literal_ && Characters(k).empty()) return pf;  // one lone lead byte
    live.push_back(&k);
  }
  pf.usable_ = true;

  if (pf.literal_) {
    std::set<std::string> seen;
    for (const auto* k : live) {
      if (seen.insert(*k).second) pf.alternatives_.push_back(LiteralAlternative(*k));
    }
  } else {
    std::set<CharKey> wanted;
    for (const auto* k : live) {
      for (const auto& ch : Characters(*k)) wanted.insert(ch.first);
    }
    const RawForms forms = CollectRawForms(o, wanted);
    auto formsOf = [](const std::map<CharKey, std::vector<std::string>>& m, CharKey c) {
      auto it = m.find(c);
      return it == m.end() ? std::vector<std::string>{} : it->second;
    };
    std::set<std::string> seen;
    for (const auto* k : live) {
      const auto chars = Characters(*k);
      std::vector<Alternative> best;
      double bestScore = INFINITY;
      for (size_t j = 0; j < chars.size(); ++j) {
        auto single = FormAlternatives(formsOf(forms.contains, chars[j].first), nullptr);
        double s = Score(single);
        if (s < bestScore) {
          bestScore = s;
          best = std::move(single);
        }
        // Adjacent characters of the keyword come from adjacent raw characters, unless the
        // second can be the tail of one raw character's form; with space removal, removed
        // spaces may stand between them, so a space may follow the first as well.
        if (j + 1 >= chars.size() || forms.notFirst.count(chars[j + 1].first)) continue;
        auto next = formsOf(forms.starts, chars[j + 1].first);
        if (o.Sp) {
          next.push_back(" ");
          next.push_back("\x81\x40");
        }
        auto pair = FormAlternatives(formsOf(forms.ends, chars[j].first), &next);
        s = Score(pair);
        if (s < bestScore) {
          bestScore = s;
          best = std::move(pair);
        }
      }
      // No alternatives at all means some character of the keyword is the fold of no raw
      // text: the keyword can never match.
      for (auto& a : best) {
        std::string key;
        for (const auto& c : a.conditions) {
          key += static_cast<char>(c.offset);
          key.append(reinterpret_cast<const char*>(c.bytes), c.count);
          key += '|';
        }
        if (seen.insert(key).second) pf.alternatives_.push_back(std::move(a));
      }
    }
  }
  for (const auto& a : pf.alternatives_) {
    for (const auto& c : a.conditions) {
      pf.span_ = std::max<size_t>(pf.span_, c.offset + 1u);
      pf.flat_.conds.push_back({c.offset, c.count, static_cast<uint32_t>(pf.flat_.bytes.size())});
      pf.flat_.bytes.insert(pf.flat_.bytes.end(), c.bytes, c.bytes + c.count);
    }
    pf.flat_.altEnd.push_back(static_cast<uint32_t>(pf.flat_.conds.size()));
  }
  // A single raw keyword of two bytes or more gets the cheaper two-byte compare loop.
  if (pf.literal_ && pf.alternatives_.size() == 1 && pf.alternatives_[0].literal.size() >= 2 &&
      pf.alternatives_[0].literal.size() <= 4096) {
    const std::string& k = pf.alternatives_[0].literal;
    std::vector<size_t> order(std::min<size_t>(k.size(), 256));
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) {
      return ByteFrequency(static_cast<unsigned char>(k[x])) < ByteFrequency(static_cast<unsigned char>(k[y]));
    });
    size_t second = order[1];
    for (size_t j = 1; j < order.size(); ++j) {
      if (k[order[j]] != k[order[0]]) {
        second = order[j];
        break;
      }
    }
    pf.pair_ = {true, static_cast<uint8_t>(std::min(order[0], second)), static_cast<uint8_t>(std::max(order[0], second)),
                static_cast<unsigned char>(k[std::min(order[0], second)]),
                static_cast<unsigned char>(k[std::max(order[0], second)])};
  }
  Nibbles& nb = pf.nibbles_;
  nb.width = pf.span_;
  for (size_t i = 0; i < pf.alternatives_.size(); ++i) {
    const unsigned char bit = static_cast<unsigned char>(1u << (i % 8));
    nb.bucket[i % 8].push_back(static_cast<uint32_t>(i));
    bool constrained[kWindow] = {};
    for (const auto& c : pf.alternatives_[i].conditions) {
      constrained[c.offset] = true;
      for (int j = 0; j < c.count; ++j) {
        nb.lo[c.offset][c.bytes[j] & 15] |= bit;
        nb.hi[c.offset][c.bytes[j] >> 4] |= bit;
      }
    }
    for (size_t k = 0; k < nb.width; ++k) {
      if (constrained[k]) continue;
      for (int j = 0; j < 16; ++j) {
        nb.lo[k][j] |= bit;
        nb.hi[k][j] |= bit;
      }
    }
  }
  // Both 128-bit lanes of a table hold the same 16 entries.
  for (size_t k = 0; k < kWindow; ++k) {
    std::memcpy(nb.lo[k] + 16, nb.lo[k], 16);
    std::memcpy(nb.hi[k] + 16, nb.hi[k], 16);
  }
  return pf;
}

std::string Prefilter::Describe() const {
  if (!usable_) return "every line";
  std::string d;
  char buf[16];
  for (const auto& a : alternatives_) {
    if (!d.empty()) d += " | ";
    for (const auto& c : a.conditions) {
      std::snprintf(buf, sizeof buf, "@%d{", c.offset);
      d += buf;
      for (int i = 0; i < c.count; ++i) {
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", c.bytes[i]);
        d += buf;
      }
      d += "}";
    }
    if (!a.literal.empty()) d += "=literal";
  }
  return d.empty() ? "nothing" : d;
}

namespace {

size_t FindScalar(const std::vector<Prefilter::Alternative>& alts, const unsigned char* p, size_t size,
                  size_t from) {
  for (size_t i = from; i < size; ++i) {
    for (const auto& a : alts) {
      if (Holds(a, p, size, i)) return i;
    }
  }
  return size;
}

#ifdef ZK_X86

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") &&
                          __builtin_cpu_supports("bmi");
  return has && gVectorLevel.load(std::memory_order_relaxed) >= VectorLevel::Avx2;
}

using Flat = Prefilter::Flat;

// Per byte of p[0, 32): the buckets whose nibble masks hold at the offsets [From, To).
template <size_t From, size_t To>
__attribute__((target("avx2"))) inline __m256i TeddyPart(const __m256i* lo, const __m256i* hi,
                                                        const unsigned char* p) {
  const __m256i low = _mm256_set1_epi8(0x0F);
  __m256i acc = _mm256_set1_epi8(-1);
  for (size_t k = From; k < To; ++k) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + k));
    const __m256i l = _mm256_shuffle_epi8(lo[k], _mm256_and_si256(v, low));
    const __m256i h = _mm256_shuffle_epi8(hi[k], _mm256_and_si256(_mm256_srli_epi16(v, 4), low));
    acc = _mm256_and_si256(acc, _mm256_and_si256(l, h));
  }
  return acc;
}

// The first position in [at, at + 32) where an alternative of a flagged bucket holds, or size.
__attribute__((target("avx2,bmi"))) inline size_t TeddyVerify(const std::vector<Prefilter::Alternative>& alts,
                                                              const Prefilter::Nibbles& nb,
                                                              const unsigned char* p, size_t size, size_t at,
                                                              __m256i acc) {
  uint32_t bits = ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(acc, _mm256_setzero_si256())));
  if (!bits) return size;
  alignas(32) unsigned char buckets[32];
  _mm256_store_si256(reinterpret_cast<__m256i*>(buckets), acc);
  while (bits) {
    const unsigned j = static_cast<unsigned>(__builtin_ctz(bits));
    const size_t pos = at + j;
    for (unsigned b = buckets[j]; b; b &= b - 1) {
      for (uint32_t a : nb.bucket[__builtin_ctz(b)]) {
        if (Holds(alts[a], p, size, pos)) return pos;
      }
    }
    bits &= bits - 1;
  }
  return size;
}

__attribute__((target("avx2,popcnt"))) size_t CountByteAvx2(const unsigned char* p, size_t size,
                                                             unsigned char b);

// The sum of the 32 byte counters in acc.
__attribute__((target("avx2"))) inline size_t SumBytes(__m256i acc) {
  const __m256i sums = _mm256_sad_epu8(acc, _mm256_setzero_si256());
  return static_cast<size_t>(_mm256_extract_epi64(sums, 0) + _mm256_extract_epi64(sums, 1) +
                             _mm256_extract_epi64(sums, 2) + _mm256_extract_epi64(sums, 3));
}

// Bit j set when p[j] is a CR, for j < 64.
__attribute__((target("avx2"))) inline uint64_t CrMask64(const unsigned char* p, __m256i cr) {
  const auto lo = static_cast<uint32_t>(
      _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), cr)));
  const auto hi = static_cast<uint32_t>(
      _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32)), cr)));
  return lo | static_cast<uint64_t>(hi) << 32;
}

// CRs counted 64 bytes a round in 32 byte counters, summed into `counted` before they can
// overflow (each gains at most 2 a round), so that a keyword scan counts line ends in the
// same pass over the block.
struct CrTally {
  __m256i acc;
  size_t counted = 0;
  int rounds = 0;
};

__attribute__((target("avx2"))) inline void CrTallyStart(CrTally& t) {
  t.acc = _mm256_setzero_si256();
  t.counted = 0;
  t.rounds = 0;
}

__attribute__((target("avx2"))) inline void CrTallyAdd64(CrTally& t, const unsigned char* p, __m256i cr) {
  const __m256i c0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i c1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
  t.acc = _mm256_sub_epi8(t.acc, _mm256_cmpeq_epi8(c0, cr));
  t.acc = _mm256_sub_epi8(t.acc, _mm256_cmpeq_epi8(c1, cr));
  if (++t.rounds == 127) {
    t.counted += SumBytes(t.acc);
    t.acc = _mm256_setzero_si256();
    t.rounds = 0;
  }
}

// The CRs tallied so far plus those in [p, p + n), n < 64.
__attribute__((target("avx2,popcnt"))) inline size_t CrTallyTotal(const CrTally& t, const unsigned char* p,
                                                                  size_t n, __m256i cr) {
  const uint64_t m = CrMask64(p, cr) & ((uint64_t{1} << n) - 1);
  return t.counted + SumBytes(t.acc) + static_cast<size_t>(__builtin_popcountll(m));
}

// One raw keyword: two of its rarest bytes compared at their offsets, 64 bytes a round,
// then the keyword itself and the character boundary of its start. When crs is given, the
// CRs before the result are counted in the same pass (byte counters summed before they can
// overflow), so that the block is read once.
__attribute__((target("avx2,popcnt,bmi"))) size_t FindPairAvx2(const Prefilter::RarePair& rp,
                                                                const std::string& k, const unsigned char* p,
                                                                size_t size, size_t from, size_t* crs) {
  const __m256i b1 = _mm256_set1_epi8(static_cast<char>(rp.byte1));
  const __m256i b2 = _mm256_set1_epi8(static_cast<char>(rp.byte2));
  const __m256i cr = _mm256_set1_epi8('\r');
  const size_t span = k.size();
  size_t i = from;
  CrTally tally;  // CRs in [from, i)
  CrTallyStart(tally);
  while (i + 64 + span <= size + 1) {
    const __m256i x1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + rp.offset1));
    const __m256i x2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + rp.offset2));
    const __m256i y1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32 + rp.offset1));
    const __m256i y2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32 + rp.offset2));
    uint64_t bits =
        static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(x1, b1), _mm256_cmpeq_epi8(x2, b2)))) |
        static_cast<uint64_t>(static_cast<uint32_t>(
            _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(y1, b1), _mm256_cmpeq_epi8(y2, b2)))))
            << 32;
    while (bits) {
      const size_t pos = i + static_cast<size_t>(__builtin_ctzll(bits));
      if (std::memcmp(p + pos, k.data(), span) == 0 && IsBoundary(p, pos)) {
        if (crs) *crs = CrTallyTotal(tally, p + i, pos - i, cr);
        return pos;
      }
      bits &= bits - 1;
    }
    if (crs) CrTallyAdd64(tally, p + i, cr);
    i += 64;
  }
  size_t counted = crs ? tally.counted + SumBytes(tally.acc) : 0;
  for (; i + span <= size; ++i) {
    if (std::memcmp(p + i, k.data(), span) == 0 && IsBoundary(p, i)) {
      if (crs) *crs = counted;
      return i;
    }
    if (crs) counted += p[i] == '\r';
  }
  if (crs) {
    for (; i < size; ++i) counted += p[i] == '\r';
    *crs = counted;
  }
  return size;
}

// Teddy over the nibble masks. When crs is given, the CRs before the result are counted in
// the same 64-byte rounds, as in FindPairAvx2.
template <size_t W>
__attribute__((target("avx2,popcnt,bmi"))) size_t FindAvx2(const std::vector<Prefilter::Alternative>& alts,
                                                            const Prefilter::Nibbles& nb,
                                                            const unsigned char* p, size_t size,
                                                            size_t from, size_t* crs) {
  __m256i lo[W], hi[W];
  for (size_t k = 0; k < W; ++k) {
    lo[k] = _mm256_load_si256(reinterpret_cast<const __m256i*>(nb.lo[k]));
    hi[k] = _mm256_load_si256(reinterpret_cast<const __m256i*>(nb.hi[k]));
  }
  const __m256i cr = _mm256_set1_epi8('\r');
  CrTally tally;  // CRs in [from, i)
  CrTallyStart(tally);
  constexpr size_t kFirst = W < 2 ? W : 2;
  size_t i = from;
  // Two vectors per round, tested together, and the first two offsets first: most rounds
  // end there.
  while (i + 64 + W <= size + 1) {
    __m256i a = TeddyPart<0, kFirst>(lo, hi, p + i);
    __m256i b = TeddyPart<0, kFirst>(lo, hi, p + i + 32);
    __m256i any = _mm256_or_si256(a, b);
    if (!_mm256_testz_si256(any, any)) {
      if constexpr (W > kFirst) {
        a = _mm256_and_si256(a, TeddyPart<kFirst, W>(lo, hi, p + i));
        b = _mm256_and_si256(b, TeddyPart<kFirst, W>(lo, hi, p + i + 32));
      }
      size_t found = TeddyVerify(alts, nb, p, size, i, a);
      if (found == size) found = TeddyVerify(alts, nb, p, size, i + 32, b);
      if (found < size) {
        if (crs) *crs = CrTallyTotal(tally, p + i, found - i, cr);
        return found;
      }
    }
    if (crs) CrTallyAdd64(tally, p + i, cr);
    i += 64;
  }
  size_t found = size;
  const size_t tail = i;
  for (; found == size && i + 32 + W <= size + 1; i += 32) {
    found = TeddyVerify(alts, nb, p, size, i, TeddyPart<0, W>(lo, hi, p + i));
  }
  if (found == size) found = FindScalar(alts, p, size, i);
  if (crs) *crs = tally.counted + SumBytes(tally.acc) + CountByteAvx2(p + tail, found - tail, '\r');
  return found;
}

size_t FindSse2(const std::vector<Prefilter::Alternative>& alts, const Flat& flat, size_t span,
                const unsigned char* p, size_t size, size_t from) {
  size_t i = from;
  while (i + 16 + span <= size + 1) {
    __m128i acc = _mm_setzero_si128();
    size_t c = 0;
    for (size_t a = 0; a < flat.altEnd.size(); ++a) {
      __m128i m = _mm_set1_epi8(-1);
      for (; c < flat.altEnd[a]; ++c) {
        const auto& cond = flat.conds[c];
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + cond.offset));
        __m128i s = _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(flat.bytes[cond.first])));
        for (size_t k = 1; k < cond.count; ++k) {
          s = _mm_or_si128(s, _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(flat.bytes[cond.first + k]))));
        }
        m = _mm_and_si128(m, s);
      }
      acc = _mm_or_si128(acc, m);
    }
    uint32_t bits = static_cast<uint32_t>(_mm_movemask_epi8(acc));
    while (bits) {
      const size_t pos = i + static_cast<size_t>(__builtin_ctz(bits));
      for (const auto& alt : alts) {
        if (Holds(alt, p, size, pos)) return pos;
      }
      bits &= bits - 1;
    }
    i += 16;
  }
  return FindScalar(alts, p, size, i);
}

__attribute__((target("avx2,popcnt"))) size_t CountByteAvx2(const unsigned char* p, size_t size,
                                                             unsigned char b) {
  const __m256i needle = _mm256_set1_epi8(static_cast<char>(b));
  size_t total = 0, i = 0;
  while (i + 32 <= size) {
    // Byte counters: at most 255 rounds before they are summed.
    __m256i acc = _mm256_setzero_si256();
    size_t rounds = 0;
    for (; rounds < 255 && i + 32 <= size; ++rounds, i += 32) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
      acc = _mm256_sub_epi8(acc, _mm256_cmpeq_epi8(v, needle));
    }
    const __m256i sums = _mm256_sad_epu8(acc, _mm256_setzero_si256());
    total += static_cast<size_t>(_mm256_extract_epi64(sums, 0) + _mm256_extract_epi64(sums, 1) +
                                 _mm256_extract_epi64(sums, 2) + _mm256_extract_epi64(sums, 3));
  }
  for (; i < size; ++i) total += p[i] == b;
  return total;
}

size_t CountByteSse2(const unsigned char* p, size_t size, unsigned char b) {
  const __m128i needle = _mm_set1_epi8(static_cast<char>(b));
  size_t total = 0, i = 0;
  while (i + 16 <= size) {
    __m128i acc = _mm_setzero_si128();
    size_t rounds = 0;
    for (; rounds < 255 && i + 16 <= size; ++rounds, i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      acc = _mm_sub_epi8(acc, _mm_cmpeq_epi8(v, needle));
    }
    const __m128i sums = _mm_sad_epu8(acc, _mm_setzero_si128());
    total += static_cast<size_t>(_mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
  }
  for (; i < size; ++i) total += p[i] == b;
  return total;
}

__attribute__((target("avx2,popcnt"))) size_t SkipCrsAvx2(const unsigned char* p, size_t size,
                                                           long long n, long long* passed) {
  const __m256i cr = _mm256_set1_epi8('\r');
  size_t i = 0;
  long long left = n;
  while (i + 32 <= size) {
    uint32_t bits = static_cast<uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i)), cr)));
    const int count = __builtin_popcount(bits);
    if (count >= left) {
      while (--left > 0) bits &= bits - 1;
      *passed += n;
      return i + static_cast<size_t>(__builtin_ctz(bits)) + 1;
    }
    left -= count;
    i += 32;
  }
  for (; i < size; ++i) {
    if (p[i] == '\r' && --left == 0) {
      *passed += n;
      return i + 1;
    }
  }
  *passed += n - left;
  return size;
}

#endif  // ZK_X86

size_t SkipCrsScalar(const unsigned char* p, size_t size, long long n, long long* passed) {
  size_t i = 0;
  long long left = n;
  while (i < size) {
    const void* cr = std::memchr(p + i, '\r', size - i);
    if (!cr) break;
    i = static_cast<size_t>(static_cast<const unsigned char*>(cr) - p) + 1;
    if (--left == 0) {
      *passed += n;
      return i;
    }
  }
  *passed += n - left;
  return size;
}

}  // namespace

void SetVectorLevel(VectorLevel level) { gVectorLevel.store(level); }

size_t Prefilter::Find(const char* data, size_t size, size_t from, size_t* crs) const {
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  size_t at = size;
  if (!usable_ || alternatives_.empty() || from >= size) {
    // No candidate: the CRs are counted below.
  } else if (gVectorLevel.load(std::memory_order_relaxed) == VectorLevel::Scalar) {
    at = FindScalar(alternatives_, p, size, from);
#ifdef ZK_X86
  } else if (HasAvx2()) {
    // These scans count the CRs on their way.
    if (pair_.used) return FindPairAvx2(pair_, alternatives_[0].literal, p, size, from, crs);
    switch (nibbles_.width) {
      case 1: return FindAvx2<1>(alternatives_, nibbles_, p, size, from, crs);
      case 2: return FindAvx2<2>(alternatives_, nibbles_, p, size, from, crs);
      case 3: return FindAvx2<3>(alternatives_, nibbles_, p, size, from, crs);
      default: return FindAvx2<4>(alternatives_, nibbles_, p, size, from, crs);
    }
  } else {
    at = FindSse2(alternatives_, flat_, span_, p, size, from);
#else
  } else {
    at = FindScalar(alternatives_, p, size, from);
#endif
  }
  if (crs) *crs = from < at ? CountByte(data + from, at - from, '\r') : 0;
  return at;
}

size_t CountByte(const char* data, size_t size, unsigned char b) {
  const auto* p = reinterpret_cast<const unsigned char*>(data);
#ifdef ZK_X86
  if (gVectorLevel.load(std::memory_order_relaxed) != VectorLevel::Scalar) {
    return HasAvx2() ? CountByteAvx2(p, size, b) : CountByteSse2(p, size, b);
  }
#endif
  size_t total = 0;
  for (size_t i = 0; i < size; ++i) total += p[i] == b;
  return total;
}

size_t SkipCrs(const char* data, size_t size, long long n, long long* passed) {
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  if (n <= 0) return 0;
#ifdef ZK_X86
  if (HasAvx2()) return SkipCrsAvx2(p, size, n, passed);
#endif
  return SkipCrsScalar(p, size, n, passed);
}

}  // namespace zk
