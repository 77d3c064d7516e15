// The block buffer that every reader of text lines reads through, and with it the
// text-line rule, written here once:
// - a line ends at CR (0x0D) or CR LF; a LF that does not follow a CR stays in the line;
// - the byte 0x1A ends the text: it and everything after it are not read;
// - lines have no length limit.
//
// Use: Fill reads a block into the room after the bytes not yet consumed (rolling those to
// the front first); the reader takes whole lines (NextLine, or WholeLines + Consume when it
// walks the lines itself) and fills again. When the unconsumed bytes fill the buffer without
// a line end (full()), the line is too long for a block: PassLongLine passes it block by
// block, noting where it lies, and ReadBack reads it back whole if its text is wanted. Memory
// therefore stays at one block plus the longest line read back, never twice the line.
// Every read lands on a 64-byte boundary: the buffer is page-aligned, and a roll places the
// carried bytes so that they end on one.
#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "files/AlignedBlock.h"
#include "files/ByteSource.h"

namespace zk {

// Where a line lies in its source, without its end.
struct LineSpan {
  uint64_t offset = 0;
  uint64_t length = 0;
};

// The first byte after the end of a line that ends at `cr` (a CR before `end`): the LF of a
// CR LF belongs to the end.
inline const char* PastLineEnd(const char* cr, const char* end) {
  const char* next = cr + 1;
  return next < end && *next == '\n' ? next + 1 : next;
}

class LineBuffer {
 public:
  // capacity: the block size (at least 16 bytes).
  explicit LineBuffer(size_t capacity);

  // Starts over for a new source. size: the bytes the source holds when known (reading stops
  // there, and the final block is not scanned for 0x1A ahead of use, see TextUpTo), 0 to read
  // to the end of the source.
  void Reset(uint64_t size = 0);
  // Reads no byte at or after this offset: the text seems to end there (a last line cut by
  // the limit is whole as it stands). Before the first Fill after Reset.
  void LimitTo(uint64_t bytes) { limit_ = std::min(limit_, bytes); }

  // Rolls the unconsumed bytes to the front and reads once into the room after them. Returns
  // false when the read failed (error(), eof() are then set). At the end of the text eof()
  // is set; once it is, Fill reads nothing. Requires !full().
  bool Fill(ByteSource& source);

  // The bytes read and not yet consumed.
  const char* begin() const { return data_.data() + start_; }
  const char* end() const { return data_.data() + end_; }
  std::string_view held() const { return {begin(), end_ - start_}; }
  // The unconsumed bytes hold no line end and fill the whole buffer.
  bool full() const { return end_ - start_ == capacity_; }

  // The next line held whole (up to its end, or up to the end of the text once eof()),
  // consumed with its end. False when no whole line is held; a line cut off by a failed
  // read is never whole.
  bool NextLine(std::string_view& line);

  // For readers that walk the lines themselves: the held bytes that form whole lines (up to
  // the last line end held, or all of them once the text has ended without a failed read).
  // Before using bytes of them, ask TextUpTo where the text ends.
  std::string_view WholeLines() const;
  // Passes n held bytes, which must end at a line end (or at the end of the text). A LF
  // that completes a CR LF is passed with its CR, also when it only comes with the next Fill.
  void Consume(size_t n);

  // The end of the text before p (a position in the held bytes): p, or the first 0x1A
  // before it, where the text then ends (the held bytes are cut there and eof() is set).
  const char* TextUpTo(const char* p) {
    return p <= data_.data() + checked_ ? p : CheckUpTo(p);
  }

  // A line that fills the buffer (full()): Begin notes where it starts; each PassLongLine
  // passes the part of it that is held and returns true once its end is passed (span is then
  // the whole line), false when the reader has to Fill for more.
  LineSpan BeginLongLine() const { return {offset_ + start_, 0}; }
  bool PassLongLine(LineSpan& span);
  // Reads a passed line back into out (of exactly its length). A source that shrank since
  // gives what is left of the line. False when the read failed (error()).
  bool ReadBack(ByteSource& source, const LineSpan& span, std::string& out);

  // No more bytes will be read: the source ended, its known size was reached, the text
  // ended at a 0x1A, or a read failed.
  bool eof() const { return eof_; }
  // errno of the first failed read, 0 when none.
  int error() const { return error_; }
  uint64_t bytesRead() const { return read_; }
  // Where the held bytes begin in the source.
  uint64_t heldOffset() const { return offset_ + start_; }
  // The last byte consumed was a CR that ended the held bytes: whether a LF follows (and
  // so where the next line starts) is known only after the next Fill.
  bool afterCr() const { return pendingCr_; }
  size_t capacity() const { return capacity_; }

 private:
  void Roll();
  const char* CheckUpTo(const char* p);

  // capacity_ + kReadAlignment bytes: the held bytes never exceed capacity_, and a roll puts
  // them at most kReadAlignment - 1 bytes in.
  AlignedBlock data_;
  size_t capacity_;
  size_t start_ = 0;     // data_[start_, end_) are held: read and not consumed
  size_t end_ = 0;       // start_ <= end_ <= start_ + capacity_
  // offset in the source of data_[0]; modulo 2^64, so that it may stand "before" the
  // source's start when a roll placed the first bytes a few bytes in
  uint64_t offset_ = 0;
  size_t checked_ = 0;   // data_[0, checked_) hold no 0x1A; checked_ <= end_, and less only
                         // after the final read of a source of known size or limit
  uint64_t limit_ = UINT64_MAX;  // bytes to read from the source at most
  uint64_t read_ = 0;    // bytes read from the source so far
  bool pendingCr_ = false;  // the last byte consumed was a CR that ended the held bytes, so a
                            // LF that starts the next Fill is its CR LF; only while start_ == end_
  bool eof_ = false;
  int error_ = 0;
};

}  // namespace zk
