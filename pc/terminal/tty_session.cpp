#include "pc/terminal/tty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/file_io.h"

namespace pc::terminal {

namespace {

constexpr size_t kRestoreMax = 512;

// Standard output or error caught while the terminal is in use.
struct Catch {
  int target;      // 1 or 2
  int saved = -1;  // the original, duplicated
  int memfd = -1;  // where the output goes meanwhile
  // The same terminal opened anew without blocking, for writing the caught
  // output out: a stalled terminal must not hold the end (-1: none, the
  // original is used).
  int release = -1;
  bool on = false;
};

// Everything the signal handlers need, prepared beforehand. One session per
// process: the terminal is one.
struct Shared {
  int tty_fd = -1;
  termios saved{};
  bool have_saved = false;
  char restore[2][kRestoreMax] = {};
  size_t restore_len[2] = {0, 0};
  std::atomic<int> restore_idx{0};
  std::atomic<int> active{0};
  int pipe_r = -1, pipe_w = -1;
  Catch catches[2] = {{1}, {2}};
  bool handlers_installed = false;
};
Shared g;

// Every signal whose default action ends the process without a crash behind
// it (signal(7)); those ignored at start stay ignored.
constexpr int kTerminateSignals[] = {SIGTERM, SIGHUP,  SIGINT,  SIGQUIT, SIGUSR1,  SIGUSR2,
                                     SIGALRM, SIGPIPE, SIGXFSZ, SIGXCPU, SIGPROF,  SIGVTALRM,
                                     SIGSYS,  SIGTRAP, SIGIO,   SIGPWR,  SIGSTKFLT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// How long the restore at an end waits for a terminal that takes nothing (a
// stalled connection, a terminal that stopped reading): after that the
// process ends anyway. A terminal that reads, however slowly, gets it all.
constexpr int64_t kStalledNs = 1000000000;

// Async-signal-safe (clock_gettime is).
int64_t MonotonicNowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Async-signal-safe. Writes all of it, waiting while the device takes
// nothing, but for no longer than kStalledNs without progress; false when it
// gave up or the device failed.
bool WriteAll(int fd, const char* p, size_t n) {
  int64_t give_up = MonotonicNowNs() + kStalledNs;
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        int64_t left = give_up - MonotonicNowNs();
        if (left <= 0) return false;
        pollfd pfd{fd, POLLOUT, 0};
        poll(&pfd, 1, static_cast<int>(std::min<int64_t>(left / 1000000 + 1, 100)));
        continue;
      }
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
    give_up = MonotonicNowNs() + kStalledNs;
  }
  return true;
}

// Async-signal-safe: puts standard output and error back and writes out what
// was caught meanwhile.
void ReleaseCatches() {
  for (Catch& c : g.catches) {
    if (!c.on) continue;
    c.on = false;
    dup2(c.saved, c.target);
    if (lseek(c.memfd, 0, SEEK_SET) != 0) continue;
    char buf[4096];
    for (;;) {
      ssize_t r = read(c.memfd, buf, sizeof buf);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      if (!WriteAll(c.release >= 0 ? c.release : c.target, buf, static_cast<size_t>(r))) break;
    }
    if (ftruncate(c.memfd, 0) != 0) continue;
    lseek(c.memfd, 0, SEEK_SET);
  }
}

// Async-signal-safe. Runs once per Enter.
void RestoreNow() {
  if (g.active.exchange(0) == 0) return;
  int idx = g.restore_idx.load();
  WriteAll(g.tty_fd, g.restore[idx], g.restore_len[idx]);
  if (g.have_saved) tcsetattr(g.tty_fd, TCSANOW, &g.saved);
  ReleaseCatches();
}

void Reraise(int sig) {
  PassOnSignal(sig, nullptr, nullptr, nullptr);
}

void OnTerminate(int sig) {
  RestoreNow();
  Reraise(sig);
}

void Notify(char c) {
  if (g.pipe_w >= 0) {
    ssize_t ignored = write(g.pipe_w, &c, 1);  // a full pipe already says enough
    (void)ignored;
  }
}

void OnStop(int sig) {
  int saved_errno = errno;
  RestoreNow();
  Reraise(sig);  // stops here until SIGCONT
  struct sigaction sa {};
  sa.sa_handler = OnStop;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTSTP, &sa, nullptr);
  // Resumed, or never stopped: the kernel discards SIGTSTP in an orphaned
  // process group. Either way the terminal must be taken again.
  Notify('C');
  errno = saved_errno;
}

void OnNotify(int sig) {
  int saved_errno = errno;
  Notify(sig == SIGWINCH ? 'W' : 'C');
  errno = saved_errno;
}

void LeaveAtExit() {
  RestoreNow();
}

void Install(int sig, void (*handler)(int), int flags, bool unless_ignored) {
  struct sigaction old {};
  sigaction(sig, nullptr, &old);
  // A signal ignored at start (nohup, background jobs) stays ignored.
  if (unless_ignored && old.sa_handler == SIG_IGN) return;
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  sigaction(sig, &sa, nullptr);
}

