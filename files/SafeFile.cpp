#include "files/SafeFile.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <exception>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/Messages.h"
#include "files/FileSystem.h"

namespace zk {

namespace {

constexpr size_t kBufferLimit = 1 << 16;
constexpr std::string_view kTempPrefix = ".zakrista-";
constexpr std::string_view kTempSuffix = ".tmp";
constexpr std::string_view kAppendNotePrefix = ".zakrista-append-";

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Waits for the file's exclusive lock, at most a few seconds (a writer that hangs must not
// hang this one for good); false with EWOULDBLOCK when it stays taken.
bool LockExclusively(int fd) {
  for (int tries = 0; tries < 500; ++tries) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    ::usleep(10000);
  }
  errno = EWOULDBLOCK;
  return false;
}

std::string FolderOf(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return path.substr(0, slash == 0 ? 1 : slash);
}

std::string InFolder(const std::string& dir, std::string_view name) {
  return dir + (dir.back() == '/' ? "" : "/") + std::string(name);
}

// The temporary files of the writers open now, for a signal handler to remove. A slot is
// free (0), being filled (1) or holds a path (2); only whole paths are ever read.
constexpr int kTempSlots = 64;
struct TempSlot {
  std::atomic<int> state{0};
  char path[4096] = {};
};
// Constant-initialised, so that start-up does not touch its pages.
constinit TempSlot g_tempSlots[kTempSlots];

int ClaimTempSlot(const std::string& path) {
  if (path.size() >= sizeof(TempSlot::path)) return -1;
  for (int i = 0; i < kTempSlots; ++i) {
    int expected = 0;
    if (g_tempSlots[i].state.compare_exchange_strong(expected, 1)) {
      std::memcpy(g_tempSlots[i].path, path.c_str(), path.size() + 1);
      g_tempSlots[i].state.store(2, std::memory_order_release);
      return i;
    }
  }
  return -1;
}

void ReleaseTempSlot(int& slot) {
  if (slot >= 0) g_tempSlots[slot].state.store(0, std::memory_order_release);
  slot = -1;
}

// The writer's process id in a temporary name of the current form, or 0.
pid_t TempOwner(std::string_view name) {
  if (!IsTemporaryFileName(name) || name.size() <= kTempPrefix.size() + 6) return 0;
  pid_t pid = 0;
  for (char c : name.substr(kTempPrefix.size())) {
    if (c == '-') break;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

// Removes the temporary files that killed writers left in the folder: the name's writer
// is gone and nobody holds the file's lock (the live writer holds it from creation on).
// Each folder is looked through once per process, so a run writing thousands of outputs
// into one folder does not list it thousands of times.
void RemoveStaleTemporaries(const std::string& dir) {
  static std::mutex mutex;
  static std::set<std::string> seen;  // guarded by mutex
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!seen.insert(dir).second) return;
  }
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  const int dirFd = ::dirfd(d);
  while (const dirent* entry = ::readdir(d)) {
    const pid_t owner = TempOwner(entry->d_name);
    if (owner <= 0 || owner == ::getpid()) continue;
    if (::kill(owner, 0) == 0 || errno != ESRCH) continue;
    const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
      ::unlinkat(dirFd, entry->d_name, 0);
    ::close(fd);
  }
  ::closedir(d);
}

// A note's text; false when there is none (or it is no small regular file).
bool ReadSmallFile(const std::string& path, std::string& text) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size < 8192;
  if (ok) {
    text.assign(static_cast<size_t>(st.st_size), '\0');
    ok = ::read(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }
  ::close(fd);
  return ok;
}

// The note an append leaves beside its file while it runs: the file's length before the
// append, so that the next append can cut off what a killed one left half-written. It names
// the file by device and inode, and holds the file's name and birth time, so that a note
// that outlived its file never cuts another one.
std::string AppendNoteName(const std::string& dir, const struct stat& st) {
  unsigned long long hash = 14695981039346656037ull;
  for (unsigned long long part : {static_cast<unsigned long long>(st.st_dev),
                                  static_cast<unsigned long long>(st.st_ino)}) {
    for (int i = 0; i < 8; ++i, part >>= 8) {
      hash ^= part & 0xff;
      hash *= 1099511628211ull;
    }
  }
  static const char kHex[] = "0123456789abcdef";
  std::string name(kAppendNotePrefix);
  for (int shift = 60; shift >= 0; shift -= 4) name += kHex[(hash >> shift) & 0xf];
  name += kTempSuffix;
  return InFolder(dir, name);
}

std::string AppendNoteText(int fd, std::string_view fileName, off_t length) {
  struct statx sx {};
  long long birth = 0, birthNs = 0;
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME)) {
    birth = sx.stx_btime.tv_sec;
    birthNs = sx.stx_btime.tv_nsec;
  }
  return std::to_string(length) + " " + std::to_string(birth) + " " + std::to_string(birthNs) +
         " " + std::string(fileName) + "\n";
}

}  // namespace

