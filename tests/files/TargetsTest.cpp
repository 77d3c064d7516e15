/*
 * Checks how chosen entries, a mask and a file mode become the ordered list of files to work on,
 * using real folders in a TempTree. Lists are compared with their order and repeats. The tests
 * build on each other: ExpandFolders followed by ListFolderFiles gives the expected list for the
 * one-pass walk of ResolveTargets, and that walk's list is in turn what recursion over
 * ReadFolderGroup must give. Several cases need a file system that tells upper from lower case.
 */
#include "files/Targets.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "files/FileSystem.h"
#include "files/TempTree.h"

namespace fs = std::filesystem;
using zk::test::TempTree;
using Paths = std::vector<std::string>;

namespace {

// The paths relative to the tree's root, for short expectations.
Paths Relative(const TempTree& t, const Paths& paths) {
  Paths out;
  // The extra 1 drops the slash after the root. Each path must lie below the root: for the bare
  // root itself substr would throw.
  for (const auto& p : paths) out.push_back(p.substr(t.Root().size() + 1));
  return out;
}

// Pieces are parted by ";" or "|" and put in lower case. An empty result means no limit, which
// "*.*" gives when it stands alone; beside another piece it becomes the plain extension ".*".
// "*.tar.gz" gives the long form and its last part.
TEST(MaskExtensions, PiecesOfTheMask) {
  struct Case {
    const char* mask;
    Paths expected;
  } cases[] = {
      {"*.*", {}},
      {"*", {}},
      {"*.txt;*.log", {".txt", ".log"}},
      {"*.c;*.h", {".c", ".h"}},
      {"*.html", {".html"}},
      {"*.JSON;*.yaml|*.Conf", {".json", ".yaml", ".conf"}},
      {"*.tar.gz", {".tar.gz", ".gz"}},
      {"*.doc;*.ini", {".doc", ".ini"}},
      {"*.*;*.txt", {".*", ".txt"}},
  };
  for (const auto& c : cases) EXPECT_EQ(zk::MaskExtensions(c.mask), c.expected) << c.mask;
}

// An extension must match as a whole: "*.htm" leaves out d.html, "*.ja" leaves out h.java and
// "*.c" leaves out z.cpp. Names match in either case but come back as spelled on disk. The file in
// sub/ never appears, as folders are not entered here.
TEST(ListFolderFiles, MaskSelectsByWholeExtensionKeepingSpelling) {
  TempTree t;
  for (const char* name : {"a.txt", "B.Txt", "c.htm", "d.html", "e.json", "f.YAML", "g.conf",
                           "h.java", "i.ja", "x.c", "y.h", "z.cpp", "noext", ".hidden",
                           "sub/inner.txt"})
    t.File(name);
  const Paths all{".hidden", "a.txt", "B.Txt", "c.htm", "d.html", "e.json", "f.YAML", "g.conf",
                  "h.java", "i.ja", "noext", "x.c", "y.h", "z.cpp"};
  struct Case {
    const char* mask;
    Paths expected;
  } cases[] = {
      {"*.*", all},
      {"*", all},
      {"*.TXT", {"a.txt", "B.Txt"}},
      {"*.html", {"d.html"}},
      {"*.htm", {"c.htm"}},
      {"*.json;*.yaml", {"e.json", "f.YAML"}},
      {"*.conf", {"g.conf"}},
      {"*.java", {"h.java"}},
      {"*.ja", {"i.ja"}},
      {"*.c;*.h", {"x.c", "y.h"}},
      {"*.log", {}},
  };
  for (const auto& c : cases) {
    // The old entry must go even when the mask matches nothing, as with "*.log".
    Paths out{"stale"};
    zk::ListFolderFiles({t.Root() + "/"}, out, true, c.mask);
    EXPECT_EQ(Relative(t, out), c.expected) << c.mask;
  }
}

TEST(ListFolderFiles, SortsWithoutRegardToCaseAndKeepsDuplicateFolders) {
  TempTree t;
  for (const char* name : {"b.txt", "A.txt", "C.txt"}) t.File(name);
  // One folder in two spellings. Both are listed, and the files come out with equal paths, sorted
  // as one list and not folder by folder.
  Paths list{t.Root(), t.Root() + "/"};
  zk::ListFolderFiles(list, list, true, "*.*");  // source and destination are one list
  EXPECT_EQ(Relative(t, list), (Paths{"A.txt", "A.txt", "b.txt", "b.txt", "C.txt", "C.txt"}));

  Paths untouched{"keep"};
  zk::ListFolderFiles({}, untouched, true, "*.*");
  EXPECT_EQ(untouched, Paths{"keep"}) << "an empty source leaves the destination alone";
  zk::ListFolderFiles({t.Path("gone")}, untouched, true, "*.*");
  EXPECT_TRUE(untouched.empty()) << "a missing folder contributes nothing";
}

TEST(ExpandFolders, BreadthFirstWithChosenDuplicatesSkippedOnlyWhenEqual) {
  TempTree t;
  t.Folder("A/B/C");
  t.Folder("A/.hid");
  // In capitals, so that the "z/" chosen below names no folder.
  t.Folder("Z");
  const std::string a = t.Root() + "/A/";

  Paths out;
  zk::ExpandFolders({a, t.Root() + "/z/"}, out, true);
  // "z/" does not exist: it is kept as chosen but contributes nothing.
  EXPECT_EQ(Relative(t, out), (Paths{"A/", "A/.hid", "A/B", "A/B/C", "z/"}));

  zk::ExpandFolders({a, a}, out, true);
  EXPECT_EQ(Relative(t, out), (Paths{"A/", "A/.hid", "A/B", "A/B/C"})) << "walked once";

  // Made this late because the lists above expect no second folder "a".
  t.Folder("a/lower");
  // The list is in order without regard to case, so a/lower comes after A/B/C although it lies
  // less deep.
  zk::ExpandFolders({a, t.Root() + "/a/"}, out, true);
  EXPECT_EQ(Relative(t, out), (Paths{"A/", "a/", "A/.hid", "A/B", "A/B/C", "a/lower"}))
      << "folders that differ in case are two folders";

  zk::ExpandFolders({a, a + "B/"}, out, true);
  EXPECT_EQ(Relative(t, out), (Paths{"A/", "A/.hid", "A/B", "A/B/", "A/B/C", "A/B/C"}))
      << "A/B/ differs from A/B as text, so its subtree is walked again";

  Paths chain;
  zk::ExpandFolders({t.Root() + "/A/B"}, chain, false);
  EXPECT_EQ(Relative(t, chain), (Paths{"A/B", "A/B/C"}));
}

// A link to a file is taken under the link's own name. A link to a folder is not entered, and a
// link to nothing is dropped.
TEST(FolderWalk, LinksAndSpecialFiles) {
  TempTree t;
  t.File("d/real.txt");
  t.Folder("d/inner");
  fs::create_symlink(t.Path("d/real.txt"), t.Path("d/link.txt"));
  fs::create_symlink(t.Path("d"), t.Path("d/inner/loop"));  // a loop if followed
  fs::create_symlink(t.Path("nowhere"), t.Path("d/broken.txt"));
  // The name fits the mask, so it is the file type that must keep the pipe out. Opening a pipe for
  // reading blocks until a writer comes.
  ASSERT_EQ(::mkfifo(t.Path("d/pipe.txt").c_str(), 0600), 0);

  zk::TargetList list;
  list.FileMode = zk::FileMode::DPlus;
  list.Entries = {t.Path("d")};
  list.FilterMask = "*.txt";
  zk::ResolveTargets(list);
  EXPECT_EQ(Relative(t, list.TargetFiles), (Paths{"d/link.txt", "d/real.txt"}));
}

// A writer's temporary file beside its target, being written or left by a killed writer,
// is never taken as a target (it would repeat the target's hits).
TEST(FolderWalk, TemporaryFilesOfWritersAreNoTargets) {
  TempTree t;
  t.File("d/a.txt");
  t.File("d/.zakrista-4242-Ab12cd.tmp");
  t.File("d/.zakrista-Xy34zw");
  // The prefix alone does not make a file temporary: this one must stay a target.
  t.File("d/.zakrista-notes.txt");
  for (zk::FileMode mode : {zk::FileMode::D1, zk::FileMode::DPlus}) {
    zk::TargetList list;
    list.FileMode = mode;
    list.Entries = {t.Path("d")};
    list.FilterMask = "*.*";
    zk::ResolveTargets(list);
    EXPECT_EQ(Relative(t, list.TargetFiles), (Paths{"d/.zakrista-notes.txt", "d/a.txt"}));
  }
}

TEST(FolderWalk, UnreadableFolderIsSkippedSilently) {
  // Permission bits do not stop root, so the walk would find secret.txt.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  TempTree t;
  t.File("d/ok.txt");
  t.File("d/locked/secret.txt");
  fs::permissions(t.Path("d/locked"), fs::perms::none);
  zk::TargetList list;
  list.FileMode = zk::FileMode::DPlus;
  list.Entries = {t.Path("d")};
  zk::ResolveTargets(list);
  // Given back before the check, so that the folder can be emptied again whatever the result.
  fs::permissions(t.Path("d/locked"), fs::perms::owner_all);
  EXPECT_EQ(Relative(t, list.TargetFiles), (Paths{"d/ok.txt"}));
}

TEST(ResolveTargets, ByMode) {
  TempTree t;
  t.File("top/b.txt");
  t.File("top/A.TXT");
  t.File("top/skip.log");
  t.File("top/sub/c.txt");
  const std::string top = t.Path("top") + "/";

  zk::TargetList list;
  list.FilterMask = "*.txt";
  // Neither file exists and one is named twice. The entries must still pass through unsorted, with
  // the repeat kept.
  list.Entries = {top + "x.txt", top + "missing.txt", top + "x.txt"};
  zk::ResolveTargets(list);
  EXPECT_EQ(list.TargetFiles, list.Entries) << "file mode takes the entries as they are";

  // The same TargetList serves all the runs, so each must replace the files of the one before. The
  // mask stays "*.txt" and takes A.TXT too.
  list.Entries = {top};
  list.FileMode = zk::FileMode::D1;
  zk::ResolveTargets(list);
  EXPECT_EQ(Relative(t, list.TargetFiles), (Paths{"top/A.TXT", "top/b.txt"}));

  list.FileMode = zk::FileMode::DPlus;
  zk::ResolveTargets(list);
  EXPECT_EQ(Relative(t, list.TargetFiles), (Paths{"top/A.TXT", "top/b.txt", "top/sub/c.txt"}));

  list.Entries.clear();
  zk::ResolveTargets(list);
  EXPECT_TRUE(list.TargetFiles.empty()) << "no stale targets from the previous run";
}

TEST(ResolveTargets, OnePassWalkOnThreadsEqualsExpandThenList) {
  TempTree t;
  for (int i = 0; i < 6; ++i) {
    for (int j = 0; j < 5; ++j) {
      const std::string folder = "r/f" + std::to_string(i) + "/g" + std::to_string(j);
      t.File(folder + "/a.txt");
      t.File(folder + "/B.TXT");
      t.File(folder + "/c.log");
      t.Folder(folder + "/empty");
    }
    t.File("r/f" + std::to_string(i) + "/top.txt");
  }
  const std::string r = t.Path("r");
  // Chosen folders that overlap: a sub-folder chosen first is walked again inside its parent,
  // chosen after its parent it is not; text that differs ("r/" and "r") walks twice.
  const std::vector<Paths> choices = {
      {r}, {r + "/f2", r}, {r, r + "/f2"}, {r, r + "/"}, {r + "/f1/g1", r + "/missing", r + "/f1"}};
  // With "*.*" the tree has 96 files, 16 of them under f2. Choosing f2 and then r gives 112
  // entries, r and then f2 gives 96, and "r" with "r/" gives 192.
  for (const Paths& entries : choices) {
    for (const char* mask : {"*.*", "*.txt"}) {
      Paths folders, expected;
      zk::ExpandFolders(entries, folders, false);
      zk::ListFolderFiles(folders, expected, true, mask);
      // The order must not depend on which thread finishes first.
      for (int threads : {1, 4}) {
        zk::TargetList list;
        list.FileMode = zk::FileMode::DPlus;
        list.Entries = entries;
        list.FilterMask = mask;
        zk::ResolveTargets(list, threads);
        EXPECT_EQ(list.TargetFiles, expected)
            << entries.front() << " and " << entries.size() - 1 << " more, " << mask << ", "
            << threads << " threads";
      }
    }
  }
}

// Files of folder groups read depth first, each group's entries in the order given.
void WalkGroups(const Paths& folders, const Paths& extensions, Paths& out) {
  for (zk::OrderedEntry& e : zk::ReadFolderGroup(folders, extensions)) {
    // An entry without folders is a file. Otherwise its folders are read together as one group,
    // since the files of r/a and r/A mix in the sorted list, and the whole group is finished
    // before the next entry.
    if (e.folders.empty()) {
      out.push_back(e.file);
    } else {
      WalkGroups(e.folders, extensions, out);
    }
  }
}

// In byte order " ", "-" and "." come before "/", and "0" after it. So "r/a b/x.txt", "r/a-/k.txt"
// and "r/a.txt" precede all that lies in r/a/, and r/a0 follows it. A folder must take its place
// as if its name ended in a slash.
TEST(ReadFolderGroup, DepthFirstGivesTheSortedWalk) {
  TempTree t;
  // Names around "/" in the order (" ", "-", ".", "0"), folders equal but for case, whose
  // files interleave, and bytes past 0x7F.
  for (const char* name :
       {"r/Ab", "r/a.txt", "r/a0", "r/a b/x.txt", "r/a-/k.txt", "r/a/x.txt", "r/A/y.txt",
        "r/a/Y.txt", "r/A/Z/q.txt", "r/a/z/p.txt", "r/a/z/Q.TXT", "r/ab/c.log", "r/ab/d.txt", "r/B.TXT",
        "r/b.txt", "r/\x82\xa0/x.txt", "r/\x82\xa0.txt", "r/.hidden/h.txt", "r/s/t/u/v.txt"})
    t.File(name);
  t.Folder("r/empty/inner");
  const std::string r = t.Path("r");
  for (const char* mask : {"*.*", "*.txt"}) {
    zk::TargetList list;
    list.FileMode = zk::FileMode::DPlus;
    list.Entries = {r};
    list.FilterMask = mask;
    zk::ResolveTargets(list);
    // Keeps two lists that are both empty from passing as equal.
    ASSERT_GT(list.TargetFiles.size(), 10u);
    for (const std::string& root : {r, r + "/"}) {
      Paths walked;
      // Both spellings of the root must give the same paths. For "*.*" the extension list is
      // empty, which lets all files through.
      WalkGroups({zk::AddTrailingBackslash(root)}, zk::MaskExtensions(mask), walked);
      EXPECT_EQ(walked, list.TargetFiles) << mask << " " << root;
    }
  }
}

TEST(FileModeText, RoundTrip) {
  for (auto m : {zk::FileMode::F, zk::FileMode::D1, zk::FileMode::DPlus})
    EXPECT_EQ(zk::FileModeFromText(zk::FileModeText(m)), m);
  // Lower-case "d1" names no mode, and the answer is an empty optional instead of some default
  // mode.
  EXPECT_FALSE(zk::FileModeFromText("d1").has_value());
}

}  // namespace
