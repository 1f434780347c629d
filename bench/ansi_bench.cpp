// Interpreter throughput on the screen files of the shared corpus, side by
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
#include "pc/sim_host.h"
#include "pc/terminal/terminal_host.h"
#include "render/ansi.h"
#include "render/console.h"
#include "render/music.h"
#include "tests/support/corpus.h"
#include "tests/support/start_console.h"
#include "viewer/offscreen.h"
#include "viewer/text_out.h"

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

void BM_Interpreter(benchmark::State& state) {
  if (Corpus().empty()) {
    state.SkipWithError("corpus folder absent: ../shared/corpus");
    return;
  }
  pc::SimHost host;
  zvtest::StartInterpreter();
  // One untimed pass warms caches and the branch predictors, as for libvterm;
  // the simulated host's tone log (BEL beeps) is emptied so it never grows.
  auto pass = [&] {
    for (const std::string& f : Corpus())
      for (char c : f) AnsiWriteChar(static_cast<uint8_t>(c));
    host.ClearTones();
  };
  pass();
  for (auto _ : state) {
    pass();
    benchmark::DoNotOptimize(pc::g_pc().vram.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * CorpusBytes()));
}
BENCHMARK(BM_Interpreter)->Unit(benchmark::kMillisecond);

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
    state.SkipWithError("corpus folder absent: ../shared/corpus");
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
    state.SkipWithError("corpus folder absent: ../shared/corpus");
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
    state.SkipWithError("corpus folder absent: ../shared/corpus");
    return;
  }
  size_t out_bytes = 0;
  for (auto _ : state) {
    for (const std::string& f : Corpus()) {
      const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(f.data()), f.size());
      const viewer::Picture p = viewer::DrawOffscreen(bytes, viewer::ReadSauce(bytes));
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
    state.SkipWithError("corpus folder absent: ../shared/corpus");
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

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  zvbench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double ours = reporter.bytes_per_second["BM_Interpreter"];
  double theirs = reporter.bytes_per_second["BM_Libvterm"];
  double real = reporter.bytes_per_second["BM_InterpreterTerminalHost"];
  std::printf("\ncorpus: %zu files, %zu bytes\n", Corpus().size(), CorpusBytes());
  if (ours > 0 && theirs > 0)
    std::printf("interpreter %.1f MB/s, libvterm %.1f MB/s: ratio %.2f\n", ours / 1e6, theirs / 1e6,
                ours / theirs);
  if (real > 0 && theirs > 0)
    std::printf("interpreter on the terminal host %.1f MB/s: ratio %.2f\n", real / 1e6,
                real / theirs);
  const double print = reporter.bytes_per_second["BM_Print"];
  const double vt_print = reporter.bytes_per_second["BM_LibvtermPrint"];
  if (print > 0 && vt_print > 0)
    std::printf("--print %.1f MB/s, libvterm to text %.1f MB/s: ratio %.2f\n", print / 1e6,
                vt_print / 1e6, print / vt_print);
  benchmark::Shutdown();
  return 0;
}
