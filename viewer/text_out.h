// A drawn picture as text for standard output: UTF-8 glyphs of code page 437,
// with SGR colours in a terminal's colour depth or none at all (plain text).
// Every line ends with the colours reset; trailing cells that show nothing
// (a blank on black) are left out.
#pragma once

#include <optional>
#include <string>

#include "pc/terminal/term_caps.h"
#include "viewer/scrollback.h"

namespace viewer {

// The drawn rows of the picture (DrawnRows); depth nullopt gives plain text.
std::string PictureText(const Picture& picture, std::optional<pc::terminal::ColorDepth> depth);

}  // namespace viewer
