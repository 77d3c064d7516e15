#include "files/LineBuffer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "files/TextScan.h"

namespace zk {

namespace {

const char* FindCr(const char* p, const char* end) {
  return p < end ? static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>(end - p))) : nullptr;
}

}  // namespace

LineBuffer::LineBuffer(size_t capacity)
    : data_(std::max<size_t>(capacity, 16) + kReadAlignment), capacity_(std::max<size_t>(capacity, 16)) {}

void LineBuffer::Reset(uint64_t size) {
  start_ = end_ = checked_ = 0;
  offset_ = read_ = 0;
  limit_ = size > 0 ? size : UINT64_MAX;
  pendingCr_ = eof_ = false;
  error_ = 0;
}

void LineBuffer::Roll() {
  // Nothing consumed: the last read came short (or none came yet); the bytes stay put rather
  // than move on every short read of a line that grows.
  if (start_ == 0) return;
  const size_t held = end_ - start_;
  // The held bytes end on a 64-byte boundary, where the next read lands.
  const size_t to = (kReadAlignment - held % kReadAlignment) % kReadAlignment;
  if (to == start_) return;
  if (held > 0) std::memmove(data_.data() + to, data_.data() + start_, held);
  offset_ += start_;
  offset_ -= to;
  checked_ = to + (checked_ > start_ ? checked_ - start_ : 0);
  start_ = to;
  end_ = to + held;
}

bool LineBuffer::Fill(ByteSource& source) {
  if (eof_) return error_ == 0;
  Roll();
  size_t want = capacity_ - (end_ - start_);
  want = static_cast<size_t>(std::min<uint64_t>(want, limit_ > read_ ? limit_ - read_ : 0));
  const ssize_t n = want > 0 ? source.Read(data_.data() + end_, want) : 0;
  if (n < 0) {
    error_ = errno ? errno : EIO;
    eof_ = true;
    return false;
  }
  if (n == 0) {
    eof_ = true;
    return true;
  }
  char* fresh = data_.data() + end_;
  end_ += static_cast<size_t>(n);
  read_ += static_cast<uint64_t>(n);
  if (pendingCr_) {
    pendingCr_ = false;
    if (*fresh == '\n') ++start_;
  }
  if (read_ >= limit_) {
    // The final block: the reader looks for 0x1A only as far as it uses the text.
    eof_ = true;
    return true;
  }
  if (const size_t at = FindTextEnd(fresh, static_cast<size_t>(n)); at < static_cast<size_t>(n)) {
    end_ = static_cast<size_t>(fresh + at - data_.data());
    eof_ = true;
  }
  checked_ = end_;
  return true;
}

const char* LineBuffer::CheckUpTo(const char* p) {
  const char* from = data_.data() + checked_;
  const size_t n = static_cast<size_t>(p - from);
  const size_t at = FindTextEnd(from, n);
  checked_ += at;
  if (at < n) {
    end_ = checked_;
    start_ = std::min(start_, end_);
    eof_ = true;
  }
  return from + at;
}

bool LineBuffer::NextLine(std::string_view& line) {
  const char* cr = FindCr(begin(), end());
  const char* stop = TextUpTo(cr ? cr : end());
  if (cr && stop == cr) {
    line = std::string_view(begin(), static_cast<size_t>(cr - begin()));
    Consume(line.size() + 1);
    return true;
  }
  // No line end held: only the end of the text ends the last line (a failed read does not).
  if (!eof_ || error_ != 0 || stop == begin()) return false;
  line = std::string_view(begin(), static_cast<size_t>(stop - begin()));
  start_ = end_;
  return true;
}

std::string_view LineBuffer::WholeLines() const {
  if (eof_ && error_ == 0) return held();
  const char* lastCr =
      start_ < end_ ? static_cast<const char*>(::memrchr(begin(), '\r', end_ - start_)) : nullptr;
  if (!lastCr) return {begin(), 0};
  return {begin(), static_cast<size_t>(PastLineEnd(lastCr, end()) - begin())};
}

void LineBuffer::Consume(size_t n) {
  if (n == 0) return;
  start_ = std::min(start_ + n, end_);
  if (start_ == 0 || data_[start_ - 1] != '\r') return;
  if (start_ < end_) {
    if (data_[start_] == '\n') ++start_;
  } else {
    pendingCr_ = !eof_;
  }
}

bool LineBuffer::PassLongLine(LineSpan& span) {
  const char* cr = FindCr(begin(), end());
  const char* stop = TextUpTo(cr ? cr : end());
  span.length += static_cast<uint64_t>(stop - begin());
  if (cr && stop == cr) {
    Consume(static_cast<size_t>(cr - begin()) + 1);
    return true;
  }
  start_ = end_;
  return eof_;
}

bool LineBuffer::ReadBack(ByteSource& source, const LineSpan& span, std::string& out) {
  // A buffer too small is let go first, so that the old and the new line are never held
  // together and the new one gets exactly its length.
  if (out.capacity() < span.length) std::string().swap(out);
  out.resize(span.length);
  size_t got = 0;
  while (got < span.length) {
    const ssize_t n = source.ReadAt(out.data() + got, span.length - got, span.offset + got);
    if (n < 0) {
      error_ = errno ? errno : EIO;
      eof_ = true;
      return false;
    }
    if (n == 0) break;  // the source shrank meanwhile: what is left of the line
    got += static_cast<size_t>(n);
  }
  out.resize(got);
  return true;
}

}  // namespace zk
