// Fuzz target for the settings file: any file content reads without a crash; a written value
// reads back as written (cut at its first line break and to 1023 bytes), and writing one key
// changes what no other key reads.
//
// Input: byte 0 picks the section and key written, byte 1 how the value is taken; then the
// value up to the first 0x00 byte, and the file content after it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "FuzzFiles.h"
#include "settings/SettingsFile.h"

namespace {

using zk::fuzz::Check;

// Sections and keys of the program's own kind, with spellings that differ only in case.
constexpr std::string_view kSections[] = {"Options", "OPTIONS", "Font", "P3Form", "x"};
constexpr std::string_view kKeys[] = {"Size", "size", "Name", "Color", "Style_fsBold", "k"};

// What every section and key but the given one reads in the file.
std::string ReadAllBut(const zk::SettingsFile& file, std::string_view section, std::string_view key) {
  auto same = [](std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
    return true;
  };
  // A few pairs, so that an input costs a handful of reads.
  constexpr std::pair<std::string_view, std::string_view> kRead[] = {
      {"Options", "Size"}, {"options", "Name"}, {"Font", "size"}, {"x", "k"}, {"P3Form", "Color"}};
  std::string all;
  for (const auto& [s, k] : kRead)
    if (!same(s, section) || !same(k, key)) all += file.ReadString(s, k, "\n") + '\0';
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const std::string_view section = kSections[data[0] % std::size(kSections)];
  const std::string_view key = kKeys[(data[0] / std::size(kSections)) % std::size(kKeys)];
  const int how = data[1] % 4;
  std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
  const size_t nul = rest.find('\0');
  const std::string_view value = rest.substr(0, nul);
  const std::string_view content = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);

  zk::SettingsFile file(zk::fuzz::WriteScratch("zakrista.ini", content));
  // Reading never fails, whatever the file holds.
  zk::FontDescription font;
  file.ReadFont("Font", font);
  int number = 0;
  (void)zk::ParseSettingsInteger(value, number);
  const std::string others = ReadAllBut(file, section, key);

  switch (how) {
    case 0:
    case 1: {
      file.WriteString(section, key, value);
      std::string_view expected = value.substr(0, value.find_first_of("\r\n"));
      if (expected.size() > 1023) expected = expected.substr(0, 1023);
      Check(file.ReadString(section, key, "\n") == expected);
      break;
    }
    case 2: {
      int v = 0;
      for (size_t i = 0; i < value.size() && i < 4; ++i) v = v << 8 | static_cast<unsigned char>(value[i]);
      file.WriteInteger(section, key, v);
      Check(file.ReadInteger(section, key, v == 0 ? 1 : 0) == v);
      break;
    }
    default: {
      font.name = std::string(value.substr(0, value.find_first_of("\r\n")));
      if (font.name.size() > 1023) font.name.resize(1023);
      font.size = static_cast<int>(value.size());
      font.bold = !value.empty() && (value[0] & 1);
      file.WriteFont("Font", font);
      zk::FontDescription back;
      file.ReadFont("Font", back);
      Check(back.name == font.name && back.size == font.size && back.bold == font.bold &&
            back.color == font.color && back.italic == font.italic &&
            back.underline == font.underline && back.strikeOut == font.strikeOut);
      return 0;
    }
  }
  Check(ReadAllBut(file, section, key) == others);
  return 0;
}
