// The picture in real Sixel terminals under Xvfb: xterm as a VT340 and
// mlterm show `zevo --pixels=sixel --view` of a file, and a screenshot of the
// window holds the same pixels as `zevo --png` of that file (within Sixel's
// colour steps of one per cent). A terminal that is not installed is skipped,
// as is everything without xwd, ImageMagick or Xvfb.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux.h"
#include "tests/support/window_run.h"

namespace {

using zvtest::Quote;

const std::string kZevo = ZV_ZEVO;

// 20 rows (of 78 columns: no line wraps) of colour pairs and line-drawing characters.
std::string Picture() {
  std::string s;
  for (int row = 0; row < 20; ++row) {
    for (int col = 0; col < 39; ++col) {
      const int fg = (row + col) % 8, bg = (row * 3 + col) % 8;
      s += "\x1b[" + std::string(col % 3 ? "0;" : "1;") + "3" + std::to_string(fg) + ";4" +
           std::to_string(bg) + "m";
      s += static_cast<char>(col % 4 == 0 ? 0xC4 : col % 4 == 1 ? 0xDB : 'A' + (row + col) % 26);
      s += static_cast<char>(col % 2 ? 0xB1 : 'z');
    }
    s += "\x1b[0m\r\n";
  }
  return s;
}

// A terminal and its command line up to the program's ("-e"), at a size in
// cells whose pixels hold the 720 x 400 picture once, at the window's
// top-left, with nothing around the cells.
struct Terminal {
  const char* name;
  std::vector<std::string> argv;
};

const Terminal kTerminals[] = {
    // 120 x 32 cells of xterm's 6 x 13 font: 720 x 403 pixels above the last row.
    {"xterm",
     {"/usr/bin/xterm", "-ti", "vt340", "-b", "0", "-bw", "0", "-geometry", "120x32+0+0", "-xrm",
      "XTerm*numColorRegisters: 256", "-e"}},
    // 72 x 20 cells of mlterm's 10 x 22: 720 x 418 above the last row.
    {"mlterm", {"/usr/bin/mlterm", "--border=0", "--sbmod=none", "-g", "72x20+0+0", "-e"}},
};

TEST(SixelTerminals, TheWindowShowsThePngsPixels) {
  if (std::system("command -v xwd && command -v convert && command -v compare >/dev/null 2>&1") !=
      0)
    GTEST_SKIP() << "xwd or ImageMagick is not installed: skipped";
  zvtest::Xvfb x;
  if (x.display().empty()) GTEST_SKIP() << "no Xvfb: skipped";
  zvtest::TempDir dir("zvxs");
  const std::string file = dir.path() + "/a.ans", png = dir.path() + "/a.png";
  std::ofstream(file, std::ios::binary) << Picture();
  ASSERT_EQ(zvtest::RunShell(Quote(kZevo) + " --png=" + Quote(png) + " " + Quote(file)).status, 0);

  int shown = 0;
  for (const Terminal& t : kTerminals) {
    SCOPED_TRACE(t.name);
    if (access(t.argv[0].c_str(), X_OK) != 0) continue;
    std::vector<std::string> argv = t.argv;
    argv.insert(argv.end(), {kZevo, "--pixels=sixel", "--view", file});
    zvtest::Process term(argv, {"DISPLAY=" + x.display()}, dir.path(),
                         dir.path() + "/" + t.name + ".err");
    const std::string shot = dir.path() + "/" + t.name + ".png";
    const std::string grab = "xwd -display " + x.display() +
                             " -root -silent | convert xwd:- -crop 720x320+0+0 +repage " +
                             Quote(shot) + " && compare -metric AE -fuzz 1% " + Quote(shot) + " " +
                             Quote(png) + " null: 2>&1";
    std::string differing;
    const bool same = zvtest::WaitFor(
        [&] {
          differing = zvtest::Shell(grab);
          return differing == "0";
        },
        60000);
    EXPECT_TRUE(same) << "pixels differing: " << differing;
    ++shown;
  }
  if (shown == 0) GTEST_SKIP() << "neither xterm nor mlterm is installed: skipped";
}

}  // namespace
