#include "files/DecodingSource.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace zk {

namespace {

// The first CR or LF in [p, end), or end.
const char* FindLineEnd(const char* p, const char* end) {
#if defined(__SSE2__)
  // A candidate's line is converted through its end: found a block at a time.
  for (; end - p >= 16; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int m = _mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))));
    if (m != 0) return p + __builtin_ctz(static_cast<unsigned>(m));
  }
#endif
  for (; p < end; ++p)
    if (*p == '\r' || *p == '\n') return p;
  return end;
}

// A block for the raw bytes, kept by each thread for its next file (allocating and faulting
// in a fresh one per file costs as much as reading a small file).
thread_local AlignedBlock spareRaw;

AlignedBlock TakeRawBlock() {
  if (spareRaw.data()) return std::move(spareRaw);
  return AlignedBlock(DecodingSource::kRawBlock + kReadAlignment);
}

// Just after the last CR or LF in [begin, end), or begin.
const char* AfterLastLineEnd(const char* begin, const char* end) {
  const char* cr = end > begin ? static_cast<const char*>(::memrchr(begin, '\r', static_cast<size_t>(end - begin))) : nullptr;
  const char* lf = end > begin ? static_cast<const char*>(::memrchr(begin, '\n', static_cast<size_t>(end - begin))) : nullptr;
  const char* last = std::max(cr ? cr : begin - 1, lf ? lf : begin - 1);
  return last + 1;
}

}  // namespace

DecodingSource::DecodingSource(int fd, TextEncoding encoding, uint64_t start, uint64_t size,
                               const RawCandidateFinder* finder, std::string_view head)
    : fd_(fd),
      encoding_(encoding),
      end_(size > 0 ? size : UINT64_MAX),
      transcoder_(encoding),
      finder_(encoding == TextEncoding::Utf8 ? finder : nullptr),
      mode_(finder_ ? Mode::Scan : Mode::Convert),
      raw_(TakeRawBlock()),
      rawOffset_(start) {
  checkpoints_.push_back(Checkpoint{0, start, false});
  if (head.size() > start) {
    const uint64_t stop = std::min<uint64_t>(head.size(), end_);
    if (stop > start) {
      rawEnd_ = static_cast<size_t>(std::min<uint64_t>(stop - start, kRawBlock));
      std::memcpy(raw_.data(), head.data() + start, rawEnd_);
    }
  }
}

DecodingSource::~DecodingSource() {
  if (!spareRaw.data()) spareRaw = std::move(raw_);
}

bool DecodingSource::FillRaw() {
  const size_t held = rawEnd_ - rawStart_;
  // The carried bytes end on a 64-byte boundary, where the read goes (the kernel copies
  // into an aligned destination much faster).
  const size_t place = (kReadAlignment - held % kReadAlignment) % kReadAlignment;
  if (held > 0 && rawStart_ != place) std::memmove(raw_.data() + place, raw_.data() + rawStart_, held);
  rawOffset_ = rawOffset_ + rawStart_ - place;
  rawStart_ = place;
  rawEnd_ = place + held;
  noMore_ = false;
  if (mode_ == Mode::Convert && noteCheckpoints_ &&
      converted_ >= checkpoints_.back().converted + kCheckpointBytes)
    NoteCheckpoint();
  const uint64_t at = rawOffset_ + rawEnd_;
  size_t want = static_cast<size_t>(std::min<uint64_t>(kRawBlock - held, end_ > at ? end_ - at : 0));
  // A read that fills the block ends on a 64-byte boundary of the file, so that the next one
  // starts on one as well.
  if (want == kRawBlock - held && want > kReadAlignment)
    want = static_cast<size_t>(((at + want) & ~uint64_t{kReadAlignment - 1}) - at);
  ssize_t n = 0;
  if (want > 0) {
    do n = ::pread(fd_, raw_.data() + rawEnd_, want, static_cast<off_t>(at));
    while (n < 0 && errno == EINTR);
  }
  if (n < 0) return false;
  if (n == 0) rawEof_ = true;
  rawEnd_ += static_cast<size_t>(n);
  return true;
}

void DecodingSource::NoteCheckpoint() {
  if (!noteCheckpoints_) return;
  const Checkpoint point{converted_, rawOffset_ + rawStart_, transcoder_.afterCr()};
  if (checkpoints_.back().converted == point.converted) checkpoints_.back() = point;
  else checkpoints_.push_back(point);
}

