// zevo's command line with the options beside the show: --view, --print,
// --info, --sauce, --ice, --blink, --delay, --baud and --color=none. Without
// any of them the command line goes to the show exactly as given.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "pc/terminal/term_caps.h"
#include "pc/terminal/terminal_host.h"

namespace viewer {

enum class Mode : uint8_t { Show, View, Print, Info };

struct Options {
  Mode mode = Mode::Show;
  bool any = false;    // some option of these was given
  bool sauce = false;  // --sauce: the show too cuts the record and takes its iCE flag
  int8_t blink_lock = -1;
  uint32_t delay_us = 0;
  bool color_none = false;
  std::vector<std::string>
      rest;  // everything else, in order (paths, the show's arguments, --color)
};

// Takes these options out of args (scanning stops at "--", which is kept for
// the show and dropped for the others). False with a message for a bad one.
bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error);

// The draw delay in microseconds per byte for a modem of this many bits a
// second: ten bits a byte (start, eight data, stop).
uint32_t BaudDelayUs(uint32_t baud);

// --info: each file's SAUCE fields, or that it has none, as UTF-8 text.
// Returns the exit code: 0, or 1 when a file could not be read.
int RunInfo(const std::vector<std::string>& files, std::string& out, std::string& errors);
// --print: each file drawn offscreen, as text in the colour depth (none: plain).
int RunPrint(const std::vector<std::string>& files, std::optional<pc::terminal::ColorDepth> depth,
             int8_t blink_lock, std::string& out, std::string& errors);

// The show's hooks for these options: the blink lock at power-on, and with
// --sauce the record cut off each file and its iCE flag applied. Without
// them the hooks stay nil.
void InstallShowHooks(const Options& options);

// How the show and the viewer are run on the PC: the terminal host, unless
// main has chosen another (the window).
using HostRunner = int (*)(int argc, char** argv, const pc::terminal::TerminalOptions& options,
                           int (*program_main)(int argc, char** argv));
int RunOnTerminal(int argc, char** argv, const pc::terminal::TerminalOptions& options,
                  int (*program_main)(int argc, char** argv));
struct RunHostRec {
  HostRunner runner = RunOnTerminal;
};
inline HostRunner& RunHost() {
  return pc::Record<RunHostRec>().runner;
}

// The program: zevo's main.
int ZevoCommandLine(int argc, char** argv);

}  // namespace viewer
