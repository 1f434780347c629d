// The terminal host on a pseudo-terminal whose other end the test holds: what
// it asks of a terminal with fewer rows than text mode, and what it gives back;
// how it ends on a terminal that stopped reading. Every byte it sends is one
// of its own sequences (tests/support/output_check.h).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "pc/pixels/psf_font.h"
#include "pc/sim_host.h"
#include "pc/terminal/terminal_host.h"
#include "tests/pixels/font_maker.h"
#include "tests/support/output_check.h"

#ifndef ZV_TERMHOST_ECHO
#define ZV_TERMHOST_ECHO ""
#endif

namespace pc::terminal {
namespace {

using zvtest::OutputKind;
using zvtest::StrayOutput;

class PtyTerminal {
 public:
  PtyTerminal(int cols, int rows) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    name_ = ptsname(master_);
    Resize(cols, rows);
  }
  ~PtyTerminal() {
    if (master_ >= 0) close(master_);
  }
  PtyTerminal(const PtyTerminal&) = delete;
  PtyTerminal& operator=(const PtyTerminal&) = delete;

  const char* name() const { return name_.empty() ? nullptr : name_.c_str(); }
  // The size in cells and, where given, in pixels.
  void Resize(int cols, int rows, int width_px = 0, int height_px = 0) const {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_xpixel = static_cast<unsigned short>(width_px);
    ws.ws_ypixel = static_cast<unsigned short>(height_px);
    ioctl(master_, TIOCSWINSZ, &ws);
  }
  // Reads everything the program writes until `stop`, and answers its
  // graphics questions (after the last of them) with `answers`; what it read.
  std::string Serve(const std::string& answers, const std::atomic<bool>& stop) const {
    std::string out;
    bool answered = answers.empty();
    while (!stop) {
      pollfd p{master_, POLLIN, 0};
      poll(&p, 1, 20);
      out += Read();
      if (!answered && out.find("\x1b[c") != std::string::npos)
        answered = write(master_, answers.data(), answers.size()) >= 0;
    }
    return out + Read();
  }
  // Waits (at most `limit`) until the program has written `text`; what it wrote.
  std::string ReadUntil(const std::string& text, std::chrono::seconds limit) const {
    std::string out;
    auto give_up = std::chrono::steady_clock::now() + limit;
    while (out.find(text) == std::string::npos && std::chrono::steady_clock::now() < give_up) {
      pollfd p{master_, POLLIN, 0};
      poll(&p, 1, 100);
      out += Read();
    }
    return out;
  }
  // What the program wrote since the last call.
  std::string Read() const {
    std::string out;
    char buf[4096];
    for (ssize_t r; (r = read(master_, buf, sizeof buf)) > 0;)
      out.append(buf, static_cast<size_t>(r));
    return out;
  }