std::string RewriteTarget(const std::string& path) {
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = ::readlink(current.c_str(), link.data(), link.size());
    if (n < 0) return current;
    if (static_cast<size_t>(n) >= link.size()) continue;  // grew meanwhile: read it again
    link.resize(static_cast<size_t>(n));
    current = link.front() == '/' ? link : InFolder(FolderOf(current), link);
  }
  errno = ELOOP;
  return {};
}

bool IsTemporaryFileName(std::string_view name) {
  if (name.substr(0, kTempPrefix.size()) != kTempPrefix) return false;
  std::string_view rest = name.substr(kTempPrefix.size());
  auto isAlnum = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  };
  auto allAlnum = [&](std::string_view s) {
    for (char c : s)
      if (!isAlnum(c)) return false;
    return true;
  };
  if (rest.size() == 6) return allAlnum(rest);  // the older form
  if (name.substr(0, kAppendNotePrefix.size()) == kAppendNotePrefix) {
    rest = name.substr(kAppendNotePrefix.size());
    return rest.size() == 16 + kTempSuffix.size() && allAlnum(rest.substr(0, 16)) &&
           rest.substr(16) == kTempSuffix;
  }
  const size_t dash = rest.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash > 10) return false;
  for (char c : rest.substr(0, dash))
    if (c < '0' || c > '9') return false;
  rest = rest.substr(dash + 1);
  return rest.size() == 6 + kTempSuffix.size() && allAlnum(rest.substr(0, 6)) &&
         rest.substr(6) == kTempSuffix;
}

void RemoveTemporaryFilesNow() {
  for (TempSlot& slot : g_tempSlots)
    if (slot.state.load(std::memory_order_acquire) == 2) ::unlink(slot.path);
}

namespace {

extern "C" void EndWithoutTemporaryFiles(int signal) {
  const int saved = errno;
  RemoveTemporaryFilesNow();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
  errno = saved;
}

}  // namespace

void InstallWriterSignalHandling() {
  std::signal(SIGXFSZ, SIG_IGN);
  // An exit or a failure that ends the program past every destructor takes them too.
  std::atexit(RemoveTemporaryFilesNow);
  static const std::terminate_handler previous = std::set_terminate([] {
    RemoveTemporaryFilesNow();
    if (previous) previous();
    std::abort();
  });
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = EndWithoutTemporaryFiles;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
  }
}

SafeFileWriter::SafeFileWriter(std::string path, Mode mode) : path_(std::move(path)), mode_(mode) {
  if (path_.empty()) {
    errno = ENOENT;
  } else if (mode_ == Mode::Append) {
    OpenAppend();
  } else {
    OpenRewrite();
  }
  if (!ok_) {
    error_ = errno;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
    ReleaseTempSlot(tempSlot_);
    errno = error_;
  }
}

void SafeFileWriter::OpenAppend() {
  // O_NONBLOCK: a FIFO without a reader must not hang the writer; such a file is refused.
  for (int tries = 0; tries < 10; ++tries) {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd_ < 0) return;
    struct stat opened;
    if (::fstat(fd_, &opened) != 0) return;
    if (!S_ISREG(opened.st_mode)) {
      errno = S_ISDIR(opened.st_mode) ? EISDIR : EINVAL;
      return;
    }
    // A second writer appending at the same time would mix its blocks with this one's: the
    // append holds the file's lock until Commit or Abandon.
    if (!LockExclusively(fd_)) return;
    // A rewrite may have replaced the file while this one waited: its appends would go to
    // the replaced file and be lost. Append to the file that is there now.
    struct stat now;
    if (::stat(path_.c_str(), &now) == 0 && now.st_dev == opened.st_dev &&
        now.st_ino == opened.st_ino) {
      const int flags = ::fcntl(fd_, F_GETFL);
      if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
      if (!RecoverAndNoteAppend(opened)) return;
      ok_ = true;
      return;
    }
    ::close(fd_);
    fd_ = -1;
  }
  errno = EAGAIN;
}

