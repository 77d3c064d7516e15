// Linked into every window test: the process gets user folders of its own before Qt starts.
// Qt keeps the file dialogs' state (folder history, column widths, view mode) in the user's
// configuration folder; shared, it carried one test run's dialog into the next and into
// runs of other build trees, and the user's own file took the tests' folders.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

class PrivateUserFolders {
 public:
  PrivateUserFolders() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zk-ui-test-XXXXXX";
    if (!::mkdtemp(pattern.data())) std::abort();
    root_ = pattern;
    const std::string config = root_ + "/config";
    const std::string runtime = root_ + "/runtime";
    // The runtime folder must be private to the user, or Qt refuses it.
    if (::mkdir(config.c_str(), 0700) != 0 || ::mkdir(runtime.c_str(), 0700) != 0) std::abort();
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  }
  ~PrivateUserFolders() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

 private:
  std::string root_;
};

const PrivateUserFolders folders;

}  // namespace
