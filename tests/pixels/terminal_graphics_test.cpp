// The Sixel and kitty encoders, checked by reading their output back as a
// terminal would (tests/pixels/graphics_decoders.h) and comparing with the
// renderer's pixels.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "pc/pixels/kitty_graphics.h"
#include "pc/pixels/picture_update.h"
#include "pc/pixels/pixel_renderer.h"
#include "pc/pixels/png_file.h"
#include "pc/pixels/sixel.h"
#include "tests/pixels/font_maker.h"
#include "tests/pixels/graphics_decoders.h"

namespace pc::pixels {
namespace {

// A screen that uses every colour as foreground and background, line
// characters, blink and the cursor.
hostkit::ScreenImage Screen(int cols, int rows, uint32_t seed) {
  hostkit::ScreenImage s;
  s.cols = cols, s.rows = rows;
  s.cells.resize(static_cast<size_t>(cols) * rows);
  for (size_t i = 0; i < s.cells.size(); ++i) {
    seed = seed * 1103515245u + 12345u;
    const uint8_t ch = static_cast<uint8_t>(seed >> 16);
    const uint8_t attr = static_cast<uint8_t>((i * 17 + (seed >> 24)) & 0xFF);
    s.cells[i] = static_cast<uint16_t>(attr << 8 | ch);
  }
  s.border = 5;
  s.cursor_visible = true;
  s.cursor_col = 2, s.cursor_row = 1;
  return s;
}

class TerminalGraphicsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(DecodeFont(zvtest::MakePsf1(16), font_, nullptr)); }
  RgbImage Render(const hostkit::ScreenImage& s, int border = 0) {
    RgbImage img;
    RenderPixels(s, font_, {.border = border}, true, true, img);
    return img;
  }
  // Where the canvas holds a colour other than the picture's (in Sixel's
  // percentages), or "" when every pixel of the rectangle is right.
  static std::string Differs(zvtest::SixelCanvas& canvas, const RgbImage& img, PixelRect r) {
    for (int y = r.y; y < r.y + r.height; ++y)
      for (int x = r.x; x < r.x + r.width; ++x) {
        const uint8_t* p = img.At(x, y);
        const std::array<int, 3> want = {SixelPercent(p[0]), SixelPercent(p[1]),
                                         SixelPercent(p[2])};
        if (canvas.At(x, y) != want) return "pixel " + std::to_string(x) + "," + std::to_string(y);
      }
    return "";
  }
  static zvtest::SixelCanvas Canvas(const RgbImage& img) {
    zvtest::SixelCanvas c;
    c.width = img.width, c.height = img.height;
    c.px.assign(static_cast<size_t>(c.width) * c.height, {-1, -1, -1});
    return c;
  }
  Font font_;
};

TEST_F(TerminalGraphicsTest, SixelDecodesToTheRenderersPixels) {
  // 2 rows of 16 pixels plus a border of 3: 38 rows, the last band partial.
  for (int border : {0, 3}) {
    const RgbImage img = Render(Screen(10, 2, 7), border);
    std::string out;
    ASSERT_TRUE(EncodeSixel(img, WholeOf(img), out));
    zvtest::SixelCanvas canvas = Canvas(img);
    zvtest::SixelImage info;
    std::string why;
    ASSERT_TRUE(zvtest::DecodeSixel(out, canvas, 0, 0, info, why)) << why;
    EXPECT_EQ(Differs(canvas, img, WholeOf(img)), "");
    EXPECT_EQ(info.p2, 1);  // bits left clear keep the screen's pixels
    EXPECT_EQ(info.raster_w, img.width);
    EXPECT_EQ(info.raster_h, img.height);
    EXPECT_EQ(info.max_y, img.height);  // nothing drawn below the picture
    // One register per colour, each given once.
    std::set<uint32_t> colours;
    for (size_t i = 0; i < img.rgb.size(); i += 3)
      colours.insert(uint32_t{img.rgb[i]} << 16 | uint32_t{img.rgb[i + 1]} << 8 | img.rgb[i + 2]);
    EXPECT_EQ(info.registers_defined, static_cast<int>(colours.size()));
    EXPECT_LE(info.registers_defined, 16);
  }
}

