// End to end in a real terminal: tmux runs the test program termhost_echo (on
// the terminal host) in an 80 x 25 pane; keys and mouse reports go in with
// send-keys (raw bytes and tmux's own key names), the decoded events are read
// back from the pane with capture-pane. Then every way of ending the program
// must leave the terminal as it found it: the same stty settings, the cursor
// shown, the normal screen, no mouse reporting.
//
// Skipped when tmux is not installed. Waits poll the pane with a generous
// limit; no test depends on how long anything takes.
#include "tests/support/tmux.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

#ifndef ZV_TERMHOST_ECHO
#define ZV_TERMHOST_ECHO ""
#endif

using zvtest::Quote;
using zvtest::Trim;

// One tmux server of its own, with one pane that runs the program.
class Pane : public zvtest::TmuxPane {
 public:
  // env: settings for the program (NAME=value ...).
  Pane(const std::string& args, int cols = 80, int rows = 25, const std::string& env = "")
      : TmuxPane("zvth", 10000) {
    Start(RecordedRun(Dir(), (env.empty() ? "" : "env " + env + " ") + Quote(ZV_TERMHOST_ECHO) +
                                 " " + args + " --pidfile=" + Quote(InDir("pid"))),
          cols, rows);
  }

  std::string Capture(bool history = false) const {
    return TmuxPane::Capture(history ? "-S -30" : "");
  }
  // The program is up: its first frame is drawn and its pid written.
  bool WaitStarted() const {
    return WaitForText("TERMHOST ECHO") && WaitFor([&] { return !File("pid").empty(); });
  }
  pid_t Pid() const { return static_cast<pid_t>(std::atoi(File("pid").c_str())); }

  // The numbered event lines on screen ("001 K 61 1E").
  std::map<int, std::string> Events() const {
    std::map<int, std::string> lines;
    std::istringstream in(Capture());
    std::string line;
    while (std::getline(in, line)) {
      line.erase(0, line.find_first_not_of(' '));  // the picture may be centred
      if (line.size() > 4 && isdigit(line[0]) && isdigit(line[1]) && isdigit(line[2]) &&
          line[3] == ' ')
        lines[std::atoi(line.substr(0, 3).c_str())] = Trim(line.substr(4));
    }
    return lines;
  }
  // Waits for event number n and returns its text.
  std::string Event(int n) const {
    std::string text;
    WaitFor([&] {
      auto ev = Events();
      auto it = ev.find(n);
      if (it == ev.end()) return false;
      text = it->second;
      return true;
    });
    return text;
  }
};

#define SKIP_WITHOUT_TMUX() ZV_SKIP_WITHOUT_TMUX_OR(ZV_TERMHOST_ECHO)

struct Input {
  bool raw;  // bytes for send-keys -l, or a tmux key name
  std::string keys;
  std::string event;  // the line the program shows
};

void Exercise(const Pane& pane, const std::vector<Input>& inputs) {
  int n = 0;
  for (const Input& in : inputs) {
    if (in.raw)
      pane.SendRaw(in.keys);
    else
      pane.SendKey(in.keys);
    EXPECT_EQ(pane.Event(++n), in.event) << (in.raw ? "raw " : "key ") << in.keys;
  }
}

