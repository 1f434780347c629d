// Packs: opening the pick list in a zip pack of 10,000 members beside the
// same list over a directory of 10,000 files; and decoding each compression
// method in MB/s beside Info-ZIP's `unzip -p` of the same members where it
// reads the method (Debian's build reads neither reduce nor LZMA). The
// members of each method come from the corpus archives (../shared/corpus/
// archives) and tests/data/archives. Before any timing both sides do each
// job once: the same names first and last in the lists, the same bytes out
// of each method's members, or that figure is left out. Runs interleave over
// repetitions (bench/ratio_reporter.h).
//
// unzip is a process of its own: its figure includes starting it and reading
// the directory. Its rate is also given less that cost, measured as a run of
// `unzip -p` over the same archives naming a member they do not hold.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "archive/codecs.h"
#include "archive/pack_volume.h"
#include "archive/zip.h"
#include "bench/ratio_reporter.h"
#include "pc/dos.h"
#include "pc/sim_host.h"
#include "screens/picklist.h"
#include "tests/support/start_kit.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_writer.h"

using namespace screens;

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kMembers = 10'000;

// ---------------------------------------------------------------------------
// The pick list in a pack and in a directory

struct ListPlaces {
  zvtest::TempDir dir{"zvpackbench"};
  std::string pack, folder;
  ListPlaces() {
    std::vector<zvtest::ZipEntrySpec> entries;
    folder = dir.path() + "/files";
    fs::create_directory(folder);
    for (int i = 0; i < kMembers; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "F%06d.ANS", i);
      entries.push_back(zvtest::Entry(name, ""));
      std::ofstream(folder + "/" + name);
    }
    pack = dir.path() + "/pack.zip";
    std::ofstream(pack, std::ios::binary) << zvtest::MakeZip(entries);
  }
};
ListPlaces& Places() {
  static ListPlaces places;
  return places;
}

// The show's state for a pick list in `where`, the pack opener in place.
void StartList(const std::string& where) {
  zvtest::StartKit();
  PickLists() = {};
  pc::ResetDos();
  pc::g_dos().opener = archive::kPackOpener;
  pc::DosChDir(where);
}

void OpenPickList(benchmark::State& state, const std::string& where) {
  pc::SimHost host;
  StartList(where);
  for (auto _ : state) {
    host.Keys("\x1b");
    benchmark::DoNotOptimize(PickFile("*.*"));
  }
  state.SetItemsProcessed(state.iterations() * kMembers);
}
void BM_PickListInPack(benchmark::State& state) {
  OpenPickList(state, Places().pack);
}
void BM_PickListInDirectory(benchmark::State& state) {
  OpenPickList(state, Places().folder);
}
BENCHMARK(BM_PickListInPack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PickListInDirectory)->Unit(benchmark::kMillisecond);

// The first and last names of the list, and how many entries it holds.
std::string ListSummary(const std::string& where) {
  pc::SimHost host;
  StartList(where);
  host.Ext(pc::scan::kHome);
  host.Key(13, 0x1C);
  const std::string first = PickFile("*.*");
  host.Ext(pc::scan::kEnd);
  host.Key(13, 0x1C);
  const std::string last = PickFile("*.*");
  host.Key(27, pc::scan::kEsc);
  TagFile("*.*");  // the same reading, its entries kept
  return first + " .. " + last + " (" + std::to_string(PickLists().TagEntries.size()) + ")";
}

// ---------------------------------------------------------------------------
// Decoding by method

struct Member {
  std::string archive;
  size_t index = 0;        // in the central directory
  std::string unzip_name;  // as unzip lists it
};
struct MethodJob {
  std::vector<Member> members;
  uint64_t bytes = 0;
  bool peer = false;  // unzip reads it and gives the same bytes
};
std::map<uint16_t, MethodJob> g_jobs;
std::map<std::string, archive::ZipArchive> g_archives;

// The corpus archives, and the project's own test archives not among them
// (bzip2 and LZMA members).
std::vector<fs::path> ArchivePaths() {
  std::map<std::string, fs::path> by_name;
  for (const fs::path& dir : {fs::path(ZV_SOURCE_DIR) / "../shared/corpus/archives",
                              fs::path(ZV_SOURCE_DIR) / "tests/data/archives"}) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
      if (e.path().extension() == ".zip") by_name.try_emplace(e.path().filename(), e.path());
  }
  std::vector<fs::path> out;
  for (const auto& [name, path] : by_name) out.push_back(path);
  return out;
}

