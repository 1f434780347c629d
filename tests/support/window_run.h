// Programs run in a window for tests: an X server of the test's own (Xvfb, on
// a display number it picks itself), a program started as a process with its
// environment changed, and waits with upper bounds only (never a timing).
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace zvtest {

// A program running as a child process, its standard input /dev/null and its
// standard error kept in a file.
class Process {
 public:
  // env: "NAME=VALUE" to set, "NAME" to unset.
  Process(const std::vector<std::string>& argv, const std::vector<std::string>& env,
          const std::string& dir, const std::string& stderr_path) {
    pid_ = fork();
    if (pid_ != 0) return;
    for (const std::string& e : env) {
      size_t eq = e.find('=');
      if (eq == std::string::npos)
        unsetenv(e.c_str());
      else
        setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
    int in = open("/dev/null", O_RDONLY);
    int err = open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || err < 0 || chdir(dir.c_str()) != 0) _exit(126);
    dup2(in, 0), dup2(err, 1), dup2(err, 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  ~Process() {
    if (pid_ > 0 && status_ < 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }
  // Waits for the end, for `limit` at most (then the process is killed and
  // false returned); the wait status in status().
  bool Wait(std::chrono::seconds limit) {
    if (status_ >= 0) return true;
    auto give_up = std::chrono::steady_clock::now() + limit;
    for (;;) {
      int st = 0;
      if (waitpid(pid_, &st, WNOHANG) == pid_) {
        status_ = st;
        return true;
      }
      if (std::chrono::steady_clock::now() >= give_up) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
    return false;
  }
  int status() const { return status_; }
  bool Running() {
    if (pid_ <= 0 || status_ >= 0) return false;
    int st = 0;
    if (waitpid(pid_, &st, WNOHANG) != pid_) return true;
    status_ = st;
    return false;
  }

 private:
  pid_t pid_ = -1;
  int status_ = -1;
};

inline std::string ReadWhole(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// An X server without a screen (Xvfb) for the test's lifetime; display() is
// empty when Xvfb or xwininfo is missing or the server did not start.
class Xvfb {
 public:
  Xvfb() {
    if (std::system("command -v Xvfb >/dev/null 2>&1 && command -v xwininfo >/dev/null 2>&1") != 0)
      return;
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      // -displayfd: the server picks a free display and writes its number when ready.
      dup2(fds[1], 3);
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0), dup2(null, 1), dup2(null, 2);
      // -noreset: the server does not reset when its last client leaves (a
      // client connecting meanwhile would find no server).
      execlp("Xvfb", "Xvfb", "-displayfd", "3", "-noreset", "-nolisten", "tcp", "-screen", "0",
             "1280x1024x24", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c;
    while (poll(&p, 1, 60000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~Xvfb() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  const std::string& display() const { return display_; }
  // Waits (60 s at most) until a window of this name is on the display, while
  // its owner runs.
  bool WaitForWindow(const std::string& name, Process& owner) const {
    const std::string cmd =
        "xwininfo -display " + display_ + " -name '" + name + "' >/dev/null 2>&1";
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < give_up && owner.Running()) {
      if (std::system(cmd.c_str()) == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// What a window program's end looks like without a display and with a
// driver that shows nothing, per program: the environment and the message.
struct NoWindowCase {
  const char* what;
  std::vector<std::string> env;
  std::string message;  // after "NAME: cannot open a window: "
};
inline std::vector<NoWindowCase> NoWindowCases() {
  const std::string no_display = "no display (DISPLAY and WAYLAND_DISPLAY are not set)\n";
  return {
      {"no display", {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}, no_display},
      {"offscreen driver asked for",
       {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER=offscreen"},
       no_display},
      {"dummy driver with a display",
       {"DISPLAY=:99", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER=dummy"},
       "the video driver \"dummy\" shows nothing\n"},
  };
}

// The program (argv, run in dir) with --window where no window can be seen:
// it refuses with "NAME: cannot open a window: ..." and status 2 at once,
// instead of running unseen.
inline void ExpectRefusedWithoutDisplay(const std::vector<std::string>& argv,
                                        const std::string& name, const std::string& dir) {
  for (const NoWindowCase& c : NoWindowCases()) {
    SCOPED_TRACE(c.what);
    const std::string err = dir + "/stderr.txt";
    Process p(argv, c.env, dir, err);
    ASSERT_TRUE(p.Wait(std::chrono::seconds(60))) << "still running: " << ReadWhole(err);
    EXPECT_TRUE(WIFEXITED(p.status()) && WEXITSTATUS(p.status()) == 2) << p.status();
    EXPECT_EQ(ReadWhole(err), name + ": cannot open a window: " + c.message);
  }
}

// The program (argv, run in dir) in a window on an X server of its own: TERM,
// INT and HUP end it at once with the signal, as on the terminal.
inline void ExpectSignalsEndTheWindow(const std::vector<std::string>& argv, const std::string& name,
                                      const std::string& dir) {
  Xvfb x;
  if (x.display().empty()) GTEST_SKIP() << "Xvfb or xwininfo is missing";
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    const std::string err = dir + "/stderr.txt";
    Process p(argv, {"DISPLAY=" + x.display(), "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}, dir, err);
    ASSERT_TRUE(x.WaitForWindow(name, p)) << ReadWhole(err);
    ASSERT_EQ(kill(p.pid(), sig), 0);
    ASSERT_TRUE(p.Wait(std::chrono::seconds(60))) << "the signal did not end it";
    EXPECT_TRUE(WIFSIGNALED(p.status()) && WTERMSIG(p.status()) == sig) << p.status();
  }
}

}  // namespace zvtest
