// Fuzz target for the file-name matcher: no crash on any pattern and name, and the rules that
// hold whatever the bytes: "*" takes every name, letter case never matters, a match with the
// end boxes ticked is also one without them, and a name without "*" whose extension is short
// enough takes itself as a pattern.
//
// Input: byte 0 holds the two end boxes; the pattern runs to the first 0x00 byte, the name
// follows it (without a 0x00 byte the input is both).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzFiles.h"
#include "files/NameSearch.h"

namespace {

using zk::fuzz::Check;

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

size_t Utf8Chars(std::string_view s) {
  size_t n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool left = data[0] & 1;
  const bool right = data[0] & 2;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const size_t nul = rest.find('\0');
  const std::string_view pattern = rest.substr(0, nul);
  const std::string_view name = nul == std::string_view::npos ? rest : rest.substr(nul + 1);

  const bool match = zk::MatchNamePattern(pattern, name, left, right);
  Check(zk::MatchNamePattern(Upper(pattern), name, left, right) == match);
  Check(zk::MatchNamePattern(pattern, Upper(name), left, right) == match);
  if (match) Check(zk::MatchNamePattern(pattern, name, false, false));
  if (pattern.empty() || name.empty()) Check(!match);
  if (!name.empty()) Check(zk::MatchNamePattern("*", name, left, right));

  // The name as its own pattern: its base and its extension (after the first ".") must equal
  // themselves; only four characters of a name's extension and seven of a pattern's count.
  const size_t dot = name.find('.');
  const std::string_view extension = dot == std::string_view::npos ? "" : name.substr(dot + 1);
  if (!name.empty() && name.find('*') == std::string_view::npos && name.front() != '.' &&
      Utf8Chars(extension) <= 4)
    Check(zk::MatchNamePattern(name, name, left, right));
  return 0;
}
