// Pictures as PNG files (8-bit RGB), through libpng.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pc/pixels/pixel_renderer.h"

namespace pc::pixels {

// The PNG file's bytes for the picture; false, with the reason, on failure.
bool EncodePng(const RgbImage& image, std::vector<uint8_t>& out, std::string* error);
// Writes the picture to a PNG file (replacing it). On failure nothing is left
// at path and the reason names the file.
bool WritePng(const std::string& path, const RgbImage& image, std::string* error);

}  // namespace pc::pixels
