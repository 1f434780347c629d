/*
 * Draws a text screen into pixels: each cell's glyph rows in its foreground and background
 * colours, an optional border in the border colour, and the cursor as a solid band of scanlines.
 * One template, Render, draws through a target. RgbTarget writes VGA RGB bytes; IndexTarget writes
 * colour numbers with the VGA palette and records the cell size. ResampleRows changes a picture's
 * height by taking, for each output row, the input row at its centre.
 */
#include "pc/pixels/pixel_renderer.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace pc::pixels {

namespace {

// The VGA repeats the eighth column into the ninth only for these characters
// (its line-drawing range), so horizontal lines join from cell to cell.
bool RepeatsEighthColumn(uint8_t ch) {
  return ch >= 0xC0 && ch <= 0xDF;
}

void PutRgb(uint8_t* p, hostkit::Rgb c) {
  p[0] = c.r, p[1] = c.g, p[2] = c.b;
}

}  // namespace

int CellWidth(const Font& font, const PixelOptions& options) {
  // Only an 8-pixel-wide font gets the ninth column.
  return font.width + (options.nine_dots && font.width == 8 ? 1 : 0);
}

bool CursorLines(const hostkit::ScreenImage& image, int font_height, int* first, int* last) {
  // Start and end scanlines keep their low 5 bits; a start after the end hides the cursor.
  int lines = image.cursor_lines, s = image.cursor_start & 0x1F, e = image.cursor_end & 0x1F;
  if (s > e) return false;
  // Scanlines given for another font height are scaled to this one. Example: 8 lines, 0-7, font
  // height 16 gives 0-15; the underline case below instead turns 14 lines, 12-13 into 13-14.
  if (lines > 0 && lines != font_height && e < lines) {
    int top = s * font_height / lines, bottom = (e + 1) * font_height / lines - 1;
    // The underline (06h-07h of 8 lines, 0Bh-0Ch of 14) is 0Dh-0Eh of 16.
    if (e >= lines - 2 && e - s <= 1) {
      bottom = font_height - 2;
      top = bottom - (e - s);
    }
    s = top, e = bottom;
  }
  // The end is clamped to the glyph's last scanline.
  e = std::min(e, font_height - 1);
  if (s > e || s < 0) return false;
  *first = s, *last = e;
  return true;
}

