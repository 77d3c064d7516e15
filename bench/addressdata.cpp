// Address data benchmarks: loading and saving a list of 1,000,000 records kept in four .zkr
// files, beside a plain read of the same bytes; the commands that remove many records on
// lists of 1,000,000 and 10,001 records; and moving to the next record with its context shown
// from a source file of 100 MB, with hits near its end.
//
// The files are generated once per run in $ZAKRISTA_BENCH_WORK (default: a folder under the
// system's temporary folder) and removed at the end. Run in a Release build:
//   build/release/bench/zakrista_bench_addressdata --benchmark_filter=Load
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "addressdata/AddressFile.h"
#include "addressdata/AddressList.h"
#include "addressdata/ContextView.h"
#include "addressdata/RecordCommands.h"
#include "base/Services.h"

namespace {

namespace fs = std::filesystem;

constexpr int kBigList = 1'000'000;
constexpr int kExtractionList = 10'001;
constexpr int kListFiles = 4;
constexpr size_t kSourceBytes = 100u << 20;

// Answers every question with Yes and shows nothing.
class YesMessages : public zk::MessageService {
 public:
  void Message(const std::string&) override {}
  zk::Answer AskYesNo(const std::string&) override { return zk::Answer::Yes; }
  zk::Answer AskYesNoCancel(const std::string&) override { return zk::Answer::Yes; }
  void Warning(const std::string&) override {}
  zk::InputResult InputBox(const std::string&, const std::string&, const std::string&) override {
    return {};
  }
};

// A text area that only counts what it is told, as cheap as an area can be.
class CountingArea : public zk::ContextTextArea {
 public:
  size_t lines = 0;
  void InsertFirst(const std::string&) override { ++lines; }
  void AppendLast(const std::string&) override { ++lines; }
  void RemoveFirst() override {}
  void RemoveLast() override {}
  void Clear() override { lines = 0; }
  void CaretToStart() override {}
};

// A deterministic CP932 text of 10 to 40 two-byte characters and a number.
std::string MakeCp932Text(std::mt19937& rng, int n) {
  static const char* const kChars[] = {"\x90\x6a", "\x8b\xe0", "\x92\x8a", "\x8f\x6f",
                                       "\x8c\x9f", "\x8d\xf5", "\x95\xb6", "\x8e\x9a",
                                       "\x93\xfa", "\x96\x7b", "\x82\xcc", "\x83\x66"};
  std::string text;
  const int count = 10 + static_cast<int>(rng() % 31);
  for (int i = 0; i < count; ++i) text += kChars[rng() % std::size(kChars)];
  return text + " abc " + std::to_string(n);
}

// Records of an extraction over 4,000 files in 200 folders: an empty title record first,
// marks "", "m", "t" and "1" mixed.
zk::AddressList MakeList(int records, std::mt19937& rng) {
  static const char* const kMarks[] = {"", "", "", "m", "t", "1"};
  zk::AddressList list;
  list.Store(1, zk::MakeTitleRecord());
  for (int n = 2; n <= records; ++n) {
    zk::AddressRecord r;
    const unsigned folder = rng() % 200;
    r.FileName = "file" + std::to_string(rng() % 4000) + ".txt";
    r.Path = "/home/user/corpus/d" + std::to_string(folder) + "/sub" +
             std::to_string(folder % 17) + "/" + r.FileName;
    r.Line = std::to_string(1 + rng() % 99999);
    r.Text = MakeCp932Text(rng, n);
    r.Mark = kMarks[rng() % std::size(kMarks)];
    r.Range = "0305";
    list.Store(n, std::move(r));
  }
  list.TrimToCount(records);
  return list;
}

struct Fixture {
  fs::path dir;
  std::vector<std::string> listFiles;  // kBigList records in kListFiles files
  zk::AddressList big;                 // the same records, loaded
  zk::AddressList extraction;          // kExtractionList records
  std::string source;                  // kSourceBytes of CP932 lines
  long long sourceLines = 0;
  zk::AddressList sourceHits;          // hits spread over the source, the last ones near its end