size_t DecodingSource::LineStep(char* buffer, size_t size) {
  const char* begin = raw_.data() + rawStart_;
  const char* held = raw_.data() + rawEnd_;
  size_t upTo = rawEnd_ - rawStart_;
  bool lineDone = false;
  if (mode_ == Mode::Line) {
    // Through the line's end (a CR LF whole when both are held).
    const char* lineEnd = FindLineEnd(begin, held);
    if (lineEnd < held) {
      const char* after = lineEnd + 1;
      if (*lineEnd == '\r' && after < held && *after == '\n') ++after;
      upTo = static_cast<size_t>(after - begin);
      lineDone = true;
    }
  }
  size_t written = 0;
  const bool last = rawEof_ && upTo == rawEnd_ - rawStart_;
  const size_t used = transcoder_.Convert(begin, upTo, last, buffer, size, &written);
  rawStart_ += used;
  if (lineDone && used == upTo) mode_ = Mode::Scan;
  else if (rawEof_ && rawStart_ == rawEnd_ && mode_ == Mode::Line) mode_ = Mode::Scan;
  if (written == 0 && used == 0) noMore_ = true;
  return written;
}

size_t DecodingSource::ScanStep(char* buffer, size_t size) {
  const char* begin = raw_.data() + rawStart_;
  const char* held = raw_.data() + rawEnd_;
  // Only whole lines are passed over: up to the last line end held (all at the end of the file).
  const char* whole = rawEof_ ? held : AfterLastLineEnd(begin, held);
  const size_t span = static_cast<size_t>(whole - begin);
  if (span == 0) {
    if (rawEnd_ - rawStart_ >= kRawBlock - kReadAlignment) {
      // A line that fills the block: converted, whatever it holds.
      mode_ = Mode::Line;
      NoteCheckpoint();
      return LineStep(buffer, size);
    }
    noMore_ = true;
    return 0;
  }
  const size_t at = finder_->Find(begin, span, 0);
  size_t passTo = span;
  if (at < span) {
    // The candidate's line begins after the last line end before it.
    passTo = static_cast<size_t>(AfterLastLineEnd(begin, begin + at) - begin);
    if (passTo == 0) {
      mode_ = Mode::Line;
      NoteCheckpoint();
      return LineStep(buffer, size);
    }
  }
  size_t written = 0;
  rawStart_ += transcoder_.PassLines(begin, passTo, buffer, size, &written);
  return written;
}

size_t DecodingSource::Step(char* buffer, size_t size) {
  if (rawStart_ == rawEnd_ || noMore_) return 0;
  if (mode_ == Mode::Scan) return ScanStep(buffer, size);
  return LineStep(buffer, size);
}

ssize_t DecodingSource::Read(char* buffer, size_t size) {
  if (size == 0) return 0;
  if (stashStart_ < stashEnd_) {
    const size_t n = std::min(size, stashEnd_ - stashStart_);
    std::memcpy(buffer, stash_ + stashStart_, n);
    stashStart_ += n;
    converted_ += n;
    return static_cast<ssize_t>(n);
  }
  // Room for at least one character: a tiny read takes it from the stash.
  if (size < 2) {
    const ssize_t n = Read(stash_, sizeof stash_);
    if (n <= 0) return n;
    converted_ -= static_cast<size_t>(n);
    stashStart_ = 0;
    stashEnd_ = static_cast<size_t>(n);
    return Read(buffer, size);
  }
  // Steps until the buffer is full or the held bytes are used up: many short lines go in
  // one read.
  size_t total = 0;
  bool stuck = false;
  for (;;) {
    if (size - total < 2 || (rawStart_ == rawEnd_ && rawEof_)) break;
    if (rawStart_ < rawEnd_ && !noMore_) {
      const size_t before = rawStart_;
      const size_t written = Step(buffer + total, size - total);
      total += written;
      converted_ += written;
      if (written > 0 || rawStart_ != before) continue;
    }
    // More of the file is needed. At its end what is held is the last of the text, which
    // the next step takes whole.
    if (rawEof_) {
      if (stuck) break;
      stuck = true;
      noMore_ = false;
      continue;
    }
    if (total > 0) break;
    if (!FillRaw()) return -1;
  }
  return static_cast<ssize_t>(total);
}

ssize_t DecodingSource::ReadAt(char* buffer, size_t size, uint64_t offset) {
  auto point = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), offset,
                                [](uint64_t o, const Checkpoint& c) { return o < c.converted; });
  --point;
  DecodingSource again(fd_, encoding_, point->raw, end_ == UINT64_MAX ? 0 : end_);
  again.noteCheckpoints_ = false;
  again.transcoder_.SetAfterCr(point->afterCr);
  again.converted_ = point->converted;
  char skip[4096];
  while (again.converted_ < offset) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof skip, offset - again.converted_));
    const ssize_t n = again.Read(skip, want);
    if (n <= 0) return n;
  }
  size_t got = 0;
  while (got < size) {
    const ssize_t n = again.Read(buffer + got, size - got);
    if (n < 0) return got > 0 ? static_cast<ssize_t>(got) : -1;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

}  // namespace zk
