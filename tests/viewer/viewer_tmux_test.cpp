// zevo --view and --print in a real terminal: tmux runs the built program in
// an 80 x 25 pane; keys go in with send-keys, the screen comes back with
// capture-pane. Skipped when tmux is missing or zevo is not built.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "tests/support/tmux.h"
#include "tests/viewer/sauce_fixture.h"

namespace {

using zvtest::Quote;

const std::string kZevo = ZV_ZEVO;

std::string TallPicture() {
  std::string s;
  for (int i = 1; i <= 100; ++i)
    s += "\x1b[1;3" + std::to_string(1 + i % 7) + "mrow " + std::to_string(i) + "\r\n";
  viewertest::RecordFields fields;
  fields.title = "A Hundred Rows";
  fields.author = "Tester";
  fields.group = "Pane";
  return viewertest::WithSauce(s, fields);
}

TEST(ViewerTmux, ViewsATallPictureAndRestoresTheTerminal) {
  ZV_SKIP_WITHOUT_TMUX_OR(kZevo);
  zvtest::TmuxPane pane("zvvw", 30000);
  const std::string name = "tall picture  with blanks.ans";
  std::ofstream(pane.InDir(name), std::ios::binary) << TallPicture();
  pane.Start(pane.RecordedRun(pane.Dir(), Quote(kZevo) + " --view " + Quote(name)));

  // End first: rows 77-100, then the status line with the SAUCE fields.
  ASSERT_TRUE(pane.WaitForText("rows 77-100 of 100")) << pane.Capture();
  std::vector<std::string> lines = pane.Lines();
  ASSERT_GE(lines.size(), 25u);
  EXPECT_EQ(zvtest::Trim(lines[0]), "row 77");
  EXPECT_EQ(zvtest::Trim(lines[23]), "row 100");
  EXPECT_NE(lines[24].find(name), std::string::npos) << lines[24];
  EXPECT_NE(lines[24].find("  A Hundred Rows by Test"), std::string::npos) << lines[24];
  EXPECT_EQ(pane.Display("#{alternate_on}"), "1");

  pane.SendKey("Home");
  ASSERT_TRUE(pane.WaitForText("rows 1-24 of 100")) << pane.Capture();
  EXPECT_EQ(zvtest::Trim(pane.Lines()[0]), "row 1");

  pane.SendKey("Tab");
  ASSERT_TRUE(pane.WaitFor([&] { return zvtest::Trim(pane.Lines()[24]) == "row 25"; }))
      << pane.Capture();

  pane.SendRaw("q");
  pane.ExpectRestored("0");
}

// Keys act at once while ANSI music holds the drawing: each file's music
// lasts a minute, and Space, then q, must not wait for it.
TEST(ViewerTmux, KeysCutTheMusicShort) {
  ZV_SKIP_WITHOUT_TMUX_OR(kZevo);
  zvtest::TmuxPane pane("zvvm", 30000);
  // Whole notes at tempo 32 last 7.5 s: eight make a minute.
  const std::string minute = "\x1b[MF T32 L1 CDEFGABC\x0e";
  std::ofstream(pane.InDir("a.ans"), std::ios::binary) << "first" + minute + "\r\nafter music";
  std::ofstream(pane.InDir("b.ans"), std::ios::binary) << "second" + minute + "\r\nnot yet";
  pane.Start(pane.RecordedRun(pane.Dir(), "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null " +
                                              Quote(kZevo) + " --view a.ans b.ans"));
  ASSERT_TRUE(pane.WaitForText("first")) << pane.Capture();
  pane.SendRaw(" ");  // the rest of a.ans at once, and the viewer stays
  ASSERT_TRUE(pane.WaitForText("after music", 20000)) << pane.Capture();
  EXPECT_NE(pane.Capture().find("1/2"), std::string::npos) << pane.Capture();
  pane.SendRaw(" ");
  ASSERT_TRUE(pane.WaitForText("second")) << pane.Capture();
  pane.SendRaw("q");  // ends the viewer during the music
  ASSERT_TRUE(pane.WaitFor([&] { return pane.Exists("done"); }, 20000)) << pane.Capture();
  pane.ExpectRestored("0");
}

TEST(ViewerTmux, PrintGoesToAPipeWithoutTouchingTheTerminal) {
  ZV_SKIP_WITHOUT_TMUX_OR(kZevo);
  zvtest::TmuxPane pane("zvpr", 30000);
  std::ofstream(pane.InDir("a.ans"), std::ios::binary) << TallPicture();
  pane.Start(pane.RecordedRun(pane.Dir(), Quote(kZevo) +
                                              " --print --color=none a.ans | tail -n 2 > " +
                                              Quote(pane.InDir("out")) + "; " + Quote(kZevo) +
                                              " --info a.ans > " + Quote(pane.InDir("info"))));
  pane.ExpectRestored("0");
  EXPECT_EQ(pane.File("out"), "row 99\nrow 100");
  EXPECT_NE(pane.File("info").find("Title:     A Hundred Rows"), std::string::npos);
}

}  // namespace
