/*
 * Checks that conversion between CP932, UTF-16 and UTF-8 loses no byte, with exhaustive loops for
 * the round trips and tables of chosen cases for the rest. Decoding accepts whatever bytes it
 * gets: a byte with no meaning becomes a private-use character, and a duplicate code gets a
 * variation selector after its character, which encoding undoes. Encoding can fail, and
 * EncodeResult then tells which character stopped it, at what offset, and what was converted
 * before it. The path tests apply the same idea to file names, whose bytes need not be valid
 * UTF-8.
 */
#include "codec/Codec.h"

#include <gtest/gtest.h>

#include <string>

namespace zk {
namespace {

// Takes ints because a braced list of char would refuse 0x82 as a narrowing conversion where char
// is signed. A zero stays an ordinary byte: Bytes({0, 0x41}) is two bytes long.
std::string Bytes(std::initializer_list<int> bs) {
  std::string s;
  for (int b : bs) s.push_back(static_cast<char>(b));
  return s;
}

// A failed encode is reported here but does not stop the test, so the caller then compares only
// the converted prefix.
std::string RoundTrip(const std::string& cp932) {
  EncodeResult r = Utf16ToCp932(Cp932ToUtf16(cp932));
  EXPECT_TRUE(r.ok);
  return r.bytes;
}

TEST(Codec, EverySingleByteRoundTrips) {
  for (int b = 0; b < 256; ++b) {
    std::string s(1, static_cast<char>(b));
    EXPECT_EQ(RoundTrip(s), s) << "byte " << b;
    EXPECT_EQ(Utf8ToCp932(Cp932ToUtf8(s)).bytes, s) << "byte " << b;
  }
}

TEST(Codec, EveryTwoByteSequenceRoundTrips) {
  // Pairs that are no double-byte code are covered too: 0x4142 is two ASCII letters, 0x8120 a
  // stray lead byte and a space.
  for (int code = 0; code < 0x10000; ++code) {
    std::string s = Bytes({code >> 8, code & 0xFF});
    std::u16string u = Cp932ToUtf16(s);
    EncodeResult r = Utf16ToCp932(u);
    ASSERT_TRUE(r.ok) << std::hex << code;
    ASSERT_EQ(r.bytes, s) << std::hex << code;
    // Nothing a valid code decodes to may be taken for a stray byte.
    if (u.size() == 1 && u[0] >= kFallbackFirst && u[0] <= kFallbackLast) FAIL() << std::hex << code;
  }
}

// A stray byte b decodes to U+F700 + b, so 0x80 gives U+F780. A lead byte with a bad trail byte
// consumes only itself: in 81 20 85 40, 0x81 becomes U+F781, 0x20 is read again as a space, 0x85
// becomes U+F785 and 0x40 is '@'. Swallowing the trail byte would lose real text.
TEST(Codec, KnownCharacters) {
  struct Case {
    const char* name;
    std::string cp932;
    std::u16string utf16;
  } cases[] = {
      {"ASCII control bytes stay as they are", Bytes({0x1A, 0x1C, 0x7F, 0x5C, 0x7E}), u"\x1A\x1C\x7F\\~"},
      {"hiragana and kanji", Bytes({0x82, 0xA0, 0x8A, 0xBF}), u"あ漢"},
      {"half-width katakana", Bytes({0xB1, 0xDE, 0xDF}), u"\uFF71\uFF9E\uFF9F"},
      {"full-width space and digit", Bytes({0x81, 0x40, 0x82, 0x4F}), u"\u3000\uFF10"},
      {"NEC special characters", Bytes({0x87, 0x40, 0x87, 0x82}), u"\u2460\u2116"},
      {"IBM extension kanji", Bytes({0xFA, 0x5C}), u"\u7E8A"},
      {"NEC-selected IBM duplicate keeps its code", Bytes({0xED, 0x40}), u"\u7E8A\uFE00"},
      {"NEC row 13 duplicate of a JIS symbol", Bytes({0x87, 0x90}), u"\u2252\uFE00"},
      {"JIS symbol itself is plain", Bytes({0x81, 0xE0}), u"\u2252"},
      {"user-defined area", Bytes({0xF0, 0x40}), u"\uE000"},
      {"stray bytes 0x80 0xA0 0xFD-0xFF", Bytes({0x80, 0xA0, 0xFD, 0xFE, 0xFF}), u"\uF780\uF7A0\uF7FD\uF7FE\uF7FF"},
      {"lead byte with a bad trail byte, trail read again", Bytes({0x81, 0x20, 0x85, 0x40}), u"\uF781 \uF785@"},
      {"lead byte at the end", Bytes({'a', 0x82}), u"a\uF782"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Cp932ToUtf16(c.cp932), c.utf16) << c.name;
    EncodeResult r = Utf16ToCp932(c.utf16);
    EXPECT_TRUE(r.ok) << c.name;
    EXPECT_EQ(r.bytes, c.cp932) << c.name;
  }
}

// The first code decodes plain, the second adds U+FE00 and the third U+FE01. Without the selectors
// all three would decode alike and could not return to their own codes.
TEST(Codec, ThreeCodesOfOneCharacterStayApart) {
  // U+2235 (because) is at 0x81E6, 0x879A and 0xFA5B.
  std::string all = Bytes({0x81, 0xE6, 0x87, 0x9A, 0xFA, 0x5B});
  EXPECT_EQ(Cp932ToUtf16(all), u"\u2235\u2235\uFE00\u2235\uFE01");
  EXPECT_EQ(RoundTrip(all), all);
}

TEST(Codec, StrayBytesInsideTextRoundTrip) {
  // Here 0x80 and 0xFF are stray, 0x81 is a lead byte cut off by the CR, and 0x9F is a lead byte
  // at the end; the line end must survive its broken neighbour.
  std::string text = Bytes({0x82, 0xA0, 0x80, 'x', 0x81, 0x0D, 0x0A, 0xFF, 0x8A, 0xBF, 0x9F});
  EXPECT_EQ(RoundTrip(text), text);
  EXPECT_EQ(Utf8ToCp932(Cp932ToUtf8(text)).bytes, text);
}

// The bytes stop just before the first character that cannot be stored, and the offset counts
// units of the input. A lone surrogate is no character, so it is reported as U+FFFD.
TEST(Codec, RefusesWhatCp932CannotHold) {
  struct Case {
    const char* name;
    std::u16string text;
    char32_t bad;
    std::size_t offset;
    std::string before;
  } cases[] = {
      {"emoji", u"ab\U0001F600c", 0x1F600, 2, "ab"},
      {"accented letter", u"\u00E9", 0xE9, 0, ""},
      {"yen sign is not silently made a backslash", u"x\u00A5", 0xA5, 1, "x"},
      {"lone surrogate", u"a\xD800", 0xFFFD, 1, "a"},
      {"variation selector without a duplicate", u"\u3042\uFE00", 0xFE00, 1, "\x82\xA0"},
      {"private use below the fallback range", u"\uF741", 0xF741, 0, ""},
  };
  for (const auto& c : cases) {
    EncodeResult r = Utf16ToCp932(c.text);
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_EQ(r.badChar, c.bad) << c.name;
    EXPECT_EQ(r.badOffset, c.offset) << c.name;
    EXPECT_EQ(r.bytes, c.before) << c.name;
  }
  EncodeResult u8 = Utf8ToCp932("ok \xF0\x9F\x98\x80");
  EXPECT_FALSE(u8.ok);
  EXPECT_EQ(u8.badChar, 0x1F600u);
  // For UTF-8 input the offset counts bytes: "ok " takes 0 to 2.
  EXPECT_EQ(u8.badOffset, 3u);
  EncodeResult bad = Utf8ToCp932("a\xC3(");
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.badOffset, 1u);
  EXPECT_EQ(CharLabel(0x1F600), "U+1F600");
}

// These mappings go one way. U+301C encodes to 0x8160, but 0x8160 decodes to U+FF5E, so the typed
// form does not come back, while the decoded form still encodes to the same code.
TEST(Codec, TypedFormsOfSevenSymbolsEncodeToTheirCodes) {
  struct Case {
    const char* name;
    std::u16string typed;
    std::string cp932;
    std::u16string decoded;  // what the code decodes to, as before
  } cases[] = {
      {"wave dash", u"\u301C", Bytes({0x81, 0x60}), u"\uFF5E"},
      {"minus sign", u"\u2212", Bytes({0x81, 0x7C}), u"\uFF0D"},
      {"double vertical line", u"\u2016", Bytes({0x81, 0x61}), u"\u2225"},
      {"em dash", u"\u2014", Bytes({0x81, 0x5C}), u"\u2015"},
      {"cent sign", u"\u00A2", Bytes({0x81, 0x91}), u"\uFFE0"},
      {"pound sign", u"\u00A3", Bytes({0x81, 0x92}), u"\uFFE1"},
      {"not sign", u"\u00AC", Bytes({0x81, 0xCA}), u"\uFFE2"},
  };
  for (const auto& c : cases) {
    EncodeResult r = Utf16ToCp932(c.typed);
    EXPECT_TRUE(r.ok) << c.name;
    EXPECT_EQ(r.bytes, c.cp932) << c.name;
    EXPECT_EQ(Cp932ToUtf16(c.cp932), c.decoded) << c.name;
    EXPECT_EQ(Utf16ToCp932(c.decoded).bytes, c.cp932) << c.name;
  }
  // The literal is split because a hex escape takes every hex digit that follows, so "\x9C20"
  // would be read as one escape.
  EXPECT_EQ(Utf8ToCp932("10\xE3\x80\x9C" "20").bytes, Bytes({'1', '0', 0x81, 0x60, '2', '0'}));
}

TEST(Codec, NamesEveryCharacterItCannotHoldOnce) {
  // a, emoji (two units), wave dash (stored), e-acute, emoji again, lone surrogate.
  EncodeResult r = Utf16ToCp932(u"a\U0001F600\u301C\u00E9\U0001F600\xDC00");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.bytes, "a");
  EXPECT_EQ(r.badChar, 0x1F600u);
  ASSERT_EQ(r.unencodable.size(), 3u);
  EXPECT_EQ(r.unencodable[0].c, 0x1F600u);
  EXPECT_EQ(r.unencodable[0].offset, 1u);
  EXPECT_EQ(r.unencodable[1].c, 0xE9u);
  // The emoji fills units 1 and 2 and the wave dash unit 3, which puts e-acute at 4. The second
  // emoji, at 5, adds no entry.
  EXPECT_EQ(r.unencodable[1].offset, 4u);
  EXPECT_EQ(r.unencodable[2].c, 0xFFFDu);
  EXPECT_EQ(r.unencodable[2].offset, 7u);
  EXPECT_EQ(UnencodableList(r), "「😀」(U+1F600)、「é」(U+00E9)、「\xEF\xBF\xBD」(U+FFFD)");
  // The callback receives each entry's offset, and its text is put before that entry.
  EXPECT_EQ(UnencodableList(r, [](std::size_t offset) { return std::to_string(offset) + ":"; }),
            "1:「😀」(U+1F600)、4:「é」(U+00E9)、7:「\xEF\xBF\xBD」(U+FFFD)");

