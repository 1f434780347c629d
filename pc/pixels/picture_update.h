// What a picture sent to a terminal in pixels needs besides the pixels: the
// rectangle in which two frames differ, that rectangle widened to whole
// terminal cells, and the picture at a whole multiple of its size.
#pragma once

#include "pc/pixels/pixel_renderer.h"

namespace pc::pixels {

struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
  bool operator==(const PixelRect&) const = default;
};

// The whole picture as a rectangle.
PixelRect WholeOf(const RgbImage& image);

// The smallest rectangle holding every pixel in which the two pictures
// differ; empty when they are equal. Pictures of different sizes differ
// everywhere (the whole of `now`).
PixelRect ChangedRect(const RgbImage& before, const RgbImage& now);

// `rect` widened outwards to a grid of cell_w x cell_h pixels whose first
// cell starts at the picture's top-left pixel, then cut to the picture's
// width x height. A terminal places a picture at a cell, so an update must
// start on one.
PixelRect AlignRect(PixelRect rect, int cell_w, int cell_h, int width, int height);

// `in` with every pixel as a scale x scale square (scale >= 1).
void ScalePixels(const RgbImage& in, int scale, RgbImage& out);

}  // namespace pc::pixels
