// Data View page benchmarks (Google Benchmark, offscreen Qt): what a user of a list of
// 1,000,000 records waits for in the window — a refill of the grid, a page of scrolling, the
// next record with its context, a mark, and delete by mark.
//   build/release/bench/zakrista_dataview --benchmark_min_time=0.2
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <memory>
#include <vector>

#include "ui/ContextTextEdit.h"
#include "ui/DataViewPage.h"
#include "ui/ProgramState.h"
#include "ui/QtText.h"

namespace {

using namespace zk;

class YesMessages : public MessageService {
 public:
  void Message(const std::string&) override {}
  Answer AskYesNo(const std::string&) override { return Answer::Yes; }
  Answer AskYesNoCancel(const std::string&) override { return Answer::Yes; }
  void Warning(const std::string&) override {}
  InputResult InputBox(const std::string&, const std::string&, const std::string&) override {
    return {};
  }
};

struct Fixture {
  QTemporaryDir dir;
  RunState run;
  YesMessages messages;
  std::unique_ptr<ProgramState> state;
  std::unique_ptr<DataViewPage> page;
  std::string source;

  // A page over `count` records pointing at one source file of 1,000 lines; every third
  // record marked "m".
  explicit Fixture(int count) {
    state = std::make_unique<ProgramState>(run);
    state->Messages = &messages;
    state->SettingsPath = PathFromQString(dir.filePath("zakrista.ini"));
    source = PathFromQString(dir.filePath("source.txt"));
    std::ofstream out(source, std::ios::binary);
    for (int i = 1; i <= 1000; ++i) out << "source line " << i << " with some words\r\n";
    out.close();
    page = std::make_unique<DataViewPage>(*state);
    page->resize(1280, 700);
    page->show();
    (void)QTest::qWaitForWindowExposed(page.get());
    Fill(count);
  }

  void Fill(int count) {
    AddressList& list = page->List();
    list.ResetToEmpty();
    list.Store(1, MakeTitleRecord());
    for (int p = 2; p <= count; ++p) {
      const int line = 1 + p % 1000;
      list.Store(p, {source, "source.txt", std::to_string(line), "hit text of record " + std::to_string(p),
                     p % 3 == 0 ? "m" : "", "0303"});
    }
    list.TrimToCount(count);
    page->ListReplaced();
    QApplication::processEvents();
  }
};

void BM_RefillGrid(benchmark::State& st) {
  Fixture f(static_cast<int>(st.range(0)));
  for (auto _ : st) {
    f.page->ListReplaced();
    f.page->Grid()->viewport()->repaint();
  }
}

void BM_ScrollOnePage(benchmark::State& st) {
  Fixture f(static_cast<int>(st.range(0)));
  QScrollBar* bar = f.page->Grid()->verticalScrollBar();
  int value = 0;
  for (auto _ : st) {
    value = (value + bar->pageStep()) % bar->maximum();
    bar->setValue(value);
    f.page->Grid()->viewport()->repaint();
  }
}

void BM_NextRecordWithContext(benchmark::State& st) {
  Fixture f(static_cast<int>(st.range(0)));
  f.page->SelectAndShow(2);
  for (auto _ : st) {
    if (f.page->List().Current() == f.page->List().Count()) f.page->SelectAndShow(2);
    f.page->NextRecord(MoveBy::Key);
    f.page->TextArea()->viewport()->repaint();
  }
}

// The same over a source file of 100 MB, with records near its end: the context view must
// not pass over the whole file at every record.
void BM_NextRecordBigSource(benchmark::State& st) {
  Fixture f(1001);
  const std::string big = PathFromQString(f.dir.filePath("big.txt"));
  {
    std::ofstream out(big, std::ios::binary);
    const std::string tail(64, 'x');
    for (int i = 1; i <= 1300000; ++i) out << "line " << i << ' ' << tail << "\r\n";
  }
  AddressList& list = f.page->List();
  for (int p = 2; p <= list.Count(); ++p) {
    const int line = 1299000 + p;
    list.At(p) = {big, "big.txt", std::to_string(line), "hit " + std::to_string(line), "", "0303"};
  }
  f.page->ListReplaced();
  f.page->SelectAndShow(2);
  for (auto _ : st) {
    if (f.page->List().Current() == f.page->List().Count()) f.page->SelectAndShow(2);
    f.page->NextRecord(MoveBy::Key);
    f.page->TextArea()->viewport()->repaint();
  }
}

void BM_ToggleMark(benchmark::State& st) {
  Fixture f(static_cast<int>(st.range(0)));
  f.page->SelectAndShow(f.page->List().Count() / 2);
  for (auto _ : st) {
    f.page->ToggleMark();
    f.page->Grid()->viewport()->repaint();
  }
}

void BM_DeleteByMark(benchmark::State& st) {
  const int count = static_cast<int>(st.range(0));
  Fixture f(count);
  for (auto _ : st) {
    st.PauseTiming();
    f.Fill(count);
    st.ResumeTiming();
    f.page->DeleteByMark();
    f.page->Grid()->viewport()->repaint();
  }
}

// The same deletion on the list alone, without the window: what the page adds is the rest.
// The allocator puts off merging the freed records until the next large allocation; one is
// made here so that this work is charged to the deletion, as it is in the window.
void BM_DeleteByMarkListOnly(benchmark::State& st) {
  const int count = static_cast<int>(st.range(0));
  Fixture f(count);
  for (auto _ : st) {
    st.PauseTiming();
    f.Fill(count);
    st.ResumeTiming();
    DeleteRecordsByMark(f.page->List(), "m", f.messages);
    std::vector<char> large(8 << 20);
    benchmark::DoNotOptimize(large.data());
  }
}

}  // namespace

BENCHMARK(BM_DeleteByMarkListOnly)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RefillGrid)->Arg(10001)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollOnePage)->Arg(10001)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NextRecordWithContext)->Arg(10001)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NextRecordBigSource)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToggleMark)->Arg(10001)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteByMark)->Arg(10001)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
