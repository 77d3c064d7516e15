// Loading the one address data file that the export, correct and context commands work on.
#pragma once

#include <cstdio>
#include <new>
#include <string>

#include "addressdata/AddressFile.h"
#include "addressdata/AddressList.h"

namespace zk::cli {

// Loads the file into the list (replace). On failure prints the reason on standard error and
// returns false.
inline bool LoadListArg(AddressList& list, const std::string& file) {
  auto fail = [](const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    return false;
  };
  if (!HasAddressFileExtension(file)) return fail(file + ": not an address data file (.zkr)");
  try {
    LoadResult r = LoadAddressFile(list, file, false);
    if (r.status == LoadResult::Status::NotLoaded) return fail(file + ": " + kMsgNoSuchFile);
    if (!r.ok()) return fail(r.error.empty() ? file + ": " + kMsgNoSuchFile : r.error);
    if (!r.notice.empty()) std::fprintf(stderr, "%s\n", r.notice.c_str());
  } catch (const std::bad_alloc&) {
    return fail(kMsgOutOfMemoryReading);
  }
  return true;
}

}  // namespace zk::cli
