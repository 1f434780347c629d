#include "pc/pixels/pixel_renderer.h"

#include <gtest/gtest.h>

#include "tests/pixels/font_maker.h"

namespace pc::pixels {
namespace {

using zvtest::PatternRow;

struct Rgb3 {
  uint8_t r, g, b;
  bool operator==(const Rgb3&) const = default;
};
std::ostream& operator<<(std::ostream& os, Rgb3 c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02X%02X%02X", c.r, c.g, c.b);
  return os << buf;
}
Rgb3 Hex(uint32_t v) {
  return {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}
Rgb3 PixelAt(const RgbImage& img, int x, int y) {
  const uint8_t* p = img.At(x, y);
  return {p[0], p[1], p[2]};
}

// The VGA's text colours by number, as its default DAC holds them.
const uint32_t kVga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                           0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                           0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

class PixelRendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(DecodeFont(zvtest::MakePsf1(16), font_, nullptr));
    screen_.cols = 4, screen_.rows = 2;
    screen_.cells.assign(8, 0x0720);
  }
  void Set(int col, int row, uint8_t ch, uint8_t attr) {
    screen_.cells[row * screen_.cols + col] = static_cast<uint16_t>(attr << 8 | ch);
  }
  RgbImage Render(PixelOptions options = {}, bool blink_on = true, bool cursor_on = true) {
    RgbImage img;
    RenderPixels(screen_, font_, options, blink_on, cursor_on, img);
    return img;
  }
  // Pixel x of row y of the cell, in the picture drawn with cells cw wide.
  static Rgb3 CellPixel(const RgbImage& img, int col, int row, int x, int y, int cw = 9) {
    return PixelAt(img, col * cw + x, row * 16 + y);
  }
  Font font_;
  hostkit::ScreenImage screen_;
};

TEST_F(PixelRendererTest, GlyphRowsNinthColumnAndSize) {
  Set(0, 0, 'A', 0x1E);   // yellow on blue
  Set(1, 0, 0xC4, 0x1E);  // a line-drawing character
  Set(2, 0, 0x41, 0x1E);
  RgbImage img = Render();
  ASSERT_EQ(img.width, 36);
  ASSERT_EQ(img.height, 32);
  const Rgb3 fg = Hex(0xFFFF55), bg = Hex(0x0000AA);
  for (int y = 0; y < 16; ++y) {
    uint8_t bits = PatternRow('A', y);
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(CellPixel(img, 0, 0, x, y), (bits >> (7 - x)) & 1 ? fg : bg) << x << "," << y;
    // The ninth column: C4h repeats its eighth, 41h shows the background.
    uint8_t line = PatternRow(0xC4, y);
    EXPECT_EQ(CellPixel(img, 1, 0, 8, y), line & 1 ? fg : bg) << y;
    EXPECT_EQ(CellPixel(img, 1, 0, 7, y), line & 1 ? fg : bg) << y;
    EXPECT_EQ(CellPixel(img, 2, 0, 8, y), bg) << y;
  }
  // Eight-pixel cells: no ninth column at all.
  RgbImage narrow = Render({.nine_dots = false});
  ASSERT_EQ(narrow.width, 32);
  for (int y = 0; y < 16; ++y) {
    uint8_t line = PatternRow(0xC4, y);
    EXPECT_EQ(CellPixel(narrow, 1, 0, 0, y, 8), line & 0x80 ? fg : bg) << y;
  }
}

TEST_F(PixelRendererTest, PaletteBlinkAndBrightBackgrounds) {
  screen_.cols = 16, screen_.rows = 3;
  screen_.cells.assign(48, 0);
  for (int i = 0; i < 16; ++i) {
    Set(i, 0, 0xDB, static_cast<uint8_t>(i));         // full block: the foreground everywhere
    Set(i, 1, ' ', static_cast<uint8_t>(i << 4));     // space: the background
    Set(i, 2, 0xDB, static_cast<uint8_t>(0x80 | 4));  // blinking red on black
  }
  // The test font's 0xDB is a pattern; fill it to make a full block.
  std::fill_n(font_.bits.begin() + 0xDB * 16, 16, 0xFF);
  std::fill_n(font_.bits.begin() + ' ' * 16, 16, 0x00);

  RgbImage on = Render({}, true), off = Render({}, false);
  for (int i = 0; i < 16; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(CellPixel(on, i, 0, 3, 5), Hex(kVga[i]));
    // Attribute bit 7 blinks: backgrounds are the dark eight.
    EXPECT_EQ(CellPixel(on, i, 1, 3, 5), Hex(kVga[i & 7]));
    EXPECT_EQ(CellPixel(on, i, 2, 3, 5), Hex(kVga[4]));
    EXPECT_EQ(CellPixel(off, i, 2, 3, 5), Hex(kVga[0]));
  }
  screen_.blink_enabled = false;  // bit 7 brightens the background; nothing blinks
  RgbImage bright = Render({}, false);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(CellPixel(bright, i, 1, 0, 0), Hex(kVga[i])) << i;
    EXPECT_EQ(CellPixel(bright, i, 2, 0, 0), Hex(kVga[4])) << i;
  }
}

