// The scroll-back screen: the rows that line feeds push off the top of the
// full text screen, kept oldest first up to a limit (the oldest go first), and
// the picture they make together with the screen below them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "pc/machine.h"

namespace viewer {

// Rows kept at most: enough for the tallest art of the BBS days.
constexpr size_t kScrollBackRows = 5000;

struct ScrollBack {
  size_t limit = kScrollBackRows;
  std::deque<std::vector<uint16_t>> rows;  // oldest first, each cols cells
  size_t dropped = 0;                      // rows lost past the limit
  bool keeping = false;                    // the console's observer is ours
};

// The scroll-back of the current machine.
inline ScrollBack& g_scroll_back() {
  return pc::Record<ScrollBack>();
}

// Forgets every kept row and has the console hand scrolled-off rows here.
void StartScrollBack(size_t limit = kScrollBackRows);
// The console keeps nothing from now on; the rows stay.
void StopScrollBack();

// A drawn picture: the kept rows, then the screen's rows.
struct Picture {
  int cols = 80;
  int rows = 0;
  std::vector<uint16_t> cells;         // rows * cols, character low, attribute high
  int kept_rows = 0;                   // the first rows, from the scroll-back
  bool blink = true;                   // attribute bit 7 blinks; else a bright background
  int cursor_col = 0, cursor_row = 0;  // where drawing ended, in picture rows

  uint16_t Cell(int col, int row) const {
    return cells[static_cast<size_t>(row) * static_cast<size_t>(cols) + static_cast<size_t>(col)];
  }
};

// The scroll-back's rows and the emulated display as it is now.
Picture CapturePicture(const ScrollBack& back = g_scroll_back());

// The rows that hold something: up to the last row with a visible cell or
// the cursor, whichever is lower (a final line feed leaves an empty row that
// is not part of the picture; a cursor at its start does not count).
int UsedRows(const Picture& picture);

}  // namespace viewer
