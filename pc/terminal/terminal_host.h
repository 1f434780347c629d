// The terminal host: runs the emulated PC on a real Linux terminal, keyboard,
// mouse and sound card.
//
// Use from a program's main:
//
//   int ProgramMain(int argc, char** argv);  // the program, on the emulated PC
//   int main(int argc, char** argv) {
//     pc::terminal::TerminalOptions options;
//     options.screen = pc::terminal::ScreenChoice::Normal;  // the card player
//     return pc::terminal::RunWithTerminalHost(argc, argv, options, ProgramMain);
//   }
//
// RunWithTerminalHost removes the host's own options (--color=truecolor|256|16)
// from argv, installs the host with pc::SetHost, and runs program_main, which
// powers the PC on (pc::ResetPc) and starts the console itself. A return from
// program_main is pc::Halt(code), as falling off the end of a DOS program is:
// the exit chain runs, then Host::Exit restores the terminal and ends the
// process. Every other end goes through Host::Exit too.
//
// The terminal is taken over lazily, at the first Poll or WaitUntil: a program
// that only writes a usage text and ends leaves the terminal alone.
//
// What the user sees: the emulated screen, centred, with the border colour
// around it (a terminal of fewer than 25 rows is first asked to grow to 25,
// and given back its size at the end; where it does not, a window of the
// rows, see frame_renderer.h); on the alternate screen (it disappears at exit, like a full-screen
// program) or on the normal screen (the picture stays, the shell's prompt
// comes on the line below it). Text from WriteStdout and anything else written
// to standard output or error while the picture is up appears after the
// terminal is restored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pc/args.h"
#include "pc/hostkit/display.h"
#include "pc/hostkit/live_host.h"
#include "pc/pixels/psf_font.h"
#include "pc/terminal/frame_renderer.h"
#include "pc/terminal/graphics_probe.h"
#include "pc/terminal/pixel_frames.h"
#include "pc/terminal/term_caps.h"
#include "pc/terminal/tty_session.h"

namespace pc::terminal {

enum class ScreenChoice : uint8_t {
  Alternate,  // the slide show: the terminal's alternate screen
  Normal,     // the card player: the picture stays after the end
};

struct TerminalOptions {
  ScreenChoice screen = ScreenChoice::Alternate;
  // Colour depth from the command line; unset means detected from TERM and COLORTERM.
  std::optional<ColorDepth> color;
  // Capabilities given whole (tests); overrides detection and `color`.
  std::optional<TermCaps> caps;
  bool sound = true;  // false: never open an audio device (Bell() instead)
  bool mouse = true;  // false: no mouse reporting (a program without mouse use)
  // The terminal device (benchmarks and tests give a pseudo-terminal).
  const char* tty_path = "/dev/tty";
  // --pixels: the screen in the terminal's pixels (Off: text cells), drawn
  // with this font, cell width and aspect.
  PixelProtocol pixel_protocol = PixelProtocol::Off;
  std::string font;  // empty: the default font
  bool nine_dots = true;
  bool aspect = false;
  int scale = 0;                    // the picture's scale; 0: the largest that fits the terminal
  pixels::PngWriter png = nullptr;  // kitty images as PNG (else raw RGB)
  // How long the terminal is given to answer the graphics questions.
  int probe_ms = 500;
};

// The host's option as a table row: "--color=truecolor" (or "24bit"), "256"
// or "16", the value also as the next argument, stored into options.
OptionSpec ColorOption(TerminalOptions& options);

// "--pixels=sixel|kitty|auto|off", stored into options.
OptionSpec PixelsOption(TerminalOptions& options);

// Removes the host's options from argv (and lowers argc). Scanning stops at
// "--". Returns false with a message for a bad value.
bool ParseTerminalArgs(int& argc, char** argv, TerminalOptions& options, std::string* error);

// The message for a terminal that cannot show a screen (one that cannot
// position the cursor, such as TERM=dumb), or "" for a usable one.
std::string UnusableTerminal(const TermCaps& caps, const char* term);

// Parses the options, installs a TerminalHost and runs the program on it; the
// process ends through pc::Halt and Host::Exit with the program's exit code.
// Returns only for a bad host option, with 2, or for a terminal that cannot
// show the screen, with 1, after a message on standard error (the terminal
// untouched).
int RunWithTerminalHost(int argc, char** argv, TerminalOptions options,
                        int (*program_main)(int argc, char** argv));

// The terminal's side of the live host (see pc/hostkit/live_host.h): the
// terminal taken lazily, its bytes decoded into events, frames through the
// FrameRenderer, sleeps in poll() on the terminal and the signal self-pipe.
class TerminalHost final : public hostkit::LiveHost {
 public:
  // font: the pixel renderer's, for options.pixels other than Off.
  explicit TerminalHost(const TerminalOptions& options = {}, pixels::Font font = {});
  ~TerminalHost() override;

  void Bell() override;
  [[noreturn]] void Exit(int code) override;
  void SetTakeInput(bool take) override;
  bool InputPending() override;

  const TermCaps& caps() const { return caps_; }

  // The rows of text mode, which a shorter terminal is asked to grow to.
  static constexpr int kPictureRows = 25;

 private:
  void TakeDevices() override;
  // Signals, input: returns whether a key or mouse event was delivered.
  bool TakeEvents(uint64_t now) override;
  bool DrawFrame(uint64_t now) override { return DrawPicture(now); }
  bool Sleep(uint64_t wake_ms, bool input_wakes) override;
  bool CellsBlink() const override {
    return pixel_mode_ ? pixels_.blinking() : renderer_.blinking();
  }
  bool CursorBlinks() const override { return pixel_mode_ && image_.cursor_visible; }

  std::string RestoreBytes() const;
  void ReadInput(uint64_t now);
  bool Deliver();
  // blink_on_anyway: the last picture, which stays, shows its blinking cells.
  bool DrawPicture(uint64_t now, bool blink_on_anyway = false);
  void UpdateSize();
  // The window-size request that grows a short terminal, or nothing.
  std::string AskForPictureRows();
  // Asks the terminal what it draws and waits a moment for the answers;
  // chooses pixels or text cells.
  void ProbeGraphics();
  // The modes the pixel picture needs (after taking the terminal, and again
  // after a stop).
  std::string PixelModesOn() const;
  void SizePixels();

  TerminalOptions options_;
  TermCaps caps_;
  TtySession tty_;
  FrameRenderer renderer_;
  hostkit::ScreenImage image_;
  std::string frame_;
  std::string restore_;  // last restore bytes given to the session
  bool tty_dead_ = false;
  int rows_asked_ = 0;  // the terminal's rows before it was asked to grow
  // The pixel picture: chosen when the terminal was taken.
  PixelFrames pixels_;
  bool pixel_mode_ = false;
  PixelProtocol protocol_ = PixelProtocol::Off;
  GraphicsProbe probe_;  // in pixel runs, late answers are kept from the keys
};

}  // namespace pc::terminal
