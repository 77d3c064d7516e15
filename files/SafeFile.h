// Writing files so that a failure never leaves a half-written file behind.
//
// SafeFileWriter in Rewrite mode writes a temporary file in the target's folder and
// renames it over the target in Commit(), so an I/O error or a crash leaves the old file
// whole; a target that exists but is no regular file (a device, FIFO or folder), or that
// this user may not write, is refused.
// A symbolic link stays a link: the file it names is replaced.
// In Append mode it opens the file with O_APPEND, holds the file's exclusive lock (flock)
// from opening to Commit or Abandon, and on failure cuts the file back, under the same lock,
// to the length it found. While it runs, a small note beside the file holds that length: an
// append killed half-way is cut back to it by the next append to the file.
//
// Temporary files are named ".zakrista-PID-XXXXXX.tmp" (IsTemporaryFileName), so that the
// target enumeration can leave them alone; one left by a killed writer is removed by the
// first rewrite into its folder after its writer has gone.
#pragma once

#include <string>
#include <string_view>
#include <ctime>
#include <sys/stat.h>
#include <sys/types.h>

namespace zk {

class SafeFileWriter {
 public:
  enum class Mode { Rewrite, Append };

  // Opens the target (Rewrite: creates the temporary file; Append: opens the existing
  // file, or creates it when missing). Check ok() afterwards; errno tells why it is not.
  SafeFileWriter(std::string path, Mode mode);
  ~SafeFileWriter();  // without a successful Commit(), undoes everything
  SafeFileWriter(const SafeFileWriter&) = delete;
  SafeFileWriter& operator=(const SafeFileWriter&) = delete;

  // False once opening or any write has failed; later writes are ignored.
  bool ok() const { return ok_; }
  const std::string& path() const { return path_; }
  // The errno of the first failure, 0 while all is well.
  int error() const { return error_; }

  void Write(std::string_view bytes);
  // Writes the bytes followed by CR LF.
  void WriteLine(std::string_view bytes);
  // The written file gets this last-modification time when it is committed.
  void KeepModificationTime(const timespec& mtime);

  // Flushes and puts the result in place. Returns false (and undoes the change) when
  // anything failed; then the target holds what it held before.
  bool Commit();
  // Gives up: the target stays as it was before.
  void Abandon();

 private:
  bool Flush();
  void Fail();
  void OpenRewrite();
  void OpenAppend();
  bool RecoverAndNoteAppend(const struct stat& opened);

  std::string path_;
  std::string target_;    // Rewrite mode: the file replaced (path_ with its links followed)
  std::string tempPath_;  // Rewrite mode only
  int tempSlot_ = -1;     // its entry in the list RemoveTemporaryFilesNow() goes through
  Mode mode_;
  int fd_ = -1;
  off_t oldLength_ = 0;  // Append mode: length found under the lock
  std::string notePath_;  // Append mode: the note that tells a killed append's start
  bool ok_ = false;
  bool done_ = false;
  int error_ = 0;
  bool keepTime_ = false;
  timespec keptTime_{};
  std::string buffer_;
};

// Writes the whole content to path through a SafeFileWriter in Rewrite mode.
bool WriteFileAtomically(const std::string& path, std::string_view content);

// The file that a rewrite of `path` replaces: when the path is a symbolic link (or a chain
// of them), the file the last link names, whether it exists or not; else the path itself.
// Empty (errno ELOOP) for a loop of links.
std::string RewriteTarget(const std::string& path);

// True for a file-name part of the form the writer gives its temporary files (also the
// older ".zakrista-XXXXXX").
bool IsTemporaryFileName(std::string_view name);

// Removes the temporary files of the writers that are open now. Safe in a signal handler:
// a program that ends on a signal calls it before it goes.
void RemoveTemporaryFilesNow();

// For a program's start: a file-size limit makes writes fail (EFBIG) instead of killing the
// program, so the failure is reported and undone like any other; SIGINT, SIGTERM and SIGHUP
// (unless ignored), exit() and std::terminate remove the open writers' temporary files
// before they end the program.
void InstallWriterSignalHandling();

// Saves content to path and keeps the file it replaces as backupPath (whole, with its time
// stamp), unless path does not exist yet or backupPath names the same file. At every moment
// both names hold a whole file: the backup is made beside the old file (a second link, or a
// copy where links are not possible) before the new text replaces it. Throws FileError.
void SaveWithBackup(const std::string& path, std::string_view content,
                    const std::string& backupPath);

}  // namespace zk
