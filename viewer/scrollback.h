// The scroll-back screen: the rows that line feeds push off the top of the
// full text screen, kept oldest first up to a limit (the oldest go first, or
// nothing more is kept), and the picture they make together with the screen
// below them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pc/machine.h"

namespace viewer {

// Rows kept at most: enough for the tallest art of the BBS days.
constexpr size_t kScrollBackRows = 5000;

// Rows of one width in one block, a ring once it holds its limit: a row
// costs its cells and nothing more, however many there are.
struct RowStore {
  int cols = 0;
  std::vector<uint16_t> cells;   // size() rows of cols cells, from row `first`
  std::vector<uint64_t> colors;  // their 24-bit colours, when rows came with them
  size_t first = 0;              // the oldest row's place in the ring
  size_t count = 0;

  size_t size() const { return count; }
  bool empty() const { return count == 0; }
  // Row i, oldest first.
  const uint16_t* Row(size_t i) const;
  const uint64_t* RowColors(size_t i) const;
};

struct ScrollBack {
  size_t limit = kScrollBackRows;
  // At the limit: the oldest row goes (true), or nothing more is kept and
  // `full` tells the drawing to stop (false).
  bool drop_oldest = true;
  RowStore rows;
  size_t dropped = 0;    // rows lost past the limit
  bool full = false;     // a row came that was not kept
  bool keeping = false;  // the console's observer is ours
};

// The scroll-back of the current machine.
inline ScrollBack& g_scroll_back() {
  return pc::Record<ScrollBack>();
}

// Forgets every kept row and has the console hand scrolled-off rows here.
void StartScrollBack(size_t limit = kScrollBackRows, bool drop_oldest = true);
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
  // Each cell's 24-bit colours (pc::TrueColorCell), when any was drawn.
  std::vector<uint64_t> colors;

  uint16_t Cell(int col, int row) const {
    return cells[static_cast<size_t>(row) * static_cast<size_t>(cols) + static_cast<size_t>(col)];
  }
  uint64_t Colors(int col, int row) const {
    if (colors.empty()) return 0;
    return colors[static_cast<size_t>(row) * static_cast<size_t>(cols) + static_cast<size_t>(col)];
  }
};

// The scroll-back's rows and the emulated display as it is now.
Picture CapturePicture(const ScrollBack& back = g_scroll_back());

// The rows that hold something: up to the last row with a visible cell or
// the cursor, whichever is lower (a final line feed leaves an empty row that
// is not part of the picture; a cursor at its start does not count).
int UsedRows(const Picture& picture);
// The rows down to the last one with a visible cell, the cursor not counted:
// what --print and --png give (blank rows after the drawing are left out).
int DrawnRows(const Picture& picture);

}  // namespace viewer