bool SafeFileWriter::RecoverAndNoteAppend(const struct stat& opened) {
  // Under the lock nobody else appends: a note still there is one a killed append left.
  const std::string real = RewriteTarget(path_);
  const std::string dir = FolderOf(real.empty() ? path_ : real);
  const std::string_view fileName = FileNamePart(real.empty() ? path_ : real);
  const std::string note = AppendNoteName(dir, opened);
  std::string text;
  if (ReadSmallFile(note, text)) {
    long long length = -1;
    size_t used = 0;
    try {
      length = std::stoll(text, &used);
    } catch (const std::exception&) {
      length = -1;
    }
    struct stat st;
    const std::string expected = length >= 0 && ::fstat(fd_, &st) == 0 && length <= st.st_size
                                     ? AppendNoteText(fd_, fileName, static_cast<off_t>(length))
                                     : std::string();
    if (!expected.empty() && text == expected && ::ftruncate(fd_, static_cast<off_t>(length)) != 0)
      return false;
    ::unlink(note.c_str());
  }
  struct stat now;
  if (::fstat(fd_, &now) != 0) return false;
  oldLength_ = now.st_size;
  // Without a note (a folder that takes no new files) the append still runs, as before.
  if (WriteFileAtomically(note, AppendNoteText(fd_, fileName, oldLength_))) notePath_ = note;
  return true;
}

void SafeFileWriter::OpenRewrite() {
  target_ = RewriteTarget(path_);
  if (target_.empty()) return;
  // Renaming over a device, FIFO, socket or folder would replace the special file itself
  // (as root, /dev/null too); such a target is refused.
  struct stat existing;
  const bool exists = ::stat(target_.c_str(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode)) {
    errno = S_ISDIR(existing.st_mode) ? EISDIR : EINVAL;
    return;
  }
  // The rename would replace a file its owner made read-only, which a write in place
  // could not change: such a target is refused as the write would be.
  if (exists && ::access(target_.c_str(), W_OK) != 0) return;
  const std::string dir = FolderOf(target_);
  RemoveStaleTemporaries(dir);
  tempPath_ = InFolder(dir, std::string(kTempPrefix) + std::to_string(::getpid()) + "-XXXXXX" +
                                std::string(kTempSuffix));
  fd_ = ::mkostemps(tempPath_.data(), static_cast<int>(kTempSuffix.size()), O_CLOEXEC);
  if (fd_ < 0) {
    tempPath_.clear();
    return;
  }
  tempSlot_ = ClaimTempSlot(tempPath_);
  // Held until the file is renamed or removed: it tells a live writer's file from a stale one.
  ::flock(fd_, LOCK_EX | LOCK_NB);
  // Keep the permissions of the file being replaced; a new file gets the usual ones.
  if (exists) {
    ::fchmod(fd_, existing.st_mode & 07777);
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd_, 0666 & ~mask);
  }
  ok_ = true;
}

SafeFileWriter::~SafeFileWriter() {
  if (!done_) Abandon();
}

void SafeFileWriter::Fail() {
  if (ok_) error_ = errno;
  ok_ = false;
}

void SafeFileWriter::Write(std::string_view bytes) {
  if (!ok_) return;
  buffer_.append(bytes);
  if (buffer_.size() >= kBufferLimit) Flush();
}

void SafeFileWriter::WriteLine(std::string_view bytes) {
  Write(bytes);
  Write("\r\n");
}

void SafeFileWriter::KeepModificationTime(const timespec& mtime) {
  keptTime_ = mtime;
  keepTime_ = true;
}

bool SafeFileWriter::Flush() {
  if (!ok_) return false;
  if (!WriteAll(fd_, buffer_.data(), buffer_.size())) Fail();
  buffer_.clear();
  return ok_;
}

