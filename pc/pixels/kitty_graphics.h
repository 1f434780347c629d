// Pictures for terminals that speak the kitty graphics protocol: an image
// sent whole and placed at the cursor, a rectangle of it replaced later (an
// edit of its first frame), and its deletion. Each command is an APC
// "ESC _ G keys ; payload ESC \"; the payload is base64 in chunks of at most
// 4096 characters, every chunk but the last marked m=1. Replies are asked
// away (q=2): nothing comes back to be mistaken for keys.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/pixels/picture_update.h"
#include "pc/pixels/pixel_renderer.h"

namespace pc::pixels {

enum class KittyFormat : uint8_t {
  Rgb,   // f=24: three bytes a pixel
  Rgba,  // f=32: four, alpha always 255
  Png,   // f=100: a PNG file
};

// A PNG writer (EncodePng) for KittyFormat::Png, given by the caller: a
// program that never sends PNG (the card player, small and self-contained)
// links none.
using PngWriter = bool (*)(const RgbImage& image, std::vector<uint8_t>& out, std::string* error);

// Most base64 characters in one command, as the protocol sets them.
constexpr size_t kKittyChunk = 4096;

// Appends the commands that send `image` as image `id` and place it at the
// cursor, the cursor left where it was (C=1). False when a PNG cannot be made
// (or Png is asked for without a writer).
bool KittyPlace(const RgbImage& image, uint32_t id, KittyFormat format, std::string& out,
                PngWriter png = nullptr);

// Appends the commands that replace `rect` of image `id` (sent before at this
// size) with those pixels of `image`; its placements show the change.
bool KittyUpdate(const RgbImage& image, PixelRect rect, uint32_t id, KittyFormat format,
                 std::string& out, PngWriter png = nullptr);

// The command that deletes image `id`, its placements and its data.
std::string KittyDelete(uint32_t id);

// Standard base64 (RFC 4648, with padding).
std::string Base64(std::string_view bytes);

}  // namespace pc::pixels
