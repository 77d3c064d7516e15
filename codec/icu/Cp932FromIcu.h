// The codec's CP932 codes worked out from ICU's windows-31j converter: used by the script that
// writes codec/Cp932Codes.cpp and by the test that holds that file to ICU. The programs do not
// link it.
#pragma once

#include <array>
#include <vector>

#include "codec/Cp932Codes.h"

namespace zk::cp932_from_icu {

struct Codes {
  std::array<char16_t, 256> single{};
  std::vector<cp932_codes::DoubleCode> doubles;  // in code order
};

// Throws std::runtime_error when ICU has no windows-31j converter.
Codes Derive();

}  // namespace zk::cp932_from_icu
