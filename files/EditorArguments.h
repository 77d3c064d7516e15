// The registered editor's argument vector, built from an argument template such as "+%l %f".
//
// The template is split at spaces and tabs into words before anything is expanded, so each
// word gives exactly one argument however many spaces or shell characters the file's path
// holds. In a word, "%f" stands for the file's full path, "%l" for the line number and "%%"
// for one "%"; any other "%" stays as it is. No shell is involved anywhere.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zk {

// The template when none is stored: the file as the only argument.
inline constexpr std::string_view kDefaultEditorArguments = "%f";

// Templates for editors that take a line number, offered beside the default.
inline constexpr std::string_view kEditorArgumentPresets[] = {
    "%f", "+%l %f", "%f:%l", "-n%l %f", "--line %l %f"};

// The arguments for opening `path` at `line` (1 when the caller has no line). A template
// without "%f" (empty, or one that only names options) gets the path as a last argument of
// its own, so that the editor is never started without the file.
std::vector<std::string> ExpandEditorArguments(std::string_view argumentTemplate,
                                               std::string_view path, long long line);

}  // namespace zk