 private:
  int master_ = -1;
  std::string name_;
};

TEST(TerminalHostPty, AsksAShortTerminalToGrowAndGivesItsSizeBack) {
  struct Case {
    int cols, rows;
    bool obeys;                  // the terminal takes the new size
    std::string ask, give_back;  // "" for none
  };
  const Case cases[] = {
      {80, 24, true, "\x1b[8;25;80t", "\x1b[8;24;80t"},
      {100, 21, true, "\x1b[8;25;100t", "\x1b[8;21;100t"},
      {80, 24, false, "\x1b[8;25;80t", ""},  // then a window of 24 rows
      {80, 25, false, "", ""},
      {79, 24, false, "", ""},  // too narrow anyway: the notice
  };
  for (const Case& c : cases) {
    pc::MachineScope machine;
    SimHost sim;  // powers the PC on
    PtyTerminal term(c.cols, c.rows);
    ASSERT_NE(term.name(), nullptr);
    std::string what = std::to_string(c.cols) + "x" + std::to_string(c.rows);
    {
      TerminalOptions options;
      options.tty_path = term.name();
      options.sound = false;
      TerminalHost host(options);
      SetHost(&host);
      host.Poll();  // takes the terminal and draws
      std::string init = term.Read();
      EXPECT_EQ(init.find("\x1b[8;"), c.ask.empty() ? std::string::npos : init.find(c.ask)) << what;
      EXPECT_EQ(StrayOutput(init, OutputKind::Terminal), "") << what;
      if (c.obeys) {
        term.Resize(c.cols, 25);
        raise(SIGWINCH);
        host.WaitUntil(host.NowMs() + 1, false);  // takes the signal in
      }
      EXPECT_EQ(StrayOutput(term.Read(), OutputKind::Terminal), "") << what;
      SetHost(&sim);
    }  // the host ends: the terminal is restored
    std::string restore = term.Read();
    EXPECT_EQ(StrayOutput(restore, OutputKind::Terminal), "") << what;
    EXPECT_EQ(restore.find("\x1b[8;"),
              c.give_back.empty() ? std::string::npos : restore.find(c.give_back))
        << what;
    EXPECT_NE(restore.find("\x1b[?25h"), std::string::npos) << what;
  }
}

// The picture in the terminal's pixels takes the largest whole scale that
// fits the cells' size, as the terminal's window size in pixels gives it, or
// else its answer to CSI 16 t, or else a guess; a given --scale wins. The
// scale shows in the Sixel image's size.
TEST(TerminalHostPty, TheCellSizeChoosesTheScale) {
  struct Case {
    const char* what;
    int width_px, height_px;  // the window size in pixels (0: not told)
    std::string answers;      // to the graphics questions
    int scale;                // given, 0 for none
    std::string raster;       // the image's size
  };
  const Case cases[] = {
      // 200 x 60 cells of 8 x 16: 1600 x 944 above the last row.
      {"the window's pixels", 1600, 960, "", 0, "\"1;1;1440;800"},
      {"the window's pixels, --scale=1", 1600, 960, "", 1, "\"1;1;720;400"},
      // Cells of 4 x 8: 800 x 472, once.
      {"the answer to CSI 16 t", 0, 0, "\x1b[6;8;4t\x1b[?62;4c", 0, "\"1;1;720;400"},
      // The guess, 10 x 20: 2000 x 1180, twice.
      {"no size told", 0, 0, "\x1b[?62;4c", 0, "\"1;1;1440;800"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SimHost sim;
    PtyTerminal term(200, 60);
    ASSERT_NE(term.name(), nullptr);
    term.Resize(200, 60, c.width_px, c.height_px);
    {
      TerminalOptions options;
      options.tty_path = term.name();
      options.sound = false;
      options.pixel_protocol = PixelProtocol::Sixel;
      options.scale = c.scale;
      pixels::Font font;
      ASSERT_TRUE(pixels::DecodeFont(zvtest::MakePsf1(16), font, nullptr));
      TerminalHost host(options, font);
      SetHost(&host);
      std::string out;
      std::atomic<bool> stop = false;
      std::thread terminal([&] { out = term.Serve(c.answers, stop); });
      host.Poll();  // takes the terminal, asks it and waits for the answers
      host.WaitUntil(host.NowMs() + 100, false);  // draws
      stop = true;
      terminal.join();
      EXPECT_NE(out.find(c.raster), std::string::npos) << out.substr(0, 300);
      SetHost(&sim);
    }
    term.Read();
  }
}

// A terminal that takes nothing more (a stalled connection: its output
// buffer full, nobody reading) must not hold the end: SIGTERM restores what
// it can and the process ends with the signal.
TEST(TerminalHostPty, SignalEndsTheProgramWhileTheTerminalTakesNothing) {
  if (access(ZV_TERMHOST_ECHO, X_OK) != 0) GTEST_SKIP() << "no termhost_echo";
  PtyTerminal term(80, 25);
  ASSERT_NE(term.name(), nullptr);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The pseudo-terminal as the controlling terminal and standard streams.
    setsid();
    int fd = open(term.name(), O_RDWR);
    if (fd < 0 || ioctl(fd, TIOCSCTTY, 0) != 0) _exit(126);
    dup2(fd, 0), dup2(fd, 1), dup2(fd, 2);
    execl(ZV_TERMHOST_ECHO, ZV_TERMHOST_ECHO, static_cast<char*>(nullptr));
    _exit(127);
  }
  // The alternate screen comes after the handlers are in place.
  std::string init = term.ReadUntil("\x1b[?1049h", std::chrono::seconds(60));
  ASSERT_NE(init.find("\x1b[?1049h"), std::string::npos);
  EXPECT_EQ(StrayOutput(init, OutputKind::Terminal), "");
  // Fill what the terminal has not read, from this side of the terminal,
  // until it takes nothing more: the kernel moves its buffers on by itself
  // for a while, so full is when several rounds in a row write nothing.
  int filler = open(term.name(), O_WRONLY | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(filler, 0);
  const std::string block(256, 'x');
  for (int quiet = 0; quiet < 5;) {
    bool wrote = false;
    while (write(filler, block.data(), block.size()) > 0) wrote = true;
    ASSERT_EQ(errno, EAGAIN);
    quiet = wrote ? 0 : quiet + 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  // An upper bound for the wait, not a timing: it ends in about a second.
  int status = 0;
  pid_t done = 0;
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (done == 0) {  // held: let it go, so the test ends
    kill(pid, SIGKILL);
    term.Read();
    waitpid(pid, &status, 0);
    ADD_FAILURE() << "SIGTERM did not end the program while the terminal took nothing";
  } else {
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  }
  close(filler);
}

}  // namespace
}  // namespace pc::terminal
