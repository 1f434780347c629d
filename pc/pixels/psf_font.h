// Console fonts in the PSF formats (and TrueType pixel fonts, truetype_font.h) (version 1 and 2,
// plain or gzip-compressed) as the 256 glyphs of code page 437, in cell-character order.
//
// A font with a Unicode table is mapped through it: each cell character takes
// the glyph that the table gives for its code page 437 meaning (so a font in
// another glyph order still draws the PC's characters). Characters the table
// does not name, and every character of a font without a table, take the glyph
// of the same number: such a font is taken to be in code page 437 order.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pc::pixels {

// The 8 x 16 font of Debian's console-data package: close to the VGA's
// shapes (a few differ: a slashed zero, a broken bar). The default font's
// fallback, and the font the older pictures' checks were made with.
inline constexpr const char* kDefaultFontPath = "/usr/share/consolefonts/default8x16.psf.gz";
// The VGA's own 8 x 16 ROM font, from Debian's fonts-pc package: the default
// font where it is installed.
inline constexpr const char* kVgaFontPath = "/usr/share/fonts/pc/Px_IBM_VGA8.ttf";

struct Font {
  int width = 0, height = 0;  // of one glyph, in pixels
  int row_bytes = 0;          // bytes per glyph row: (width + 7) / 8
  // 256 glyphs in cell-character order, height rows of row_bytes each; the
  // leftmost pixel is the high bit of a row's first byte.
  std::vector<uint8_t> bits;

  const uint8_t* Glyph(uint8_t ch) const {
    return bits.data() + static_cast<size_t>(ch) * static_cast<size_t>(height * row_bytes);
  }
  bool Pixel(uint8_t ch, int x, int y) const {
    return (Glyph(ch)[y * row_bytes + x / 8] >> (7 - x % 8)) & 1;
  }
};

// Largest glyphs accepted: anything bigger is not a text-mode font.
constexpr int kMaxGlyphWidth = 32, kMaxGlyphHeight = 64;
// Largest font file (after decompression) read.
constexpr size_t kMaxFontBytes = 4u << 20;

// A font from the bytes of a PSF file, gzip-compressed or not, or of a
// TrueType pixel font (truetype_font.h). False, with the reason in *error,
// for anything that is not a whole, sane font.
bool DecodeFont(std::span<const uint8_t> data, Font& font, std::string* error);
// The same from a file; the reason names the file. An empty path is the
// default font: the VGA's (kVgaFontPath) where it is installed and FreeType
// draws it, else kDefaultFontPath.
bool LoadFont(const std::string& path, Font& font, std::string* error);

}  // namespace pc::pixels
