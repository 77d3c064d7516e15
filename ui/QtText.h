// Texts at the Qt edge: CP932 bytes and file-system path bytes to and from QString,
// losslessly (see codec/Codec.h).
#pragma once

#include <QString>
#include <string>
#include <string_view>

#include "codec/Codec.h"

namespace zk {

inline QString QStringFromU16(const std::u16string& s) {
  return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}

inline std::u16string U16FromQString(const QString& s) {
  return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()),
                        static_cast<std::size_t>(s.size()));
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
