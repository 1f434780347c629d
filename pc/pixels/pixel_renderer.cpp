#include "pc/pixels/pixel_renderer.h"

#include <algorithm>
#include <cstring>

namespace pc::pixels {

namespace {

// The VGA repeats the eighth column into the ninth only for these characters
// (its line-drawing range), so horizontal lines join from cell to cell.
bool RepeatsEighthColumn(uint8_t ch) {
  return ch >= 0xC0 && ch <= 0xDF;
}

void Put(uint8_t* p, hostkit::Rgb c) {
  p[0] = c.r, p[1] = c.g, p[2] = c.b;
}

}  // namespace

int CellWidth(const Font& font, const PixelOptions& options) {
  return font.width + (options.nine_dots && font.width == 8 ? 1 : 0);
}

bool CursorLines(const hostkit::ScreenImage& image, int font_height, int* first, int* last) {
  int lines = image.cursor_lines, s = image.cursor_start & 0x1F, e = image.cursor_end & 0x1F;
  if (s > e) return false;
  if (lines > 0 && lines != font_height && e < lines) {
    int top = s * font_height / lines, bottom = (e + 1) * font_height / lines - 1;
    // The underline (06h-07h of 8 lines, 0Bh-0Ch of 14) is 0Dh-0Eh of 16.
    if (e >= lines - 2 && e - s <= 1) {
      bottom = font_height - 2;
      top = bottom - (e - s);
    }
    s = top, e = bottom;
  }
  e = std::min(e, font_height - 1);
  if (s > e || s < 0) return false;
  *first = s, *last = e;
  return true;
}

void RenderPixels(const hostkit::ScreenImage& image, const Font& font, const PixelOptions& options,
                  bool blink_on, bool cursor_on, RgbImage& out) {
  const int cw = CellWidth(font, options), ch = font.height, b = std::max(options.border, 0);
  out.width = image.cols * cw + 2 * b;
  out.height = image.rows * ch + 2 * b;
  out.rgb.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height) * 3);
  const size_t stride = static_cast<size_t>(out.width) * 3;

  if (b > 0) {
    hostkit::Rgb border = hostkit::kVgaRgb[image.border & 15];
    for (int y = 0; y < out.height; ++y) {
      uint8_t* row = out.rgb.data() + y * stride;
      bool full = y < b || y >= out.height - b;
      for (int x = 0; x < out.width; ++x) {
        if (!full && x == b) x = out.width - b;
        Put(row + x * 3, border);
      }
    }
  }

  int cursor_first = 0, cursor_last = -1;
  bool cursor =
      image.cursor_visible && cursor_on && CursorLines(image, ch, &cursor_first, &cursor_last);

  for (int r = 0; r < image.rows; ++r) {
    for (int c = 0; c < image.cols; ++c) {
      uint16_t cell = image.cells[static_cast<size_t>(r) * image.cols + c];
      hostkit::CellLook look = hostkit::LookOf(cell, image.blink_enabled, blink_on);
      hostkit::Rgb fg = hostkit::kVgaRgb[look.fg], bg = hostkit::kVgaRgb[look.bg];
      const uint8_t* glyph = font.Glyph(look.ch);
      bool ninth = cw > font.width && RepeatsEighthColumn(look.ch);
      bool here = cursor && r == image.cursor_row && c == image.cursor_col;
      uint8_t* cell_px = out.rgb.data() + (b + r * ch) * stride + (b + c * cw) * 3;
      for (int y = 0; y < ch; ++y) {
        uint8_t* p = cell_px + y * stride;
        const uint8_t* bits = glyph + y * font.row_bytes;
        if (here && y >= cursor_first && y <= cursor_last) {
          for (int x = 0; x < cw; ++x) Put(p + x * 3, fg);
          continue;
        }
        for (int x = 0; x < font.width; ++x)
          Put(p + x * 3, (bits[x >> 3] >> (7 - (x & 7))) & 1 ? fg : bg);
        if (cw > font.width) Put(p + font.width * 3, ninth && (bits[0] & 1) ? fg : bg);
      }
    }
  }
}

void ResampleRows(const RgbImage& in, int height, RgbImage& out) {
  out.width = in.width;
  out.height = in.height > 0 ? height : 0;
  const size_t row_bytes = static_cast<size_t>(in.width) * 3;
  out.rgb.resize(row_bytes * static_cast<size_t>(out.height));
  for (int y = 0; y < out.height; ++y) {
    const int64_t from = (2 * int64_t{y} + 1) * in.height / (2 * int64_t{height});
    std::copy_n(in.At(0, static_cast<int>(from)), row_bytes, out.rgb.data() + row_bytes * y);
  }
}

}  // namespace pc::pixels
