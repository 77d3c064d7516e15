// A tree of source files in CP932, UTF-8 (with and without a byte-order mark), UTF-16 and a
// UTF-8 file with a stray byte late in it, searched, divided, shown and exported together.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "addressdata/ContextView.h"
#include "addressdata/Export.h"
#include "engine/Division.h"
#include "engine/Extraction.h"
#include "engine/ExtractionScan.h"
#include "files/RegularFile.h"
#include "files/SourceEncoding.h"
#include "files/TempTree.h"
#include "files/TextLineReader.h"
#include "support/ScriptedMessages.h"
#include "addressdata/ViewFixtures.h"

namespace zk {
namespace {

// One line of the fixture in the two forms a file can hold it.
struct FixtureLine {
  std::u16string text;  // as a UTF-8 or UTF-16 file holds it
  std::string cp932;    // its CP932 form: the CP932 file's bytes, and every record's Text
};

const std::vector<FixtureLine>& Lines() {
  static const std::vector<FixtureLine> lines = {
      {u"一行目 needle", "\x88\xea\x8d\x73\x96\xda needle"},
      {u"表示する行", "\x95\x5c\x8e\xa6\x82\xb7\x82\xe9\x8d\x73"},
      // In UTF-8 "プ\" is e3 83 97 5c, whose last two bytes are 予 in CP932.
      {u"プ\\の行", "\x83\x76\\\x82\xcc\x8d\x73"},
      {u"ｱｲｳ 半角", "\xb1\xb2\xb3 \x94\xbc\x8a\x70"},
      {u"〜波", "\x81\x60\x94\x67"},
      {u"絵文字\U0001F600", "\x8a\x47\x95\xb6\x8e\x9a\x81\xac"},
  };
  return lines;
}

std::string Utf8(std::u16string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // A high surrogate takes the low one after it, so the text must not end in a lone high half. 😀
    // is D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (c >= 0xD800 && c <= 0xDBFF) c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    } else if (c < 0x10000) {
      // 行, U+884C, takes this branch: E0|08, 80|21 and 80|0C give E8 A1 8C.
      out += {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
              static_cast<char>(0x80 | (c & 0x3F))};
    } else {
      out += {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
              static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
    }
  }
  return out;
}

std::string Utf16Le(std::u16string_view text) {
  std::string out;
  for (char16_t u : text) out += {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
  return out;
}

// A file of the tree: its name, the raw bytes of its lines (with their ends) and the line
// number its fixture lines begin at.
struct SourceFile {
  std::string name;
  std::string bom;
  // raw and cp932 run in step: entry i of both is line i + 1 of the file, with its end in raw and
  // without it in cp932.
  std::vector<std::string> raw;     // every line of the file, raw, with its end
  std::vector<std::string> cp932;   // every line's CP932 form
  // Empty for the CP932 file. Its report line carries no encoding, and the division test tells by
  // the empty name that lines are expected with CR LF.
  std::string encodingName;         // in the report lines
  std::string Bytes() const {
    std::string out = bom;
    for (const auto& r : raw) out += r;
    return out;
  }
};

// Tests pick files by place: 0 is CP932, 1 UTF-8 with LF ends, 2 UTF-8 with a byte-order mark, 3
// UTF-16, and the last one the long file with the stray byte. A new file put between them shifts
// those indices.
class MixedTree {
 public:
  MixedTree() {
    Add("cp932.txt", "", "", [](const FixtureLine& l) { return l.cp932 + "\r\n"; });
    Add("utf8.txt", "", "UTF-8", [](const FixtureLine& l) { return Utf8(l.text) + "\n"; });
    Add("utf8bom.txt", "\xEF\xBB\xBF", "UTF-8", [](const FixtureLine& l) { return Utf8(l.text) + "\r\n"; });
    Add("utf16.txt", "\xFF\xFE", "UTF-16LE", [](const FixtureLine& l) { return Utf16Le(l.text + u"\r\n"); });
    // The last line of this one has no end.
    files_[2].raw.back().resize(files_[2].raw.back().size() - 2);
    // Beyond the first 64 KiB (valid UTF-8 with kanji) a line with a stray byte.
    SourceFile late;
    late.name = "utf8late.txt";
    late.encodingName = "UTF-8";
    // Each filler line is 12 bytes plus its digits, 94,893 bytes together, so the bad line lies
    // past the first 65,536. The 行 in them makes the head recognisable as UTF-8 rather than plain
    // ASCII.
    for (int i = 1; i <= 6000; ++i) {
      late.raw.push_back(Utf8(u"filler 行 ") + std::to_string(i) + "\n");
      late.cp932.push_back("filler \x8d\x73 " + std::to_string(i));
    }
    late.raw.push_back("bad \xff byte\n");
    // The stray byte is read as 〓, 81 AC, so this line counts as a hit for that keyword.
    late.cp932.push_back("bad \x81\xac byte");
    for (const auto& l : Lines()) {
      late.raw.push_back(Utf8(l.text) + "\n");
      late.cp932.push_back(l.cp932);
    }
    files_.push_back(late);
    for (const auto& f : files_) tree_.File(f.name, f.Bytes());
  }

  const std::vector<SourceFile>& Files() const { return files_; }
  std::string Path(const SourceFile& f) const { return tree_.Path(f.name); }
  std::vector<std::string> Paths() const {
    std::vector<std::string> out;
    for (const auto& f : files_) out.push_back(Path(f));
    return out;
  }
  const test::TempTree& Tree() const { return tree_; }

 private:
  template <typename Raw>
  void Add(const std::string& name, const std::string& bom, const std::string& encodingName, Raw raw) {
    SourceFile f{name, bom, {}, {}, encodingName};
    for (const auto& l : Lines()) {
      f.raw.push_back(raw(l));
      f.cp932.push_back(l.cp932);
    }
    files_.push_back(f);
  }

  test::TempTree tree_;
  std::vector<SourceFile> files_;
};

// Messages, warnings and report lines go into one list in the order they come, with a prefix for
// their kind. A test that compares the whole list thus also fails on a warning it did not expect.
// Questions are answered with No or Cancel and leave no trace.
struct Log : MessageService, ReportSink {
  std::vector<std::string> lines;
  void Message(const std::string& text) override { lines.push_back("Message: " + text); }
  Answer AskYesNo(const std::string&) override { return Answer::No; }
  Answer AskYesNoCancel(const std::string&) override { return Answer::Cancel; }
  void Warning(const std::string& text) override { lines.push_back("Warning: " + text); }
  InputResult InputBox(const std::string&, const std::string&, const std::string&) override { return {}; }
  void ReportLine(const std::string& line) override { lines.push_back("Report: " + line); }
};

// The keywords: ASCII, kanji, half-width katakana, the wave dash as CP932 holds it, the geta
// that stands for what CP932 cannot hold, and 予, which the UTF-8 bytes of "プ\" hold.
const std::vector<std::string> kKeywords = {"needle", "\x95\x5c\x8e\xa6", "\xb1\xb2\xb3",
                                            "\x81\x60", "\x81\xac", "\x97\x5c"};

TEST(MixedEncodingTest, EveryKeywordIsFoundInEveryFileOnItsOwnLine) {
  MixedTree tree;
  // The stray byte lies beyond what the automatic choice looks at.
  ASSERT_GT(tree.Files().back().Bytes().find('\xff'), kDetectBytes);
  // What each file must give: every line holding a keyword, with its CP932 text.
  std::string expected;
  // The report opens with an empty line; the prefix comes from Log::ReportLine.
  std::string expectedReport = "Report: \n";
  for (const auto& f : tree.Files()) {
    int hits = 0;
    for (size_t i = 0; i < f.cp932.size(); ++i) {
      const std::string& t = f.cp932[i];
      bool hit = false;
      // Five of the six keywords take part. The last, 予, is a trap: 97 5C occurs in the UTF-8
      // bytes of "プ\" but in none of the CP932 forms, so a search on unconverted bytes would yield
      // a line that expected lacks.
      for (size_t k = 0; k < 5; ++k) hit = hit || t.find(kKeywords[k]) != std::string::npos;
      if (!hit) continue;
      ++hits;
      expected += f.name + ":" + std::to_string(i + 1) + ":" + t + "\n";
    }
    // Hits are counted as lines: ( 5 ) for the four short files and ( 6 ) for the long one, where
    // the bad line joins in.
    expectedReport += "Report: " + tree.Path(f) + "\t( " + std::to_string(hits) + " )" +
                      (f.encodingName.empty() ? "" : "\t" + f.encodingName) + "\n";
  }
  // Neither the loop used nor the number of jobs may change the outcome. With three jobs the
  // records must still come in the order of the files, as got is compared as one string.
  for (bool plain : {false, true}) {
    for (int jobs : {1, 3}) {
      ExtractionRequest request;
      request.Targets.Entries = tree.Paths();
      request.KeywordBox = kKeywords;
      request.Before = 0;
      request.After = 0;
      request.Report = true;
      request.Jobs = jobs;
      request.PlainLineLoop = plain;
      Log log;
      RunState state;
      KeywordHistories histories;
      AddressList list;
      ExtractionServices services{log, NullProgress(), log, state, histories};
      ASSERT_EQ(StartExtraction(request, list, services).Status, ExtractionStatus::Found);
      std::string got;
      // Records start at position 2; a list with one hit has a Count() of 2.
      for (int p = 2; p <= list.Count(); ++p)
        got += list.At(p).FileName + ":" + list.At(p).Line + ":" + list.At(p).Text + "\n";
      EXPECT_EQ(got, expected) << "plain " << plain << ", jobs " << jobs;
      std::string report;
      for (const auto& l : log.lines) report += l + "\n";
      EXPECT_EQ(report, expectedReport) << "plain " << plain << ", jobs " << jobs;
    }
  }
}

// SearchTarget reports the encoding it settled on through its last argument. For each block size
// tried it must agree with DetectFileEncoding, which is given the open file.
TEST(MixedEncodingTest, FirstBlockTellsTheEncodingAsTheHeadDoes) {
  const std::string kanji = "\xe6\xbc\xa2";  // 漢 in UTF-8
  const std::string ascii(5000, 'a');
  const std::string sjis = "\x8a\xbf\x8e\x9a";
  struct Case {
    const char* name;
    std::string bytes;
  };
  // With kDetectBytes - 1 letters in front, one byte of the three-byte 漢 falls inside the look.
  // The explicit length 4 in the last row keeps the zero byte, at which a plain literal would end.
  const Case cases[] = {
      {"empty", ""},
      {"CP932", "a\r\n" + sjis + "\r\n"},
      {"UTF-8", "a\r\n" + kanji + "\r\n"},
      {"UTF-8 after 4 KiB of ASCII", ascii + kanji},
      {"UTF-8 beyond what is looked at", std::string(70000, 'a') + kanji},
      {"UTF-8 cut by the end of the look", std::string(kDetectBytes - 1, 'a') + kanji},
      {"0x1A before UTF-8, in a file longer than a block", ascii + "\x1a" + kanji + std::string(300000, 'b')},
      {"0x1A before CP932", ascii + "\x1a" + sjis},
      {"UTF-8 byte-order mark", "\xef\xbb\xbf" + ascii},
      {"UTF-16 byte-order mark", std::string("\xff\xfe" "a\0", 4)},
  };
  test::TempTree tree;
  const std::atomic<bool> cancel{false};
  SearchOptions options;
  options.Keywords = {"zz"};
  for (const Case& c : cases) {
    const std::string path = tree.File(std::string(c.name) + ".txt", c.bytes);
    for (EncodingChoice choice : {EncodingChoice::Auto, EncodingChoice::Utf8}) {
      RegularFile file(path);
      const DetectedEncoding expected = DetectFileEncoding(file.fd(), file.size(), choice);
      // The file with the 300,000 letters is longer than even the largest size here, 262,144
      // bytes, so its first block is not the whole file.
      for (size_t block : {size_t{16}, size_t{4096}, size_t{64} << 10, size_t{256} << 10}) {
        LineSearcher searcher(options);
        searcher.SetBlockSize(block);
        // Preset to Cp932: a search that left it untouched would fail wherever another encoding is
        // expected.
        TextEncoding got = TextEncoding::Cp932;
        scan_detail::SearchTarget(searcher, path, choice, nullptr, cancel,
                                  [](const LineHit&) { return HitReply{}; }, {}, &got);
        EXPECT_EQ(got, expected.encoding) << c.name << ", block " << block;
      }
    }
  }
}

TEST(MixedEncodingTest, ReadAsCp932AUtf8FileGivesTheBytesAsTheyAre) {
  MixedTree tree;
  ExtractionRequest request;
  request.Targets.Entries = {tree.Path(tree.Files()[1])};  // utf8.txt, LF ends
  request.KeywordBox = {"\x97\x5c"};                        // 予
  // The choice is forced, so the reader takes the UTF-8 bytes as CP932 and finds 予 as the pair 97
  // 5C inside E3 83 97 5C.
  request.Encoding = EncodingChoice::Cp932;
  Log log;
  RunState state;
  KeywordHistories histories;
  AddressList list;
  ExtractionServices services{log, NullProgress(), log, state, histories};
  ASSERT_EQ(StartExtraction(request, list, services).Status, ExtractionStatus::Found);
  // The whole LF-only file is one line, and the trail bytes of プ hit.
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.At(2).Line, "1");
  EXPECT_EQ(list.At(2).Text, tree.Files()[1].Bytes());
}

TEST(MixedEncodingTest, DivisionCopiesTheSourceLinesAsTheyAre) {
  MixedTree tree;
  test::TempTree out;
  DivisionRequest request;
  request.Targets.Entries = tree.Paths();
  request.KeywordBox = {"\x95\x5c\x8e\xa6", "\x81\xac"};  // 表示, 〓
  request.OutDir = out.Root();
  test::ScriptedMessages messages;
  Log report;
  RunState state;
  DivisionServices services{messages, NullProgress(), report, state};
  ASSERT_EQ(StartDivision(request, services).Status, DivisionStatus::Done);
  for (const auto& f : tree.Files()) {
    // CP932 sources are written line by line with CR LF, as always; others as they are.
    std::string cut = f.bom, rem = f.bom;
    // Both outputs begin with the source's mark, and each line goes to exactly one of them, judged
    // by its CP932 form but, outside CP932 sources, copied from raw. utf8bom.txt has no end on its
    // last line, which is a hit, so its cut file must stop without one as well.
    for (size_t i = 0; i < f.raw.size(); ++i) {
      const bool hit = f.cp932[i].find(request.KeywordBox[0]) != std::string::npos ||
                       f.cp932[i].find(request.KeywordBox[1]) != std::string::npos;
      const std::string line = f.encodingName.empty() ? f.cp932[i] + "\r\n" : f.raw[i];
      (hit ? cut : rem) += line;
    }
    const std::string stem = f.name.substr(0, f.name.size() - 4);
    EXPECT_TRUE(out.Read(stem + ".cut") == cut) << f.name;
    EXPECT_TRUE(out.Read(stem + ".rem") == rem) << f.name;
  }
}

TEST(MixedEncodingTest, ContextAndExportShowTheCp932Form) {
  MixedTree tree;
  const SourceFile& late = tree.Files().back();
  const SourceFile& utf16 = tree.Files()[3];
  const int lateLine = 6001 + 3;  // "ｱｲｳ 半角"
  // The first hit is current to begin with, as the first ShowContext shows; SetCurrent(3) below
  // moves to the second, records being counted from 2.
  AddressList list = test::ListOf({test::Hit(tree.Path(late), lateLine, "0201"),
                                   test::Hit(tree.Path(utf16), 2, "0101")});
  test::ScriptedMessages messages;
  RunState state;
  test::RecordingArea area;
  ContextView view(area, messages, state);
  view.ShowContext(list);
  std::vector<std::string> shown(area.lines.begin(), area.lines.end());
  EXPECT_EQ(shown, std::vector<std::string>(late.cp932.begin() + lateLine - 3,
                                            late.cp932.begin() + lateLine + 1));
  list.SetCurrent(3);
  view.ShowContext(list);
  shown.assign(area.lines.begin(), area.lines.end());
  EXPECT_EQ(shown, std::vector<std::string>(utf16.cp932.begin(), utf16.cp932.begin() + 3));

  struct Sink : ExportLineSink {
    std::vector<std::string> lines;
    bool AppendLine(const std::string& line) override {
      lines.push_back(line);
      return true;
    }
  } sink;
  ASSERT_TRUE(ExportTexts(list, sink, ExportOptions{}, messages, NullProgress()).ok());
  // std::search wants the lines as one unbroken run, so a context exported with gaps or in another
  // order fails, whatever else stands before or after it.
  auto has = [&](const std::vector<std::string>& wanted) {
    return std::search(sink.lines.begin(), sink.lines.end(), wanted.begin(), wanted.end()) !=
           sink.lines.end();
  };
  // shown still holds the context of the UTF-16 record, so the export is held against what the
  // view displayed.
  EXPECT_TRUE(has(shown));
  EXPECT_TRUE(has(std::vector<std::string>(late.cp932.begin() + lateLine - 3,
                                           late.cp932.begin() + lateLine + 1)));
}

}  // namespace
}  // namespace zk