void InstallHandlers() {
  if (g.handlers_installed) return;
  g.handlers_installed = true;
  // An alternate stack, so that a stack overflow can still restore the terminal.
  static char alt_stack[64 * 1024];
  stack_t ss{};
  ss.ss_sp = alt_stack;
  ss.ss_size = sizeof alt_stack;
  sigaltstack(&ss, nullptr);
  for (int sig : kTerminateSignals) Install(sig, OnTerminate, 0, true);
  for (int sig : kCrashSignals) Install(sig, OnTerminate, SA_ONSTACK | SA_RESETHAND, false);
  Install(SIGTSTP, OnStop, SA_RESTART, true);
  Install(SIGWINCH, OnNotify, SA_RESTART, false);
  Install(SIGCONT, OnNotify, SA_RESTART, false);
  std::atexit(LeaveAtExit);
}

// Blocks the signals whose handlers touch the shared state, for a change of it.
class SignalBlock {
 public:
  SignalBlock() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kTerminateSignals) sigaddset(&set, sig);
    sigaddset(&set, SIGTSTP);
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalBlock() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

void CatchStream(Catch& c) {
  if (c.on || !isatty(c.target)) return;
  if (c.saved < 0) c.saved = fcntl(c.target, F_DUPFD_CLOEXEC, 10);
  if (c.memfd < 0) c.memfd = memfd_create(c.target == 1 ? "zv-stdout" : "zv-stderr", MFD_CLOEXEC);
  if (c.saved < 0 || c.memfd < 0) return;
  if (c.release < 0) {
    char path[32];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", c.saved);
    c.release = open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  }
  std::fflush(c.target == 1 ? stdout : stderr);
  if (dup2(c.memfd, c.target) < 0) return;
  c.on = true;
}

}  // namespace

TtySession::~TtySession() {
  Leave();
  if (fd_ >= 0) {
    g.tty_fd = -1;
    close(fd_);
  }
}

bool TtySession::Open(const char* path) {
  if (fd_ >= 0) return true;
  // Non-blocking: reads must never wait, whatever mode the terminal is in
  // (cooked mode after a stop would block a read until a whole line). This
  // open file description is ours alone; the shell's is not touched.
  int fd = open(path, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  if (!isatty(fd)) {
    close(fd);
    return false;
  }
  fd_ = fd;
  g.tty_fd = fd;
  if (g.pipe_r < 0) {
    int p[2];
    if (pipe2(p, O_CLOEXEC | O_NONBLOCK) == 0) {
      g.pipe_r = p[0];
      g.pipe_w = p[1];
    }
  }
  return true;
}

int TtySession::signal_fd() const {
  return g.pipe_r;
}

bool TtySession::active() const {
  return g.active.load() != 0;
}

void TtySession::SetRestore(std::string_view restore) {
  int next = 1 - g.restore_idx.load();
  size_t n = std::min(restore.size(), kRestoreMax - 1);
  std::memcpy(g.restore[next], restore.data(), n);
  g.restore_len[next] = n;
  g.restore_idx.store(next);
}

bool TtySession::Enter(std::string_view init, std::string_view restore) {
  if (fd_ < 0) return false;
  SignalBlock block;
  InstallHandlers();
  if (!g.have_saved) {
    if (tcgetattr(fd_, &g.saved) != 0) return false;
    g.have_saved = true;
  }
  termios raw = g.saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  // Reads return at once with what there is; the host waits in poll().
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  SetRestore(restore);
  if (tcsetattr(fd_, TCSANOW, &raw) != 0) return false;
  g.active.store(1);
  for (Catch& c : g.catches) CatchStream(c);
  return Write(init);
}

void TtySession::Leave() {
  SignalBlock block;
  if (g.active.load()) {
    std::fflush(stdout);
    std::fflush(stderr);
  }
  RestoreNow();
}

bool TtySession::Write(std::string_view bytes) {
  if (fd_ < 0) return false;
  const char* p = bytes.data();
  size_t n = bytes.size();
  while (n > 0) {
    ssize_t w = write(fd_, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd pfd{fd_, POLLOUT, 0};
        poll(&pfd, 1, 100);
        continue;
      }
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

bool TtySession::Size(int* cols, int* rows) const {
  winsize ws{};
  if (fd_ < 0 || ioctl(fd_, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return false;
  *cols = ws.ws_col;
  *rows = ws.ws_row;
  return true;
}

TtySession::Signals TtySession::TakeSignals() {
  Signals s;
  if (g.pipe_r < 0) return s;
  char buf[64];
  for (;;) {
    ssize_t r = read(g.pipe_r, buf, sizeof buf);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    for (ssize_t i = 0; i < r; ++i) {
      if (buf[i] == 'W') s.resized = true;
      if (buf[i] == 'C') s.continued = true;
    }
  }
  return s;
}

}  // namespace pc::terminal
