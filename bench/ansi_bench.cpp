// Interpreter throughput on the screen files of the test corpus, side by
// side with libvterm (parser, state and screen) fed the same files. libvterm
// gets them converted to UTF-8 (code page 437 above 127) before timing starts.
// The interpreter runs on the simulated host and on the terminal host, whose
// polls, frames and output go to a pseudo-terminal that a thread drains (its
// music player silent: the real clock would make music take its real time).
// After the runs the ratios of the throughputs are printed.
//
// Also the whole path of `zevo --print` (a fresh offscreen PC per file, the
// scroll-back kept, the picture written as UTF-8 with 256-colour SGR) beside
// the same with libvterm (a fresh terminal per file, its scroll-back lines
// kept through sb_pushline, every cell written as UTF-8 with SGR colours).
//
// Before any timing both sides draw each corpus file on a fresh 80 x 25
// screen and their final screens are compared cell by cell (characters, code
// page 437 as Unicode): a peer of another size, or one that draws much else,
// stops the benchmark. libvterm's settings are printed with the figures. The
// runs of both sides interleave over 7 repetitions (Google Benchmark's random
// interleaving) and each ratio is printed as the median of the pairs with its
// range.
#include <benchmark/benchmark.h>

extern "C" {
#include <vterm.h>
}

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "bench/ratio_reporter.h"
#include "pc/cp437.h"
#include "pc/headless/headless_host.h"
#include "pc/sim_host.h"
#include "pc/terminal/terminal_host.h"
#include "render/ansi.h"
#include "render/console.h"
#include "render/music.h"
#include "tests/support/corpus.h"
#include "tests/support/start_console.h"
#include "viewer/offscreen.h"
#include "viewer/text_out.h"

using namespace render;

