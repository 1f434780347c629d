// Opening the pick list over a directory of 10,000 and 100,000 files (read,
// sort, draw, then Esc), side by side with the floor under it: the same
// directory read by Linux alone (readdir, lstat of every entry, a sort of the
// names). After the runs the time per entry and the ratio of the two are
// printed for each size. Before any timing both sides list each directory
// once: the same number of files, the same first and last name, or the
// benchmark stops without figures.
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

using namespace screens;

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

// The peer: every entry read, lstat of each, the names sorted by their bytes
// ("." and ".." among them).
std::vector<std::string> LinuxListing(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return names;
  while (dirent* e = readdir(d)) {
    struct stat st;
    std::string path = dir + "/" + e->d_name;
    if (lstat(path.c_str(), &st) == 0) names.emplace_back(e->d_name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

void BM_LinuxListing(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string& dir = DirectoryOf(n);
  for (auto _ : state) {
    std::vector<std::string> names = LinuxListing(dir);
    benchmark::DoNotOptimize(names.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_LinuxListing)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

const char kPeerSettings[] =
    "Linux listing: opendir/readdir over the directory, lstat of every entry, std::sort of the "
    "names by bytes; pick list: PickFile(\"*.*\") on the simulated host, Esc as soon as it is "
    "drawn";

// Both sides over each directory: the entries the lists read (the tag list
// keeps its own) against the Linux listing less "." and "..", and the first
// and last names the pick list gives (Home or End, then Enter).
bool SameJob() {
  std::printf("peer: %s\n", kPeerSettings);
  for (int n : {10'000, 100'000}) {
    const std::string& dir = DirectoryOf(n);
    std::vector<std::string> names = LinuxListing(dir);
    std::erase_if(names, [](const std::string& s) { return s == "." || s == ".."; });
    pc::SimHost host;
    zvtest::StartKit();
    PickLists() = {};
    pc::ResetDos();
    pc::DosChDir(dir);
    host.Ext(pc::scan::kHome);
    host.Key(13, 0x1C);
    const std::string first = PickFile("*.*");
    host.Ext(pc::scan::kEnd);
    host.Key(13, 0x1C);
    const std::string last = PickFile("*.*");
    host.Key(27, pc::scan::kEsc);
    TagFile("*.*");  // the same reading of the directory, its entries kept
    const size_t listed = PickLists().TagEntries.size();
    std::printf("same job, %d files: pick list %s .. %s (%zu entries), Linux %s .. %s (%zu)\n", n,
                first.c_str(), last.c_str(), listed, names.empty() ? "" : names.front().c_str(),
                names.empty() ? "" : names.back().c_str(), names.size());
    if (names.size() != static_cast<size_t>(n) || listed != names.size() || names.empty() ||
        first != names.front() || last != names.back())
      return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!SameJob()) {
    std::printf("the peer does another job: no figures\n");
    return 1;
  }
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