namespace zk {
namespace {

// Searching a UTF-8 file through the raw candidate finder gives what reading it line by line
// gives, for keywords that the finder serves and others, across the reader's blocks.
TEST(MixedEncodingTest, TheFastUtf8SearchEqualsTheLineByLineSearch) {
  test::TempTree tree;
  std::mt19937 random(5);
  // Pieces join into keywords by chance: Ｎe, eｄ and le in a row read Ｎeeｄle, which folds to
  // needle. Half-width and full-width pieces mix, so hits for one keyword differ in byte length.
  const std::vector<std::u16string> words = {u"針金", u"ニードル", u"ﾆｰﾄﾞﾙ", u"ニー", u"表示", u"needle",
                                             u"ＮＥＥＤＬＥ", u"漢字", u"かな", u"ｶﾅ", u"ド", u"〜",
                                             u"😀", u" ", u"　", u"abc", u"ｎ", u"Ｎe", u"eｄ",
                                             u"ｅＤｌ", u"le", u"ｌＥ", u"Ｅ", u"．", u"ｮ"};
  const std::vector<std::string> ends = {"\n", "\r\n", "\r"};
  std::string text;
  while (text.size() < 700 * 1024) {
    const size_t n = 1 + random() % 12;
    for (size_t k = 0; k < n; ++k) text += Utf8(words[random() % words.size()]);
    // Stray bytes wait until kDetectBytes is passed, since one in the head could change the
    // encoding chosen. About one line in 50 beyond it gets one, which the geta case below can then
    // find.
    if (text.size() > kDetectBytes && random() % 50 == 0) text += "\xff";
    text += ends[random() % ends.size()];
  }
  // Each place the first other-width letter of an ASCII keyword can stand, and near misses.
  text += Utf8(u"ｎeedle\nnｅedle\r\nneeＤle\nneedlｅ\nNEEDLＥ x\nａneｅdle\nｎeedlx\nneeｄ le\r\n");
  const std::string path = tree.File("u.txt", text);
  // Guards the comparison: were the file taken for another encoding, two equal results would say
  // nothing about UTF-8.
  ASSERT_EQ(TextLineReader(path, EncodingChoice::Auto).encoding(), TextEncoding::Utf8);
  struct Case {
    const char* name;
    std::vector<std::string> box;
    bool ul, zh, sp;
    MatchPosition position;
  };
  const Case cases[] = {
      {"kanji pair", {"\x90\x6a\x8b\xe0"}, true, true, false, MatchPosition::Include},
      {"katakana folded", {"\x83\x6a\x81\x5b\x83\x68\x83\x8b"}, false, false, false, MatchPosition::Include},
      {"with spaces removed", {"\x83\x6a\x81\x5b\x83\x68\x83\x8b"}, false, false, true, MatchPosition::Include},
      {"at the line start", {"\x8a\xbf\x8e\x9a", "\x95\x5c"}, false, false, false, MatchPosition::Top},
      {"the whole line", {"\x82\xa9\x82\xc8"}, false, false, false, MatchPosition::Same},
      {"ASCII keyword, in any width and case", {"needle"}, false, false, false, MatchPosition::Include},
      {"ASCII keyword of repeated letters", {"ee", "dl"}, false, false, false, MatchPosition::Include},
      {"ASCII keyword, exact width and case", {"needle", "le"}, true, true, false, MatchPosition::Include},
      {"the geta", {"\x81\xac"}, false, false, false, MatchPosition::Include},
  };
  for (const Case& c : cases) {
    // Indexed by plain: 0 holds what the candidate finder's run gave and 1 what the line-by-line
    // run gave.
    std::string got[2];
    for (bool plain : {false, true}) {
      ExtractionRequest request;
      request.Targets.Entries = {path};
      request.KeywordBox = c.box;
      request.Options.UL = c.ul;
      request.Options.ZH = c.zh;
      request.Options.Sp = c.sp;
      request.Options.Position = c.position;
      request.Before = 0;
      request.After = 2;
      request.Jobs = 1;
      request.PlainLineLoop = plain;
      Log log;
      RunState state;
      KeywordHistories histories;
      AddressList list;
      ExtractionServices services{log, NullProgress(), log, state, histories};
      StartExtraction(request, list, services);
      for (int p = 2; p <= list.Count(); ++p)
        got[plain] += list.At(p).Line + ":" + list.At(p).Text + "\n";
    }
    // Two empty results would be equal, so the line-by-line run must have found something for the
    // comparison to count.
    EXPECT_FALSE(got[1].empty()) << c.name;
    EXPECT_TRUE(got[0] == got[1]) << c.name;
  }
}

}  // namespace
}  // namespace zk
