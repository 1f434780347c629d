// Pictures as PNG files through libpng, compressed in one pass: a picture of
// at most 16 colours as a 4-bit palette image, of at most 256 as an 8-bit
// palette image, anything else as 8-bit RGB; optionally enlarged by a whole
// factor (each pixel a square of scale x scale).
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pc/pixels/pixel_renderer.h"

namespace pc::pixels {

constexpr int kMaxPngScale = 4;

struct PngOptions {
  int scale = 1;  // 1 to kMaxPngScale
  // zlib's level, strategy and the PNG row filters, chosen by measuring the
  // corpus (bench/pixels_bench --png_settings, the reasons there): no filter,
  // level 6, the default strategy.
  int level = 6;
  int strategy = Z_DEFAULT_STRATEGY;
  int filters = 0x08;  // PNG_FILTER_NONE
};

// The PNG file's bytes for the picture; false, with the reason, on failure.
bool EncodePng(const RgbImage& image, std::vector<uint8_t>& out, std::string* error,
               const PngOptions& options);
// The same with the default settings (a kitty graphics PngWriter).
bool EncodePng(const RgbImage& image, std::vector<uint8_t>& out, std::string* error);
// Writes the picture to a PNG file whole or not at all (pc/file_io.h): on
// failure the target is as it was and the reason names the file.
bool WritePng(const std::string& path, const RgbImage& image, std::string* error,
              const PngOptions& options = {});

}  // namespace pc::pixels