TEST_F(TerminalGraphicsTest, UpdatesLayOnlyTheChangedCellsOverTheLastFrame) {
  struct Case {
    const char* name;
    void (*change)(hostkit::ScreenImage&);
  } cases[] = {
      {"one cell", [](hostkit::ScreenImage& s) { s.cells[13] ^= 0x4100; }},
      {"cursor moves", [](hostkit::ScreenImage& s) { s.cursor_col = 7, s.cursor_row = 0; }},
      {"last cell", [](hostkit::ScreenImage& s) { s.cells.back() = 0x1EDB; }},
      {"two far cells", [](hostkit::ScreenImage& s) { s.cells[0] = 0x4F41, s.cells[20] = 0x2F42; }},
  };
  const hostkit::ScreenImage before_screen = Screen(12, 3, 3);
  const RgbImage before = Render(before_screen);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hostkit::ScreenImage now_screen = before_screen;
    c.change(now_screen);
    const RgbImage now = Render(now_screen);
    // Terminal cells of 10 x 20 pixels, unlike the PC's 9 x 16.
    const PixelRect changed = ChangedRect(before, now);
    const PixelRect rect = AlignRect(changed, 10, 20, now.width, now.height);
    ASSERT_FALSE(changed.empty());
    EXPECT_EQ(rect.x % 10, 0);
    EXPECT_EQ(rect.y % 20, 0);
    EXPECT_LT(rect.width * rect.height, now.width * now.height);

    // Sixel: the update over the decoded last frame gives the new frame.
    std::string first, update;
    ASSERT_TRUE(EncodeSixel(before, WholeOf(before), first));
    ASSERT_TRUE(EncodeSixel(now, rect, update));
    zvtest::SixelCanvas canvas = Canvas(now);
    zvtest::SixelImage info;
    std::string why;
    ASSERT_TRUE(zvtest::DecodeSixel(first, canvas, 0, 0, info, why)) << why;
    ASSERT_TRUE(zvtest::DecodeSixel(update, canvas, rect.x, rect.y, info, why)) << why;
    EXPECT_EQ(Differs(canvas, now, WholeOf(now)), "");

    // Kitty: the same with an edit of the image, in every format.
    for (KittyFormat f : {KittyFormat::Rgb, KittyFormat::Rgba, KittyFormat::Png}) {
      std::string k;
      ASSERT_TRUE(KittyPlace(before, 7, f, k, EncodePng));
      ASSERT_TRUE(KittyUpdate(now, rect, 7, f, k, EncodePng));
      zvtest::KittyState st;
      ASSERT_TRUE(zvtest::ParseKitty(k, st, why)) << why;
      ASSERT_TRUE(st.images.count(7));
      EXPECT_EQ(st.images[7].width, now.width);
      EXPECT_EQ(st.images[7].rgb, now.rgb) << static_cast<int>(f);
      EXPECT_EQ(st.placements, 1);
    }
  }
}

TEST_F(TerminalGraphicsTest, KittySendsChunksOf4096AndDeletesItsImage) {
  // A whole 80 x 25 screen raw: far more than one chunk.
  const RgbImage img = Render(Screen(80, 25, 11), 4);
  for (KittyFormat f : {KittyFormat::Rgb, KittyFormat::Rgba, KittyFormat::Png}) {
    std::string out;
    ASSERT_TRUE(KittyPlace(img, 42, f, out, EncodePng));
    zvtest::KittyState st;
    std::string why;
    ASSERT_TRUE(zvtest::ParseKitty(out, st, why)) << why;
    EXPECT_EQ(st.images[42].rgb, img.rgb);
    EXPECT_GT(st.chunks, 1);
    EXPECT_EQ(st.longest_chunk, kKittyChunk);
    ASSERT_TRUE(zvtest::ParseKitty(KittyDelete(42), st, why)) << why;
    EXPECT_EQ(st.images.count(42), 0u);
  }
}

TEST(TerminalGraphics, Base64) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
      {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string_view("\xff\x00\x80", 3), "/wCA"}};
  for (auto [in, want] : cases) EXPECT_EQ(Base64(in), want) << in;
}

TEST(TerminalGraphics, SixelRefusesWhatItCannotSend) {
  RgbImage img;
  img.width = 300, img.height = 1;
  for (int x = 0; x < 300; ++x)
    img.rgb.insert(img.rgb.end(), {static_cast<uint8_t>(x), static_cast<uint8_t>(x >> 8), 0});
  std::string out;
  EXPECT_FALSE(EncodeSixel(img, WholeOf(img), out));  // 300 colours
  EXPECT_TRUE(EncodeSixel(img, {0, 0, 256, 1}, out));
  out.clear();
  EXPECT_FALSE(EncodeSixel(img, {10, 0, 300, 1}, out));  // past the right edge
  EXPECT_FALSE(EncodeSixel(img, {}, out));
  EXPECT_EQ(out, "");
}

TEST(TerminalGraphics, ChangedAlignedAndScaledRectangles) {
  RgbImage a;
  a.width = 20, a.height = 10;
  a.rgb.assign(20 * 10 * 3, 0);
  RgbImage b = a;
  EXPECT_TRUE(ChangedRect(a, b).empty());
  b.rgb[(3 * 20 + 5) * 3 + 1] = 9;   // (5,3)
  b.rgb[(6 * 20 + 12) * 3 + 2] = 9;  // (12,6)
  EXPECT_EQ(ChangedRect(a, b), (PixelRect{5, 3, 8, 4}));
  EXPECT_EQ(AlignRect({5, 3, 8, 4}, 4, 4, 20, 10), (PixelRect{4, 0, 12, 8}));
  EXPECT_EQ(AlignRect({17, 7, 3, 3}, 8, 8, 20, 10), (PixelRect{16, 0, 4, 10}));  // cut at the edge
  RgbImage small;
  small.width = 3, small.height = 1;
  small.rgb.assign(9, 0);
  EXPECT_EQ(ChangedRect(small, b), WholeOf(b));  // another size: all of it

  RgbImage scaled;
  ScalePixels(b, 3, scaled);
  ASSERT_EQ(scaled.width, 60);
  ASSERT_EQ(scaled.height, 30);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 60; ++x)
      ASSERT_EQ(std::memcmp(scaled.At(x, y), b.At(x / 3, y / 3), 3), 0) << x << "," << y;
}

}  // namespace
}  // namespace pc::pixels
