#include "files/RegularFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

#include "files/TempTree.h"

namespace zk {
namespace {

TEST(RegularFile, OpensRegularFilesOnlyAndSaysWhyNot) {
  test::TempTree t;
  const std::string file = t.File("a.txt", "12345");
  t.Folder("folder");
  ASSERT_EQ(::mkfifo(t.Path("pipe").c_str(), 0600), 0);
  {
    RegularFile f(file);
    ASSERT_TRUE(f.ok());
    EXPECT_GE(f.fd(), 0);
    EXPECT_EQ(f.size(), 5u);
    EXPECT_EQ(f.Close(), 0);
    EXPECT_EQ(f.fd(), -1);
  }
  struct Refused {
    std::string path;
    int error;
  };
  // The FIFO has no writer: opening it must neither block nor read it.
  const Refused refused[] = {
      {t.Path("folder"), EISDIR},
      {t.Path("pipe"), ENODEV},
      {"/dev/null", ENODEV},
      {t.Path("missing.txt"), ENOENT},
  };
  for (const auto& r : refused) {
    RegularFile f(r.path);
    EXPECT_FALSE(f.ok()) << r.path;
    EXPECT_EQ(f.error(), r.error) << r.path;
    EXPECT_EQ(f.fd(), -1) << r.path;
  }
}

}  // namespace
}  // namespace zk
