/*
 * Orders paths through an ASCII lower-cased form and asks the file system with stat what a name
 * stands for, following links. Comparing two paths and sorting a whole list use the same order,
 * since both go through LowerAscii. The existence tests give plain answers, while copying and
 * moving throw FileError with the path that failed. Moving tries a rename first and falls back to
 * a copy, which leaves the source in place.
 */
#include "files/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <utility>
#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "base/Cp932.h"
#include "files/AlignedBlock.h"
#include "files/RegularFile.h"
#include "files/SafeFile.h"

namespace zk {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = LowerAscii(c);
  return out;
}

std::string LowerCp932(std::string_view text) {
  std::string out(text);
  for (size_t i = 0; i < out.size(); ++i) {
    // In CP932 the bytes 0x83 0x41 are one katakana character; lowering the 0x41, an "A" by value,
    // would turn it into another one. A lead byte at the very end only moves i past the end.
    if (IsLeadByte(static_cast<unsigned char>(out[i]))) {
      ++i;  // the second byte is part of the character
      continue;
    }
    out[i] = LowerAscii(out[i]);
  }
  return out;
}

int CompareIgnoreCase(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // Unsigned values put bytes from 0x80 up after ASCII, the order std::string itself uses, so
    // SortPaths and PathLess agree.
    auto ca = static_cast<unsigned char>(LowerAscii(a[i]));
    auto cb = static_cast<unsigned char>(LowerAscii(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CompareIgnoreCase(a, b) == 0;
}

bool PathLess(std::string_view a, std::string_view b) {
  int c = CompareIgnoreCase(a, b);
  if (c != 0) return c < 0;
  return a < b;
}

void SortPaths(std::vector<std::string>& paths) {
  // Lower-case every path once instead of at every comparison; the order is PathLess's.
  std::vector<std::pair<std::string, std::string>> keyed;
  keyed.reserve(paths.size());
  for (auto& p : paths) {
    std::string key = LowerAscii(p);
    keyed.emplace_back(std::move(key), std::move(p));
  }
  // Pairs compare by key first and by the real path on a tie, so "A.txt" comes before "a.txt".
  std::sort(keyed.begin(), keyed.end());
  for (size_t i = 0; i < keyed.size(); ++i) paths[i] = std::move(keyed[i].second);
}

std::string AddTrailingBackslash(std::string_view path) {
  std::string out(path);
  if (!out.empty() && out.back() != '/') out.push_back('/');
  return out;
}

bool IsWindowsDrivePath(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

std::string_view FileNamePart(std::string_view path) {
  if (IsWindowsDrivePath(path)) {
    // The stored path is CP932: a "\" that is the second byte of a two-byte character
    // is not a separator.
    size_t cut = 2;
    // For "C:\dir\a.txt" cut goes from 2 to 3 and then to 7, which leaves "a.txt".
    for (size_t i = 2; i < path.size(); ++i) {
      auto b = static_cast<unsigned char>(path[i]);
      if (IsLeadByte(b)) {
        ++i;
      } else if (b == '\\' || b == '/') {
        cut = i + 1;
      }
    }
    return path.substr(cut);
  }
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool SourceFileExists(const std::string& path) {
  struct stat st;
  // A NUL would cut the name short and name another file.
  return !path.empty() && path.find('\0') == std::string::npos && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FolderExists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

FileSet::FileSet(const std::vector<std::string>& paths) {
  members_.reserve(paths.size());
  for (const auto& p : paths) {
    Member m{p};
    struct stat st;
    // A path that cannot be looked up stays a member without identity and is found by its exact
    // spelling only.
    if (::stat(p.c_str(), &st) == 0) {
      m.known = true;
      m.dev = st.st_dev;
      m.ino = st.st_ino;
    }
    members_.push_back(std::move(m));
  }
}

const std::string* FileSet::Find(const std::string& path) const {
  // Spelling is tried first, for it needs no file system call and also finds members that do not
  // exist.
  for (const auto& m : members_)
    if (m.path == path) return &m.path;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return nullptr;
  for (const auto& m : members_)
    if (m.known && m.dev == st.st_dev && m.ino == st.st_ino) return &m.path;
  return nullptr;
}

bool IsDriveReady(const std::string& path) {
  if (path.empty() || IsWindowsDrivePath(path)) return false;
  std::string probe = path;
  // Walk up to the nearest folder that exists.
  for (;;) {
    struct stat st;
    if (::stat(probe.c_str(), &st) == 0) {
      // A file at the path gives way to the folder that holds it: "/a.txt" becomes "/", and a bare
      // "a.txt" becomes ".".
      if (!S_ISDIR(st.st_mode)) {
        size_t slash = probe.rfind('/');
        probe = slash == std::string::npos ? "." : probe.substr(0, slash == 0 ? 1 : slash);
        continue;
      }
      break;
    }
    while (probe.size() > 1 && probe.back() == '/') probe.pop_back();
    // Drops one component per round: for "/mnt/x/new" with only "/mnt" there, the probe goes to
    // "/mnt/x" and then to "/mnt".
    size_t slash = probe.rfind('/');
    if (slash == std::string::npos) {
      probe = ".";
    } else if (slash == 0) {
      if (probe == "/") return false;
      probe = "/";
    } else {
      probe.resize(slash);
    }
  }
  struct statvfs vfs;
  if (::statvfs(probe.c_str(), &vfs) != 0) return false;
  return ::access(probe.c_str(), R_OK | X_OK) == 0;
}

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && *home) return AddTrailingBackslash(home);
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir)
    return AddTrailingBackslash(pw->pw_dir);
  return "/";
}

ProbeResult ProbeFileName(const std::string& name) {
  if (name.empty()) return ProbeResult::EmptyName;
  struct stat st;
  // A folder is passed over by this test and then makes the open below fail with EEXIST, so it
  // comes out as Invalid.
  if (::stat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) return ProbeResult::Exists;
  // O_EXCL: a file that appears meanwhile is never truncated and then deleted.
  int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    // Another process may have made the file between the stat and the open.
    if (errno == EEXIST && ::stat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
      return ProbeResult::Exists;
    if (errno == ENOMEM) throw std::bad_alloc();
    return ProbeResult::Invalid;
  }
  ::close(fd);
  ::unlink(name.c_str());
  return ProbeResult::New;
}

void CopyFileBlocks(const std::string& source, const std::string& destination) {
  RegularFile in(source);
  if (const int err = in.error(); err != 0) {
    throw FileError(source, err == ENODEV || err == EISDIR ? "not a regular file" : std::strerror(err));
  }
  SafeFileWriter out(destination, SafeFileWriter::Mode::Rewrite);
  if (!out.ok()) throw FileError(destination, std::strerror(errno));
  AlignedBlock block(64 * 1024);
  for (;;) {
    ssize_t n = ::read(in.fd(), block.data(), block.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      // errno is saved first because Abandon may change it.
      const int err = errno;
      out.Abandon();
      throw FileError(source, std::strerror(err));
    }
    if (n == 0) break;
    // Writes are not checked one by one; ok() is asked once after the loop, before Commit.
    out.Write(std::string_view(block.data(), static_cast<size_t>(n)));
  }
  in.Close();
  if (!out.ok() || !out.Commit()) throw FileError(destination, "write failed");
}

void MoveOrCopyFile(const std::string& source, const std::string& destination) {
  // Rename only onto a name that is free, so an existing destination is overwritten by
  // a copy and the source stays.
  if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0)
    return;
  struct stat st;
  // Any failed rename comes here, that of a missing source too, which then throws with the reason
  // stat gives. The times are taken before the copy reads the source, since reading may move its
  // access time.
  if (::stat(source.c_str(), &st) != 0) throw FileError(source, std::strerror(errno));
  CopyFileBlocks(source, destination);
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  ::utimensat(AT_FDCWD, destination.c_str(), times, 0);
}

}  // namespace zk
