/*
 * Renders one screen file to pixels and writes a small PNG of its top. RunThumbnail loads the
 * export font and then the file, returning 2 or 1 if either fails. Whole-picture formats are
 * turned into pixels directly, and anything else through an offscreen drawing. The result is then
 * averaged down by Thumbnail and written out, with any write error appended to errors.
 */
#include <algorithm>

#include "pc/pixels/png_file.h"
#include "pc/runtime.h"
#include "viewer/exports.h"
#include "viewer/files.h"
#include "viewer/format_picture.h"
#include "viewer/offscreen.h"
#include "viewer/png_out.h"

namespace viewer {

namespace {

// The top of `in`, at most as tall as it is wide, scaled down to fit `size`
// pixels each way: each pixel the mean of the source pixels it covers (a
// picture already small enough keeps its pixels).
void Thumbnail(const pc::pixels::RgbImage& in, uint32_t size, pc::pixels::RgbImage& out) {
  // Only a square from the top is used. A 640×1600 image with size 128 uses 640×640 and comes out
  // as 128×128.
  const int64_t src_w = in.width, src_h = std::min(in.height, in.width);
  const int64_t longer = std::max(src_w, src_h);
  const int64_t limit = size;
  out.width =
      static_cast<int>(longer <= limit ? src_w : std::max<int64_t>(1, src_w * limit / longer));
  out.height =
      static_cast<int>(longer <= limit ? src_h : std::max<int64_t>(1, src_h * limit / longer));
  out.rgb.assign(static_cast<size_t>(out.width) * static_cast<size_t>(out.height) * 3, 0);
  for (int y = 0; y < out.height; ++y) {
    // Each output row averages source rows y0 up to y1. In the 640→128 example, row 0 covers
    // source rows 0 to 4, and max keeps at least one row when the scale is 1.
    const int64_t y0 = y * src_h / out.height, y1 = std::max(y0 + 1, (y + 1) * src_h / out.height);
    for (int x = 0; x < out.width; ++x) {
      const int64_t x0 = x * src_w / out.width, x1 = std::max(x0 + 1, (x + 1) * src_w / out.width);
      uint64_t sum[3] = {0, 0, 0};
      for (int64_t sy = y0; sy < y1; ++sy)
        for (int64_t sx = x0; sx < x1; ++sx) {
          const uint8_t* p = in.At(static_cast<int>(sx), static_cast<int>(sy));
          sum[0] += p[0], sum[1] += p[1], sum[2] += p[2];
        }
      const auto n = static_cast<uint64_t>((y1 - y0) * (x1 - x0));
      uint8_t* q = out.rgb.data() + (static_cast<size_t>(y) * out.width + x) * 3;
      // Adding n/2 before dividing rounds the mean to the nearest value: a 5×5 block (n = 25) adds
      // 12.
      for (int c = 0; c < 3; ++c) q[c] = static_cast<uint8_t>((sum[c] + n / 2) / n);
    }
  }
}

}  // namespace

int RunThumbnail(const std::string& path, const std::string& target, uint32_t size,
                 const pc::pixels::PixelArgs& pixels, int8_t blink_lock, std::string& errors) {
  pc::pixels::Font font;
  if (!LoadExportFont(pixels, font, errors)) return 2;
  ScreenFile file;
  if (!LoadExportFile(path, file, errors)) return 1;
  std::string error;
  pc::pixels::RgbImage image;
  if (formats::Picture art; ReadFormatPicture(file, art)) {
    FormatPicturePixels(art, font, pixels.nine_dots, image);
  } else {
    OffscreenOptions options;
    options.blink_lock = blink_lock;
    PicturePixels(DrawOffscreen(file.bytes, file.sauce, options), font, pixels.nine_dots, image);
  }
  // The loaded file is no longer needed once its pixels exist.
  file = {};
  pc::pixels::RgbImage small;
  Thumbnail(image, size, small);
  // A write failure returns 1, the same code as a file that could not be loaded.
  if (!pc::pixels::WritePng(target, small, &error)) {
    errors += "zevo: " + pc::Printable(error) + "\n";
    return 1;
  }
  return 0;
}

}  // namespace viewer
