// TrueType pixel fonts: outlines drawn on a grid of whole pixels (each font
// pixel a square of the same number of font units), as the PC's ROM fonts
// come packaged for Debian in fonts-pc and fonts-pc-extra. FreeType draws them
// monochrome at their native size, where every font pixel is one pixel, into
// the 256 glyphs of code page 437. FreeType is loaded at run time: a program
// that never reads such a font needs no FreeType, and a machine without it
// gets a message.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "pc/pixels/psf_font.h"

namespace pc::pixels {

// The shared library's name (FreeType 2's stable ABI).
inline constexpr const char* kFreeTypeLibrary = "libfreetype.so.6";

// The heights of the glyphs of a TrueType pixel font taken.
constexpr int kMinTrueTypeHeight = 8, kMaxTrueTypeHeight = 32;

// The first bytes of a TrueType (or OpenType) font file.
bool LooksLikeTrueType(std::span<const uint8_t> data);

// A font from the bytes of a TrueType pixel font whose glyphs are 8 or 9
// pixels wide and 8 to 32 high: each cell character takes the glyph of its
// code page 437 meaning (a character the font lacks stays blank). False, with
// the reason in *error, for a font that is not such a pixel font, or when
// FreeType cannot be loaded.
bool DecodeTrueTypeFont(std::span<const uint8_t> data, Font& font, std::string* error);

// The font file of a SAUCE font name ("IBM VGA", "IBM VGA50", "IBM VGA25G",
// "IBM EGA", "IBM EGA43", each also with a code page: "IBM VGA 437"): a font
// of fonts-pc, or "" for the default font (the VGA's). A name without a font
// here (the Amiga's, another code page, a font not installed) gives the
// nearest one and says so in *note.
std::string FontFileForName(std::string_view name, std::string* note);

}  // namespace pc::pixels
