// The code page 437 table, UTF-8, colours and capability detection.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "pc/cp437.h"
#include "pc/terminal/term_caps.h"
#include "pc/terminal/terminal_host.h"
#include "tests/support/temp_dir.h"

namespace pc::terminal {
namespace {

using hostkit::kVgaRgb;
using hostkit::Rgb;

// Pins a sample of the table: 0x00, 0x20 and 0xFF all show as a plain space, while low codes such
// as 0x01 or 0x1A show their IBM graphic glyphs instead of acting as control characters.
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

// The loop runs over 1 to 254 only, because 0x00 and 0xFF both show as a space and would be
// reported as duplicates of 0x20.
TEST(Cp437, EveryGlyphPrintableAndDistinct) {
  std::set<char32_t> seen;
  for (int ch = 1; ch < 255; ++ch) {
    char32_t g = kCp437Glyph[ch];
    EXPECT_GE(g, 0x20u) << ch;  // never a control character
    EXPECT_NE(g, 0x7Fu) << ch;
    EXPECT_FALSE(g >= 0x80 && g < 0xA0) << ch;  // nor a C1 control
    EXPECT_TRUE(seen.insert(g).second) << "duplicate glyph for " << ch;
  }
  // Printable ASCII, 0x20 to 0x7E, maps to itself, so plain text passes through unchanged.
  for (int ch = 0x20; ch < 0x7F; ++ch) EXPECT_EQ(kCp437Glyph[ch], static_cast<char32_t>(ch));
}

TEST(Cp437, TypedCharactersMapBack) {
  // Stops before 0xFF: its glyph is a space, which maps back to 0x20. The no-break space checked
  // below is how 0xFF is reached from typed text.
  for (int ch = 0x80; ch < 0xFF; ++ch) EXPECT_EQ(UnicodeToCp437(kCp437Glyph[ch]), ch) << ch;
  for (int ch = 0; ch < 0x80; ++ch) EXPECT_EQ(UnicodeToCp437(static_cast<char32_t>(ch)), ch);
  EXPECT_EQ(UnicodeToCp437(U'\u00A0'), 0xFF);
  // A character without a glyph of its own may map to a look-alike, such as beta to the sharp s at
  // 0xE1. One with no look-alike, such as a CJK ideograph or an emoji, gives -1.
  EXPECT_EQ(UnicodeToCp437(U'\u03B2'), 0xE1);  // beta as sharp s
  EXPECT_EQ(UnicodeToCp437(U'\u00E9'), 0x82);  // e acute
  EXPECT_EQ(UnicodeToCp437(U'\u4E2D'), -1);
  EXPECT_EQ(UnicodeToCp437(U'\U0001F600'), -1);
}

// The four characters cover the one-, two-, three- and four-byte UTF-8 forms. For example, U+00E9
// becomes C3 A9.
TEST(Utf8, Encodes) {
  std::string s;
  AppendUtf8(s, U'A');
  AppendUtf8(s, U'\u00E9');
  AppendUtf8(s, U'\u2591');
  AppendUtf8(s, U'\U0001F600');
  EXPECT_EQ(s, "A\xC3\xA9\xE2\x96\x91\xF0\x9F\x98\x80");
}

// Squared distance between two colours; only comparisons use it, so no square root is taken. It is
// at most 3*255*255 = 195075, which fits an int.
int Dist(Rgb a, Rgb b) {
  return (a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b);
}

// Samples from the 6x6x6 cube that starts at 16 and from the grey ramp that starts at 232. Entry
// 19 is cube blue step 3, level 175. Entry 255 is grey 8 + 23*10 = 238.
TEST(Colours, Xterm256Palette) {
  EXPECT_EQ(Xterm256Rgb(16), (Rgb{0, 0, 0}));
  EXPECT_EQ(Xterm256Rgb(19), (Rgb{0, 0, 175}));
  EXPECT_EQ(Xterm256Rgb(130), (Rgb{175, 95, 0}));
  EXPECT_EQ(Xterm256Rgb(231), (Rgb{255, 255, 255}));
  EXPECT_EQ(Xterm256Rgb(232), (Rgb{8, 8, 8}));
  EXPECT_EQ(Xterm256Rgb(255), (Rgb{238, 238, 238}));
}

// Recomputes each mapping by brute force over entries 16 to 255. Only a strictly smaller distance
// replaces best, so a tie goes to the lower index.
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
  // Two VGA colours sharing one entry would show as the same colour.
  EXPECT_EQ(entries.size(), 16u);
}

// The VGA text palette from the attribute bits: the DAC's levels are 00h, 55h,
// AAh and FFh; bits 0-2 give blue, green and red at AAh, bit 3 adds 55h to all
// three, and brown (6) has its green halved to 55h. Its xterm-256 entries are
// derived by the test above.
TEST(Colours, VgaPaletteFromTheAttributeBits) {
  for (int c = 0; c < 16; ++c) {
    const int bright = c & 8 ? 0x55 : 0;
    // Example: c = 12 sets bits 2 and 3, giving red AAh+55h = FFh and green and blue 55h each. c =
    // 6 gives red and green AAh before the brown rule below.
    Rgb want{static_cast<uint8_t>((c & 4 ? 0xAA : 0) + bright),
             static_cast<uint8_t>((c & 2 ? 0xAA : 0) + bright),
             static_cast<uint8_t>((c & 1 ? 0xAA : 0) + bright)};
    if (c == 6) want.g = 0x55;
    EXPECT_EQ(kVgaRgb[c], want) << "colour " << c;
  }
}

// Each row gives TERM, COLORTERM, the colour count of a made-up terminfo entry if there is one,
// and the expected results. COLORTERM truecolor or 24bit wins even on linux, "yes" does not, and
// -direct names mean true colour. 8, 88 and -1 colours give 16, and an unknown or missing TERM
// falls back to 256. Only the linux rows lack cursor shapes and bright SGR.
TEST(Caps, Detection) {
  struct Row {
    const char* term;
    const char* colorterm;
    std::optional<int> colors;  // from the terminal's description
    ColorDepth color;
    bool shape, bright_sgr;
  };
  const Row rows[] = {
      {"xterm-256color", "truecolor", 256, ColorDepth::TrueColor, true, true},
      {"xterm-256color", "24bit", 256, ColorDepth::TrueColor, true, true},
      {"xterm-256color", nullptr, 256, ColorDepth::Palette256, true, true},
      {"xterm-256color", nullptr, std::nullopt, ColorDepth::Palette256, true, true},
      {"xterm-direct", nullptr, std::nullopt, ColorDepth::TrueColor, true, true},
      {"foot-direct", nullptr, 16777216, ColorDepth::TrueColor, true, true},
      {"tmux-256color", "", std::nullopt, ColorDepth::Palette256, true, true},
      {"screen", "yes", 8, ColorDepth::Palette16, true, true},
      {"screen", "yes", std::nullopt, ColorDepth::Palette16, true, true},
      {"screen-256color", nullptr, std::nullopt, ColorDepth::Palette256, true, true},
      {"xterm", nullptr, 8, ColorDepth::Palette16, true, true},
      {"vt100", nullptr, -1, ColorDepth::Palette16, true, true},  // no colours at all
      {"rxvt-unicode", nullptr, 88, ColorDepth::Palette16, true, true},
      {"unknown-term", nullptr, std::nullopt, ColorDepth::Palette256, true, true},
      {nullptr, nullptr, std::nullopt, ColorDepth::Palette256, true, true},
      {"linux", nullptr, 8, ColorDepth::Palette16, false, false},
      {"linux", nullptr, std::nullopt, ColorDepth::Palette16, false, false},
      {"linux-16color", nullptr, 16, ColorDepth::Palette16, false, false},
      {"linux", "truecolor", 8, ColorDepth::TrueColor, false, false},
  };
  for (const Row& r : rows) {
    std::optional<Terminfo> info;
    // The made-up entry sets bce only when it claims 256 colours, so the bce check expects true
    // exactly for those rows. A row without an entry compares nullopt with 256 and expects false.
    if (r.colors) info = Terminfo{*r.colors, *r.colors == 256};
    TermCaps caps = DetectCaps(r.term, r.colorterm, info);
    std::string what = std::string(r.term ? r.term : "-") + " " +
                       (r.colorterm ? r.colorterm : "-") + " " +
                       (r.colors ? std::to_string(*r.colors) : "none");
    EXPECT_EQ(caps.color, r.color) << what;
    EXPECT_EQ(caps.cursor_shape, r.shape) << what;
    EXPECT_EQ(caps.bright_sgr, r.bright_sgr) << what;
    EXPECT_EQ(caps.bce, r.colors == 256) << what;  // as the terminfo entry made by the test says
  }
}

// A compiled terminfo description with `colors` as number 13 and "bce" as
// boolean 28, in the legacy (16-bit numbers) or the extended (32-bit
// numbers) format.
std::string TerminfoFile(int colors, bool wide, int names_size = 6, bool bce = false) {
  // Little-endian 16-bit value, as in the compiled format.
  auto put16 = [](std::string& s, int v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
  };
  std::string s;
  // The two formats' magic numbers, written as octal literals.
  put16(s, wide ? 01036 : 0432);
  put16(s, names_size);
  // 29 booleans so that index 28 exists, and 15 numbers so that index 13 exists. The strings count
  // and the string table size are 0.
  put16(s, 29);  // booleans
  put16(s, 15);  // numbers
  put16(s, 0);
  put16(s, 0);
  // The names section is names_size bytes including its terminating NUL.
  s += std::string(static_cast<size_t>(names_size - 1), 'n') + '\0';
  s += std::string(28, '\0') + (bce ? '\1' : '\0');
  // The numbers must start at an even offset. The 12-byte header is even, so a pad byte follows
  // when names plus booleans are odd: 6 + 29 = 35 gets one, and 7 + 29 = 36 does not.
  if ((names_size + 29) % 2) s += '\0';
  for (int i = 0; i < 15; ++i) {
    // Every number except colors is -1 (absent); in the wide form that is written as FFFF FFFF.
    int v = i == 13 ? colors : -1;
    put16(s, v & 0xFFFF);
    if (wide) put16(s, (v >> 16) & 0xFFFF);
  }
  return s;
}

TEST(Caps, TerminfoColours) {
  zvtest::TempDir dir("zvti");
  namespace fs = std::filesystem;
  auto write = [&](const std::string& sub, const std::string& name, const std::string& bytes) {
    fs::create_directories(dir.path() + "/" + sub);
    std::ofstream(dir.path() + "/" + sub + "/" + name, std::ios::binary) << bytes;
  };
  write("l", "lin16", TerminfoFile(8, false, 6, true));         // a pad byte before the numbers
  write("l", "lin-odd", TerminfoFile(16, false, 7));            // none
  // Stored under the folder named by the hex code of the first letter, 64 for 'd'. 5 + 29 = 34 is
  // even, so there is no pad byte.
  write("64", "direct", TerminfoFile(1 << 24, true, 5, true));  // the hex folder form
  // Cut to 30 bytes, which ends inside the booleans (12 + 6 = 18 bytes come before them). Reading
  // it must give nothing.
  write("s", "short", TerminfoFile(8, false).substr(0, 30));
  write("b", "bad", "not a description");
  // A directory that does not exist comes first, so lookup has to move on to the next one.
  const std::vector<std::string> dirs = {"/nonexistent", dir.path()};
  auto colors = [&](std::string_view term) -> std::optional<int> {
    auto info = ReadTerminfo(term, dirs);
    return info ? std::optional<int>(info->colors) : std::nullopt;
  };
  // value() throws if the entry failed to read, so bce is only asked of entries that read.
  auto bce = [&](std::string_view term) { return ReadTerminfo(term, dirs).value().bce; };
  EXPECT_EQ(colors("lin16"), 8);
  EXPECT_TRUE(bce("lin16"));
  EXPECT_EQ(colors("lin-odd"), 16);
  EXPECT_FALSE(bce("lin-odd"));
  EXPECT_EQ(colors("direct"), 1 << 24);
  EXPECT_TRUE(bce("direct"));
  EXPECT_EQ(colors("short"), std::nullopt);
  EXPECT_EQ(colors("bad"), std::nullopt);
  EXPECT_EQ(colors("missing"), std::nullopt);
  // A name with a path part must not reach files outside the named directories.
  EXPECT_EQ(colors("../l/lin16"), std::nullopt);
  EXPECT_EQ(colors(""), std::nullopt);
  // The system's own descriptions, where installed.
  auto system = TerminfoDirs();
  // The fallbacks equal the expected values, so these checks pass where the system lacks the
  // entry.
  auto xterm = ReadTerminfo("xterm-256color", system).value_or(Terminfo{256, true});
  EXPECT_EQ(xterm.colors, 256);
  EXPECT_TRUE(xterm.bce);
  EXPECT_EQ(ReadTerminfo("linux", system).value_or(Terminfo{8, true}).colors, 8);
}

// A terminal that cannot put the cursor anywhere cannot show a screen: the
// programs refuse it by name.
TEST(Caps, CursorAddressing) {
  // With no terminfo, "dumb" by name lacks cursor addressing, while any other or missing TERM is
  // taken to have it. With terminfo, its cup flag decides, even for "dumb".
  EXPECT_FALSE(DetectCaps("dumb", nullptr).cursor_address);
  EXPECT_TRUE(DetectCaps("xterm", nullptr).cursor_address);
  EXPECT_TRUE(DetectCaps(nullptr, nullptr).cursor_address);
  EXPECT_FALSE(DetectCaps("printer", nullptr, Terminfo{.colors = -1, .cup = false}).cursor_address);
  EXPECT_TRUE(DetectCaps("dumb", nullptr, Terminfo{.colors = -1, .cup = true}).cursor_address);
  auto system = TerminfoDirs();
  EXPECT_FALSE(ReadTerminfo("dumb", system).value_or(Terminfo{.cup = false}).cup);
  EXPECT_TRUE(ReadTerminfo("xterm-256color", system).value_or(Terminfo{}).cup);
  EXPECT_TRUE(ReadTerminfo("linux", system).value_or(Terminfo{}).cup);
  // The message names the TERM value; an empty string means the terminal is usable.
  EXPECT_EQ(UnusableTerminal(DetectCaps("dumb", nullptr), "dumb"),
            "This program needs a terminal that can position the cursor (TERM=dumb)");
  EXPECT_EQ(UnusableTerminal(DetectCaps("xterm", nullptr), "xterm"), "");
}

TEST(Caps, ParseColorDepth) {
  EXPECT_EQ(ParseColorDepth("truecolor"), ColorDepth::TrueColor);
  EXPECT_EQ(ParseColorDepth("24bit"), ColorDepth::TrueColor);
  EXPECT_EQ(ParseColorDepth("256"), ColorDepth::Palette256);
  EXPECT_EQ(ParseColorDepth("16"), ColorDepth::Palette16);
  // Only the three spellings map to a depth; "8" and an empty string give nullopt.
  EXPECT_EQ(ParseColorDepth("8"), std::nullopt);
  EXPECT_EQ(ParseColorDepth(""), std::nullopt);
}

}  // namespace
}  // namespace pc::terminal
