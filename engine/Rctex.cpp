// RCTEx: tokenizer, class strings and the sequential matcher (see Rctex.h).
#include "engine/Rctex.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>

#include "base/Cp932.h"
#include "engine/Matching.h"

namespace zk {
namespace {

constexpr std::size_t kMaxElements = 52;
constexpr std::size_t kMaxAlternatives = 10;
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

bool Lead(char c) { return IsLeadByte(static_cast<unsigned char>(c)); }
bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the character at s[i]: 2 for a lead byte that is not last, else 1.
std::size_t CharLen(std::string_view s, std::size_t i) { return (Lead(s[i]) && i + 1 < s.size()) ? 2 : 1; }

// The class string of an element; when literalMask is given, it receives one flag per byte of
// the result: 1 for bytes copied from outside brackets, 0 for class codes.
void ClassStringWalk(std::string_view e, std::string& out, std::string* literalMask) {
  auto put = [&](std::string_view code, bool literal) {
    out.append(code);
    if (literalMask) literalMask->append(code.size(), literal ? 1 : 0);
  };
  bool inside = false;
  bool full = false;
  std::size_t i = 0;
  while (i < e.size()) {
    char c = e[i];
    if (c == '[') {
      inside = true;
      full = false;
      if (i + 1 < e.size() && (e[i + 1] == ';' || e[i + 1] == '?')) {
        // A comment or skip inside the element: up to the next "]" that starts a character.
        std::size_t j = i + 2;
        while (j < e.size() && e[j] != ']') j += CharLen(e, j);
        inside = false;
        i = j + 1;
        continue;
      }
      ++i;
      continue;
    }
    if (!inside) {
      std::size_t n = CharLen(e, i);
      put(e.substr(i, n), true);
      i += n;
      continue;
    }
    if (c == ']') {
      inside = false;
      ++i;
      continue;
    }
    std::string_view half, wide;
    switch (c) {
      case 'u': half = "E"; wide = "\x82\x64"; break;
      case 'l': half = "e"; wide = "\x82\x85"; break;
      case 'n': half = "N"; wide = "\x82\x6D"; break;
      case 'm': half = "M"; wide = "\x82\x6C"; break;
      case 's': half = "S"; wide = "\x82\x72"; break;
      case 't': half = "T"; wide = "\x82\x73"; break;
      case 'r': half = wide = "\x82\x71"; break;
      case 'k': half = wide = "\x82\x6A"; break;
      default: break;
    }
    if (half.empty()) {
      if (c == '1') full = false;
      else if (c == '2') full = true;
      i += CharLen(e, i);
      continue;
    }
    std::string_view code = full ? wide : half;
    // A count: 1 to 3 digits directly after the letter and then "]".
    std::size_t digits = 0;
    while (digits < 4 && i + 1 + digits < e.size() && IsDigit(e[i + 1 + digits])) ++digits;
    if (digits >= 1 && digits <= 3 && i + 1 + digits < e.size() && e[i + 1 + digits] == ']') {
      int count = 0;
      for (std::size_t k = 0; k < digits; ++k) count = count * 10 + (e[i + 1 + k] - '0');
      for (int k = 0; k < count; ++k) put(code, false);
      i += 1 + digits;  // on the "]"
      continue;
    }
    put(code, false);
    ++i;
  }
}

// Two-byte characters of the symbol folding table other than the full-width space.
bool IsFoldedSymbol(unsigned char trail) {
  static constexpr unsigned char kTrails[] = {0x6A, 0x5B, 0x41, 0x42, 0x65, 0x8F, 0x4F, 0x69, 0x43, 0x44, 0x49, 0x68,
                                              0x94, 0x90, 0x93, 0x95, 0x66, 0x81, 0x62, 0x50, 0x7B, 0x96, 0x70, 0x6F,
                                              0x83, 0x84, 0x48, 0x51, 0x97, 0x6D, 0x47, 0x46, 0x6E, 0x5E, 0x7C};
  return std::find(std::begin(kTrails), std::end(kTrails), trail) != std::end(kTrails);
}

// The text a matcher runs over, and its class codes from each offset: a suffix of the whole
// text's class string when the offset is a character boundary, computed afresh (and kept for
// one offset) otherwise. A subject made for a suffix of another shares its parent's work; it is
// "aligned" when its start is a character boundary of the outermost text, so that searches from
// its boundaries find what the same searches over the outermost text find.
class Subject {
 public:
  explicit Subject(std::string_view text) : text_(text), aligned_(true) {}
  Subject(const Subject& parent, std::size_t base) : text_(parent.text_.substr(base)) {
    if (parent.IsBoundary(base)) {
      parent_ = &parent;
      base_ = base;
      aligned_ = parent.aligned_;
      rootOffset_ = parent.rootOffset_ + base;
    }
  }

