#include "engine/ParallelScan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "files/TempTree.h"
#include "files/Targets.h"

namespace zk {
namespace {

using test::TempTree;

// Every merge call as text: the file's name and its hit lines, in the order they came.
class RecordingMerge : public ScanMerge {
 public:
  std::string taken, merged;
  size_t stopAfter = SIZE_MAX;  // the merge ends the run after this many files
  std::atomic<bool>* cancelAt = nullptr;
  size_t cancelAfter = SIZE_MAX;  // sets *cancelAt after this many files
  size_t files = 0;

  void FileTakenUp(const FileScanPlan& plan) override { taken += Name(plan) + " "; }
  bool Merge(const FileScanPlan& plan, FileScan& scan, std::exception_ptr failure) override {
    merged += Name(plan) + ":";
    for (const FoundHit& h : scan.hits) merged += std::to_string(h.line) + ",";
    if (failure) merged += "failed";
    if (scan.error) merged += "error";
    if (scan.cancelled) merged += "cancelled";
    merged += " ";
    ++files;
    if (cancelAt && files == cancelAfter) cancelAt->store(true);
    return files < stopAfter;
  }
  void ProgressPoint() override {}

  static std::string Name(const FileScanPlan& plan) {
    return plan.path.substr(plan.path.rfind('/') + 1);
  }
};

class ParallelScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings.options.Keywords = {"key"};
    settings.prepared = PrepareKeywords(settings.options);
    settings.searcher.emplace(settings.options);
    settings.after = 0;  // every hit line is tested
    // File i holds i % 4 hits; every seventh is skipped, every eleventh missing.
    for (int i = 0; i < 60; ++i) {
      std::string body;
      for (int line = 1; line <= 6; ++line) body += line <= i % 4 ? "a key\r\n" : "none\r\n";
      FileScanPlan plan;
      plan.path = i % 11 == 10 ? tree.Path("missing" + std::to_string(i))
                               : tree.File("f" + std::to_string(i), body);
      plan.skip = i % 7 == 3;
      plans.push_back(plan);
    }
  }

  // What one merge sees when the files are read one after another.
  std::string Expected(size_t files) const {
    std::string out;
    for (size_t i = 0, seen = 0; i < plans.size() && seen < files; ++i) {
      if (plans[i].skip) continue;
      out += RecordingMerge::Name(plans[i]) + ":";
      if (i % 11 == 10) {
        out += "error ";
      } else {
        for (size_t line = 1; line <= i % 4; ++line) out += std::to_string(line) + ",";
        out += " ";
      }
      ++seen;
    }
    return out;
  }

  TempTree tree;
  ScanSettings settings;
  std::vector<FileScanPlan> plans;
  std::atomic<bool> cancel{false};
};

TEST_F(ParallelScanTest, MergesInTargetOrderWhateverTheReadAhead) {
  struct Case {
    const char* name;
    int workers;
    size_t files, bytes;
  };
  const Case cases[] = {
      {"ring larger than the run", 4, 4096, 32u << 20},
      {"ring of two files: slots are reused", 4, 2, 32u << 20},
      {"ring of one file", 3, 1, 32u << 20},
      {"no hit memory ahead: only the next file is read", 4, 4096, 0},
  };
  for (const Case& c : cases) {
    for (int round = 0; round < 5; ++round) {
      ParallelScanLimits limits;
      limits.workers = c.workers;
      limits.hitCapPerFile = 100;
      limits.readAheadFiles = c.files;
      limits.readAheadBytes = c.bytes;
      RecordingMerge merge;
      ASSERT_TRUE(RunParallelScan(plans, settings, limits, cancel, merge));
      ASSERT_EQ(merge.merged, Expected(SIZE_MAX)) << c.name;
      ASSERT_EQ(std::count(merge.taken.begin(), merge.taken.end(), ' '), 60) << c.name;
    }
  }
}

TEST_F(ParallelScanTest, StopsAtTheMergeOrAtACancelWithEveryClaimedFileDelivered) {
  for (size_t files : {size_t{2}, size_t{4096}}) {
    SCOPED_TRACE(files);
    ParallelScanLimits limits;
    limits.workers = 4;
    limits.hitCapPerFile = 100;
    limits.readAheadFiles = files;

    RecordingMerge stopping;
    stopping.stopAfter = 9;
    ASSERT_TRUE(RunParallelScan(plans, settings, limits, cancel, stopping));
    EXPECT_EQ(stopping.merged, Expected(9));

    // After a cancel the files already claimed come through (cancelled, or read before the
    // flag was seen) and the run ends at the first file nobody claimed.
    RecordingMerge cancelling;
    cancel = false;
    cancelling.cancelAt = &cancel;
    cancelling.cancelAfter = 5;
    ASSERT_TRUE(RunParallelScan(plans, settings, limits, cancel, cancelling));
    EXPECT_EQ(cancelling.merged.substr(0, Expected(5).size()), Expected(5));
    // Ahead of the merge there are at most the ring's files and one claim per worker.
    if (files == 2) {
      EXPECT_LE(cancelling.files, 5u + 2u + 4u);
    }
    cancel = false;
  }
}