  Fixture() {
    const char* work = std::getenv("ZAKRISTA_BENCH_WORK");
    dir = work ? fs::path(work) : fs::temp_directory_path() /
                                      ("zakrista-bench-addressdata-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::mt19937 rng(7);
    for (int f = 0; f < kListFiles; ++f) {
      zk::AddressList part = MakeList(kBigList / kListFiles, rng);
      std::string name = (dir / ("part" + std::to_string(f) + ".zkr")).string();
      zk::WriteAddressFile(part, name, zk::AddressWriteMode::Rewrite,
                           zk::TitleSource::Typed("part " + std::to_string(f)));
      listFiles.push_back(name);
    }
    for (size_t f = 0; f < listFiles.size(); ++f) zk::LoadAddressFile(big, listFiles[f], f > 0);
    extraction = MakeList(kExtractionList, rng);

    source = (dir / "source.txt").string();
    {
      std::ofstream out(source, std::ios::binary);
      std::string block;
      size_t written = 0;
      while (written < kSourceBytes) {
        block.clear();
        for (int i = 0; i < 4096; ++i) {
          block += MakeCp932Text(rng, static_cast<int>(sourceLines + i)) + "\r\n";
        }
        out << block;
        written += block.size();
        sourceLines += 4096;
      }
    }
    sourceHits.Store(1, zk::MakeTitleRecord());
    // Ten hits spread over the file, then ten in its last thousand lines.
    std::vector<long long> lines;
    for (int i = 1; i <= 10; ++i) lines.push_back(sourceLines * i / 11);
    for (int i = 0; i < 10; ++i) lines.push_back(sourceLines - 1000 + i * 100);
    for (long long line : lines) {
      zk::AddressRecord r;
      r.Path = source;
      r.FileName = "source.txt";
      r.Line = std::to_string(line);
      r.Text = "hit";
      r.Range = "0305";
      sourceHits.Append(std::move(r));
    }
    sourceHits.TrimToCount(sourceHits.Count());
  }
  ~Fixture() {
    if (!std::getenv("ZAKRISTA_BENCH_WORK")) {
      std::error_code ec;
      fs::remove_all(dir, ec);
    }
  }
};

Fixture& F() {
  static Fixture fixture;
  return fixture;
}

size_t FileBytes(const std::vector<std::string>& files) {
  size_t total = 0;
  for (const auto& f : files) total += fs::file_size(f);
  return total;
}

// ---- Load and save ---------------------------------------------------------------------

// The floor: the bytes of the four files read into one buffer, as `cat` would.
void BM_ReadBytes1M(benchmark::State& state) {
  const auto& files = F().listFiles;
  std::vector<char> buffer(256 * 1024);
  for (auto _ : state) {
    size_t total = 0;
    for (const auto& f : files) {
      int fd = ::open(f.c_str(), O_RDONLY);
      for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) total += n;
      ::close(fd);
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FileBytes(files)));
}
BENCHMARK(BM_ReadBytes1M)->Unit(benchmark::kMillisecond);

void BM_Load1M(benchmark::State& state) {
  const auto& files = F().listFiles;
  for (auto _ : state) {
    zk::AddressList list;
    for (size_t f = 0; f < files.size(); ++f) zk::LoadAddressFile(list, files[f], f > 0);
    if (list.Count() != kBigList) state.SkipWithError("wrong record count");
    state.PauseTiming();  // freeing the list is not part of the load
    { zk::AddressList gone = std::move(list); }
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FileBytes(files)));
  state.counters["records"] = kBigList;
}
BENCHMARK(BM_Load1M)->Unit(benchmark::kMillisecond);