  std::string_view Text() const { return text_; }
  bool Aligned() const { return aligned_; }
  std::size_t RootOffset() const { return rootOffset_; }

  // Valid until the next call of ClassFrom on this subject or its parent.
  std::string_view ClassFrom(std::size_t off) const {
    if (parent_) return parent_->ClassFrom(base_ + off);
    PrepareBoundaries();
    if (boundary_[off]) {
      if (!classesReady_) {
        classes_ = TextClassString(text_);
        classesReady_ = true;
      }
      return std::string_view(classes_).substr(off);
    }
    if (cachedOff_ != off) {
      cached_ = TextClassString(text_.substr(off));
      cachedOff_ = off;
    }
    return cached_;
  }

  bool IsBoundary(std::size_t off) const {
    if (parent_) return parent_->IsBoundary(base_ + off);
    PrepareBoundaries();
    return boundary_[off];
  }

 private:
  void PrepareBoundaries() const {
    if (!boundary_.empty()) return;
    boundary_.assign(text_.size() + 1, false);
    for (std::size_t i = 0; i < text_.size(); i += CharLen(text_, i)) boundary_[i] = true;
    boundary_[text_.size()] = true;
  }

  std::string_view text_;
  const Subject* parent_ = nullptr;
  std::size_t base_ = 0;
  bool aligned_ = false;
  std::size_t rootOffset_ = 0;
  mutable std::vector<bool> boundary_;
  mutable bool classesReady_ = false;
  mutable std::string classes_;
  mutable std::size_t cachedOff_ = kNone;
  mutable std::string cached_;
};

// What one search of an element found, in offsets of the outermost text: searched from
// `from`, the first match starts at `found` (kNone: nowhere). A later search of the same
// element from a boundary in [from, found] has the same answer, which keeps a chain that
// breaks again and again on a long line linear instead of quadratic.
struct SearchMemo {
  std::size_t from = kNone;
  std::size_t found = kNone;
};

// What one chain search of an alternative found: the attempts of a chain that begin with one
// element (the retries of a broken chain come back to it) started searching at `from`, and the
// attempt whose first element matched at `found` went through (failed: no attempt did, and the
// alternative failed). Attempts that start at a boundary in [from, found] reach the same one
// (all start later at the same place: from every boundary in [from, failed ? end : found]),
// because each attempt only looks further right. An alternative is tried again from every start
// of the pattern around it; this keeps that linear in the line length.
struct ChainMemo {
  std::size_t from = kNone;
  std::size_t found = kNone;
  bool failed = false;
};

// Everything one match of a pattern over one line remembers, and its cancel check.
struct MatchMemo {
  std::vector<SearchMemo> searches;
  std::vector<ChainMemo> chains;
  const std::atomic<bool>* cancel = nullptr;
  std::uint32_t steps = 0;   // element steps since the last look at the cancel flag
  bool interrupted = false;  // the cancel flag was seen set: the match gives up
};

// Element steps between two looks at the cancel flag.
constexpr std::uint32_t kStepsPerCancelCheck = 4096;

}  // namespace

namespace rctex_internal {

enum class Kind { Gap, Skip, Ignore, Anchor, End, Literal, Class, Alternation, NeverMatch };

struct Alternative {
  bool scoresZero = false;  // begins with "[$" or "[?"
  std::string classString;
  std::string literalMask;  // see ClassStringWalk
  std::unique_ptr<RctexPattern::Program> sub;
};

struct Element {
  Kind kind = Kind::Ignore;
  std::string raw;        // as tokenized
  std::string text;       // Literal: the bytes; Class: the class string
  std::int64_t skip = 0;  // Skip: bytes to drop
  std::size_t memoSlot = 0;  // Literal, Class: its SearchMemo
  std::size_t chainSlot = kNone;  // Literal, Class of an alternative: its ChainMemo
  std::string endCode;    // what "[#]" after this element compares (non-literal kinds)
  std::vector<Alternative> alternatives;
};

}  // namespace rctex_internal

struct RctexPattern::Program {
  std::vector<rctex_internal::Element> elements;  // at most kMaxElements
  std::size_t total = 0;                          // elements in the pattern
  std::size_t memoSlots = 0;                      // outermost program: searchable elements, sub-patterns included
  std::size_t chainSlots = 0;                     // outermost program: chain memos of its alternatives
  bool nested = false;
  bool abandons = false;
};

namespace {

using Program = RctexPattern::Program;
using rctex_internal::Alternative;
using rctex_internal::Element;
using rctex_internal::Kind;

// The decimal number of a skip "[?n]" (0 when it is none; a negative one skips nothing).
std::int64_t SkipCount(std::string_view e) {
  if (e.size() < 3) return 0;
  std::string_view num = e.substr(2, e.size() - 3);
  bool negative = false;
  if (!num.empty() && (num[0] == '-' || num[0] == '+')) {
    negative = num[0] == '-';
    num.remove_prefix(1);
  }
  if (num.empty() || num.size() > 10) return 0;
  std::int64_t n = 0;
  for (char c : num) {
    if (!IsDigit(c)) return 0;
    n = n * 10 + (c - '0');
  }
  if (n > INT_MAX) return 0;
  return negative ? 0 : n;
}

// Slots of the memos, counted over a pattern and its alternatives.
struct SlotCount {
  std::size_t searches = 0;
  std::size_t chains = 0;
};

std::unique_ptr<Program> Compile(std::string_view pattern, bool nested, SlotCount& slots);

void CompileAlternation(Element& el, SlotCount& slots) {
  const std::string& e = el.raw;
  if (e.size() < 6) return;  // no body: no alternative, never matches
  std::string_view delimiter(&e[2], 1);
  std::string_view body = std::string_view(e).substr(3, e.size() - 5);
  std::vector<std::string_view> parts;
  while (parts.size() < kMaxAlternatives) {
    int d = MbcsPos(delimiter, body);
    if (d < 0 || d == 1) break;
    if (d == 0) {
      parts.push_back(body);
      break;
    }
    parts.push_back(body.substr(0, d - 1));
    body = static_cast<std::size_t>(d) + 1 <= body.size() ? body.substr(d + 1) : std::string_view();
  }
  for (std::string_view part : parts) {
    Alternative alt;
    alt.scoresZero = StartsWith(part, "[$") || StartsWith(part, "[?");
    ClassStringWalk(part, alt.classString, &alt.literalMask);
    alt.sub = Compile(part, true, slots);
    el.alternatives.push_back(std::move(alt));
  }
}

std::unique_ptr<Program> Compile(std::string_view pattern, bool nested, SlotCount& slots) {
  auto prog = std::make_unique<Program>();
  prog->nested = nested;
  std::vector<std::string> tokens = RctexTokenize(pattern);
  prog->total = tokens.size();
  prog->abandons = !nested && tokens.size() == 1 && StartsWith(tokens[0], "[#");
  for (std::size_t k = 0; k < tokens.size() && k < kMaxElements; ++k) {
    Element el;
    el.raw = std::move(tokens[k]);
    const std::string& e = el.raw;
    if (StartsWith(e, "[?*")) {
      el.kind = Kind::Gap;
    } else if (StartsWith(e, "[?")) {
      el.kind = Kind::Skip;
      el.skip = SkipCount(e);
    } else if (StartsWith(e, "[;")) {
      el.kind = Kind::Ignore;
    } else if (StartsWith(e, "[0")) {
      el.kind = Kind::Anchor;
    } else if (StartsWith(e, "[#")) {
      el.kind = Kind::End;
    } else if (StartsWith(e, "[=")) {
      if (e.size() > 5) {
        el.kind = Kind::Literal;  // escaped: never read as a bracket again
        el.text = e.substr(3, e.size() - 5);
      } else {
        el.kind = Kind::Ignore;
      }
    } else if (StartsWith(e, "[$")) {
      el.kind = nested ? Kind::NeverMatch : Kind::Alternation;
      if (!nested) CompileAlternation(el, slots);
    } else if (StartsWith(e, "[")) {
      el.kind = Kind::Class;
      ClassStringWalk(e, el.text, nullptr);
    } else {
      el.kind = Kind::Literal;
      el.text = e;
    }
    if (el.kind == Kind::Literal || el.kind == Kind::Class) {
      el.memoSlot = slots.searches++;
      if (nested) el.chainSlot = slots.chains++;
    }
    if (el.kind == Kind::Class)
      el.endCode = el.text;
    else if (el.kind != Kind::Literal)
      ClassStringWalk(e, el.endCode, nullptr);
    prog->elements.push_back(std::move(el));
  }
  return prog;
}

// Whether the text from rest on ends with what element p stands for; sets length to the
// length of that code.
bool EndFits(const Element& p, const Subject& subj, std::size_t rest, std::size_t& length) {
  std::string_view text = subj.Text().substr(rest);
  if (p.kind == Kind::Literal) {
    length = p.text.size();
    return p.text.size() <= text.size() && text.substr(text.size() - p.text.size()) == p.text;
  }
  std::string_view classes = subj.ClassFrom(rest);
  if (p.kind == Kind::Alternation) {
    for (const Alternative& alt : p.alternatives) {
      const std::string& code = alt.classString;
      if (code.size() > text.size()) continue;
      std::size_t off = text.size() - code.size();
      bool fits = true;
      for (std::size_t k = 0; k < code.size() && fits; ++k)
        fits = (alt.literalMask[k] ? text[off + k] : classes[off + k]) == code[k];
      if (fits) {
        length = code.size();
        return true;
      }
    }
    return false;
  }
  length = p.endCode.size();
  return p.endCode.size() <= classes.size() && classes.substr(classes.size() - p.endCode.size()) == p.endCode;
}

// MbcsPos(needle, haystack) where haystack is the text (or its class codes) from rest on.
std::int64_t Search(const Element& e, std::string_view haystack, const Subject& subj, std::size_t rest,
                    MatchMemo& memo) {
  if (e.text.empty() || haystack.empty() || !subj.Aligned() || !subj.IsBoundary(rest))
    return MbcsPos(e.text, haystack);
  SearchMemo& m = memo.searches[e.memoSlot];
  const std::size_t at = subj.RootOffset() + rest;
  if (m.from != kNone && m.from <= at && (m.found == kNone || at <= m.found))
    return m.found == kNone ? 0 : static_cast<std::int64_t>(m.found - at) + 1;
  int v = MbcsPos(e.text, haystack);
  m.from = at;
  m.found = v > 0 ? at + static_cast<std::size_t>(v) - 1 : kNone;
  return v;
}

std::int64_t Execute(const Program& prog, const Subject& subj, MatchMemo& memo) {
  const std::vector<Element>& els = prog.elements;
  const std::string_view text = subj.Text();
  const std::size_t len = text.size();
  std::size_t rest = 0;     // offset of the text still to search
  std::size_t restart = 0;  // offset a broken chain searches again from
  std::int64_t result = 0;
  std::size_t resultElement = kNone;
  bool chained = false, gap = false, firstMatch = true, anchored = false, failed = false;
  bool skipAtAnchor = false;  // skips right after "[0]": the next element must follow them
  std::size_t retryIndex = 0;
  std::size_t lastRetry = kNone;  // restart offset of the last retry, to guarantee progress
  std::size_t i = 0;
  // The chain search of an alternative that runs now (see ChainMemo): the element its attempts
  // begin with, where the first attempt searched (kNone once an attempt did not start at a
  // boundary: then nothing is kept), where the latest attempt's first element matched, and
  // whether the memo answered.
  std::size_t chainElement = kNone;
  std::size_t chainFrom = kNone;
  std::size_t chainFound = kNone;
  bool chainFromMemo = false;
  auto keepChain = [&](bool chainFailed) {
    if (chainElement == kNone) return;
    if (chainFrom != kNone && !chainFromMemo) {
      ChainMemo& c = memo.chains[els[chainElement].chainSlot];
      c.from = chainFrom;
      c.found = chainFound;
      c.failed = chainFailed;
    }
    chainElement = kNone;
  };
  auto drop = [len](std::size_t off, std::int64_t n) {
    return n <= 0 ? off : static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(len), static_cast<std::int64_t>(off) + n));
  };

