// Interpreter throughput on the screen files of the shared corpus, side by
// side with libvterm (parser, state and screen) fed the same files. libvterm
// gets them converted to UTF-8 (code page 437 above 127) before timing starts.
// After the runs the ratio of the two throughputs is printed.
#include <benchmark/benchmark.h>

extern "C" {
#include <vterm.h>
}

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "pc/cp437.h"
#include "pc/sim_host.h"
#include "render/ansi.h"
#include "render/console.h"
#include "render/music.h"
#include "tests/support/corpus.h"
#include "tests/support/start_console.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> LoadCorpus() {
  std::vector<std::string> files;
  for (const fs::path& p : zvtest::CorpusFiles()) {
    std::ifstream in(p, std::ios::binary);
    files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return files;
}

const std::vector<std::string>& Corpus() {
  static const std::vector<std::string> files = LoadCorpus();
  return files;
}

size_t CorpusBytes() {
  size_t n = 0;
  for (const std::string& f : Corpus()) n += f.size();
  return n;
}

std::string ToUtf8(const std::string& cp437) {
  std::string out;
  out.reserve(cp437.size() * 2);
  for (char c : cp437) {
    auto b = static_cast<uint8_t>(c);
    if (b < 0x80)
      out += c;
    else
      pc::AppendUtf8(out, pc::kCp437Glyph[b]);
  }
  return out;
}

void BM_Interpreter(benchmark::State& state) {
  if (Corpus().empty()) {
    state.SkipWithError("corpus folder absent: ../shared/corpus");
    return;
  }
  pc::SimHost host;
  zvtest::StartInterpreter();
  for (auto _ : state) {
    for (const std::string& f : Corpus())
      for (char c : f) AnsiWriteChar(static_cast<uint8_t>(c));
    benchmark::DoNotOptimize(pc::g_pc.vram.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * CorpusBytes()));
}
BENCHMARK(BM_Interpreter)->Unit(benchmark::kMillisecond);

void BM_Libvterm(benchmark::State& state) {
  if (Corpus().empty()) {
    state.SkipWithError("corpus folder absent: ../shared/corpus");
    return;
  }
  std::vector<std::string> utf8;
  for (const std::string& f : Corpus()) utf8.push_back(ToUtf8(f));
  VTerm* vt = vterm_new(25, 80);
  vterm_set_utf8(vt, 1);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  for (auto _ : state) {
    for (const std::string& f : utf8) vterm_input_write(vt, f.data(), f.size());
    VTermScreenCell cell;
    vterm_screen_get_cell(screen, VTermPos{0, 0}, &cell);
    benchmark::DoNotOptimize(cell);
  }
  // Throughput counted in the files' own bytes, the same for both.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * CorpusBytes()));
  vterm_free(vt);
}
BENCHMARK(BM_Libvterm)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  zvbench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double ours = reporter.bytes_per_second["BM_Interpreter"];
  double theirs = reporter.bytes_per_second["BM_Libvterm"];
  std::printf("\ncorpus: %zu files, %zu bytes\n", Corpus().size(), CorpusBytes());
  if (ours > 0 && theirs > 0)
    std::printf("interpreter %.1f MB/s, libvterm %.1f MB/s: ratio %.2f\n", ours / 1e6, theirs / 1e6,
                ours / theirs);
  benchmark::Shutdown();
  return 0;
}
