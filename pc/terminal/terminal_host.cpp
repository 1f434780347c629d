#include "pc/terminal/terminal_host.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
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

OptionSpec PixelsOption(TerminalOptions& options) {
  static constexpr std::pair<std::string_view, PixelProtocol> kNames[] = {
      {"sixel", PixelProtocol::Sixel},
      {"kitty", PixelProtocol::Kitty},
      {"auto", PixelProtocol::Auto},
      {"off", PixelProtocol::Off}};
  auto find = [](std::string_view value) -> const PixelProtocol* {
    for (const auto& [name, protocol] : kNames)
      if (name == value) return &protocol;
    return nullptr;
  };
  return {.name = "--pixels",
          .takes_value = true,
          .check =
              [find](std::string_view value) {
                return find(value) ? std::string()
                                   : "unknown pixel mode '" + Printable(value) +
                                         "' (sixel, kitty, auto or off)";
              },
          .target = [&options,
                     find](std::string_view value) { options.pixel_protocol = *find(value); }};
}

bool ParseTerminalArgs(int& argc, char** argv, TerminalOptions& options, std::string* error) {
  const OptionSpec table[] = {ColorOption(options), PixelsOption(options)};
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
  pixels::Font font;
  if (options.pixel_protocol != PixelProtocol::Off &&
      !pixels::LoadFont(options.font, font, &error)) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), Printable(error).c_str());
    return 2;
  }
  // Lives until the process ends: Exit never returns.
  static TerminalHost* host = new TerminalHost(options, std::move(font));
  SetHost(host);
  int code = program_main(argc, argv);
  // Falling off the end of the program is Halt(code): the exit chain runs.
  Halt(code);
}