  while (i < els.size() && !failed) {
    if (memo.cancel && ++memo.steps >= kStepsPerCancelCheck) {
      memo.steps = 0;
      if (memo.cancel->load(std::memory_order_relaxed)) memo.interrupted = true;
    }
    if (memo.interrupted) return 0;
    const Element& e = els[i];
    std::int64_t v = 0;
    std::size_t matchLength = 0;
    bool leadStart = false;
    switch (e.kind) {
      case Kind::Gap:
        keepChain(false);
        gap = true;
        if (result == 0) {
          result = 1;
          resultElement = i;
        }
        restart = rest;
        chained = false;
        firstMatch = true;
        retryIndex = i + 1;
        lastRetry = kNone;
        ++i;
        continue;
      case Kind::Skip:
        rest = drop(rest, e.skip);
        if (result == 0) {
          skipAtAnchor = anchored;
          result = 1;
        }
        ++i;
        continue;
      case Kind::Ignore:
        ++i;
        continue;
      case Kind::Anchor:
        if (i == 0) anchored = true;
        ++i;
        continue;
      case Kind::End:
        if (i + 1 == prog.total && rest < len) {
          if (i == 0) {
            if (!prog.nested) throw RctexAbandoned();
          } else {
            std::size_t plen = 0;
            if (!EndFits(els[i - 1], subj, rest, plen))
              failed = true;
            else if (result == 0 || resultElement == i - 1)
              result = static_cast<std::int64_t>(len - plen) + 1;
          }
        }
        ++i;
        continue;
      case Kind::NeverMatch:
        failed = true;
        continue;
      case Kind::Literal:
      case Kind::Class: {
        matchLength = e.text.size();
        leadStart = !e.text.empty() && Lead(e.text[0]);
        const bool chainStart = !chained && e.chainSlot != kNone && !e.text.empty();
        const bool clean = subj.Aligned() && subj.IsBoundary(rest);
        const std::size_t at = subj.RootOffset() + rest;
        if (chainStart) {
          if (chainElement != i) {
            chainElement = i;
            chainFrom = clean ? at : kNone;
            chainFromMemo = false;
          } else if (!clean) {
            chainFrom = kNone;
          }
          const ChainMemo& c = memo.chains[e.chainSlot];
          if (clean && c.from != kNone && c.from <= at && (c.failed || at <= c.found)) {
            // The attempts from here on come to what they came to before: fail, or go straight
            // to the attempt that went through (the results of the attempts in between add up
            // to the distance, as they would have).
            chainFromMemo = true;
            if (c.failed) {
              failed = true;
              continue;
            }
            v = static_cast<std::int64_t>(c.found - at) + 1;
            chainFound = c.found;
            break;
          }
        }
        v = Search(e, e.kind == Kind::Class ? subj.ClassFrom(rest) : text.substr(rest), subj, rest, memo);
        if (chainStart && v >= 1) chainFound = at + static_cast<std::size_t>(v) - 1;
        break;
      }
      case Kind::Alternation: {
        if (e.alternatives.empty()) break;
        Subject sub(subj, rest);
        std::size_t chosen = 0;
        std::int64_t best = 0;
        std::int64_t chosenScore = 0;
        for (std::size_t k = 0; k < e.alternatives.size(); ++k) {
          std::int64_t score = e.alternatives[k].scoresZero ? 0 : Execute(*e.alternatives[k].sub, sub, memo);
          if (score > 0) {
            if (best == 0 || score < best) {
              best = score;
              chosen = k;
              chosenScore = score;
            }
          } else if (best == 0) {
            chosen = k;
            chosenScore = score;
          }
        }
        const Alternative& alt = e.alternatives[chosen];
        v = alt.scoresZero ? Execute(*alt.sub, sub, memo) : chosenScore;
        matchLength = alt.classString.size();
        leadStart = !alt.classString.empty() && Lead(alt.classString[0]);
        break;
      }
    }

    if (v < 1) {
      failed = true;
    } else if (!chained) {
      rest = drop(rest, static_cast<std::int64_t>(matchLength) + v - 1);
      restart = drop(restart, v + (leadStart ? 1 : 0));
      if (!gap) {
        if (!(skipAtAnchor && v == 1)) result += v + ((leadStart && !firstMatch) ? 1 : 0);
        resultElement = i;
      }
      skipAtAnchor = false;
      chained = true;
      firstMatch = false;
      ++i;
    } else if (v == 1) {
      rest = drop(rest, static_cast<std::int64_t>(matchLength));
      ++i;
    } else {
      // The chain broke: search the sequence again one character further on.
      if (lastRetry != kNone && restart <= lastRetry) {
        failed = true;
        continue;
      }
      lastRetry = restart;
      rest = restart;
      chained = false;
      i = retryIndex;
    }
  }
  if (memo.interrupted) return 0;
  keepChain(failed);
  if (anchored && result > 1) failed = true;
  return failed ? 0 : result;
}

