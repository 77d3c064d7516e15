// A UTF-8 or UTF-16 file read as a stream of CP932 bytes (Cp932Transcoder), so that the
// block searcher and the line buffer work on it as on a CP932 file: the converted text has
// the source's lines one for one, each ended as the CP932 line rule wants.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "files/AlignedBlock.h"
#include "files/ByteSource.h"
#include "files/SourceEncoding.h"

namespace zk {

// Finds, in raw UTF-8 text, the places where a line that the search can match must hold
// something (the raw forms of a keyword character). A line without any such place cannot
// match, so it is passed on empty (its end only) instead of being converted. Used from one
// thread at a time per source; the finder itself is immutable.
class RawCandidateFinder {
 public:
  virtual ~RawCandidateFinder() = default;
  // Offset of the first candidate in data[from, size), or size when there is none. Reads
  // nothing outside data.
  virtual size_t Find(const char* data, size_t size, size_t from) const = 0;
};

class DecodingSource : public ByteSource {
 public:
  // Reads the open file fd (it stays the caller's) from offset `start` (past a byte-order
  // mark) with pread, up to `size` bytes of the file in all when size > 0 (the size at
  // open: bytes appended meanwhile are not read), else to its end. finder (UTF-8 only; it
  // must outlive the source): lines without a candidate come out empty.
  // head: the file's first bytes (from offset 0) when the caller read them already; taken
  // instead of reading them again.
  DecodingSource(int fd, TextEncoding encoding, uint64_t start, uint64_t size,
                 const RawCandidateFinder* finder = nullptr, std::string_view head = {});
  ~DecodingSource() override;

  // Converted bytes, as ByteSource says; the offsets of ReadAt count converted bytes.
  ssize_t Read(char* buffer, size_t size) override;
  // Converts again from the nearest point noted before `offset` (at most kCheckpointBytes of
  // source before it, or the start of the converted line that holds it), so re-reading a
  // long line costs little more than the line. Only offsets inside converted lines.
  ssize_t ReadAt(char* buffer, size_t size, uint64_t offset) override;
  // The converted size is not known ahead.
  uint64_t Size() const override { return 0; }

  static constexpr size_t kRawBlock = 256 * 1024;
  static constexpr uint64_t kCheckpointBytes = 1 << 20;

 private:
  struct Checkpoint {
    uint64_t converted;  // converted bytes before this point
    uint64_t raw;        // the file offset where conversion goes on from there
    bool afterCr;
  };
  enum class Mode {
    Convert,  // converting everything (no finder)
    Scan,     // at a line start, passing lines without a candidate
    Line,     // converting the line that holds a candidate, through its end
  };
  // Reads more of the file after the bytes not yet used. False on a read error.
  bool FillRaw();
  // One step of work into buffer[0, size) (size >= 2): the bytes written, 0 when more of the
  // file is needed first (or the end came).
  size_t Step(char* buffer, size_t size);
  size_t ScanStep(char* buffer, size_t size);
  size_t LineStep(char* buffer, size_t size);
  void NoteCheckpoint();

  int fd_;
  TextEncoding encoding_;
  uint64_t end_;  // file offset where reading stops (UINT64_MAX: the end of the file)
  Cp932Transcoder transcoder_;
  const RawCandidateFinder* finder_;
  Mode mode_;
  // kRawBlock bytes and room to place a carried line so that the next read lands on a
  // 64-byte boundary.
  AlignedBlock raw_;
  size_t rawStart_ = 0;          // raw_[rawStart_, rawEnd_) are read and not yet used
  size_t rawEnd_ = 0;
  uint64_t rawOffset_;           // file offset of raw_[0] (modulo 2^64: it may lie before the file)
  bool rawEof_ = false;
  bool noMore_ = false;          // the held bytes are all there will be until a FillRaw
  uint64_t converted_ = 0;       // converted bytes handed out so far
  char stash_[8];                // converted bytes that did not fit a tiny read
  size_t stashStart_ = 0;
  size_t stashEnd_ = 0;
  bool noteCheckpoints_ = true;
  std::vector<Checkpoint> checkpoints_;
};

}  // namespace zk
