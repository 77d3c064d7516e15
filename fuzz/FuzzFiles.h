// Scratch files for the fuzz targets: the readers under test take paths, so each input is
// written to a file of its own process's folder in /dev/shm (or the temporary folder).
#pragma once

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace zk::fuzz {

inline void Check(bool ok) {
  if (!ok) std::abort();
}

// The process's scratch folder with its closing "/", made on first use.
inline const std::string& ScratchFolder() {
  static const std::string folder = [] {
    const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string f = std::string(base) + "/zk-fuzz-" + std::to_string(::getpid()) + "/";
    ::mkdir(f.c_str(), 0700);
    return f;
  }();
  return folder;
}

// Replaces the file's content with the bytes; aborts when that fails (a broken harness, not
// a finding).
inline std::string WriteScratch(const std::string& name, std::string_view bytes) {
  std::string path = ScratchFolder() + name;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  Check(fd >= 0);
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    Check(n > 0);
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  return path;
}

}  // namespace zk::fuzz
