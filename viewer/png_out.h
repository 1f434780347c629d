// --png: a screen file drawn offscreen (as --print draws it) and written as a
// PNG picture in the pixel display's font and cell width.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/sauce.h"
#include "pc/pixels/pixel_args.h"
#include "pc/pixels/pixel_renderer.h"
#include "viewer/scrollback.h"

namespace viewer {

// The picture's drawn rows (DrawnRows, at least one) as pixels: blinking cells
// in the phase that shows them, no cursor, no border.
void PicturePixels(const Picture& picture, const pc::pixels::Font& font, bool nine_dots,
                   pc::pixels::RgbImage& out);
// The same as entries of the VGA's 16 colours.
void PictureIndexed(const Picture& picture, const pc::pixels::Font& font, bool nine_dots,
                    pc::pixels::IndexedImage& out);

// The height in pixels of `rows` text rows `width` pixels wide at the 4:3 of
// a monitor, on which the 25 rows of text mode filled the screen's height.
int AspectHeight(int width, int rows);

// The pixel options for a file: its SAUCE record's letter spacing (8 or 9
// pixels), aspect (stretched to 4:3) and font name where the command line
// did not choose them (--cell-width, --aspect or --no-aspect, --font). What
// could not be honoured (a font name without a font here) goes to notes.
pc::pixels::PixelArgs HintedPixels(const formats::SauceInfo& sauce,
                                   const pc::pixels::PixelArgs& given,
                                   std::vector<std::string>& notes);

// The --info lines of the hints a record gives: which the pixel outputs
// honour, and what they cannot.
std::string HintLines(const formats::SauceInfo& sauce);

// Draws the file (the blink lock and width as for --print) and writes the picture to
// pixels.png, at 4:3 with pixels.aspect. Returns the exit code: 0; 1 when the
// file cannot be read or the picture cannot be written; 2 for an unusable
// font. Messages go to errors.
int RunPng(const std::string& file, const pc::pixels::PixelArgs& pixels, int8_t blink_lock,
           std::string& errors, int width = 0);

// The same for one file in a font already loaded, into `target` (pixels.png
// is not looked at). What does not stop the file (SAUCE problems, a
// reader's notes) is added to notes, without the path. False with the
// failure as a message without the program's name: the file's printable
// path and the reason, or the writer's reason (which names the target).
bool WriteFilePng(const std::string& path, const std::string& target, const pc::pixels::Font& font,
                  const pc::pixels::PixelArgs& pixels, int8_t blink_lock,
                  std::vector<std::string>& notes, std::string& failure, int width = 0);

}  // namespace viewer
