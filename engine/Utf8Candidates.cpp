#include "engine/Utf8Candidates.h"

#include "base/CpuLevel.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <tuple>
#include <type_traits>

#include "base/Cp932.h"
#include "files/Cp932Table.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace zk {

namespace {

std::string Utf8Of(unsigned c) {
  if (c < 0x80) return std::string(1, static_cast<char>(c));
  if (c < 0x800) return {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
  return {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
          static_cast<char>(0x80 | (c & 0x3F))};
}

std::string Cp932Of(uint16_t packed) {
  std::string out(1, static_cast<char>(packed >> 8));
  if (packed & 0xFF) out += static_cast<char>(packed & 0xFF);
  return out;
}

// The characters of a CP932 text; nullopt-like empty when it ends with a lone lead byte.
std::vector<std::string> Characters(const std::string& text, bool& whole) {
  std::vector<std::string> out;
  whole = true;
  for (size_t i = 0; i < text.size();) {
    const size_t n = IsLeadByte(static_cast<unsigned char>(text[i])) ? 2 : 1;
    if (i + n > text.size()) {
      whole = false;
      break;
    }
    out.push_back(text.substr(i, n));
    i += n;
  }
  return out;
}

// How often a character turns up in Japanese text, roughly: kana (and the long vowel mark
// above all) far more often than any one kanji.
unsigned Commonness(unsigned c) {
  if (c == 0x30FC || c == 0xFF70) return 64;                   // ー ｰ
  if (c >= 0x3040 && c <= 0x30FF) return 8;                    // hiragana, katakana
  if (c >= 0xFF61 && c <= 0xFF9F) return 8;                    // half-width katakana
  if (c >= 0x3000 && c <= 0x303F) return 16;                   // punctuation
  if (c >= 0xFF01 && c <= 0xFF5E) return 4;                    // full-width ASCII
  return 1;
}


// How often a character stands in Japanese text, in percent of its characters, roughly:
// hiragana and the common punctuation far above katakana, kanji each rare (they are many),
// ASCII letters as in English words; full-width letters and digits and half-width katakana,
// which documents of the CP932 era hold often, each as common as a katakana.
double CharShare(unsigned c) {
  // English letter frequencies, in percent of letters.
  static constexpr double kLetters[26] = {8.2, 1.5, 2.8, 4.3, 12.7, 2.2, 2.0, 6.1, 7.0, 0.15, 0.8, 4.0, 2.4,
                                          6.7, 7.5, 1.9, 0.1,  6.0, 6.3, 9.1, 2.8, 1.0, 2.4, 0.15, 2.0, 0.07};
  if (c == '\r' || c == '\n') return 2.5;
  if (c == ' ') return 1.5;
  if (c >= '0' && c <= '9') return 0.3;
  if (c >= 'a' && c <= 'z') return kLetters[c - 'a'] * 0.06;
  if (c >= 'A' && c <= 'Z') return kLetters[c - 'A'] * 0.01;
  if (c == '\t') return 0.2;
  if (c > 0x20 && c < 0x7F) return 0.1;
  if (c < 0x80) return 0.001;
  if (c >= 0x3041 && c <= 0x3096) return 0.45;  // hiragana
  if (c >= 0x30A1 && c <= 0x30FA) return 0.12;  // katakana
  if (c == 0x30FC) return 1.0;                   // ー
  if (c == 0x30FB) return 0.2;                   // ・
  if (c == 0x3001) return 3.0;                   // 、
  if (c == 0x3002) return 2.5;                   // 。
  if (c == 0x300C || c == 0x300D) return 0.5;    // 「」
  if (c == 0x3000) return 0.3;
  if (c >= 0x3003 && c <= 0x303F) return 0.02;
  if (c >= 0x4E00 && c <= 0x9FFF) return 0.0015;  // kanji
  if (c == 0xFF0C || c == 0xFF08 || c == 0xFF09) return 0.3;  // ，（）
  if (c == 0xFF01 || c == 0xFF1A || c == 0xFF1F) return 0.1;  // ！：？
  if (c >= 0xFF10 && c <= 0xFF19) return 0.3;                 // full-width digits
  if (c >= 0xFF21 && c <= 0xFF3A) return kLetters[c - 0xFF21] * 0.015;  // full-width capitals
  if (c >= 0xFF41 && c <= 0xFF5A) return kLetters[c - 0xFF41] * 0.008;  // full-width small letters
  if (c >= 0xFF01 && c <= 0xFF5E) return 0.01;
  if (c >= 0xFF61 && c <= 0xFF9F) return 0.03;                // half-width katakana
  return 0.0002;
}

// How often each byte pair stands in Japanese UTF-8 text (in the units of CharShare),
// from CharShare: inside a character, and across two, where a character is followed by one of
// its own kind (ASCII or not) far more often than by one of the other.
const std::vector<double>& PairShares() {
  static const std::vector<double> table = [] {
    std::vector<double> t(0x10000, 0.0);
    double first[2][256] = {}, last[2][256] = {}, total[2] = {};
    for (unsigned c = 1; c < 0x10000; ++c) {
      if (c >= 0xD800 && c <= 0xDFFF) continue;
      const double share = CharShare(c);
      const std::string u = Utf8Of(c);
      for (size_t i = 0; i + 1 < u.size(); ++i)
        t[static_cast<unsigned char>(u[i]) << 8 | static_cast<unsigned char>(u[i + 1])] += share;
      const int kind = c < 0x80 ? 0 : 1;
      first[kind][static_cast<unsigned char>(u.front())] += share;
      last[kind][static_cast<unsigned char>(u.back())] += share;
      total[kind] += share;
    }
    static constexpr double kNext[2][2] = {{0.85, 0.15}, {0.08, 0.92}};  // [this kind][next kind]
    for (int a = 0; a < 2; ++a)
      for (int b = 0; b < 2; ++b)
        for (unsigned x = 0; x < 256; ++x) {
          if (last[a][x] == 0) continue;
          for (unsigned y = 0; y < 256; ++y)
            t[x << 8 | y] += last[a][x] * kNext[a][b] * first[b][y] / total[b];
        }
    return t;
  }();
  return table;
}

// A scanned pair: its two bytes with the bits of the masks set, and the masks (bits set in
// the text before the compare).
struct PairKey {
  unsigned char first, second, firstMask, secondMask;
  bool operator==(const PairKey&) const = default;
  bool operator<(const PairKey& o) const {
    return std::tie(first, second, firstMask, secondMask) < std::tie(o.first, o.second, o.firstMask, o.secondMask);
  }
};

// How often a pair stands in text: the shares of every byte pair it takes.
double PairShare(const PairKey& k) {
  const std::vector<double>& t = PairShares();
  double sum = 0;
  // Every byte that reads as k.first with its mask's bits set, and the same for the second.
  for (unsigned a = k.firstMask;; a = (a - 1) & k.firstMask) {
    for (unsigned b = k.secondMask;; b = (b - 1) & k.secondMask) {
      sum += t[(k.first & ~a & 0xFFu) << 8 | (k.second & ~b & 0xFFu)];
      if (b == 0) break;
    }
    if (a == 0) break;
  }
  return sum;
}

// What scanning for one more pair costs, in the units of PairShare: about what verifying the
// hits of a pair of that share costs.
constexpr double kPairScanCost = 0.1;

PairKey KeyAt(const std::string& form, size_t at, bool caseless) {
  auto mask = [caseless](char c) -> unsigned char { return caseless && c >= 'a' && c <= 'z' ? 0x20 : 0; };
  return {static_cast<unsigned char>(form[at]), static_cast<unsigned char>(form[at + 1]), mask(form[at]),
          mask(form[at + 1])};
}

// Where each form is scanned for (the offset of its two bytes): few distinct pairs, each rare
// in text. Pairs are taken greedily by their cost (the scan and their share) per form they
// still serve, those not needed then dropped; each form takes the rarest taken pair it holds.
std::vector<size_t> ChoosePairs(const std::vector<std::pair<std::string, bool>>& forms) {
  std::map<PairKey, std::vector<std::pair<size_t, size_t>>> holders;  // pair -> (form, offset)
  for (size_t k = 0; k < forms.size(); ++k) {
    const auto& [form, caseless] = forms[k];
    for (size_t i = 0; i + 1 < form.size(); ++i) {
      auto& list = holders[KeyAt(form, i, caseless)];
      if (list.empty() || list.back().first != k) list.emplace_back(k, i);
    }
  }
  std::map<PairKey, double> share;
  for (const auto& h : holders) share[h.first] = PairShare(h.first);
  std::vector<bool> served(forms.size(), false);
  std::vector<PairKey> taken;
  for (size_t left = forms.size(); left > 0;) {
    const PairKey* best = nullptr;
    double bestCost = 0;
    size_t bestServes = 0;
    for (const auto& [key, list] : holders) {
      size_t serves = 0;
      for (const auto& h : list) serves += !served[h.first];
      if (serves == 0) continue;
      const double cost = (kPairScanCost + share[key]) / static_cast<double>(serves);
      if (!best || cost < bestCost) {
        best = &key;
        bestCost = cost;
        bestServes = serves;
      }
    }
    if (!best) break;  // a form shorter than two bytes: none is built
    for (const auto& h : holders[*best]) served[h.first] = true;
    taken.push_back(*best);
    left -= bestServes;
  }
  // A pair all of whose forms another taken pair serves too is not needed: the most costly
  // such pairs go first.
  std::sort(taken.begin(), taken.end(), [&](const PairKey& a, const PairKey& b) { return share[a] > share[b]; });
  for (size_t t = 0; t < taken.size();) {
    bool needed = false;
    for (const auto& h : holders[taken[t]]) {
      bool elsewhere = false;
      for (size_t u = 0; u < taken.size() && !elsewhere; ++u) {
        if (u == t) continue;
        for (const auto& g : holders[taken[u]]) elsewhere = elsewhere || g.first == h.first;
      }
      needed = needed || !elsewhere;
    }
    if (needed) ++t;
    else taken.erase(taken.begin() + static_cast<std::ptrdiff_t>(t));
  }
  std::vector<size_t> at(forms.size(), 0);
  std::vector<double> atShare(forms.size(), 0);
  std::vector<bool> set(forms.size(), false);
  for (const PairKey& key : taken) {
    for (const auto& [k, i] : holders[key]) {
      if (!set[k] || share[key] < atShare[k]) {
        at[k] = i;
        atShare[k] = share[key];
        set[k] = true;
      }
    }
  }
  return at;
}
}  // namespace

std::shared_ptr<const Utf8Candidates> Utf8Candidates::Build(const SearchOptions& o,
                                                            const std::vector<std::string>& prepared,
                                                            bool everyLine) {
  if (everyLine || o.Mode != SearchMode::Normal) return nullptr;
  const uint16_t* table = Cp932PackedTable();
  const std::string geta = Cp932Of(kCp932Geta);
  // The folded form of every BMP character that CP932 holds.
  std::vector<std::string> folded(0x10000);
  std::vector<bool> held(0x10000, false);
  for (unsigned c = 1; c < 0x10000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    if (table[c] == kCp932Geta && c != 0x3013) continue;  // becomes "〓" only
    held[c] = true;
    folded[c] = PrepareLine(Cp932Of(table[c]), o);
  }
  // First and last characters of every folded form, for pairs that span two raw characters.
  std::vector<std::string> firstOf(0x10000), lastOf(0x10000);
  bool noEmptyFold = true;
  for (unsigned c = 1; c < 0x10000; ++c) {
    if (!held[c]) continue;
    bool whole = true;
    const std::vector<std::string> chars = Characters(folded[c], whole);
    if (chars.empty()) {
      noEmptyFold = false;
      continue;
    }
    firstOf[c] = chars.front();
    lastOf[c] = chars.back();
  }
  // Adjacent characters of a keyword stay adjacent in the folded line only when nothing
  // folds away between them.
  const bool pairs = !o.Sp && noEmptyFold;

  auto result = std::make_shared<Utf8Candidates>();
  std::vector<std::string> literals;  // lower-case ASCII, matched without regard to case
  // Lower-case ASCII beside other forms, its letters matched in either case.
  std::vector<std::string> mixed;
  for (const std::string& keyword : prepared) {
    // Keywords that can never match a line add nothing (as for the prefilter).
    if (keyword.empty() || keyword.find_first_of("\r\x1a") != std::string::npos) continue;
    bool whole = true;
    const std::vector<std::string> chars = Characters(keyword, whole);
    if (!whole) return nullptr;
    // The set of forms that turns up least, none of them ASCII alone: the forms of one
    // character, or of two adjacent ones.
    std::vector<std::string> best;
    double bestScore = 0;
    auto consider = [&](std::vector<std::string>&& forms, double score) {
      if (forms.empty()) return;
      for (const std::string& f : forms)
        if (static_cast<unsigned char>(f[0]) < 0x80 && f.size() == 1) return;
      if (best.empty() || score < bestScore) {
        best = std::move(forms);
        bestScore = score;
      }
    };
    for (size_t i = 0; i < chars.size(); ++i) {
      const std::string& ch = chars[i];
      if (ch == geta) continue;
      std::vector<std::string> forms;
      double score = 0;
      for (unsigned c = 1; c < 0x10000; ++c) {
        if (!held[c] || MbcsPos(ch, folded[c]) <= 0) continue;
        forms.push_back(Utf8Of(c));
        score += Commonness(c) * (c < 0x80 ? 64.0 : 1.0);
      }
      consider(std::move(forms), score);
      if (!pairs || i + 1 == chars.size() || chars[i + 1] == geta) continue;
      // Two adjacent characters: from one raw character, or the end of one and the start of
      // the next.
      const std::string both = ch + chars[i + 1];
      std::vector<unsigned> ends, starts;
      std::vector<std::string> pairForms;
      double pairScore = 0;
      for (unsigned c = 1; c < 0x10000; ++c) {
        if (!held[c]) continue;
        if (MbcsPos(both, folded[c]) > 0) {
          pairForms.push_back(Utf8Of(c));
          pairScore += Commonness(c);
        }
        if (lastOf[c] == ch) ends.push_back(c);
        if (firstOf[c] == chars[i + 1]) starts.push_back(c);
      }
      if (ends.size() * starts.size() > 64) continue;
      bool asciiPair = false;
      for (unsigned e : ends)
        for (unsigned t : starts) {
          if (e < 0x80 && t < 0x80) asciiPair = true;
          pairForms.push_back(Utf8Of(e) + Utf8Of(t));
          // A pair turns up far less often than either of its characters.
          pairScore += Commonness(e) * Commonness(t) / 512.0;
        }
      if (!asciiPair) consider(std::move(pairForms), pairScore);
    }
    if (!best.empty()) {
      result->forms_.insert(result->forms_.end(), best.begin(), best.end());
      continue;
    }
    // Every character has an ASCII form: a line that matches holds either the keyword in
    // ASCII (in either case), or one of the other forms of one of its characters.
    if (o.Sp || chars.size() < 2) return nullptr;
    std::string lower;
    std::vector<std::vector<std::string>> wide(chars.size());  // each character's other forms
    bool single = pairs;  // every other form folds to its character alone
    for (size_t i = 0; i < chars.size(); ++i) {
      const std::string& ch = chars[i];
      const auto a = static_cast<unsigned char>(ch[0]);
      if (ch.size() != 1 || a >= 0x80) return nullptr;
      const unsigned other = a >= 'a' && a <= 'z' ? a - 32 : a >= 'A' && a <= 'Z' ? a + 32 : a;
      for (unsigned c = 1; c < 0x10000; ++c) {
        if (!held[c] || MbcsPos(ch, folded[c]) <= 0) continue;
        if (c >= 0x80) {
          wide[i].push_back(Utf8Of(c));
          single = single && folded[c] == ch;
        } else if (c != a && c != other) {
          return nullptr;
        }
      }
      lower += static_cast<char>(a >= 'A' && a <= 'Z' ? a + 32 : a);
    }
    literals.push_back(lower);
    if (!single) {
      for (const std::vector<std::string>& w : wide) result->forms_.insert(result->forms_.end(), w.begin(), w.end());
      continue;
    }
    // Where the keyword is not all ASCII, its first other form stands right after the ASCII
    // form of the character before it, and right before any form of the next one. Such a
    // form is far rarer than the other form alone (full-width letters are common in text).
    for (size_t i = 0; i < chars.size(); ++i) {
      const std::string before = i > 0 ? lower.substr(i - 1, 1) : std::string();
      std::vector<std::string> after;
      if (i + 1 < chars.size()) {
        after = wide[i + 1];
        after.push_back(lower.substr(i + 1, 1));
      } else {
        after.emplace_back();
      }
      for (const std::string& w : wide[i])
        for (const std::string& next : after) mixed.push_back(before + w + next);
    }
  }
  std::sort(result->forms_.begin(), result->forms_.end());
  result->forms_.erase(std::unique(result->forms_.begin(), result->forms_.end()), result->forms_.end());
  std::vector<std::pair<std::string, bool>> scanned;  // every form, and whether it is caseless
  for (const std::string& f : result->forms_) scanned.emplace_back(f, false);
  result->forms_.clear();
  std::sort(mixed.begin(), mixed.end());
  mixed.erase(std::unique(mixed.begin(), mixed.end()), mixed.end());
  for (const std::string& m : mixed) scanned.emplace_back(m, true);
  for (const std::string& l : literals) scanned.emplace_back(l, true);
  const std::vector<size_t> at = ChoosePairs(scanned);
  for (size_t k = 0; k < scanned.size(); ++k) {
    result->forms_.push_back(scanned[k].first);
    result->AddScan(scanned[k].first, at[k], scanned[k].second);
  }
  result->MergeNeighbours();
  return result;
}

#if defined(__SSE2__)
namespace {
// Where v0 and v1 (the bytes one after) hold the pair, its masks' bits set first.
__attribute__((target("avx2"), always_inline)) inline __m256i PairAvx2(__m256i v0, __m256i v1, __m256i f,
                                                                      __m256i fm, __m256i s, __m256i sm) {
  return _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(v0, fm), f),
                          _mm256_cmpeq_epi8(_mm256_or_si256(v1, sm), s));
}

