// Helpers for end-to-end tests in a real terminal: a tmux server of its own
// (its own socket, no configuration) whose one pane, in session "t", runs a
// shell script kept in a temporary directory; keys go in with send-keys, the
// screen comes back with capture-pane. Every byte the pane's programs write
// is kept too (pipe-pane, from the start), and at the end it must hold only
// what the terminal host sends (tests/support/output_check.h).
//
// Waits poll with a generous limit; nothing depends on how long anything takes.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/output_check.h"
#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"

namespace zvtest {

inline std::string ReadFile(const std::string& path) {
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Without trailing blanks and line ends.
inline std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\n')) s.pop_back();
  return s;
}

inline std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline bool HaveTmux() {
  return std::system("command -v tmux >/dev/null 2>&1") == 0;
}

// Polls until the condition holds; false after the limit.
inline bool WaitFor(const std::function<bool()>& cond, int limit_ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  while (std::chrono::steady_clock::now() < end) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return cond();
}

class TmuxPane {
 public:
  // name: the start of the socket's and the directory's names; wait_limit_ms:
  // how long waits poll unless told; env: settings for tmux (NAME=value ...).
  TmuxPane(std::string_view name, int wait_limit_ms, std::string env = "")
      : dir_(name), limit_ms_(wait_limit_ms), env_(std::move(env)) {
    static int counter = 0;
    socket_ = std::string(name) + std::to_string(getpid()) + "_" + std::to_string(counter++);
  }
  ~TmuxPane() {
    if (Exists("pane-output")) ExpectOwnOutputOnly();
    Tmux("kill-server");  // before the directory goes
  }
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  // The temporary directory; the script lives there as run.sh.
  const std::string& Dir() const { return dir_.path(); }
  std::string InDir(const std::string& name) const { return Dir() + "/" + name; }

  // Starts the session: one pane of cols x rows that runs the script. The
  // pipe is set up in the same command, before the server reads the pane.
  void Start(const std::string& script, int cols = 80, int rows = 25) const {
    std::ofstream(InDir("run.sh")) << script;
    Tmux("new-session -d -x " + std::to_string(cols) + " -y " + std::to_string(rows) + " -s t " +
         Quote("sh " + Quote(InDir("run.sh"))) + " \\; pipe-pane -O -t t " +
         Quote("cat >> " + Quote(InDir("pane-output"))));
  }

  // Every byte written to the pane so far.
  std::string RawOutput() const { return ReadFile(InDir("pane-output")); }
  // The pane got only the terminal host's own sequences, glyphs in UTF-8 and
  // plain text: no byte of a file or a name.
  void ExpectOwnOutputOnly() const {
    const std::string raw = RawOutput();
    EXPECT_EQ(StrayOutput(raw, output_kind_), "") << raw.size() << " bytes";
  }
  // The program runs with --pixels: its pictures and questions are its own.
  void ExpectPixels() { output_kind_ = OutputKind::PixelTerminal; }

  std::string Tmux(const std::string& args) const {
    std::string env = env_.empty() ? "" : env_ + " ";
    return Shell("env -u TMUX " + env + "tmux -L " + socket_ + " -f /dev/null " + args + " 2>&1");
  }
  // The pane's text; options for capture-pane such as "-S -30".
  std::string Capture(const std::string& options = "") const {
    return Tmux("capture-pane -p -t t" + (options.empty() ? "" : " " + options));
  }
  std::vector<std::string> Lines() const { return SplitLines(Capture()); }
  std::string Display(const std::string& format) const {
    return Trim(Tmux("display -p -t t " + Quote(format)));
  }
  void SendRaw(const std::string& bytes) const { Tmux("send-keys -t t -l " + Quote(bytes)); }
  void SendKey(const std::string& name) const { Tmux("send-keys -t t " + name); }

  bool WaitFor(const std::function<bool()>& cond, int limit_ms = 0) const {
    return zvtest::WaitFor(cond, limit_ms > 0 ? limit_ms : limit_ms_);
  }
  bool WaitForText(const std::string& text, int limit_ms = 0) const {
    return WaitFor([&] { return Capture().find(text) != std::string::npos; }, limit_ms);
  }
  bool Exists(const std::string& name) const { return access(InDir(name).c_str(), F_OK) == 0; }
  // A file of the directory, trimmed.
  std::string File(const std::string& name) const { return Trim(ReadFile(InDir(name))); }

  // A script that runs command in cwd and notes in the directory the terminal
  // settings before and after it (before, after), its exit code (rc, and
  // "rc=N" on the screen) and its end (done); then the pane stays.
  std::string RecordedRun(const std::string& cwd, const std::string& command) const {
    return "ulimit -c 0\n"
           "cd " +
           Quote(cwd) + "\n" + "stty -g > " + Quote(InDir("before")) + "\n" + command + "\n" +
           "echo $? > " + Quote(InDir("rc")) + "\n" + "stty -g > " + Quote(InDir("after")) + "\n" +
           "echo \"rc=$(cat " + Quote(InDir("rc")) + ")\"\n" + "touch " + Quote(InDir("done")) +
           "\n" + "exec sleep 600\n";
  }
  bool WaitDone() const {
    return WaitFor([&] { return Exists("done"); });
  }
  // After a RecordedRun ended with exit code rc: the terminal as it was found,
  // with its settings, the cursor shown, the normal screen, no mouse reporting.
  void ExpectRestored(const std::string& rc) const {
    ASSERT_TRUE(WaitDone()) << Capture();
    EXPECT_EQ(File("rc"), rc);
    EXPECT_FALSE(File("before").empty());
    EXPECT_EQ(File("before"), File("after")) << "stty settings differ";
    EXPECT_EQ(Display("#{alternate_on}"), "0");
    EXPECT_EQ(Display("#{cursor_flag}"), "1");
    EXPECT_EQ(Display("#{mouse_any_flag}#{mouse_button_flag}#{mouse_standard_flag}"), "000");
    EXPECT_NE(Capture().find("rc=" + rc), std::string::npos) << Capture();
    EXPECT_FALSE(RawOutput().empty()) << "the pane's bytes were not recorded";
  }

 private:
  OutputKind output_kind_ = OutputKind::Terminal;
  TempDir dir_;
  std::string socket_;
  int limit_ms_;
  std::string env_;
};

// Skips the test when tmux is missing or the program is not built.
#define ZV_SKIP_WITHOUT_TMUX_OR(program)                                       \
  do {                                                                         \
    if (!zvtest::HaveTmux()) GTEST_SKIP() << "tmux is not installed: skipped"; \
    if (access(std::string(program).c_str(), X_OK) != 0)                       \
      GTEST_SKIP() << "not built: " << (program);                              \
  } while (0)

}  // namespace zvtest
