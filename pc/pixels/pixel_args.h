// The command-line options of the pixel display, shared by the programs'
// mains: the window host and the PNG picture take them before the program
// sees its arguments.
#pragma once

#include <string>
#include <vector>

#include "pc/args.h"
#include "pc/pixels/psf_font.h"

namespace pc::pixels {

struct PixelArgs {
  bool window = false;    // --window: show the PC in a window
  std::string png;        // --png=FILE: write the picture there
  std::string font;       // --font=FILE; empty: the default font (LoadFont)
  bool nine_dots = true;  // --cell-width=8 or 9
  bool aspect = false;    // --aspect: the picture at 4:3, as a monitor showed it
  bool square = false;    // --no-aspect: square pixels, whatever a file asks
  // Given on the command line: a file's SAUCE hints (letter spacing, aspect,
  // font name) never override the user's choice.
  bool font_given = false, cell_width_given = false;
  int scale = 1;             // --scale=1..4: the picture enlarged
  bool scale_given = false;  // else the terminal's pixels take the largest that fits
};

// The table rows of "--window", "--aspect", "--no-aspect", "--png", "--font",
// "--cell-width" and "--scale" (the last four take a value), stored into args. Every row
// does something in every mode: the program narrows them.
std::vector<OptionSpec> PixelOptionTable(PixelArgs& args);

// Removes these options from argv (and lowers argc). Scanning stops at "--".
// Returns false with a message for a missing or bad value.
bool ParsePixelArgs(int& argc, char** argv, PixelArgs& args, std::string* error);

}  // namespace pc::pixels
