#include "pc/terminal/term_caps.h"

#include <cstdlib>
#include <string_view>

namespace pc::terminal {

const Rgb kVgaRgb[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

Rgb Xterm256Rgb(int index) {
  // xterm's 256colres.pl: cube level 0 is 0, level n is 55 + 40 n.
  if (index >= 16 && index < 232) {
    int i = index - 16;
    auto level = [](int n) { return static_cast<uint8_t>(n == 0 ? 0 : 55 + 40 * n); };
    return {level(i / 36), level(i / 6 % 6), level(i % 6)};
  }
  if (index >= 232 && index < 256) {
    auto v = static_cast<uint8_t>(8 + 10 * (index - 232));
    return {v, v, v};
  }
  return {0, 0, 0};
}

// Nearest by squared distance in RGB; VgaTo256 in the tests recomputes it.
const uint8_t kVgaTo256[16] = {
    16,   // black        000000 -> 000000
    19,   // blue         0000AA -> 0000AF
    34,   // green        00AA00 -> 00AF00
    37,   // cyan         00AAAA -> 00AFAF
    124,  // red          AA0000 -> AF0000
    127,  // magenta      AA00AA -> AF00AF
    130,  // brown        AA5500 -> AF5F00
    248,  // light grey   AAAAAA -> A8A8A8
    240,  // dark grey    555555 -> 585858
    63,   // light blue   5555FF -> 5F5FFF
    83,   // light green  55FF55 -> 5FFF5F
    87,   // light cyan   55FFFF -> 5FFFFF
    203,  // light red    FF5555 -> FF5F5F
    207,  // light mag.   FF55FF -> FF5FFF
    227,  // yellow       FFFF55 -> FFFF5F
    231,  // white        FFFFFF -> FFFFFF
};

std::optional<ColorDepth> ParseColorDepth(std::string_view text) {
  if (text == "truecolor" || text == "24bit" || text == "24-bit") return ColorDepth::TrueColor;
  if (text == "256") return ColorDepth::Palette256;
  return std::nullopt;
}

TermCaps DetectCaps(const char* term, const char* colorterm) {
  TermCaps caps;
  std::string_view t = term ? term : "";
  std::string_view ct = colorterm ? colorterm : "";
  if (ct == "truecolor" || ct == "24bit" || t.ends_with("-direct"))
    caps.color = ColorDepth::TrueColor;
  caps.cursor_shape = !(t == "linux" || t.starts_with("linux-"));
  return caps;
}

TermCaps DetectCapsFromEnv() {
  return DetectCaps(std::getenv("TERM"), std::getenv("COLORTERM"));
}

void AppendColorParams(std::vector<int>& params, ColorDepth depth, bool foreground, int colour) {
  params.push_back(foreground ? 38 : 48);
  if (depth == ColorDepth::TrueColor) {
    const Rgb& c = kVgaRgb[colour & 15];
    params.insert(params.end(), {2, c.r, c.g, c.b});
  } else {
    params.insert(params.end(), {5, kVgaTo256[colour & 15]});
  }
}

}  // namespace pc::terminal
