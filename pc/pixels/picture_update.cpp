/*
 * Finds what changed between two frames of a picture and shapes it for sending. ChangedRect
 * compares the frames row by row, AlignRect snaps its result outwards to the cell grid, and
 * ScalePixels enlarges a picture by repeating pixels. All three work on packed RGB, three bytes a
 * pixel, rows one after another.
 */
#include "pc/pixels/picture_update.h"

#include <algorithm>
#include <cstring>

namespace pc::pixels {

PixelRect WholeOf(const RgbImage& image) {
  return {0, 0, image.width, image.height};
}

PixelRect ChangedRect(const RgbImage& before, const RgbImage& now) {
  // Frames of different sizes are not compared at all.
  if (before.width != now.width || before.height != now.height) return WholeOf(now);
  const size_t row_bytes = static_cast<size_t>(now.width) * 3;
  int top = -1, bottom = -1, left = now.width, right = -1;
  for (int y = 0; y < now.height; ++y) {
    const uint8_t *a = before.At(0, y), *b = now.At(0, y);
    if (std::memcmp(a, b, row_bytes) == 0) continue;
    if (top < 0) top = y;
    bottom = y;
    int x = 0;
    while (x < left && std::memcmp(a + x * 3, b + x * 3, 3) == 0) ++x;
    left = std::min(left, x);
    x = now.width - 1;
    while (x > right && std::memcmp(a + x * 3, b + x * 3, 3) == 0) --x;
    right = std::max(right, x);
  }
  // top stays -1 only when every row matched.
  if (top < 0) return {};
  return {left, top, right - left + 1, bottom - top + 1};
}

PixelRect AlignRect(PixelRect rect, int cell_w, int cell_h, int width, int height) {
  if (rect.empty()) return {};
  cell_w = std::max(cell_w, 1), cell_h = std::max(cell_h, 1);
  // Example: x=10, width 5, cell_w 8 gives x0 = 8 and x1 = min(width, 16), so the result is 8
  // wide.
  const int x0 = rect.x / cell_w * cell_w, y0 = rect.y / cell_h * cell_h;
  const int x1 = std::min(width, (rect.x + rect.width + cell_w - 1) / cell_w * cell_w);
  const int y1 = std::min(height, (rect.y + rect.height + cell_h - 1) / cell_h * cell_h);
  return {x0, y0, x1 - x0, y1 - y0};
}

void ScalePixels(const RgbImage& in, int scale, RgbImage& out) {
  scale = std::max(scale, 1);
  out.width = in.width * scale;
  out.height = in.height * scale;
  out.rgb.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height) * 3);
  const size_t out_row = static_cast<size_t>(out.width) * 3;
  for (int y = 0; y < in.height; ++y) {
    // Each input row fills scale output rows: the first is built by repeating each pixel scale
    // times, then copied into the rest.
    uint8_t* row = out.rgb.data() + static_cast<size_t>(y) * scale * out_row;
    const uint8_t* src = in.At(0, y);
    for (int x = 0; x < in.width; ++x)
      for (int k = 0; k < scale; ++k) std::memcpy(row + (x * scale + k) * 3, src + x * 3, 3);
    for (int k = 1; k < scale; ++k) std::memcpy(row + k * out_row, row, out_row);
  }
}

}  // namespace pc::pixels