namespace {

const std::vector<std::string>& Corpus() {
  static const std::vector<std::string> files = zvtest::CorpusContents();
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

// Times `pass` over the corpus, after one untimed pass that warms caches and
// the branch predictors, as for libvterm.
template <class Pass>
void TimeCorpus(benchmark::State& state, Pass pass) {
  if (Corpus().empty()) {
    state.SkipWithError("corpus folder absent: tests/data/corpus");
    return;
  }
  pass();
  for (auto _ : state) {
    pass();
    benchmark::DoNotOptimize(pc::g_pc().vram.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * CorpusBytes()));
}

void WriteCorpusByteByByte() {
  for (const std::string& f : Corpus())
    for (char c : f) AnsiWriteChar(static_cast<uint8_t>(c));
}

void BM_Interpreter(benchmark::State& state) {
  pc::SimHost host;
  zvtest::StartInterpreter();
  // The simulated host's tone log (BEL beeps) is emptied so it never grows.
  TimeCorpus(state, [&] {
    WriteCorpusByteByByte();
    host.ClearTones();
  });
}
BENCHMARK(BM_Interpreter)->Unit(benchmark::kMillisecond);

// The same on the headless host, on which files are drawn for --print and
// the pictures (its Poll has nothing to do).
void BM_InterpreterHeadless(benchmark::State& state) {
  pc::HeadlessScope host;
  zvtest::StartInterpreter();
  TimeCorpus(state, WriteCorpusByteByByte);
}
BENCHMARK(BM_InterpreterHeadless)->Unit(benchmark::kMillisecond);

// The same files each handed over whole (AnsiWrite), as the offscreen
// drawing of --print, --png and the exports hands them: text goes to the
// console a run at a time. libvterm gets each file whole too.
void BM_InterpreterBuffers(benchmark::State& state) {
  pc::HeadlessScope host;
  zvtest::StartInterpreter();
  TimeCorpus(state, [] {
    for (const std::string& f : Corpus())
      AnsiWrite({reinterpret_cast<const uint8_t*>(f.data()), f.size()});
  });
}
BENCHMARK(BM_InterpreterBuffers)->Unit(benchmark::kMillisecond);

// A line feed on the last row (the whole screen scrolls) against an art
// byte (a block drawn in the middle of the screen), on the headless host:
// both count bytes, so their rates give the cost of one in the other.
constexpr size_t kCaseBytes = 1 << 16;
void BM_LineFeeds(benchmark::State& state) {
  pc::HeadlessScope host;
  zvtest::StartInterpreter();
  for (char c : std::string_view("\x1b[25;1H")) AnsiWriteChar(static_cast<uint8_t>(c));
  for (auto _ : state) {
    for (size_t i = 0; i < kCaseBytes; ++i) AnsiWriteChar('\n');
    benchmark::DoNotOptimize(pc::g_pc().vram.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kCaseBytes));
}
BENCHMARK(BM_LineFeeds)->Unit(benchmark::kMicrosecond);
void BM_ArtBytes(benchmark::State& state) {
  // Rows 2 to 24 hold 1840 cells: the run wraps there and never scrolls.
  const std::string lead = "\x1b[2;1H";
  pc::HeadlessScope host;
  zvtest::StartInterpreter();
  for (auto _ : state) {
    for (size_t done = 0; done < kCaseBytes; done += 1840) {
      for (char c : lead) AnsiWriteChar(static_cast<uint8_t>(c));
      for (size_t i = 0; i < 1840; ++i) AnsiWriteChar(0xDB);
    }
    benchmark::DoNotOptimize(pc::g_pc().vram.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kCaseBytes));
}
BENCHMARK(BM_ArtBytes)->Unit(benchmark::kMicrosecond);

// Both again, each case handed over whole (AnsiWrite): a line feed is still
// one move of the screen, an art byte one store in the console's run.
void BM_LineFeedsBuffers(benchmark::State& state) {
  pc::HeadlessScope host;
  zvtest::StartInterpreter();
  for (char c : std::string_view("\x1b[25;1H")) AnsiWriteChar(static_cast<uint8_t>(c));
  const std::vector<uint8_t> feeds(kCaseBytes, '\n');
  for (auto _ : state) {
    AnsiWrite(feeds);
    benchmark::DoNotOptimize(pc::g_pc().vram.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kCaseBytes));
}
BENCHMARK(BM_LineFeedsBuffers)->Unit(benchmark::kMicrosecond);
void BM_ArtBytesBuffers(benchmark::State& state) {
  std::vector<uint8_t> block = {0x1b, '[', '2', ';', '1', 'H'};
  block.resize(block.size() + 1840, 0xDB);
  pc::HeadlessScope host;
  zvtest::StartInterpreter();
  for (auto _ : state) {
    for (size_t done = 0; done < kCaseBytes; done += 1840) AnsiWrite(block);
    benchmark::DoNotOptimize(pc::g_pc().vram.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kCaseBytes));
}
BENCHMARK(BM_ArtBytesBuffers)->Unit(benchmark::kMicrosecond);

// An 80 x 25 pseudo-terminal whose output a thread reads and drops; it
// lives until the process ends.
const char* DrainedPty() {
  static std::string name = [] {
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return std::string();
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 25;
    ioctl(master, TIOCSWINSZ, &ws);
    // Held open: a master without an open slave reads as an error.
    if (open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC) < 0) return std::string();
    std::thread([master] {
      char buf[65536];
      while (read(master, buf, sizeof buf) > 0) {
      }
    }).detach();
    return std::string(ptsname(master));
  }();
  return name.empty() ? nullptr : name.c_str();
}

void BM_InterpreterTerminalHost(benchmark::State& state) {
  if (Corpus().empty()) {
    state.SkipWithError("corpus folder absent: tests/data/corpus");
    return;
  }
  const char* pty = DrainedPty();
  if (!pty) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  pc::SimHost sim;  // powers the PC on; the terminal host then runs it
  zvtest::StartInterpreter();
  auto* player = AnsiMusicPlayer();
  AnsiMusicPlayer() = [](std::string_view) -> uint8_t { return ' '; };
  {
    pc::terminal::TerminalOptions options;
    options.tty_path = pty;
    options.sound = false;
    pc::terminal::TerminalHost host(options);
    pc::SetHost(&host);
    auto pass = [] {
      for (const std::string& f : Corpus())
        for (char c : f) AnsiWriteChar(static_cast<uint8_t>(c));
    };
    pass();  // untimed warm-up
    for (auto _ : state) {
      pass();
      benchmark::DoNotOptimize(pc::g_pc().vram.data());
    }
    pc::SetHost(&sim);
  }
  AnsiMusicPlayer() = player;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * CorpusBytes()));
}
BENCHMARK(BM_InterpreterTerminalHost)->Unit(benchmark::kMillisecond);

