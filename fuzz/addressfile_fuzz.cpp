// Fuzz target for the address data reader: any bytes load without a crash, and what loads
// round-trips: written out and loaded again it gives the same records (Line, Mark and Range
// cut as the writer cuts them, a title record in front when the first record is none), and
// writing that list gives the same bytes again. A list appended to the file comes back after
// the records read before, the cut-off tail (if any) gone.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzFiles.h"
#include "addressdata/AddressFile.h"

namespace {

using zk::fuzz::Check;

std::string Format(const zk::AddressList& list) {
  std::string bytes;
  zk::FormatAddressFile(list, zk::AddressWriteMode::Rewrite, zk::TitleSource::FromList(),
                        [&](std::string_view piece) { bytes.append(piece); });
  return bytes;
}

// At most `limit` bytes, never ending on the first byte of a two-byte character: the
// writer's cut, said again independently.
std::string Cut(const std::string& text, size_t limit) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t width = ((c >= 0x81 && c <= 0x9f) || (c >= 0xe0 && c <= 0xfc)) && i + 1 < text.size() ? 2 : 1;
    if (out.size() + width > limit) break;
    out.append(text, i, width);
    i += width;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  zk::AddressList list;
  zk::LoadResult first = zk::LoadAddressFile(list, zk::fuzz::WriteScratch("in.zkr", input), false);
  Check(first.status != zk::LoadResult::Status::NotLoaded &&
        first.status != zk::LoadResult::Status::Unreadable);
  Check(list.Count() >= 1);
  // Whatever the reader took, the writer can hold.
  Check(!zk::FirstUnstorableRecord(list).has_value());

  if (first.ok()) {
    zk::AddressList added;
    added.Store(1, zk::MakeTitleRecord("t"));
    added.Store(2, {"/s/a.txt", "a.txt", "5", "hit", "m", "0309"});
    const std::string target = zk::fuzz::WriteScratch("append.zkr", input);
    Check(zk::WriteAddressFile(added, target, zk::AddressWriteMode::Append,
                               zk::TitleSource::FromList()));
    zk::AddressList back;
    zk::LoadResult r = zk::LoadAddressFile(back, target, false);
    Check(r.ok() && r.notice.empty() && r.records == first.records + 2);
    for (int p = 1; p <= first.records; ++p) Check(back.At(p) == list.At(p));
    Check(back.At(first.records + 1) == added.At(1) && back.At(first.records + 2) == added.At(2));
  }
  if (first.records == 0) return 0;

  const std::string once = Format(list);
  zk::AddressList again;
  zk::LoadResult second = zk::LoadAddressFile(again, zk::fuzz::WriteScratch("again.zkr", once), false);
  Check(second.ok());

  const zk::AddressRecord& head = list.At(1);
  const bool titled = head.Path == "Title" && head.FileName == "Title";
  int offset = 0;
  if (!titled) {
    Check(again.Count() == list.Count() + 1);
    const zk::AddressRecord& title = again.At(1);
    Check(title.Path == "Title" && title.FileName == "Title" && title.Line == "1" &&
          title.Mark.empty() && title.Range == "0000" && title.Text == head.Text);
    offset = 1;
  }
  Check(again.Count() == list.Count() + offset);
  for (int p = 1; p <= list.Count(); ++p) {
    const zk::AddressRecord& a = list.At(p);
    const zk::AddressRecord& b = again.At(p + offset);
    Check(a.Path == b.Path && a.FileName == b.FileName && a.Text == b.Text);
    Check(Cut(a.Line, 8) == b.Line && Cut(a.Mark, 2) == b.Mark && Cut(a.Range, 8) == b.Range);
  }
  Check(Format(again) == once);
  return 0;
}
