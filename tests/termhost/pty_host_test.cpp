// The terminal host on a pseudo-terminal whose other end the test holds: what
// it asks of a terminal with fewer rows than text mode, and what it gives back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>

#include "pc/sim_host.h"
#include "pc/terminal/terminal_host.h"

namespace pc::terminal {
namespace {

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
  void Resize(int cols, int rows) const {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    ioctl(master_, TIOCSWINSZ, &ws);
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
      if (c.obeys) {
        term.Resize(c.cols, 25);
        raise(SIGWINCH);
        host.WaitUntil(host.NowMs() + 1, false);  // takes the signal in
      }
      term.Read();
      SetHost(&sim);
    }  // the host ends: the terminal is restored
    std::string restore = term.Read();
    EXPECT_EQ(restore.find("\x1b[8;"),
              c.give_back.empty() ? std::string::npos : restore.find(c.give_back))
        << what;
    EXPECT_NE(restore.find("\x1b[?25h"), std::string::npos) << what;
  }
}

}  // namespace
}  // namespace pc::terminal
