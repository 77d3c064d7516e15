#include "engine/LineSearcher.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/Cp932.h"
#include "engine/Prefilter.h"

namespace zk {

struct LineSearcher::Plan {
  SearchOptions options;
  std::vector<std::string> prepared;
  bool identity = false;  // PrepareLine changes nothing
  Prefilter prefilter;
};

namespace {

class FdSource : public ByteSource {
 public:
  // base: the descriptor's current offset; size: the bytes to search from there (0: unknown).
  FdSource(int fd, uint64_t base, uint64_t size) : fd_(fd), base_(base), size_(size) {}
  ssize_t Read(char* buffer, size_t size) override {
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, size);
      if (n >= 0 || errno != EINTR) return n;
    }
  }
  ssize_t ReadAt(char* buffer, size_t size, uint64_t offset) override {
    for (;;) {
      const ssize_t n = ::pread(fd_, buffer, size, static_cast<off_t>(base_ + offset));
      if (n >= 0 || errno != EINTR) return n;
    }
  }
  uint64_t Size() const override { return size_; }

 private:
  int fd_;
  uint64_t base_;
  uint64_t size_;
};

const char* FindByte(const char* p, const char* end, char b) {
  return p < end ? static_cast<const char*>(std::memchr(p, b, static_cast<size_t>(end - p))) : nullptr;
}

const char* FindLastByte(const char* p, const char* end, char b) {
  return p < end ? static_cast<const char*>(::memrchr(p, b, static_cast<size_t>(end - p))) : nullptr;
}

}  // namespace

// The state of one file's search.
class LineSearcherRun {
 public:
  LineSearcherRun(const LineSearcher::Plan& plan, bool everyLine, std::string& prepared,
                  long long coveredTo, const LineSearcher::HitFunction& onHit)
      : plan_(plan), everyLine_(everyLine), prepared_(prepared), coveredTo_(coveredTo), onHit_(onHit) {}

  // Tests and passes the complete lines in [p, end): each ends at a CR (its LF, if any,
  // included in the range), except that the last may run to end when the file ends there.
  // last: [p, end) is the rest of the file and has not been scanned for 0x1A; it is
  // scanned only as far as lines are tested, and lines after the last test are not counted.
  void Lines(const char* p, const char* end, bool last = false) {
    const char* subChecked = last ? p : end;  // bytes before this hold no 0x1A
    while (p < end && !stopped()) {
      if (line_ <= coveredTo_) {
        p += SkipCrs(p, static_cast<size_t>(end - p), coveredTo_ - line_ + 1, &line_);
        if (p < end && p[-1] == '\r' && *p == '\n') ++p;
        continue;
      }
      const char* lineStart = p;
      const char* prevCr = nullptr;  // the last CR before the candidate's line
      size_t crs = 0;                 // the CRs before the candidate, when counted
      if (!everyLine_) {
        const size_t at = plan_.prefilter.Find(p, static_cast<size_t>(end - p), 0, last ? nullptr : &crs);
        if (at >= static_cast<size_t>(end - p)) {
          line_ += static_cast<long long>(crs);
          return;
        }
        const char* candidate = p + at;
        if ((prevCr = FindLastByte(p, candidate, '\r'))) {
          lineStart = prevCr + 1;
          if (lineStart < end && *lineStart == '\n') ++lineStart;
        }
      }
      const char* cr = FindByte(lineStart, end, '\r');
      const char* lineEnd = cr ? cr : end;
      if (subChecked < lineEnd) {
        // The file ends at a 0x1A before this line's end: search again up to it.
        if (const char* sub = FindByte(subChecked, lineEnd, 0x1A)) {
          end = sub;
          subChecked = sub;
          continue;
        }
        subChecked = lineEnd;
      }
      // All CRs before the candidate lie up to prevCr.
      if (prevCr) {
        line_ += last ? static_cast<long long>(CountByte(p, static_cast<size_t>(prevCr - p), '\r')) + 1
                      : static_cast<long long>(crs);
      }
      Test(std::string_view(lineStart, static_cast<size_t>(lineEnd - lineStart)));
      ++line_;
      p = cr ? cr + 1 : end;
      if (p < end && *p == '\n') ++p;
    }
  }

  // A line read back on its own (longer than a block). window: how many bytes of it are
  // folded at a time.
  void OneLine(std::string_view text, size_t window) {
    if (line_ > coveredTo_) Deliver(text, LongLineMatch(text, window));
    ++line_;
  }
  // Passes one line without reading it.
  void SkipLine() { ++line_; }

  long long line() const { return line_; }
  long long coveredTo() const { return coveredTo_; }
  bool stopped() const { return result_.stopped; }
  FileSearchResult& result() { return result_; }