int ClampResult(std::int64_t r) { return r > INT_MAX ? INT_MAX : static_cast<int>(r); }

}  // namespace

std::vector<std::string> RctexTokenize(std::string_view p) {
  std::vector<std::string> out;
  const std::size_t n = p.size();
  std::size_t start = 0;
  bool inside = false, special = false, comment = false;
  std::size_t i = 0;
  while (i <= n) {
    const bool past = i == n;
    const char c = past ? '\0' : p[i];
    if (past || c == ']' || i + 1 == n) {
      const std::size_t end = past ? n : i + 1;  // the text from the start mark to here
      const std::size_t length = end > start ? end - start : 0;
      const bool onBracket = !past && c == ']';
      auto emit = [&] {
        if (onBracket ? length > 2 : length > 0) out.emplace_back(p.substr(start, length));
      };
      if (comment) {
        comment = special = inside = false;
        start = end;
      } else if (special) {
        emit();
        special = inside = false;
        start = end;
      } else if (!past && i + 1 < n && p[i + 1] == '[') {
        inside = true;
        if (length <= 2) start = end;
      } else {
        emit();
        inside = false;
        start = end;
      }
    } else if (c == '[') {
      const char next = p[i + 1];
      comment = next == ';' || next == '/';
      special = next == '?' || next == '0' || next == '#' || next == '$' || next == '=';
      if ((!inside || comment || special) && i != 0) {
        const std::size_t length = i > start ? i - start : 0;
        if (length > 0 && !(length == 1 && p[start] == ']')) out.emplace_back(p.substr(start, length));
        start = i;
        inside = true;
      }
      if (next == '=' && i + 2 < n) {
        // Escaped literal: on to the closing delimiter.
        int d = MbcsPos(p.substr(i + 2, 1), p.substr(i + 3));
        if (d > 0) i = i + 2 + static_cast<std::size_t>(d);
      } else if (next == '$' && i + 2 < n) {
        // Alternation: on to the "]" that stands outside every alternative.
        const char x = p[i + 2];
        bool inAlternative = true;
        char previous = x;
        std::size_t j = i + 3;
        while (j < n) {
          if (p[j] == x) {
            inAlternative = previous == x;
          } else if (p[j] == ']' && !inAlternative) {
            break;
          }
          previous = p[j];
          j += CharLen(p, j);
        }
        if (j >= n) {
          i = n;  // unclosed: the group runs to the end of the pattern
          continue;
        }
        i = j;  // the closing "]" is handled next
        continue;
      }
    }
    if (past) break;
    i += CharLen(p, i);
  }
  return out;
}

