// A UTF-8 or UTF-16 file read as a stream of CP932 bytes (Cp932Transcoder), so that the
// block searcher and the line buffer work on it as on a CP932 file: the converted text has
// the source's lines one for one, each ended as the CP932 line rule wants.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "files/ByteSource.h"
#include "files/SourceEncoding.h"

namespace zk {

class DecodingSource : public ByteSource {
 public:
  // Reads the open file fd (it stays the caller's) from offset `start` (past a byte-order
  // mark) with pread, up to `size` bytes of the file in all when size > 0 (the size at
  // open: bytes appended meanwhile are not read), else to its end.
  DecodingSource(int fd, TextEncoding encoding, uint64_t start, uint64_t size);
  ~DecodingSource() override;

  // Converted bytes, as ByteSource says; the offsets of ReadAt count converted bytes.
  ssize_t Read(char* buffer, size_t size) override;
  // Converts again from the nearest point noted before `offset` (one is noted about every
  // kCheckpointBytes of source), so re-reading a long line costs at most that much more.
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
  // Reads more of the file after the bytes not yet converted. False on a read error.
  bool FillRaw();

  int fd_;
  TextEncoding encoding_;
  uint64_t end_;  // file offset where reading stops (UINT64_MAX: the end of the file)
  Cp932Transcoder transcoder_;
  std::unique_ptr<char[]> raw_;  // kRawBlock bytes
  size_t rawStart_ = 0;          // raw_[rawStart_, rawEnd_) are read and not converted
  size_t rawEnd_ = 0;
  uint64_t rawOffset_;           // file offset of raw_[0]
  bool rawEof_ = false;
  uint64_t converted_ = 0;       // converted bytes handed out so far
  char stash_[8];                // converted bytes that did not fit a tiny read
  size_t stashStart_ = 0;
  size_t stashEnd_ = 0;
  bool noteCheckpoints_ = true;
  std::vector<Checkpoint> checkpoints_;
};

}  // namespace zk
