// The raw candidate finder of UTF-8 files against a plain search for its forms, on every
// stretch and start near the vector blocks' edges (ctest runs it on the narrower vector paths
// too).
#include "engine/Utf8Candidates.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/Matching.h"

namespace zk {
namespace {

// The first place in data[from, size) where a whole form stands, or size.
size_t PlainFind(const Utf8Candidates& c, const char* data, size_t size, size_t from) {
  size_t best = size;
  for (size_t k = 0; k < c.Forms().size(); ++k) {
    const std::string& f = c.Forms()[k];
    for (size_t at = from; at + f.size() <= size && at < best; ++at) {
      bool same = true;
      for (size_t i = 0; i < f.size() && same; ++i) {
        char t = data[at + i];
        if (c.FormCaseless(k) && t >= 'A' && t <= 'Z') t = static_cast<char>(t + 32);
        same = t == f[i];
      }
      if (same) best = at;
    }
  }
  return best;
}

std::shared_ptr<const Utf8Candidates> Build(const std::vector<std::string>& box, bool ulZh) {
  SearchOptions o;
  o.Keywords = box;
  o.UL = o.ZH = ulZh;
  return Utf8Candidates::Build(o, PrepareKeywords(o), false);
}

TEST(Utf8CandidatesTest, FindsTheFirstFormInEveryStretchAsAPlainSearchDoes) {
  struct Case {
    const char* name;
    std::vector<std::string> box;
    bool ulZh;
  };
  const Case cases[] = {
      {"ASCII keyword folded", {"needle"}, false},
      {"kanji exact", {"\x90\x6a\x8b\xe0"}, true},                      // 針金
      {"katakana folded", {"\x83\x6a\x81\x5b\x83\x68\x83\x8b"}, false},  // ニードル
      {"several keywords", {"needle", "\x95\x5c\x8e\xa6", "dl"}, false},  // needle 表示 dl
      {"ASCII keyword longer than a word", {"zebraneedle"}, false},
  };
  // Text dense in near misses: forms of the keywords' characters in every width, cut-off
  // forms and the bytes around them, so that pairs stand at every offset of a block.
  const std::vector<std::string> pieces = {
      "needle", "NEEDLE", "zebraneedle", "ZEBRAneedlx", "zebraneedl", "\xef\xbd\x8e" "eedle", "ne\xef\xbc\xa5" "dle", "\xef\xbc\xae\xef\xbc\xa5",
      "\xef\xbd\x85", "\xef\xbc\xa4", "\xef\xbc\x8c", "d", "l", "e", "n", "dl", "DL",
      "\xe9\x87\x9d", "\xe9\x87\x91", "\xe9\x87\x9d\xe9\x87\x91",     // 針 金 針金
      "\xe3\x83\x8b\xe3\x83\xbc", "\xef\xbe\x86\xef\xbd\xb0",         // ニー ﾆｰ
      "\xe3\x83\x89\xe3\x83\xab", "\xe8\xa1\xa8\xe7\xa4\xba",         // ドル 表示
      "\xe3\x81\xae", "\r\n", "\n", " ", "\xff", "\x80",
  };
  std::mt19937 random(11);
  std::string text;
  while (text.size() < 4096) text += pieces[random() % pieces.size()];
  for (const Case& c : cases) {
    const auto candidates = Build(c.box, c.ulZh);
    ASSERT_TRUE(candidates) << c.name;
    // Every stretch ends where nothing more is held, so a read past it is caught.
    for (size_t size : {0, 1, 2, 15, 16, 17, 31, 32, 33, 63, 64, 65, 66, 127, 128, 129, 200, 4096}) {
      for (size_t start = 0; start + size <= text.size(); start += 61 + random() % 67) {
        std::unique_ptr<char[]> held(new char[size]);
        std::memcpy(held.get(), text.data() + start, size);
        for (size_t from : {size_t{0}, size_t{1}, size_t{3}, size / 2, size > 0 ? size - 1 : 0}) {
          if (from > size) continue;
          ASSERT_EQ(candidates->Find(held.get(), size, from), PlainFind(*candidates, held.get(), size, from))
              << c.name << ": " << size << " bytes from " << start << ", searched from " << from;
        }
      }
    }
  }
}

}  // namespace
}  // namespace zk