void BM_Libvterm(benchmark::State& state) {
  if (Corpus().empty()) {
    state.SkipWithError("corpus folder absent: tests/data/corpus");
    return;
  }
  std::vector<std::string> utf8;
  for (const std::string& f : Corpus()) utf8.push_back(ToUtf8(f));
  VTerm* vt = vterm_new(25, 80);
  vterm_set_utf8(vt, 1);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  for (const std::string& f : utf8) vterm_input_write(vt, f.data(), f.size());  // warm-up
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

void BM_Print(benchmark::State& state) {
  if (Corpus().empty()) {
    state.SkipWithError("corpus folder absent: tests/data/corpus");
    return;
  }
  size_t out_bytes = 0;
  for (auto _ : state) {
    for (const std::string& f : Corpus()) {
      const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(f.data()), f.size());
      const viewer::Picture p = viewer::DrawOffscreen(bytes, formats::ReadSauce(bytes));
      out_bytes += viewer::PictureText(p, pc::terminal::ColorDepth::Palette256).size();
    }
  }
  benchmark::DoNotOptimize(out_bytes);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * CorpusBytes()));
}
BENCHMARK(BM_Print)->Unit(benchmark::kMillisecond);

// libvterm's scroll-back: the lines it pushes off its top.
int KeepLine(int cols, const VTermScreenCell* cells, void* user) {
  static_cast<std::vector<std::vector<VTermScreenCell>>*>(user)->emplace_back(cells, cells + cols);
  return 1;
}

void AppendVtCell(std::string& out, VTermScreen* screen, VTermScreenCell cell, uint32_t& pen) {
  vterm_screen_convert_color_to_rgb(screen, &cell.fg);
  vterm_screen_convert_color_to_rgb(screen, &cell.bg);
  const uint32_t next = static_cast<uint32_t>(cell.fg.rgb.red) << 16 |
                        static_cast<uint32_t>(cell.fg.rgb.green) << 8 | cell.fg.rgb.blue;
  if (next != pen) {
    char sgr[64];
    std::snprintf(sgr, sizeof sgr, "\x1b[38;2;%d;%d;%d;48;2;%d;%d;%dm", cell.fg.rgb.red,
                  cell.fg.rgb.green, cell.fg.rgb.blue, cell.bg.rgb.red, cell.bg.rgb.green,
                  cell.bg.rgb.blue);
    out += sgr;
    pen = next;
  }
  pc::AppendUtf8(out, cell.chars[0] ? cell.chars[0] : U' ');
}

void BM_LibvtermPrint(benchmark::State& state) {
  if (Corpus().empty()) {
    state.SkipWithError("corpus folder absent: tests/data/corpus");
    return;
  }
  std::vector<std::string> utf8;
  for (const std::string& f : Corpus()) utf8.push_back(ToUtf8(f));
  size_t out_bytes = 0;
  for (auto _ : state) {
    for (const std::string& f : utf8) {
      std::vector<std::vector<VTermScreenCell>> kept;
      VTerm* vt = vterm_new(25, 80);
      vterm_set_utf8(vt, 1);
      VTermScreen* screen = vterm_obtain_screen(vt);
      VTermScreenCallbacks callbacks{};
      callbacks.sb_pushline = KeepLine;
      vterm_screen_set_callbacks(screen, &callbacks, &kept);
      vterm_screen_reset(screen, 1);
      vterm_input_write(vt, f.data(), f.size());
      std::string out;
      uint32_t pen = UINT32_MAX;
      for (const auto& row : kept) {
        for (const VTermScreenCell& c : row) AppendVtCell(out, screen, c, pen);
        out += "\x1b[0m\n";
        pen = UINT32_MAX;
      }
      for (int r = 0; r < 25; ++r) {
        for (int c = 0; c < 80; ++c) {
          VTermScreenCell cell;
          vterm_screen_get_cell(screen, VTermPos{r, c}, &cell);
          AppendVtCell(out, screen, cell, pen);
        }
        out += "\x1b[0m\n";
        pen = UINT32_MAX;
      }
      out_bytes += out.size();
      vterm_free(vt);
    }
  }
  benchmark::DoNotOptimize(out_bytes);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * CorpusBytes()));
}
BENCHMARK(BM_LibvtermPrint)->Unit(benchmark::kMillisecond);

