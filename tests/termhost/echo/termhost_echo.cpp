// A test program on the terminal host: shows each key and mouse event that it
// gets on the emulated screen, one numbered line each, for the end-to-end tests
// in tmux (tests/termhost/tmux_test.cpp) and the idle benchmark (bench/).
//
// Keys that end it: q returns from main, h calls pc::Halt(3), w writes a line
// to standard output through the host and then returns, a calls abort().
// Options: --normal (draw on the normal screen), --blink (a blinking line),
// --pidfile=PATH (writes the process id there once the screen is up).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pc/pc.h"
#include "pc/runtime.h"
#include "pc/terminal/terminal_host.h"

namespace {

constexpr int kFirstLogRow = 2;  // from 0
int g_line = 0;
int g_count = 0;

void Put(int col, int row, std::string_view text, uint8_t attr) {
  uint16_t* cells = pc::VideoPtr(pc::ActiveVideoSegment(), 0);
  int cols = pc::DisplayCols();
  for (char c : text) {
    if (col >= cols) break;
    cells[row * cols + col++] = static_cast<uint16_t>(attr << 8 | static_cast<uint8_t>(c));
  }
}

void Log(const std::string& text) {
  int rows = pc::DisplayRows();
  int log_rows = rows - kFirstLogRow - 1;
  char line[96];
  std::snprintf(line, sizeof line, "%03d %-70s", ++g_count, text.c_str());
  Put(0, kFirstLogRow + g_line % log_rows, line, 0x07);
  g_line++;
  Put(0, kFirstLogRow + g_line % log_rows, std::string(79, ' '), 0x07);
  // The cursor stays under the newest line.
  pc::BiosSetCursorPos(static_cast<uint8_t>(kFirstLogRow + g_line % log_rows), 0);
}

void OnMouse(uint16_t events, uint8_t buttons, int col, int row) {
  char buf[80];
  std::snprintf(buf, sizeof buf, "M %d %d %d ev=%02X", col, row, buttons, events);
  Log(buf);
}

int EchoMain(int argc, char** argv) {
  pc::ResetPc();
  std::string pidfile;
  bool blink = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a.starts_with("--pidfile=")) pidfile = std::string(a.substr(10));
    if (a == "--blink") blink = true;
  }
  Put(0, 0, "TERMHOST ECHO  q=quit h=halt w=write a=abort", 0x1F);
  if (blink) Put(50, 0, "BLINK", 0x9E);
  pc::MouseSetHandler(0x7F, OnMouse);
  pc::MouseShow(true);
  pc::BiosSetCursorPos(kFirstLogRow, 0);
  pc::PcPoll();
  pc::PcWaitUntil(pc::PcNowMs() + 1, false);  // the first frame is up
  if (!pidfile.empty()) {
    if (FILE* f = std::fopen(pidfile.c_str(), "w")) {
      std::fprintf(f, "%d\n", static_cast<int>(getpid()));
      std::fclose(f);
    }
  }
  for (;;) {
    uint16_t key = pc::KbdRead();
    auto ch = static_cast<uint8_t>(key & 0xFF), sc = static_cast<uint8_t>(key >> 8);
    char buf[40];
    std::snprintf(buf, sizeof buf, "K %02X %02X", ch, sc);
    Log(buf);
    if (ch == 'q') return 0;
    if (ch == 'h') pc::Halt(3);
    if (ch == 'a') std::abort();
    if (ch == 'w') {
      pc::ActiveHost().WriteStdout("written while drawing\n");
      return 4;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  pc::terminal::TerminalOptions options;
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == "--normal")
      options.screen = pc::terminal::ScreenChoice::Normal;
  return pc::terminal::RunWithTerminalHost(argc, argv, options, EchoMain);
}
