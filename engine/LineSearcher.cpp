#include "engine/LineSearcher.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <unistd.h>

#include "base/Cp932.h"
#include "engine/CrCount.h"
#include "engine/Prefilter.h"
#include "files/RegularFile.h"

namespace zk {

struct LineSearcher::Plan {
  SearchOptions options;
  std::vector<std::string> prepared;
  bool identity = false;  // PrepareLine changes nothing
  Prefilter prefilter;
  // When not 0, a candidate is verified in the raw bytes this far either side of it instead
  // of in its whole line: include without space removal, where a match spans at most two raw
  // bytes per byte of the prepared keyword.
  size_t reach = 0;
};

namespace {

const char* FindByte(const char* p, const char* end, char b) {
  return p < end ? static_cast<const char*>(std::memchr(p, b, static_cast<size_t>(end - p))) : nullptr;
}

const char* FindLastByte(const char* p, const char* end, char b) {
  return p < end ? static_cast<const char*>(::memrchr(p, b, static_cast<size_t>(end - p))) : nullptr;
}

// Whether text[pos] starts a character, given that text[0] does: the byte before a run of
// lead-range bytes ends a character, and the run pairs up from there.
bool StartsCharacter(const char* text, size_t pos) {
  size_t run = 0;
  while (run < pos && IsLeadByte(static_cast<unsigned char>(text[pos - 1 - run]))) ++run;
  return run % 2 == 0;
}

// Looks for a candidate in a line passed block by block, so that a line without one is never
// read back: it cannot match. Each part is scanned after the last bytes of the parts before
// it, taken from a character boundary, so that a candidate cut by a block edge is seen whole.
class LongLineCandidates {
 public:
  LongLineCandidates(const Prefilter& prefilter, size_t overlap)
      : prefilter_(prefilter), overlap_(overlap) {}

  void Add(std::string_view part) {
    if (found_) return;
    window_.append(part);
    if (prefilter_.Find(window_.data(), window_.size(), 0) < window_.size()) {
      found_ = true;
      std::string().swap(window_);
      return;
    }
    if (window_.size() <= overlap_) return;
    // A character starts after any byte that cannot lead a two-byte one (it ends a character
    // or is one). Without such a byte near, the line is read back and tested as before.
    constexpr size_t kBoundaryReach = 4096;
    size_t from = window_.size() - overlap_;
    const size_t limit = from > kBoundaryReach ? from - kBoundaryReach : 0;
    while (from > limit && IsLeadByte(static_cast<unsigned char>(window_[from - 1]))) --from;
    if (from > 0 && IsLeadByte(static_cast<unsigned char>(window_[from - 1]))) {
      found_ = true;
      std::string().swap(window_);
      return;
    }
    window_.erase(0, from);
  }

  bool found() const { return found_; }

 private:
  const Prefilter& prefilter_;
  const size_t overlap_;
  std::string window_;  // the kept tail of the parts so far, then that tail and the new part
  bool found_ = false;
};

// The bytes a scan for a candidate must see before a block edge: a raw form of a keyword's
// rare character or pair, or a raw keyword itself, takes at most two bytes per byte of the
// prepared keyword.
size_t CandidateOverlap(const std::vector<std::string>& prepared) {
  size_t longest = 0;
  for (const std::string& k : prepared) longest = std::max(longest, k.size());
  return 2 * longest + 16;
}

}  // namespace

// The state of one file's search.
class LineSearcherRun {
 public:
  LineSearcherRun(const LineSearcher::Plan& plan, bool everyLine, std::string& prepared,
                  long long coveredTo, const LineSearcher::HitFunction& onHit)
      : plan_(plan), everyLine_(everyLine), prepared_(prepared), coveredTo_(coveredTo), onHit_(onHit) {}

  // Tests the whole lines the buffer holds and consumes them.
  void Lines(LineBuffer& buffer) {
    const std::string_view whole = buffer.WholeLines();
    Lines(buffer, whole.data(), whole.data() + whole.size());
    buffer.Consume(whole.size());
  }

  // Whether the line that starts where scanning goes on is to be tested.
  bool Tested() const { return line_ > coveredTo_; }

