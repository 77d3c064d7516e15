// Fast search of one text file for the lines that match a keyword set.
//
// The extraction run calls LineSearcher once per target file instead of reading the file
// line by line. The result is exactly what a loop over TextLineReader lines doing
// PrepareLine + MatchLine would give; only the work differs: the file is read in large
// blocks, line ends are found with vector scans, and in Normal mode a prefilter picks the
// lines that can match at all, so that only those are folded and tested (under include
// without space removal, only the bytes around each candidate in them).
//
// Contract:
// - Lines follow the text-line rule of LineBuffer: a line ends at CR or CR LF, a lone LF
//   stays in the line, the byte 0x1A ends the file. Lines are numbered from 1.
// - A line whose number is not greater than coveredTo is not tested at all. coveredTo
//   starts at the value passed to Search*, and each hit's reply replaces it (the run
//   answers "line number + after count").
// - A line gives at most one hit: the index of the first keyword, in list order, that
//   matches it (Normal: PrepareLine + MatchLine; RCTEx: the pattern on the raw line).
// - Hits reach onHit in line order, on the calling thread. LineHit::text is the raw line
//   without its end and is valid only during the call.
// - HitReply::stop ends the search after that line (the row limit); the result says
//   stopped.
// - cancel is read before the first block and after every block (a block is at most
//   BlockSize() bytes). When it is set the search ends with cancelled; hits delivered so
//   far stand.
// - A failure to open or read the file ends the search with error = the errno value
//   (EISDIR / ENODEV for folders and special files, which are never read);
//   hits delivered before it stand, and a line cut off by the failure is not tested.
// - A file that shrinks while it is read simply ends early (read() only, never mmap). A
//   source that knows its size (SearchFile: the size at open) is read up to that size and
//   no further: bytes appended meanwhile are not searched. Knowing where the file ends
//   also spares the last block the 0x1A scan and the line counting beyond its last tested
//   line, and the file the empty read at its end.
// - RCTEx: RctexAbandoned from the pattern matcher passes through to the caller (the run
//   stops with its general error); hits delivered before it stand.
// - onBlock, when given, is called after every block with the number of bytes read so
//   far, on the calling thread (a progress point).
// - Memory: one block buffer plus, for a line longer than a block that has to be
//   tested, a buffer of exactly that line's length. Such a line is folded only if the prefilter
//   finds a candidate in it, and then in windows of a block (include and top without space
//   removal) or whole (same, or with space removal: a second copy of the line's size).
//   Nothing is allocated per line.
// - An instance is used by one thread at a time. Build it once per run (preparing the
//   keywords and the prefilter costs about a millisecond) and copy it for every worker
//   thread: copies share the prepared plan, which is immutable, and own fresh buffers.
// - Address data files need each hit's previous raw line; search them with
//   TextLineReader, not with this class.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Matching.h"
#include "files/ByteSource.h"
#include "files/LineBuffer.h"
#include "files/RegularFile.h"

namespace zk {

struct LineHit {
  long long lineNumber = 0;  // 1-based
  std::string_view text;     // the raw line, without its end; valid during the call only
  size_t keyword = 0;        // index into SearchOptions::Keywords
};

struct HitReply {
  long long coveredTo = 0;  // lines numbered up to this are not tested any more
  bool stop = false;        // end the search after this line
};

struct FileSearchResult {
  int error = 0;           // errno of an open or read failure, 0 when none
  bool cancelled = false;  // the cancel flag ended the search
  bool stopped = false;    // a hit reply asked to stop
  bool declined = false;   // the first block's check said no: nothing was searched
  long long hits = 0;      // hits delivered
};

class LineSearcher {
 public:
  using HitFunction = std::function<HitReply(const LineHit&)>;
  using BlockFunction = std::function<void(uint64_t bytesRead)>;
  // Sees the first block before anything is searched: the bytes held (as the block buffer
  // holds them, cut at a 0x1A) and the bytes read. False: the search ends there, declined.
  using FirstBlockFunction = std::function<bool(std::string_view held, uint64_t bytesRead)>;

  explicit LineSearcher(const SearchOptions& options);
  LineSearcher(const LineSearcher& other);
  LineSearcher& operator=(const LineSearcher& other);
  ~LineSearcher();

  // Opens the file (regular files only), searches it, closes it.
  FileSearchResult SearchFile(const std::string& path, long long coveredTo,
                              const std::atomic<bool>& cancel, const HitFunction& onHit,
                              const BlockFunction& onBlock = {});
  // Searches an open file descriptor from its current position; does not close it.
  FileSearchResult SearchFd(int fd, long long coveredTo, const std::atomic<bool>& cancel,
                            const HitFunction& onHit, const BlockFunction& onBlock = {});
  FileSearchResult SearchSource(ByteSource& source, long long coveredTo,
                                const std::atomic<bool>& cancel, const HitFunction& onHit,
                                const BlockFunction& onBlock = {},
                                const FirstBlockFunction& firstBlock = {});

  // The folder of the last file opened, for callers that open the files they search.
  FolderCache& folders() { return folders_; }

  // The kind of search chosen for the options (for tests and benchmarks).
  enum class Strategy {
    EveryLine,   // every line is prepared and tested (RCTEx, or keywords no prefilter fits)
    Prefilter,   // candidate lines from a scan for raw forms of rare keyword characters
    RawLiteral,  // no folding at all: the raw keywords are searched in the block
  };
  Strategy strategy() const;
  // Forces testing every line (the reference path of the differential tests).
  void ForceEveryLine();

  size_t BlockSize() const { return blockSize_; }
  // Smaller blocks, so that tests cross block boundaries with small inputs (minimum 16).
  void SetBlockSize(size_t bytes);

  struct Plan;

 private:
  std::shared_ptr<const Plan> plan_;
  bool forceEveryLine_ = false;
  size_t blockSize_ = 256 << 10;
  std::optional<LineBuffer> buffer_;  // made at the first search, of BlockSize()
  std::string longLine_;      // a line longer than a block, read back in one piece
  std::string prepared_;      // the prepared form of the line being tested
  // Files of one folder follow each other in a run; copies start without a folder.
  FolderCache folders_;
};

}  // namespace zk