namespace {

// Where the cells are drawn: RGB bytes or palette entries, both given the
// VGA colour number of each pixel.
struct RgbTarget {
  RgbImage& out;
  static constexpr int kBytes = 3;
  uint8_t* Resize(int width, int height) {
    out.width = width, out.height = height;
    out.rgb.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    return out.rgb.data();
  }
  static void Cells(int, int) {}
  static void Put(uint8_t* p, uint8_t colour) { PutRgb(p, hostkit::kVgaRgb[colour]); }
  static void PutRow(uint8_t* p, uint8_t bits, int width, uint8_t fg, uint8_t bg) {
    for (int x = 0; x < width; ++x, p += 3) Put(p, (bits >> (7 - x)) & 1 ? fg : bg);
  }
};

struct IndexTarget {
  IndexedImage& out;
  static constexpr int kBytes = 1;
  uint8_t* Resize(int width, int height) {
    out.width = width, out.height = height;
    out.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    out.palette.assign(std::begin(hostkit::kVgaRgb), std::end(hostkit::kVgaRgb));
    // The cell size is reset; Cells sets it again only when there is no border.
    out.cell_width = out.cell_height = 0;
    return out.pixels.data();
  }
  void Cells(int width, int height) { out.cell_width = width, out.cell_height = height; }
  static void Put(uint8_t* p, uint8_t colour) { *p = colour; }
  static void PutRow(uint8_t* p, uint8_t bits, int width, uint8_t fg, uint8_t bg) {
    PutGlyphRow(p, bits, width, fg, bg);
  }
};

template <class Target>
void Render(const hostkit::ScreenImage& image, const Font& font, const PixelOptions& options,
            bool blink_on, bool cursor_on, Target target) {
  constexpr int n = Target::kBytes;
  const int cw = CellWidth(font, options), ch = font.height, b = std::max(options.border, 0);
  const int width = image.cols * cw + 2 * b, height = image.rows * ch + 2 * b;
  uint8_t* const base = target.Resize(width, height);
  const size_t stride = static_cast<size_t>(width) * n;
  // With a border the cells do not start at pixel 0, so the cell size stays 0.
  if (b == 0) target.Cells(cw, ch);

  if (b > 0) {
    const auto border = static_cast<uint8_t>(image.border & 15);
    for (int y = 0; y < height; ++y) {
      uint8_t* row = base + y * stride;
      bool full = y < b || y >= height - b;
      for (int x = 0; x < width; ++x) {
        // Rows between the top and bottom bands paint only the side strips: x jumps from b to
        // width - b.
        if (!full && x == b) x = width - b;
        Target::Put(row + x * n, border);
      }
    }
  }

  int cursor_first = 0, cursor_last = -1;
  // Drawn only when visible, in its blink phase (cursor_on), and when CursorLines gives a range.
  bool cursor =
      image.cursor_visible && cursor_on && CursorLines(image, ch, &cursor_first, &cursor_last);

  for (int r = 0; r < image.rows; ++r) {
    for (int c = 0; c < image.cols; ++c) {
      uint16_t cell = image.cells[static_cast<size_t>(r) * image.cols + c];
      hostkit::CellLook look = hostkit::LookOf(cell, image.blink_enabled, blink_on);
      const uint8_t fg = look.fg, bg = look.bg;
      const uint8_t* glyph = font.Glyph(look.ch);
      // The ninth column repeats the eighth pixel only for line-drawing characters; otherwise it
      // is background.
      bool ninth = cw > font.width && RepeatsEighthColumn(look.ch);
      bool here = cursor && r == image.cursor_row && c == image.cursor_col;
      uint8_t* cell_px = base + (b + r * ch) * stride + (b + c * cw) * n;
      for (int y = 0; y < ch; ++y) {
        uint8_t* p = cell_px + y * stride;
        const uint8_t* bits = glyph + y * font.row_bytes;
        // Cursor scanlines fill the whole cell width, ninth column included, with the foreground.
        if (here && y >= cursor_first && y <= cursor_last) {
          for (int x = 0; x < cw; ++x) Target::Put(p + x * n, fg);
          continue;
        }
        // A glyph row is row_bytes bytes, 8 pixels a byte, high bit leftmost; a 12-wide font draws
        // 8 pixels, then 4.
        for (int x = 0; x < font.width; x += 8)
          Target::PutRow(p + x * n, bits[x >> 3], std::min(font.width - x, 8), fg, bg);
        // The ninth column exists only for 8-wide fonts, so bit 0 of the first byte is the eighth
        // pixel.
        if (cw > font.width) Target::Put(p + font.width * n, ninth && (bits[0] & 1) ? fg : bg);
      }
    }
  }
}

// Each pixel row of `in` at the centre of an output row, `bytes` a pixel.
void ResampleBytes(const uint8_t* in, int width, int in_height, int height, int bytes,
                   uint8_t* out) {
  const size_t row_bytes = static_cast<size_t>(width) * static_cast<size_t>(bytes);
  for (int y = 0; y < height; ++y) {
    // Example: 400 rows to 480: output row 0 takes input 400/960 = 0, row 479 takes 959*400/960 =
    // 399. The 64-bit product cannot overflow.
    const int64_t from = (2 * int64_t{y} + 1) * in_height / (2 * int64_t{height});
    std::copy_n(in + row_bytes * static_cast<size_t>(from), row_bytes,
                out + row_bytes * static_cast<size_t>(y));
  }
}

}  // namespace

void RenderPixels(const hostkit::ScreenImage& image, const Font& font, const PixelOptions& options,
                  bool blink_on, bool cursor_on, RgbImage& out) {
  Render(image, font, options, blink_on, cursor_on, RgbTarget{out});
}

void RenderIndexed(const hostkit::ScreenImage& image, const Font& font, const PixelOptions& options,
                   bool blink_on, bool cursor_on, IndexedImage& out) {
  Render(image, font, options, blink_on, cursor_on, IndexTarget{out});
}

void ResampleRows(const RgbImage& in, int height, RgbImage& out) {
  out.width = in.width;
  // An empty input gives an empty output, since there is no row to copy.
  out.height = in.height > 0 ? height : 0;
  out.rgb.resize(static_cast<size_t>(in.width) * 3 * static_cast<size_t>(out.height));
  ResampleBytes(in.rgb.data(), in.width, in.height, out.height, 3, out.rgb.data());
}

void ResampleRows(const IndexedImage& in, int height, IndexedImage& out) {
  out.width = in.width;
  out.height = in.height > 0 ? height : 0;
  out.palette = in.palette;
  out.cell_width = in.cell_width;
  // The cell height is kept only when the height is unchanged; otherwise rows no longer line up
  // with cells.
  out.cell_height = height == in.height ? in.cell_height : 0;
  out.pixels.resize(static_cast<size_t>(in.width) * static_cast<size_t>(out.height));
  ResampleBytes(in.pixels.data(), in.width, in.height, out.height, 1, out.pixels.data());
}

}  // namespace pc::pixels
