/*
 * Stores a picture's cells row by row and grows it only downward, never past kMaxCells / width
 * rows. StartPicture sets the width and empties the cells, and PutCell then fills cells, adding
 * blank rows as needed.
 */
#include "formats/picture.h"

#include <algorithm>

namespace formats {

std::array<Rgb, 16> Picture::DefaultPalette() {
  std::array<Rgb, 16> p{};
  std::copy_n(pc::hostkit::kVgaRgb, 16, p.begin());
  return p;
}

Rgb Picture::RgbOf(Color c) const {
  if (IsRgb(c))
    return {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)};
  return palette[c & 15];
}

void StartPicture(Picture& p, int width) {
  p.width = std::clamp(width, 1, kMaxColumns);
  p.rows = 0;
  p.cells.clear();
}

// With kMaxCells at 4194304, 160 columns allow 26214 rows and 4000 columns allow 1048.
int MaxRows(const Picture& p) {
  return static_cast<int>(kMaxCells / static_cast<size_t>(p.width));
}

void GrowTo(Picture& p, int rows) {
  rows = std::min(rows, MaxRows(p));
  if (rows <= p.rows) return;
  p.rows = rows;
  p.cells.resize(static_cast<size_t>(p.rows) * static_cast<size_t>(p.width));
}

bool PutCell(Picture& p, int col, int row, const Cell& cell) {
  if (col < 0 || col >= p.width || row < 0 || row >= MaxRows(p)) return false;
  GrowTo(p, row + 1);
  p.cells[static_cast<size_t>(row) * static_cast<size_t>(p.width) + static_cast<size_t>(col)] =
      cell;
  return true;
}

// Attribute 9Eh gives foreground 14; without iCE it gives background 1 with blink, with iCE
// background 9 and no blink.
Cell AttrCell(uint8_t ch, uint8_t attr, bool ice) {
  Cell c;
  c.ch = ch;
  c.fg = attr & 15u;
  c.bg = (attr >> 4) & (ice ? 15u : 7u);
  c.blink = !ice && (attr & 0x80) != 0;
  return c;
}

int UsedRows(const Picture& p) {
  auto shows = [&p](const Cell& c) {
    const bool blank = c.ch == ' ' || c.ch == 0 || c.ch == 255;
    const Rgb bg = p.RgbOf(c.bg);
    return !blank || bg.r != 0 || bg.g != 0 || bg.b != 0;
  };
  // The loop stops above row 0, which counts as used whenever the picture has rows; with no rows
  // the result is 0.
  for (int r = p.rows - 1; r > 0; --r) {
    const auto row = p.cells.begin() + static_cast<ptrdiff_t>(r) * p.width;
    if (std::any_of(row, row + p.width, shows)) return r + 1;
  }
  return std::min(p.rows, 1);
}

}  // namespace formats
