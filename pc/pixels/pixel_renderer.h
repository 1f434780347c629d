// The emulated display as pixels: the PC's cells drawn with a console font in
// the VGA's colours, as the VGA's text mode drew them: 8- or 9-pixel-wide
// cells (in the ninth column the line-drawing characters C0h-DFh repeat their
// eighth, all others show the background), blinking cells in the phase given,
// the cursor in the cell's foreground colour over the lines the display
// controller's cursor registers name, and a margin in the border colour.
// Pure: it knows nothing of windows, files or the emulated PC.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "pc/hostkit/display.h"
#include "pc/pixels/psf_font.h"

namespace pc::pixels {

// Pixels, top row first, three bytes (red, green, blue) each.
struct RgbImage {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;

  const uint8_t* At(int x, int y) const {
    return rgb.data() + (static_cast<size_t>(y) * static_cast<size_t>(width) + x) * 3;
  }
};

// Pixels as entries of a palette of at most 256 colours, one byte each, top
// row first: a picture of few colours as a PNG or a GIF stores it, drawn
// without the RGB pass and without looking colours up again.
struct IndexedImage {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
  std::vector<hostkit::Rgb> palette;
  // The text cells' size in pixels where the picture is a grid of them from
  // its top left corner (a compressor's hint); 0 where it is not.
  int cell_width = 0, cell_height = 0;
  const uint8_t* Row(int y) const {
    return pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
  }
};

struct PixelOptions {
  bool nine_dots = true;  // 9-pixel-wide cells for an 8-pixel-wide font
  int border = 0;         // pixels of border colour on each side
};

// Width of one cell: the font's, plus the ninth column for an 8-pixel font.
int CellWidth(const Font& font, const PixelOptions& options);

// The first and last pixel line of the cursor in a cell of the font's
// height, or false when the cursor shows no line. A cursor counted in the
// BIOS's cell is scaled to the font as the VGA's cursor emulation does: the
// two-line underline stays two lines, just above the cell's last line.
bool CursorLines(const hostkit::ScreenImage& image, int font_height, int* first, int* last);

// Draws the whole display into `out` (resized to fit). blink_on: the phase of
// the character blink (blinking cells show their glyph); cursor_on: the phase
// of the cursor blink.
void RenderPixels(const hostkit::ScreenImage& image, const Font& font, const PixelOptions& options,
                  bool blink_on, bool cursor_on, RgbImage& out);

// The same as palette entries of the VGA's 16 colours.
void RenderIndexed(const hostkit::ScreenImage& image, const Font& font, const PixelOptions& options,
                   bool blink_on, bool cursor_on, IndexedImage& out);

// A glyph's row of 8 pixels as 8 bytes in memory order, 0xFF where the pixel
// is set, the leftmost first: a cell's row of palette entries is then one
// blend of its two colours.
constexpr std::array<uint64_t, 256> MakeGlyphRowMasks() {
  std::array<uint64_t, 256> masks{};
  for (int bits = 0; bits < 256; ++bits)
    for (int x = 0; x < 8; ++x)
      if ((bits >> (7 - x)) & 1)
        masks[bits] |= uint64_t{0xFF}
                       << (std::endian::native == std::endian::little ? 8 * x : 56 - 8 * x);
  return masks;
}
inline constexpr std::array<uint64_t, 256> kGlyphRowMasks = MakeGlyphRowMasks();

// Writes the `width` (at most 8) pixels of a glyph row `bits` in colours fg
// and bg as palette entries.
inline void PutGlyphRow(uint8_t* out, uint8_t bits, int width, uint8_t fg, uint8_t bg) {
  const uint64_t mask = kGlyphRowMasks[bits];
  const uint64_t row = (0x0101010101010101ull * bg & ~mask) | (0x0101010101010101ull * fg & mask);
  if (width == 8)
    std::memcpy(out, &row, 8);  // one store
  else
    std::memcpy(out, &row, static_cast<size_t>(width));
}

// `in` stretched or squeezed to `height` rows of pixels, each row the nearest
// row of `in` (its centre), the width unchanged: a monitor's aspect without
// blurring the glyphs.
void ResampleRows(const RgbImage& in, int height, RgbImage& out);
void ResampleRows(const IndexedImage& in, int height, IndexedImage& out);

}  // namespace pc::pixels
