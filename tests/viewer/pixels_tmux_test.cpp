// --pixels=auto in a terminal that draws no pictures: tmux answers the device
// attributes itself, without Sixel, and passes nothing on, so the viewer
// shows text cells, exactly as without the option, with nothing of the
// questions on the screen. Skipped when tmux is missing or zevo is not built.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support/tmux.h"

namespace {

using zvtest::Quote;

const std::string kZevo = ZV_ZEVO;

std::string Picture() {
  std::string s;
  for (int i = 1; i <= 40; ++i)
    s += "\x1b[1;3" + std::to_string(1 + i % 7) + "mline " + std::to_string(i) + "\r\n";
  return s;
}

// The screen of `zevo OPTIONS --view a.ans` once it shows the last rows, and
// the pane after 'q'.
std::string ViewedScreen(const std::string& options, std::string* after) {
  zvtest::TmuxPane pane("zvpx", 30000);
  if (options.find("--pixels") != std::string::npos) pane.ExpectPixels();
  std::ofstream(pane.InDir("a.ans"), std::ios::binary) << Picture();
  pane.Start(pane.RecordedRun(pane.Dir(), Quote(kZevo) + " " + options + " --view a.ans"));
  EXPECT_TRUE(pane.WaitForText("rows 17-40 of 40")) << pane.Capture();
  // Colours and attributes too: a stray byte of an answer would show.
  const std::string screen = pane.Capture("-e");
  pane.SendRaw("q");
  pane.ExpectRestored("0");
  *after = pane.Capture();
  return screen;
}

TEST(PixelsTmux, AutoFallsBackToTextCellsWithoutATrace) {
  ZV_SKIP_WITHOUT_TMUX_OR(kZevo);
  std::string text_after, auto_after;
  const std::string text = ViewedScreen("", &text_after);
  const std::string pixels = ViewedScreen("--pixels=auto", &auto_after);
  EXPECT_EQ(pixels, text);
  EXPECT_EQ(auto_after, text_after);
  for (const char* trace : {"Gi=", "AAAA", "1;1;0S", "16t", "OK"}) {
    EXPECT_EQ(pixels.find(trace), std::string::npos) << trace;
    EXPECT_EQ(auto_after.find(trace), std::string::npos) << trace;
  }
}

}  // namespace
