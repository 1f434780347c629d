// A real card's sound: through SDL's disk audio driver (a file instead of a
// sound card, paced by the driver's own sleeps), and without the sound library.
//
// Skipped when tmux is not installed, SDL has no disk driver, or the machine
// does not permit a private mount namespace. Waits poll with a generous limit;
// nothing depends on how long anything takes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/sound_library.h"
#include "tests/support/tmux.h"

#ifndef ZV_BRISVANE
#define ZV_BRISVANE ""
#endif

namespace {

using zvtest::Quote;

// A tmux pane that runs a card made of this build's player and the payload;
// the command that runs it may be wrapped (environment, hidden library).
class SoundCardPane : public zvtest::TmuxPane {
 public:
  explicit SoundCardPane(const std::string& payload) : TmuxPane("zvcardsnd", 20000) {
    std::ifstream player(ZV_BRISVANE, std::ios::binary);
    std::ofstream card(InDir("card"), std::ios::binary);
    card << player.rdbuf() << payload;
    card.close();
    chmod(InDir("card").c_str(), 0755);
  }
  void Run(const std::string& command) const { Start(RecordedRun(Dir(), command)); }
  bool ClosingLine() const {
    std::vector<std::string> lines = Lines();
    return lines.size() >= 25 && lines[24].find("Press any key") != std::string::npos;
  }
};

// A run of sound (non-zero samples) in a stream.
struct Tone {
  size_t start;
  size_t length;
};

std::vector<Tone> Tones(const std::vector<int16_t>& samples) {
  std::vector<Tone> tones;
  for (size_t i = 0; i < samples.size(); ++i) {
    if (samples[i] == 0) continue;
    if (!tones.empty() && tones.back().start + tones.back().length == i)
      ++tones.back().length;
    else
      tones.push_back({i, 1});
  }
  return tones;
}

// The staccato tune through a real card; the tones the disk driver wrote.
// Empty when SDL has no disk driver.
std::vector<Tone> CaptureStaccato() {
  // Sixteen sixty-fourth notes at tempo 255: each 15 ms, sounding 13 ms
  // (seven eighths, rounded), silent 2 ms. A title first: the terminal is
  // taken over and the first frame drawn before the tune.
  SoundCardPane pane(
      "staccato\x1b[MF T255 L64 CCCCCCCCCCCCCCCC\x0e"
      "after");
  std::string raw = pane.InDir("sound.raw");
  pane.Run("SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + Quote(raw) + " ./card");
  EXPECT_TRUE(pane.WaitFor([&] { return pane.ClosingLine(); })) << pane.Capture();
  if (!pane.Exists("sound.raw")) return {};
  // The driver writes silence on after the tune: wait for a tenth of a second of it.
  std::vector<Tone> tones;
  EXPECT_TRUE(pane.WaitFor([&] {
    std::vector<int16_t> samples = zvtest::ReadSamples(raw);
    tones = Tones(samples);
    return tones.size() >= 16 && samples.size() > tones.back().start + tones.back().length + 4800;
  })) << tones.size()
      << " tones";
  pane.SendKey("x");
  pane.ExpectRestored("0");
  return tones;
}

TEST(CardSound, StaccatoNotesEndToEnd) {
  ZV_SKIP_WITHOUT_TMUX_OR(ZV_BRISVANE);
  // A busy machine may hold the program itself up for longer than its delays
  // catch up, which stretches one note or one silence: such a capture is taken
  // again, up to three times, and the last may have one such note. Every
  // other note must sound 13 of its 15 ms, to a few samples.
  for (int attempt = 1;; ++attempt) {
    std::vector<Tone> tones = CaptureStaccato();
    if (HasFailure()) return;
    if (tones.empty()) GTEST_SKIP() << "SDL has no disk audio driver";
    std::string found;
    for (const Tone& t : tones)
      found += " " + std::to_string(t.start) + "+" + std::to_string(t.length);
    // At 48 kHz a note is 720 samples from start to start and sounds 624. The
    // stream follows the device's clock, which a driver pacing itself by
    // sleeps runs slow on a busy machine: lengths are checked against the
    // spacing.
    std::vector<double> spacing;
    for (size_t i = 0; i + 1 < tones.size(); ++i)
      spacing.push_back(static_cast<double>(tones[i + 1].start - tones[i].start));
    std::vector<double> sorted = spacing;
    std::sort(sorted.begin(), sorted.end());
    double median = sorted[sorted.size() / 2];
    // The last note's own spacing is taken to be the one before it.
    spacing.push_back(spacing.back());
    int good = 0;
    for (size_t i = 0; i < spacing.size(); ++i)
      good += std::abs(static_cast<double>(tones[i].length) / spacing[i] - 13.0 / 15) <= 0.015 &&
              std::abs(spacing[i] - median) <= median * 0.05;
    if (attempt < 3 && (tones.size() != 16 || good < 16)) continue;
    ASSERT_EQ(tones.size(), 16u) << "tones at samples:" << found;
    EXPECT_GE(median, 720 * 0.8);
    EXPECT_LE(median, 720 * 1.02);
    EXPECT_GE(good, 15) << "tones at samples:" << found;
    return;
  }
}

TEST(CardSound, PlaysWithoutTheSoundLibrary) {
  ZV_SKIP_WITHOUT_TMUX_OR(ZV_BRISVANE);
  std::string card = "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=sound.raw ./card";
  std::string hidden = zvtest::WithoutSoundLibrary(card);
  if (hidden.empty()) GTEST_SKIP() << "no private mount namespace here: cannot hide the library";
  // A picture with a tune and a bell in the middle: the first tone is where
  // the library is loaded.
  std::string payload =
      "\x1b[2J\x1b[5;10Hbefore the tune\x1b[MT255L64CEG\x0e\x07\x1b[6;10Hafter the tune";
  // With the library in place, the tune goes to the disk driver's file.
  SoundCardPane audible(payload);
  audible.Run(card);
  ASSERT_TRUE(audible.WaitFor([&] { return audible.ClosingLine(); })) << audible.Capture();
  audible.SendKey("x");
  audible.ExpectRestored("0");
  bool disk_driver = audible.Exists("sound.raw");

  SoundCardPane pane(payload);
  pane.Run(hidden);
  ASSERT_TRUE(pane.WaitFor([&] { return pane.ClosingLine(); })) << pane.Capture();
  std::vector<std::string> lines = pane.Lines();
  EXPECT_EQ(lines[4].substr(9, 15), "before the tune");
  EXPECT_EQ(lines[5].substr(9, 14), "after the tune");
  pane.SendKey("x");
  pane.ExpectRestored("0");
  if (disk_driver) {
    EXPECT_FALSE(pane.Exists("sound.raw")) << "the hidden library was loaded";
  }
}

}  // namespace
