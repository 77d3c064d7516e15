#include "engine/ExtensionRules.h"

#include <algorithm>
#include <iterator>

#include "files/FileSystem.h"
#include "files/Targets.h"

namespace zk {

std::vector<std::string> RunExtensionList(std::string_view filterMask) {
  std::vector<std::string> list;
  if (filterMask == "*.*") return list;
  std::string mask = LowerAscii(filterMask);
  for (size_t i = 0; i < mask.size(); ++i) {
    if (mask[i] != '.') continue;
    std::string piece = mask.substr(i, 4);
    size_t cut = piece.find_first_of(";|");
    if (cut != std::string::npos) piece.resize(cut);
    list.push_back(piece);
  }
  return list;
}

std::string RunFileExtension(std::string_view path) {
  std::string ext = LowerAscii(FileExtension(FileNamePart(path)));
  if (ext.size() > 5) ext.resize(5);
  return ext;
}

bool PassesExtensionCheck(std::string_view path, const std::vector<std::string>& extensions,
                          std::string_view filterMask) {
  static constexpr std::string_view kNeverRead[] = {".exe", ".sys", ".drv", ".com", ".dll", ".bin"};
  std::string ext = RunFileExtension(path);
  if (std::find(std::begin(kNeverRead), std::end(kNeverRead), ext) != std::end(kNeverRead)) return false;
  if (filterMask == "*.*") return true;
  return std::find(extensions.begin(), extensions.end(), ext) != extensions.end();
}

}  // namespace zk
