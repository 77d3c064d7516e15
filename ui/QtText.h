// Texts at the Qt edge: CP932 bytes and file-system path bytes to and from QString,
// losslessly (see codec/Codec.h).
#pragma once

#include <QString>
#include <algorithm>
#include <string>
#include <string_view>

#include "base/Cp932.h"
#include "codec/Codec.h"

namespace zk {

inline QString QStringFromU16(const std::u16string& s) {
  return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}

inline std::u16string U16FromQString(const QString& s) {
  return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()),
                        static_cast<std::size_t>(s.size()));
}

// The length of the longest beginning of `cp932` of at most `limit` bytes that does not end
// inside a two-byte character.
inline std::size_t Cp932CharacterPrefix(std::string_view cp932, std::size_t limit) {
  std::size_t end = 0;
  while (end < cp932.size()) {
    const std::size_t width = IsLeadByte(static_cast<unsigned char>(cp932[end])) ? 2 : 1;
    if (end + width > limit) break;
    end += width;
  }
  return std::min(end, cp932.size());
}

inline QString QStringFromCp932(std::string_view cp932) {
  return QStringFromU16(Cp932ToUtf16(cp932));
}

// ok is false when the text holds a character CP932 cannot represent (see EncodeResult).
inline EncodeResult Cp932FromQString(const QString& text) {
  return Utf16ToCp932(U16FromQString(text));
}

inline QString QStringFromPath(std::string_view pathBytes) {
  return QStringFromU16(PathToUtf16(pathBytes));
}

inline std::string PathFromQString(const QString& path) {
  return Utf16ToPath(U16FromQString(path));
}

}  // namespace zk
