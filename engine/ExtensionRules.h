// Which target files a run over target files (the extraction, the division) reads, judged
// by their extension against the extension filter.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zk {

// The run's extension list of a filter mask: MaskExtensions (files/Targets.h), whole
// extensions, lower-cased.
std::vector<std::string> RunExtensionList(std::string_view filterMask);

// The extension of a file as the runs compare it: from the last "." of its name to its end,
// lower-cased; empty when the name has no ".".
std::string RunFileExtension(std::string_view path);

// The extension checks that every run applies before reading a file: ".exe", ".sys", ".drv",
// ".com", ".dll" and ".bin" are never read; other files are read when the filter is exactly
// "*.*" or their RunFileExtension is in `extensions` (RunExtensionList of the filter). This
// applies in every file mode, also to files chosen one by one.
bool PassesExtensionCheck(std::string_view path, const std::vector<std::string>& extensions,
                          std::string_view filterMask);

}  // namespace zk