// Runs a command with its output into out (or thrown away); its exit status.
int Run(const std::vector<std::string>& args, std::string* out) {
  int pipe_fds[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (out) {
    if (pipe(pipe_fds) != 0) return -1;
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (out) {
    close(pipe_fds[1]);
    char buf[65536];
    for (ssize_t n; (n = read(pipe_fds[0], buf, sizeof buf)) > 0;) out->append(buf, n);
    close(pipe_fds[0]);
  }
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A name as an unzip pattern that matches only itself.
std::string Literal(const std::string& name) {
  std::string out;
  for (char c : name) {
    if (c == '*' || c == '?' || c == '[' || c == ']') {
      out += '[';
      out += c;
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

// unzip's commands for a method's members, one per archive.
std::vector<std::vector<std::string>> UnzipCommands(const MethodJob& job, bool none) {
  std::map<std::string, std::vector<std::string>> by_archive;
  for (const Member& m : job.members) by_archive[m.archive].push_back(Literal(m.unzip_name));
  std::vector<std::vector<std::string>> out;
  for (auto& [path, names] : by_archive) {
    std::vector<std::string> cmd = {"unzip", "-p", "-qq", path};
    if (none)
      cmd.push_back("no such member");
    else
      cmd.insert(cmd.end(), names.begin(), names.end());
    out.push_back(cmd);
  }
  return out;
}

std::string OursOf(const MethodJob& job) {
  std::string out;
  for (const Member& m : job.members) {
    const archive::ZipArchive& zip = g_archives[m.archive];
    std::vector<uint8_t> bytes;
    std::string error;
    if (!archive::ReadMember(zip, zip.members[m.index], 64u << 20, bytes, error))
      return "!" + error;
    out.append(bytes.begin(), bytes.end());
  }
  return out;
}

void BM_Ours(benchmark::State& state, uint16_t method) {
  const MethodJob& job = g_jobs[method];
  for (auto _ : state) benchmark::DoNotOptimize(OursOf(job).size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * job.bytes));
}
void BM_Unzip(benchmark::State& state, uint16_t method, bool none) {
  const MethodJob& job = g_jobs[method];
  const auto commands = UnzipCommands(job, none);
  for (auto _ : state)
    for (const auto& cmd : commands) benchmark::DoNotOptimize(Run(cmd, nullptr));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * job.bytes));
}

// Reads the archives, sorts their members by method and checks unzip's output
// against ours for each method.
void PrepareMethods() {
  for (const fs::path& p : ArchivePaths()) {
    archive::ZipArchive zip;
    std::string error;
    if (!archive::OpenZip(p.string(), zip, error)) continue;
    std::string listing;
    Run({"unzip", "-Z1", p.string()}, &listing);
    std::vector<std::string> unzip_names;
    for (size_t at = 0, nl; (nl = listing.find('\n', at)) != std::string::npos; at = nl + 1)
      unzip_names.push_back(listing.substr(at, nl - at));
    for (size_t i = 0; i < zip.members.size(); ++i) {
      const archive::ZipMember& m = zip.members[i];
      std::vector<uint8_t> bytes;
      if (m.is_dir || !archive::ReadMember(zip, m, 64u << 20, bytes, error)) continue;
      MethodJob& job = g_jobs[m.method];
      job.members.push_back(
          {p.string(), i, unzip_names.size() == zip.members.size() ? unzip_names[i] : ""});
      job.bytes += bytes.size();
    }
    g_archives[p.string()] = std::move(zip);
  }
  // Each archive's share of a method, checked on its own: a share unzip
  // cannot read (an archive it finds damaged) leaves the job when other
  // shares are read, so that both sides decode the same members.
  for (auto& [method, job] : g_jobs) {
    MethodJob kept, refused;
    std::map<std::string, MethodJob> shares;
    for (const Member& m : job.members) shares[m.archive].members.push_back(m);
    for (auto& [path, share] : shares) {
      std::string theirs;
      bool named = std::all_of(share.members.begin(), share.members.end(),
                               [](const Member& m) { return !m.unzip_name.empty(); });
      // unzip gives an archive's members in its directory's order, as ours.
      bool same = named && Run(UnzipCommands(share, false).front(), &theirs) == 0 &&
                  theirs == OursOf(share);
      MethodJob& into = same ? kept : refused;
      into.members.insert(into.members.end(), share.members.begin(), share.members.end());
    }
    kept.peer = !kept.members.empty();
    MethodJob& chosen = kept.peer ? kept : refused;
    for (const Member& m : refused.members)
      if (kept.peer)
        std::printf("left out of %s: %s of %s (unzip does not read it alike)\n",
                    archive::MethodName(method).c_str(), m.unzip_name.c_str(),
                    fs::path(m.archive).filename().c_str());
    chosen.bytes = OursOf(chosen).size();
    job = chosen;
    std::printf("same job, %-10s: %zu members, %llu bytes; unzip -p: %s\n",
                archive::MethodName(method).c_str(), job.members.size(),
                static_cast<unsigned long long>(job.bytes),
                job.peer ? "the same bytes" : "does not read it (no figure)");
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::printf(
      "peer: Info-ZIP unzip -p -qq ARCHIVE MEMBER... (stdout to /dev/null), one process per "
      "archive; pick list: PickFile(\"*.*\") on the simulated host, Esc when drawn\n");
  const std::string in_pack = ListSummary(Places().pack), in_dir = ListSummary(Places().folder);
  std::printf("same job, pick list: pack %s, directory %s\n", in_pack.c_str(), in_dir.c_str());
  if (in_pack != in_dir) {
    std::printf("the lists differ: no figures\n");
    return 1;
  }
  PrepareMethods();
  for (const auto& [method, job] : g_jobs) {
    const std::string name = archive::MethodName(method);
    benchmark::RegisterBenchmark(("BM_Ours/" + name).c_str(), BM_Ours, method)
        ->Unit(benchmark::kMillisecond);
    if (!job.peer) continue;
    benchmark::RegisterBenchmark(("BM_Unzip/" + name).c_str(), BM_Unzip, method, false)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_UnzipStart/" + name).c_str(), BM_Unzip, method, true)
        ->Unit(benchmark::kMillisecond);
  }
  std::vector<char*> args = zvbench::InterleavedArgs(argc, argv, 5);
  int count = static_cast<int>(args.size()) - 1;
  benchmark::Initialize(&count, args.data());
  zvbench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\n");
  zvbench::PrintSpread("pick list in a pack of 10,000 against a directory of 10,000",
                       zvbench::RatioSpread(reporter.ms_runs["BM_PickListInPack"],
                                            reporter.ms_runs["BM_PickListInDirectory"]));
  for (const auto& [method, job] : g_jobs) {
    const std::string name = archive::MethodName(method);
    const auto& ours = reporter.ms_runs["BM_Ours/" + name];
    if (ours.empty()) continue;
    std::vector<double> sorted = ours;
    std::sort(sorted.begin(), sorted.end());
    const double ms = sorted[sorted.size() / 2];
    const auto bytes = static_cast<double>(job.bytes);
    std::printf("%-10s ours %7.1f MB/s", name.c_str(), bytes / ms / 1000.0);
    if (job.peer) {
      std::vector<double> unzip = reporter.ms_runs["BM_Unzip/" + name],
                          start = reporter.ms_runs["BM_UnzipStart/" + name], net;
      for (size_t i = 0; i < std::min(unzip.size(), start.size()); ++i)
        net.push_back(std::max(unzip[i] - start[i], 1e-6));
      std::sort(unzip.begin(), unzip.end());
      std::sort(net.begin(), net.end());
      std::printf("  unzip -p %7.1f MB/s (%6.1f less its start)",
                  bytes / unzip[unzip.size() / 2] / 1000.0, bytes / net[net.size() / 2] / 1000.0);
      zvbench::PrintSpread("  time ours/unzip",
                           zvbench::RatioSpread(ours, reporter.ms_runs["BM_Unzip/" + name]));
    } else {
      std::printf("  (unzip does not read it)\n");
    }
  }
  benchmark::Shutdown();
  return 0;
}