 private:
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
    bufferSize_ = 0;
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
  FileSearchResult result;
  // O_NONBLOCK keeps a FIFO from blocking the open; only regular files are read, and reads
  // of a regular file ignore the flag.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    result.error = errno ? errno : EIO;
    return result;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    result.error = errno ? errno : EIO;
  } else if (!S_ISREG(st.st_mode)) {
    result.error = S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
  } else {
    // Some kernel files say 0 and have text: those are read to the end.
    FdSource source(fd, 0, st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0);
    result = SearchSource(source, coveredTo, cancel, onHit, onBlock);
  }
  if (::close(fd) != 0 && result.error == 0 && errno != EINTR) result.error = errno;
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
                                            const BlockFunction& onBlock) {
  // The buffer holds the carried-over start of a line (less than a block) plus one block.
  const uint64_t size = source.Size();
  const size_t block = blockSize_;
  if (bufferSize_ < 2 * block) {
    buffer_.reset();
    buffer_.reset(new char[2 * block]);
    bufferSize_ = 2 * block;
  }
  char* const buf = buffer_.get();
  LineSearcherRun run(*plan_, strategy() == Strategy::EveryLine, prepared_, coveredTo, onHit);
  FileSearchResult& result = run.result();

  uint64_t bufOffset = 0;  // offset in the source of buf[0]
  uint64_t total = 0;      // bytes read so far
  size_t len = 0;          // bytes held in buf
  size_t start = 0;        // where unprocessed bytes begin (1 when an LF finished a CR LF)
  bool pendingCr = false;  // the last region ended at a CR that was the last byte read
  bool eof = false;
  bool lastUnscanned = false;  // the final bytes read have not been scanned for 0x1A

  auto readBlock = [&](char* into, size_t want) -> ssize_t {
    if (size > 0) want = static_cast<size_t>(std::min<uint64_t>(want, size - total));
    if (want == 0) return 0;
    const ssize_t n = source.Read(into, want);
    if (n < 0) {
      result.error = errno ? errno : EIO;
      return -1;
    }
    total += static_cast<uint64_t>(n);
    return n;
  };

  for (;;) {
    if (!eof) {
      if (cancel.load(std::memory_order_relaxed)) {
        result.cancelled = true;
        break;
      }
      char* fresh = buf + len;
      ssize_t n = readBlock(fresh, block);
      if (n < 0) break;
      if (n == 0) {
        eof = true;
      } else if (size > 0 && total == size) {
        // The last block: Lines looks for 0x1A only as far as it tests lines.
        eof = lastUnscanned = true;
        if (pendingCr && fresh[0] == '\n') start = 1;
        pendingCr = false;
        len += static_cast<size_t>(n);
      } else {
        if (const void* sub = std::memchr(fresh, 0x1A, static_cast<size_t>(n))) {
          n = static_cast<const char*>(sub) - fresh;
          eof = true;
        }
        if (pendingCr && n > 0 && fresh[0] == '\n') start = 1;
        pendingCr = false;
        len += static_cast<size_t>(n);
      }
      if (onBlock) onBlock(total);
    }

    // The region of complete lines: up to and including the last CR (and its LF).
    const char* data = buf + start;
    const char* dataEnd = buf + len;
    const char* regionEnd = dataEnd;
    if (!eof) {
      const char* lastCr = FindLastByte(data, dataEnd, '\r');
      if (!lastCr) {
        regionEnd = data;
      } else {
        regionEnd = lastCr + 1;
        if (regionEnd < dataEnd && *regionEnd == '\n') ++regionEnd;
        else if (regionEnd == dataEnd) pendingCr = true;
      }
    }
    run.Lines(data, regionEnd, lastUnscanned);
    if (run.stopped() || eof) break;

    const size_t carry = static_cast<size_t>(dataEnd - regionEnd);
    bufOffset += static_cast<uint64_t>(regionEnd - buf);
    if (carry > 0 && regionEnd != buf) std::memmove(buf, regionEnd, carry);
    start = 0;
    len = carry;
    if (len < block) continue;

    // A line longer than a block: find where it ends, then read it back in one piece if it
    // has to be tested, so memory stays at the line's length plus the block.
    const uint64_t lineStart = bufOffset;
    uint64_t lineLen = len;
    size_t rest = 0, restLen = 0;
    for (;;) {
      if (cancel.load(std::memory_order_relaxed)) {
        result.cancelled = true;
        break;
      }
      const ssize_t n = readBlock(buf, block);
      if (n < 0) break;
      if (onBlock) onBlock(total);
      if (n == 0) {
        eof = true;
        break;
      }
      const char* end = buf + n;
      const char* cr = FindByte(buf, end, '\r');
      const char* sub = FindByte(buf, cr ? cr : end, 0x1A);
      if (sub) {
        lineLen += static_cast<uint64_t>(sub - buf);
        eof = true;
        break;
      }
      if (cr) {
        lineLen += static_cast<uint64_t>(cr - buf);
        rest = static_cast<size_t>(cr - buf) + 1;
        restLen = static_cast<size_t>(n) - rest;
        if (restLen > 0 && buf[rest] == '\n') {
          ++rest;
          --restLen;
        } else if (restLen == 0) {
          pendingCr = true;
        }
        // The lines after it come from this block too: the file may end among them.
        if (const void* sub = std::memchr(buf + rest, 0x1A, restLen)) {
          restLen = static_cast<size_t>(static_cast<const char*>(sub) - (buf + rest));
          eof = true;
        }
        break;
      }
      lineLen += static_cast<uint64_t>(n);
    }
    if (result.cancelled || result.error) break;

    if (run.line() > run.coveredTo()) {
      longLine_.resize(lineLen);
      size_t got = 0;
      while (got < lineLen) {
        const ssize_t r = source.ReadAt(longLine_.data() + got, lineLen - got, lineStart + got);
        if (r < 0) {
          result.error = errno ? errno : EIO;
          break;
        }
        if (r == 0) break;  // the file shrank meanwhile: test what is left of the line
        got += static_cast<size_t>(r);
      }
      if (result.error) break;
      run.OneLine(std::string_view(longLine_.data(), got), blockSize_);
      if (longLine_.size() > blockSize_) std::string().swap(longLine_);
      if (prepared_.capacity() > 2 * blockSize_) std::string().swap(prepared_);
      if (run.stopped()) break;
    } else {
      run.SkipLine();
    }
    if (restLen > 0) std::memmove(buf, buf + rest, restLen);
    len = restLen;
    bufOffset = total - restLen;
  }
  return result;
}

}  // namespace zk
