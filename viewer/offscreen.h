// Drawing a screen file offscreen: the file goes through the interpreter on a
// freshly powered-on emulated PC under the headless host (no terminal, no
// delays, no music, no key waits), with the scroll-back keeping everything
// that scrolls off the top; the result is the whole picture as cells, every
// row of it (its memory is the picture's). Used by --print and --png; any
// other output of a picture (text, pixels) starts from here.
#pragma once

#include <cstdint>
#include <limits>

#include "formats/sauce.h"
#include "viewer/scrollback.h"

namespace viewer {

using formats::Bytes;

struct OffscreenOptions {
  // Attribute bit 7 fixed by the user: 1 blink, 0 bright background (iCE),
  // -1 as the file's SAUCE record says (blink without one).
  int8_t blink_lock = -1;
  // Rows kept above the screen: all of them, unless told otherwise.
  size_t scroll_back = std::numeric_limits<size_t>::max();
};

// Draws the first DrawLength(file, sauce) bytes of the file on a fresh
// machine of its own, powered on under the headless host: the calling
// thread's machine (a running show's PC, host and records) is left untouched,
// and several threads may draw at once.
Picture DrawOffscreen(Bytes file, const formats::SauceInfo& sauce,
                      const OffscreenOptions& options = {});

// The blink switch for one file: the user's lock, else the record's iCE flag.
void ApplyBlinkChoice(int8_t blink_lock, const formats::SauceInfo& sauce);

}  // namespace viewer
