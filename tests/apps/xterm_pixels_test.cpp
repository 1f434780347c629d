// Both programs in the terminal's pixels in a real Sixel terminal (xterm as a
// VT340 under Xvfb), and what they leave behind. A shell in the xterm asks the
// terminal for its modes (DECRQM) and the cursor's place before and after
// each run:
//  - a card shows the pixels of `zevo --png` of its file; after a key, a
//    SIGTERM and a SIGINT alike every mode is as before, the picture stays and
//    the cursor stands on the line below it;
//  - zevo --view on the alternate screen: after 'q' the window is, pixel for
//    pixel, what it was before zevo started, and every mode as before.
// Skipped without xterm, xdotool, xwd, ImageMagick or Xvfb.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>

#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux.h"
#include "tests/support/window_run.h"

namespace {

using zvtest::Quote;

const std::string kZevo = ZV_ZEVO, kBrisvane = ZV_BRISVANE;
constexpr int kWaitMs = 60000;

// 20 rows of 78 columns (no line wraps): colour pairs and line drawing.
std::string Picture() {
  std::string s = "\x1b[0m\x1b[2J\x1b[H";
  for (int row = 0; row < 20; ++row) {
    for (int col = 0; col < 39; ++col) {
      const int fg = (row * 5 + col) % 8, bg = (row + col * 3) % 8;
      s += "\x1b[" + std::string(col % 4 ? "0;" : "1;") + "3" + std::to_string(fg) + ";4" +
           std::to_string(bg) + "m";
      s += static_cast<char>(col % 3 == 0 ? 0xCD : col % 3 == 1 ? 0xB2 : 'a' + (row + col) % 26);
      s += static_cast<char>(col % 2 ? 0xDC : 'Q');
    }
    s += "\x1b[0m\r\n";
  }
  return s;
}

// The shell in the xterm: before and after each run it writes the terminal's
// answers to the mode requests and the cursor report into modes-NAME-before
// and -after; each run waits for a file go-NAME, writes its process id into
// pid-NAME (the program takes the shell's place) and its status into
// status-NAME.
constexpr const char* kScript = R"(#!/bin/sh
ask() {
  saved=$(stty -g)
  stty raw -echo min 0 time 5
  printf '\033[?25$p\033[?12$p\033[?7$p\033[?1000$p\033[?1002$p\033[?1006$p\033[?1049$p\033[?80$p\033[?8452$p\033[6n\033[c'
  : > "$1.tmp"
  i=0
  while [ $i -lt 100 ] && ! grep -q '\[?[0-9;]*c' "$1.tmp"; do
    dd bs=256 count=1 2>/dev/null >> "$1.tmp"
    i=$((i + 1))
  done
  stty "$saved"
  mv "$1.tmp" "$1"
}
run() {
  name=$1
  shift
  printf '%s\n' "$name"
  echo "$name" > "waiting-$name"
  while [ ! -e "go-$name" ]; do sleep 0.1; done
  ask "modes-$name-before"
  sh -c 'echo $$ > pid.tmp && mv pid.tmp "pid-$0" && exec "$@"' "$name" "$@"
  echo $? > "status-$name.tmp" && mv "status-$name.tmp" "status-$name"
  ask "modes-$name-after"
}
run key ./card --pixels=sixel
run term ./card --pixels=sixel
run int ./card --pixels=sixel
run zevo "$ZEVO" --pixels=sixel --view a.ans
sleep 600
)";

class XtermPixels : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v xterm && command -v xdotool && command -v xwd && "
                    "command -v convert && command -v compare >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "xterm, xdotool, xwd or ImageMagick is not installed: skipped";
    if (x_.display().empty()) GTEST_SKIP() << "no Xvfb: skipped";
  }

  std::string In(const std::string& name) const { return dir_.path() + "/" + name; }
  std::string Read(const std::string& name) const { return zvtest::ReadWhole(In(name)); }
  void Touch(const std::string& name) const { std::ofstream(In(name)) << ""; }
  bool WaitForFile(const std::string& name) const {
    return zvtest::WaitFor([&] { return !Read(name).empty(); }, kWaitMs);
  }
  std::string Shot(const std::string& args) const {
    return "xwd -display " + x_.display() + " -root -silent | convert xwd:- " + args;
  }
  // Waits until the window's top-left 720 x 320 pixels are the PNG's (within
  // Sixel's colour steps of one per cent); the differing pixels' count.
  std::string WaitForPicture(const std::string& png) const {
    const std::string cmd = Shot("-crop 720x320+0+0 +repage " + Quote(In("shot.png"))) +
                            " && compare -metric AE -fuzz 1% " + Quote(In("shot.png")) + " " +
                            Quote(png) + " null: 2>&1";
    std::string differing;
    zvtest::WaitFor(
        [&] {
          differing = zvtest::Shell(cmd);
          return differing == "0";
        },
        kWaitMs);
    return differing;
  }
  // A key typed into the xterm (the pointer over it gives it the focus).
  void Type(const std::string& key) const {
    zvtest::Shell("DISPLAY=" + x_.display() + " xdotool mousemove 200 200 key " + key + " 2>&1");
  }
  // The answers to the mode requests (each "?mode;value$y") and the cursor
  // report ("row;column"), from a modes- file.
  static std::pair<std::string, std::string> Answers(const std::string& bytes) {
    std::string modes, cursor;
    static const std::regex mode("\x1b\\[\\?([0-9]+;[0-9]+)\\$y"), cpr("\x1b\\[([0-9]+;[0-9]+)R");
    for (std::sregex_iterator it(bytes.begin(), bytes.end(), mode), end; it != end; ++it)
      modes += (*it)[1].str() + " ";
    std::smatch m;
    if (std::regex_search(bytes, m, cpr)) cursor = m[1].str();
    return {modes, cursor};
  }

  zvtest::Xvfb x_;
  zvtest::TempDir dir_{"zvxp"};
};

