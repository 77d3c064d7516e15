// Address records as JSON Lines.
#include "cli/JsonRecords.h"

#include <charconv>

#include "codec/Codec.h"

namespace zk::cli {
namespace {

std::string PathText(std::string_view pathBytes) { return Utf16ToUtf8(PathToUtf16(pathBytes)); }

// A canonical positive decimal (no sign, no leading zero, fits) is written as a number, so
// that `jq '.line > 100'` works; anything else keeps its text.
std::string LineValue(std::string_view field) {
  long long value = 0;
  const char* first = field.data();
  const char* last = first + field.size();
  const auto [end, error] = std::from_chars(first, last, value);
  if (!field.empty() && field[0] != '0' && error == std::errc() && end == last && value > 0)
    return std::string(field);
  return JsonString(Cp932ToUtf8(field));
}

std::string RecordLine(const AddressRecord& r, bool title, std::string_view text) {
  std::string line = title ? "{\"title\":true" : "{\"title\":false";
  line += ",\"path\":" + JsonString(PathText(r.Path));
  line += ",\"file\":" + JsonString(PathText(r.FileName));
  line += ",\"line\":" + LineValue(r.Line);
  line += ",\"text\":" + JsonString(Cp932ToUtf8(text));
  line += ",\"mark\":" + JsonString(Cp932ToUtf8(r.Mark));
  line += ",\"range\":" + JsonString(Cp932ToUtf8(r.Range));
  line += "}\n";
  return line;
}

}  // namespace

std::string JsonString(std::string_view utf8) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(utf8.size() + 2);
  out += '"';
  for (const char c : utf8) {
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (u < 0x20 || u == 0x7F) {
          out += "\\u00";
          out += kHex[u >> 4];
          out += kHex[u & 0xF];
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

void FormatJsonRecords(const AddressList& list, const TitleSource& title,
                       const std::function<void(std::string_view)>& out) {
  auto isTitle = [](const AddressRecord& r) { return IsTitleByFileName(r) && IsTitleByPath(r); };
  const AddressRecord& first = list.At(1);
  const std::string& titleText = title.typedTitle ? *title.typedTitle : first.Text;
  if (!isTitle(first)) out(RecordLine(MakeTitleRecord(), true, titleText));
  out(RecordLine(first, isTitle(first), isTitle(first) ? titleText : first.Text));
  // The title records of further files loaded onto the list are flagged too, so that a
  // filter on "title" keeps the hits alone.
  for (int p = 2; p <= list.Count(); ++p) {
    const AddressRecord& r = list.At(p);
    out(RecordLine(r, isTitle(r), r.Text));
  }
}

}  // namespace zk::cli