TEST_F(PixelRendererTest, CursorLinesFromTheControllerRegisters) {
  Set(1, 1, ' ', 0x1A);  // bright green on blue: the cursor is drawn in green
  std::fill_n(font_.bits.begin() + ' ' * 16, 16, 0x00);
  screen_.cursor_visible = true;
  screen_.cursor_col = 1, screen_.cursor_row = 1;
  struct Case {
    uint8_t start, end, lines;
    bool cursor_on;
    int first, last;  // -1: no cursor
  };
  const Case cases[] = {
      {6, 7, 8, true, 13, 14},     // the BIOS's underline is the VGA's 0Dh-0Eh
      {0, 7, 8, true, 0, 15},      // block
      {4, 7, 8, true, 8, 15},      // lower half
      {11, 12, 14, true, 13, 14},  // the monochrome underline
      {13, 14, 16, true, 13, 14},  // lines of the 16-line cell taken as they are
      {6, 7, 8, false, -1, -1},    // the off phase of the cursor blink
      {7, 6, 8, true, -1, -1},     // start below end: no cursor
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int{c.start} << "-" << int{c.end} << "/" << int{c.lines});
    screen_.cursor_start = c.start, screen_.cursor_end = c.end, screen_.cursor_lines = c.lines;
    RgbImage img = Render({}, true, c.cursor_on);
    for (int y = 0; y < 16; ++y) {
      Rgb3 want = y >= c.first && y <= c.last ? Hex(0x55FF55) : Hex(0x0000AA);
      for (int x : {0, 4, 8}) EXPECT_EQ(CellPixel(img, 1, 1, x, y), want) << x << "," << y;
    }
    EXPECT_EQ(CellPixel(img, 0, 1, 0, 15), Hex(0)) << "no cursor in the other cells";
  }
  screen_.cursor_visible = false;
  screen_.cursor_start = 0, screen_.cursor_end = 7;
  EXPECT_EQ(CellPixel(Render(), 1, 1, 0, 0), Hex(0x0000AA));
}

TEST_F(PixelRendererTest, BorderSurroundsThePicture) {
  screen_.border = 1;
  Set(0, 0, 0xDB, 0x0C);
  std::fill_n(font_.bits.begin() + 0xDB * 16, 16, 0xFF);
  RgbImage img = Render({.border = 5});
  ASSERT_EQ(img.width, 36 + 10);
  ASSERT_EQ(img.height, 32 + 10);
  for (auto [x, y] : {std::pair{0, 0}, {4, 4}, {45, 41}, {41, 20}, {4, 20}, {20, 37}})
    EXPECT_EQ(PixelAt(img, x, y), Hex(0x0000AA)) << x << "," << y;
  EXPECT_EQ(PixelAt(img, 5, 5), Hex(0xFF5555));
  EXPECT_EQ(PixelAt(img, 40, 36), Hex(0));
}

