#include "files/TextLineReader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zk {

namespace {

// The number of CRs in [data, data + size).
size_t CountCr(const char* data, size_t size) {
  size_t count = 0;
  size_t i = 0;
#if defined(__SSE2__)
  // Each match subtracts -1 from its byte lane; lanes are summed before they can overflow.
  const __m128i cr = _mm_set1_epi8('\r');
  while (i + 16 <= size) {
    __m128i lanes = _mm_setzero_si128();
    const size_t rounds = std::min<size_t>((size - i) / 16, 255);
    for (size_t r = 0; r < rounds; ++r, i += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(bytes, cr));
    }
    const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    count += static_cast<size_t>(_mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4));
  }
#endif
  for (; i < size; ++i) count += data[i] == '\r';
  return count;
}

}  // namespace

TextLineReader::TextLineReader(const std::string& path, EncodingChoice choice)
    : file_(path), source_(file_.fd(), 0, 0), buffer_(kBlockSize) {
  struct stat st;
  if (file_.ok() && ::fstat(file_.fd(), &st) == 0) {
    stamp_.device = static_cast<uint64_t>(st.st_dev);
    stamp_.inode = static_cast<uint64_t>(st.st_ino);
    stamp_.size = static_cast<uint64_t>(st.st_size);
    stamp_.modifiedNs =
        static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  }
  if (file_.ok() && choice != EncodingChoice::Cp932) {
    detected_ = DetectFileEncoding(file_.fd(), file_.size(), choice);
    if (detected_.encoding != TextEncoding::Cp932)
      unicode_ = std::make_unique<UnicodeLineReader>(file_.fd(), detected_.encoding,
                                                     detected_.bomLength);
  }
}

bool TextLineReader::AdvanceUnicode(std::string_view* line, size_t limit) {
  std::string_view text, raw;
  if (!unicode_->Next(text, raw)) return false;
  ++lineNumber_;
  raw_ = raw;
  if (line) {
    // A cut line needs only the start of its text: no character takes more than four bytes
    // for two of CP932 (a stray byte takes one for two).
    if (limit < text.size() / 2) text = text.substr(0, 2 * limit + 8);
    line_.clear();
    AppendAsCp932(detected_.encoding, text, line_);
    *line = std::string_view(line_).substr(0, std::min(limit, line_.size()));
  }
  return true;
}

bool TextLineReader::StartUnicodeAt(long long offset, long long linesBefore) {
  const uint64_t bom = detected_.bomLength;
  if (static_cast<uint64_t>(offset) == bom) return linesBefore == 0;
  if (static_cast<uint64_t>(offset) < bom + 1 || static_cast<uint64_t>(offset) > stamp_.size)
    return false;
  // The unit before the offset ends a line, and the offset does not split a CR LF.
  const size_t unit = detected_.encoding == TextEncoding::Utf8 ? 1 : 2;
  unsigned char bytes[4] = {};
  const off_t from = static_cast<off_t>(offset) - static_cast<off_t>(unit);
  const ssize_t n = ::pread(file_.fd(), bytes, 2 * unit, from);
  if (n < static_cast<ssize_t>(unit)) return false;
  auto unitAt = [&](size_t i) -> unsigned {
    if (unit == 1) return bytes[i];
    return detected_.encoding == TextEncoding::Utf16Le ? (bytes[2 * i] | bytes[2 * i + 1] << 8)
                                                       : (bytes[2 * i] << 8 | bytes[2 * i + 1]);
  };
  const unsigned before = unitAt(0);
  if (before != '\r' && before != '\n') return false;
  if (before == '\r' && n == static_cast<ssize_t>(2 * unit) && unitAt(1) == '\n') return false;
  unicode_ = std::make_unique<UnicodeLineReader>(file_.fd(), detected_.encoding,
                                                 static_cast<uint64_t>(offset));
  lineNumber_ = linesBefore;
  return true;
}

