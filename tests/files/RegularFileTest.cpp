#include "files/RegularFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "files/TempTree.h"

namespace zk {
namespace {

TEST(RegularFile, OpensRegularFilesOnlyAndSaysWhyNot) {
  test::TempTree t;
  const std::string file = t.File("a.txt", "12345");
  t.Folder("folder");
  ASSERT_EQ(::mkfifo(t.Path("pipe").c_str(), 0600), 0);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string sockPath = t.Path("sock");
  ASSERT_LT(sockPath.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, sockPath.c_str(), sockPath.size() + 1);
  ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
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
  // The FIFO has no writer: opening it must neither block nor read it. A socket cannot even
  // be opened.
  const Refused refused[] = {
      {t.Path("folder"), EISDIR},
      {t.Path("pipe"), ENODEV},
      {sockPath, ENXIO},
      {t.Path("missing.txt"), ENOENT},
  };
  for (const auto& r : refused) {
    RegularFile f(r.path);
    EXPECT_FALSE(f.ok()) << r.path;
    EXPECT_EQ(f.error(), r.error) << r.path;
    EXPECT_EQ(f.fd(), -1) << r.path;
  }
  ::close(sock);
}

}  // namespace
}  // namespace zk
