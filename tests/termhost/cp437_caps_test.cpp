// The code page 437 table, UTF-8, colours and capability detection.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "pc/cp437.h"
#include "pc/terminal/term_caps.h"

namespace pc::terminal {
namespace {

TEST(Cp437, BlanksAndIbmGraphics) {
  EXPECT_EQ(kCp437Glyph[0x00], U' ');
  EXPECT_EQ(kCp437Glyph[0xFF], U' ');
  EXPECT_EQ(kCp437Glyph[0x20], U' ');
  EXPECT_EQ(kCp437Glyph[0x01], U'\u263A');  // smiley
  EXPECT_EQ(kCp437Glyph[0x03], U'\u2665');  // heart
  EXPECT_EQ(kCp437Glyph[0x0D], U'\u266A');  // note
  EXPECT_EQ(kCp437Glyph[0x1A], U'\u2192');  // right arrow
  EXPECT_EQ(kCp437Glyph[0x1B], U'\u2190');  // left arrow
  EXPECT_EQ(kCp437Glyph[0x7F], U'\u2302');  // house
  EXPECT_EQ(kCp437Glyph[0x80], U'\u00C7');
  EXPECT_EQ(kCp437Glyph[0xB0], U'\u2591');  // light shade
  EXPECT_EQ(kCp437Glyph[0xC9], U'\u2554');  // double top-left corner
  EXPECT_EQ(kCp437Glyph[0xDB], U'\u2588');  // full block
  EXPECT_EQ(kCp437Glyph[0xE1], U'\u00DF');
  EXPECT_EQ(kCp437Glyph[0xFE], U'\u25A0');
}

TEST(Cp437, EveryGlyphPrintableAndDistinct) {
  std::set<char32_t> seen;
  for (int ch = 1; ch < 255; ++ch) {
    char32_t g = kCp437Glyph[ch];
    EXPECT_GE(g, 0x20u) << ch;  // never a control character
    EXPECT_NE(g, 0x7Fu) << ch;
    EXPECT_FALSE(g >= 0x80 && g < 0xA0) << ch;  // nor a C1 control
    EXPECT_TRUE(seen.insert(g).second) << "duplicate glyph for " << ch;
  }
  for (int ch = 0x20; ch < 0x7F; ++ch) EXPECT_EQ(kCp437Glyph[ch], static_cast<char32_t>(ch));
}

TEST(Cp437, TypedCharactersMapBack) {
  for (int ch = 0x80; ch < 0xFF; ++ch) EXPECT_EQ(UnicodeToCp437(kCp437Glyph[ch]), ch) << ch;
  for (int ch = 0; ch < 0x80; ++ch) EXPECT_EQ(UnicodeToCp437(static_cast<char32_t>(ch)), ch);
  EXPECT_EQ(UnicodeToCp437(U'\u00A0'), 0xFF);
  EXPECT_EQ(UnicodeToCp437(U'\u03B2'), 0xE1);  // beta as sharp s
  EXPECT_EQ(UnicodeToCp437(U'\u00E9'), 0x82);  // e acute
  EXPECT_EQ(UnicodeToCp437(U'\u4E2D'), -1);
  EXPECT_EQ(UnicodeToCp437(U'\U0001F600'), -1);
}

TEST(Utf8, Encodes) {
  std::string s;
  AppendUtf8(s, U'A');
  AppendUtf8(s, U'\u00E9');
  AppendUtf8(s, U'\u2591');
  AppendUtf8(s, U'\U0001F600');
  EXPECT_EQ(s, "A\xC3\xA9\xE2\x96\x91\xF0\x9F\x98\x80");
}

int Dist(Rgb a, Rgb b) {
  return (a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b);
}

TEST(Colours, Xterm256Palette) {
  EXPECT_EQ(Xterm256Rgb(16), (Rgb{0, 0, 0}));
  EXPECT_EQ(Xterm256Rgb(19), (Rgb{0, 0, 175}));
  EXPECT_EQ(Xterm256Rgb(130), (Rgb{175, 95, 0}));
  EXPECT_EQ(Xterm256Rgb(231), (Rgb{255, 255, 255}));
  EXPECT_EQ(Xterm256Rgb(232), (Rgb{8, 8, 8}));
  EXPECT_EQ(Xterm256Rgb(255), (Rgb{238, 238, 238}));
}

TEST(Colours, VgaTo256IsNearestAbove15) {
  for (int c = 0; c < 16; ++c) {
    int best = 16;
    for (int i = 16; i < 256; ++i)
      if (Dist(Xterm256Rgb(i), kVgaRgb[c]) < Dist(Xterm256Rgb(best), kVgaRgb[c])) best = i;
    EXPECT_EQ(kVgaTo256[c], best) << "colour " << c;
    EXPECT_GE(kVgaTo256[c], 16);
  }
  // The 16 colours stay 16 different entries.
  std::set<int> entries(std::begin(kVgaTo256), std::end(kVgaTo256));
  EXPECT_EQ(entries.size(), 16u);
}

TEST(Colours, VgaPalette) {
  EXPECT_EQ(kVgaRgb[6], (Rgb{0xAA, 0x55, 0x00}));  // brown, not dark yellow
  EXPECT_EQ(kVgaRgb[7], (Rgb{0xAA, 0xAA, 0xAA}));
  EXPECT_EQ(kVgaRgb[8], (Rgb{0x55, 0x55, 0x55}));
  EXPECT_EQ(kVgaRgb[14], (Rgb{0xFF, 0xFF, 0x55}));
}

TEST(Caps, Detection) {
  struct Row {
    const char* term;
    const char* colorterm;
    ColorDepth color;
    bool shape;
  };
  const Row rows[] = {
      {"xterm-256color", "truecolor", ColorDepth::TrueColor, true},
      {"xterm-256color", "24bit", ColorDepth::TrueColor, true},
      {"xterm-256color", nullptr, ColorDepth::Palette256, true},
      {"xterm-direct", nullptr, ColorDepth::TrueColor, true},
      {"tmux-256color", "", ColorDepth::Palette256, true},
      {"screen", "yes", ColorDepth::Palette256, true},
      {nullptr, nullptr, ColorDepth::Palette256, true},
      {"linux", nullptr, ColorDepth::Palette256, false},
  };
  for (const Row& r : rows) {
    TermCaps caps = DetectCaps(r.term, r.colorterm);
    EXPECT_EQ(caps.color, r.color)
        << (r.term ? r.term : "-") << " " << (r.colorterm ? r.colorterm : "-");
    EXPECT_EQ(caps.cursor_shape, r.shape) << (r.term ? r.term : "-");
  }
}

TEST(Caps, ParseColorDepth) {
  EXPECT_EQ(ParseColorDepth("truecolor"), ColorDepth::TrueColor);
  EXPECT_EQ(ParseColorDepth("24bit"), ColorDepth::TrueColor);
  EXPECT_EQ(ParseColorDepth("256"), ColorDepth::Palette256);
  EXPECT_EQ(ParseColorDepth("16"), std::nullopt);
  EXPECT_EQ(ParseColorDepth(""), std::nullopt);
}

}  // namespace
}  // namespace pc::terminal
