#include "viewer/offscreen.h"

#include "pc/headless/headless_host.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "render/ansi.h"
#include "render/console.h"

using namespace render;

namespace viewer {

void ApplyBlinkChoice(int8_t blink_lock, const SauceInfo& sauce) {
  if (blink_lock >= 0) {
    pc::LockBlink(blink_lock);
  } else {
    pc::BiosSetBlink(!(sauce.status == SauceStatus::Found && sauce.record.ice()));
  }
}

Picture DrawOffscreen(Bytes file, const SauceInfo& sauce, const OffscreenOptions& options) {
  // A machine of its own: a show running on this thread's machine is left as
  // it is, and other threads draw at the same time on theirs.
  pc::MachineScope machine;
  pc::HeadlessScope scope;
  pc::ResetPc();
  InitConsole();
  DetectScreen();
  AnsiReset();
  ApplyBlinkChoice(options.blink_lock, sauce);
  StartScrollBack(options.scroll_back);
  const size_t length = DrawLength(file, sauce);
  try {
    for (size_t i = 0; i < length; ++i) AnsiWriteChar(file[i]);
  } catch (const pc::HeadlessExit&) {
    // The interpreter never ends the program; should anything in it do so,
    // what was drawn up to there is the picture.
  }
  StopScrollBack();
  return CapturePicture();
}

}  // namespace viewer
