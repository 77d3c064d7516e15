/*
 * Checks which paths RegularFile opens, what errno it reports for the others, and that opening
 * through a FolderCache changes none of this. The first test names the expected errors; the second
 * takes a plain open of the same path as its reference.
 */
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
  // sun_path is a short fixed array; the strict comparison leaves room for the terminating NUL
  // copied below.
  ASSERT_LT(sockPath.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, sockPath.c_str(), sockPath.size() + 1);
  // Binding is what creates the socket's entry in the folder.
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

TEST(RegularFile, ThroughAFolderCacheAsByPath) {
  test::TempTree t;
  t.File("a/one.txt", "1");
  t.File("a/two.txt", "22");
  t.File("b/three.txt", "333");
  t.Folder("a/sub");
  ASSERT_EQ(::mkfifo(t.Path("a/pipe").c_str(), 0600), 0);
  // Files of one folder in a row, then others, and back; failures in between.
  const std::string paths[] = {
      t.Path("a/one.txt"),     t.Path("a/two.txt"),      t.Path("a/sub"),
      t.Path("a/pipe"),        t.Path("a/missing.txt"),  t.Path("b/three.txt"),
      t.Path("gone/x.txt"),    t.Path("a/one.txt/x"),    t.Path("a/two.txt"),
      t.Path("a/sub") + "/",   t.Path("b/three.txt"),
  };
  // One cache for the whole list: with a fresh one per path, a wrong reuse after a change of
  // folder or a failure would go unseen.
  FolderCache cache;
  for (const std::string& path : paths) {
    // Opened both ways and compared in result, errno and size, so "a/one.txt/x", which has a file
    // where a folder should be, needs no expected error written out.
    RegularFile plain(path);
    RegularFile cached(path, &cache);
    EXPECT_EQ(cached.ok(), plain.ok()) << path;
    EXPECT_EQ(cached.error(), plain.error()) << path;
    EXPECT_EQ(cached.size(), plain.size()) << path;
  }
}

}  // namespace
}  // namespace zk
