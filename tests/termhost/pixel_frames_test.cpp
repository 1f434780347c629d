// The graphics questions' answers, and the display in the terminal's pixels:
// each frame read back as a terminal would, laid over the last.
#include "pc/terminal/pixel_frames.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "pc/pixels/sixel.h"
#include "pc/terminal/graphics_probe.h"
#include "tests/pixels/font_maker.h"
#include "tests/pixels/graphics_decoders.h"

namespace pc::terminal {
namespace {

TEST(GraphicsProbe, TakesTheAnswersAndPassesKeysOn) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::string keys;
    GraphicsFindings found;
    PixelProtocol chosen;
  } cases[] = {
      {"tmux: DA1 without Sixel", {"\x1b[?1;2c"}, "", {.answered = true}, PixelProtocol::Off},
      {"xterm -ti vt340",
       {"\x1b[?1;1;0S\x1b[?1;0;1024S", "\x1b[6;17;8t", "\x1b[?63;1;2;4;6;9;15;22c"},
       "",
       {.answered = true, .sixel = true, .sixel_registers = 1024, .cell_w = 8, .cell_h = 17},
       PixelProtocol::Sixel},
      {"kitty, in pieces, keys around",
       {"a\x1b_Gi=31;O", "K\x1b", "\\\x1b[A\x1b[?62;", "c", "b"},
       "a\x1b[Ab",
       {.answered = true, .kitty = true},
       PixelProtocol::Kitty},
      {"a kitty error is no",
       {"\x1b_Gi=31;ENOTSUPPORTED\x1b\\\x1b[?62;4c"},
       "",
       {.answered = true, .sixel = true},
       PixelProtocol::Sixel},
      {"nothing answered, Alt-x typed", {"\x1bx"}, "\x1bx", {}, PixelProtocol::Off},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GraphicsProbe probe;
    std::string keys;
    for (const std::string& piece : c.pieces) probe.Feed(piece, keys);
    const GraphicsFindings& f = probe.findings();
    EXPECT_EQ(keys, c.keys);
    EXPECT_EQ(f.answered, c.found.answered);
    EXPECT_EQ(f.sixel, c.found.sixel);
    EXPECT_EQ(f.kitty, c.found.kitty);
    EXPECT_EQ(f.sixel_registers, c.found.sixel_registers);
    EXPECT_EQ(f.cell_w, c.found.cell_w);
    EXPECT_EQ(f.cell_h, c.found.cell_h);
    EXPECT_EQ(ChooseProtocol(PixelProtocol::Auto, f), c.chosen);
    EXPECT_EQ(ChooseProtocol(PixelProtocol::Sixel, f), PixelProtocol::Sixel);
  }
  // The questions end with DA1, the answer every terminal gives.
  EXPECT_TRUE(GraphicsQuestions().ends_with("\x1b[c"));
}

// The terminal's cell (row, column from 1) of each image in `out`, and the
// images, split.
std::vector<std::pair<std::pair<int, int>, std::string>> Images(const std::string& out) {
  std::vector<std::pair<std::pair<int, int>, std::string>> images;
  for (size_t at = out.find("\x1bP"); at != std::string::npos; at = out.find("\x1bP", at + 1)) {
    const size_t cup = out.rfind("\x1b[", at);
    int row = 0, col = 0;
    if (cup == std::string::npos || std::sscanf(out.c_str() + cup, "\x1b[%d;%dH", &row, &col) != 2)
      continue;
    images.push_back({{row, col}, out.substr(at, out.find("\x1b\\", at) + 2 - at)});
  }
  return images;
}

TEST(PixelFrames, SixelFramesAtTheFittingScaleOnlyTheChangedCells) {
  pixels::Font font;
  ASSERT_TRUE(pixels::DecodeFont(zvtest::MakePsf1(16), font, nullptr));
  PixelFrames frames(font, {.protocol = PixelProtocol::Sixel});
  // 200 x 60 cells of 8 x 16: 1600 x 944 pixels of room, 720 x 400 fits twice.
  frames.SetTerminalSize(200, 60, 8, 16);
  hostkit::ScreenImage screen;
  screen.cells.assign(80 * 25, 0x1F41);
  std::string out;
  ASSERT_TRUE(frames.Render(screen, true, true, out));
  EXPECT_EQ(frames.scale(), 2);
  auto images = Images(out);
  ASSERT_EQ(images.size(), 1u);
  // Centred on whole cells: (1600 - 1440) / 2 / 8 = 10 columns, (944 - 800) / 2 / 16 = 4 rows.
  EXPECT_EQ(images[0].first, std::make_pair(5, 11));
  zvtest::SixelCanvas canvas;
  canvas.width = 1440, canvas.height = 800;
  canvas.px.assign(1440 * 800, {-1, -1, -1});
  zvtest::SixelImage info;
  std::string why;
  ASSERT_TRUE(zvtest::DecodeSixel(images[0].second, canvas, 0, 0, info, why)) << why;
  EXPECT_EQ(info.raster_w, 1440);

  // Nothing changed: nothing sent. One cell changed: its 18 x 32 pixels,
  // widened to cells of 8 x 16, at their cell.
  out.clear();
  EXPECT_FALSE(frames.Render(screen, true, true, out));
  EXPECT_EQ(out, "");
  screen.cells[2 * 80 + 3] = 0x4E42;
  ASSERT_TRUE(frames.Render(screen, true, true, out));
  images = Images(out);
  ASSERT_EQ(images.size(), 1u);
  // Pixel x 54 -> cell column 6 (from 0: 48), y 64 -> row 4.
  EXPECT_EQ(images[0].first, std::make_pair(5 + 4, 11 + 6));
  ASSERT_TRUE(zvtest::DecodeSixel(images[0].second, canvas, 48, 64, info, why)) << why;
  EXPECT_EQ(info.raster_w, 24);  // 48..72 holds 54..72
  EXPECT_EQ(info.raster_h, 32);

  // The whole canvas is the new frame.
  pixels::RgbImage want, want2;
  pixels::RenderPixels(screen, font, {}, true, true, want);
  pixels::ScalePixels(want, 2, want2);
  for (int y = 0; y < 800; y += 7)
    for (int x = 0; x < 1440; x += 5) {
      const uint8_t* p = want2.At(x, y);
      ASSERT_EQ(canvas.At(x, y),
                (std::array<int, 3>{pixels::SixelPercent(p[0]), pixels::SixelPercent(p[1]),
                                    pixels::SixelPercent(p[2])}))
          << x << "," << y;
    }
  // The mouse: terminal cell (11 + 1, 5 + 2) is pixel (12, 40) of the picture: PC cell (1, 2).
  EXPECT_EQ(frames.ToScreen(12, 7), std::make_pair(1, 2));
  EXPECT_EQ(frames.ToScreen(1, 1), std::make_pair(1, 1));
  EXPECT_EQ(frames.ToScreen(200, 60), std::make_pair(80, 25));
}