std::string RctexClassString(std::string_view element) {
  std::string out;
  ClassStringWalk(element, out, nullptr);
  return out;
}

std::string TextClassString(std::string_view text) {
  std::string out(text);
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (IsLeadByte(b) && i + 1 < n) {
      const unsigned char t = static_cast<unsigned char>(text[i + 1]);
      const char* code = nullptr;
      if (b == 0x81 && t == 0x40) code = "\x82\x72";                   // full-width space
      else if (b == 0x81 && IsFoldedSymbol(t)) code = "\x82\x6C";      // symbol
      else if (b == 0x82 && t >= 0x4F && t <= 0x58) code = "\x82\x6D"; // digit
      else if (b == 0x82 && t >= 0x60 && t <= 0x79) code = "\x82\x64"; // capital
      else if (b == 0x82 && t >= 0x81 && t <= 0x9A) code = "\x82\x85"; // small letter
      else if (b == 0x82 && t >= 0x9F && t <= 0xF1) code = "\x82\x71"; // hiragana
      else if (b == 0x83 && t >= 0x40 && t <= 0x96) code = "\x82\x73"; // katakana
      else if (b >= 0x88 && b <= 0xEE) code = "\x82\x6A";              // kanji
      if (code) {
        out[i] = code[0];
        out[i + 1] = code[1];
      }
      i += 2;
      continue;
    }
    char code = 0;
    if (b == 0x20) code = 'S';
    else if ((b >= 0x21 && b <= 0x2F) || b == 0x5B || b == 0x5D) code = 'M';
    else if (b >= '0' && b <= '9') code = 'N';
    else if (b >= 'A' && b <= 'Z') code = 'E';
    else if (b >= 'a' && b <= 'z') code = 'e';
    else if (b >= 0xA6 && b <= 0xDF) code = 'T';
    if (code) out[i] = code;
    ++i;
  }
  return out;
}

