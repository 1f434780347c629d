// The emulated display as pixels: the PC's cells drawn with a console font in
// the VGA's colours, as the VGA's text mode drew them: 8- or 9-pixel-wide
// cells (in the ninth column the line-drawing characters C0h-DFh repeat their
// eighth, all others show the background), blinking cells in the phase given,
// the cursor in the cell's foreground colour over the lines the display
// controller's cursor registers name, and a margin in the border colour.
// Pure: it knows nothing of windows, files or the emulated PC.
#pragma once

#include <cstdint>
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

// `in` stretched or squeezed to `height` rows of pixels, each row the nearest
// row of `in` (its centre), the width unchanged: a monitor's aspect without
// blurring the glyphs.
void ResampleRows(const RgbImage& in, int height, RgbImage& out);

}  // namespace pc::pixels
