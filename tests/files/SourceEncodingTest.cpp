/*
 * Checks how an encoding is guessed from a file's first bytes, how UTF-8 and UTF-16 become CP932,
 * and how sources and line readers hand out the converted text. Small cases are tables of input
 * and expected bytes. Larger tests build text from a seeded std::mt19937, so a failing text comes
 * back on the next run. Their expected output comes from AppendAsCp932 over whole texts or whole
 * lines, and reads in pieces of many sizes must join up to the same bytes. The UTF-8 check is held
 * against a slow byte by byte one in the same way.
 */
#include "files/SourceEncoding.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "files/DecodingSource.h"
#include "files/RegularFile.h"
#include "files/TempTree.h"
#include "files/TextLineReader.h"

namespace zk {
namespace {

// UTF-16 code units as bytes.
std::string Utf16(std::u16string_view text, bool littleEndian) {
  std::string out;
  for (char16_t u : text) {
    // Each half of a surrogate pair is a unit of its own, so the byte order swaps bytes within a
    // half and leaves the high half first. 表 (U+8868) gives 68 88 in little-endian order and 88 68
    // in big-endian.
    const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    // The braces matter: std::string(lo, hi) would mean `lo` copies of `hi`.
    out += littleEndian ? std::string{lo, hi} : std::string{hi, lo};
  }
  return out;
}

TEST(DetectEncodingTest, ByteOrderMarksChoicesAndTheUtf8Rule) {
  struct Case {
    const char* name;
    std::string head;
    // True when the file goes on after `head`. The trailing E7 A4 then counts as the start of a
    // character and the text stays UTF-8; with false the same bytes turn the answer to CP932.
    bool cut;
    EncodingChoice choice;
    // The encoding and the length of the mark to skip: 3 for EF BB BF, 2 for a UTF-16 mark, 0
    // without one. An empty {} is the CP932 answer.
    DetectedEncoding expected;
  };
  const std::string kanjiCp932 = "\x95\x5c\x8e\xa6";  // 表示
  // Literals are split after a hex escape when a hex digit follows, since "\xBFabc" would be read
  // as one long escape.
  const Case cases[] = {
      {"UTF-8 mark", "\xEF\xBB\xBF" "abc", false, EncodingChoice::Auto, {TextEncoding::Utf8, 3}},
      {"UTF-16LE mark", "\xFF\xFE" "a\0", false, EncodingChoice::Auto, {TextEncoding::Utf16Le, 2}},
      {"UTF-16BE mark", "\xFE\xFF\0a", false, EncodingChoice::Auto, {TextEncoding::Utf16Be, 2}},
      {"a mark counts under utf-8 too", "\xFF\xFE" "a\0", false, EncodingChoice::Utf8, {TextEncoding::Utf16Le, 2}},
      {"cp932 takes even a mark as bytes", "\xEF\xBB\xBF\xe8\xa1\xa8", false, EncodingChoice::Cp932, {}},
      {"UTF-8 with kanji", "ab \xe8\xa1\xa8\xe7\xa4\xba\n", false, EncodingChoice::Auto, {TextEncoding::Utf8, 0}},
      {"ASCII alone is CP932", "plain text\n", false, EncodingChoice::Auto, {}},
      {"ASCII alone under utf-8", "plain text\n", false, EncodingChoice::Utf8, {TextEncoding::Utf8, 0}},
      {"CP932 kanji", "ab " + kanjiCp932 + "\r\n", false, EncodingChoice::Auto, {}},
      {"CP932 trail bytes that look like UTF-8", "\xe8\xa1\x40", false, EncodingChoice::Auto, {}},
      {"overlong form is no UTF-8", "\xc0\xaf\xe8\xa1\xa8", false, EncodingChoice::Auto, {}},
      {"surrogate is no UTF-8", "\xed\xa0\x80\xe8\xa1\xa8", false, EncodingChoice::Auto, {}},
      {"a character cut by the end of the look", "ab \xe8\xa1\xa8 \xe7\xa4", true, EncodingChoice::Auto, {TextEncoding::Utf8, 0}},
      {"a character cut by the end of the file", "ab \xe8\xa1\xa8 \xe7\xa4", false, EncodingChoice::Auto, {}},
      {"empty", "", false, EncodingChoice::Auto, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DetectEncoding(c.head, c.cut, c.choice), c.expected) << c.name;
  }
}

TEST(DetectEncodingTest, OnlyTheFirst64KiBOfAFileCount) {
  test::TempTree tree;
  // The line is 12 bytes long: two characters of three bytes and six of ASCII.
  const std::string utf8Line = "\xe8\xa1\xa8\xe7\xa4\xba line\n";  // 表示
  std::string valid;
  while (valid.size() < kDetectBytes + 1000) valid += utf8Line;
  struct Case {
    const char* name;
    std::string content;
    TextEncoding expected;
  };
  // 9000 bytes are 750 whole lines, so that cut falls between characters and the FF is the one bad
  // byte. In the "kanji then a cut character" case, 3 + (kDetectBytes - 4) bytes leave room for
  // one more, the E8 of the next 表. With kDetectBytes - 1 letters in front, that lone E8 is all
  // the look sees beyond ASCII, and without a whole multi-byte character the answer stays CP932.
  const Case cases[] = {
      {"bad byte after 64 KiB", valid + "\xff\n", TextEncoding::Utf8},
      {"bad byte within 64 KiB", valid.substr(0, 9000) + "\xff\n" + valid, TextEncoding::Cp932},
      // 64 KiB of ASCII first: the multi-byte characters after them are not looked at.
      {"ASCII for 64 KiB", std::string(kDetectBytes, 'a') + valid, TextEncoding::Cp932},
      // The look ends inside a character: the part seen is valid.
      {"character across the 64 KiB line", std::string(kDetectBytes - 1, 'a') + valid, TextEncoding::Cp932},
      {"kanji then a cut character", "\xe8\xa1\xa8" + std::string(kDetectBytes - 4, 'a') + valid, TextEncoding::Utf8},
      {"short UTF-8 file", utf8Line, TextEncoding::Utf8},
  };
  for (const Case& c : cases) {
    const std::string path = tree.File("f.txt", c.content);
    RegularFile file(path);
    ASSERT_TRUE(file.ok());
    EXPECT_EQ(DetectFileEncoding(file.fd(), file.size(), EncodingChoice::Auto).encoding, c.expected)
        << c.name;
    // Size unknown (some kernel files say 0): the same answer.
    EXPECT_EQ(DetectFileEncoding(file.fd(), 0, EncodingChoice::Auto).encoding, c.expected) << c.name;
  }
}

// Converts all of `in` in two pieces split at `split`, so that sequences and CR LF cut by a
// block boundary are carried over.
std::string ConvertInTwo(TextEncoding encoding, const std::string& in, size_t split) {
  Cp932Transcoder t(encoding);
  // Two bytes out for each byte in is the worst case: a stray byte such as FF becomes the two
  // bytes 81 AC.
  std::string out(2 * in.size() + 8, '\0');
  size_t at = 0, used = 0;
  // `used` and `at` live outside the lambda, so the second run goes on where the first stopped
  // reading, which may be before `split`. If E8 A1 was left unread there, the second run offers E8
  // A1 A8 together.
  auto run = [&](size_t upTo, bool last) {
    for (;;) {
      size_t written = 0;
      const size_t n = t.Convert(in.data() + used, upTo - used, last, out.data() + at,
                                 out.size() - at, &written);
      used += n;
      at += written;
      // The test comes after both sums, so output from a call that took no input is still counted.
      if (n == 0) break;
    }
  };
  run(split, false);
  run(in.size(), true);
  out.resize(at);
  // With `last` set even a cut sequence must be used up. EXPECT is needed here, as gtest's ASSERT
  // macros do not compile in a function that returns a value.
  EXPECT_EQ(used, in.size());
  return out;
}

// 81 AC is the geta mark, put in for whatever has no CP932 character. A sequence that began well
// and was cut gives one mark (E8 A1), while C0 AF gives two, since neither byte can begin a
// character. In UTF-16 a whole surrogate pair gives one mark and a lone half gives one too.
TEST(Cp932TranscoderTest, CharactersAndLineEnds) {
  struct Case {
    const char* name;
    TextEncoding encoding;
    std::string in;
    std::string expected;
  };
  const TextEncoding u8 = TextEncoding::Utf8;
  const Case cases[] = {
      {"kanji", u8, "\xe8\xa1\xa8\xe7\xa4\xba", "\x95\x5c\x8e\xa6"},
      {"a lone LF ends a line as CR", u8, "a\nb\n", "a\rb\r"},
      {"CR LF and CR stay", u8, "a\r\nb\rc", "a\r\nb\rc"},
      {"LF CR is two line ends", u8, "a\n\rb", "a\r\rb"},
      {"half-width katakana is one byte", u8, "\xef\xbd\xb1", "\xb1"},
      {"the wave dash input methods type", u8, "\xe3\x80\x9c", "\x81\x60"},
      {"two-byte UTF-8 (Greek)", u8, "\xce\xb1", "\x83\xbf"},
      {"beyond the BMP", u8, "\xf0\x9f\x98\x80!", "\x81\xac!"},
      {"a stray byte", u8, "a\xff" "b", "a\x81\xac" "b"},
      {"a cut sequence is one geta", u8, "\xe8\xa1" "a", "\x81\xac" "a"},
      {"a cut sequence at the end", u8, "a\xe8\xa1", "a\x81\xac"},
      {"overlong bytes", u8, "\xc0\xaf", "\x81\xac\x81\xac"},
      {"no CP932 character (U+00C0)", u8, "\xc3\x80", "\x81\xac"},
      {"0x1A passes", u8, "a\x1a" "b", "a\x1a" "b"},
      {"ASCII stretch longer than a vector", u8, "0123456789abcdefghij\nklmnopqrstuvwxyz\r\n",
       "0123456789abcdefghij\rklmnopqrstuvwxyz\r\n"},
      {"UTF-16LE", TextEncoding::Utf16Le, Utf16(u"表示\n\r\nｱ", true), "\x95\x5c\x8e\xa6\r\r\n\xb1"},
      {"UTF-16BE", TextEncoding::Utf16Be, Utf16(u"表示\r\n", false), "\x95\x5c\x8e\xa6\r\n"},
      {"UTF-16 pair and lone halves", TextEncoding::Utf16Le,
       Utf16(u"\U0001F600", true) + Utf16(std::u16string(1, u'\xDC00'), true) + Utf16(u"a", true),
       "\x81\xac\x81\xac" "a"},
      {"UTF-16 odd byte at the end", TextEncoding::Utf16Le, Utf16(u"a", true) + "x", "a\x81\xac"},
  };
  for (const Case& c : cases) {
    // Both ends are included. Split 0 makes the first run empty, and a split at the full size
    // leaves the second run just the task of finishing a pending tail.
    for (size_t split = 0; split <= c.in.size(); ++split)
      EXPECT_EQ(ConvertInTwo(c.encoding, c.in, split), c.expected) << c.name << ", split at " << split;
  }
}

TEST(DecodingSourceTest, ReadsInAnyPiecesAndReadsBackAtAnyOffset) {
  test::TempTree tree;
  // Several checkpoints' worth of mixed text, with line ends of all three kinds.
  std::mt19937 random(7);
  // Pieces can join: "\r" followed by "\n" is one CR LF. The expected text is therefore converted
  // from the whole text and not piece by piece.
  const std::vector<std::string> pieces = {"abc ", "\xe8\xa1\xa8", "\xef\xbd\xb1", "\n", "\r\n",
                                           "\r", "\xf0\x9f\x98\x80", "\xff", "0123456789012345"};
  std::string text = "\xEF\xBB\xBF";
  while (text.size() < 3 * DecodingSource::kCheckpointBytes)
    text += pieces[random() % pieces.size()];
  const std::string path = tree.File("big.txt", text);
  std::string expected;
  AppendAsCp932(TextEncoding::Utf8, std::string_view(text).substr(3), expected);

  RegularFile file(path);
  ASSERT_TRUE(file.ok());
  // The 3 skips the byte-order mark, which the expected text leaves out as well.
  DecodingSource source(file.fd(), TextEncoding::Utf8, 3, file.size());
  std::string got;
  std::vector<char> buffer(70000);
  for (;;) {
    // Tiny reads too, which a character of two bytes does not fit.
    const size_t want = 1 + random() % (random() % 4 == 0 ? 2 : buffer.size());
    const ssize_t n = source.Read(buffer.data(), want);
    ASSERT_GE(n, 0);
    // Zero means the end. A read with room for one byte must therefore give the first half of a
    // two-byte character, as returning nothing would end the loop early and fail the size check.
    if (n == 0) break;
    got.append(buffer.data(), static_cast<size_t>(n));
  }
  ASSERT_EQ(got.size(), expected.size());
  // Compared as a bool, because EXPECT_EQ would print both huge texts on a failure.
  EXPECT_TRUE(got == expected);
  // Offsets count converted bytes, not bytes of the file, and may fall inside a character. They
  // lie at the start, on both sides of the first checkpoint distance and near the end, and are
  // read after the source has already been read through.
  for (uint64_t offset : {uint64_t{0}, uint64_t{5}, DecodingSource::kCheckpointBytes - 1,
                          DecodingSource::kCheckpointBytes + 12345, uint64_t{expected.size() - 10}}) {
    std::string back(5000, '\0');
    const ssize_t n = source.ReadAt(back.data(), back.size(), offset);
    ASSERT_GT(n, 0) << offset;
    back.resize(static_cast<size_t>(n));
    // substr stops at the end of the text, so the last offset expects 10 bytes. At the others
    // ReadAt must fill all 5000, since a shorter result compares unequal.
    EXPECT_TRUE(back == expected.substr(offset, 5000)) << offset;
  }
}

// Finds '@' alone: the lines that hold one must come out converted, all others as their end.
struct MarkFinder : RawCandidateFinder {
  // Gives a position counted from `data`, or `size` when there is no match. `from` must not exceed
  // `size`, or the unsigned difference wraps around. In raw UTF-8 the byte of '@' is never part of
  // a longer character.
  size_t Find(const char* data, size_t size, size_t from) const override {
    const void* at = std::memchr(data + from, '@', size - from);
    return at ? static_cast<size_t>(static_cast<const char*>(at) - data) : size;
  }
};

TEST(DecodingSourceTest, PassesLinesWithoutACandidateAcrossReadsOfAnySize) {
  test::TempTree tree;
  std::mt19937 random(3);
  // Lines of every length around a raw block (a candidate on either side of a read's end, a
  // line that fills the block), then runs of short ones, kanji and stray bytes, after a
  // byte-order mark; with mixed line ends, and with every line ended alike.
  const std::vector<std::string> pieces = {"ab", "\xe8\xa1\xa8", "\xef\xbd\xb1", "\xff", "\xe8\xa1", " "};
  const size_t block = DecodingSource::kRawBlock;
  // kRawBlock must be over 200, or the unsigned subtractions wrap around.
  std::vector<size_t> lengths = {10, block - 200, 5, block - 70, block - 64, block - 63, 0,
                                 block - 1, block, block + 1, 300, 2 * block + 7, 1, 40000};
  for (int k = 0; k < 4000; ++k) lengths.push_back(random() % 90);
  const std::vector<std::vector<std::string>> endSets = {{"\n", "\r\n", "\r"}, {"\r\n"}, {"\n"}};
  for (const auto& ends : endSets) {
    std::string text = "\xEF\xBB\xBF";
    std::string expected;
    std::string lastEnd;
    for (size_t length : lengths) {
      for (int copy = 0; copy < 2; ++copy) {
        std::string line;
        while (line.size() < length) line += pieces[random() % pieces.size()];
        // The pieces overshoot, and cutting back may leave half a character: "ab" and 表 cut to 4
        // bytes end in E8 A1. Such ends belong to the test.
        line.resize(length);
        // A line that fills the block is converted whatever it holds: given a candidate.
        const bool candidate = length + 64 >= block || (length > 0 && random() % 8 == 0);
        // Half of the marks go on the last byte, right before the line end. A length of block - 64
        // always gets a mark, block - 70 once in eight. Length 0 never does, which keeps `length -
        // 1` and the modulo valid.
        if (candidate) line[random() % 2 == 0 ? length - 1 : random() % length] = '@';
        std::string end = ends[random() % ends.size()];
        // A CR end and an empty LF line after it would be one CR LF.
        if (lastEnd == "\r" && line.empty() && end == "\n") end = "\r\n";
        std::string converted;
        // A line without a mark adds just its converted end: CR for a lone LF, CR LF unchanged.
        AppendAsCp932(TextEncoding::Utf8, candidate ? line + end : end, converted);
        expected += converted;
        text += line + end;
        lastEnd = end;
      }
    }
    // Two of the sets have one end, so the count alone would give them the same name. CR and LF
    // are legal in Unix file names.
    const std::string path = tree.File("lines" + std::to_string(ends.size()) + ends[0] + ".txt", text);
    RegularFile file(path);
    ASSERT_TRUE(file.ok());
    MarkFinder finder;
    for (size_t readSize : {size_t{4093}, size_t{65536}, size_t{1} << 20}) {
      // The source is given the finder's address, so the finder is declared outside the loop and
      // outlives every source.
      DecodingSource source(file.fd(), TextEncoding::Utf8, 3, file.size(), &finder);
      std::string got;
      std::vector<char> buffer(readSize);
      for (;;) {
        const ssize_t n = source.Read(buffer.data(), buffer.size());
        ASSERT_GE(n, 0);
        if (n == 0) break;
        got.append(buffer.data(), static_cast<size_t>(n));
      }
      ASSERT_EQ(got.size(), expected.size()) << ends.size() << " " << readSize;
      EXPECT_TRUE(got == expected) << ends.size() << " " << readSize;
    }
  }
}

TEST(TextLineReaderEncodingTest, UnicodeFilesGiveCp932LinesRawLinesAndLineStarts) {
  test::TempTree tree;
  struct Case {
    const char* name;
    std::string content;
    TextEncoding encoding;
    std::vector<std::string> raw;  // the raw lines with their ends, after the mark
  };
  // The reader ends the text at 0x1A: the last raw line is "e", without the 0x1A and the "f" after
  // it. The transcoder itself lets that byte through.
  const Case cases[] = {
      {"UTF-8 with every line end", "\xe8\xa1\xa8\n" "b\r\n" "c\r" "d\n" "\n" "e\x1a" "f\n",
       TextEncoding::Utf8, {"\xe8\xa1\xa8\n", "b\r\n", "c\r", "d\n", "\n", "e"}},
      {"UTF-16BE with a mark", "\xFE\xFF" + Utf16(u"表\nb\r\nc", false), TextEncoding::Utf16Be,
       {Utf16(u"表\n", false), Utf16(u"b\r\n", false), Utf16(u"c", false)}},
  };
  for (const Case& c : cases) {
    const std::string path = tree.File("u.txt", c.content);
    TextLineReader reader(path, EncodingChoice::Auto);
    ASSERT_TRUE(reader.ok()) << c.name;
    EXPECT_EQ(reader.encoding(), c.encoding) << c.name;
    std::vector<std::string> raw, text;
    std::vector<long long> starts;
    std::string_view line;
    // The offset is taken before each Next, so starts[k] belongs to line k, counted from 0, and
    // one more entry is left for the end. In the UTF-8 case the second line starts at byte 4 and
    // the third at byte 7.
    while ((starts.push_back(reader.nextLineOffset()), reader.Next(line))) {
      text.emplace_back(line);
      raw.emplace_back(reader.rawLine());
    }
    EXPECT_EQ(raw, c.raw) << c.name;
    EXPECT_EQ(text.front(), "\x95\x5c") << c.name;
    // A reader started at a line start it gave reads on from that line.
    for (size_t k = 1; k < raw.size(); ++k) {
      TextLineReader again(path, EncodingChoice::Auto);
      // The second argument is the number of lines before the offset. Started with 2, the reader
      // reports line number 3 after its first Next.
      ASSERT_TRUE(again.StartAt(starts[k], static_cast<long long>(k))) << c.name << " " << k;
      ASSERT_TRUE(again.Next(line));
      EXPECT_EQ(std::string(line), text[k]) << c.name << " " << k;
      EXPECT_EQ(again.lineNumber(), static_cast<long long>(k) + 1);
    }
  }
  // Between the CR and the LF of one line end is no line start.
  const std::string path = tree.File("crlf.txt", "\xe8\xa1\xa8\r\nb\n");
  TextLineReader reader(path, EncodingChoice::Auto);
  // 表 takes bytes 0 to 2, CR is 3, LF is 4 and "b" is 5. The refused start must leave the reader
  // able to take a good one.
  EXPECT_FALSE(reader.StartAt(4, 1));
  EXPECT_TRUE(reader.StartAt(5, 1));
}

TEST(TextLineReaderEncodingTest, CutLinesAndTheCp932ChoiceKeepTheBytes) {
  test::TempTree tree;
  std::string longLine;
  for (int i = 0; i < 1000; ++i) longLine += "\xe8\xa1\xa8";
  const std::string path = tree.File("u.txt", longLine + "\nx\n");
  TextLineReader reader(path, EncodingChoice::Auto);
  std::string_view line;
  // 253 is odd on purpose of the case: 126 characters fill 252 bytes and the last byte is the lead
  // byte 95 alone. The limit counts converted bytes and may split a character.
  ASSERT_TRUE(reader.NextCut(line, 253));
  std::string expected;
  for (int i = 0; i < 127; ++i) expected += "\x95\x5c";
  EXPECT_EQ(std::string(line), expected.substr(0, 253));
  // Next goes on with the following line, not with the rest of the cut one.
  ASSERT_TRUE(reader.Next(line));
  EXPECT_EQ(line, "x");

  // Read as CP932 the same file is one line of raw bytes, as the CP932 line rule says.
  TextLineReader bytes(path, EncodingChoice::Cp932);
  ASSERT_TRUE(bytes.Next(line));
  EXPECT_EQ(std::string(line), longLine + "\nx\n");
  EXPECT_TRUE(bytes.rawLine().empty());
}

}  // namespace
}  // namespace zk