// The AVX2 part of Find: whole 32-byte blocks from i on; returns where it stopped, with *best
// lowered to the first verified form found (once no later block can hold an earlier one).
template <typename Verify>
__attribute__((target("avx2,bmi"))) size_t FindBlocksAvx2(const char* data, size_t size, size_t i,
                                                          const unsigned char* firsts,
                                                          const unsigned char* seconds,
                                                          const unsigned char* firstMasks,
                                                          const unsigned char* secondMasks, size_t forms,
                                                          size_t maxAt, const size_t& best,
                                                          Verify&& verify) {
  // The pairs' bytes and masks set once; a block is looked at pair by pair only when some
  // pair is in it (rarely).
  if (forms == 0) return i;
  constexpr size_t kHeld = 16;
  __m256i f[kHeld], fm[kHeld], s[kHeld], sm[kHeld];
  const size_t held = std::min(forms, kHeld);
  for (size_t k = 0; k < held; ++k) {
    f[k] = _mm256_set1_epi8(static_cast<char>(firsts[k]));
    fm[k] = _mm256_set1_epi8(static_cast<char>(firstMasks[k]));
    s[k] = _mm256_set1_epi8(static_cast<char>(seconds[k]));
    sm[k] = _mm256_set1_epi8(static_cast<char>(secondMasks[k]));
  }
  auto pairIn = [&](__m256i v0, __m256i v1, size_t k) __attribute__((target("avx2"))) {
    if (k < kHeld) return PairAvx2(v0, v1, f[k], fm[k], s[k], sm[k]);
    return PairAvx2(v0, v1, _mm256_set1_epi8(static_cast<char>(firsts[k])),
                    _mm256_set1_epi8(static_cast<char>(firstMasks[k])),
                    _mm256_set1_epi8(static_cast<char>(seconds[k])),
                    _mm256_set1_epi8(static_cast<char>(secondMasks[k])));
  };
  for (; i + 33 <= size; i += 32) {
    const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
    const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 1));
    __m256i any = pairIn(v0, v1, 0);
    for (size_t k = 1; k < forms; ++k) any = _mm256_or_si256(any, pairIn(v0, v1, k));
    if (_mm256_testz_si256(any, any)) continue;
    for (size_t k = 0; k < forms; ++k) {
      unsigned m = static_cast<unsigned>(_mm256_movemask_epi8(pairIn(v0, v1, k)));
      while (m != 0) {
        verify(i + static_cast<size_t>(__builtin_ctz(m)), k);
        m &= m - 1;
      }
    }
    if (best < size && best + maxAt < i + 32) return i + 32;
  }
  return i;
}

