// The command-line options of the pixel display, shared by the programs'
// mains: the window host and the PNG picture take them before the program
// sees its arguments.
#pragma once

#include <string>

#include "pc/pixels/psf_font.h"

namespace pc::pixels {

struct PixelArgs {
  bool window = false;                  // --window: show the PC in a window
  std::string png;                      // --png=FILE: write the picture there
  std::string font = kDefaultFontPath;  // --font=FILE
  bool nine_dots = true;                // --cell-width=8 or 9
  bool aspect = false;                  // --aspect: the picture at 4:3, as a monitor showed it
  int scale = 1;                        // --scale=1..4: --png's picture enlarged
};

// Removes these options from argv (and lowers argc): "--window", "--aspect",
// "--png", "--font", "--cell-width" and "--scale", the last four with "=VALUE"
// or the value as the next argument; "--scale" only goes with "--png". Scanning stops at "--".
// Returns false with a message for a missing or bad value.
bool ParsePixelArgs(int& argc, char** argv, PixelArgs& args, std::string* error);

}  // namespace pc::pixels
