// Drawing a screen file offscreen: the file goes through the interpreter on a
// freshly powered-on emulated PC under the headless host (no terminal, no
// delays, no music, no key waits), with the scroll-back keeping everything
// that scrolls off the top; the result is the whole picture as cells, every
// row of it (its memory is the picture's). Used by --print and --png; any
// other output of a picture (text, pixels) starts from here.
#pragma once

#include <cstdint>
#include <string>

#include "formats/sauce.h"
#include "viewer/files.h"
#include "viewer/scrollback.h"

namespace viewer {

using formats::Bytes;

struct OffscreenOptions {
  // Attribute bit 7 fixed by the user: 1 blink, 0 bright background (iCE),
  // -1 as the file's SAUCE record says (blink without one).
  int8_t blink_lock = -1;
  // Rows kept above the screen, at most: the drawing stops at the first row
  // past them (the picture is cut there). 0: as many as kMaxPictureCells
  // allow at the picture's width.
  size_t scroll_back = 0;
  // The text screen's width: 80 is the emulated PC's own screen; any other
  // (1 to pc::kMaxTextCols) a screen that wide, no adapter's.
  int cols = 80;
  // 24-bit colours in ANSI codes (ScreenState::trueColor), kept in the cells.
  bool true_color = false;
};

// The most cells a drawn picture keeps (about 8 MB of cells): a file of line
// feeds costs no more work or memory than this, whatever its length.
constexpr size_t kMaxPictureCells = size_t{1} << 22;

// The width a file is drawn at: `width` when given (1 to pc::kMaxTextCols),
// else a character record's TInfo1 for ASCII, ANSI, ANSiMation and AVATAR
// files when in range, else 80.
int DrawWidth(const formats::SauceInfo& sauce, int width = 0);

// Draws the first DrawLength(file, sauce) bytes of the file on a fresh
// machine of its own, powered on under the headless host: the calling
// thread's machine (a running show's PC, host and records) is left untouched,
// and several threads may draw at once.
// `cut` (when given) tells whether the drawing stopped at the row limit.
Picture DrawOffscreen(Bytes file, const formats::SauceInfo& sauce,
                      const OffscreenOptions& options = {}, bool* cut = nullptr);

// A file as --print and --png draw it: at DrawWidth, with 24-bit colours, up
// to kMaxPictureCells; `note` says where the picture was cut, if it was.
Picture DrawForExport(const ScreenFile& file, int8_t blink_lock, int width, std::string& note);

// The blink switch for one file: the user's lock, else the record's iCE flag.
void ApplyBlinkChoice(int8_t blink_lock, const formats::SauceInfo& sauce);

}  // namespace viewer
