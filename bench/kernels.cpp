// Kernel benchmarks: FoldForMatch, MbcsPos, PrepareLine + MatchLine, TextLineReader,
// LineSearcher and the prefilter's scan alone.
//
// By default they run over generated CP932 text (Japanese office text with CR LF). Set
// ZAKRISTA_BENCH_CORPUS to a folder (for example one made by make_corpus.py) to run the
// *Corpus benchmarks over every file in it; their "hits" counter is the number of matching
// lines, to compare with the generator's summary.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "engine/LineSearcher.h"
#include "engine/Matching.h"
#include "engine/Prefilter.h"
#include "files/TextLineReader.h"

namespace {

using zk::SearchOptions;

// Deterministic CP932 text: kanji, hiragana, katakana of both widths, ASCII words in mixed
// case, full-width letters and digits, spaces and punctuation; "needle" in about one line
// in a thousand.
std::string MakeText(size_t bytes) {
  const char* const words[] = {
      "\x93\xFA\x96\x7B", "\x89\xEF\x8E\xD0", "\x8E\x64\x8E\x96", "\x82\xCC", "\x82\xCD",
      "\x82\xAA", "\x82\xF0", "\x82\xC5\x82\xB7", "\x82\xDC\x82\xB7", "\x83\x66\x81\x5B\x83\x5E",
      "\x83\x74\x83\x40\x83\x43\x83\x8B", "\xBB\xB0\xCA\xDE\xB0", "file", "Error", "data", "OK",
      "\x82\x60\x82\x61\x82\x62", "\x82\x50\x82\x4F", "2026-12-20", "\x81\x40", " ", "\x81\x41",
      "\x81\x42", "(", ")", "\x90\x6A\x90\xB6", "\x83\x52\x83\x93\x83\x73\x83\x85\x81\x5B\x83\x5E",
  };
  // The fixed seed yields the same text on every run, so hit counts and rates from different runs
  // can be compared.
  std::mt19937 rng(1);
  std::string text;
  // The loop tests the size before it adds a line, so the last line may run past `bytes`. A line
  // has at most 32 words of at most 12 bytes, then "Needle" and CR LF: 32 * 12 + 6 + 2 = 392
  // bytes, which the spare 512 covers without another allocation.
  text.reserve(bytes + 512);
  while (text.size() < bytes) {
    const size_t n = 3 + rng() % 30;
    for (size_t i = 0; i < n; ++i) text += words[rng() % std::size(words)];
    if (rng() % 1000 == 0) text += "Needle";
    text += "\r\n";
  }
  return text;
}

// Built on the first call and kept until the program ends; the views from Lines() point into this
// string.
const std::string& Text() {
  static const std::string text = MakeText(16 << 20);
  return text;
}

// Splits Text() into views without the line ends. It looks for CR alone and steps two bytes past
// it, so it needs CR LF: for "ab\r\ncd\r\n" the first view is bytes 0 to 1 and the next line
// starts at 4. A last line without CR would run to the end of the text.
std::vector<std::string_view> Lines() {
  std::vector<std::string_view> lines;
  const std::string& t = Text();
  size_t i = 0;
  while (i < t.size()) {
    size_t cr = t.find('\r', i);
    if (cr == std::string::npos) cr = t.size();
    lines.emplace_back(t.data() + i, cr - i);
    i = cr + 2;
  }
  return lines;
}

const std::string& TextFile() {
  static const std::string path = [] {
    std::string p = (std::filesystem::temp_directory_path() / "zakrista_kernels_text.txt").string();
    // The temporary stream is destroyed at the end of this statement, so the file is flushed and
    // closed before a reader opens it.
    std::ofstream(p, std::ios::binary) << Text();
    return p;
  }();
  return path;
}

void BM_FoldForMatch(benchmark::State& state) {
  const auto lines = Lines();
  // Kept outside the loops so that its memory can be used again from line to line.
  std::string out;
  for (auto _ : state) {
    for (auto line : lines) {
      zk::FoldForMatch(line, true, true, true, true, false, out);
      benchmark::DoNotOptimize(out.data());
    }
  }
  // Counts the whole text, with the CR LF that the views leave out, so the rate has the same base
  // as in the benchmarks that read the file.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Text().size()));
}
BENCHMARK(BM_FoldForMatch)->Unit(benchmark::kMillisecond);

void BM_MbcsPos(benchmark::State& state) {
  const auto lines = Lines();
  for (auto _ : state) {
    int found = 0;
    // These four bytes do not occur in the generated text, where 90 6A is followed by 90 and never
    // by 8B. This therefore measures searches that no hit cuts short.
    for (auto line : lines) found += zk::MbcsPos("\x90\x6A\x8B\xE0", line) > 0;
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Text().size()));
}
BENCHMARK(BM_MbcsPos)->Unit(benchmark::kMillisecond);

