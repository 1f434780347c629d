#include "viewer/offscreen.h"

#include <algorithm>

#include "pc/headless/headless_host.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "render/ansi.h"
#include "render/console.h"
#include "viewer/files.h"

using namespace render;

namespace viewer {

void ApplyBlinkChoice(int8_t blink_lock, const formats::SauceInfo& sauce) {
  if (blink_lock >= 0) {
    pc::LockBlink(blink_lock);
  } else {
    pc::BiosSetBlink(!(sauce.status == formats::SauceStatus::Found && sauce.record.ice()));
  }
}

int DrawWidth(const formats::SauceInfo& sauce, int width) {
  if (width >= 1 && width <= pc::kMaxTextCols) return width;
  // SAUCE's character file types drawn as a stream: ASCII, ANSI, ANSiMation, AVATAR.
  constexpr uint8_t kCharacter = 1, kAscii = 0, kAnsi = 1, kAnsiMation = 2, kAvatar = 5;
  const formats::SauceRecord& r = sauce.record;
  if (sauce.status == formats::SauceStatus::Found && r.data_type == kCharacter &&
      (r.file_type == kAscii || r.file_type == kAnsi || r.file_type == kAnsiMation ||
       r.file_type == kAvatar) &&
      r.tinfo[0] >= 1 && r.tinfo[0] <= pc::kMaxTextCols)
    return r.tinfo[0];
  return 80;
}

Picture DrawOffscreen(Bytes file, const formats::SauceInfo& sauce, const OffscreenOptions& options,
                      bool* cut) {
  // A machine of its own: a show running on this thread's machine is left as
  // it is, and other threads draw at the same time on theirs.
  pc::MachineScope machine;
  pc::HeadlessScope scope;
  pc::PcConfig config;
  const int cols = std::clamp(options.cols, 1, pc::kMaxTextCols);
  if (cols != config.cols) {
    config.any_width = true;
    config.cols = static_cast<uint16_t>(cols);
  }
  config.true_color = options.true_color;
  pc::ResetPc(config);
  InitConsole();
  DetectScreen();
  AnsiReset();
  Ansi().trueColor = options.true_color;
  // Positions past 255 on screens that have them.
  Ansi().wideParams = cols > 255;
  ApplyBlinkChoice(options.blink_lock, sauce);
  const size_t limit =
      options.scroll_back != 0 ? options.scroll_back : kMaxPictureCells / static_cast<size_t>(cols);
  StartScrollBack(limit, false);
  const size_t length = formats::DrawLength(file, sauce);
  try {
    // No pause between bytes and nobody looking on: text goes a run at a time.
    AnsiWrite(file.first(length), &g_scroll_back().full);
  } catch (const pc::HeadlessExit&) {
    // The interpreter never ends the program; should anything in it do so,
    // what was drawn up to there is the picture.
  }
  if (cut) *cut = g_scroll_back().full;
  StopScrollBack();
  return CapturePicture();
}

Picture DrawForExport(const ScreenFile& file, int8_t blink_lock, int width, std::string& note) {
  OffscreenOptions options;
  options.blink_lock = blink_lock;
  options.cols = DrawWidth(file.sauce, width);
  options.true_color = true;
  bool cut = false;
  Picture picture = DrawOffscreen(file.bytes, file.sauce, options, &cut);
  if (cut)
    note = "picture cut after " + std::to_string(picture.rows) + " rows (" +
           std::to_string(kMaxPictureCells) + " cells at most)";
  return picture;
}

}  // namespace viewer