// A tree walked while it is read: the merge sees the files in the sorted walk's order.
class WalkingScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings.options.Keywords = {"key"};
    settings.prepared = PrepareKeywords(settings.options);
    settings.searcher.emplace(settings.options);
    settings.after = 0;
    // Folders three deep; file names unique, every fifth skipped by its plan.
    int n = 0;
    for (const char* folder : {"", "d1/", "d1/e/", "d1/e/f/", "D2/", "d10/", "d1/E2/", "z/"}) {
      for (int i = 0; i < 7; ++i, ++n) {
        std::string body;
        for (int line = 1; line <= 5; ++line) body += line <= n % 4 ? "a key\r\n" : "none\r\n";
        tree.File(std::string("r/") + folder + (n % 5 == 2 ? "s" : "f") + std::to_string(n), body);
      }
    }
    tree.Folder("empty");
    TargetList list;
    list.FileMode = FileMode::DPlus;
    list.Entries = {tree.Path("r")};
    ResolveTargets(list);
    for (const std::string& path : list.TargetFiles) plans.push_back(Plan(std::string(path)));
  }

  static FileScanPlan Plan(std::string&& path) {
    FileScanPlan plan;
    plan.path = std::move(path);
    plan.skip = RecordingMerge::Name(plan).front() == 's';
    return plan;
  }

  // The merge of the first `files` files read one after another.
  std::string Expected(size_t files) {
    std::string out;
    for (size_t i = 0, seen = 0; i < plans.size() && seen < files; ++i) {
      if (plans[i].skip) continue;
      const int n = std::stoi(RecordingMerge::Name(plans[i]).substr(1));
      out += RecordingMerge::Name(plans[i]) + ":";
      for (int line = 1; line <= n % 4; ++line) out += std::to_string(line) + ",";
      out += " ";
      ++seen;
    }
    return out;
  }

  TempTree tree;
  ScanSettings settings;
  std::vector<FileScanPlan> plans;
  std::atomic<bool> cancel{false};
};

TEST_F(WalkingScanTest, MergesTheSortedWalkWhateverTheThreadsAndBudget) {
  ASSERT_EQ(plans.size(), 56u);
  for (int threads : {1, 3, 8}) {
    for (size_t budget : {size_t{32} << 20, size_t{0}}) {
      for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(std::to_string(threads) + " threads, budget " + std::to_string(budget));
        ParallelScanLimits limits;
        limits.hitCapPerFile = 100;
        limits.readAheadBytes = budget;
        WalkingScan walk(tree.Path("r"), "*.*", Plan, threads);
        ASSERT_TRUE(walk.Start());
        std::vector<std::string> targets;
        ASSERT_TRUE(walk.WorthThreads(targets));
        RecordingMerge merge;
        walk.Run(settings, limits, cancel, merge);
        ASSERT_EQ(merge.merged, Expected(SIZE_MAX));
        ASSERT_EQ(std::count(merge.taken.begin(), merge.taken.end(), ' '), 56);
      }
    }
  }
  // Fewer than two files to read: the caller gets them all, skipped ones too.
  tree.File("few/a/s1");
  tree.File("few/f2");
  tree.File("few/s3");
  const std::vector<std::pair<std::string, std::vector<std::string>>> few = {
      {"empty", {}}, {"missing", {}}, {"few", {"few/a/s1", "few/f2", "few/s3"}}};
  for (const auto& [folder, expected] : few) {
    WalkingScan walk(tree.Path(folder), "*.*", Plan, 4);
    ASSERT_TRUE(walk.Start());
    std::vector<std::string> targets, paths;
    EXPECT_FALSE(walk.WorthThreads(targets));
    for (const std::string& e : expected) paths.push_back(tree.Path(e));
    EXPECT_EQ(targets, paths) << folder;
  }
}

TEST_F(WalkingScanTest, StopsAtTheMergeOrAtACancelWithEveryClaimedFileDelivered) {
  for (size_t budget : {size_t{32} << 20, size_t{0}}) {
    SCOPED_TRACE(budget);
    ParallelScanLimits limits;
    limits.hitCapPerFile = 100;
    limits.readAheadBytes = budget;
    {
      WalkingScan walk(tree.Path("r"), "*.*", Plan, 4);
      ASSERT_TRUE(walk.Start());
      RecordingMerge stopping;
      stopping.stopAfter = 9;
      walk.Run(settings, limits, cancel, stopping);
      EXPECT_EQ(stopping.merged, Expected(9));
    }
    {
      WalkingScan walk(tree.Path("r"), "*.*", Plan, 4);
      ASSERT_TRUE(walk.Start());
      RecordingMerge cancelling;
      cancel = false;
      cancelling.cancelAt = &cancel;
      cancelling.cancelAfter = 5;
      walk.Run(settings, limits, cancel, cancelling);
      EXPECT_EQ(cancelling.merged.substr(0, Expected(5).size()), Expected(5));
      cancel = false;
    }
  }
}

}  // namespace
}  // namespace zk