void BM_PrepareAndMatchLine(benchmark::State& state) {
  SearchOptions o;
  o.Keywords = {"needle"};
  // Prepared once, outside the timed loop; only the work done for each line is measured.
  const auto prepared = zk::PrepareKeywords(o);
  const auto lines = Lines();
  std::string buffer;
  for (auto _ : state) {
    int hits = 0;
    for (auto line : lines) {
      zk::PrepareLine(line, o, buffer);
      // Adds 0 or 1, so a line counts once however often the keyword occurs in it.
      hits += zk::MatchLine(prepared, buffer, o).has_value();
    }
    benchmark::DoNotOptimize(hits);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Text().size()));
}
BENCHMARK(BM_PrepareAndMatchLine)->Unit(benchmark::kMillisecond);

void BM_TextLineReader(benchmark::State& state) {
  const std::string& path = TextFile();
  for (auto _ : state) {
    // A reader is used up after one pass, so each iteration opens the file again and that cost is
    // part of the time.
    zk::TextLineReader reader(path);
    std::string_view line;
    size_t bytes = 0;
    while (reader.Next(line)) bytes += line.size();
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Text().size()));
}
BENCHMARK(BM_TextLineReader)->Unit(benchmark::kMillisecond);

// The case numbers are also the indexes of kWorkloadNames and the arguments given to the
// benchmarks; a new case needs its name at the same place and wider argument ranges. Another
// number leaves the options at their defaults, with no keyword set here.
SearchOptions Workload(int which) {
  SearchOptions o;
  switch (which) {
    case 0: o.Keywords = {"needle"}; break;                                   // folded
    case 1: o.Keywords = {"\x90\x6A\x8B\xE0"}; o.UL = o.ZH = true; break;     // 針金, exact
    case 2: o.Keywords = {"\x83\x6A\x81\x5B\x83\x68\x83\x8B"}; break;         // ニードル, folded
    case 3: o.Keywords = {"needle", "\x90\x6A\x8B\xE0", "error"}; break;      // several
  }
  return o;
}
const char* const kWorkloadNames[] = {"needle", "hariganeExact", "needleKatakana", "threeKeywords"};

long long SearchOne(zk::LineSearcher& searcher, const std::string& path) {
  // Never set, so a search is not cancelled.
  std::atomic<bool> cancel{false};
  long long hits = 0;
  searcher.SearchFile(path, 0, cancel, [&](const zk::LineHit& h) {
    ++hits;
    return zk::HitReply{h.lineNumber};
  });
  return hits;
}