#define ZK_AVX512 __attribute__((target("avx512f,avx512bw,bmi")))

// Bytes [p, p + n) as a vector, zero past n; nothing past n is read.
ZK_AVX512 inline __m512i LoadUpTo512(const char* p, size_t n) {
  return _mm512_maskz_loadu_epi8(n >= 64 ? ~__mmask64{0} : (__mmask64{1} << n) - 1, p);
}

constexpr size_t kMaxPairs512 = 16;

// The AVX-512 scan from i to the end, 64 positions a round, the last ones with masked loads,
// for N pairs (0: any number up to kMaxPairs512), Masked when some pair has a mask: returns
// size, or where it stopped once *best is a verified form no later round can undercut.
template <size_t N, bool Masked, typename Verify>
ZK_AVX512 size_t FindAvx512(const char* data, size_t size, size_t i, const unsigned char* firsts,
                            const unsigned char* seconds, const unsigned char* firstMasks,
                            const unsigned char* secondMasks, size_t forms, size_t maxAt, const size_t& best,
                            Verify&& verify) {
  constexpr size_t kHeld = N ? N : kMaxPairs512;
  __m512i f[kHeld], fm[kHeld], s[kHeld], sm[kHeld];
  const size_t n = N ? N : forms;
  for (size_t k = 0; k < n; ++k) {
    f[k] = _mm512_set1_epi8(static_cast<char>(firsts[k]));
    fm[k] = _mm512_set1_epi8(static_cast<char>(firstMasks[k]));
    s[k] = _mm512_set1_epi8(static_cast<char>(seconds[k]));
    sm[k] = _mm512_set1_epi8(static_cast<char>(secondMasks[k]));
  }
  // Where pair k stands among the 64 positions of v0 (v1: the bytes one after).
  auto pair = [&](__m512i v0, __m512i v1, size_t k)
                  __attribute__((target("avx512f,avx512bw"), always_inline)) {
    if constexpr (!Masked) return _mm512_mask_cmpeq_epi8_mask(_mm512_cmpeq_epi8_mask(v0, f[k]), v1, s[k]);
    return _mm512_mask_cmpeq_epi8_mask(_mm512_cmpeq_epi8_mask(_mm512_or_si512(v0, fm[k]), f[k]),
                                       _mm512_or_si512(v1, sm[k]), s[k]);
  };
  // The round is looked at pair by pair only when some pair is in it (rarely).
  auto round = [&](__m512i v0, __m512i v1, __mmask64 valid)
                   __attribute__((target("avx512f,avx512bw,bmi"), always_inline)) {
    __mmask64 any = 0;
    for (size_t k = 0; k < n; ++k) any |= pair(v0, v1, k);
    if ((any & valid) == 0) return false;
    for (size_t k = 0; k < n; ++k)
      for (unsigned long long m = pair(v0, v1, k) & valid; m != 0; m &= m - 1)
        verify(i + static_cast<size_t>(__builtin_ctzll(m)), k);
    return true;
  };
  for (; i + 65 <= size; i += 64) {
    if (!round(_mm512_loadu_si512(data + i), _mm512_loadu_si512(data + i + 1), ~__mmask64{0})) continue;
    if (best < size && best + maxAt < i + 64) return i + 64;
  }
  // The last 2 to 64 bytes: a pair can start at all but the last of them.
  if (i + 1 < size) {
    const size_t avail = size - i;
    round(LoadUpTo512(data + i, avail), LoadUpTo512(data + i + 1, avail - 1), (__mmask64{1} << (avail - 1)) - 1);
  }
  return size;
}