  // A line read back on its own (longer than a block), when Tested(). window: how many
  // bytes of it are folded at a time.
  void OneLine(std::string_view text, size_t window) {
    Deliver(text, LongLineMatch(text, window));
    ++line_;
  }
  // Passes one line without reading it.
  void SkipLine() { ++line_; }

  bool stopped() const { return result_.stopped; }
  FileSearchResult& result() { return result_; }

 private:
  // Tests and passes the lines in [p, end), whole lines of the buffer. When they are the
  // last of the text (eof), the lines after the last test are not counted: the scan for the
  // first candidate counts no CRs, and those before it are counted once it is found. Later
  // scans count on their way, which costs less than a second pass when candidates come.
  void Lines(LineBuffer& buffer, const char* p, const char* end) {
    bool countLater = buffer.eof();
    while (p < end && !stopped()) {
      if (line_ <= coveredTo_) {
        // Past the last covered line: p then follows its CR, unless the lines ran out.
        p += SkipCrs(p, static_cast<size_t>(end - p), coveredTo_ - line_ + 1, &line_);
        if (p < end) p = PastLineEnd(p - 1, end);
        continue;
      }
      const char* lineStart = p;
      const char* prevCr = nullptr;  // the last CR before the candidate's line
      size_t crs = 0;                 // the CRs before the candidate, when counted
      const char* candidate = p;
      if (!everyLine_) {
        const size_t at = plan_.prefilter.Find(p, static_cast<size_t>(end - p), 0, countLater ? nullptr : &crs);
        if (at >= static_cast<size_t>(end - p)) {
          line_ += static_cast<long long>(crs);
          return;
        }
        candidate = p + at;
        if ((prevCr = FindLastByte(p, candidate, '\r'))) lineStart = PastLineEnd(prevCr, end);
      }
      const char* cr = FindByte(lineStart, end, '\r');
      const char* lineEnd = cr ? cr : end;
      if (const char* textEnd = buffer.TextUpTo(lineEnd); textEnd < lineEnd) {
        // The text ends at a 0x1A before this line's end: search again up to it.
        end = textEnd;
        continue;
      }
      // All CRs before the candidate lie up to prevCr.
      if (prevCr) {
        line_ += countLater ? static_cast<long long>(CountByte(p, static_cast<size_t>(prevCr - p), '\r')) + 1
                            : static_cast<long long>(crs);
      }
      countLater = false;
      const std::string_view line(lineStart, static_cast<size_t>(lineEnd - lineStart));
      if (!everyLine_ && plan_.reach) {
        // The candidate may be the LF of the CR LF before the line: then look from its start.
        TestCandidates(line, candidate >= lineStart ? static_cast<size_t>(candidate - lineStart)
                                                    : plan_.prefilter.Find(line.data(), line.size(), 0));
      } else {
        Test(line);
      }
      ++line_;
      p = cr ? PastLineEnd(cr, end) : end;
    }
  }

  // Tests a line holding the candidate at `at` (and maybe more after it) by folding only the
  // bytes around each candidate. Every match holds a candidate, so the first keyword found
  // settles the line once no earlier keyword is found around the later candidates. Where
  // candidates crowd, the whole line is folded once instead.
  void TestCandidates(std::string_view text, size_t at) {
    const Plan& plan = plan_;
    const char* d = text.data();
    const size_t n = text.size();
    size_t best = plan.prepared.size();  // the first keyword found so far
    size_t folded = 0;
    while (at < n && best > 0) {
      size_t from = at > plan.reach ? at - plan.reach : 0;
      if (!StartsCharacter(d, from)) --from;
      const size_t want = std::min(n, at + plan.reach);
      size_t to = from;
      while (to < want) to += (IsLeadByte(static_cast<unsigned char>(d[to])) && to + 1 < n) ? 2 : 1;
      folded += to - from;
      if (folded > n) {
        Test(text);
        return;
      }
      PrepareLine(text.substr(from, to - from), plan.options, prepared_);
      for (size_t i = 0; i < best; ++i) {
        if (MbcsPos(plan.prepared[i], prepared_) > 0) {
          best = i;
          break;
        }
      }
      at = plan.prefilter.Find(d, n, at + 1);
    }
    if (best < plan.prepared.size()) Deliver(text, best);
  }

