#include "pc/pixels/truetype_font.h"

#include <ft2build.h>
#include <gtest/gtest.h>
#include FT_FREETYPE_H

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "pc/cp437.h"

namespace pc::pixels {
namespace {

// Installed by scripts/deps.sh: these tests run wherever the suite runs.
constexpr const char* kEga9Path = "/usr/share/fonts/pc/Px_IBM_EGA9.ttf";
constexpr const char* kVga2xPath = "/usr/share/fonts/pc/Px_IBM_VGA8-2x.ttf";
constexpr const char* kNarrowPath = "/usr/share/fonts/pc/Px_ATI_SmallW_6x8.ttf";

std::vector<uint8_t> FileBytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The font file's own pixels, read from its outlines in font units through
// FreeType: a pixel is set when its centre lies inside the outline (non-zero
// winding over the straight edges a pixel font is made of). Independent of
// FreeType's rasteriser and of the loader's placing of the bitmaps.
struct OutlineOracle {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  int unit = 0, width = 0, height = 0;

  explicit OutlineOracle(const char* path) {
    if (FT_Init_FreeType(&lib) != 0 || FT_New_Face(lib, path, 0, &face) != 0) return;
    width = face->max_advance_width % 9 == 0 ? 9 : 8;
    unit = static_cast<int>(face->max_advance_width) / width;
    height = (face->ascender - face->descender) / unit;
  }
  ~OutlineOracle() {
    if (face) FT_Done_Face(face);
    if (lib) FT_Done_FreeType(lib);
  }
  bool ok() const { return face != nullptr; }

  // Rows of the glyph of cell character c, one bool a pixel.
  std::vector<std::vector<bool>> Glyph(int c) const {
    std::vector<std::vector<bool>> rows(height, std::vector<bool>(width, false));
    const FT_UInt index = FT_Get_Char_Index(face, pc::kCp437Glyph[c]);
    if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE) != 0) return rows;
    const FT_Outline& o = face->glyph->outline;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        // The centre in font units (y up from the baseline).
        const double cx = (x + 0.5) * unit, cy = face->ascender - (y + 0.5) * unit;
        int winding = 0, start = 0;
        for (int k = 0; k < o.n_contours; ++k) {
          const int end = o.contours[k];
          for (int i = start; i <= end; ++i) {
            const FT_Vector p = o.points[i], q = o.points[i == end ? start : i + 1];
            const double ax = static_cast<double>(p.x), ay = static_cast<double>(p.y),
                         bx = static_cast<double>(q.x), by = static_cast<double>(q.y);
            if ((ay <= cy) == (by <= cy)) continue;  // the ray to the right misses
            if (ax + (cy - ay) * (bx - ax) / (by - ay) > cx) winding += by > ay ? 1 : -1;
          }
          start = end + 1;
        }
        rows[y][x] = winding != 0;
      }
    return rows;
  }
};

// Every code of the default font (the VGA's ROM font from fonts-pc, as the
// suite's machines have it) against the font file's own pixels.
TEST(TrueTypeFont, DefaultFontIsTheVgaRomFontPixelForPixel) {
  ASSERT_TRUE(std::filesystem::exists(kVgaFontPath))
      << kVgaFontPath << " is missing: scripts/deps.sh installs fonts-pc";
  Font font;
  std::string error;
  ASSERT_TRUE(LoadFont("", font, &error)) << error;
  const OutlineOracle oracle(kVgaFontPath);
  ASSERT_TRUE(oracle.ok());
  ASSERT_EQ(font.width, 8);
  ASSERT_EQ(font.height, 16);
  int inked = 0;
  for (int c = 0; c < 256; ++c) {
    const auto want = oracle.Glyph(c);
    for (int y = 0; y < font.height; ++y)
      for (int x = 0; x < font.width; ++x) {
        ASSERT_EQ(font.Pixel(static_cast<uint8_t>(c), x, y), want[y][x])
            << "code " << c << " at " << x << "," << y;
        inked += want[y][x] ? 1 : 0;
      }
  }
  EXPECT_GT(inked, 256 * 16);  // the oracle saw the glyphs, not blanks
  // The VGA's own shapes: a zero with a dot, not the console font's slash,
  // and the broken bar.
  const auto zero = oracle.Glyph('0'), bar = oracle.Glyph('|');
  EXPECT_TRUE(zero[6][3] && zero[7][3] && !zero[5][4] && !zero[8][2]);
  EXPECT_TRUE(bar[5][3] && !bar[6][3] && bar[7][3]);
}

TEST(TrueTypeFont, NineDotFontAtItsOwnSize) {
  Font font;
  std::string error;
  ASSERT_TRUE(DecodeFont(FileBytes(kEga9Path), font, &error)) << error;
  EXPECT_EQ(font.width, 9);
  EXPECT_EQ(font.height, 14);
  EXPECT_EQ(font.row_bytes, 2);
  const OutlineOracle oracle(kEga9Path);
  for (int c : {0x41, 0xB3, 0xC4, 0xDB, 0x01})
    for (int y = 0; y < font.height; ++y)
      for (int x = 0; x < font.width; ++x)
        ASSERT_EQ(font.Pixel(static_cast<uint8_t>(c), x, y), oracle.Glyph(c)[y][x])
            << "code " << c << " at " << x << "," << y;
}

TEST(TrueTypeFont, RefusesWhatIsNoPixelFontOfTextMode) {
  std::vector<uint8_t> cut = FileBytes(kEga9Path);
  cut.resize(64);
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    const char* why;
  };
  const Case cases[] = {
      {"twice as wide", FileBytes(kVga2xPath), "not a pixel font"},
      {"six dots wide", FileBytes(kNarrowPath), "not a pixel font"},
      {"cut short", cut, "FreeType"},
      {"just the signature", {0, 1, 0, 0}, "FreeType"},
  };
  for (const Case& c : cases) {
    Font font;
    std::string error;
    ASSERT_TRUE(LooksLikeTrueType(c.data)) << c.name;
    EXPECT_FALSE(DecodeFont(c.data, font, &error)) << c.name;
    EXPECT_NE(error.find(c.why), std::string::npos) << c.name << ": " << error;
  }
}

}  // namespace
}  // namespace pc::pixels
