// The show with --sauce, --ice and --blink: a file's record is not drawn and
// its iCE flag holds for it; a locked choice outlasts the show's own screens.
#include <gtest/gtest.h>

#include "pc/pc.h"
#include "slideshow/playfile.h"
#include "tests/slideshow/zevo_fixture.h"
#include "tests/viewer/sauce_fixture.h"
#include "viewer/command_line.h"

using namespace slideshow;

namespace {

struct ShowOptionsTest : zvtest::ZevoTest {
  void TearDown() override {
    viewer::InstallShowHooks({});
    zvtest::ZevoTest::TearDown();
  }
  // Plays one file in Auto mode; the screen during its screen delay.
  std::string PlayOne(const std::string& name) {
    StartProgram();
    ShowState().AutoMode = true;
    ShowState().ScreenDelay = 1000;
    ShowState().CurFileName = name;
    host.naps.clear();
    PlayFile(name);
    for (const zvtest::Nap& n : host.naps)
      if (n.length_ms >= 1000) return n.screen;
    return {};
  }
};

TEST_F(ShowOptionsTest, SauceCutsTheRecordAndTakesItsIceFlag) {
  viewertest::RecordFields ice;
  ice.flags = 1;
  Put("ice.ans", viewertest::WithSauce("\x1b[5;44mART", ice));
  Put("plain.ans", viewertest::WithSauce("\x1b[5;44mART"));

  // Without --sauce the show draws every byte, as it always did.
  std::string screen = PlayOne("ice.ans");
  EXPECT_NE(screen.find("SAUCE00Test Title"), std::string::npos) << screen;
  EXPECT_TRUE(pc::g_pc().blink_enabled);

  viewer::Options sauce;
  sauce.sauce = true;
  viewer::InstallShowHooks(sauce);
  screen = PlayOne("ice.ans");
  EXPECT_EQ(zvtest::RowOf(screen, 1).substr(0, 4), "ART ");
  EXPECT_EQ(screen.find("SAUCE"), std::string::npos) << screen;
  EXPECT_FALSE(pc::g_pc().blink_enabled);
  PlayOne("plain.ans");
  EXPECT_TRUE(pc::g_pc().blink_enabled);  // the next file's own choice

  // --blink wins over the record.
  sauce.blink_lock = 1;
  viewer::InstallShowHooks(sauce);
  pc::LockBlink(1);
  PlayOne("ice.ans");
  EXPECT_TRUE(pc::g_pc().blink_enabled);
}

// --ice through the show's start: the full-screen main menu record asks for
// blinking, the lock keeps bright backgrounds.
TEST_F(ShowOptionsTest, IceOutlastsTheShowsScreens) {
  viewer::Options ice;
  ice.blink_lock = 0;
  viewer::InstallShowHooks(ice);
  host.on_input_wait = [](zvtest::ZevoHost&) { EXPECT_FALSE(pc::g_pc().blink_enabled); };
  Put("a.ans", "x");  // the menu wants a screen file to offer
  host.Keys("Q");     // the menu's Quit
  std::vector<std::string> args = {"zevo"};
  std::vector<char*> argv = {args[0].data(), nullptr};
  Run([&] { ZevoMain(1, argv.data()); });
  EXPECT_FALSE(pc::g_pc().blink_enabled);
  EXPECT_FALSE(host.naps.empty());
}

}  // namespace