#undef ZK_AVX512
}  // namespace
#endif

void Utf8Candidates::MergeNeighbours() {
  auto oneBit = [](unsigned x) { return x != 0 && (x & (x - 1)) == 0; };
  std::vector<bool> merged(firsts_.size(), false);
  for (size_t j = 0; j < firsts_.size(); ++j) {
    if (merged[j]) continue;
    for (size_t l = j + 1; l < firsts_.size(); ++l) {
      if (merged[l] || firstMasks_[l] != firstMasks_[j] || secondMasks_[l] != secondMasks_[j]) continue;
      const unsigned df = firsts_[j] ^ firsts_[l], ds = seconds_[j] ^ seconds_[l];
      if (!(oneBit(df) || df == 0) || !(oneBit(ds) || ds == 0)) continue;
      // Merged, the pair also takes the two byte pairs that mix the two: only when they are
      // rarer than a pair's scan costs.
      const PairKey one{firsts_[j], seconds_[j], firstMasks_[j], secondMasks_[j]};
      const PairKey other{firsts_[l], seconds_[l], firstMasks_[l], secondMasks_[l]};
      const PairKey both{static_cast<unsigned char>(firsts_[j] | df), static_cast<unsigned char>(seconds_[j] | ds),
                         static_cast<unsigned char>(firstMasks_[j] | df),
                         static_cast<unsigned char>(secondMasks_[j] | ds)};
      if (PairShare(both) - PairShare(one) - PairShare(other) > kPairScanCost) continue;
      firstMasks_[j] = static_cast<unsigned char>(firstMasks_[j] | df);
      secondMasks_[j] = static_cast<unsigned char>(secondMasks_[j] | ds);
      firsts_[j] = static_cast<unsigned char>(firsts_[j] | df);
      seconds_[j] = static_cast<unsigned char>(seconds_[j] | ds);
      scanForms_[j].insert(scanForms_[j].end(), scanForms_[l].begin(), scanForms_[l].end());
      scanForms_[l].clear();
      merged[j] = merged[l] = true;
      break;
    }
  }
  size_t kept = 0;
  for (size_t j = 0; j < firsts_.size(); ++j) {
    if (scanForms_[j].empty()) continue;
    if (kept == j) {
      ++kept;
      continue;
    }
    firsts_[kept] = firsts_[j];
    seconds_[kept] = seconds_[j];
    firstMasks_[kept] = firstMasks_[j];
    secondMasks_[kept] = secondMasks_[j];
    scanForms_[kept] = std::move(scanForms_[j]);
    ++kept;
  }
  firsts_.resize(kept);
  seconds_.resize(kept);
  firstMasks_.resize(kept);
  secondMasks_.resize(kept);
  scanForms_.resize(kept);
}

