// Files in the formats that fill a picture directly (XBin, BIN, ADF, IDF,
// TundraDraw, PCBoard) for --print, --png and --info: the reader chosen for a
// loaded file, the picture as text and as pixels, and its lines for --info.
// A file no reader takes goes the interpreter's way as before.
#pragma once

#include <optional>
#include <string>

#include "formats/picture.h"
#include "pc/pixels/pixel_renderer.h"
#include "pc/terminal/term_caps.h"
#include "viewer/files.h"
#include "viewer/scrollback.h"

namespace viewer {

formats::SauceHints HintsOf(const formats::SauceInfo& sauce);

// The file's picture when a reader recognises and accepts it; false leaves
// the file to the interpreter. `width` (1 to pc::kMaxTextCols) overrides a
// BIN file's width; 0 leaves it to the file.
bool ReadFormatPicture(const ScreenFile& file, formats::Picture& picture, int width = 0);

// A picture the interpreter drew, as a formats::Picture: each cell's colours
// from its attribute (as the picture's blink choice reads bit 7) or its
// 24-bit colours where it has them.
formats::Picture FromDrawnPicture(const Picture& drawn);
// A format reader's picture as the viewer shows it: each cell's colours as the
// nearest of the PC's 16 in its attribute (bright backgrounds where the
// picture has them), and the exact colours beside it.
Picture ToDrawnPicture(const formats::Picture& art);

// The used rows (formats::UsedRows) as UTF-8 text, width cells a row, colours
// in the depth (palette colours as the interpreter's pictures give them,
// 24-bit ones and a file's own palette as 24-bit, or the nearest colour of
// 256 or 16); depth nullopt gives plain text.
std::string FormatPictureText(const formats::Picture& picture,
                              std::optional<pc::terminal::ColorDepth> depth);

// The used rows as pixels: the picture's font (else `font`) and palette,
// blinking cells in the phase that shows them.
void FormatPicturePixels(const formats::Picture& picture, const pc::pixels::Font& font,
                         bool nine_dots, pc::pixels::RgbImage& out);
// The same as palette entries: the picture's 16 colours, then its 24-bit
// ones in the order met; false (and nothing drawn) beyond 256 colours.
bool FormatPictureIndexed(const formats::Picture& picture, const pc::pixels::Font& font,
                          bool nine_dots, pc::pixels::IndexedImage& out);

// "Format: ..." and what the reader noticed, one line each, for --info; empty
// for a file no reader takes or that cannot be read.
std::string FormatInfoLines(const std::string& path);

}  // namespace viewer