namespace {

std::unique_ptr<Program> CompileOutermost(std::string_view pattern, bool nested) {
  SlotCount slots;
  std::unique_ptr<Program> prog = Compile(pattern, nested, slots);
  prog->memoSlots = slots.searches;
  prog->chainSlots = slots.chains;
  return prog;
}

thread_local const std::atomic<bool>* tlsCancel = nullptr;
thread_local bool tlsInterrupted = false;

int Run(const Program& prog, std::string_view text) {
  Subject subj(text);
  MatchMemo memo;
  memo.searches.resize(prog.memoSlots);
  memo.chains.resize(prog.chainSlots);
  memo.cancel = tlsCancel;
  const int result = ClampResult(Execute(prog, subj, memo));
  if (memo.interrupted) {
    tlsInterrupted = true;
    return 0;
  }
  return result;
}

}  // namespace

RctexPattern::RctexPattern(std::string_view pattern) : program_(CompileOutermost(pattern, false)) {}
RctexPattern::~RctexPattern() = default;
RctexPattern::RctexPattern(RctexPattern&&) noexcept = default;
RctexPattern& RctexPattern::operator=(RctexPattern&&) noexcept = default;

int RctexPattern::Match(std::string_view text) const { return Run(*program_, text); }

bool RctexPattern::AbandonsSearch() const { return program_->abandons; }

