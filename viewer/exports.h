// Exports of one screen file beside the picture: its ANSI music as a sound
// file (--music), its drawing as an animated GIF or PNG (--gif, --apng), and a
// thumbnail (--thumbnail). Each draws the file as the viewer draws it, on a
// machine of its own under the headless host, whose virtual clock takes the
// viewer's delays and the music's notes without waiting in real time. Every
// file is written whole or not at all (pc/file_io.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/sauce.h"
#include "pc/headless/headless_host.h"
#include "pc/hostkit/display.h"
#include "pc/pixels/pixel_args.h"
#include "pc/pixels/psf_font.h"
#include "viewer/files.h"

namespace viewer {

struct ExportArgs {
  std::string music;       // --music=OUT.wav, .flac or .ogg
  std::string gif;         // --gif=OUT.gif
  std::string apng;        // --apng=OUT.png
  uint32_t thumbnail = 0;  // --thumbnail=SIZE: the longer side in pixels
};

constexpr uint32_t kMinThumbnail = 16, kMaxThumbnail = 4096;

// The sound file kinds --music writes, by the name's extension.
enum class SoundKind : uint8_t { None, Wav, Flac, Ogg };
SoundKind SoundKindOf(const std::string& path);

// The screen as it stood from a time of the drawing's clock on.
struct DrawnScreen {
  uint64_t at_ms = 0;
  pc::hostkit::ScreenImage image;
};

// Screens no closer than this, in hundredths of a second: 50 a second.
constexpr uint64_t kFrameCs = 2;
// A time of the drawing's clock in whole hundredths, to the nearest.
constexpr uint64_t Centiseconds(uint64_t ms) {
  return (ms + 5) / 10;
}

// One file drawn as the viewer draws it (delay_us a byte, the blink lock):
// the states of the screen with their starts, a state that starts within
// kFrameCs of the one before taking that one's place (memory stays in
// proportion to the drawing's time, not its bytes), the speaker's changes,
// and when the drawing ended.
struct Drawing {
  std::vector<DrawnScreen> screens;  // the first at 0; each differs from the one before
  std::vector<pc::HeadlessTone> tones;
  uint64_t end_ms = 0;
  bool scrolled = false;  // rows went off the top of the screen
};
Drawing DrawAsViewer(formats::Bytes file, const formats::SauceInfo& sauce, uint32_t delay_us,
                     int8_t blink_lock);

// The music's samples, 16-bit mono at `rate`: the speaker's square wave with
// each change at the sample its time falls on (rounded to the nearest).
std::vector<int16_t> SpeakerSamples(const std::vector<pc::HeadlessTone>& tones, uint64_t end_ms,
                                    int rate);
constexpr int kSoundRate = 44100;

// The file an export draws, its SAUCE record's problems added to errors as
// notes. False when it cannot be read, the message in errors.
bool LoadExportFile(const std::string& path, ScreenFile& file, std::string& errors);
// The pixel font of an export. False when it is unusable, the message in errors.
bool LoadExportFont(const pc::pixels::PixelArgs& pixels, pc::pixels::Font& font,
                    std::string& errors);

// --music: the file's music written to `target`. Returns the exit code (0;
// 1 when the file cannot be read, has no music, or the sound file cannot be
// written); messages go to errors.
int RunMusic(const std::string& path, const std::string& target, uint32_t delay_us,
             int8_t blink_lock, std::string& errors);

// --gif and --apng: the drawing as an animation, one frame per change of the
// screen, merged to at most 50 frames a second; a still picture with blinking
// cells as two frames at the blink rate. The exit code as above, 2 for an
// unusable font.
int RunAnimation(const std::string& path, const ExportArgs& exports,
                 const pc::pixels::PixelArgs& pixels, uint32_t delay_us, int8_t blink_lock,
                 std::string& errors);

// --thumbnail=SIZE IN OUT: the top of the picture, no taller than it is wide,
// scaled to fit SIZE x SIZE pixels, as a PNG.
int RunThumbnail(const std::string& path, const std::string& target, uint32_t size,
                 const pc::pixels::PixelArgs& pixels, int8_t blink_lock, std::string& errors);

}  // namespace viewer
