#include "files/Targets.h"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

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
      EntryKind kind = KindOf(prefix + e->d_name, e->d_type);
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

void ListFolderFiles(const std::vector<std::string>& source, std::vector<std::string>& destination,
                     bool sort, std::string_view mask) {
  if (source.empty()) return;
  const std::vector<std::string> extensions = MaskExtensions(mask);
  std::vector<std::string> kept;
  for (const std::string& folder : source) {
    const std::string prefix = AddTrailingBackslash(folder);
    for (const FolderEntry& entry : ReadFolder(folder)) {
      if (entry.isFolder) continue;
      if (!extensions.empty()) {
        std::string_view extension = FileExtension(entry.name);
        bool match = std::any_of(extensions.begin(), extensions.end(), [&](const std::string& e) {
          return EqualsIgnoreCase(e, extension);
        });
        if (!match) continue;
      }
      kept.push_back(prefix + entry.name);
    }
  }
  if (sort) SortPaths(kept);
  destination = std::move(kept);
}

void ResolveTargets(TargetList& list) {
  list.TargetFiles.clear();
  switch (list.FileMode) {
    case FileMode::F:
      list.TargetFiles = list.Entries;
      break;
    case FileMode::D1:
      ListFolderFiles(list.Entries, list.TargetFiles, true, list.FilterMask);
      break;
    case FileMode::DPlus: {
      std::vector<std::string> folders;
      ExpandFolders(list.Entries, folders, false);
      ListFolderFiles(folders, list.TargetFiles, true, list.FilterMask);
      break;
    }
  }
}

}  // namespace zk