  void Test(std::string_view text) {
    const Plan& plan = plan_;
    std::optional<size_t> k;
    if (plan.identity) {
      k = MatchLine(plan.prepared, text, plan.options);
    } else {
      PrepareLine(text, plan.options, prepared_);
      k = MatchLine(plan.prepared, prepared_, plan.options);
    }
    Deliver(text, k);
  }

  // MatchLine for a long line without a prepared copy of the whole line where that can be
  // avoided: lines without a candidate are not folded at all, and under include and top
  // without space removal each keyword is looked for in overlapping windows (a match spans
  // at most two raw bytes per byte of the prepared keyword, so windows that overlap by
  // that much miss none).
  std::optional<size_t> LongLineMatch(std::string_view text, size_t window) {
    const Plan& plan = plan_;
    const SearchOptions& o = plan.options;
    if (plan.identity) return MatchLine(plan.prepared, text, o);
    if (!everyLine_ && plan.prefilter.Find(text.data(), text.size(), 0) >= text.size()) return std::nullopt;
    if (o.Sp || o.Position == MatchPosition::Same) {
      PrepareLine(text, o, prepared_);
      return MatchLine(plan.prepared, prepared_, o);
    }
    for (size_t i = 0; i < plan.prepared.size(); ++i) {
      const std::string& k = plan.prepared[i];
      if (k.empty()) {
        if (o.Position == MatchPosition::Top) return i;
        continue;
      }
      if (WindowsMatch(text, k, window)) return i;
    }
    return std::nullopt;
  }

  bool WindowsMatch(std::string_view text, const std::string& k, size_t window) {
    const SearchOptions& o = plan_.options;
    const bool top = o.Position == MatchPosition::Top;
    const size_t overlap = 2 * k.size() + 2;
    window = std::max(window, 4 * overlap);
    const size_t n = text.size();
    size_t start = 0;
    for (;;) {
      // Walk the characters of [start, start + window), noting the last character start
      // at or before cut, where the next window begins.
      const size_t limit = std::min(n, start + window);
      const size_t cut = limit == n ? n : limit - overlap;
      size_t b = start, next = start;
      while (b < limit) {
        if (b <= cut) next = b;
        b += (IsLeadByte(static_cast<unsigned char>(text[b])) && b + 1 < n) ? 2 : 1;
      }
      PrepareLine(text.substr(start, b - start), o, prepared_);
      if (top) return std::string_view(prepared_).starts_with(k);
      if (MbcsPos(k, prepared_) > 0) return true;
      if (b >= n) return false;
      start = next;
    }
  }

  void Deliver(std::string_view text, std::optional<size_t> k) {
    if (!k) return;
    ++result_.hits;
    const HitReply reply = onHit_(LineHit{line_, text, *k});
    coveredTo_ = reply.coveredTo;
    if (reply.stop) result_.stopped = true;
  }

