// Target files: the selection of files or folders that a run works on, and the folder
// walks that turn folders into the ordered list of files to process.
//
// Brief overview: a TargetList holds the FileMode, the chosen Entries, the FilterMask
// and, after ResolveTargets, the TargetFiles. ExpandFolders adds all sub-folders of a
// list of folders (breadth first); ListFolderFiles lists the files lying directly in
// folders, filtered by the extensions of a mask. ReadFolder is the one folder read
// that every walk uses (also the file-name search).
//
// Walk rules: hidden entries take part; "." and ".." are skipped; symbolic links to
// folders are not followed (no loops); a link to a file counts as that file; FIFOs,
// devices, sockets and broken links are never listed; unreadable or vanished folders
// contribute nothing and raise no error. Found paths keep their on-disk spelling;
// sorting compares them without regard to letter case (PathLess). Out of memory
// propagates as std::bad_alloc.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zk {

// "F": the entries are files. "D1": the entries are folders, only the files lying
// directly in them are targets. "D+": the entries are folders, their files and those
// of all their sub-folders are targets.
enum class FileMode { F, D1, DPlus };

// "F", "D1" or "D+".
std::string_view FileModeText(FileMode mode);
// The mode for "F", "D1" or "D+"; nothing for any other text.
std::optional<FileMode> FileModeFromText(std::string_view text);

struct TargetList {
  zk::FileMode FileMode = zk::FileMode::F;
  // Full paths of the chosen files ("F") or folders ("D1", "D+"), in the order they
  // were chosen; duplicates are kept.
  std::vector<std::string> Entries;
  // Extension filter such as "*.txt" or "*.c;*.h"; used in the folder modes only.
  std::string FilterMask = "*.*";
  // The files to process, filled by ResolveTargets.
  std::vector<std::string> TargetFiles;
};

// "F": TargetFiles = Entries as they are. "D1": ListFolderFiles over Entries, sorted,
// mask FilterMask. "D+": ExpandFolders over Entries (unsorted), then ListFolderFiles
// over the result, sorted, mask FilterMask. (The line division wants the "D1" form in
// both folder modes: it calls ListFolderFiles itself.)
// TargetFiles is always rebuilt: empty Entries give empty TargetFiles. threads > 1: the D+
// walk reads up to that many folders at once (the result is the same).
void ResolveTargets(TargetList& list, int threads = 1);

// The destination becomes the source folders followed by all their sub-folders, breadth
// first; a chosen folder whose text equals one already in the work list is not walked
// again (exact text: the file system is case-sensitive; "/a/b/" and "/a/b" differ). Sub-folders are added as the parent closed by "/",
// then the entry name (without a closing "/"). Sorted with PathLess
// when `sort` is set. An empty source leaves the destination untouched. Source and
// destination may be the same list.
void ExpandFolders(const std::vector<std::string>& source, std::vector<std::string>& destination,
                   bool sort);

// The destination becomes the full paths (folder closed by "/", then the entry name) of
// the files lying directly in the source folders whose extension is one of the mask's
// (MaskExtensions; every file when that list is empty). Sorted with PathLess when
// `sort` is set. An empty source leaves the destination untouched. Source and
// destination may be the same list.
void ListFolderFiles(const std::vector<std::string>& source, std::vector<std::string>& destination,
                     bool sort, std::string_view mask);

// The extensions of a filter mask, lower-cased: empty for "*.*" exactly or a mask without
// "."; else at every "." the piece starting there, cut before its first ";" or "|".
// "*.txt;*.log" gives ".txt", ".log"; "*.html" gives ".html". Every check by extension
// (the folder listing, the runs' extension check, the filter list's editor rule) compares
// a file's whole extension with these.
std::vector<std::string> MaskExtensions(std::string_view mask);

// The extension of a file name: from its last "." to the end, "." included; empty when
// the name has no ".".
std::string_view FileExtension(std::string_view name);

// One entry of a folder as the walks see it.
struct FolderEntry {
  std::string name;
  bool isFolder = false;  // a real folder (not a link to one); otherwise a file
};

// One entry of a folder group as the ordered D+ walk sees it: a file (its full path, folders
// empty) or a group of sub-folders (each closed by "/"; several when their paths differ only
// in letter case, as their files then interleave in target order).
struct OrderedEntry {
  std::string file;
  std::vector<std::string> folders;
};

// Reads the folders of one group (paths closed by "/", equal but for letter case) and gives
// their files passing the extensions (MaskExtensions) and their sub-folder groups in target
// order: PathLess over the files, where all files of a sub-folder group stand together at the
// place of its path closed by "/". Walking the groups depth first in this order therefore
// lists the files of a D+ walk of one chosen folder in ResolveTargets' order.
std::vector<OrderedEntry> ReadFolderGroup(const std::vector<std::string>& folders,
                                          const std::vector<std::string>& extensions);

// The entries of one folder in the platform's order, without "." and "..", without
// links to folders and without special files. An unreadable folder gives an empty list.
std::vector<FolderEntry> ReadFolder(const std::string& folder);

}  // namespace zk
