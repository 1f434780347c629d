#include "pc/terminal/terminal_host.h"

#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <tuple>

#include "pc/hostkit/linux_side.h"
#include "pc/pc.h"
#include "pc/runtime.h"

namespace pc::terminal {

using hostkit::InputEvent;

namespace {

// Mouse reporting: presses and releases (1000), drags (1002), in the SGR
// form (1006) that has no limit on coordinates and names released buttons.
constexpr std::string_view kMouseOn = "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
constexpr std::string_view kMouseOff = "\x1b[?1006l\x1b[?1002l\x1b[?1000l";
// The window-size request (xterm's window operation 8): rows, then columns.
std::string SizeRequest(int rows, int cols) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "\x1b[8;%d;%dt", rows, cols);
  return buf;
}
// Autowrap off while drawing: writing the last column must never scroll.
constexpr std::string_view kAutowrapOff = "\x1b[?7l";
constexpr std::string_view kAutowrapOn = "\x1b[?7h";

}  // namespace

OptionSpec ColorOption(TerminalOptions& options) {
  return {.name = "--color",
          .takes_value = true,
          .check =
              [](std::string_view value) {
                return ParseColorDepth(value) ? std::string()
                                              : "unknown colour mode '" + Printable(value) +
                                                    "' (truecolor, 256 or 16)";
              },
          .target = [&options](std::string_view value) { options.color = ParseColorDepth(value); }};
}

bool ParseTerminalArgs(int& argc, char** argv, TerminalOptions& options, std::string* error) {
  const OptionSpec table[] = {ColorOption(options)};
  return ParseArgv(argc, argv, table, error);
}

std::string UnusableTerminal(const TermCaps& caps, const char* term) {
  if (caps.cursor_address) return "";
  return "This program needs a terminal that can position the cursor (TERM=" +
         Printable(term ? term : "") + ")";
}

int RunWithTerminalHost(int argc, char** argv, TerminalOptions options,
                        int (*program_main)(int argc, char** argv)) {
  hostkit::IgnoreWriteSignals();
  std::string error;
  const std::string name = Printable(argc > 0 ? argv[0] : "program");
  if (!ParseTerminalArgs(argc, argv, options, &error)) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), error.c_str());
    return 2;
  }
  error = UnusableTerminal(options.caps ? *options.caps : DetectCapsFromEnv(), std::getenv("TERM"));
  if (!error.empty()) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), error.c_str());
    return 1;
  }
  // Lives until the process ends: Exit never returns.
  static TerminalHost* host = new TerminalHost(options);
  SetHost(host);
  int code = program_main(argc, argv);
  // Falling off the end of the program is Halt(code): the exit chain runs.
  Halt(code);
}

TerminalHost::TerminalHost(const TerminalOptions& options)
    : LiveHost(options.sound, options.mouse), options_(options) {
  if (options.caps) {
    caps_ = *options.caps;
  } else {
    caps_ = DetectCapsFromEnv();
    if (options.color) caps_.color = *options.color;
  }
  renderer_ = FrameRenderer(caps_);
}

TerminalHost::~TerminalHost() {
  tty_.Leave();
}

std::string TerminalHost::RestoreBytes() const {
  std::string s = "\x1b[0m";
  if (options_.screen == ScreenChoice::Normal) {
    if (renderer_.picture_shown()) {
      // The prompt goes on the line below the picture; the border below it is cleared.
      int row = renderer_.RowBelowPicture();
      char buf[48];
      if (row <= renderer_.terminal_rows())
        std::snprintf(buf, sizeof buf, "\x1b[%d;1H\x1b[J", row);
      else
        std::snprintf(buf, sizeof buf, "\x1b[%d;1H\r\n", renderer_.terminal_rows());
      s += buf;
    } else {
      s += "\x1b[H\x1b[2J";  // the notice goes
    }
  }
  // The terminal grew to the picture's rows at our request: back to its size.
  if (rows_asked_ > 0 && renderer_.terminal_rows() == kPictureRows)
    s += SizeRequest(rows_asked_, renderer_.terminal_cols());
  s += kMouseOff;
  s += kAutowrapOn;
  if (caps_.cursor_shape) s += "\x1b[0 q";
  s += "\x1b[?25h";
  if (options_.screen == ScreenChoice::Alternate) s += "\x1b[?1049l";
  return s;
}

void TerminalHost::UpdateSize() {
  int cols = 80, rows = 25;
  if (!tty_.Size(&cols, &rows)) cols = 80, rows = 25;
  renderer_.SetTerminalSize(cols, rows);
  if (active_) {
    std::string restore = RestoreBytes();
    if (restore != restore_) {
      restore_ = restore;
      tty_.SetRestore(restore_);
    }
  }
}

std::string TerminalHost::AskForPictureRows() {
  // A terminal with fewer rows than text mode is asked to grow (most
  // terminals open at 24). One that obeys reports it with SIGWINCH; one that
  // does not is shown a window of the rows.
  int rows = renderer_.terminal_rows(), cols = renderer_.terminal_cols();
  if (rows >= kPictureRows || cols < 80) return {};
  rows_asked_ = rows;
  return SizeRequest(kPictureRows, cols);
}

