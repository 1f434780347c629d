#include "pc/terminal/term_caps.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace pc::terminal {

using hostkit::kVgaRgb;
using hostkit::Rgb;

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
  if (text == "16") return ColorDepth::Palette16;
  return std::nullopt;
}

namespace {

// Terminal names known to have 16 colours or fewer, for a system without their
// terminfo descriptions: the name itself or the name followed by "-".
constexpr std::string_view kSixteenColourTerms[] = {"linux", "xterm", "screen", "tmux",   "vt100",
                                                    "vt102", "vt220", "ansi",   "cons25", "rxvt",
                                                    "putty", "dumb",  "sun",    "wsvt25"};

bool NameIn(std::string_view term, std::string_view name) {
  return term == name || (term.starts_with(name) && term.size() > name.size() &&
                          term[name.size()] == '-' && !term.ends_with("256color"));
}

// Compiled terminfo (term(5)): a header of six little-endian 16-bit numbers
// (magic, then the sizes of the names, booleans, numbers, strings and string
// table), the names, the booleans, a pad byte to an even offset, the numbers
// (16 bits each, or 32 bits with the second magic).
constexpr int kMagic16 = 0432, kMagic32 = 01036;
constexpr size_t kColorsIndex = 13;  // "colors" among the standard numbers
constexpr size_t kBceIndex = 28;     // "bce" among the standard booleans
constexpr size_t kCupIndex = 10;     // "cup" among the standard strings

std::optional<Terminfo> TerminfoFromFile(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::nullopt;
  unsigned char buf[4096];
  size_t n = std::fread(buf, 1, sizeof buf, f);
  std::fclose(f);
  auto u16 = [&](size_t at) { return buf[at] | buf[at + 1] << 8; };
  if (n < 12) return std::nullopt;
  int magic = u16(0);
  if (magic != kMagic16 && magic != kMagic32) return std::nullopt;
  size_t width = magic == kMagic32 ? 4 : 2;
  size_t names = u16(2), bools = u16(4), nums = u16(6), strings = u16(8);
  Terminfo info;
  if (bools > kBceIndex && 12 + names + kBceIndex < n) info.bce = buf[12 + names + kBceIndex] == 1;
  size_t at = 12 + names + bools;
  at += at % 2;
  // The string offsets follow the numbers; an absent string is -1, a
  // cancelled one -2.
  const size_t cup_at = at + width * nums + 2 * kCupIndex;
  info.cup = strings > kCupIndex && cup_at + 2 <= n && u16(cup_at) < 0xFFFE;
  if (nums <= kColorsIndex) return info;
  at += width * kColorsIndex;
  if (at + width > n) return std::nullopt;
  auto value = static_cast<int32_t>(static_cast<int16_t>(u16(at)));
  if (width == 4)
    value = static_cast<int32_t>(static_cast<uint32_t>(u16(at)) | static_cast<uint32_t>(u16(at + 2))
                                                                      << 16);
  info.colors = value < 0 ? -1 : value;
  return info;
}

}  // namespace

std::optional<Terminfo> ReadTerminfo(std::string_view term, const std::vector<std::string>& dirs) {
  // A name with a slash or a leading dot would leave the folder.
  if (term.empty() || term.find('/') != std::string_view::npos || term[0] == '.')
    return std::nullopt;
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(term[0]));
  for (const std::string& dir : dirs) {
    if (dir.empty()) continue;
    for (const std::string& sub : {std::string(1, term[0]), std::string(hex)}) {
      if (auto info = TerminfoFromFile(dir + "/" + sub + "/" + std::string(term))) return info;
    }
  }
  return std::nullopt;
}

std::vector<std::string> TerminfoDirs() {
  std::vector<std::string> dirs;
  if (const char* t = std::getenv("TERMINFO")) dirs.emplace_back(t);
  if (const char* home = std::getenv("HOME")) dirs.push_back(std::string(home) + "/.terminfo");
  if (const char* list = std::getenv("TERMINFO_DIRS")) {
    std::string_view rest = list;
    while (!rest.empty()) {
      size_t colon = rest.find(':');
      dirs.emplace_back(rest.substr(0, colon));
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  for (const char* d : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo",
                        "/usr/lib/terminfo", "/usr/local/share/terminfo"})
    dirs.emplace_back(d);
  return dirs;
}

TermCaps DetectCaps(const char* term, const char* colorterm, std::optional<Terminfo> info) {
  TermCaps caps;
  std::optional<int> colors;
  if (info) colors = info->colors;
  caps.bce = info && info->bce;
  caps.cursor_address = info ? info->cup : !NameIn(term ? term : "", "dumb");
  std::string_view t = term ? term : "";
  std::string_view ct = colorterm ? colorterm : "";
  bool linux_console = t == "linux" || t.starts_with("linux-");
  if (ct == "truecolor" || ct == "24bit" || t.ends_with("-direct") ||
      (colors && *colors >= (1 << 24))) {
    caps.color = ColorDepth::TrueColor;
  } else if (colors ? *colors < 256 : false) {
    caps.color = ColorDepth::Palette16;
  } else if (!colors) {
    for (std::string_view name : kSixteenColourTerms)
      if (NameIn(t, name)) caps.color = ColorDepth::Palette16;
  }
  caps.cursor_shape = !linux_console;
  caps.bright_sgr = !linux_console;
  return caps;
}

TermCaps DetectCapsFromEnv() {
  const char* term = std::getenv("TERM");
  std::optional<Terminfo> info;
  if (term) info = ReadTerminfo(term, TerminfoDirs());
  return DetectCaps(term, std::getenv("COLORTERM"), info);
}

ColorSgr ColorParams(ColorDepth depth, bool foreground, int colour) {
  ColorSgr sgr;
  auto push = [&](int x) { sgr.v[sgr.n++] = x; };
  if (depth == ColorDepth::Palette16) {
    push((foreground ? (colour & 8 ? 90 : 30) : (colour & 8 ? 100 : 40)) + kPcToAnsi[colour & 7]);
  } else if (depth == ColorDepth::TrueColor) {
    const Rgb& c = kVgaRgb[colour & 15];
    for (int x : {foreground ? 38 : 48, 2, int{c.r}, int{c.g}, int{c.b}}) push(x);
  } else {
    for (int x : {foreground ? 38 : 48, 5, int{kVgaTo256[colour & 15]}}) push(x);
  }
  return sgr;
}

void AppendColorParams(std::vector<int>& params, ColorDepth depth, bool foreground, int colour) {
  const ColorSgr sgr = ColorParams(depth, foreground, colour);
  params.insert(params.end(), sgr.v, sgr.v + sgr.n);
}

}  // namespace pc::terminal