TEST(Tmux, KeysDecodedEndToEnd) {
  SKIP_WITHOUT_TMUX();
  Pane pane("");
  ASSERT_TRUE(pane.WaitStarted()) << pane.Capture();
  ASSERT_EQ(pane.Display("#{pane_width}x#{pane_height}"), "80x25");
  // The host switched the pane to the alternate screen and turned mouse
  // reporting on (SGR form).
  EXPECT_EQ(pane.Display("#{alternate_on}"), "1");
  EXPECT_EQ(pane.Display("#{mouse_sgr_flag}"), "1");
  // clang-format off
  Exercise(pane, {
                     {true, "b", "K 62 30"},
                     {true, "Z", "K 5A 2C"},
                     {true, "\xC3\xA9", "K 82 00"},   // e acute, code page 437
                     {true, "\xE2\x96\x91", "K B0 00"},  // light shade
                     {false, "Enter", "K 0D 1C"},
                     {false, "BSpace", "K 08 0E"},
                     {true, "\x08", "K 08 0E"},
                     {false, "Tab", "K 09 0F"},
                     {false, "BTab", "K 00 0F"},
                     {false, "C-a", "K 01 1E"},
                     {false, "C-z", "K 1A 2C"},
                     {false, "C-c", "K 00 00"},  // Ctrl-C: Ctrl-Break while break checking is on
                     {false, "Escape", "K 1B 01"},
                     {false, "Up", "K 00 48"},
                     {false, "Down", "K 00 50"},
                     {false, "Left", "K 00 4B"},
                     {false, "Right", "K 00 4D"},
                     {false, "Home", "K 00 47"},
                     {false, "End", "K 00 4F"},
                     {false, "PPage", "K 00 49"},
                     {false, "NPage", "K 00 51"},
                     {false, "IC", "K 00 52"},
                     {false, "DC", "K 00 53"},
                     {false, "F1", "K 00 3B"},
                     {false, "F5", "K 00 3F"},
                     {false, "F10", "K 00 44"},
                     {false, "F11", "K 00 85"},
                     {false, "F12", "K 00 86"},
                     {true, "\x1b[A", "K 00 48"},
                     {true, "\x1bOB", "K 00 50"},
                     {true, "\x1b[1;5C", "K 00 4D"},
                     {true, "\x1b[1~", "K 00 47"},
                     {true, "\x1b[4~", "K 00 4F"},
                     {true, "\x1b[7~", "K 00 47"},
                     {true, "\x1bOF", "K 00 4F"},
                     {true, "\x1b[[A", "K 00 3B"},
                     {true, "\x1b[11~", "K 00 3B"},
                     {true, "\x1bOS", "K 00 3E"},
                     {true, "\x1b[24~", "K 00 86"},
                 });
  // clang-format on
}

TEST(Tmux, MouseDecodedEndToEnd) {
  SKIP_WITHOUT_TMUX();
  Pane pane("");
  ASSERT_TRUE(pane.WaitStarted()) << pane.Capture();
  // Events: 01 move, 02/04 left down/up, 08/10 right, 20/40 middle.
  // clang-format off
  Exercise(pane, {
                     {true, "\x1b[<0;10;5M", "M 10 5 1 ev=03"},
                     {true, "\x1b[<32;12;6M", "M 12 6 1 ev=01"},  // drag
                     {true, "\x1b[<0;12;6m", "M 12 6 0 ev=04"},
                     {true, "\x1b[<2;3;4M", "M 3 4 2 ev=09"},
                     {true, "\x1b[<2;3;4m", "M 3 4 0 ev=10"},
                     {true, "\x1b[<1;3;4M", "M 3 4 4 ev=20"},
                     {true, "\x1b[<1;3;4m", "M 3 4 0 ev=40"},
                     {true, "\x1b[<0;200;100M", "M 80 25 1 ev=03"},  // clamped to the screen
                     {true, "\x1b[<0;200;100m", "M 80 25 0 ev=04"},
                 });
  // clang-format on
}

TEST(Tmux, CentredInALargerTerminal) {
  SKIP_WITHOUT_TMUX();
  Pane pane("", 100, 30);
  ASSERT_TRUE(pane.WaitStarted()) << pane.Capture();
  // The picture sits 10 columns in and 2 rows down.
  std::vector<std::string> lines = pane.Lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[2].find("TERMHOST ECHO"), 10u) << pane.Capture();
  // Mouse positions are cells of the picture.
  Exercise(pane,
           {{true, "\x1b[<0;20;10M", "M 10 8 1 ev=03"}, {true, "\x1b[<0;1;1m", "M 1 1 0 ev=05"}});

  // Too small: a notice; large again: the picture, redrawn at the new place.
  pane.Tmux("resize-window -t t -x 60 -y 20");
  EXPECT_TRUE(pane.WaitForText("too small")) << pane.Capture();
  pane.SendRaw("k");  // the program keeps running meanwhile
  pane.Tmux("resize-window -t t -x 84 -y 27");
  EXPECT_TRUE(pane.WaitFor([&] {
    std::vector<std::string> l2 = pane.Lines();
    return l2.size() > 1 && l2[1].find("TERMHOST ECHO") == 2u;
  })) << pane.Capture();
  EXPECT_EQ(pane.Event(3), "K 6B 25");
}

