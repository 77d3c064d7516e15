// Address records as JSON Lines for scripts: one object per record, UTF-8, the title record
// first, e.g.
//   {"title":true,"path":"Title","file":"Title","line":1,"text":"Results","mark":"","range":"0000"}
//   {"title":false,"path":"/s/a.txt","file":"a.txt","line":12,"text":"...","mark":"m","range":"0309"}
// Texts are CP932 decoded losslessly: a byte that is no CP932 character becomes the codec's
// private-use character U+F780 + (byte - 0x80), so the bytes can always be recovered. Paths
// are file-system bytes decoded the same way. "line" is a number when the field is a positive
// decimal number, otherwise the field's text as a string.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "addressdata/AddressFile.h"
#include "addressdata/AddressList.h"

namespace zk::cli {

// The JSON string literal (quotes included) of UTF-8 text.
std::string JsonString(std::string_view utf8);

// The list's records as JSON lines, handed to `out` one line (with its "\n") at a time. As
// the address data file is written: a title record comes first unless position 1 is one, and
// `title` names its text. Every record whose Path and FileName are "Title" has "title":true.
void FormatJsonRecords(const AddressList& list, const TitleSource& title,
                       const std::function<void(std::string_view)>& out);

}  // namespace zk::cli
