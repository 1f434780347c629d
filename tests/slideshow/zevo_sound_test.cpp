// zevo without the sound library: a file with music shows in full, silently.
// Skipped when tmux is missing, zevo is not built, or the machine does not
// permit a private mount namespace (which hides the library).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "tests/support/sound_library.h"
#include "tests/support/tmux.h"

namespace {

using zvtest::Quote;

const std::string kZevo = ZV_ZEVO;

TEST(ZevoSound, ShowsAFileWithMusicWithoutTheSoundLibrary) {
  ZV_SKIP_WITHOUT_TMUX_OR(kZevo);
  std::string hidden = zvtest::WithoutSoundLibrary(
      "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + Quote("../sound.raw") + " " + Quote(kZevo));
  if (hidden.empty()) GTEST_SKIP() << "no private mount namespace here: cannot hide the library";
  zvtest::TmuxPane pane("zvzesnd", 30000);
  std::string work = pane.InDir("work");
  mkdir(work.c_str(), 0755);
  std::ofstream(work + "/TUNE.ANS", std::ios::binary)
      << "\x1b[2J\x1b[3;5Hbefore the tune\x1b[MT255L64CEG\x0e\x07\x1b[4;5Hafter the tune";
  pane.Start(pane.RecordedRun(work, hidden));
  ASSERT_TRUE(pane.WaitForText("F1:Help")) << pane.Capture();
  pane.SendRaw("m");  // Manual: the one file, which waits for a command
  ASSERT_TRUE(pane.WaitForText("Viewing: TUNE.ANS")) << pane.Capture();
  std::vector<std::string> lines = pane.Lines();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[2].substr(4, 15), "before the tune");
  EXPECT_EQ(lines[3].substr(4, 14), "after the tune");
  pane.SendRaw("e");
  ASSERT_TRUE(pane.WaitForText("F1:Help")) << pane.Capture();
  pane.SendRaw("q");
  pane.ExpectRestored("0");
  EXPECT_FALSE(pane.Exists("sound.raw")) << "the hidden library was loaded";
}

}  // namespace