void Utf8Candidates::AddScan(const std::string& form, size_t at, bool caseless) {
  auto letter = [caseless](char c) { return caseless && c >= 'a' && c <= 'z'; };
  const size_t k = formAt_.size();
  formAt_.push_back(at);
  formCaseless_.push_back(caseless);
  // Laid out as the text's bytes are when loaded into a word (in either byte order).
  unsigned char word[8] = {}, fold[8] = {}, keep[8] = {};
  for (size_t i = 0; i < std::min<size_t>(form.size(), 8); ++i) {
    word[i] = static_cast<unsigned char>(form[i]);
    keep[i] = 0xFF;
    fold[i] = letter(form[i]) ? 0x20 : 0;
  }
  FormHead head;
  std::memcpy(&head.word, word, 8);
  std::memcpy(&head.fold, fold, 8);
  std::memcpy(&head.keep, keep, 8);
  heads_.push_back(head);
  maxAt_ = std::max(maxAt_, at);
  const auto first = static_cast<unsigned char>(form[at]);
  const auto second = static_cast<unsigned char>(form[at + 1]);
  // A letter's case bit is set before the compare.
  const unsigned char firstMask = letter(form[at]) ? 0x20 : 0;
  const unsigned char secondMask = letter(form[at + 1]) ? 0x20 : 0;
  for (size_t j = 0; j < firsts_.size(); ++j) {
    if (firsts_[j] == first && seconds_[j] == second && firstMasks_[j] == firstMask &&
        secondMasks_[j] == secondMask) {
      scanForms_[j].push_back(k);
      return;
    }
  }
  firsts_.push_back(first);
  seconds_.push_back(second);
  firstMasks_.push_back(firstMask);
  secondMasks_.push_back(secondMask);
  scanForms_.push_back({k});
}

