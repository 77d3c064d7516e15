// Writing files so that a failure never leaves a half-written file behind.
//
// SafeFileWriter in Rewrite mode writes a temporary file in the target's folder and
// renames it over the target in Commit(), so an I/O error or a crash leaves the old file
// // whole; a target that exists but is no regular file (a device, FIFO or folder) is refused.
// In Append mode it holds the file's exclusive lock (flock) from opening to Commit or
// Abandon, appends, and on failure cuts the file back to the length it had before.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

namespace zk {

class SafeFileWriter {
 public:
  enum class Mode { Rewrite, Append };

  // Opens the target (Rewrite: creates the temporary file; Append: opens the existing
  // file, or creates it when missing). Check ok() afterwards.
  SafeFileWriter(std::string path, Mode mode);
  ~SafeFileWriter();  // without a successful Commit(), undoes everything
  SafeFileWriter(const SafeFileWriter&) = delete;
  SafeFileWriter& operator=(const SafeFileWriter&) = delete;

  // False once opening or any write has failed; later writes are ignored.
  bool ok() const { return ok_; }
  const std::string& path() const { return path_; }

  void Write(std::string_view bytes);
  // Writes the bytes followed by CR LF.
  void WriteLine(std::string_view bytes);

  // Flushes and puts the result in place. Returns false (and undoes the change) when
  // anything failed; then the target holds what it held before.
  bool Commit();
  // Gives up: the target stays as it was before.
  void Abandon();

 private:
  bool Flush();

  std::string path_;
  std::string tempPath_;  // Rewrite mode only
  Mode mode_;
  int fd_ = -1;
  off_t oldLength_ = 0;  // Append mode: length before the first write
  bool ok_ = false;
  bool done_ = false;
  std::string buffer_;
};

// Writes the whole content to path through a SafeFileWriter in Rewrite mode.
bool WriteFileAtomically(const std::string& path, std::string_view content);

}  // namespace zk
