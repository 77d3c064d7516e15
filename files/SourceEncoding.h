// Source files in other encodings than CP932: which encoding a file is read in, and the
// conversion of its text to CP932, which every search and display then works on.
//
// Brief overview:
//   - EncodingChoice: the user's setting (auto, CP932, UTF-8); TextEncoding: what a file is
//     read as; DetectEncoding / DetectFileEncoding decide it from the first bytes.
//   - Cp932Transcoder: UTF-8 or UTF-16 text to CP932 in blocks, with the line ends such a
//     file has (CR, LF and CR LF all end a line) turned into the ones of the CP932 line rule
//     (a lone LF becomes CR), so that the converted text has the source's lines, one for one.
//   - DecodingSource (DecodingSource.h) streams a file through it for the line readers.
// Characters CP932 cannot hold, and bytes that are no character of the encoding, become
// "〓" (0x81AC). CP932 files are never converted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zk {

enum class EncodingChoice {
  Auto,   // a byte-order mark decides; else valid UTF-8 with a multi-byte character in the
          // first kDetectBytes is UTF-8; else CP932
  Cp932,  // every file is CP932, read exactly as the CP932 line rule says
  Utf8,   // every file is UTF-8 (a UTF-16 byte-order mark still says UTF-16)
};

enum class TextEncoding { Cp932, Utf8, Utf16Le, Utf16Be };

// The bytes of a file that the automatic choice looks at.
inline constexpr size_t kDetectBytes = 64 * 1024;

struct DetectedEncoding {
  TextEncoding encoding = TextEncoding::Cp932;
  size_t bomLength = 0;  // bytes of the byte-order mark at the start, skipped when reading
  bool operator==(const DetectedEncoding&) const = default;
};

// "auto", "cp932", "utf-8" (the CLI's words; also "utf8", any case); nullopt for others.
std::optional<EncodingChoice> ParseEncodingChoice(std::string_view word);
// The name a report line gives a file read in that encoding: "UTF-8", "UTF-16LE", "UTF-16BE";
// empty for CP932.
std::string_view EncodingName(TextEncoding encoding);

// The byte-order mark of the encoding (empty for CP932).
std::string_view BomBytes(TextEncoding encoding);

// True when the bytes are valid UTF-8 holding at least one multi-byte character. cut: more
// bytes follow, so a character cut off at the end counts neither for nor against them.
bool IsUtf8Text(std::string_view bytes, bool cut);

// The encoding of a file whose first bytes are `head`. cut: the file holds more than head
// (the automatic choice looks only at the first kDetectBytes).
DetectedEncoding DetectEncoding(std::string_view head, bool cut, EncodingChoice choice);

// The same for an open file, read with pread from offset 0 (the file position does not
// move). size: the file's size when known, 0 when not. CP932 needs no read at all, and most
// CP932 files with Japanese text are told by their first 4 KiB. A read error gives CP932
// (the reader that follows meets the same error).
DetectedEncoding DetectFileEncoding(int fd, uint64_t size, EncodingChoice choice);

// Converts UTF-8 or UTF-16 text to CP932, block by block. Every line end of the source (CR,
// LF, CR LF; in UTF-16 the code units) gives exactly one line end of the CP932 rule: CR and
// CR LF stay, a LF that does not follow a CR becomes CR. 0x1A passes as it is (it ends the
// text for the line readers, as in CP932 files). Characters CP932 cannot hold, and every
// maximal invalid sequence, become 0x81AC.
class Cp932Transcoder {
 public:
  explicit Cp932Transcoder(TextEncoding encoding) : encoding_(encoding) {}

  // Converts from in[0, inSize) into out[0, outRoom) and returns the input bytes used; *written
  // says how many output bytes came. A sequence cut off at the end of the input is left for
  // the next call unless `last` (the input ends there), when it becomes 0x81AC. Stops when
  // fewer than 2 bytes of room are left. outRoom >= 2.
  size_t Convert(const char* in, size_t inSize, bool last, char* out, size_t outRoom,
                 size_t* written);

  // UTF-8 only: passes over in[0, inSize) writing only the line ends that Convert would write
  // for it (the lines come out empty). Returns the input bytes used; stops when no room is
  // left for one more line end.
  size_t PassLines(const char* in, size_t inSize, char* out, size_t outRoom, size_t* written);

  // The state between calls: the last input character was a CR (a LF right after it belongs
  // to the same line end).
  bool afterCr() const { return afterCr_; }
  void SetAfterCr(bool afterCr) { afterCr_ = afterCr; }
  TextEncoding encoding() const { return encoding_; }

 private:
  size_t ConvertUtf8(const char* in, size_t inSize, bool last, char* out, size_t outRoom,
                     size_t* written);
  size_t ConvertUtf16(const char* in, size_t inSize, bool last, char* out, size_t outRoom,
                      size_t* written);

  TextEncoding encoding_;
  bool afterCr_ = false;
};

// Appends the CP932 form of one line's text (no line end in it) to out.
void AppendAsCp932(TextEncoding encoding, std::string_view text, std::string& out);

}  // namespace zk
