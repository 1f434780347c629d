// What the terminal can do, decided once at start-up and then only read: the
// colour depth and whether it understands the cursor-shape sequence. Tests and
// the command line override it; the output code only reads this value.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace pc::terminal {

enum class ColorDepth : uint8_t {
  Palette256,  // SGR 38;5;n / 48;5;n with n from 16 to 255 only
  TrueColor,   // SGR 38;2;r;g;b / 48;2;r;g;b
};

struct TermCaps {
  ColorDepth color = ColorDepth::Palette256;
  // DECSCUSR (CSI n SP q). The Linux console prints the "q" instead.
  bool cursor_shape = true;
};

// From the environment values: COLORTERM "truecolor" or "24bit", or TERM
// ending in "-direct", mean 24-bit colour; anything else the 256-colour palette.
// Null pointers stand for unset variables.
TermCaps DetectCaps(const char* term, const char* colorterm);
// The same from this process's environment.
TermCaps DetectCapsFromEnv();

// "truecolor" (or "24bit") and "256"; nullopt for anything else.
std::optional<ColorDepth> ParseColorDepth(std::string_view text);

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

// The 16 colours of the VGA text-mode palette (the default DAC values: 0xAA
// for the normal and 0x55/0xFF for the bright components, brown's green 0x55).
extern const Rgb kVgaRgb[16];

// The colours of xterm's 256-colour palette entries 16-255: a 6x6x6 cube with
// levels 0, 95, 135, ... 255 and a grey ramp 8, 18, ... 238.
Rgb Xterm256Rgb(int index);
// The palette entry (16-255) nearest to each VGA colour. Entries 0-15 are
// never used: terminal themes redefine them.
extern const uint8_t kVgaTo256[16];

// The SGR parameters that set a PC colour (0-15) as foreground or background
// in this depth, appended to params.
void AppendColorParams(std::vector<int>& params, ColorDepth depth, bool foreground, int colour);

}  // namespace pc::terminal
