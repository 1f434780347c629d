// Times the drawing of a 4,000-byte screen file at a draw delay of 1 ms a
// byte on the terminal host and the real clock; it should take 4.0 s.
//
//   drawdelay_bench RESULT_FILE [BYTES [DELAY_MS]]
//
// Needs a terminal (run it through bench/run_drawdelay.sh). The figure goes
// to RESULT_FILE as "bytes delay_ms expected_ms measured_ms error_percent".
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "pc/dos.h"
#include "pc/pc.h"
#include "pc/runtime.h"
#include "pc/terminal/terminal_host.h"
#include "render/ansi.h"
#include "render/console.h"
#include "slideshow/playfile.h"
#include "slideshow/showstate.h"
#include "toolkit/toolkit.h"

using namespace render;
using namespace toolkit;
using namespace slideshow;

namespace {

using Clock = std::chrono::steady_clock;

std::string g_result_file;
size_t g_bytes = 4000;
unsigned g_delay = 1;
Clock::time_point g_start;
std::string g_dir;
pc::ExitProcType g_next_exit = nullptr;

// A picture of ordinary ANSI: coloured rows of text, exactly `bytes` long.
std::string ScreenFile(size_t bytes) {
  std::string s = "\x1b[0m\x1b[2J";
  int row = 0;
  while (s.size() < bytes) {
    s += "\x1b[1;3" + std::to_string(row % 8) + ";4" + std::to_string((row + 3) % 8) + "m";
    s += "Row " + std::to_string(++row) + " of the timing picture. ";
    s += "\x1b[0;36m\xB0\xB1\xB2\xDB\r\n";
  }
  s.resize(bytes);
  return s;
}

void Report() {
  auto ms = std::chrono::duration<double, std::milli>(Clock::now() - g_start).count();
  double expected = static_cast<double>(g_bytes) * g_delay;
  if (FILE* f = std::fopen(g_result_file.c_str(), "w")) {
    std::fprintf(f, "%zu %u %.0f %.1f %+.3f\n", g_bytes, g_delay, expected, ms,
                 expected > 0 ? (ms - expected) / expected * 100.0 : 0.0);
    std::fclose(f);
  }
  std::filesystem::remove_all(g_dir);
  pc::g_runtime().ExitProc = g_next_exit;
}

int BenchMain(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s RESULT_FILE [BYTES [DELAY_MS]]\n", argv[0]);
    return 2;
  }
  g_result_file = argv[1];
  if (argc > 2) g_bytes = std::strtoul(argv[2], nullptr, 10);
  if (argc > 3) g_delay = static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10));

  char tmpl[] = "/tmp/zvbenchXXXXXX";
  g_dir = mkdtemp(tmpl);
  std::ofstream(g_dir + "/BENCH.ANS", std::ios::binary) << ScreenFile(g_bytes);

  pc::ResetPc();
  InitConsole();
  DetectScreen();
  AnsiReset();
  InitToolkit();
  InitDirectVideo();
  pc::DosChDir(g_dir);
  ShowState() = {};
  ShowState().CurFileName = "BENCH.ANS";
  ShowState().DrawDelay = static_cast<uint16_t>(g_delay);
  ShowState().SingleFile = true;  // the program ends when the drawing is done
  g_next_exit = pc::g_runtime().ExitProc;
  pc::g_runtime().ExitProc = Report;
  g_start = Clock::now();
  PlayFile(ShowState().CurFileName);
  return 1;  // not reached: the file could not be opened
}

}  // namespace

int main(int argc, char** argv) {
  pc::terminal::TerminalOptions options;
  options.sound = false;
  return pc::terminal::RunWithTerminalHost(argc, argv, options, BenchMain);
}
