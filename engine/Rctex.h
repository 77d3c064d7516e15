// RCTEx: the program's own pattern language over CP932 byte strings.
//
// A pattern is split into elements by its square brackets (RctexTokenize): literals, class
// brackets ([u] upper, [l] lower, [n] digit, [m] symbol, [s] space, [t] katakana, [r] hiragana,
// [k] kanji; "1"/"2" switch half/full width, a count after a letter repeats it: [n3]), the gap
// [?*], the skip [?n], the anchors [0] and [#], escaped literals [=x...x] and alternation groups
// [$x alt1 xx alt2 x]; [;...] and [/...] are comments. RctexMatch walks the elements in order over
// the raw line; class brackets are compared with TextClassString of the line, where each
// character stands as its class code with the same byte length, so positions agree.
//
// Positions are 1-based byte positions. Only the first 52 elements of a pattern are tested.
// A match takes time linear in the line length for every pattern: what an element search and
// an alternative's chain search found is remembered per start and reused by the retries.
//
// Behaviour chosen where the language leaves it open:
//  * An alternation group of 8 bytes or fewer is still a group: "[$/ab/]" has the one
//    alternative "ab"; a group with an empty body never matches.
//  * An alternative never holds another group: a group inside an alternative never matches (no
//    recursion, whatever the nesting).
//  * Elements and bodies of any length are handled whole (no 255-byte cut).
//  * "[0]" followed by skips: the skipped bytes belong to the anchored start, so "[0][?2]abc"
//    matches a line whose bytes 3-5 are "abc".
//  * "[#]" after a group checks that the rest of the line ends with one of its alternatives.
//  * Inside an alternative, "[#]" with nothing before it simply does not match.
#pragma once

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zk {

// Thrown by RctexMatch when the pattern is an end anchor with nothing before it ("[#]" alone)
// and the line is not empty: such a pattern cannot be evaluated, and the run that uses it must
// stop with its general error message. RctexAbandonsSearch tells this in advance.
class RctexAbandoned : public std::runtime_error {
 public:
  RctexAbandoned() : std::runtime_error("RCTEx: end anchor without an element before it") {}
};

// The elements of a pattern, in order.
std::vector<std::string> RctexTokenize(std::string_view pattern);

// The class string an element's bracket(s) stand for ("[u][l3]" -> "Eeee"); text outside
// brackets is copied.
std::string RctexClassString(std::string_view element);

// Every character of text replaced by its class code, keeping the byte length.
std::string TextClassString(std::string_view text);

// 0 when the pattern does not match text, otherwise a position >= 1.
// Throws RctexAbandoned (see above) for "[#]" alone on a non-empty text.
int RctexMatch(std::string_view pattern, std::string_view text);

// The matcher as used for one alternative of a group: never throws, never recurses into groups.
int RctexMatchSub(std::string_view pattern, std::string_view text);

// True when RctexMatch(pattern, line) throws RctexAbandoned for every non-empty line.
bool RctexAbandonsSearch(std::string_view pattern);

// While it lives, the matches this thread runs look at `cancel` every few thousand steps inside
// a line, so that a very long line does not hold up a cancelled run. Once the flag is seen set,
// a match gives up and returns 0, and Interrupted() turns true: the caller must not take that 0
// as the line's answer. Scopes nest; the innermost one counts.
class RctexCancelScope {
 public:
  explicit RctexCancelScope(const std::atomic<bool>& cancel);
  ~RctexCancelScope();
  RctexCancelScope(const RctexCancelScope&) = delete;
  RctexCancelScope& operator=(const RctexCancelScope&) = delete;
  bool Interrupted() const;

 private:
  const std::atomic<bool>* previous_;
  bool previousInterrupted_;
};

// A pattern tokenized and prepared once, for matching many lines. RctexMatch keeps the 16
// latest patterns of each thread compiled, so repeated calls with the same pattern are cheap too.
class RctexPattern {
 public:
  explicit RctexPattern(std::string_view pattern);
  ~RctexPattern();
  RctexPattern(RctexPattern&&) noexcept;
  RctexPattern& operator=(RctexPattern&&) noexcept;

  int Match(std::string_view text) const;  // as RctexMatch
  bool AbandonsSearch() const;

  struct Program;

 private:
  std::unique_ptr<Program> program_;
};

}  // namespace zk
