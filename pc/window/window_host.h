// The window host: runs the emulated PC in an SDL2 window, drawn in pixels
// with a console font (pc/pixels), with the keyboard, mouse and sound card.
//
// Use from a program's main, in place of the terminal host:
//
//   pc::pixels::PixelArgs pixels;  // from ParsePixelArgs: --window, --font, ...
//   if (pixels.window) return pc::window::RunWithWindowHost(argc, argv, options, ProgramMain);
//
// As on the terminal host, a return from program_main is pc::Halt(code), and
// every end goes through Host::Exit. The window opens lazily, at the first
// Poll or WaitUntil: a program that only writes a usage text opens none.
//
// What the user sees: the emulated screen at the largest whole multiple of
// its size that fits the window (or scaled down when the window is smaller),
// optionally stretched to 4:3 as a monitor showed it, centred, with the
// border colour around it. Alt-Enter switches full screen on and off. Keys
// arrive with the codes the terminal host gives them (character and BIOS scan
// code); mouse events in cells. The window's close button ends the program
// through pc::Halt(0), as the program's own Quit does; SIGTERM, SIGINT and
// SIGHUP end the process at once with the signal's status, as on the
// terminal. A video driver that shows nothing (SDL's offscreen and dummy
// drivers, where it falls back without a display) is refused.
#pragma once

#include <string>

namespace pc::window {

struct WindowOptions {
  std::string title = "PC";  // the program's name: the window's title, and in messages
  bool nine_dots = true;     // 9-pixel-wide cells
  bool aspect = false;       // stretch to 4:3
  bool sound = true;         // false: never open an audio device (Bell() rings nothing)
  bool mouse = true;         // false: mouse events are not given to the PC
  // The window's first size in pixels; 0: a multiple of the picture that fits the screen.
  int width = 0, height = 0;
  // Tests: a video driver that shows nothing (SDL's dummy driver) is taken.
  bool invisible_ok = false;
};

// Loads the font and SDL, installs a WindowHost and runs the program on it.
// Returns only when the font or the library cannot be had, with 2, after a
// message on standard error. A window that cannot be opened when the program
// first needs it ends the process with 2 after "TITLE: cannot open a window:
// REASON" on standard error.
int RunWithWindowHost(int argc, char** argv, const std::string& font_path, WindowOptions options,
                      int (*program_main)(int argc, char** argv));

}  // namespace pc::window