TEST(Tmux, WindowOfTheRowsOnA24RowTerminal) {
  SKIP_WITHOUT_TMUX();
  Pane pane("", 80, 24);
  ASSERT_TRUE(pane.WaitFor([&] { return !pane.File("pid").empty(); })) << pane.Capture();
  // The window shows rows 2-25 of the picture: a full draw shows the bottom
  // rows, and the program's cursor is hidden.
  EXPECT_TRUE(pane.WaitFor([&] { return pane.Capture().find("q=quit") == std::string::npos; }));
  EXPECT_EQ(pane.Capture().find("too small"), std::string::npos);
  // Mouse positions are cells of the picture, through the window.
  Exercise(pane, {{true, "\x1b[<0;10;1M", "M 10 2 1 ev=03"},
                  {true, "\x1b[<0;10;24m", "M 10 25 0 ev=05"}});
}

TEST(Tmux, ColoursFollowTheTerminalsDescription) {
  SKIP_WITHOUT_TMUX();
  struct Case {
    std::string env, args;
    bool palette256;
  };
  const Case cases[] = {
      {"TERM=linux", "", false},  // 8 colours in its terminfo
      {"TERM=xterm-256color", "", true},
      {"TERM=xterm-256color", "--color=16", false},
  };
  for (const Case& c : cases) {
    Pane pane(c.args, 80, 25, c.env + " COLORTERM=");
    ASSERT_TRUE(pane.WaitStarted()) << pane.Capture();
    // The top line is white on blue: tmux keeps the form of the colours.
    std::string screen = pane.TmuxPane::Capture("-e");
    EXPECT_EQ(screen.find("48;5;19") != std::string::npos, c.palette256) << c.env << c.args;
    EXPECT_EQ(screen.find("44m") != std::string::npos, !c.palette256) << c.env << c.args;
  }
}

// Ends the program one way and checks the terminal afterwards.
void CheckRestored(const Pane& pane, const std::string& expect_rc) {
  ASSERT_NO_FATAL_FAILURE(pane.ExpectRestored(expect_rc));
  EXPECT_EQ(pane.Display("#{mouse_sgr_flag}"), "0");
  EXPECT_EQ(pane.Display("#{wrap_flag}"), "1");
}

TEST(Tmux, RestoredAfterNormalEnd) {
  SKIP_WITHOUT_TMUX();
  Pane pane("");
  ASSERT_TRUE(pane.WaitStarted()) << pane.Capture();
  pane.SendRaw("q");
  CheckRestored(pane, "0");
}

TEST(Tmux, RestoredAfterHalt) {
  SKIP_WITHOUT_TMUX();
  Pane pane("");
  ASSERT_TRUE(pane.WaitStarted()) << pane.Capture();
  pane.SendRaw("h");
  CheckRestored(pane, "3");
}

TEST(Tmux, TextWrittenWhileDrawingComesAfterRestore) {
  SKIP_WITHOUT_TMUX();
  Pane pane("");
  ASSERT_TRUE(pane.WaitStarted()) << pane.Capture();
  pane.SendRaw("w");
  CheckRestored(pane, "4");
  std::string screen = pane.Capture();
  size_t text = screen.find("written while drawing");
  ASSERT_NE(text, std::string::npos) << screen;
  EXPECT_LT(text, screen.find("rc=4"));
}

class TmuxSignal : public ::testing::TestWithParam<int> {};

TEST_P(TmuxSignal, RestoredAfterSignal) {
  SKIP_WITHOUT_TMUX();
  Pane pane("");
  ASSERT_TRUE(pane.WaitStarted()) << pane.Capture();
  ASSERT_GT(pane.Pid(), 0);
  ASSERT_EQ(kill(pane.Pid(), GetParam()), 0);
  // The shell reports death by a signal as 128 + its number.
  CheckRestored(pane, std::to_string(128 + GetParam()));
}

// Every signal whose default action ends the process, crashes included.
INSTANTIATE_TEST_SUITE_P(Signals, TmuxSignal,
                         ::testing::Values(SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGFPE,
                                           SIGBUS, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGPROF,
                                           SIGVTALRM, SIGSYS, SIGTRAP, SIGIO, SIGPWR),
                         [](const ::testing::TestParamInfo<int>& p) {
                           return "Signal" + std::to_string(p.param);
                         });

