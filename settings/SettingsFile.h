// The settings file and the quick list file: a small INI reader and writer of our own.
//
// Brief overview: SettingsFile is made for one access with a file's path and does every
// read and write at once on the file (nothing is cached). Sections and keys are
// compared without regard to letter case. Writing a key replaces its line in place, or
// adds it after the last line of its section, or adds a new section at the end of the
// file; every other line stays byte for byte as it was; nothing is ever deleted. Each
// write rewrites the file through a temporary file and a rename, so a failure never
// leaves a truncated file. Values are CP932 bytes; section and key names are ASCII.
//
// Errors: a write that fails throws SettingsWriteError, whose what() is the message
// "<path> に書き込めません" (UTF-8, the path as file-system bytes). The caller shows it
// through its MessageService (the general error report) and abandons what it was
// writing; keys written before stay written. Reads never fail: a missing file, section
// or key or an invalid number gives the default.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zk {

class SettingsWriteError : public std::runtime_error {
 public:
  explicit SettingsWriteError(const std::string& path);
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A font as the settings file stores it; the UI maps it to its own font type. The
// defaults are the initial values of the frame's scratch font.
struct FontDescription {
  // The platform's colour value: 0x00BBGGRR for plain colours, negative for system
  // colours. 0 is black.
  std::int32_t color = 0;
  // Face name, CP932 bytes. The default is "ＭＳ Ｐゴシック"; the UI substitutes an
  // installed font for a face that is missing.
  std::string name = "\x82\x6C\x82\x72 \x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E";
  int size = 9;  // points
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
};

// One key's new value, for a write of several keys at once.
struct SettingsEdit {
  std::string section;
  std::string key;
  std::string value;
};

class SettingsFile {
 public:
  explicit SettingsFile(std::string path) : path_(std::move(path)) {}

  const std::string& path() const { return path_; }

  // The stored text cut to 1023 bytes, or `defaultValue` when the key is missing (an
  // existing key with an empty value gives "").
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view defaultValue) const;
  // Stores the text; a value is one line, so it is cut before its first CR or LF.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  // The edits in order, as that many WriteString calls would make them, in one rewrite of
  // the file: a crash or a failed write leaves all of them or none.
  void WriteStrings(const std::vector<SettingsEdit>& edits);

  // Hexadecimal after "0x" / "0X" (text longer than 2 bytes) or "$", else decimal with
  // an optional sign; anything else, or a missing key, gives the default.
  int ReadInteger(std::string_view section, std::string_view key, int defaultValue) const;
  void WriteInteger(std::string_view section, std::string_view key, int value);

  // ReadInteger with 1 or 0 as the default; any non-zero value is true.
  bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;
  // Writes "1" or "0".
  void WriteBool(std::string_view section, std::string_view key, bool value);

  // The font read: "Color", "Name" and "Size" with the scratch font's current values as
  // defaults; the style flags are cleared and then set from "Style_fsBold",
  // "Style_fsItalic", "Style_fsUnderline", "Style_fsStrikeOut" (default false).
  void ReadFont(std::string_view section, FontDescription& scratch) const;
  // Writes the seven keys in the order Color, Name, Size, the four style flags.
  void WriteFont(std::string_view section, const FontDescription& font);

 private:
  std::string path_;
};

// Parses an integer value by the settings file's rules; false when it is not valid.
bool ParseSettingsInteger(std::string_view text, int& value);

// The folder that holds both files, with its closing "/": $ZAKRISTA_HOME when set and
// not empty; else the program's own folder when it is writable; else
// $XDG_CONFIG_HOME/zakrista/ (default ~/.config/zakrista/). The folder is not created
// here; the first write creates it.
std::string SettingsFolder();
// SettingsFolder() + "zakrista.ini".
std::string SettingsFilePath();
// SettingsFolder() + "zakrista.dat".
std::string QuickListFilePath();

}  // namespace zk
