// The viewer: screen files from Linux paths, each drawn as the show draws a
// file (music plays, an optional delay per byte), on a screen that keeps what
// scrolls off its top; then the whole picture can be scrolled through until
// the user moves to another file or ends. A status line (Tab) names the file,
// its place in the list, its SAUCE title, author and group and the rows shown.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/sauce.h"
#include "pc/machine.h"
#include "viewer/scrollback.h"

namespace viewer {

using formats::Bytes;

// What a key does while a picture is shown.
enum class ViewAction : uint8_t {
  None,
  LineUp,
  LineDown,
  PageUp,
  PageDown,
  Home,
  End,
  Next,
  Previous,
  ToggleStatus,
  Quit,
  ColumnsLeft,  // a picture wider than the screen: half a screen sideways
  ColumnsRight,
};

// A key as the BIOS gives it (ch, and scan for ch == 0) to its action.
ViewAction ActionOfKey(uint8_t ch, uint8_t scan);

struct ViewerState {
  std::vector<std::string> files;
  size_t index = 0;
  bool status = true;      // the status line is shown
  uint32_t delay_us = 0;   // draw delay per byte, in microseconds
  int8_t blink_lock = -1;  // the user's --ice (0) or --blink (1); -1 none
  int width = 0;           // --width: ANSI files drawn this wide (0: their own width)
  // The picture being viewed and the first of its rows on the screen.
  Picture picture;
  int total_rows = 0;  // rows that can be scrolled through
  int top = 0;
  int left = 0;      // the first of its columns on the screen
  std::string name;  // file name shown in the status line
  formats::SauceInfo sauce;
  std::string error;  // why the file is not shown, or empty
};

// The viewer of the current machine.
inline ViewerState& g_view() {
  return pc::Record<ViewerState>();
}

// Where a view of total rows through a window of `window` rows may start.
int ClampTop(int top, int total, int window);

// The status line as code page 437 text of exactly `width` characters; for
// a picture wider than that, it names the columns shown too.
std::string StatusText(const ViewerState& view, int first_row, int last_row, int width);

// Runs the viewer over g_view.files on the active host's PC, which must be on
// with its console started. Returns when the user ends it.
void RunViewer();

// A picture of another width than the screen's is drawn offscreen at once
// (no delay, no music) and scrolled through sideways as well; else:
// Draws one file's bytes on the screen with the draw delay, keeping the rows
// scrolled off; false when q or Esc asked to end the viewer while it drew.
// Any other key finishes the drawing at once.
bool DrawLive(Bytes file, const formats::SauceInfo& sauce);

}  // namespace viewer