bool SafeFileWriter::Commit() {
  if (done_) return ok_;
  if (ok_) Flush();
  if (ok_ && keepTime_) {
    const timespec times[2] = {{0, UTIME_OMIT}, keptTime_};
    if (::futimens(fd_, times) != 0) Fail();
  }
  if (ok_ && ::fsync(fd_) != 0 && errno != EINVAL) Fail();
  if (!ok_) {
    Abandon();
    return false;
  }
  if (mode_ == Mode::Rewrite) {
    if (::close(fd_) != 0) Fail();
    fd_ = -1;
    struct stat replaced;
    const bool hadFile = ::stat(target_.c_str(), &replaced) == 0;
    if (ok_ && ::rename(tempPath_.c_str(), target_.c_str()) != 0) Fail();
    // A note of a killed append to the replaced file is of no use any more.
    if (ok_ && hadFile) ::unlink(AppendNoteName(FolderOf(target_), replaced).c_str());
    if (!ok_) {
      Abandon();
      return false;
    }
    ReleaseTempSlot(tempSlot_);
  } else {
    // The append is complete once its note is gone; closing releases the lock.
    if (!notePath_.empty()) ::unlink(notePath_.c_str());
    ::close(fd_);
    fd_ = -1;
  }
  done_ = true;
  return true;
}

void SafeFileWriter::Abandon() {
  if (done_) return;
  done_ = true;
  if (ok_) error_ = error_ ? error_ : ECANCELED;
  ok_ = false;
  buffer_.clear();
  // Still under the lock: only what this writer appended is cut off.
  if (mode_ == Mode::Append && fd_ >= 0) {
    // Left in place when the cut fails, so the next append makes it.
    if (::ftruncate(fd_, oldLength_) == 0 && !notePath_.empty()) ::unlink(notePath_.c_str());
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
  ReleaseTempSlot(tempSlot_);
}

bool WriteFileAtomically(const std::string& path, std::string_view content) {
  SafeFileWriter writer(path, SafeFileWriter::Mode::Rewrite);
  writer.Write(content);
  return writer.Commit();
}

namespace {

// Makes backup a second name of the file at target (its bytes, permissions and time stamp
// come along), replacing what backup held in one step. False with errno when the file
// system refuses links.
bool LinkBackup(const std::string& target, const std::string& backup) {
  const std::string dir = FolderOf(backup);
  static std::atomic<unsigned> counter{0};
  for (int tries = 0; tries < 100; ++tries) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    unsigned long long seed = (static_cast<unsigned long long>(now.tv_nsec) << 16) ^ counter++;
    std::string name = InFolder(dir, std::string(kTempPrefix) + std::to_string(::getpid()) + "-");
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (int i = 0; i < 6; ++i, seed /= 62) name += kDigits[seed % 62];
    name += kTempSuffix;
    if (::link(target.c_str(), name.c_str()) != 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    int slot = ClaimTempSlot(name);
    const bool renamed = ::rename(name.c_str(), backup.c_str()) == 0;
    const int err = errno;
    if (!renamed) ::unlink(name.c_str());
    ReleaseTempSlot(slot);
    if (!renamed) throw FileError(backup, std::strerror(err));
    return true;
  }
  errno = EEXIST;
  return false;
}

// Copies the file at target over backup, through a temporary file, keeping its time stamp.
void CopyBackup(const std::string& target, const std::string& backup) {
  const int in = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) throw FileError(target, std::strerror(errno));
  struct stat st;
  SafeFileWriter out(backup, SafeFileWriter::Mode::Rewrite);
  std::string block(64 * 1024, '\0');
  int readError = ::fstat(in, &st) == 0 ? 0 : errno;
  while (readError == 0 && out.ok()) {
    const ssize_t n = ::read(in, block.data(), block.size());
    if (n < 0) {
      if (errno != EINTR) readError = errno;
      continue;
    }
    if (n == 0) break;
    out.Write(std::string_view(block.data(), static_cast<size_t>(n)));
  }
  ::close(in);
  if (readError != 0) throw FileError(target, std::strerror(readError));
  out.KeepModificationTime(st.st_mtim);
  if (!out.Commit()) throw FileError(backup, kMsgCannotWrite);
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

}  // namespace

void SaveWithBackup(const std::string& path, std::string_view content,
                    const std::string& backupPath) {
  SafeFileWriter writer(path, SafeFileWriter::Mode::Rewrite);
  writer.Write(content);
  if (!writer.ok()) throw FileError(path, kMsgCannotWrite);
  const std::string target = RewriteTarget(path);
  struct stat st;
  if (!backupPath.empty() && ::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    const std::string backup = RewriteTarget(backupPath);
    if (backup.empty()) throw FileError(backupPath, std::strerror(ELOOP));
    if (backup != target && !SameFile(target, backup) && !LinkBackup(target, backup))
      CopyBackup(target, backup);
  }
  if (!writer.Commit()) throw FileError(path, kMsgCannotWrite);
}

}  // namespace zk
