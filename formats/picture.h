// A picture as an art file holds it, apart from the emulated 80 x 25 screen:
// any width (1 to kMaxColumns), any number of rows, the file's own palette or
// the VGA's, colours per cell that may be 24-bit, and the file's own font or
// the default one. Readers fill it; the exporters draw it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pc/hostkit/display.h"

namespace formats {

using Bytes = std::span<const uint8_t>;
using pc::hostkit::Rgb;

// Widest picture taken: ten times the widest art of the BBS days (a few
// hundred columns), far beyond any terminal.
constexpr int kMaxColumns = 4000;
// The most cells a picture holds (about 50 MB): a reader stops there, so no
// file, however built, costs more work or memory than this.
constexpr size_t kMaxCells = size_t{1} << 22;

// A colour: a palette entry (0-15), or a 24-bit colour with kRgbBit set.
using Color = uint32_t;
constexpr Color kRgbBit = 1u << 24;
constexpr Color RgbColor(uint8_t r, uint8_t g, uint8_t b) {
  return kRgbBit | uint32_t{r} << 16 | uint32_t{g} << 8 | b;
}
constexpr bool IsRgb(Color c) {
  return (c & kRgbBit) != 0;
}

struct Cell {
  uint16_t ch = ' ';   // glyph number: 0-255, or 0-511 with a 512-glyph font
  bool blink = false;  // shown only in the blink phase that shows characters
  Color fg = 7, bg = 0;
  bool operator==(const Cell&) const = default;
};

// A bitmap font of 8-pixel-wide glyphs, one byte a row, leftmost pixel in the
// high bit. No glyphs: the default font of whoever draws the picture.
struct Font {
  int height = 0;  // 1-32 rows
  int glyphs = 0;  // 256 or 512
  std::vector<uint8_t> bits;

  bool IsDefault() const { return glyphs == 0; }
  const uint8_t* Glyph(int ch) const {
    return bits.data() + static_cast<size_t>(ch % glyphs) * static_cast<size_t>(height);
  }
};

// The SAUCE record's fields a reader takes as hints.
struct SauceHints {
  bool present = false;
  uint8_t data_type = 0, file_type = 0;
  uint16_t tinfo1 = 0, tinfo2 = 0;
  uint8_t flags = 0;

  bool ice() const { return (flags & 1) != 0; }
};

// SAUCE data types and the character file types the readers know.
constexpr uint8_t kSauceCharacter = 1, kSauceBinaryText = 5, kSauceXBin = 6;
constexpr uint8_t kSaucePcBoard = 4, kSauceTundra = 8;

struct Picture {
  const char* format = "";  // the reader's name for the format, for --info
  int width = 80;
  int rows = 0;
  std::vector<Cell> cells;  // rows * width, row by row
  std::array<Rgb, 16> palette = DefaultPalette();
  bool own_palette = false;  // the file gave its palette
  bool ice = false;          // attribute bit 7 was read as a bright background
  Font font;
  // One line each, for the user: what the reader noticed (a header that
  // disagrees with SAUCE, a picture cut at kMaxCells).
  std::vector<std::string> notes;

  static std::array<Rgb, 16> DefaultPalette();

  const Cell& At(int col, int row) const {
    return cells[static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(col)];
  }
  // The colour's red, green and blue in this picture's palette.
  Rgb RgbOf(Color c) const;
};

// Starts an empty picture `width` columns wide (1 to kMaxColumns).
void StartPicture(Picture& p, int width);
// Puts a cell, growing the picture down to its row. False (and nothing put)
// for a column outside the width or a row past the cell limit.
bool PutCell(Picture& p, int col, int row, const Cell& cell);
// Grows the picture with blank cells to at least `rows` rows (up to MaxRows).
void GrowTo(Picture& p, int rows);
// The most rows the picture can grow to.
int MaxRows(const Picture& p);

// A PC attribute byte as colours: with blink on, bit 7 blinks the cell and
// the background has 8 colours; else (iCE) 16 backgrounds.
Cell AttrCell(uint8_t ch, uint8_t attr, bool ice);

// A 6-bit VGA DAC value (0-63) as 8 bits.
constexpr uint8_t Dac6(uint8_t v) {
  v &= 63;
  return static_cast<uint8_t>(v << 2 | v >> 4);
}

// The rows down to the last one holding a cell that shows something
// (a glyph, or a background that is not black); at least 1 for a picture
// with rows, so trailing blank rows are left out of an output.
int UsedRows(const Picture& p);

}  // namespace formats