// The page's Save: a rewrite through a temporary file, flushed to the disk before it
// replaces the old one.
void BM_Save1M(benchmark::State& state) {
  zk::AddressList& list = F().big;
  const std::string out = (F().dir / "saved.zkr").string();
  for (auto _ : state) {
    if (!zk::WriteAddressFile(list, out, zk::AddressWriteMode::Rewrite,
                              zk::TitleSource::FromList()))
      state.SkipWithError("write failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fs::file_size(out)));
}
BENCHMARK(BM_Save1M)->Unit(benchmark::kMillisecond);

// ---- Commands that remove many records ---------------------------------------------------

enum class Removal { ByMark, Unmarked, Range };

void RunRemoval(benchmark::State& state, const zk::AddressList& source, Removal removal) {
  YesMessages yes;
  for (auto _ : state) {
    state.PauseTiming();
    zk::AddressList list = source;
    state.ResumeTiming();
    switch (removal) {
      case Removal::ByMark: zk::DeleteRecordsByMark(list, "t", yes); break;
      case Removal::Unmarked: zk::DeleteRecordsByMark(list, "", yes); break;
      case Removal::Range:
        list.SetSelection(list.Count() / 4, list.Count() * 3 / 4);
        zk::DeleteSelectedRecords(list);
        break;
    }
    benchmark::DoNotOptimize(list.Count());
    state.PauseTiming();
    { zk::AddressList gone = std::move(list); }
    state.ResumeTiming();
  }
  state.counters["records"] = source.Count();
}

void BM_DeleteByMark(benchmark::State& state) {
  RunRemoval(state, state.range(0) == kBigList ? F().big : F().extraction, Removal::ByMark);
}
BENCHMARK(BM_DeleteByMark)->Arg(kExtractionList)->Arg(kBigList)->Unit(benchmark::kMillisecond);

void BM_DeleteUnmarked(benchmark::State& state) {
  RunRemoval(state, state.range(0) == kBigList ? F().big : F().extraction, Removal::Unmarked);
}
BENCHMARK(BM_DeleteUnmarked)->Arg(kExtractionList)->Arg(kBigList)->Unit(benchmark::kMillisecond);

// The middle half of the list selected and deleted.
void BM_DeleteRange(benchmark::State& state) {
  RunRemoval(state, state.range(0) == kBigList ? F().big : F().extraction, Removal::Range);
}
BENCHMARK(BM_DeleteRange)->Arg(kExtractionList)->Arg(kBigList)->Unit(benchmark::kMillisecond);

void BM_ClearAllMarks(benchmark::State& state) {
  zk::AddressList list = state.range(0) == kBigList ? F().big : F().extraction;
  for (auto _ : state) zk::ClearAllMarks(list);
  state.counters["records"] = list.Count();
}
BENCHMARK(BM_ClearAllMarks)->Arg(kExtractionList)->Arg(kBigList)->Unit(benchmark::kMillisecond);

// ---- Context of the next record in a 100 MB source ----------------------------------------

// Next record (from the last one back to the first hit) and its context, as key W does,
// with one view for the whole run as the page keeps it.
void BM_NextRecordContext100MB(benchmark::State& state) {
  zk::AddressList list = F().sourceHits;
  YesMessages yes;
  zk::RunState run;
  CountingArea area;
  zk::ContextView view(area, yes, run);
  list.SetCurrent(2);
  view.ShowContext(list);
  for (auto _ : state) {
    if (list.Current() == list.Count()) list.SetCurrent(1);
    zk::NextRecord(list, zk::MoveBy::Key);
    view.ShowContext(list);
    if (area.lines != 9) state.SkipWithError("wrong context");
  }
  state.counters["sourceMB"] = static_cast<double>(fs::file_size(F().source)) / (1 << 20);
}
BENCHMARK(BM_NextRecordContext100MB)->Unit(benchmark::kMillisecond);

// The floor of a first display: read() of the whole source, as `cat` does.
void BM_ReadSource100MB(benchmark::State& state) {
  const std::string& source = F().source;
  std::vector<char> buffer(256 * 1024);
  for (auto _ : state) {
    size_t total = 0;
    int fd = ::open(source.c_str(), O_RDONLY);
    for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) total += n;
    ::close(fd);
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_ReadSource100MB)->Unit(benchmark::kMillisecond);

// The first display of a hit near the end of the file in a view that has shown nothing of
// that file yet (a page opened afresh).
void BM_FirstContextNearEnd100MB(benchmark::State& state) {
  zk::AddressList list = F().sourceHits;
  YesMessages yes;
  zk::RunState run;
  for (auto _ : state) {
    CountingArea area;
    zk::ContextView view(area, yes, run);
    list.SetCurrent(list.Count());
    view.ShowContext(list);
    if (area.lines != 9) state.SkipWithError("wrong context");
  }
}
BENCHMARK(BM_FirstContextNearEnd100MB)->Unit(benchmark::kMillisecond);

// A widening step after a full display near the end: the cache of lines around the hit is
// read, then one line is added.
void BM_WidenNearEnd100MB(benchmark::State& state) {
  zk::AddressList list = F().sourceHits;
  YesMessages yes;
  zk::RunState run;
  CountingArea area;
  zk::ContextView view(area, yes, run);
  const int last = list.Count();
  for (auto _ : state) {
    state.PauseTiming();
    list.At(last).Range = "0305";
    list.SetCurrent(last);
    view.Invalidate();  // a full display, after which the cache is read again
    view.ShowContext(list);
    state.ResumeTiming();
    view.AfterPlus(list);
  }
}
BENCHMARK(BM_WidenNearEnd100MB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
