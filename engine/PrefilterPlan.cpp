// Planning of the prefilter: which raw bytes, at which offsets, can start a match of the
// prepared keywords, chosen by how rare they are in CP932 office text, and the tables the
// scans read.
#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>

#include "engine/PrefilterInternal.h"

namespace zk {

using namespace prefilter_detail;

namespace {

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

// The character at s[i], i moved past it; false at the end of s or at a lead byte standing
// last, which is not one.
bool NextCharacter(std::string_view s, size_t& i, CharKey& key) {
  if (i >= s.size()) return false;
  const auto c = static_cast<unsigned char>(s[i]);
  if (!IsLeadByte(c)) {
    key = c;
    ++i;
    return true;
  }
  if (i + 1 >= s.size()) return false;
  key = c * 256u + static_cast<unsigned char>(s[i + 1]);
  i += 2;
  return true;
}

// The complete characters of s with their byte offsets.
std::vector<std::pair<CharKey, size_t>> Characters(std::string_view s) {
  std::vector<std::pair<CharKey, size_t>> chars;
  CharKey key;
  for (size_t i = 0, at = 0; NextCharacter(s, i, key); at = i) chars.push_back({key, at});
  return chars;
}

// For the characters of interest: the raw characters whose folded form contains the
// character (anywhere), starts with it, or ends with it; and which characters occur other
// than first in some folded form (a pair ending in one of those may come from one raw
// character, so it cannot be split into two).
struct RawForms {
  std::map<CharKey, std::vector<std::string>> contains, starts, ends;
  std::set<CharKey> notFirst;
  bool removes = false;  // some raw character folds to nothing
};

// The folded form of every raw CP932 character a line can hold, for one combination of the
// folding options, worked out once with the real folding functions: one entry per character
// of the one-byte characters and of the rows of two-byte characters that fold, and for the
// other rows only the mark that each of their characters stays as it is.
struct FoldEntry {
  char raw[2];
  uint8_t rawLen;
  uint8_t count;  // characters in the folded form (0 when it was removed)
  CharKey chars[2];
};
struct FoldTable {
  std::vector<FoldEntry> entries;
  std::bitset<256> unchangedRow;  // by lead byte
};

FoldTable MakeFoldTable(const SearchOptions& o) {
  FoldTable table;
  std::string raw, folded;
  // Built before a search starts, so the characters of each fold are read in place.
  auto add = [&]() {
    PrepareLine(raw, o, folded);
    FoldEntry e{};
    e.raw[0] = raw[0];
    e.raw[1] = raw.size() > 1 ? raw[1] : 0;
    e.rawLen = static_cast<uint8_t>(raw.size());
    for (size_t i = 0; e.count < 2 && NextCharacter(folded, i, e.chars[e.count]);) ++e.count;
    table.entries.push_back(e);
  };
  // CR never stands inside a line and 0x1A ends the file, so neither is part of a character
  // that a line can hold.
  for (int b = 0; b < 256; ++b) {
    if (IsLeadByte(static_cast<unsigned char>(b)) || b == 0x0D || b == 0x1A) continue;
    raw.assign(1, static_cast<char>(b));
    add();
  }
  // A row folded in one piece comes back unchanged only if each of its characters does (a
  // character's fold is never longer than the character); the others are folded character
  // by character.
  std::string row;
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (!IsLeadByte(static_cast<unsigned char>(lead))) continue;
    row.clear();
    for (int trail = 0; trail < 256; ++trail) {
      if (trail == 0x0D || trail == 0x1A) continue;
      row += static_cast<char>(lead);
      row += static_cast<char>(trail);
    }
    PrepareLine(row, o, folded);
    if (folded == row) {
      table.unchangedRow.set(static_cast<size_t>(lead));
      continue;
    }
    for (size_t i = 0; i < row.size(); i += 2) {
      raw.assign(row, i, 2);
      add();
    }
  }
  return table;
}

const FoldTable& FoldTableFor(const SearchOptions& o) {
  static std::once_flag once[8];
  static FoldTable tables[8];
  const int index = (o.UL ? 1 : 0) | (o.ZH ? 2 : 0) | (o.Sp ? 4 : 0);
  std::call_once(once[index], [&] { tables[index] = MakeFoldTable(o); });
  return tables[index];
}

RawForms CollectRawForms(const SearchOptions& o, const std::set<CharKey>& wantedSet) {
  RawForms forms;
  std::bitset<65536> wanted;
  for (CharKey c : wantedSet) wanted.set(c);
  const FoldTable& table = FoldTableFor(o);
  auto addForm = [&](CharKey c, const std::string& raw, bool first, bool last) {
    auto& list = forms.contains[c];
    if (list.empty() || list.back() != raw) list.push_back(raw);
    if (first) forms.starts[c].push_back(raw);
    if (last) forms.ends[c].push_back(raw);
  };
  for (const FoldEntry& e : table.entries) {
    if (e.count == 0) forms.removes = true;
    for (size_t i = 0; i < e.count; ++i) {
      const CharKey c = e.chars[i];
      if (i > 0) forms.notFirst.insert(c);
      if (!wanted.test(c)) continue;
      addForm(c, std::string(e.raw, e.rawLen), i == 0, i + 1 == e.count);
    }
  }
  // A character of an unchanged row is its own only form there.
  for (CharKey c : wantedSet) {
    const unsigned lead = c >> 8, trail = c & 0xFF;
    if (c > 0xFF && table.unchangedRow.test(lead) && trail != 0x0D && trail != 0x1A) {
      addForm(c, std::string{static_cast<char>(lead), static_cast<char>(trail)}, true, true);
    }
  }
  return forms;
}

Condition MakeCondition(uint8_t offset, const std::set<unsigned char>& bytes) {
  Condition c;
  c.offset = offset;
  for (unsigned char b : bytes) c.bytes[c.count++] = b;
  return c;
}

double ConditionShare(const Condition& c) {
  double f = 0;
  for (int i = 0; i < c.count; ++i) f += ByteFrequency(c.bytes[i]);
  return std::min(f, 1.0);
}

double Score(const std::vector<Alternative>& alts) {
  double s = 0;
  for (const auto& a : alts) {
    double p = 1;
    for (const auto& c : a.conditions) p *= ConditionShare(c);
    for (const auto& c : a.before) p *= ConditionShare(c);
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
  std::vector<Condition> conditions;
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

// Rough share of the characters of lead byte `lead` that have trail byte `trail`: kana and
// punctuation fill few rows, so each of their characters is common, and the full-width
// letters in the hiragana row are rare.
double TrailShare(unsigned char lead, unsigned char trail) {
  if (lead == 0x81) return trail <= 0x7E ? 1.0 / 40 : 1.0 / 200;     // punctuation, the long vowel mark
  if (lead == 0x82) return trail >= 0x9F ? 0.9 / 83 : 0.1 / 62;      // hiragana; full-width letters, digits
  if (lead == 0x83) return trail <= 0x96 ? 1.0 / 86 : 1.0 / 400;     // katakana; Greek
  return 1.0 / 188;                                                  // kanji and the rest
}

// How often the bytes x and y stand side by side: as one character (lead and trail), or
// as the last byte of one character and the first of the next, which follow each other
// about as often as chance has it.
double PairShare(const Condition& x, const Condition& y, bool oneCharacter) {
  if (!oneCharacter) return ConditionShare(x) * ConditionShare(y);
  double f = 0;
  for (int i = 0; i < x.count; ++i) {
    for (int j = 0; j < y.count; ++j) f += ByteFrequency(x.bytes[i]) * TrailShare(x.bytes[i], y.bytes[j]);
  }
  return f;
}

// Alternatives for "one of the raw forms first at the candidate position", and, when
// second is given, "directly followed by one of the raw forms second", and, when third is
// given too, "and then by one of the raw forms third" (checked only where the rest holds).
//
// The vector scan tests the first two offsets on every round and the rest only where those
// hold, so for a pair of characters the candidate position is put where those two bytes are
// rarest together: the start of the first form (its lead and trail), or the seam, its last
// byte and the first of the second form. A katakana lead and trail are a common character;
// its trail followed by the next lead is rarer. From the seam, the lead of the first form
// lies before the candidate position and is checked only in the verification.
std::vector<Alternative> FormAlternatives(const std::vector<std::string>& first,
                                          const std::vector<std::string>* second,
                                          const std::vector<std::string>* third = nullptr) {
  std::vector<Alternative> alts;
  const auto groupsA = Groups(first);
  if (!second) {
    for (const auto& g : groupsA) alts.push_back({g.conditions, {}, {}, {}});
    return alts;
  }
  const auto groupsB = Groups(*second);
  // A third character with many forms would make the check cost more than the folding it
  // spares.
  auto groupsC = third ? Groups(*third) : std::vector<FormGroup>{};
  if (groupsC.size() > 8) groupsC.clear();
  for (const auto& a : groupsA) {
    // All the pairs from one group of first forms share its lead and trail: they move to
    // the seam together, or the pair they would leave still has to be tested.
    uint8_t anchor = 0;
    if (a.width == 2) {
      double seam = 0;
      for (const auto& b : groupsB) seam += PairShare(a.conditions[1], b.conditions[0], false);
      if (seam < PairShare(a.conditions[0], a.conditions[1], true)) anchor = 1;
    }
    for (const auto& b : groupsB) {
      std::vector<Condition> form = a.conditions;
      for (auto c : b.conditions) {
        c.offset = static_cast<uint8_t>(c.offset + a.width);
        form.push_back(c);
      }
      Alternative alt;
      alt.anchor = anchor;
      for (auto c : form) {
        if (c.offset < alt.anchor) {
          c.offset = static_cast<uint8_t>(alt.anchor - c.offset);
          alt.before.push_back(c);
          continue;
        }
        c.offset = static_cast<uint8_t>(c.offset - alt.anchor);
        // Beyond the window the vector loop does not look; leaving a condition out only
        // lets more candidates through.
        if (c.offset < kWindow) alt.conditions.push_back(c);
      }
      for (const auto& g : groupsC) {
        std::vector<Condition> list = g.conditions;
        for (auto& c : list) c.offset = static_cast<uint8_t>(c.offset + a.width + b.width - alt.anchor);
        alt.follow.push_back(std::move(list));
      }
      alts.push_back(std::move(alt));
    }
  }
  return alts;
}

// A raw keyword, searched as it stands: the window of up to four bytes whose values are
// rarest together, then the whole keyword around it.
Alternative LiteralAlternative(const std::string& k) {
  Alternative a;
  a.literal = k;
  const size_t width = std::min<size_t>(k.size(), kWindow);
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

}  // namespace

Prefilter Prefilter::Build(const SearchOptions& o, const std::vector<std::string>& prepared) {
  Prefilter pf;
  auto tables = std::make_shared<Tables>();
  pf.tables_ = tables;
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
      if (seen.insert(*k).second) tables->alternatives.push_back(LiteralAlternative(*k));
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
        // The character after the pair comes from the next raw character too, when it is
        // always the first of its fold and nothing can stand removed between them.
        std::vector<std::string> after;
        const bool third = j + 2 < chars.size() && !forms.notFirst.count(chars[j + 2].first) && !forms.removes;
        if (third) after = formsOf(forms.starts, chars[j + 2].first);
        auto pair = FormAlternatives(formsOf(forms.ends, chars[j].first), &next,
                                     third && !after.empty() ? &after : nullptr);
        s = Score(pair);
        if (s < bestScore) {
          bestScore = s;
          best = std::move(pair);
        }
      }
      // No alternatives at all means some character of the keyword is the fold of no raw
      // text: the keyword can never match.
      for (auto& a : best) {
        std::string key(1, static_cast<char>(a.anchor));
        std::vector<const std::vector<Condition>*> lists = {&a.before, &a.conditions};
        for (const auto& list : a.follow) lists.push_back(&list);
        for (const auto* list : lists) {
          for (const auto& c : *list) {
            key += static_cast<char>(c.offset);
            key.append(reinterpret_cast<const char*>(c.bytes), c.count);
            key += '|';
          }
          key += '/';
        }
        if (seen.insert(key).second) tables->alternatives.push_back(std::move(a));
      }
    }
  }
  for (const auto& a : tables->alternatives) {
    for (const auto& c : a.conditions) {
      tables->span = std::max<size_t>(tables->span, c.offset + 1u);
      tables->flat.conds.push_back({c.offset, c.count, static_cast<uint32_t>(tables->flat.bytes.size())});
      tables->flat.bytes.insert(tables->flat.bytes.end(), c.bytes, c.bytes + c.count);
    }
    tables->flat.altEnd.push_back(static_cast<uint32_t>(tables->flat.conds.size()));
  }
  // A single raw keyword of two bytes or more gets the cheaper two-byte compare loop.
  if (pf.literal_ && tables->alternatives.size() == 1 && tables->alternatives[0].literal.size() >= 2 &&
      tables->alternatives[0].literal.size() <= 4096) {
    const std::string& k = tables->alternatives[0].literal;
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
    tables->pair = {true, static_cast<uint8_t>(std::min(order[0], second)), static_cast<uint8_t>(std::max(order[0], second)),
                static_cast<unsigned char>(k[std::min(order[0], second)]),
                static_cast<unsigned char>(k[std::max(order[0], second)])};
  }
  Nibbles& nb = tables->nibbles;
  nb.width = tables->span;
  {
    std::set<unsigned char> allowed[2];
    bool every = !tables->alternatives.empty();
    for (const auto& a : tables->alternatives) {
      bool held[2] = {false, false};
      for (const auto& c : a.conditions) {
        if (c.offset > 1) continue;
        held[c.offset] = true;
        allowed[c.offset].insert(c.bytes, c.bytes + c.count);
      }
      every = every && held[0] && held[1];
    }
    nb.compare = every && allowed[0].size() <= 2 && allowed[1].size() <= 2;
    for (int k = 0; k < 2 && nb.compare; ++k) {
      nb.first[k][0] = *allowed[k].begin();
      nb.first[k][1] = *allowed[k].rbegin();
    }
  }
  // One bucket per alternative, as long as there are bits for them. A condition that the
  // masks cannot hold exactly (64 84: their nibbles admit 63 and 83 as well) is split by high
  // nibble over spare bits while any are left, first in the offsets every round tests: each
  // piece is then exact, and together they admit what the condition does.
  struct Entry {
    uint32_t alternative;
    std::vector<Condition> conditions;
  };
  std::vector<Entry> entries;
  for (size_t i = 0; i < tables->alternatives.size(); ++i) {
    entries.push_back({static_cast<uint32_t>(i), tables->alternatives[i].conditions});
  }
  auto inexact = [](const Condition& c) {
    std::set<unsigned char> los, his;
    for (int j = 0; j < c.count; ++j) {
      los.insert(c.bytes[j] & 15);
      his.insert(c.bytes[j] >> 4);
    }
    return los.size() * his.size() > static_cast<size_t>(c.count) ? his.size() : size_t{0};
  };
  for (size_t pass = 0; pass < 2 && entries.size() < 8; ++pass) {
    for (size_t e = 0; e < entries.size() && entries.size() < 8; ++e) {
      for (size_t ci = 0; ci < entries[e].conditions.size(); ++ci) {
        const Condition c = entries[e].conditions[ci];
        if ((c.offset < kFirstPass) != (pass == 0)) continue;
        const size_t pieces = inexact(c);
        if (pieces == 0 || entries.size() + pieces - 1 > 8) continue;
        std::map<unsigned char, std::set<unsigned char>> byHigh;
        for (int j = 0; j < c.count; ++j) byHigh[c.bytes[j] >> 4].insert(c.bytes[j]);
        const Entry whole = entries[e];
        bool first = true;
        for (const auto& [high, bytes] : byHigh) {
          Entry piece = whole;
          piece.conditions[ci] = MakeCondition(c.offset, bytes);
          if (first) entries[e] = std::move(piece);
          else entries.push_back(std::move(piece));
          first = false;
        }
      }
    }
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    const unsigned char bit = static_cast<unsigned char>(1u << (i % 8));
    auto& bucket = nb.bucket[i % 8];
    if (std::find(bucket.begin(), bucket.end(), entries[i].alternative) == bucket.end()) {
      bucket.push_back(entries[i].alternative);
    }
    bool constrained[kWindow] = {};
    for (const auto& c : entries[i].conditions) {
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
  // Every 128-bit lane of a table holds the same 16 entries (vpshufb looks up per lane).
  for (size_t k = 0; k < kWindow; ++k) {
    for (size_t lane = 16; lane < 64; lane += 16) {
      std::memcpy(nb.lo[k] + lane, nb.lo[k], 16);
      std::memcpy(nb.hi[k] + lane, nb.hi[k], 16);
    }
  }
  return pf;
}

std::string Prefilter::Describe() const {
  if (!usable_) return "every line";
  std::string d;
  char buf[16];
  auto condition = [&](int offset, const Condition& c) {
    std::snprintf(buf, sizeof buf, "@%d{", offset);
    d += buf;
    for (int i = 0; i < c.count; ++i) {
      std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", c.bytes[i]);
      d += buf;
    }
    d += "}";
  };
  for (const auto& a : tables_->alternatives) {
    if (!d.empty()) d += " | ";
    for (auto c = a.before.rbegin(); c != a.before.rend(); ++c) condition(-int{c->offset}, *c);
    for (const auto& c : a.conditions) condition(c.offset, c);
    for (size_t i = 0; i < a.follow.size(); ++i) {
      d += i ? " or " : " then ";
      for (const auto& c : a.follow[i]) condition(c.offset, c);
    }
    if (!a.literal.empty()) d += "=literal";
  }
  return d.empty() ? "nothing" : d;
}

}  // namespace zk
