// Where the lines of the source files start, so that showing a hit near the end of a big file
// does not pass over every line before it again.
//
// The index never supplies text: every display still reads its lines from the file. It only
// says at which byte offset to begin reading. It keeps the start of every kStride-th line of
// each file it has read, learned while lines are passed over, and forgets a file's entries
// as soon as the file's stamp (device, inode, size, modification time) differs from the one
// they were learned on, or when the bytes at a kept offset do not follow a line end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "files/TextLineReader.h"

namespace zk {

class SourceLineIndex {
 public:
  // Every kStride-th line start is kept.
  static constexpr long long kStride = 1024;
  // At most this many files are kept; the one used longest ago goes first.
  static constexpr size_t kFiles = 16;

  // Passes over the first `lines` lines of the freshly opened reader of `path`, starting from
  // the nearest line start known before them. Returns true when all of them were there
  // (false, like TextLineReader::SkipLines falling short, at the end of the file or on an
  // error; the reader tells which).
  bool SkipLines(TextLineReader& reader, const std::string& path, long long lines);

  // Line starts kept for the path (0 when none), for tests.
  size_t KnownStarts(const std::string& path) const;

 private:
  struct LineStart {
    long long linesBefore;  // the line that starts here is line linesBefore + 1
    long long offset;
  };
  struct Entry {
    std::string path;
    FileStamp stamp;
    TextEncoding encoding = TextEncoding::Cp932;  // lines end otherwise in other encodings
    std::vector<LineStart> starts;  // ascending; starts[0] is line 1 at offset 0
    uint64_t lastUse = 0;
  };
  Entry& EntryFor(const std::string& path, const FileStamp& stamp, TextEncoding encoding);

  std::vector<Entry> entries_;
  uint64_t uses_ = 0;
};

}  // namespace zk
