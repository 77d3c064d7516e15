#include "files/TextScan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include <sys/mman.h>
#include <unistd.h>

namespace zk {
namespace {

std::vector<CpuLevel> Levels() {
  std::vector<CpuLevel> levels;
  for (CpuLevel l : {CpuLevel::Sse2, CpuLevel::Avx2, CpuLevel::Avx512}) {
    if (l <= MaxCpuLevel()) levels.push_back(l);
  }
  return levels;
}

// The text end at every length and start offset around the vector widths, with the 0x1A on
// either side of each step's edge.
TEST(TextScan, EveryLevelAgreesWithThePlainRule) {
  std::mt19937 rng(1220);
  std::string big(2000, 'a');
  for (char& c : big) c = "ab\r\n\x82\x9F\x0D\x1B\x19"[rng() % 9];
  for (CpuLevel level : Levels()) {
    for (size_t start = 0; start < 70; start += 3) {
      for (size_t n = 0; n + start <= 1500; n += n < 300 ? 1 : 7) {
        // A 0x1A just past the range is never taken for its end.
        const char after[2] = {big[start + n], big[start + n + 1]};
        big[start + n] = 'a';
        big[start + n + 1] = '\x1A';
        for (size_t sub : {SIZE_MAX, size_t{0}, size_t{31}, size_t{32}, size_t{63}, size_t{64}, size_t{127},
                           size_t{128}, size_t{255}, size_t{256}, size_t{257}, size_t{600}, n / 2, n - 1}) {
          const bool placed = sub < n;
          if (placed) big[start + sub] = '\x1A';
          ASSERT_EQ(FindTextEnd(big.data() + start, n, level), placed ? sub : n)
              << "level " << int(level) << " start " << start << " n " << n << " 0x1A at " << sub;
          if (placed) big[start + sub] = 'a';
        }
        big[start + n] = after[0];
        big[start + n + 1] = after[1];
      }
    }
  }
}

// Text that ends right before an unreadable page is scanned without touching it.
TEST(TextScan, ReadsNoBytePastTheEnd) {
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  void* map = ::mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(map, MAP_FAILED);
  char* base = static_cast<char*>(map);
  ASSERT_EQ(::mprotect(base + page, page, PROT_NONE), 0);
  for (size_t n : {size_t{1}, size_t{33}, size_t{300}, size_t{512}, size_t{577}, size_t{640}, size_t{1000}, size_t{4000}}) {
    char* p = base + page - n;
    std::memset(p, 'a', n);
    for (CpuLevel level : Levels()) EXPECT_EQ(FindTextEnd(p, n, level), n) << "level " << int(level);
    // The one 0x1A there is, in the last byte.
    p[n - 1] = '\x1A';
    for (CpuLevel level : Levels()) EXPECT_EQ(FindTextEnd(p, n, level), n - 1) << "level " << int(level);
  }
  ::munmap(map, 2 * page);
}

}  // namespace
}  // namespace zk