  // UTF-8 input goes on past an invalid sequence too.
  EncodeResult u8 = Utf8ToCp932("\xC3(\xC3\xA9");
  ASSERT_EQ(u8.unencodable.size(), 2u);
  EXPECT_EQ(u8.unencodable[0].offset, 0u);
  EXPECT_EQ(u8.unencodable[1].c, 0xE9u);
  EXPECT_EQ(u8.unencodable[1].offset, 2u);

  // A long list says how many more there are.
  std::u16string many;
  // U+00D3 is the last one listed, and U+00D4 to U+00D6 are the three left over. A higher
  // kListedUnencodable would take the run to U+00D7, which CP932 does hold, and upset the count.
  for (char16_t c = 0xC0; c < 0xC0 + kListedUnencodable + 3; ++c) many += c;
  std::string list = UnencodableList(Utf16ToCp932(many));
  EXPECT_NE(list.find("(U+00D3)"), std::string::npos);
  EXPECT_EQ(list.find("(U+00D4)"), std::string::npos);
  EXPECT_TRUE(list.ends_with(" ほか 3 文字")) << list;
}

// The answer is true only for valid UTF-8 with something beyond ASCII in it; pure ASCII reads the
// same either way.
TEST(Codec, TellsUtf8FromCp932) {
  struct Case {
    const char* name;
    std::string bytes;
    bool utf8;
  } cases[] = {
      {"Japanese in UTF-8", "\xE3\x83\xA1\xE3\x83\xA2\r\n", true},
      {"the same in CP932", Bytes({0x83, 0x81, 0x83, 0x82, 0x0D, 0x0A}), false},
      {"half-width katakana in CP932", Bytes({0xB1, 0xB2, 0xB3}), false},
      {"ASCII alone is CP932 as it is", "plain text\r\n", false},
      {"empty", "", false},
      {"byte-order mark", "\xEF\xBB\xBF" "abc", true},
      {"UTF-8 cut in the middle of a character", "\xE3\x83\xA1\xE3\x83", false},
  };
  for (const auto& c : cases) EXPECT_EQ(LooksLikeUtf8(c.bytes), c.utf8) << c.name;
}

