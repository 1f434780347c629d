// zevo's command line: the options beside the show (--view, --print, --info,
// --sauce, --ice, --blink, --delay, --baud, --color=none), the terminal's
// --color and --pixels and the pixel display's options, read by one table; --info and
// --print; the show's hooks. Without any option the command line goes to the
// show exactly as given.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/args.h"
#include "pc/pixels/pixel_args.h"
#include "pc/terminal/term_caps.h"
#include "pc/terminal/terminal_host.h"
#include "viewer/batch_png.h"
#include "viewer/exports.h"

namespace viewer {

enum class Mode : uint8_t { Show, View, Print, Info };

struct Options {
  Mode mode = Mode::Show;
  bool sauce = false;  // --sauce: the show too cuts the record and takes its iCE flag
  int8_t blink_lock = -1;
  uint32_t delay_us = 0;
  bool color_none = false;
  int width = 0;  // --width: ANSI and BIN files drawn this wide (0: their own width)
};

// What a run of zevo does, one bit each: the options' table rows name the
// runs in which they do anything.
enum RunBit : uint32_t {
  kRunShow = 1,          // the slide show on the terminal
  kRunShowWindow = 2,    // the slide show in a window
  kRunView = 4,          // --view on the terminal
  kRunViewWindow = 8,    // --view in a window
  kRunPrint = 16,        // --print
  kRunInfo = 32,         // --info
  kRunPng = 64,          // --png
  kRunShowPixels = 128,  // the slide show on the terminal, --pixels other than off
  kRunViewPixels = 256,  // --view on the terminal, --pixels other than off
  kRunPngBatch = 512,    // --png into a directory, or --output-dir
  kRunMusic = 1024,      // --music
  kRunAnimation = 2048,  // --gif, --apng
  kRunThumbnail = 4096,  // --thumbnail
};

// The whole command line of zevo.
struct ZevoArgs {
  Options options;
  pc::pixels::PixelArgs pixels;
  pc::terminal::TerminalOptions host;  // --color, --pixels
  BatchOptions batch;                  // --output-dir, -r, -j
  ExportArgs exports;                  // --music, --gif, --apng, --thumbnail
  bool help = false;                   // --help, -h
  bool version = false;                // --version
  // The show's arguments or the files, without the options and "--".
  std::vector<std::string> rest;
};

// Reads args (without argument 0). False with a message (without the
// program's name) for an unknown option, a bad value, options that exclude
// each other, or an option that does nothing in the run the others choose.
// --help and --version need nothing else to be right.
bool ParseZevoArgs(const std::vector<std::string>& args, ZevoArgs& z, std::string& error);
// The run the options choose (a RunBit).
uint32_t RunOf(const ZevoArgs& z);
// The directory the pictures of a kRunPngBatch run go to.
std::string BatchDir(const ZevoArgs& z);

// The draw delay in microseconds per byte for a modem of this many bits a
// second: ten bits a byte (start, eight data, stop).
uint32_t BaudDelayUs(uint32_t baud);

// Where --info and --print send each file's text as soon as it is made;
// false when the output failed, and nothing more is made.
using TextSink = std::function<bool(std::string_view text)>;

// --info: each file's SAUCE fields, or that it has none, as UTF-8 text.
// Returns the exit code: 0, or 1 when a file could not be read.
int RunInfo(const std::vector<std::string>& files, const TextSink& out, std::string& errors);
// --print: each file drawn offscreen (at `width` columns when given, see
// DrawWidth), as text in the colour depth (none: plain), every used row of
// it, handed on before the next file is read.
int RunPrint(const std::vector<std::string>& files, std::optional<pc::terminal::ColorDepth> depth,
             int8_t blink_lock, const TextSink& out, std::string& errors, int width = 0);
// The same, collected in a string.
int RunInfo(const std::vector<std::string>& files, std::string& out, std::string& errors);
int RunPrint(const std::vector<std::string>& files, std::optional<pc::terminal::ColorDepth> depth,
             int8_t blink_lock, std::string& out, std::string& errors, int width = 0);

// Standard output of --print and --info, every write checked as cat checks
// it: after one fails, nothing more is tried.
struct StdoutState {
  int fd = 1;
  int error = 0;  // errno of the write or close that failed
};
bool WriteStdout(StdoutState& state, std::string_view text);
// Closes it (a last error may come only then) and gives the exit code: `code`,
// or 1 after a failure other than a closed pipe, with "zevo: standard output:
// <reason>" added to errors. A closed pipe ends the output quietly.
int FinishStdout(StdoutState& state, int code, std::string& errors);

// The show's hooks for these options: the blink lock at power-on, and with
// --sauce the record cut off each file and its iCE flag applied. Without
// them the hooks stay nil.
void InstallShowHooks(const Options& options);

// The viewer as the host runs it, over the list in g_view: powers the PC on,
// starts the console and runs the viewer.
int ViewProgram(int argc, char** argv);

}  // namespace viewer