int RctexMatch(std::string_view pattern, std::string_view text) {
  // A search tests every line against the same few patterns: keep the latest ones compiled.
  struct Entry {
    std::string pattern;
    RctexPattern compiled;
  };
  constexpr std::size_t kCached = 16;
  thread_local std::vector<Entry> cache;
  auto it = std::find_if(cache.begin(), cache.end(), [&](const Entry& e) { return e.pattern == pattern; });
  if (it == cache.end()) {
    if (cache.size() >= kCached) cache.pop_back();
    cache.insert(cache.begin(), Entry{std::string(pattern), RctexPattern(pattern)});
    it = cache.begin();
  } else if (it != cache.begin()) {
    std::rotate(cache.begin(), it, it + 1);
    it = cache.begin();
  }
  return it->compiled.Match(text);
}

RctexCancelScope::RctexCancelScope(const std::atomic<bool>& cancel)
    : previous_(tlsCancel), previousInterrupted_(tlsInterrupted) {
  tlsCancel = &cancel;
  tlsInterrupted = false;
}

RctexCancelScope::~RctexCancelScope() {
  tlsCancel = previous_;
  tlsInterrupted = previousInterrupted_;
}

bool RctexCancelScope::Interrupted() const { return tlsInterrupted; }

int RctexMatchSub(std::string_view pattern, std::string_view text) {
  return Run(*CompileOutermost(pattern, true), text);
}

bool RctexAbandonsSearch(std::string_view pattern) { return RctexPattern(pattern).AbandonsSearch(); }

}  // namespace zk
