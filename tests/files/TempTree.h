// A temporary folder tree for tests of the folder walks; removed when the test ends.
#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace zk::test {

class TempTree {
 public:
  TempTree() {
    static std::atomic<int> counter{0};
    root_ = std::filesystem::temp_directory_path() /
            ("zk-tree-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
  }
  ~TempTree() {
    std::error_code ec;
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(root_, ec);
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  // The root folder without a closing "/".
  std::string Root() const { return root_.string(); }
  // Root() + "/" + relative.
  std::string Path(const std::string& relative) const { return (root_ / relative).string(); }

  // Creates the file (and its folders) with the given bytes.
  std::string File(const std::string& relative, const std::string& content = "x") const {
    auto p = root_ / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
    return p.string();
  }
  std::string Folder(const std::string& relative) const {
    auto p = root_ / relative;
    std::filesystem::create_directories(p);
    return p.string();
  }
  std::string Read(const std::string& relative) const { return ReadFile(Path(relative)); }

  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

 private:
  std::filesystem::path root_;
};

}  // namespace zk::test
