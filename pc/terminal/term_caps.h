// What the terminal can do, decided once at start-up and then only read: the
// colour depth and whether it understands the cursor-shape sequence. Tests and
// the command line override it; the output code only reads this value. The
// colour depth comes from COLORTERM, the terminal's compiled terminfo
// description (its "colors" number, read from the file without a library) or,
// without one, a small table of TERM names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/hostkit/display.h"

namespace pc::terminal {

enum class ColorDepth : uint8_t {
  Palette256,  // SGR 38;5;n / 48;5;n with n from 16 to 255 only
  TrueColor,   // SGR 38;2;r;g;b / 48;2;r;g;b
  Palette16,   // SGR 30-37 / 40-47 and the bright forms (see bright_sgr)
};

struct TermCaps {
  ColorDepth color = ColorDepth::Palette256;
  // DECSCUSR (CSI n SP q). The Linux console prints the "q" instead.
  bool cursor_shape = true;
  // With 16 colours: SGR 90-97 and 100-107 give the bright colours. Without
  // them (the Linux console) bold brightens the foreground and blink (SGR 5)
  // the background, as that console draws them.
  bool bright_sgr = true;
  // Erasing (ECH) fills with the current background colour ("bce" in
  // terminfo): runs of blanks may be erased instead of written.
  bool bce = false;
  // The cursor can be put anywhere ("cup" in terminfo). A terminal without
  // it (TERM=dumb) cannot show a screen at all.
  bool cursor_address = true;
};

// What the renderer takes from a terminal's terminfo description.
struct Terminfo {
  int colors = -1;  // -1: no colours
  bool bce = false;
  bool cup = true;  // "cursor_address" is given
};

// From the environment values and the terminal's description (nullopt: no
// description found). COLORTERM "truecolor" or "24bit", TERM
// ending in "-direct", or 2^24 colours mean 24-bit colour; fewer than 256
// colours the 16-colour palette; without a description, TERM names of the
// 16-colour terminals (linux, xterm, screen, vt100, ...) too. Anything else
// gets the 256-colour palette. The cursor is addressable when the description
// gives "cup", or, without one, unless TERM is "dumb". Null pointers stand for
// unset variables.
TermCaps DetectCaps(const char* term, const char* colorterm,
                    std::optional<Terminfo> info = std::nullopt);
// The same from this process's environment and terminfo.
TermCaps DetectCapsFromEnv();

// The "colors" number, the "bce" flag and whether "cup" is given, of a compiled terminfo
// description (either number format), looked up in `dirs` as <dir>/<first letter>/<term> or
// <dir>/<hex of first letter>/<term>. nullopt when there is none or it is unreadable.
std::optional<Terminfo> ReadTerminfo(std::string_view term, const std::vector<std::string>& dirs);
// Where ncurses looks: $TERMINFO, ~/.terminfo, $TERMINFO_DIRS, then the
// system folders.
std::vector<std::string> TerminfoDirs();

// "truecolor" (or "24bit"), "256" and "16"; nullopt for anything else.
std::optional<ColorDepth> ParseColorDepth(std::string_view text);

// The colours of xterm's 256-colour palette entries 16-255: a 6x6x6 cube with
// levels 0, 95, 135, ... 255 and a grey ramp 8, 18, ... 238.
hostkit::Rgb Xterm256Rgb(int index);
// The palette entry (16-255) nearest to each VGA colour. Entries 0-15 are
// never used: terminal themes redefine them.
extern const uint8_t kVgaTo256[16];

// PC colour numbers (blue in bit 0, red in bit 2) as ANSI ones (red in bit 0).
inline constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The SGR parameters that set a PC colour (0-15) as foreground or background
// in this depth; 16 colours as 30-37 or 90-97 (40-47 or 100-107).
struct ColorSgr {
  int v[5] = {};
  int n = 0;
};
ColorSgr ColorParams(ColorDepth depth, bool foreground, int colour);
// The same, appended to params.
void AppendColorParams(std::vector<int>& params, ColorDepth depth, bool foreground, int colour);

}  // namespace pc::terminal