namespace zk {
namespace {

// A plain reading of the UTF-8 rules, to hold the vector check against.
bool ReferenceValid(const std::string& s, bool& multi) {
  // A false result may leave `multi` true, as for 表 followed by FF, so the caller must combine the
  // two.
  multi = false;
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    // C0 and C1 are no lead bytes, since they could begin nothing but overlong ASCII. That is why
    // the length check below needs no two-byte case.
    size_t n = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    // The mask keeps the lead byte's payload. E8 A1 A8 goes 8, 0x221, 0x8868.
    unsigned c = b & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
    for (size_t k = 1; k < n; ++k) {
      const auto t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      c = c << 6 | (t & 0x3F);
    }
    // E0 80 80 gives 0 and is overlong, ED A0 80 gives D800 and F4 90 80 80 gives 110000, all
    // refused. Their neighbours ED 9F BF (D7FF), EE 80 80 (E000) and F4 8F BF BF (10FFFF) pass.
    if ((n == 3 && c < 0x800) || (n == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
        (c >= 0xD800 && c <= 0xDFFF))
      return false;
    multi = true;
    i += n;
  }
  return true;
}

TEST(DetectEncodingTest, TheVectorCheckAgreesWithTheRulesOnRandomText) {
  std::mt19937 random(11);
  const std::vector<std::string> pieces = {
      "a", "0123456789abcdef", "\xe8\xa1\xa8", "\xce\xb1", "\xf0\x9f\x98\x80", "\xef\xbd\xb1",
      "\xff", "\x80", "\xc0\xaf", "\xe0\x80\x80", "\xed\xa0\x80", "\xf4\x90\x80\x80",
      "\xe8\xa1", "\xf0\x9f\x98", "\xed\x9f\xbf", "\xee\x80\x80", "\xf4\x8f\xbf\xbf"};
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const size_t length = 64 + random() % 200;
    // Mostly valid pieces, now and then one of the others.
    while (text.size() < length) {
      // The first six pieces are valid, so their order in the list matters. One draw in ten takes
      // from the whole list.
      const size_t k = random() % 10 == 0 ? random() % pieces.size() : random() % 6;
      text += pieces[k];
    }
    bool multi = false;
    const bool valid = ReferenceValid(text, multi);
    // IsUtf8Text also wants at least one multi-byte character, so valid ASCII alone gives false.
    // The whole text is judged because broken pieces can join: E8 A1 followed by 80 is a
    // character.
    EXPECT_EQ(IsUtf8Text(text, false), valid && multi) << round;
  }
}

}  // namespace
}  // namespace zk