long long TextLineReader::SkipLines(long long count) {
  if (unicode_) {
    long long skipped = 0;
    while (skipped < count && AdvanceUnicode(nullptr, 0)) ++skipped;
    return skipped;
  }
  // Stretches that hold fewer line ends than are still to be passed over go whole.
  constexpr size_t kStretch = 4096;
  long long skipped = 0;
  while (skipped < count && ok()) {
    const std::string_view whole = buffer_.WholeLines();
    if (whole.empty()) {
      // Nothing whole is held: one line the ordinary way (a fill, a long line, the end).
      if (!Advance(nullptr)) break;
      ++skipped;
      continue;
    }
    const char* const end = whole.data() + whole.size();
    if (buffer_.TextUpTo(end) != end) continue;  // the text ends at a 0x1A: ask again
    const long long before = skipped;
    const char* p = whole.data();
    const char* passed = p;  // just after the last line end passed over
    while (p < end && skipped < count) {
      const size_t length = std::min<size_t>(kStretch, static_cast<size_t>(end - p));
      const long long crs = static_cast<long long>(CountCr(p, length));
      if (skipped + crs < count) {
        if (crs > 0) passed = static_cast<const char*>(::memrchr(p, '\r', length)) + 1;
        skipped += crs;
        p += length;
        continue;
      }
      while (skipped < count) {
        p = static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>(end - p))) + 1;
        passed = p;
        ++skipped;
      }
    }
    // Every line end held is passed: at the end of the text the rest is the last line.
    if (skipped < count && passed < end && buffer_.eof() && buffer_.error() == 0) {
      passed = end;
      ++skipped;
    }
    lineNumber_ += skipped - before;
    buffer_.Consume(static_cast<size_t>(passed - whole.data()));
  }
  return skipped;
}

long long TextLineReader::nextLineOffset() const {
  if (unicode_) return ok() ? static_cast<long long>(unicode_->nextOffset()) : -1;
  if (!ok() || buffer_.afterCr()) return -1;
  return static_cast<long long>(base_ + buffer_.heldOffset());
}

bool TextLineReader::LastLineClosedByCrLf() const {
  // At the end of the text every held byte is consumed, so the next line would start where
  // the text ends (a file's end or its first 0x1A); -1 there means a CR with no LF after it.
  const long long end = nextLineOffset();
  if (end <= 0) return end == 0;
  if (end < 2) return false;
  char last[2];
  return ::pread(file_.fd(), last, 2, static_cast<off_t>(end - 2)) == 2 && last[0] == '\r' &&
         last[1] == '\n';
}

bool TextLineReader::StartAt(long long offset, long long linesBefore) {
  if (!ok() || lineNumber_ != 0 || buffer_.bytesRead() != 0 || offset < 0) return false;
  if (unicode_) return StartUnicodeAt(offset, linesBefore);
  if (offset == 0) return linesBefore == 0;
  char before = 0;
  if (::pread(file_.fd(), &before, 1, static_cast<off_t>(offset - 1)) != 1) return false;
  if (before != '\r' && before != '\n') return false;
  if (::lseek(file_.fd(), static_cast<off_t>(offset), SEEK_SET) != static_cast<off_t>(offset))
    return false;
  base_ = static_cast<uint64_t>(offset);
  source_ = FdSource(file_.fd(), base_, 0);
  buffer_.Reset();
  lineNumber_ = linesBefore;
  return true;
}

bool TextLineReader::Next(std::string_view& line) { return Advance(&line); }

bool TextLineReader::NextCut(std::string_view& line, size_t limit) {
  return Advance(&line, limit);
}

bool TextLineReader::Skip() { return Advance(nullptr); }

bool TextLineReader::Advance(std::string_view* line, size_t limit) {
  if (!ok()) return false;
  if (unicode_) return AdvanceUnicode(line, limit);
  // A long line's buffer is let go before the next line is read.
  if (line_.capacity() > kBlockSize) std::string().swap(line_);
  std::string_view text;
  while (!buffer_.NextLine(text)) {
    if (buffer_.eof()) return false;
    if (buffer_.full()) {
      LineSpan span = buffer_.BeginLongLine();
      while (!buffer_.PassLongLine(span)) {
        if (!buffer_.Fill(source_)) return false;
      }
      span.length = std::min<uint64_t>(span.length, limit);
      if (line && !buffer_.ReadBack(source_, span, line_)) return false;
      text = line_;
      break;
    }
    if (!buffer_.Fill(source_)) return false;
  }
  ++lineNumber_;
  if (line) *line = text.substr(0, std::min(limit, text.size()));
  return true;
}

}  // namespace zk