TerminalHost::TerminalHost(const TerminalOptions& options, pixels::Font font)
    : LiveHost(options.sound, options.mouse), options_(options) {
  if (options.pixel_protocol != PixelProtocol::Off) {
    pixels_ = PixelFrames(std::move(font), {.nine_dots = options.nine_dots,
                                            .aspect = options.aspect,
                                            .scale = options.scale,
                                            .png = options.png});
  }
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
  if (pixel_mode_) {
    s += pixels_.ClearBytes();
    if (protocol_ == PixelProtocol::Sixel) s += "\x1b[?8452l";
    if (options_.screen == ScreenChoice::Normal) {
      // The picture stays; the prompt goes below it.
      char buf[32];
      std::snprintf(buf, sizeof buf, "\x1b[%d;1H\x1b[J",
                    std::min(pixels_.RowBelowPicture(), renderer_.terminal_rows()));
      s += buf;
    }
  } else if (options_.screen == ScreenChoice::Normal) {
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
  // The cursor's shape back to the terminal's own, where the text cells
  // changed it; the pixel picture never does (the PC's cursor is drawn).
  if (caps_.cursor_shape && !pixel_mode_) s += "\x1b[0 q";
  s += "\x1b[?25h";
  if (options_.screen == ScreenChoice::Alternate) s += "\x1b[?1049l";
  return s;
}

void TerminalHost::UpdateSize() {
  int cols = 80, rows = 25;
  if (!tty_.Size(&cols, &rows)) cols = 80, rows = 25;
  renderer_.SetTerminalSize(cols, rows);
  if (pixel_mode_) SizePixels();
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
  if (rows >= kPictureRows || cols < 80 || pixel_mode_) return {};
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
  if (options_.pixel_protocol == PixelProtocol::Off) init += AskForPictureRows();
  restore_ = RestoreBytes();
  tty_.Enter(init, restore_);
  if (options_.pixel_protocol != PixelProtocol::Off) {
    ProbeGraphics();
    std::string more = pixel_mode_ ? PixelModesOn() : AskForPictureRows();
    restore_ = RestoreBytes();
    tty_.SetRestore(restore_);
    if (!tty_.Write(more)) tty_dead_ = true;
  }
  renderer_.Invalidate();
  // The first frame waits a frame time, or for the program's first wait: a
  // program that draws its picture at once never shows a blank screen first.
  HoldNextFrame();
}

void TerminalHost::ProbeGraphics() {
  if (!tty_.Write(GraphicsQuestions())) {
    tty_dead_ = true;
    return;
  }
  const uint64_t start = NowMs();
  char buf[1024];
  std::string other;
  while (!probe_.findings().answered) {
    const int64_t left =
        static_cast<int64_t>(start + options_.probe_ms) - static_cast<int64_t>(NowMs());
    if (left <= 0) break;
    pollfd fd = {tty_.fd(), POLLIN, 0};
    const int r = poll(&fd, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    const ssize_t n = read(tty_.fd(), buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    probe_.Feed(std::string_view(buf, static_cast<size_t>(n)), other);
  }
  // Keys typed while waiting are kept.
  if (!other.empty()) input_.Feed(other, NowMs());
  protocol_ = ChooseProtocol(options_.pixel_protocol, probe_.findings());
  pixel_mode_ = protocol_ != PixelProtocol::Off;
  if (!pixel_mode_) return;
  pixels_.SetProtocol(protocol_);
  SizePixels();
}

std::string TerminalHost::PixelModesOn() const {
  // The terminal's cursor hides (the PC's is drawn in the picture); after a
  // Sixel image the cursor stays on its row, so that an image on the last
  // rows never scrolls the screen.
  std::string s = "\x1b[?25l";
  if (protocol_ == PixelProtocol::Sixel) s += "\x1b[?8452h";
  return s;
}

void TerminalHost::SizePixels() {
  // The cell's size: the terminal's own pixel size over its cells, or its answer to CSI 16 t.
  winsize ws = {};
  int cell_w = 0, cell_h = 0;
  if (ioctl(tty_.fd(), TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0 &&
      ws.ws_xpixel > 0 && ws.ws_ypixel > 0) {
    cell_w = ws.ws_xpixel / ws.ws_col, cell_h = ws.ws_ypixel / ws.ws_row;
  } else {
    cell_w = probe_.findings().cell_w, cell_h = probe_.findings().cell_h;
  }
  pixels_.SetTerminalSize(renderer_.terminal_cols(), renderer_.terminal_rows(), cell_w, cell_h);
}

void TerminalHost::ReadInput(uint64_t now) {
  if (tty_dead_) return;
  char buf[4096];
  for (int rounds = 0; rounds < 64; ++rounds) {
    ssize_t r = read(tty_.fd(), buf, sizeof buf);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && errno != EAGAIN) tty_dead_ = true;
    if (r <= 0) break;
    if (options_.pixel_protocol != PixelProtocol::Off) {
      // Answers to the graphics questions that came late are no keys.
      std::string keys;
      probe_.Feed(std::string_view(buf, static_cast<size_t>(r)), keys);
      input_.Feed(keys, now);
    } else {
      input_.Feed(std::string_view(buf, static_cast<size_t>(r)), now);
    }
    if (static_cast<size_t>(r) < sizeof buf) break;
  }
}

bool TerminalHost::Deliver() {
  if (!input_.HasEvents()) return false;
  bool delivered = false;
  for (InputEvent e : input_.TakeEvents()) {
    if (e.kind == InputEvent::Kind::Mouse) {
      // Reports are in terminal cells; a pointer outside any picture is nowhere.
      if (pixel_mode_) {
        if (!pixels_.picture_shown()) continue;
        std::tie(e.x, e.y) = pixels_.ToScreen(e.x, e.y);
      } else {
        if (!renderer_.picture_shown()) continue;
        std::tie(e.x, e.y) = renderer_.ToScreen(e.x, e.y);
      }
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
    if (pixel_mode_) init += PixelModesOn();
    tty_.Enter(init, restore_);
    renderer_.Invalidate();
    pixels_.Invalidate();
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
  bool drawn = pixel_mode_
                   ? pixels_.Render(image_, blink_on_anyway || BlinkOn(now), CursorOn(now), frame_)
                   : renderer_.Render(image_, blink_on_anyway || BlinkOn(now), frame_);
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
