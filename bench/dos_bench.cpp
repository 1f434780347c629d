// The DOS layer over big directories.
//
// ShowFile/N: the directory work a slide show does per file in a directory of
// N files: the next entry of the search, then opening the file by its DOS
// name, reading a block and closing it. Its time is the show's cost per file;
// divided by the Auto show's one-second delay it is the share of a core the
// show uses (0.1 ms a file is 0.01 %).
//
// ListAliases/N: listing, from a fresh state, a directory of N long names
// that share their first characters, so that every one needs an alias of the
// same stem ("SHARED~1.ANS", "SHARED~2.ANS", ...), as a list does the first
// time it opens that directory.
//
// The directories are made once per size under $TMPDIR (or /tmp), dated an
// hour back as a collection that is not being changed, and removed at the end.
// There is no peer: the figures stand alone. Before any timing each directory
// is gone through once as the benchmark does it: every file found, opened by
// its DOS name and read whole, and every alias a name of its own, or the
// benchmark stops without figures (a search that ends early, or opens that
// fail, would be timed as work done).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "pc/dos.h"
#include "tests/support/temp_dir.h"

namespace {

std::string Parent() {
  const char* t = std::getenv("TMPDIR");
  return t && *t ? t : "/tmp";
}

// Keeps the made directories for the whole run.
std::map<std::string, std::string>& Dirs() {
  static std::map<std::string, std::string> dirs;
  return dirs;
}

// A directory holding n files named by name(i), made on first use.
template <typename NameOf>
const std::string& DirOf(const std::string& key, int n, NameOf name) {
  std::string& dir = Dirs()[key + std::to_string(n)];
  if (!dir.empty()) return dir;
  dir = zvtest::MakeTempDir("dos_bench_", Parent());
  for (int i = 0; i < n; ++i) {
    int fd = open((dir + "/" + name(i)).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      ssize_t w = write(fd, "\x1b[0mpicture\r\n", 13);
      (void)w;
      close(fd);
    }
  }
  struct timespec an_hour_ago[2] = {{0, UTIME_OMIT}, {time(nullptr) - 3600, 0}};
  utimensat(AT_FDCWD, dir.c_str(), an_hour_ago, 0);
  return dir;
}

std::string Numbered(const char* prefix, int i, const char* suffix) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s%06d%s", prefix, i, suffix);
  return buf;
}

constexpr char kContent[] = "\x1b[0mpicture\r\n";
constexpr int kShowSizes[] = {1000, 10000, 50000};
constexpr int kAliasSizes[] = {10000, 20000, 100000};

// Most files of a collection have 8.3 names, some long ones.
const std::string& ShowDir(int n) {
  return DirOf("show", n, [](int i) {
    return i % 10 == 0 ? Numbered("a long picture name ", i, ".ans") : Numbered("p", i, ".ans");
  });
}
const std::string& AliasDir(int n) {
  return DirOf("alias", n, [](int i) { return Numbered("shared beginning ", i, ".ans"); });
}

bool SameJob() {
  std::printf(
      "peer: none; ShowFile: DosFindNext, DosOpen by the DOS name, one 512-byte "
      "DosRead, DosClose; ListAliases: ResetDos, DosChDir, DosFindFirst/Next to the end\n");
  for (int n : kShowSizes) {
    pc::ResetDos();
    pc::DosChDir(ShowDir(n));
    pc::SearchRec rec;
    int files = 0, read_whole = 0;
    for (int e = pc::DosFindFirst("*.*", pc::faAnyFile, &rec); e == 0; e = pc::DosFindNext(&rec)) {
      if (rec.Attr & pc::faDirectory) continue;
      ++files;
      char block[512];
      uint16_t handle = 0, done = 0;
      if (pc::DosOpen(rec.Name, pc::kOpenRead, &handle) != 0) continue;
      pc::DosRead(handle, block, sizeof block, &done);
      pc::DosClose(handle);
      read_whole += std::string(block, done) == kContent;
    }
    std::printf("same job, ShowFile/%d: %d files found, %d read whole\n", n, files, read_whole);
    if (files != n || read_whole != n) return false;
  }
  for (int n : kAliasSizes) {
    pc::ResetDos();
    pc::DosChDir(AliasDir(n));
    pc::SearchRec rec;
    std::set<std::string> names;
    int files = 0;
    for (int e = pc::DosFindFirst("*.*", pc::faAnyFile, &rec); e == 0; e = pc::DosFindNext(&rec)) {
      if (rec.Attr & pc::faDirectory) continue;
      ++files;
      names.insert(rec.Name);
    }
    std::printf("same job, ListAliases/%d: %d files, %zu distinct names\n", n, files, names.size());
    if (files != n || names.size() != static_cast<size_t>(n)) return false;
  }
  return true;
}

void ShowFile(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  const std::string& dir = ShowDir(n);
  pc::ResetDos();
  pc::DosChDir(dir);
  pc::SearchRec rec;
  pc::DosFindFirst("*.*", pc::faAnyFile, &rec);
  char block[512];
  for (auto _ : state) {
    if (pc::DosFindNext(&rec) != 0) pc::DosFindFirst("*.*", pc::faAnyFile, &rec);
    uint16_t handle = 0, done = 0;
    if (pc::DosOpen(rec.Name, pc::kOpenRead, &handle) == 0) {
      pc::DosRead(handle, block, sizeof block, &done);
      pc::DosClose(handle);
    }
    benchmark::DoNotOptimize(done);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ShowFile)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);

void ListAliases(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  const std::string& dir = AliasDir(n);
  size_t listed = 0;
  for (auto _ : state) {
    pc::ResetDos();
    pc::DosChDir(dir);
    pc::SearchRec rec;
    listed = 0;
    for (int e = pc::DosFindFirst("*.*", pc::faAnyFile, &rec); e == 0; e = pc::DosFindNext(&rec))
      ++listed;
    benchmark::DoNotOptimize(listed);
  }
  state.counters["entries"] = static_cast<double>(listed);
}
BENCHMARK(ListAliases)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!SameJob()) {
    std::printf("the benchmark does another job: no figures\n");
    for (auto& [key, dir] : Dirs()) zvtest::RemoveTempDir(dir);
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (auto& [key, dir] : Dirs()) zvtest::RemoveTempDir(dir);
  return 0;
}
