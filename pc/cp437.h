// Code page 437, the IBM PC character set, as Unicode: what each of the 256
// cell characters looks like on a terminal, which cell character a typed
// Unicode character is, and how a Linux name shows on the PC's screen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

// The glyph of each cell character. 1 to 31 and 127 are the IBM graphics
// (smileys, card suits, arrows, the house); 0 and 255 show as a space.
extern const char32_t kCp437Glyph[256];

// The cell character of a typed Unicode character, or -1 when code page 437
// has none. ASCII maps to itself; 128 and above to the IBM characters.
int UnicodeToCp437(char32_t cp);

// A Linux name (any bytes, UTF-8 as a rule) as cell characters: each UTF-8
// character with a code page 437 form becomes it; control characters,
// characters without a form and bytes that are not UTF-8 become '?'.
std::string Utf8ToCp437(std::string_view bytes);

// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace pc