TEST(Codec, Utf8Conversions) {
  EXPECT_EQ(Utf8ToCp932("漢字ｱ").bytes, Bytes({0x8A, 0xBF, 0x8E, 0x9A, 0xB1}));
  EXPECT_EQ(Cp932ToUtf8(Bytes({0x8A, 0xBF, 0x8E, 0x9A, 0xB1})), "漢字ｱ");
  // A fallback character typed back by the user encodes to its byte.
  EXPECT_EQ(Utf8ToCp932("\xEF\x9E\x80").bytes, Bytes({0x80}));
}

// Each byte outside valid UTF-8 is shown as U+F700 plus the byte. A genuine U+F781 would look like
// the byte 0x81, so its own three bytes are escaped instead, which keeps the way back unambiguous.
TEST(Codec, PathsRoundTripAnyBytes) {
  struct Case {
    const char* name;
    std::string path;
    std::u16string shown;
  } cases[] = {
      {"plain UTF-8", "/home/u/日本/😀.txt", u"/home/u/日本/\U0001F600.txt"},
      {"CP932 bytes in a name", Bytes({'/', 0x82, 0xA0}), u"/\uF782\uF7A0"},
      {"truncated sequence", Bytes({'a', 0xE6, 0x97}), u"a\uF7E6\uF797"},
      {"overlong encoding", Bytes({0xC0, 0xAF}), u"\uF7C0\uF7AF"},
      {"encoded surrogate", Bytes({0xED, 0xA0, 0x80}), u"\uF7ED\uF7A0\uF780"},
      {"a real U+F781 is escaped, not taken for a byte", "\xEF\x9E\x81", u"\uF7EF\uF79E\uF781"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PathToUtf16(c.path), c.shown) << c.name;
    EXPECT_EQ(Utf16ToPath(c.shown), c.path) << c.name;
  }
  for (int code = 0; code < 0x10000; ++code) {
    // The added 0xEF 0xBF is a three-byte sequence without its last byte, so every path also ends
    // in a truncated character.
    std::string p = Bytes({code >> 8, code & 0xFF, 0xEF, 0xBF});
    ASSERT_EQ(Utf16ToPath(PathToUtf16(p)), p) << std::hex << code;
  }
}