void TerminalHost::TakeDevices() {
  if (!tty_.Open(options_.tty_path)) {
    static const char kMsg[] = "This program needs a terminal.\n";
    ssize_t ignored = write(2, kMsg, sizeof kMsg - 1);
    (void)ignored;
    audio_.Close();
    std::_Exit(1);
  }
  // The size is read as the terminal is taken: the restore bytes depend on it.
  active_ = true;
  UpdateSize();
  std::string init;
  if (options_.screen == ScreenChoice::Alternate) {
    init += "\x1b[?1049h";
  } else {
    // The picture covers the whole terminal: move what is there into the
    // scrollback first, so that the shell's lines are not overwritten.
    char buf[32];
    std::snprintf(buf, sizeof buf, "\x1b[%d;1H", renderer_.terminal_rows());
    init += buf;
    init.append(static_cast<size_t>(renderer_.terminal_rows()), '\n');
  }
  init += kAutowrapOff;
  if (options_.mouse && take_input_) init += kMouseOn;
  init += AskForPictureRows();
  restore_ = RestoreBytes();
  tty_.Enter(init, restore_);
  renderer_.Invalidate();
  // The first frame waits a frame time, or for the program's first wait: a
  // program that draws its picture at once never shows a blank screen first.
  HoldNextFrame();
}

void TerminalHost::ReadInput(uint64_t now) {
  if (tty_dead_) return;
  char buf[4096];
  for (int rounds = 0; rounds < 64; ++rounds) {
    ssize_t r = read(tty_.fd(), buf, sizeof buf);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && errno != EAGAIN) tty_dead_ = true;
    if (r <= 0) break;
    input_.Feed(std::string_view(buf, static_cast<size_t>(r)), now);
    if (static_cast<size_t>(r) < sizeof buf) break;
  }
}

bool TerminalHost::Deliver() {
  if (!input_.HasEvents()) return false;
  bool delivered = false;
  for (InputEvent e : input_.TakeEvents()) {
    if (e.kind == InputEvent::Kind::Mouse) {
      // Reports are in terminal cells; a pointer outside any picture is nowhere.
      if (!renderer_.picture_shown()) continue;
      std::tie(e.x, e.y) = renderer_.ToScreen(e.x, e.y);
    }
    delivered |= DeliverInput(e);
  }
  return delivered;
}

bool TerminalHost::TakeEvents(uint64_t now) {
  TtySession::Signals sig = tty_.TakeSignals();
  if (sig.continued) {
    // Back from a stop: the shell may have reset the modes meanwhile.
    std::string init;
    if (options_.screen == ScreenChoice::Alternate) init += "\x1b[?1049h";
    init += kAutowrapOff;
    if (options_.mouse && take_input_) init += kMouseOn;
    UpdateSize();
    init += AskForPictureRows();
    tty_.Enter(init, restore_);
    renderer_.Invalidate();
  }
  if (sig.resized || sig.continued) UpdateSize();
  if (!take_input_) return false;
  ReadInput(now);
  input_.Tick(now);
  return Deliver();
}

bool TerminalHost::DrawPicture(uint64_t now, bool blink_on_anyway) {
  if (!active_ || tty_dead_) return false;
  hostkit::CaptureScreen(image_);
  frame_.clear();
  bool drawn = renderer_.Render(image_, blink_on_anyway || BlinkOn(now), frame_);
  if (drawn && !tty_.Write(frame_)) tty_dead_ = true;
  // The normal screen's restore bytes depend on where the picture stands.
  if (options_.screen == ScreenChoice::Normal) {
    std::string restore = RestoreBytes();
    if (restore != restore_) {
      restore_ = restore;
      tty_.SetRestore(restore_);
    }
  }
  return drawn;
}

bool TerminalHost::Sleep(uint64_t wake_ms, bool input_wakes) {
  pollfd fds[2];
  int nfds = 0;
  if (input_wakes && !tty_dead_) fds[nfds++] = {tty_.fd(), POLLIN, 0};
  if (tty_.signal_fd() >= 0) fds[nfds++] = {tty_.signal_fd(), POLLIN, 0};
  int timeout = SleepTimeoutMs(wake_ms);
  int r = poll(fds, static_cast<nfds_t>(nfds), timeout);
  if (r > 0 && input_wakes && !tty_dead_ && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) &&
      !(fds[0].revents & POLLIN))
    tty_dead_ = true;               // the terminal is gone: never poll it again
  return nfds > 0 || timeout >= 0;  // else nothing could ever wake us
}

void TerminalHost::SetTakeInput(bool take) {
  if (take == take_input_) return;
  LiveHost::SetTakeInput(take);
  // Mouse reports left in the terminal would reach the shell as text.
  if (active_ && !tty_dead_ && options_.mouse && !tty_.Write(take ? kMouseOn : kMouseOff))
    tty_dead_ = true;
}

bool TerminalHost::InputPending() {
  if (input_.HasEvents()) return true;
  if (!active_ || tty_dead_) return false;
  pollfd fd = {tty_.fd(), POLLIN, 0};
  return poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN);
}

void TerminalHost::Bell() {
  if (tty_.is_open()) {
    tty_.Write("\a");
  } else if (isatty(1)) {
    ssize_t ignored = write(1, "\a", 1);
    (void)ignored;
  }
}

void TerminalHost::Exit(int code) {
  if (active_) {
    // The last picture, for the normal screen where it stays.
    if (options_.screen == ScreenChoice::Normal) DrawPicture(NowMs(), true);
    tty_.Leave();
    active_ = false;
  }
  audio_.Close();
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace pc::terminal
