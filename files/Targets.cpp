#include "files/Targets.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <dirent.h>
#include <exception>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <thread>

#include "files/FileSystem.h"
#include "files/SafeFile.h"

namespace zk {

std::string_view FileModeText(FileMode mode) {
  switch (mode) {
    case FileMode::F:
      return "F";
    case FileMode::D1:
      return "D1";
    case FileMode::DPlus:
      return "D+";
  }
  return "F";
}

std::optional<FileMode> FileModeFromText(std::string_view text) {
  if (text == "F") return FileMode::F;
  if (text == "D1") return FileMode::D1;
  if (text == "D+") return FileMode::DPlus;
  return std::nullopt;
}

namespace {

// Kind of a directory entry: a real folder, a file (or a link to one), or anything we
// never list (links to folders, broken links, FIFOs, devices, sockets).
enum class EntryKind { Folder, File, Skip };

EntryKind KindOf(const std::string& fullPath, unsigned char type);

// The kind of an entry; its full path is only made when the type alone does not tell.
EntryKind KindOf(std::string_view prefix, const char* name, unsigned char type) {
  if (type == DT_DIR) return EntryKind::Folder;
  if (type == DT_REG) return EntryKind::File;
  return KindOf(std::string(prefix) + name, type);
}

EntryKind KindOf(const std::string& fullPath, unsigned char type) {
  switch (type) {
    case DT_DIR:
      return EntryKind::Folder;
    case DT_REG:
      return EntryKind::File;
    case DT_LNK: {
      struct stat st;
      if (::stat(fullPath.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return EntryKind::File;
      return EntryKind::Skip;
    }
    case DT_UNKNOWN: {
      struct stat st;
      if (::lstat(fullPath.c_str(), &st) != 0) return EntryKind::Skip;
      if (S_ISDIR(st.st_mode)) return EntryKind::Folder;
      if (S_ISREG(st.st_mode)) return EntryKind::File;
      if (S_ISLNK(st.st_mode)) return KindOf(fullPath, DT_LNK);
      return EntryKind::Skip;
    }
    default:
      return EntryKind::Skip;
  }
}

}  // namespace

std::vector<FolderEntry> ReadFolder(const std::string& folder) {
  std::vector<FolderEntry> entries;
  if (folder.empty()) return entries;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return entries;
  const std::string prefix = AddTrailingBackslash(folder);
  try {
    while (struct dirent* e = ::readdir(dir)) {
      std::string_view name(e->d_name);
      if (name == "." || name == "..") continue;
      EntryKind kind = KindOf(prefix, e->d_name, e->d_type);
      if (kind == EntryKind::Skip) continue;
      // A writer's temporary file (being written, or left by a killed one) is no text of
      // the user's: searched, it would repeat the hits of the file it is to replace.
      if (kind == EntryKind::File && IsTemporaryFileName(name)) continue;
      entries.push_back(FolderEntry{std::string(name), kind == EntryKind::Folder});
    }
  } catch (...) {
    ::closedir(dir);
    throw;
  }
  ::closedir(dir);
  return entries;
}

void ExpandFolders(const std::vector<std::string>& source, std::vector<std::string>& destination,
                   bool sort) {
  if (source.empty()) return;
  std::vector<std::string> work;
  size_t next = 0;
  for (const std::string& chosen : source) {
    // Exact text: on a case-sensitive file system "A" and "a" are two folders, and
    // skipping one would lose its files.
    bool present = std::find(work.begin(), work.end(), chosen) != work.end();
    if (!present) work.push_back(chosen);
    while (next < work.size()) {
      const std::string folder = work[next++];
      const std::string prefix = AddTrailingBackslash(folder);
      for (const FolderEntry& entry : ReadFolder(folder)) {
        if (entry.isFolder) work.push_back(prefix + entry.name);
      }
    }
  }
  if (sort) SortPaths(work);
  destination = std::move(work);
}

std::vector<std::string> MaskExtensions(std::string_view mask) {
  std::vector<std::string> extensions;
  if (mask == "*.*") return extensions;
  for (size_t i = 0; i < mask.size(); ++i) {
    if (mask[i] != '.') continue;
    // The whole extension: cutting it short (".html" to ".htm") would select no file at
    // all here, where no short name stands in for a long one.
    std::string_view piece = mask.substr(i);
    piece = piece.substr(0, piece.find_first_of(";|"));
    extensions.push_back(LowerAscii(piece));
  }
  return extensions;
}

std::string_view FileExtension(std::string_view name) {
  size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

namespace {

bool PassesMask(std::string_view name, const std::vector<std::string>& extensions) {
  if (extensions.empty()) return true;
  std::string_view extension = FileExtension(name);
  return std::any_of(extensions.begin(), extensions.end(),
                     [&](const std::string& e) { return EqualsIgnoreCase(e, extension); });
}

// The D+ walk in one pass: every folder is read once, for its files and its sub-folders, on
// up to `threads` threads at once. It yields what ExpandFolders and then ListFolderFiles over
// its result give: each chosen folder's tree is walked whole before the next chosen folder is
// compared with the folders found so far, and a folder found twice is listed twice.
class TreeWalk {
 public:
  TreeWalk(const std::vector<std::string>& extensions, int threads)
      : extensions_(extensions), threads_(std::max(threads, 1)) {}

  ~TreeWalk() {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    work_.notify_all();
    for (std::thread& t : helpers_) t.join();
  }

  // Walks the tree under root and waits until it is done; rethrows a failure of any thread.
  void Walk(const std::string& root) {
    {
      std::lock_guard lock(mutex_);
      folders_.push_back(root);
      queue_.push_back(root);
    }
    StartHelpers();
    work_.notify_all();
    Work(true);
    std::lock_guard lock(mutex_);
    if (failure_) std::rethrow_exception(failure_);
  }

  const std::vector<std::string>& folders() const { return folders_; }
  std::vector<std::string>& files() { return files_; }

 private:
  void StartHelpers() {
    // Started at the first walk, once it has sub-folders worth sharing.
    if (!helpers_.empty() || threads_ == 1) return;
    for (int i = 1; i < threads_; ++i) {
      try {
        helpers_.emplace_back([this] { Work(false); });
      } catch (const std::system_error&) {
        break;  // fewer helpers; the calling thread walks in any case
      }
    }
  }

  // Reads queued folders. The calling thread returns once the walk is done; helpers stay until
  // the walk closes.
  void Work(bool caller) {
    std::unique_lock lock(mutex_);
    for (;;) {
      work_.wait(lock, [&] { return !queue_.empty() || closing_ || (caller && busy_ == 0); });
      if (queue_.empty()) {
        if (closing_ || caller) return;
        continue;
      }
      std::string folder = std::move(queue_.front());
      queue_.pop_front();
      ++busy_;
      lock.unlock();
      std::vector<std::string> subFolders, files;
      try {
        const std::string prefix = AddTrailingBackslash(folder);
        for (FolderEntry& entry : ReadFolder(folder)) {
          if (entry.isFolder) {
            subFolders.push_back(prefix + entry.name);
          } else if (PassesMask(entry.name, extensions_)) {
            files.push_back(prefix + entry.name);
          }
        }
      } catch (...) {
        lock.lock();
        if (!failure_) failure_ = std::current_exception();
        queue_.clear();
        --busy_;
        work_.notify_all();
        continue;
      }
      lock.lock();
      --busy_;
      if (!failure_) {
        for (std::string& f : files) files_.push_back(std::move(f));
        for (std::string& f : subFolders) {
          folders_.push_back(f);
          queue_.push_back(std::move(f));
        }
      }
      if (!subFolders.empty() || busy_ == 0) work_.notify_all();
    }
  }

  const std::vector<std::string>& extensions_;
  const int threads_;
  std::vector<std::thread> helpers_;
  std::mutex mutex_;
  std::condition_variable work_;     // a folder was queued, one was done, or closing
  std::deque<std::string> queue_;    // folders to read; guarded by mutex_
  std::vector<std::string> folders_; // every folder found, roots included; guarded by mutex_
  std::vector<std::string> files_;   // guarded by mutex_
  int busy_ = 0;                     // folders being read; guarded by mutex_
  bool closing_ = false;             // guarded by mutex_
  std::exception_ptr failure_;       // the first failure of any thread; guarded by mutex_
};

}  // namespace

std::vector<OrderedEntry> ReadFolderGroup(const std::vector<std::string>& folders,
                                          const std::vector<std::string>& extensions) {
  // Sort keys lower-cased once; a sub-folder's key is its path closed by "/", which no file
  // key of the same folder can equal (names hold no "/").
  struct Keyed {
    std::string key;
    OrderedEntry entry;
  };
  std::vector<Keyed> keyed;
  for (const std::string& folder : folders) {
    for (FolderEntry& e : ReadFolder(folder)) {
      Keyed k;
      if (e.isFolder) {
        k.entry.folders.push_back(folder + e.name + "/");
        k.key = LowerAscii(k.entry.folders.back());
      } else if (PassesMask(e.name, extensions)) {
        k.entry.file = folder + e.name;
        k.key = LowerAscii(k.entry.file);
      } else {
        continue;
      }
      keyed.push_back(std::move(k));
    }
  }
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.key != b.key) return a.key < b.key;
    return a.entry.file < b.entry.file;  // files equal but for case: PathLess's tie-break
  });
  std::vector<OrderedEntry> out;
  out.reserve(keyed.size());
  for (size_t i = 0; i < keyed.size(); ++i) {
    if (!keyed[i].entry.folders.empty() && !out.empty() && !out.back().folders.empty() &&
        keyed[i].key == keyed[i - 1].key) {
      out.back().folders.push_back(std::move(keyed[i].entry.folders.front()));
      continue;
    }
    out.push_back(std::move(keyed[i].entry));
  }
  return out;
}

void ListFolderFiles(const std::vector<std::string>& source, std::vector<std::string>& destination,
                     bool sort, std::string_view mask) {
  if (source.empty()) return;
  const std::vector<std::string> extensions = MaskExtensions(mask);
  std::vector<std::string> kept;
  for (const std::string& folder : source) {
    const std::string prefix = AddTrailingBackslash(folder);
    for (const FolderEntry& entry : ReadFolder(folder)) {
      if (!entry.isFolder && PassesMask(entry.name, extensions)) kept.push_back(prefix + entry.name);
    }
  }
  if (sort) SortPaths(kept);
  destination = std::move(kept);
}

void ResolveTargets(TargetList& list, int threads) {
  list.TargetFiles.clear();
  switch (list.FileMode) {
    case FileMode::F:
      list.TargetFiles = list.Entries;
      break;
    case FileMode::D1:
      ListFolderFiles(list.Entries, list.TargetFiles, true, list.FilterMask);
      break;
    case FileMode::DPlus: {
      const std::vector<std::string> extensions = MaskExtensions(list.FilterMask);
      TreeWalk walk(extensions, threads);
      for (const std::string& chosen : list.Entries) {
        // As ExpandFolders: exact text, and only against the folders found so far.
        const std::vector<std::string>& found = walk.folders();
        if (std::find(found.begin(), found.end(), chosen) != found.end()) continue;
        walk.Walk(chosen);
      }
      list.TargetFiles = std::move(walk.files());
      SortPaths(list.TargetFiles);
      break;
    }
  }
}

}  // namespace zk