// A write past the file-size limit or into a closed pipe fails with an error
// instead of ending the program: both signals are ignored.
TEST(Tmux, FileSizeAndPipeSignalsAreIgnored) {
  SKIP_WITHOUT_TMUX();
  Pane pane("");
  ASSERT_TRUE(pane.WaitStarted()) << pane.Capture();
  ASSERT_EQ(kill(pane.Pid(), SIGXFSZ), 0);
  ASSERT_EQ(kill(pane.Pid(), SIGPIPE), 0);
  pane.SendRaw("x");
  EXPECT_EQ(pane.Event(1), "K 78 2D");
  pane.SendRaw("q");
  CheckRestored(pane, "0");
}

// A burst longer than the BIOS buffer, in one write, while the program is not
// reading: every key arrives, in order.
TEST(Tmux, ABurstOfKeysArrivesWhole) {
  SKIP_WITHOUT_TMUX();
  Pane pane("");
  ASSERT_TRUE(pane.WaitStarted()) << pane.Capture();
  ASSERT_EQ(kill(pane.Pid(), SIGSTOP), 0);           // the keys pile up meanwhile
  const std::string burst = "sub/deeper/copy1.txt";  // none of the keys that end the program
  pane.SendRaw(burst);
  ASSERT_EQ(kill(pane.Pid(), SIGCONT), 0);
  std::string got;
  for (int i = 1; i <= static_cast<int>(burst.size()); ++i) {
    std::string ev = pane.Event(i);
    ASSERT_EQ(ev.rfind("K ", 0), 0u) << i << ": " << ev;
    got += static_cast<char>(std::stoi(ev.substr(2, 2), nullptr, 16));
  }
  EXPECT_EQ(got, burst);
  pane.SendRaw("q");
  CheckRestored(pane, "0");
}

TEST(Tmux, RestoredAfterCrash) {
  SKIP_WITHOUT_TMUX();
  Pane pane("");
  ASSERT_TRUE(pane.WaitStarted()) << pane.Capture();
  pane.SendRaw("a");  // abort()
  CheckRestored(pane, std::to_string(128 + SIGABRT));
}

// SIGTSTP restores the terminal before the process stops (here, in a process
// group without job control, the kernel does not stop it at all); on SIGCONT
// or at once the host takes the terminal again and redraws.
TEST(Tmux, TakesTheTerminalAgainAfterStop) {
  SKIP_WITHOUT_TMUX();
  Pane pane("");
  ASSERT_TRUE(pane.WaitStarted()) << pane.Capture();
  ASSERT_EQ(kill(pane.Pid(), SIGTSTP), 0);
  ASSERT_EQ(kill(pane.Pid(), SIGCONT), 0);
  EXPECT_TRUE(pane.WaitFor([&] { return pane.Display("#{alternate_on}") == "1"; }));
  EXPECT_TRUE(pane.WaitForText("TERMHOST ECHO")) << pane.Capture();
  pane.SendRaw("y");
  EXPECT_EQ(pane.Event(1), "K 79 15");
  ASSERT_EQ(kill(pane.Pid(), SIGSTOP), 0);
  ASSERT_EQ(kill(pane.Pid(), SIGCONT), 0);
  pane.SendRaw("z");
  EXPECT_EQ(pane.Event(2), "K 7A 2C");
  pane.SendRaw("q");
  CheckRestored(pane, "0");
}

TEST(Tmux, NormalScreenKeepsThePicture) {
  SKIP_WITHOUT_TMUX();
  Pane pane("--normal");
  ASSERT_TRUE(pane.WaitStarted()) << pane.Capture();
  EXPECT_EQ(pane.Display("#{alternate_on}"), "0");
  pane.SendRaw("x");
  EXPECT_EQ(pane.Event(1), "K 78 2D");
  pane.SendRaw("q");
  CheckRestored(pane, "0");
  // The picture stays; the shell's next line comes right below it (the
  // 25-row picture fills the pane, so its top row went into the history).
  std::string screen = pane.Capture(true);
  size_t event = screen.find("002 K 71 10");
  size_t rc = screen.find("rc=0");
  ASSERT_NE(event, std::string::npos) << screen;
  ASSERT_NE(rc, std::string::npos) << screen;
  EXPECT_NE(screen.find("TERMHOST ECHO"), std::string::npos) << screen;
  // The event is on row 4 of 25; "rc=0" is on the line after row 25.
  std::string between = screen.substr(event, rc - event);
  int breaks = 0;
  for (char c : between) breaks += c == '\n';
  EXPECT_EQ(breaks, 25 - 4 + 1) << screen;
}

}  // namespace