TEST_F(XtermPixels, BothProgramsLeaveTheTerminalAsItWas) {
  std::ofstream(In("a.ans"), std::ios::binary) << Picture();
  ASSERT_EQ(
      zvtest::RunShell(Quote(kZevo) + " --png=" + Quote(In("a.png")) + " " + Quote(In("a.ans")))
          .status,
      0);
  ASSERT_EQ(zvtest::RunShell(Quote(kBrisvane) + " --make-card " + Quote(In("a.ans")) + " " +
                             Quote(In("card")))
                .status,
            0);
  std::ofstream(In("run.sh")) << kScript;
  chmod(In("run.sh").c_str(), 0755);

  // 120 x 32 cells of xterm's 6 x 13 font without borders: the 720 x 400
  // picture fits once, at the window's top-left; the line below it is row 32.
  zvtest::Process term({"/usr/bin/xterm", "-ti", "vt340", "-b", "0", "-bw", "0", "-geometry",
                        "120x32+0+0", "-xrm", "XTerm*numColorRegisters: 256", "-e", "./run.sh"},
                       {"DISPLAY=" + x_.display(), "ZEVO=" + kZevo}, dir_.path(), In("xterm.err"));

  // The pointer over the window from the start: xterm draws its cursor
  // filled only while it has the focus.
  zvtest::WaitFor([&] { return !Read("waiting-key").empty(); }, kWaitMs);
  zvtest::Shell("DISPLAY=" + x_.display() + " xdotool mousemove 200 200 2>&1");
  const std::pair<std::string, int> card_runs[] = {
      {"key", 0}, {"term", 128 + SIGTERM}, {"int", 128 + SIGINT}};
  for (const auto& [run, status] : card_runs) {
    SCOPED_TRACE(run);
    Touch("go-" + run);
    ASSERT_TRUE(WaitForFile("pid-" + run)) << Read("xterm.err");
    EXPECT_EQ(WaitForPicture(In("a.png")), "0") << "the card's picture";
    if (run == "key")
      Type("space");
    else
      kill(std::stoi(Read("pid-" + run)), run == "term" ? SIGTERM : SIGINT);
    ASSERT_TRUE(WaitForFile("modes-" + run + "-after")) << Read("xterm.err");
    EXPECT_EQ(Read("status-" + run), std::to_string(status) + "\n");
    const auto before = Answers(Read("modes-" + run + "-before"));
    const auto after = Answers(Read("modes-" + run + "-after"));
    EXPECT_NE(before.first, "") << "xterm answered no mode request";
    EXPECT_EQ(after.first, before.first);
    EXPECT_EQ(after.second, "32;1") << "the cursor is not on the line below the picture";
  }

  // zevo: the screen before it, exactly, after it. The screen before is
  // taken once two shots in a row are the same (xterm has drawn the line).
  ASSERT_TRUE(WaitForFile("waiting-zevo"));
  ASSERT_TRUE(zvtest::WaitFor(
      [&] {
        return zvtest::RunShell(Shot(Quote(In("before.png")))).status == 0 &&
               zvtest::RunShell(Shot(Quote(In("again.png")))).status == 0 &&
               zvtest::Shell("compare -metric AE " + Quote(In("before.png")) + " " +
                             Quote(In("again.png")) + " null: 2>&1") == "0";
      },
      kWaitMs));
  Touch("go-zevo");
  ASSERT_TRUE(WaitForFile("pid-zevo"));
  EXPECT_EQ(WaitForPicture(In("a.png")), "0") << "zevo's picture";
  Type("q");
  ASSERT_TRUE(WaitForFile("modes-zevo-after")) << Read("xterm.err");
  EXPECT_EQ(Read("status-zevo"), "0\n");
  const auto before = Answers(Read("modes-zevo-before"));
  const auto after = Answers(Read("modes-zevo-after"));
  EXPECT_EQ(after, before);
  ASSERT_EQ(zvtest::RunShell(Shot(Quote(In("after.png")))).status, 0);
  EXPECT_EQ(zvtest::Shell("compare -metric AE " + Quote(In("before.png")) + " " +
                          Quote(In("after.png")) + " null: 2>&1"),
            "0")
      << "the screen after zevo is not the one before";
}

}  // namespace