size_t Utf8Candidates::Find(const char* data, size_t size, size_t from) const {
  size_t best = size;
  auto same = [](const char* text, const std::string& form, bool caseless) {
    if (!caseless) return std::memcmp(text, form.data(), form.size()) == 0;
    for (size_t i = 0; i < form.size(); ++i) {
      const char c = text[i];
      if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c) != form[i]) return false;
    }
    return true;
  };
  auto verify = [&](size_t pairAt, size_t j) {
    for (size_t k : scanForms_[j]) {
      if (pairAt < from + formAt_[k]) continue;
      const size_t start = pairAt - formAt_[k];
      const std::string& f = forms_[k];
      if (start + f.size() > size || start >= best) continue;
      // Most hits of a pair hold none of its forms: told by one word.
      if (start + 8 <= size) {
        uint64_t w;
        std::memcpy(&w, data + start, 8);
        const FormHead& h = heads_[k];
        if (((w | h.fold) & h.keep) != h.word) continue;
        if (f.size() <= 8) {
          best = start;
          continue;
        }
      }
      if (same(data + start, f, formCaseless_[k])) best = start;
    }
  };
  size_t i = from;
#if defined(__SSE2__)
  const bool avx2 = MaxCpuLevel() >= CpuLevel::Avx2;
  const bool avx512 = MaxCpuLevel() >= CpuLevel::Avx512;
  if (avx512 && firsts_.size() <= kMaxPairs512) {
    // Registers for the common counts of pairs; no masks to apply for most keywords beyond
    // ASCII.
    const bool masked = std::any_of(firstMasks_.begin(), firstMasks_.end(), [](unsigned char m) { return m != 0; }) ||
                        std::any_of(secondMasks_.begin(), secondMasks_.end(), [](unsigned char m) { return m != 0; });
    auto scan = [&](auto count) {
      constexpr size_t kCount = decltype(count)::value;
      if (masked)
        FindAvx512<kCount, true>(data, size, i, firsts_.data(), seconds_.data(), firstMasks_.data(),
                                 secondMasks_.data(), firsts_.size(), maxAt_, best, verify);
      else
        FindAvx512<kCount, false>(data, size, i, firsts_.data(), seconds_.data(), firstMasks_.data(),
                                  secondMasks_.data(), firsts_.size(), maxAt_, best, verify);
    };
    switch (firsts_.size()) {
      case 0: return size;
      case 1: scan(std::integral_constant<size_t, 1>{}); break;
      case 2: scan(std::integral_constant<size_t, 2>{}); break;
      case 3: scan(std::integral_constant<size_t, 3>{}); break;
      case 4: scan(std::integral_constant<size_t, 4>{}); break;
      case 5: scan(std::integral_constant<size_t, 5>{}); break;
      case 6: scan(std::integral_constant<size_t, 6>{}); break;
      default: scan(std::integral_constant<size_t, 0>{}); break;
    }
    return best;
  }
  if (avx2) {
    i = FindBlocksAvx2(data, size, i, firsts_.data(), seconds_.data(), firstMasks_.data(),
                       secondMasks_.data(), firsts_.size(), maxAt_, best, verify);
    if (best < size && best + maxAt_ < i) return best;
  }
  for (; i + 17 <= size; i += 16) {
    const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 1));
    for (size_t k = 0; k < firsts_.size(); ++k) {
      unsigned m = static_cast<unsigned>(_mm_movemask_epi8(
          _mm_and_si128(
              _mm_cmpeq_epi8(_mm_or_si128(v0, _mm_set1_epi8(static_cast<char>(firstMasks_[k]))),
                             _mm_set1_epi8(static_cast<char>(firsts_[k]))),
              _mm_cmpeq_epi8(_mm_or_si128(v1, _mm_set1_epi8(static_cast<char>(secondMasks_[k]))),
                             _mm_set1_epi8(static_cast<char>(seconds_[k]))))));
      while (m != 0) {
        verify(i + static_cast<size_t>(__builtin_ctz(m)), k);
        m &= m - 1;
      }
    }
    // A later block cannot hold a form that starts before i + 16 - maxAt_.
    if (best < size && best + maxAt_ < i + 16) return best;
  }
#endif
  for (; i + 1 < size; ++i) {
    for (size_t k = 0; k < firsts_.size(); ++k)
      if ((static_cast<unsigned char>(data[i]) | firstMasks_[k]) == firsts_[k] &&
          (static_cast<unsigned char>(data[i + 1]) | secondMasks_[k]) == seconds_[k])
        verify(i, k);
  }
  return best;
}

}  // namespace zk