// Conversion is all or nothing: one emoji leaves the whole path in its original bytes, even the
// part CP932 could hold.
TEST(Codec, PathsWrittenIntoCp932Text) {
  struct Case {
    const char* name;
    std::string path;
    std::string text;
  } cases[] = {
      {"UTF-8 name becomes CP932", "/tmp/見積.txt", "/tmp/" + Bytes({0x8C, 0xA9, 0x90, 0xCF}) + ".txt"},
      {"CP932 bytes in a name stay", Bytes({'/', 0x8C, 0xA9, 0x90, 0xCF}),
       Bytes({'/', 0x8C, 0xA9, 0x90, 0xCF})},
      {"a name CP932 cannot hold keeps its bytes", "/tmp/見😀.txt", "/tmp/見😀.txt"},
      {"ASCII is unchanged", "/a b/c.txt", "/a b/c.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(PathToCp932Text(c.path), c.text) << c.name;
}

TEST(Codec, Cp932NamesSpeltAsPaths) {
  EXPECT_EQ(Cp932NameToPath(Bytes({0x8C, 0xA9, 0x90, 0xCF, '.', 't'})), "見積.t");
  // The stray bytes come back as themselves, not as the UTF-8 form of U+F7FF and U+F780.
  EXPECT_EQ(Cp932NameToPath(Bytes({'a', 0xFF, 0x80})), Bytes({'a', 0xFF, 0x80}));
}

}  // namespace
}  // namespace zk
