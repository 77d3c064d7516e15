// The registered editor's argument vector from its template.
#include "files/EditorArguments.h"

namespace zk {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::vector<std::string> ExpandEditorArguments(std::string_view argumentTemplate,
                                               std::string_view path, long long line) {
  const std::string lineText = std::to_string(line < 1 ? 1 : line);
  std::vector<std::string> arguments;
  bool pathUsed = false;
  size_t i = 0;
  while (i < argumentTemplate.size()) {
    while (i < argumentTemplate.size() && IsBlank(argumentTemplate[i])) ++i;
    if (i == argumentTemplate.size()) break;
    std::string word;
    while (i < argumentTemplate.size() && !IsBlank(argumentTemplate[i])) {
      const char c = argumentTemplate[i];
      // At the last character next is NUL, so a closing "%" matches no pair and is kept by the
      // last branch.
      const char next = i + 1 < argumentTemplate.size() ? argumentTemplate[i + 1] : '\0';
      if (c == '%' && next == 'f') {
        // Expanded text is not scanned again, so a "%l" inside the path stays as it is.
        word += path;
        pathUsed = true;
        i += 2;
      } else if (c == '%' && next == 'l') {
        word += lineText;
        i += 2;
      } else if (c == '%' && next == '%') {
        word += '%';
        i += 2;
      } else {
        word += c;
        ++i;
      }
    }
    arguments.push_back(std::move(word));
  }
  // "%%f" gives the text "%f" and leaves pathUsed false, so the path still follows.
  if (!pathUsed) arguments.emplace_back(path);
  return arguments;
}

}  // namespace zk
