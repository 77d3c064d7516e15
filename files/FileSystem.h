// Small file-system helpers shared by the whole program: path spelling, name
// comparison without regard to letter case, probing, copying and moving files.
//
// Paths are the file system's own bytes (UTF-8 on Linux) and "/" is the separator.
// Paths are compared and sorted through their lower-cased form but always kept in
// their real spelling, since the file system is case-sensitive.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zk {

// A file that could not be opened, read or written. what() is "path: reason".
class FileError : public std::runtime_error {
 public:
  FileError(const std::string& path, const std::string& reason)
      : std::runtime_error(path + ": " + reason), path_(path) {}
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Lower-cases the single-byte letters A to Z and leaves every other byte alone. For
// paths (UTF-8, where no byte of a multi-byte character is an ASCII letter).
char LowerAscii(char c);
std::string LowerAscii(std::string_view text);

// Lower-cases the single-byte letters of a CP932 text; the second byte of a two-byte
// character is never changed even when it has the value of a letter.
std::string LowerCp932(std::string_view text);

// Comparison of the LowerAscii forms: <0, 0 or >0.
int CompareIgnoreCase(std::string_view a, std::string_view b);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
// Sort order of paths: by the lower-cased form, ties broken by the real bytes so the
// order never depends on the input order.
bool PathLess(std::string_view a, std::string_view b);
// Sorts the paths with PathLess.
void SortPaths(std::vector<std::string>& paths);

// The path with one closing "/"; an empty path stays empty; a path that already ends
// with "/" is returned unchanged.
std::string AddTrailingBackslash(std::string_view path);

// True for a path of the Windows form: a letter and ":" ("C:\dir\name.txt"), as lists
// written by the Windows program store them (in CP932).
bool IsWindowsDrivePath(std::string_view path);

// The file-name part of a path: after the last "/". A stored path of the Windows form
// (a letter, ":", "\") gives the part after the last "\" (or after the ":" when it has
// no "\"), so that lists written on Windows can still be matched by name. The result
// points into `path`.
std::string_view FileNamePart(std::string_view path);

// True when the volume that holds `path` can be read now: the nearest existing folder
// on the way from the path up to "/" is readable and its file system answers. A path
// of the Windows form ("C:\...") names no volume here and gives false.
bool IsDriveReady(const std::string& path);

// The user's home folder with its closing "/": the start and fallback folder of the
// pages ($HOME, else the password database's entry).
std::string HomeFolder();

// True when a regular file (or a link to one) is at the path. Folders and special files
// (FIFOs, devices, sockets) do not count: they are never read as source files. A path that
// holds a NUL byte names no file.
bool SourceFileExists(const std::string& path);

// True when the path names an existing folder (also through a link).
bool FolderExists(const std::string& path);

// A set of files known by their paths and by their identity (device and inode), so that a
// file is found also under another spelling of its path or through a link.
class FileSet {
 public:
  explicit FileSet(const std::vector<std::string>& paths);
  // The member that path names (its own spelling), or nullptr.
  const std::string* Find(const std::string& path) const;
  bool Contains(const std::string& path) const { return Find(path) != nullptr; }

 private:
  struct Member {
    std::string path;
    bool known = false;  // dev and ino hold the file's identity
    unsigned long long dev = 0;
    unsigned long long ino = 0;
  };
  std::vector<Member> members_;
};

// What probing a file name found; the values are those the design gives.
enum class ProbeResult {
  EmptyName = -1,  // the name is empty
  Invalid = 0,     // creating it failed (the name is invalid or the place is not writable)
  New = 1,         // no such file existed and one could be created (created and deleted again)
  Exists = 2,      // a file of that name exists (it is left untouched)
};

// Probes whether a file of that name exists or could be created. Other failures (out of
// memory) propagate.
ProbeResult ProbeFileName(const std::string& name);

// The destination becomes a byte copy of the source. The old destination is replaced
// only when the whole copy succeeded. Throws FileError when the source cannot be read
// or the destination cannot be written.
void CopyFileBlocks(const std::string& source, const std::string& destination);

// The destination gets the source's contents and last-modification time: the source
// is renamed when the destination does not exist yet (and is then gone under its old
// name); otherwise, or when renaming fails (another file system), it is copied with
// CopyFileBlocks and kept. Throws FileError when the copy fails.
void MoveOrCopyFile(const std::string& source, const std::string& destination);

}  // namespace zk
