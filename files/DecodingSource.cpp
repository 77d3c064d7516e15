#include "files/DecodingSource.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zk {

DecodingSource::DecodingSource(int fd, TextEncoding encoding, uint64_t start, uint64_t size)
    : fd_(fd),
      encoding_(encoding),
      end_(size > 0 ? size : UINT64_MAX),
      transcoder_(encoding),
      raw_(new char[kRawBlock]),
      rawOffset_(start) {
  checkpoints_.push_back(Checkpoint{0, start, false});
}

DecodingSource::~DecodingSource() = default;

bool DecodingSource::FillRaw() {
  const size_t held = rawEnd_ - rawStart_;
  if (held > 0 && rawStart_ > 0) std::memmove(raw_.get(), raw_.get() + rawStart_, held);
  rawOffset_ += rawStart_;
  rawStart_ = 0;
  rawEnd_ = held;
  if (noteCheckpoints_ && converted_ >= checkpoints_.back().converted + kCheckpointBytes)
    checkpoints_.push_back(Checkpoint{converted_, rawOffset_, transcoder_.afterCr()});
  const uint64_t at = rawOffset_ + held;
  const size_t want = static_cast<size_t>(
      std::min<uint64_t>(kRawBlock - held, end_ > at ? end_ - at : 0));
  ssize_t n = 0;
  if (want > 0) {
    do n = ::pread(fd_, raw_.get() + held, want, static_cast<off_t>(at));
    while (n < 0 && errno == EINTR);
  }
  if (n < 0) return false;
  if (n == 0) rawEof_ = true;
  rawEnd_ += static_cast<size_t>(n);
  return true;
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
  for (;;) {
    const size_t held = rawEnd_ - rawStart_;
    if (held == 0 && rawEof_) return 0;
    size_t written = 0;
    if (held > 0) {
      // Room for at least one character: a tiny read takes it from the stash.
      char* out = size >= 2 ? buffer : stash_;
      const size_t room = size >= 2 ? size : sizeof stash_;
      const size_t used = transcoder_.Convert(raw_.get() + rawStart_, held, rawEof_, out, room, &written);
      rawStart_ += used;
      if (written > 0 && out == stash_) {
        stashStart_ = 0;
        stashEnd_ = written;
        return Read(buffer, size);
      }
    }
    if (written > 0) {
      converted_ += written;
      return static_cast<ssize_t>(written);
    }
    // Nothing or only the start of a character is held: read on (at the end, what is held
    // converts as the last of the text next time round).
    if (!FillRaw()) return -1;
  }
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