const char kPeerSettings[] =
    "libvterm: vterm_new(25, 80), vterm_set_utf8(1), its screen layer reset, input converted "
    "from code page 437 to UTF-8 before timing; --print peer: a fresh terminal per file, "
    "sb_pushline keeping the scroll-back, cells as UTF-8 with truecolor SGR";

// Each corpus file on a fresh 80 x 25 screen of both sides: the share of
// cells, not blank on both, whose characters agree. The two differ where the
// PC's console and a VT terminal differ (AVATAR codes, the wrap at the last
// column, music); below kSameJob the peer does another job.
constexpr double kSameJob = 0.50;  // measured: 57.6 % with libvterm 0.3
bool SameJob() {
  std::printf("peer: %s\n", kPeerSettings);
  if (Corpus().empty()) return true;
  pc::SimHost host;
  size_t cells = 0, equal = 0;
  for (const std::string& f : Corpus()) {
    zvtest::StartInterpreter();
    for (char c : f) AnsiWriteChar(static_cast<uint8_t>(c));
    host.ClearTones();
    VTerm* vt = vterm_new(25, 80);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    const std::string utf8 = ToUtf8(f);
    vterm_input_write(vt, utf8.data(), utf8.size());
    int rows = 0, cols = 0;
    vterm_get_size(vt, &rows, &cols);
    if (rows != pc::DisplayRows() || cols != pc::DisplayCols()) {
      std::printf("screens of another size: ours %dx%d, libvterm %dx%d\n", pc::DisplayCols(),
                  pc::DisplayRows(), cols, rows);
      vterm_free(vt);
      return false;
    }
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) {
        VTermScreenCell cell;
        vterm_screen_get_cell(screen, VTermPos{r, c}, &cell);
        const char32_t theirs = cell.chars[0] ? cell.chars[0] : U' ';
        const auto ch = static_cast<uint8_t>(pc::DisplayCell(c, r));
        const char32_t ours = ch == 0 ? U' ' : pc::kCp437Glyph[ch];
        if (ours == U' ' && theirs == U' ') continue;  // blank on both: says nothing
        equal += ours == theirs;
        ++cells;
      }
    vterm_free(vt);
  }
  const double share = static_cast<double>(equal) / static_cast<double>(cells);
  std::printf(
      "same job: %zu files, 80x25 both, %.1f%% of final non-blank cells agree (at least %.0f%%)\n",
      Corpus().size(), 100 * share, 100 * kSameJob);
  return share >= kSameJob;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args = zvbench::InterleavedArgs(argc, argv, 7);
  int count = static_cast<int>(args.size()) - 1;
  benchmark::Initialize(&count, args.data());
  if (!SameJob()) {
    std::printf("the peer does another job: no figures\n");
    return 1;
  }
  zvbench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\ncorpus: %zu files, %zu bytes\n", Corpus().size(), CorpusBytes());
  auto& bps = reporter.bytes_per_second_runs;
  zvbench::PrintSpread("interpreter / libvterm (bytes per second)",
                       zvbench::RatioSpread(bps["BM_Interpreter"], bps["BM_Libvterm"]));
  zvbench::PrintSpread("interpreter on the headless host / libvterm",
                       zvbench::RatioSpread(bps["BM_InterpreterHeadless"], bps["BM_Libvterm"]));
  zvbench::PrintSpread("interpreter on whole buffers (headless) / libvterm",
                       zvbench::RatioSpread(bps["BM_InterpreterBuffers"], bps["BM_Libvterm"]));
  zvbench::PrintSpread("line feed cost in art bytes (art bytes per second / line feeds per second)",
                       zvbench::RatioSpread(bps["BM_ArtBytes"], bps["BM_LineFeeds"]));
  zvbench::PrintSpread("the same, each case handed over whole",
                       zvbench::RatioSpread(bps["BM_ArtBytesBuffers"], bps["BM_LineFeedsBuffers"]));
  zvbench::PrintSpread("interpreter on the terminal host / libvterm",
                       zvbench::RatioSpread(bps["BM_InterpreterTerminalHost"], bps["BM_Libvterm"]));
  zvbench::PrintSpread("--print / libvterm to text",
                       zvbench::RatioSpread(bps["BM_Print"], bps["BM_LibvtermPrint"]));
  benchmark::Shutdown();
  return 0;
}