  using Plan = LineSearcher::Plan;
  const Plan& plan_;
  bool everyLine_;
  std::string& prepared_;
  long long line_ = 1;  // the number of the line that starts where scanning goes on
  long long coveredTo_;
  const LineSearcher::HitFunction& onHit_;
  FileSearchResult result_;
};

LineSearcher::LineSearcher(const SearchOptions& options) {
  auto plan = std::make_shared<Plan>();
  plan->options = options;
  plan->prepared = PrepareKeywords(options);
  plan->identity = PrepareIsIdentity(options);
  plan->prefilter = Prefilter::Build(options, plan->prepared);
  if (options.Mode == SearchMode::Normal && options.Position == MatchPosition::Include && !options.Sp &&
      !plan->identity) {
    for (const auto& k : plan->prepared) plan->reach = std::max(plan->reach, 2 * k.size());
  }
  plan_ = std::move(plan);
}

LineSearcher::LineSearcher(const LineSearcher& other)
    : plan_(other.plan_),
      forceEveryLine_(other.forceEveryLine_),
      blockSize_(other.blockSize_) {}

LineSearcher& LineSearcher::operator=(const LineSearcher& other) {
  if (this != &other) {
    plan_ = other.plan_;
    forceEveryLine_ = other.forceEveryLine_;
    blockSize_ = other.blockSize_;
    buffer_.reset();
    longLine_.clear();
  }
  return *this;
}

LineSearcher::~LineSearcher() = default;

LineSearcher::Strategy LineSearcher::strategy() const {
  if (forceEveryLine_ || !plan_->prefilter.usable()) return Strategy::EveryLine;
  return plan_->prefilter.literal() ? Strategy::RawLiteral : Strategy::Prefilter;
}

void LineSearcher::ForceEveryLine() { forceEveryLine_ = true; }

void LineSearcher::SetBlockSize(size_t bytes) {
  blockSize_ = std::max<size_t>(bytes, 16);
}

FileSearchResult LineSearcher::SearchFile(const std::string& path, long long coveredTo,
                                          const std::atomic<bool>& cancel, const HitFunction& onHit,
                                          const BlockFunction& onBlock) {
  RegularFile file(path, &folders_);
  if (!file.ok()) {
    FileSearchResult result;
    result.error = file.error();
    return result;
  }
  FdSource source(file.fd(), 0, file.size());
  FileSearchResult result = SearchSource(source, coveredTo, cancel, onHit, onBlock);
  if (const int closeError = file.Close(); result.error == 0) result.error = closeError;
  return result;
}

FileSearchResult LineSearcher::SearchFd(int fd, long long coveredTo, const std::atomic<bool>& cancel,
                                        const HitFunction& onHit, const BlockFunction& onBlock) {
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  FdSource source(fd, at > 0 ? static_cast<uint64_t>(at) : 0, 0);
  return SearchSource(source, coveredTo, cancel, onHit, onBlock);
}

FileSearchResult LineSearcher::SearchSource(ByteSource& source, long long coveredTo,
                                            const std::atomic<bool>& cancel, const HitFunction& onHit,
                                            const BlockFunction& onBlock,
                                            const FirstBlockFunction& firstBlock) {
  if (!buffer_ || buffer_->capacity() != blockSize_) buffer_.emplace(blockSize_);
  LineBuffer& buffer = *buffer_;
  buffer.Reset(source.Size());
  LineSearcherRun run(*plan_, strategy() == Strategy::EveryLine, prepared_, coveredTo, onHit);
  FileSearchResult& result = run.result();

  // The cancel flag, one more block, a progress point; false when the search ends here.
  auto readBlock = [&] {
    if (cancel.load(std::memory_order_relaxed)) {
      result.cancelled = true;
      return false;
    }
    const bool first = buffer.bytesRead() == 0;
    if (!buffer.Fill(source)) {
      result.error = buffer.error();
      return false;
    }
    if (first && firstBlock && !firstBlock(buffer.held(), buffer.bytesRead())) {
      result.declined = true;
      return false;
    }
    if (onBlock) onBlock(buffer.bytesRead());
    return true;
  };
  for (;;) {
    if (!buffer.eof() && !readBlock()) break;
    run.Lines(buffer);
    if (run.stopped() || buffer.eof()) break;
    if (!buffer.full()) continue;
    // A line longer than a block: find where it ends, then read it back in one piece if it
    // has to be tested.
    LineSpan span = buffer.BeginLongLine();
    std::optional<LongLineCandidates> candidates;
    if (strategy() != Strategy::EveryLine && run.Tested())
      candidates.emplace(plan_->prefilter, CandidateOverlap(plan_->prepared));
    auto pass = [&] {
      if (candidates) {
        const std::string_view held = buffer.held();
        candidates->Add(held.substr(0, held.find('\r')));
      }
      return buffer.PassLongLine(span);
    };
    bool passed = pass();
    while (!passed && readBlock()) passed = pass();
    if (!passed) break;
    if (!run.Tested() || (candidates && !candidates->found())) {
      run.SkipLine();
      continue;
    }
    if (!buffer.ReadBack(source, span, longLine_)) {
      result.error = buffer.error();
      break;
    }
    run.OneLine(longLine_, blockSize_);
    if (longLine_.size() > blockSize_) std::string().swap(longLine_);
    if (prepared_.capacity() > 2 * blockSize_) std::string().swap(prepared_);
    if (run.stopped()) break;
  }
  return result;
}

}  // namespace zk
