// Opening the pick list over a directory of 10,000 and 100,000 files (read,
// sort, draw, then Esc), side by side with the floor under it: the same
// directory read by Linux alone (readdir, lstat of every entry, a sort of the
// names). After the runs the time per entry and the ratio of the two are
// printed for each size.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "pc/dos.h"
#include "pc/sim_host.h"
#include "screens/picklist.h"
#include "tests/support/start_kit.h"
#include "tests/support/temp_dir.h"

namespace {

// One directory of n empty files "F000000.ANS" on, made once per size.
const std::string& DirectoryOf(int n) {
  static std::map<int, zvtest::TempDir> dirs;
  auto it = dirs.find(n);
  if (it == dirs.end()) {
    it = dirs.try_emplace(n, "zvbench").first;
    for (int i = 0; i < n; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "F%06d.ANS", i);
      std::ofstream(it->second.path() + "/" + name);
    }
  }
  return it->second.path();
}

void BM_OpenPickList(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string& dir = DirectoryOf(n);
  pc::SimHost host;
  zvtest::StartKit();
  PickLists() = {};
  pc::ResetDos();
  pc::DosChDir(dir);
  for (auto _ : state) {
    host.Keys("\x1b");
    benchmark::DoNotOptimize(PickFile("*.*"));
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_OpenPickList)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_LinuxListing(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string& dir = DirectoryOf(n);
  for (auto _ : state) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    while (dirent* e = readdir(d)) {
      struct stat st;
      std::string path = dir + "/" + e->d_name;
      if (lstat(path.c_str(), &st) == 0) names.emplace_back(e->d_name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    benchmark::DoNotOptimize(names.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_LinuxListing)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  zvbench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  for (int n : {10'000, 100'000}) {
    std::string arg = "/" + std::to_string(n);
    double list = reporter.ms["BM_OpenPickList" + arg],
           plain = reporter.ms["BM_LinuxListing" + arg];
    if (list > 0 && plain > 0)
      std::printf(
          "%6d files: pick list %.1f ms (%.2f us an entry), Linux listing %.1f ms: ratio %.1f\n", n,
          list, list * 1000 / n, plain, list / plain);
  }
  benchmark::Shutdown();
  return 0;
}