// The palette picture is the RGB picture, entry for pixel: every cell kind
// (glyph rows, the ninth column, blink phases, the cursor, the border), in
// 8- and 9-pixel cells and in fonts wider than one byte.
TEST_F(PixelRendererTest, IndexedPixelsAreTheRgbPixels) {
  screen_.cols = 16, screen_.rows = 3;
  screen_.cells.assign(48, 0);
  for (int i = 0; i < 48; ++i)
    screen_.cells[static_cast<size_t>(i)] =
        static_cast<uint16_t>((i * 37 + 5) % 256 << 8 | (i % 3 ? 0xC0 + i : 0x41 + i));
  screen_.border = 9;
  screen_.cursor_visible = true;
  screen_.cursor_col = 3, screen_.cursor_row = 1;
  screen_.cursor_start = 13, screen_.cursor_end = 14;
  Font wide;
  ASSERT_TRUE(DecodeFont(zvtest::MakePsf2(12, 20, 256), wide, nullptr));
  struct Case {
    const Font* font;
    PixelOptions options;
    bool blink_on, cursor_on, blink_enabled;
  };
  const Case cases[] = {{&font_, {}, true, true, true},
                        {&font_, {.nine_dots = false, .border = 3}, false, true, true},
                        {&font_, {}, false, false, false},
                        {&wide, {.border = 2}, true, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.font->width) + " px, border " + std::to_string(c.options.border));
    screen_.blink_enabled = c.blink_enabled;
    RgbImage rgb;
    IndexedImage indexed;
    RenderPixels(screen_, *c.font, c.options, c.blink_on, c.cursor_on, rgb);
    RenderIndexed(screen_, *c.font, c.options, c.blink_on, c.cursor_on, indexed);
    ASSERT_EQ(indexed.width, rgb.width);
    ASSERT_EQ(indexed.height, rgb.height);
    ASSERT_EQ(indexed.pixels.size(), static_cast<size_t>(rgb.width) * rgb.height);
    int wrong = 0;
    for (int y = 0; y < rgb.height; ++y)
      for (int x = 0; x < rgb.width; ++x) {
        const hostkit::Rgb px = indexed.palette.at(indexed.Row(y)[x]);
        wrong += !(Rgb3{px.r, px.g, px.b} == PixelAt(rgb, x, y));
      }
    EXPECT_EQ(wrong, 0);
    IndexedImage tall;
    ResampleRows(indexed, rgb.height * 4 / 3, tall);
    RgbImage tall_rgb;
    ResampleRows(rgb, rgb.height * 4 / 3, tall_rgb);
    ASSERT_EQ(tall.height, tall_rgb.height);
    for (int y = 0; y < tall.height; ++y)
      wrong += !(Rgb3{tall.palette[tall.Row(y)[5]].r, tall.palette[tall.Row(y)[5]].g,
                      tall.palette[tall.Row(y)[5]].b} == PixelAt(tall_rgb, 5, y));
    EXPECT_EQ(wrong, 0);
  }
}

// Rows taken whole from the nearest source row: 400 rows to 540 repeat
// about every third row, and a glyph keeps its sharp edges.
TEST(ResampleRows, NearestRowsWholeAtAnyHeight) {
  RgbImage in;
  in.width = 2;
  in.height = 4;
  for (int y = 0; y < 4; ++y)
    for (int i = 0; i < 6; ++i) in.rgb.push_back(static_cast<uint8_t>(10 * y));
  struct Case {
    int height;
    std::vector<int> rows;  // the source row of each row
  } cases[] = {{4, {0, 1, 2, 3}}, {6, {0, 1, 1, 2, 3, 3}}, {2, {1, 3}}, {5, {0, 1, 2, 2, 3}}};
  for (const Case& c : cases) {
    RgbImage out;
    ResampleRows(in, c.height, out);
    ASSERT_EQ(out.width, 2);
    ASSERT_EQ(out.height, c.height);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < 2; ++x)
        EXPECT_EQ(out.At(x, y)[1], 10 * c.rows[static_cast<size_t>(y)]) << c.height << " " << y;
  }
}

}  // namespace
}  // namespace pc::pixels
