// A rectangle of a picture as a Sixel image (DEC's VT340 graphics, which many
// terminals draw at the cursor): the colours defined once, at the start, one
// register each (16 for a 16-colour picture); then each band of six pixel rows
// painted first all in its most common colour and then colour by colour over
// it, each colour's run of sixels run-length coded and ended after its last
// set sixel. Pixels outside the rectangle are never touched (zero bits leave
// the screen as it was), so an update lays the changed part over the last
// frame.
#pragma once

#include <string>

#include "pc/pixels/picture_update.h"
#include "pc/pixels/pixel_renderer.h"

namespace pc::pixels {

// The most colour registers a picture may use (VT340s had 16; terminals 256 or more).
constexpr int kSixelRegisters = 256;

// Appends the Sixel image (DCS ... ST) of `rect` of `image` to out. False,
// with nothing appended, when the rectangle holds more than kSixelRegisters
// colours or lies outside the picture.
bool EncodeSixel(const RgbImage& image, PixelRect rect, std::string& out);

// A colour component 0-255 as Sixel's percentage 0-100.
int SixelPercent(uint8_t component);

}  // namespace pc::pixels
