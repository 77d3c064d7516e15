// The codes kept in the tree are what ICU's windows-31j converter gives today, so the codec
// still reads and writes CP932 as it did when it asked ICU itself.
#include <gtest/gtest.h>

#include "codec/Cp932Codes.h"
#include "codec/icu/Cp932FromIcu.h"

namespace zk {
namespace {

TEST(Cp932CodesTest, TheKeptCodesAreIcusOwn) {
  const cp932_from_icu::Codes fromIcu = cp932_from_icu::Derive();
  for (int b = 0; b < 256; ++b) EXPECT_EQ(cp932_codes::kSingle[b], fromIcu.single[b]) << "byte " << b;
  ASSERT_EQ(cp932_codes::kDoubleCount, fromIcu.doubles.size());
  for (unsigned i = 0; i < cp932_codes::kDoubleCount; ++i) {
    const auto& kept = cp932_codes::kDoubles[i];
    const auto& icu = fromIcu.doubles[i];
    ASSERT_EQ(kept.code, icu.code) << "entry " << i;
    EXPECT_EQ(kept.character, icu.character) << "code " << std::hex << kept.code;
    EXPECT_EQ(kept.kind, icu.kind) << "code " << std::hex << kept.code;
  }
}

}  // namespace
}  // namespace zk
