/*
 * Decides whether a run reads a file by plain string equality, which works because the path's
 * extension is lower-cased and keeps its dot, like the entries it is compared with.
 */
#include "engine/ExtensionRules.h"

#include <algorithm>
#include <iterator>

#include "files/FileSystem.h"
#include "files/Targets.h"

namespace zk {

std::vector<std::string> RunExtensionList(std::string_view filterMask) {
  return MaskExtensions(filterMask);
}

std::string RunFileExtension(std::string_view path) {
  return LowerAscii(FileExtension(FileNamePart(path)));
}

bool PassesExtensionCheck(std::string_view path, const std::vector<std::string>& extensions,
                          std::string_view filterMask) {
  static constexpr std::string_view kNeverRead[] = {".exe", ".sys", ".drv", ".com", ".dll", ".bin"};
  std::string ext = RunFileExtension(path);
  // Must stay ahead of the "*.*" shortcut: "SETUP.EXE" becomes ".exe" and is refused here even
  // under that filter.
  if (std::find(std::begin(kNeverRead), std::end(kNeverRead), ext) != std::end(kNeverRead)) return false;
  if (filterMask == "*.*") return true;
  return std::find(extensions.begin(), extensions.end(), ext) != extensions.end();
}

}  // namespace zk
