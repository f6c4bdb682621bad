// One disk-list enumeration with four mounted exFAT loop cards, against reading mountinfo alone.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <vector>

#include "corvane/platform/disk_enumeration.h"
#include "loop_card.h"

namespace {

// The second field of statm counts resident pages; for example, 3,000 pages of 4,096 bytes give
// 12,000 KiB.
std::size_t resident_kib() {
  std::ifstream statm("/proc/self/statm");
  std::size_t total_pages = 0;
  std::size_t resident_pages = 0;
  statm >> total_pages >> resident_pages;
  return resident_pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) / 1024;
}

void BM_EnumerateDisks(benchmark::State& state) {
  for (auto _ : state) {
    // An error skips the benchmark with the enumeration's own text; DoNotOptimize keeps the result
    // from being optimised away.
    auto disks = corvane::platform::enumerate_disks();
    if (!disks) state.SkipWithError(disks.error().c_str());
    benchmark::DoNotOptimize(disks);
  }
}

// The floor: the kernel's rendering of the mount table, read once.
void BM_ReadMountinfo(benchmark::State& state) {
  for (auto _ : state) {
    std::ifstream mountinfo("/proc/self/mountinfo");
    // Reads the whole file into a string each iteration, so the cost of producing and copying the
    // table is included.
    std::string text{std::istreambuf_iterator<char>(mountinfo), std::istreambuf_iterator<char>()};
    benchmark::DoNotOptimize(text);
  }
}

// Resident memory before and after 1,000 enumerations; the disk list must not leak from tick to tick.
void BM_MemoryAfterThousandEnumerations(benchmark::State& state) {
  for (auto _ : state) {
    (void)corvane::platform::enumerate_disks();  // warm caches and allocator pools
    const auto before = resident_kib();
    for (int i = 0; i < 1000; ++i) benchmark::DoNotOptimize(corvane::platform::enumerate_disks());
    state.counters["rss_before_KiB"] = static_cast<double>(before);
    // Growth is the resident size after the 1,000 calls minus the size before them; Iterations(1)
    // runs this once.
    state.counters["rss_growth_KiB"] = static_cast<double>(resident_kib()) - static_cast<double>(before);
  }
}

// Five repetitions, and only their aggregates (mean, median and standard deviation) are reported.
BENCHMARK(BM_EnumerateDisks)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ReadMountinfo)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_MemoryAfterThousandEnumerations)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  // Without loop cards, the program exits with 1 before any benchmark is registered to run.
  if (auto reason = corvane::testing::LoopCard::unavailable_reason()) {
    std::cerr << "disk enumeration benchmark needs loop cards: " << *reason << "\n";
    return 1;
  }
  ::setenv("CORVANE_ALLOW_LOOP_DEVICES", "1", 1);
  // Every card is held until main returns, which covers all benchmark runs.
  std::vector<std::unique_ptr<corvane::testing::LoopCard>> cards;
  for (const char* label : {"CARD1", "CARD2", "CARD3", "CARD4"}) {
    auto card = corvane::testing::LoopCard::create(label);
    if (!card) {
      std::cerr << card.error() << "\n";
      return 1;
    }
    cards.push_back(std::move(*card));
  }
  // One listing is printed up front, with 0 on error, so a run with the wrong disk count shows it.
  auto listed = corvane::platform::enumerate_disks();
  std::cerr << "disks listed: " << (listed ? listed->size() : 0) << "\n";
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