// A frame's one image decoded onto a canvas of the view's size, compared with
// `want` from (x0, y0): the view shows that part of the picture.
void ExpectView(const std::string& out, const pixels::RgbImage& want, int x0, int y0, int vw,
                int vh) {
  auto images = Images(out);
  ASSERT_EQ(images.size(), 1u);
  zvtest::SixelCanvas canvas;
  canvas.width = vw, canvas.height = vh;
  canvas.px.assign(static_cast<size_t>(vw) * static_cast<size_t>(vh), {-1, -1, -1});
  zvtest::SixelImage info;
  std::string why;
  ASSERT_TRUE(zvtest::DecodeSixel(images[0].second, canvas, 0, 0, info, why)) << why;
  ASSERT_EQ(info.raster_w, vw);
  ASSERT_EQ(info.raster_h, vh);
  for (int y = 0; y < vh; y += 3)
    for (int x = 0; x < vw; x += 3) {
      const uint8_t* p = want.At(x0 + x, y0 + y);
      ASSERT_EQ(canvas.At(x, y),
                (std::array<int, 3>{pixels::SixelPercent(p[0]), pixels::SixelPercent(p[1]),
                                    pixels::SixelPercent(p[2])}))
          << x << "," << y;
    }
}

TEST(PixelFrames, APictureLargerThanTheTerminalFollowsTheChangesAndTheCursor) {
  pixels::Font font;
  ASSERT_TRUE(pixels::DecodeFont(zvtest::MakePsf1(16), font, nullptr));
  // Scale 2 given, at 4:3: 1440 x 1080 pixels; 100 x 30 cells of 8 x 16 show
  // 800 x 464 of them (the last row stays free).
  PixelFrames frames(font, {.protocol = PixelProtocol::Sixel, .aspect = true, .scale = 2});
  frames.SetTerminalSize(100, 30, 8, 16);
  hostkit::ScreenImage screen;
  screen.cells.resize(80 * 25);
  for (size_t i = 0; i < screen.cells.size(); ++i)
    screen.cells[i] = static_cast<uint16_t>(((i * 7) % 0x7F) << 8 | ('A' + i % 26));
  screen.blink_enabled = true;
  screen.cells[60] = 0x9E58;  // a blinking X in the top row
  auto picture = [&] {
    pixels::RgbImage plain, tall, big;
    pixels::RenderPixels(screen, font, {}, true, true, plain);
    pixels::ResampleRows(plain, 540, tall);
    pixels::ScalePixels(tall, 2, big);
    return big;
  };
  std::string out;
  // The first frame changes every row: their bottom part, from the left.
  ASSERT_TRUE(frames.Render(screen, true, true, out));
  EXPECT_EQ(frames.scale(), 2);
  ExpectView(out, picture(), 0, 1080 - 464, 800, 464);
  EXPECT_EQ(frames.ToScreen(1, 1), std::make_pair(1, 15));  // y 8 + 616 of 1080
  EXPECT_EQ(frames.ToScreen(100, 29), std::make_pair(45, 25));

  // A change at the top right: the window goes there.
  screen.cells[79] = 0x4E42;
  out.clear();
  ASSERT_TRUE(frames.Render(screen, true, true, out));
  ExpectView(out, picture(), 1440 - 800, 0, 800, 464);
  EXPECT_EQ(frames.ToScreen(1, 1), std::make_pair(36, 1));

  // Nothing changed: nothing sent. The other blink phase is no change: the
  // window stays. Then the cursor at the bottom left, which wins.
  out.clear();
  EXPECT_FALSE(frames.Render(screen, true, true, out));
  ASSERT_TRUE(frames.Render(screen, false, true, out));
  EXPECT_EQ(frames.ToScreen(1, 1), std::make_pair(36, 1));
  screen.cursor_visible = true, screen.cursor_row = 24, screen.cursor_col = 0;
  out.clear();
  ASSERT_TRUE(frames.Render(screen, false, true, out));
  EXPECT_EQ(frames.ToScreen(1, 29), std::make_pair(1, 25));
  EXPECT_EQ(frames.ToScreen(1, 1), std::make_pair(1, 15));
}

}  // namespace
}  // namespace pc::terminal
