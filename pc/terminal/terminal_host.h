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

#include <time.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pc/args.h"
#include "pc/host.h"
#include "pc/terminal/frame_renderer.h"
#include "pc/terminal/input_decoder.h"
#include "pc/terminal/speaker_audio.h"
#include "pc/terminal/term_caps.h"
#include "pc/terminal/tone_stream.h"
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
};

// The host's option as a table row: "--color=truecolor" (or "24bit"), "256"
// or "16", the value also as the next argument, stored into options.
OptionSpec ColorOption(TerminalOptions& options);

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

// The Linux side of any host: a clock in milliseconds (CLOCK_MONOTONIC, or
// the cheap CLOCK_MONOTONIC_COARSE), the local time of day, and all of a text
// written to standard output.
uint64_t ClockMs(clockid_t clock);
uint64_t MonotonicNs();  // CLOCK_MONOTONIC in nanoseconds, for the speaker's stamps
uint32_t LocalMsSinceMidnight();
void WriteAllStdout(std::string_view text);

// The display of the emulated PC (pc::g_pc) as the renderer takes it.
void CaptureScreen(ScreenImage& image);

class TerminalHost final : public Host {
 public:
  explicit TerminalHost(const TerminalOptions& options = {});
  ~TerminalHost() override;

  uint64_t NowMs() override;
  uint32_t MsSinceMidnight() override;
  void Poll() override;
  void WaitUntil(uint64_t deadline_ms, bool wake_on_input) override;
  void SetTone(uint32_t hz) override;
  bool HasAudio() override;
  void Bell() override;
  void WriteStdout(std::string_view text) override;
  [[noreturn]] void Exit(int code) override;
  void SetTakeInput(bool take) override;
  bool InputPending() override;

  const TermCaps& caps() const { return caps_; }

  // How often the display may be redrawn and input taken while busy.
  static constexpr uint64_t kFrameMs = 16;  // about 60 frames a second
  // Half a blink period: the VGA blinks at about one cycle per second
  // (32 vertical retraces on, 32 off at 70 Hz = 0.46 s each).
  static constexpr uint64_t kBlinkHalfMs = 450;
  // The rows of text mode, which a shorter terminal is asked to grow to.
  static constexpr int kPictureRows = 25;
  // Most polls between two reads of the clock.
  static constexpr uint32_t kMaxPollStride = 256;

 private:
  void EnsureActive();
  std::string RestoreBytes() const;
  // Signals, input: returns whether a key or mouse event was delivered.
  bool Service(uint64_t now);
  void ReadInput(uint64_t now);
  bool Deliver();
  // blink_on_anyway: the last picture, which stays, shows its blinking cells.
  void DrawFrame(uint64_t now, bool blink_on_anyway = false);
  void DrawIfDue(uint64_t now);
  void UpdateSize();
  // The window-size request that grows a short terminal, or nothing.
  std::string AskForPictureRows();
  // Notes how a wait ended: at its deadline (reached) or by input.
  void EndWait(uint64_t deadline_ms, bool reached);

  TerminalOptions options_;
  TermCaps caps_;
  TtySession tty_;
  FrameRenderer renderer_;
  InputDecoder decoder_;
  SpeakerAudio audio_;
  ScreenImage image_;
  std::string frame_;
  std::string restore_;  // last restore bytes given to the session
  bool active_ = false;
  bool tty_dead_ = false;
  bool take_input_ = true;
  uint64_t start_ms_ = 0;
  uint64_t next_poll_ms_ = 0;
  uint64_t last_frame_ms_ = 0;
  uint32_t polls_left_ = 1, poll_stride_ = 1;
  uint64_t last_clock_ms_ = 0;
  int rows_asked_ = 0;  // the terminal's rows before it was asked to grow
  ToneStamper stamper_;
};

}  // namespace pc::terminal
