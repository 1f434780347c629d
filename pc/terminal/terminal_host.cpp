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

#include "pc/pc.h"
#include "pc/runtime.h"

namespace pc::terminal {

namespace {

constexpr uint64_t kNsPerMs = 1000000;
static_assert(ToneStamper::kCatchUpNs + 5 * kNsPerMs <= SpeakerAudio::kLatencyNs);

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

uint64_t ClockMs(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

uint64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

uint32_t LocalMsSinceMidnight() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  time_t secs = ts.tv_sec;
  tm local{};
  localtime_r(&secs, &local);
  return static_cast<uint32_t>((local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) * 1000 +
                               ts.tv_nsec / 1000000);
}

void WriteAllStdout(std::string_view text) {
  std::fflush(stdout);
  const char* p = text.data();
  size_t n = text.size();
  while (n > 0) {
    ssize_t w = write(1, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    p += w;
    n -= static_cast<size_t>(w);
  }
}

bool ParseTerminalArgs(int& argc, char** argv, TerminalOptions& options, std::string* error) {
  int out = 1;
  bool done = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (!done && arg == "--") done = true;
    if (done || !arg.starts_with("--color")) {
      argv[out++] = argv[i];
      continue;
    }
    std::string_view value;
    if (arg.starts_with("--color=")) {
      value = arg.substr(8);
    } else if (arg == "--color" && i + 1 < argc) {
      value = argv[++i];
    } else if (arg == "--color") {
      if (error) *error = "--color needs a value: truecolor, 256 or 16";
      return false;
    } else {
      argv[out++] = argv[i];  // some other option that starts alike
      continue;
    }
    auto depth = ParseColorDepth(value);
    if (!depth) {
      if (error) *error = "unknown colour mode '" + Printable(value) + "' (truecolor, 256 or 16)";
      return false;
    }
    options.color = depth;
  }
  argc = out;
  argv[argc] = nullptr;
  return true;
}

int RunWithTerminalHost(int argc, char** argv, TerminalOptions options,
                        int (*program_main)(int argc, char** argv)) {
  // A write past the file-size limit or into a closed pipe fails with an
  // error that the program reports (a copy's "Disk Read/Write"), instead of
  // ending the process in the middle of it.
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
  std::string error;
  if (!ParseTerminalArgs(argc, argv, options, &error)) {
    std::fprintf(stderr, "%s: %s\n", Printable(argc > 0 ? argv[0] : "program").c_str(),
                 error.c_str());
    return 2;
  }
  // Lives until the process ends: Exit never returns.
  static TerminalHost* host = new TerminalHost(options);
  SetHost(host);
  int code = program_main(argc, argv);
  // Falling off the end of the program is Halt(code): the exit chain runs.
  Halt(code);
}

void CaptureScreen(ScreenImage& image) {
  image.cols = DisplayCols();
  image.rows = DisplayRows();
  image.cells.resize(static_cast<size_t>(image.cols) * static_cast<size_t>(image.rows));
  size_t i = 0;
  for (int r = 0; r < image.rows; ++r)
    for (int c = 0; c < image.cols; ++c) image.cells[i++] = DisplayCell(c, r);
  image.blink_enabled = g_pc().blink_enabled;
  image.border = g_pc().border & 15;
  // The display controller's cursor: location registers 0Eh/0Fh (a cell
  // index), start line 0Ah (bit 5: cursor off) and end line 0Bh.
  int pos = g_pc().crtc[0x0E] << 8 | g_pc().crtc[0x0F];
  int start = g_pc().crtc[0x0A], end = g_pc().crtc[0x0B] & 0x1F;
  image.cursor_col = pos % image.cols;
  image.cursor_row = pos / image.cols;
  // A start line below the end line shows no cursor on an EGA or VGA.
  image.cursor_visible = !(start & 0x20) && (start & 0x1F) <= end && image.cursor_row < image.rows;
  // The BIOS counts cursor lines in the 8-line CGA cell (14 in mode 7): a
  // cursor starting in the lower half (06-07, 05-06, 0B-0C) is an underline,
  // one starting higher (00-07, 01-07) a block.
  int lines = BdaByte(bda::kVideoMode) == 7 ? 14 : 8;
  image.cursor_shape = (start & 0x1F) >= lines / 2 ? CursorShape::Underline : CursorShape::Block;
  image.cursor_start = static_cast<uint8_t>(start & 0x1F);
  image.cursor_end = static_cast<uint8_t>(end);
  image.cursor_lines = static_cast<uint8_t>(lines);
}

TerminalHost::TerminalHost(const TerminalOptions& options) : options_(options) {
  if (options.caps) {
    caps_ = *options.caps;
  } else {
    caps_ = DetectCapsFromEnv();
    if (options.color) caps_.color = *options.color;
  }
  renderer_ = FrameRenderer(caps_);
  start_ms_ = NowMs();
}

TerminalHost::~TerminalHost() {
  tty_.Leave();
  audio_.Close();
}

uint64_t TerminalHost::NowMs() {
  return ClockMs(CLOCK_MONOTONIC);
}

uint32_t TerminalHost::MsSinceMidnight() {
  return LocalMsSinceMidnight();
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

void TerminalHost::EnsureActive() {
  if (active_) return;
  if (!tty_.Open(options_.tty_path)) {
    static const char kMsg[] = "This program needs a terminal.\n";
    ssize_t ignored = write(2, kMsg, sizeof kMsg - 1);
    (void)ignored;
    audio_.Close();
    std::_Exit(1);
  }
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
  last_frame_ms_ = NowMs();
}

void TerminalHost::ReadInput(uint64_t now) {
  if (tty_dead_) return;
  char buf[4096];
  for (int rounds = 0; rounds < 64; ++rounds) {
    ssize_t r = read(tty_.fd(), buf, sizeof buf);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && errno != EAGAIN) tty_dead_ = true;
    if (r <= 0) break;
    decoder_.Feed(std::string_view(buf, static_cast<size_t>(r)), now);
    if (static_cast<size_t>(r) < sizeof buf) break;
  }
}

bool TerminalHost::Deliver() {
  if (!decoder_.HasEvents()) return false;
  bool delivered = false;
  for (const InputEvent& e : decoder_.TakeEvents()) {
    switch (e.kind) {
      case InputEvent::Kind::Key:
        KbdHostKey(e.ch, e.scan);
        delivered = true;
        break;
      case InputEvent::Kind::CtrlC:
        KbdCtrlC();
        delivered = true;
        break;
      case InputEvent::Kind::Mouse:
        if (renderer_.picture_shown()) {
          auto [col, row] = renderer_.ToScreen(e.x, e.y);
          MouseHostUpdate(col, row, e.buttons);
          delivered = true;
        }
        break;
      case InputEvent::Kind::Wheel:
        MouseHostWheel(e.wheel);
        delivered = true;
        break;
    }
  }
  return delivered;
}

bool TerminalHost::Service(uint64_t now) {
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
  decoder_.Tick(now);
  return Deliver();
}

void TerminalHost::DrawFrame(uint64_t now, bool blink_on_anyway) {
  if (!active_ || tty_dead_) return;
  CaptureScreen(image_);
  bool blink_on = blink_on_anyway || ((now - start_ms_) / kBlinkHalfMs) % 2 == 0;
  frame_.clear();
  if (renderer_.Render(image_, blink_on, frame_)) {
    if (!tty_.Write(frame_)) tty_dead_ = true;
    last_frame_ms_ = now;
  }
  // The normal screen's restore bytes depend on where the picture stands.
  if (options_.screen == ScreenChoice::Normal) {
    std::string restore = RestoreBytes();
    if (restore != restore_) {
      restore_ = restore;
      tty_.SetRestore(restore_);
    }
  }
}

void TerminalHost::DrawIfDue(uint64_t now) {
  if (now >= last_frame_ms_ + kFrameMs) DrawFrame(now);
}

void TerminalHost::Poll() {
  // This runs for every character written: even the coarse clock, read each
  // time, would cost a fifth of the interpreter's time. The clock is read
  // every poll_stride_ polls; the stride doubles while reads find the clock
  // unmoved (a fast loop) and drops to 1 when a read finds a frame's time
  // gone by (slow polls), so frames and Ctrl-C stay on time either way.
  if (--polls_left_ > 0) return;
  uint64_t now = ClockMs(CLOCK_MONOTONIC_COARSE);
  if (now == last_clock_ms_)
    poll_stride_ = std::min(poll_stride_ * 2, kMaxPollStride);
  else if (now >= last_clock_ms_ + kFrameMs)
    poll_stride_ = 1;
  last_clock_ms_ = now;
  polls_left_ = poll_stride_;
  if (now < next_poll_ms_) return;
  next_poll_ms_ = now + kFrameMs;
  uint64_t start = MonotonicNs();
  EnsureActive();
  Service(now);
  DrawIfDue(now);
  stamper_.AddHostWork(MonotonicNs() - start);
}

void TerminalHost::EndWait(uint64_t deadline_ms, bool reached) {
  stamper_.WaitEnded(deadline_ms * kNsPerMs, MonotonicNs(), reached);
}

void TerminalHost::WaitUntil(uint64_t deadline_ms, bool wake_on_input) {
  // A deadline already past (a delay loop catching up) costs no more than a Poll.
  if (!wake_on_input && deadline_ms <= NowMs()) {
    Poll();
    EndWait(deadline_ms, true);
    return;
  }
  EnsureActive();
  bool input = false;
  for (;;) {
    uint64_t now = NowMs();
    input |= Service(now);
    if (wake_on_input && (input || (!take_input_ && InputPending()))) {
      EndWait(deadline_ms, false);
      return;
    }
    if (!wake_on_input && PcWaitCut()) {  // Esc ended the drawing
      EndWait(deadline_ms, false);
      return;
    }
    if (now >= deadline_ms) {
      EndWait(deadline_ms, true);
      return;
    }

    // Bring the display up to date before sleeping, one frame per kFrameMs at
    // most. A wait that lasts past the next frame anyway (a key wait, a pause)
    // draws at once: the picture is complete and due now, not a frame later.
    uint64_t wake = deadline_ms;
    if (now >= last_frame_ms_ + kFrameMs || deadline_ms >= last_frame_ms_ + kFrameMs)
      DrawFrame(now);
    else
      wake = std::min(wake, last_frame_ms_ + kFrameMs);
    if (renderer_.blinking()) {
      uint64_t phase = (now - start_ms_) / kBlinkHalfMs;
      wake = std::min(wake, start_ms_ + (phase + 1) * kBlinkHalfMs);
    }
    if (auto esc = decoder_.Deadline()) wake = std::min(wake, *esc);
    // A long sleep in silence: let the audio thread sleep too.
    if (wake > now + 100) {
      if (auto again_ns = audio_.PauseIfSilent(MonotonicNs()))
        wake = std::min(wake, *again_ns / kNsPerMs + 1);
    }

    pollfd fds[2];
    int nfds = 0;
    if (!tty_dead_) fds[nfds++] = {tty_.fd(), POLLIN, 0};
    if (tty_.signal_fd() >= 0) fds[nfds++] = {tty_.signal_fd(), POLLIN, 0};
    int timeout = -1;
    if (wake != kForever) {
      // Measured from after the drawing, which may have taken a while.
      uint64_t after = NowMs();
      timeout = wake > after ? static_cast<int>(std::min<uint64_t>(wake - after, INT_MAX)) : 0;
    }
    int r = poll(fds, static_cast<nfds_t>(nfds), timeout);
    if (r > 0 && !tty_dead_ && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) &&
        !(fds[0].revents & POLLIN))
      tty_dead_ = true;                    // the terminal is gone: never poll it again
    if (nfds == 0 && timeout < 0) return;  // nothing could ever wake us
  }
}

void TerminalHost::SetTakeInput(bool take) {
  if (take == take_input_) return;
  take_input_ = take;
  // Mouse reports left in the terminal would reach the shell as text.
  if (active_ && !tty_dead_ && options_.mouse && !tty_.Write(take ? kMouseOn : kMouseOff))
    tty_dead_ = true;
}

bool TerminalHost::InputPending() {
  if (decoder_.HasEvents()) return true;
  if (!active_ || tty_dead_) return false;
  pollfd fd = {tty_.fd(), POLLIN, 0};
  return poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN);
}

void TerminalHost::SetTone(uint32_t hz) {
  if (!options_.sound) return;
  // Opening and starting the device are the host's work, not the program's
  // time (see ToneStamper).
  uint64_t start = MonotonicNs();
  if (hz != 0 && audio_.Open()) audio_.Resume();
  stamper_.AddHostWork(MonotonicNs() - start);
  audio_.SetTone(hz, stamper_.Stamp(MonotonicNs()));
}

bool TerminalHost::HasAudio() {
  return options_.sound && audio_.Open();
}

void TerminalHost::Bell() {
  if (tty_.is_open()) {
    tty_.Write("\a");
  } else if (isatty(1)) {
    ssize_t ignored = write(1, "\a", 1);
    (void)ignored;
  }
}

void TerminalHost::WriteStdout(std::string_view text) {
  // While the picture is up, standard output (when it is the terminal) is
  // caught by the session and written out after the terminal is restored.
  WriteAllStdout(text);
}

void TerminalHost::Exit(int code) {
  if (active_) {
    // The last picture, for the normal screen where it stays.
    if (options_.screen == ScreenChoice::Normal) DrawFrame(NowMs(), true);
    tty_.Leave();
    active_ = false;
  }
  audio_.Close();
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace pc::terminal
