/*
 * Cuts a file into lines by scanning a sliding buffer one code unit at a time. Next looks for a
 * line end in the unread bytes and calls Fill when it needs more; Fill drops the passed lines
 * before appending a block, which invalidates earlier views. End and error states stick, so
 * reading never resumes after them.
 */
#include "files/UnicodeLineReader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace zk {

UnicodeLineReader::UnicodeLineReader(int fd, TextEncoding encoding, uint64_t start)
    : fd_(fd),
      unit_(encoding == TextEncoding::Utf8 ? 1 : 2),
      littleEndian_(encoding == TextEncoding::Utf16Le),
      offset_(start) {}

unsigned UnicodeLineReader::Unit(size_t at) const {
  const auto* p = reinterpret_cast<const unsigned char*>(buffer_.data() + at);
  if (unit_ == 1) return p[0];
  return littleEndian_ ? (p[0] | p[1] << 8) : (p[0] << 8 | p[1]);
}

bool UnicodeLineReader::Fill() {
  if (eof_) return false;
  // offset_ grows by what pos_ loses, so nextOffset() stays the same.
  if (pos_ > 0) {
    buffer_.erase(0, pos_);
    offset_ += pos_;
    scanned_ -= pos_;
    pos_ = 0;
  }
  const uint64_t at = offset_ + buffer_.size();
  // At the limit want is 0, so n stays 0 and the text ends as at the file's end.
  const size_t want = static_cast<size_t>(std::min<uint64_t>(kBlock, limit_ > at ? limit_ - at : 0));
  const size_t old = buffer_.size();
  buffer_.resize(old + want);
  ssize_t n = 0;
  if (want > 0) {
    do n = ::pread(fd_, buffer_.data() + old, want, static_cast<off_t>(at));
    while (n < 0 && errno == EINTR);
  }
  buffer_.resize(old + static_cast<size_t>(std::max<ssize_t>(n, 0)));
  if (n < 0) error_ = errno ? errno : EIO;
  if (n <= 0) {
    eof_ = true;
    return false;
  }
  return true;
}

bool UnicodeLineReader::Next(std::string_view& text, std::string_view& raw) {
  if (error_ != 0 || ended_) return false;
  for (;;) {
    // Whole units only: an odd byte at the end of UTF-16 text belongs to the last line.
    const size_t whole = buffer_.size() - (buffer_.size() - pos_) % unit_;
    // Resuming at scanned_ spares a line of many blocks a rescan from its start after each Fill.
    size_t i = scanned_ > pos_ ? scanned_ : pos_;
    for (; i < whole; i += unit_) {
      const unsigned u = Unit(i);
      if (u == '\r' || u == '\n' || u == 0x1A) break;
    }
    scanned_ = i;
    if (i < whole) {
      const unsigned u = Unit(i);
      size_t end = i + unit_;
      if (u == 0x1A) {
        ended_ = true;
        // Text before the 0x1A still comes back as a last line.
        if (i == pos_) return false;
        end = i;
      } else if (u == '\r') {
        if (end >= whole && !eof_) {
          // Whether a LF follows is known only with the next block.
          if (!Fill() && error_ != 0) return false;
          // scanned_ still marks the CR, so the next pass finds it at once; at the file's end eof_
          // lets it close the line alone.
          continue;
        }
        if (end < whole && Unit(end) == '\n') end += unit_;
      }
      text = std::string_view(buffer_.data() + pos_, i - pos_);
      raw = std::string_view(buffer_.data() + pos_, end - pos_);
      pos_ = scanned_ = end;
      return true;
    }
    if (eof_) {
      if (pos_ == buffer_.size()) return false;
      text = raw = std::string_view(buffer_.data() + pos_, buffer_.size() - pos_);
      pos_ = scanned_ = buffer_.size();
      return true;
    }
    if (!Fill() && error_ != 0) return false;
  }
}

}  // namespace zk
