// The host kit's parts that every host shares: how the emulated display is
// read, the square wave, and the speaker through SDL.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "pc/hostkit/display.h"
#include "pc/hostkit/speaker_audio.h"
#include "pc/hostkit/tone_stream.h"
#include "pc/pc.h"
#include "pc/sim_host.h"

namespace pc::hostkit {
namespace {

TEST(CaptureScreen, ReadsTheDisplay) {
  pc::MachineScope machine;
  SimHost sim;  // powers the PC on
  BiosWriteCharAttr('A', 0x1E, 3);
  BiosSetCursorPos(4, 10);
  BiosSetBorder(9);
  ScreenImage img;
  CaptureScreen(img);
  EXPECT_EQ(img.cols, 80);
  EXPECT_EQ(img.rows, 25);
  ASSERT_EQ(img.cells.size(), 2000u);
  EXPECT_EQ(img.cells[0], 0x1E41);
  EXPECT_EQ(img.cells[2], 0x1E41);
  EXPECT_EQ(img.cells[3], 0x0720);
  EXPECT_EQ(img.border, 9);
  EXPECT_TRUE(img.blink_enabled);
  EXPECT_TRUE(img.cursor_visible);
  EXPECT_EQ(img.cursor_col, 10);
  EXPECT_EQ(img.cursor_row, 4);
  EXPECT_EQ(img.cursor_shape, CursorShape::Underline);  // 0607h, the BIOS default

  BiosSetBlink(false);
  CaptureScreen(img);
  EXPECT_FALSE(img.blink_enabled);
}

TEST(CaptureScreen, CursorShapes) {
  pc::MachineScope machine;
  SimHost sim;
  struct Row {
    uint16_t cx;
    bool visible;
    CursorShape shape;
  };
  const Row rows[] = {
      {0x0607, true, CursorShape::Underline},   // BIOS default
      {0x0506, true, CursorShape::Underline},   // the console's ShowCursor
      {0x2607, false, CursorShape::Underline},  // HideCursor: bit 5 of the start line
      {0x0007, true, CursorShape::Block},      {0x0107, true, CursorShape::Block},
      {0x0706, false, CursorShape::Underline},  // start below end: no cursor on a VGA
  };
  for (const Row& r : rows) {
    BiosSetCursorShape(r.cx);
    ScreenImage img;
    CaptureScreen(img);
    EXPECT_EQ(img.cursor_visible, r.visible) << std::hex << r.cx;
    if (r.visible) {
      EXPECT_EQ(img.cursor_shape, r.shape) << std::hex << r.cx;
    }
  }
}

TEST(CaptureScreen, FortyColumns) {
  pc::MachineScope machine;
  SimHost sim;
  BiosSetMode(1);
  BiosSetCursorPos(2, 39);
  ScreenImage img;
  CaptureScreen(img);
  EXPECT_EQ(img.cols, 40);
  EXPECT_EQ(img.rows, 25);
  EXPECT_EQ(img.cursor_col, 39);
  EXPECT_EQ(img.cursor_row, 2);
}

TEST(SpeakerWave, SquareWaveAtTheTone) {
  // 1000 Hz at 48 kHz: 24 samples high, 24 low, again and again.
  std::vector<int16_t> buf(480);
  double phase = 0;
  ToneRenderer::Generate(buf.data(), 480, 1000, phase, 48000);
  int changes = 0;
  for (size_t i = 1; i < buf.size(); ++i) changes += (buf[i] > 0) != (buf[i - 1] > 0);
  EXPECT_EQ(changes, 19);  // 10 periods in 10 ms, 2 edges each, less the first
  EXPECT_GT(buf[0], 0);
  EXPECT_LT(buf[26], 0);  // the edge falls at sample 24, give or take rounding
  for (int16_t s : buf) EXPECT_LT(std::abs(s), 16384);  // a modest level
}

TEST(SpeakerWave, PhaseContinuesAcrossBuffersAndTones) {
  std::vector<int16_t> one(960), a(480), b(480);
  double p1 = 0, p2 = 0;
  ToneRenderer::Generate(one.data(), 960, 440, p1, 48000);
  ToneRenderer::Generate(a.data(), 480, 440, p2, 48000);
  ToneRenderer::Generate(b.data(), 480, 440, p2, 48000);
  a.insert(a.end(), b.begin(), b.end());
  EXPECT_EQ(one, a);
  // A new tone starts where the old one's phase stands: no restart of the period.
  double p3 = 0.25;
  ToneRenderer::Generate(b.data(), 1, 880, p3, 48000);
  EXPECT_GT(b[0], 0);
  EXPECT_NEAR(p3, 0.25 + 880.0 / 48000, 1e-12);
}

TEST(SpeakerWave, SilenceAndInaudible) {
  std::vector<int16_t> buf(100, 7);
  double phase = 0;
  ToneRenderer::Generate(buf.data(), 100, 0, phase, 48000);
  for (int16_t s : buf) EXPECT_EQ(s, 0);
  ToneRenderer::Generate(buf.data(), 100, 30000, phase, 48000);  // above Nyquist
  for (int16_t s : buf) EXPECT_EQ(s, 0);
}

// The host's monotonic clock in nanoseconds, as the audio's changes are stamped.
uint64_t MonotonicNs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

// The whole way through SDL: its "disk" driver writes what the callback makes
// to a file (16-bit mono at 48 kHz, as asked), paced like a real device.
TEST(SpeakerAudio, PlaysThroughSdl) {
  char path[] = "/tmp/zvaudioXXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", path, 1);
  {
    SpeakerAudio audio;
    bool opened = audio.Open();
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    if (!opened) {
      std::remove(path);
      GTEST_SKIP() << "SDL has no disk audio driver";
    }
    EXPECT_TRUE(audio.open());
    audio.SetTone(1000, MonotonicNs());
    // Wait until some sound has been written: the file grows as the device plays.
    for (int i = 0; i < 500; ++i) {
      std::ifstream f(path, std::ios::binary | std::ios::ate);
      if (f.tellg() > 48000) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    audio.SetTone(0, MonotonicNs());
    audio.PauseIfSilent(MonotonicNs());
    audio.Close();
    EXPECT_FALSE(audio.open());
  }
  std::ifstream f(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::remove(path);
  ASSERT_GT(bytes.size(), 48000u);
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  // Half periods of 1000 Hz at 48 kHz: 24 samples each (23 to 25 with rounding).
  int runs = 0, good = 0, len = 0;
  for (size_t i = 1; i < samples.size(); ++i) {
    ++len;
    if ((samples[i] > 0) != (samples[i - 1] > 0) || samples[i] == 0) {
      if (samples[i - 1] != 0) {
        ++runs;
        good += len >= 23 && len <= 25;
      }
      len = 0;
    }
  }
  EXPECT_GT(runs, 20);
  EXPECT_GE(good, runs - 2);  // the first and last half periods may be cut
}

}  // namespace
}  // namespace pc::hostkit