void BM_LineSearcher(benchmark::State& state) {
  const SearchOptions o = Workload(static_cast<int>(state.range(0)));
  // Built before timing starts: the set-up for the keywords is not measured, while opening and
  // reading the file is.
  zk::LineSearcher searcher(o);
  if (state.range(1)) searcher.ForceEveryLine();
  const std::string& path = TextFile();
  long long hits = 0;
  // Assigned, not added: the counter shows the hits of one pass, whatever the number of
  // iterations.
  for (auto _ : state) hits = SearchOne(searcher, path);
  state.SetLabel(std::string(kWorkloadNames[state.range(0)]) + (state.range(1) ? " every line" : ""));
  state.counters["hits"] = static_cast<double>(hits);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Text().size()));
}
// Four workloads, each with and without ForceEveryLine: eight runs, whose hits can be compared in
// pairs.
BENCHMARK(BM_LineSearcher)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The prefilter's scan alone, over one 256 KiB block of the text at a time (cut at a line
// end) copied into the same buffer first, as the searcher's reads leave it in the cache;
// CRs are counted on the way and the scan goes on after each candidate's line.
void PrefilterScan(benchmark::State& state, const std::string& text) {
  const SearchOptions o = Workload(static_cast<int>(state.range(0)));
  const zk::Prefilter pf = zk::Prefilter::Build(o, zk::PrepareKeywords(o));
  std::vector<std::string_view> blocks;
  for (size_t i = 0; i < text.size();) {
    size_t n = std::min<size_t>(256 << 10, text.size() - i);
    // Cuts just after the last CR in the window, so the next block starts with the LF. This needs
    // a CR in each full window; without one, rfind would return a position before the block or
    // none.
    if (i + n < text.size()) n = text.rfind('\r', i + n - 1) + 1 - i;
    blocks.emplace_back(text.data() + i, n);
    i += n;
  }
  std::string buffer(256 << 10, '\0');
  size_t next = 0;
  int64_t bytes = 0;
  long long candidates = 0;
  // One iteration scans one block, and the blocks are taken in turn. The text must not be empty,
  // or the remainder would be a division by zero.
  for (auto _ : state) {
    state.PauseTiming();
    const std::string_view b = blocks[next++ % blocks.size()];
    std::memcpy(buffer.data(), b.data(), b.size());
    state.ResumeTiming();
    size_t crs = 0;
    for (size_t from = 0; from < b.size();) {
      size_t counted = 0;
      const size_t at = pf.Find(buffer.data() + from, b.size() - from, 0, &counted);
      crs += counted;
      // Find's result is relative to `from`; a value at or past the remaining length means that no
      // candidate is left.
      if (at >= b.size() - from) break;
      ++candidates;
      const void* end = std::memchr(buffer.data() + from + at, '\r', b.size() - from - at);
      // With `from` 1000, a candidate at 50 and the next CR at 1080, the scan goes on at 1081.
      // Without a CR the block is finished.
      from = end ? static_cast<size_t>(static_cast<const char*>(end) - buffer.data()) + 1 : b.size();
    }
    benchmark::DoNotOptimize(crs);
    // Blocks differ in length after the cut, so the bytes are summed instead of derived from the
    // iteration count.
    bytes += static_cast<int64_t>(b.size());
  }
  state.SetLabel(kWorkloadNames[state.range(0)]);
  // For example, 10 candidates in 512 KiB give 20.
  state.counters["candidates/MiB"] = benchmark::Counter(static_cast<double>(candidates) * (1 << 20) / static_cast<double>(bytes));
  state.SetBytesProcessed(bytes);
}
void BM_PrefilterScan(benchmark::State& state) { PrefilterScan(state, Text()); }
BENCHMARK(BM_PrefilterScan)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// The same over the first 64 MiB of the corpus (ZAKRISTA_BENCH_CORPUS), whose text decides
// how often the prefilter's first offsets let a round through.
const std::string& CorpusText();
void BM_PrefilterScanCorpus(benchmark::State& state) {
  // Must come before PrefilterScan, which cannot take an empty text.
  if (CorpusText().empty()) {
    state.SkipWithError("ZAKRISTA_BENCH_CORPUS is not set");
    return;
  }
  PrefilterScan(state, CorpusText());
}
BENCHMARK(BM_PrefilterScanCorpus)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// The corpus: every regular file under ZAKRISTA_BENCH_CORPUS, in path order.
const std::vector<std::pair<std::string, uint64_t>>& CorpusFiles() {
  static const std::vector<std::pair<std::string, uint64_t>> files = [] {
    std::vector<std::pair<std::string, uint64_t>> list;
    const char* dir = std::getenv("ZAKRISTA_BENCH_CORPUS");
    // An empty list tells the corpus benchmarks to skip themselves.
    if (!dir) return list;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
      if (e.is_regular_file()) list.emplace_back(e.path().string(), e.file_size());
    }
    // Directory iteration has no fixed order; sorting keeps the files that make up CorpusText()
    // the same from run to run.
    std::sort(list.begin(), list.end());
    return list;
  }();
  return files;
}

const std::string& CorpusText() {
  static const std::string text = [] {
    std::string t;
    for (const auto& f : CorpusFiles()) {
      std::ifstream in(f.first, std::ios::binary);
      t.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      // Tested after a whole file, so the text can be longer than 64 MiB. The files are joined
      // with nothing between them: a last line without a line end runs into the next file's first
      // line.
      if (t.size() >= (64u << 20)) break;
    }
    return t;
  }();
  return text;
}

void BM_LineSearcherCorpus(benchmark::State& state) {
  const auto& files = CorpusFiles();
  if (files.empty()) {
    state.SkipWithError("ZAKRISTA_BENCH_CORPUS is not set");
    return;
  }
  zk::LineSearcher searcher(Workload(static_cast<int>(state.range(0))));
  uint64_t bytes = 0;
  for (const auto& f : files) bytes += f.second;
  long long hits = 0;
  for (auto _ : state) {
    // Reset for each pass, so that the counter is the total of one pass over the corpus.
    hits = 0;
    for (const auto& f : files) hits += SearchOne(searcher, f.first);
  }
  state.SetLabel(kWorkloadNames[state.range(0)]);
  state.counters["hits"] = static_cast<double>(hits);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_LineSearcherCorpus)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_TextLineReaderCorpus(benchmark::State& state) {
  const auto& files = CorpusFiles();
  if (files.empty()) {
    state.SkipWithError("ZAKRISTA_BENCH_CORPUS is not set");
    return;
  }
  uint64_t bytes = 0;
  for (const auto& f : files) bytes += f.second;
  for (auto _ : state) {
    long long lines = 0;
    for (const auto& f : files) {
      zk::TextLineReader reader(f.first);
      std::string_view line;
      while (reader.Next(line)) ++lines;
    }
    state.counters["lines"] = static_cast<double>(lines);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_TextLineReaderCorpus)->Unit(benchmark::kMillisecond);

}  // namespace

// Defines main, which has to be in the global namespace.
BENCHMARK_MAIN();
