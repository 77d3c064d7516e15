// How wide the hand-written vector scans may go: what the processor has, capped by the
// environment variable ZAKRISTA_MAX_VECTOR ("avx2" or "sse2"), so that the tests can run the
// narrower paths on a machine that would otherwise always take the widest.
#pragma once

#include <cstdlib>
#include <cstring>

namespace zk {

enum class CpuLevel { Sse2, Avx2, Avx512 };

inline CpuLevel DetectCpuLevel() {
  CpuLevel level = CpuLevel::Sse2;
#if defined(__x86_64__) || defined(__i386__)
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi")) level = CpuLevel::Avx2;
  if (level == CpuLevel::Avx2 && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("gfni"))
    level = CpuLevel::Avx512;
#endif
  if (const char* cap = std::getenv("ZAKRISTA_MAX_VECTOR")) {
    if (std::strcmp(cap, "sse2") == 0) level = CpuLevel::Sse2;
    if (std::strcmp(cap, "avx2") == 0 && level > CpuLevel::Avx2) level = CpuLevel::Avx2;
  }
  return level;
}

// Read once per program.
inline CpuLevel MaxCpuLevel() {
  static const CpuLevel level = DetectCpuLevel();
  return level;
}

}  // namespace zk
