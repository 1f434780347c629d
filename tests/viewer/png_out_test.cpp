// --png: corpus files written as PNG pictures, decoded with libpng and checked
// pixel by pixel against the font and the VGA colours of each cell.
#include "viewer/png_out.h"

#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <fstream>

#include "pc/hostkit/display.h"
#include "pc/pixels/png_file.h"
#include "tests/support/corpus.h"
#include "tests/support/temp_dir.h"
#include "viewer/files.h"
#include "viewer/offscreen.h"

namespace viewer {
namespace {

struct Decoded {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

bool DecodePng(const std::string& path, Decoded& out) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
  png.format = PNG_FORMAT_RGB;
  out.width = static_cast<int>(png.width), out.height = static_cast<int>(png.height);
  out.rgb.resize(PNG_IMAGE_SIZE(png));
  return png_image_finish_read(&png, nullptr, out.rgb.data(), 0, nullptr) != 0;
}

// Every pixel of every cell: the font's bit says foreground or background
// (the ninth column repeats the eighth for C0h-DFh), in the VGA colour the
// attribute names; a blinking cell shows its glyph.
int WrongPixels(const Decoded& png, const Picture& picture, const pc::pixels::Font& font, int cw) {
  int wrong = 0;
  for (int row = 0; row < png.height / font.height; ++row)
    for (int col = 0; col < picture.cols; ++col) {
      uint16_t cell = picture.Cell(col, row);
      auto ch = static_cast<uint8_t>(cell), attr = static_cast<uint8_t>(cell >> 8);
      if (ch == 0 || ch == 0xFF) ch = ' ';
      pc::hostkit::Rgb fg = pc::hostkit::kVgaRgb[attr & 15];
      pc::hostkit::Rgb bg = pc::hostkit::kVgaRgb[picture.blink ? (attr >> 4) & 7 : attr >> 4];
      for (int y = 0; y < font.height; ++y)
        for (int x = 0; x < cw; ++x) {
          int fx = x < 8 ? x : (ch >= 0xC0 && ch <= 0xDF ? 7 : -1);
          bool on = fx >= 0 && font.Pixel(ch, fx, y);
          pc::hostkit::Rgb want = on ? fg : bg;
          const uint8_t* p =
              png.rgb.data() + ((row * font.height + y) * png.width + col * cw + x) * 3;
          wrong += p[0] != want.r || p[1] != want.g || p[2] != want.b;
        }
    }
  return wrong;
}

TEST(Png, CorpusFilesDecodeToTheirCellsInTheFont) {
  if (!std::filesystem::exists(pc::pixels::kDefaultFontPath)) GTEST_SKIP() << "no default font";
  pc::pixels::Font font;
  ASSERT_TRUE(pc::pixels::LoadFont(pc::pixels::kDefaultFontPath, font, nullptr));
  zvtest::TempDir dir("png");
  struct Case {
    const char* file;
    bool nine;
    int8_t blink_lock;
    int rows;    // the picture's rows
    bool blink;  // the picture's attribute bit 7 blinks
  };
  const Case cases[] = {
      {"ansi/ansilove__cl_-al05.ans", true, -1, 25, true},       // SAUCE, 80 x 25
      {"ansi/ansilove__bs-ansilove.ans", false, -1, 23, false},  // SAUCE's iCE flag
      {"ansi/ansilove__bs-ansilove.ans", true, 1, 23, true},     // --blink over it
      {"ansi/moebius__changelog.ans", true, -1, 0, true},        // a tall file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string path = (zvtest::kCorpus / c.file).string();
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    pc::pixels::PixelArgs args;
    args.png = dir.path() + "/out.png";
    args.nine_dots = c.nine;
    std::string errors;
    ASSERT_EQ(RunPng(path, args, c.blink_lock, errors), 0) << errors;
    Decoded png;
    ASSERT_TRUE(DecodePng(args.png, png));

    ScreenFile file;
    std::string error;
    ASSERT_TRUE(LoadScreenFile(path, file, error));
    OffscreenOptions options;
    options.blink_lock = c.blink_lock;
    Picture picture = DrawOffscreen(file.bytes, file.sauce, options);
    int rows = c.rows ? c.rows : UsedRows(picture);
    if (!c.rows) {
      EXPECT_GT(rows, 200);
    }
    EXPECT_EQ(picture.blink, c.blink);
    EXPECT_EQ(png.width, c.nine ? 720 : 640);
    EXPECT_EQ(png.height, rows * 16);
    EXPECT_EQ(WrongPixels(png, picture, font, c.nine ? 9 : 8), 0);
  }
}

// A picture taller than the viewer's scroll-back (5,000 rows and a screen)
// keeps every row.
TEST(Png, TallPictureKeepsEveryRow) {
  if (!std::filesystem::exists(pc::pixels::kDefaultFontPath)) GTEST_SKIP() << "no default font";
  zvtest::TempDir dir("pngtall");
  std::string tall;
  for (int i = 1; i <= 5100; ++i) tall += "row\r\n";
  const std::string path = dir.path() + "/tall.ans";
  std::ofstream(path, std::ios::binary) << tall;
  pc::pixels::PixelArgs args;
  args.font = pc::pixels::kDefaultFontPath;
  args.png = dir.path() + "/tall.png";
  std::string errors;
  ASSERT_EQ(RunPng(path, args, -1, errors), 0) << errors;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&png, args.png.c_str()));
  EXPECT_EQ(png.height, 5100u * 16);
  png_image_free(&png);
}

TEST(Png, UnusableFontFileOrPictureEndWithAMessage) {
  zvtest::TempDir dir("png");
  std::string sample = ZV_SOURCE_DIR "/samples/sunset.ans";
  struct Case {
    std::string font, file, out;
    int code;
    const char* message;
  };
  const Case cases[] = {
      {dir.path() + "/none.psf", sample, dir.path() + "/a.png", 2, "cannot open the font file"},
      {sample, sample, dir.path() + "/a.png", 2, "is not usable: it is not a PSF font"},
      {pc::pixels::kDefaultFontPath, dir.path() + "/none.ans", dir.path() + "/a.png", 1,
       "none.ans"},
      {pc::pixels::kDefaultFontPath, sample, dir.path() + "/no/such/dir/a.png", 1, "cannot write"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    if (c.code == 1 && !std::filesystem::exists(pc::pixels::kDefaultFontPath)) continue;
    pc::pixels::PixelArgs args;
    args.font = c.font;
    args.png = c.out;
    std::string errors;
    EXPECT_EQ(RunPng(c.file, args, -1, errors), c.code);
    EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
    EXPECT_FALSE(std::filesystem::exists(c.out));
  }
}

}  // namespace
}  // namespace viewer
