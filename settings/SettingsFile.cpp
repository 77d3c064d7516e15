/*
 * Reads and writes single keys of an INI file, and works out which folder holds it. Both
 * directions load the whole file and split it into lines that keep their own line ends; a read
 * scans them for the key, while a write edits the lines in memory and joins them again. The write
 * methods all end in WriteStrings, which makes the folder, takes the lock, reads, applies the
 * edits and replaces the file, in that order. Numbers, flags and fonts are layered on the string
 * calls.
 */
#include "settings/SettingsFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <vector>

#include "base/Messages.h"
#include "files/AlignedBlock.h"
#include "files/FileSystem.h"
#include "files/RegularFile.h"
#include "files/SafeFile.h"

namespace zk {

SettingsWriteError::SettingsWriteError(const std::string& path)
    : std::runtime_error(path + " に" + kMsgCannotWrite), path_(path) {}

namespace {

// Limits reading alone: ApplyEdit stores a longer value whole.
constexpr size_t kValueLimit = 1023;

// One line of the file: its bytes without the line end, and the line end as found
// ("\r\n", "\n" or "" for a last line without one).
struct IniLine {
  std::string text;
  std::string ending;
};

std::string_view Trim(std::string_view s) {
  size_t b = 0;
  while (b < s.size() && (s[b] == ' ' || s[b] == '\t')) ++b;
  size_t e = s.size();
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

bool NamesEqual(std::string_view a, std::string_view b) {
  return a.size() == b.size() && LowerCp932(a) == LowerCp932(b);
}

// The section name when the line opens a section.
std::optional<std::string_view> SectionName(std::string_view line) {
  std::string_view t = Trim(line);
  if (t.empty() || t.front() != '[') return std::nullopt;
  t.remove_prefix(1);
  size_t close = t.find(']');
  // A missing "]" is tolerated: "[P1" and "[ P1 ] x" both name P1. The view points into the
  // caller's line and must not outlive it.
  return Trim(close == std::string_view::npos ? t : t.substr(0, close));
}

// The key and the position of the value when the line holds a key.
bool KeyLine(std::string_view line, std::string_view& key, size_t& valueStart) {
  std::string_view t = Trim(line);
  if (t.empty() || t.front() == ';' || t.front() == '[') return false;
  // Searched in the untrimmed line so that valueStart is an offset into it: for " Left = 5" the
  // "=" is at 6, the key is "Left" and the value starts at 7, keeping its leading blank.
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  key = Trim(line.substr(0, eq));
  if (key.empty()) return false;
  valueStart = eq + 1;
  return true;
}

// Joining the text and ending of all lines gives back the content exactly, which lets a write
// leave the other lines alone. "a\r\nb" becomes "a" with "\r\n" and "b" with "".
std::vector<IniLine> SplitLines(const std::string& content) {
  std::vector<IniLine> lines;
  size_t pos = 0;
  while (pos < content.size()) {
    size_t lf = content.find('\n', pos);
    IniLine line;
    if (lf == std::string::npos) {
      line.text = content.substr(pos);
      pos = content.size();
    } else {
      size_t end = lf;
      // The test end > pos keeps an empty line from looking at the byte before it, which does not
      // exist at the start of the content.
      if (end > pos && content[end - 1] == '\r') --end;
      line.text = content.substr(pos, end - pos);
      line.ending = content.substr(end, lf + 1 - end);
      pos = lf + 1;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

enum class ReadStatus { Ok, Missing, Failed };

ReadStatus ReadWholeFile(const std::string& path, std::string& content) {
  content.clear();
  RegularFile file(path);
  // Missing and Failed must stay apart: a write may start from nothing when there is no file, but
  // on an unreadable one it has to stop, or the replacement would hold just the new keys.
  if (!file.ok()) return file.error() == ENOENT ? ReadStatus::Missing : ReadStatus::Failed;
  AlignedBlock buffer(65536);
  for (;;) {
    ssize_t n = ::read(file.fd(), buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return ReadStatus::Failed;
    }
    if (n == 0) break;
    content.append(buffer.data(), static_cast<size_t>(n));
  }
  return ReadStatus::Ok;
}

bool EnsureFolder(const std::string& filePath) {
  size_t slash = filePath.rfind('/');
  if (slash == std::string::npos || slash == 0) return true;
  std::string folder = filePath.substr(0, slash);
  struct stat st;
  if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  // Parents come first: for "/a/b/x.ini" with just "/a" present, the inner call finds "/a" and
  // this one then makes "/a/b". EEXIST counts as success because another process may have made the
  // folder since the stat.
  if (!EnsureFolder(folder)) return false;
  return ::mkdir(folder.c_str(), 0777) == 0 || errno == EEXIST;
}

// Holds an exclusive lock on the folder of a file while it lives, so that two copies of
// the program that rewrite the same file one after the other each start from the other's
// result (a rewrite reads, changes and replaces the whole file). Without a readable folder
// it holds nothing and the write goes ahead unlocked.
class FolderLock {
 public:
  explicit FolderLock(const std::string& filePath) {
    size_t slash = filePath.rfind('/');
    std::string folder =
        slash == std::string::npos ? "." : filePath.substr(0, slash == 0 ? 1 : slash);
    // The folder is locked and not the file, since the rename puts a new file in place of the old
    // one, and a lock on the old one would not hold back a process that opens the new.
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ >= 0) {
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_ = -1;
};

bool HexDigit(char c, unsigned& value) {
  if (c >= '0' && c <= '9') value = static_cast<unsigned>(c - '0');
  else if (c >= 'a' && c <= 'f') value = static_cast<unsigned>(c - 'a' + 10);
  else if (c >= 'A' && c <= 'F') value = static_cast<unsigned>(c - 'A' + 10);
  else return false;
  return true;
}

}  // namespace

bool ParseSettingsInteger(std::string_view text, int& value) {
  text = Trim(text);
  std::string_view hex;
  // "0x" alone is too short for this branch; it falls to the decimal part and is rejected at the
  // x.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    hex = text.substr(2);
  } else if (!text.empty() && text[0] == '$') {
    hex = text.substr(1);
    if (hex.empty()) return false;
  }
  // A default view has a null data pointer, so this asks whether one of the prefixes was found.
  if (hex.data() != nullptr) {
    // Up to 32 bits; values from 0x80000000 on are the negative numbers of the same
    // bits (system colours are stored that way).
    std::uint64_t v = 0;
    for (char c : hex) {
      unsigned d;
      if (!HexDigit(c, d)) return false;
      v = v * 16 + d;
      if (v > 0xFFFFFFFFull) return false;
    }
    // "$FF000010" adds up to 4278190096 and is stored as -16777200.
    value = static_cast<int>(static_cast<std::uint32_t>(v));
    return true;
  }
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return false;
  long long v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
    // One past INT_MAX is let through for now, because "-2147483648" builds up 2147483648 before
    // the sign is applied; the range check below refuses it without a minus.
    if (v > static_cast<long long>(INT_MAX) + 1) return false;
  }
  if (negative) v = -v;
  if (v < INT_MIN || v > INT_MAX) return false;
  value = static_cast<int>(v);
  return true;
}

std::string SettingsFile::ReadString(std::string_view section, std::string_view key,
                                     std::string_view defaultValue) const {
  std::string content;
  if (ReadWholeFile(path_, content) != ReadStatus::Ok) return std::string(defaultValue);
  bool inSection = false;
  for (const IniLine& line : SplitLines(content)) {
    if (auto name = SectionName(line.text)) {
      if (inSection) break;  // the first section of that name is the one that counts
      inSection = NamesEqual(*name, section);
      continue;
    }
    std::string_view k;
    size_t valueStart;
    // The first matching key wins, as in ApplyEdit, so a read finds the line that a write
    // replaced. Blanks after the "=" stay in the value.
    if (inSection && KeyLine(line.text, k, valueStart) && NamesEqual(k, key)) {
      std::string value = line.text.substr(valueStart);
      if (value.size() > kValueLimit) value.resize(kValueLimit);
      return value;
    }
  }
  return std::string(defaultValue);
}

namespace {

// Puts key=value into the lines as one profile write does: in place of the key's line in the
// first section of that name, else after the section's last filled line, else in a new
// section at the end.
void ApplyEdit(std::vector<IniLine>& lines, std::string_view section, std::string_view key,
               std::string_view value) {
  // A line break in a value would start a line of its own in the file.
  size_t lineEnd = value.find_first_of("\r\n");
  if (lineEnd != std::string_view::npos) value = value.substr(0, lineEnd);
  const std::string keyLine = std::string(key) + "=" + std::string(value);

  std::optional<size_t> sectionLine;
  std::optional<size_t> lastFilled;  // last non-blank line of the section
  for (size_t i = 0; i < lines.size(); ++i) {
    if (auto name = SectionName(lines[i].text)) {
      if (sectionLine) break;
      // The header counts as filled, so an empty section gets its first key right below it, and
      // lastFilled is set whenever sectionLine is.
      if (NamesEqual(*name, section)) sectionLine = lastFilled = i;
      continue;
    }
    if (!sectionLine) continue;
    if (!Trim(lines[i].text).empty()) lastFilled = i;
    std::string_view k;
    size_t valueStart;
    if (KeyLine(lines[i].text, k, valueStart) && NamesEqual(k, key)) {
      // The line keeps its own ending, while the caller's spelling of the key replaces the stored
      // one.
      lines[i].text = keyLine;
      return;
    }
  }
  if (sectionLine) {
    // Blank lines that part this section from the next stay below the new key: with "[P1]",
    // "Left=5", "", "[P2]", the key goes in at index 2.
    size_t after = *lastFilled;
    // Without an ending, the new key would run on in the same line.
    if (lines[after].ending.empty()) lines[after].ending = "\r\n";
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(after) + 1, IniLine{keyLine, "\r\n"});
  } else {
    if (!lines.empty() && lines.back().ending.empty()) lines.back().ending = "\r\n";
    lines.push_back(IniLine{"[" + std::string(section) + "]", "\r\n"});
    lines.push_back(IniLine{keyLine, "\r\n"});
  }
}

}  // namespace

void SettingsFile::WriteString(std::string_view section, std::string_view key,
                               std::string_view value) {
  WriteStrings({{std::string(section), std::string(key), std::string(value)}});
}

void SettingsFile::WriteStrings(const std::vector<SettingsEdit>& edits) {
  if (edits.empty()) return;
  const std::string target = RewriteTarget(path_);
  if (target.empty() || !EnsureFolder(target)) throw SettingsWriteError(path_);
  // Taken before the read and held until the function returns, so reading, editing and replacing
  // form one step for other copies that take the lock. The folder has to exist by now for the lock
  // to open it.
  FolderLock lock(target);
  std::string content;
  if (ReadWholeFile(path_, content) == ReadStatus::Failed) throw SettingsWriteError(path_);
  std::vector<IniLine> lines = SplitLines(content);
  size_t added = 0;
  for (const SettingsEdit& edit : edits) {
    ApplyEdit(lines, edit.section, edit.key, edit.value);
    added += edit.section.size() + edit.key.size() + edit.value.size() + 8;
  }
  std::string out;
  out.reserve(content.size() + added);
  for (const IniLine& line : lines) {
    out += line.text;
    out += line.ending;
  }
  if (!WriteFileAtomically(target, out)) throw SettingsWriteError(path_);
}

int SettingsFile::ReadInteger(std::string_view section, std::string_view key,
                              int defaultValue) const {
  // A marker no stored value can equal tells a missing key from a stored one.
  static const std::string kMissing("\n");
  std::string text = ReadString(section, key, kMissing);
  int value;
  if (text == kMissing || !ParseSettingsInteger(text, value)) return defaultValue;
  return value;
}

void SettingsFile::WriteInteger(std::string_view section, std::string_view key, int value) {
  WriteString(section, key, std::to_string(value));
}

bool SettingsFile::ReadBool(std::string_view section, std::string_view key,
                            bool defaultValue) const {
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void SettingsFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

void SettingsFile::ReadFont(std::string_view section, FontDescription& scratch) const {
  scratch.color = ReadInteger(section, "Color", scratch.color);
  scratch.name = ReadString(section, "Name", scratch.name);
  scratch.size = ReadInteger(section, "Size", scratch.size);
  scratch.bold = ReadBool(section, "Style_fsBold", false);
  scratch.italic = ReadBool(section, "Style_fsItalic", false);
  scratch.underline = ReadBool(section, "Style_fsUnderline", false);
  scratch.strikeOut = ReadBool(section, "Style_fsStrikeOut", false);
}

void SettingsFile::WriteFont(std::string_view section, const FontDescription& font) {
  const std::string s(section);
  auto flag = [](bool on) { return std::string(on ? "1" : "0"); };
  // One batch, so a failed write cannot leave the new name beside the old size.
  WriteStrings({{s, "Color", std::to_string(font.color)},
                {s, "Name", font.name},
                {s, "Size", std::to_string(font.size)},
                {s, "Style_fsBold", flag(font.bold)},
                {s, "Style_fsItalic", flag(font.italic)},
                {s, "Style_fsUnderline", flag(font.underline)},
                {s, "Style_fsStrikeOut", flag(font.strikeOut)}});
}

namespace {

std::string ProgramFolder() {
  std::string buffer(4096, '\0');
  ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  // readlink adds no terminator and cuts a long path without an error, so a count that fills the
  // buffer is taken as failure.
  if (n <= 0 || static_cast<size_t>(n) >= buffer.size()) return {};
  buffer.resize(static_cast<size_t>(n));
  size_t slash = buffer.rfind('/');
  if (slash == std::string::npos) return {};
  return buffer.substr(0, slash + 1);
}

}  // namespace

std::string SettingsFolder() {
  if (const char* home = std::getenv("ZAKRISTA_HOME"); home && *home)
    return AddTrailingBackslash(home);
  std::string program = ProgramFolder();
  // Replacing a file by rename needs write permission on its folder, so a program in a read-only
  // place falls through to the user's configuration folder.
  if (!program.empty() && ::access(program.c_str(), W_OK) == 0) return program;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored. HomeFolder() supplies the "/" before ".config".
  std::string config = (xdg && *xdg == '/') ? std::string(xdg) : HomeFolder() + ".config";
  return AddTrailingBackslash(config) + "zakrista/";
}

std::string SettingsFilePath() { return SettingsFolder() + "zakrista.ini"; }

std::string QuickListFilePath() { return SettingsFolder() + "zakrista.dat"; }

}  // namespace zk
