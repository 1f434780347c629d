// The renderer's output fed to a real terminal emulator (libvterm): every cell's
// glyph and colours must arrive as drawn, for all 256 characters with all 256
// attributes, after a full draw and after partial updates, in 256-colour mode
// (palette indices compared) and in truecolor mode (RGB compared), in both
// blink phases and with bright backgrounds.
#include <gtest/gtest.h>

#include <string>

#include "pc/cp437.h"
#include "pc/terminal/frame_renderer.h"
#include "pc/terminal/term_caps.h"
#include "tests/termhost/vterm_screen.h"

namespace pc::terminal {
namespace {

using testing::VtermScreen;

bool ColourIs(const VTermColor& c, int pc_colour, ColorDepth depth) {
  if (depth == ColorDepth::Palette256)
    return VTERM_COLOR_IS_INDEXED(&c) && c.indexed.idx == kVgaTo256[pc_colour];
  const Rgb& want = kVgaRgb[pc_colour];
  return VTERM_COLOR_IS_RGB(&c) && c.rgb.red == want.r && c.rgb.green == want.g &&
         c.rgb.blue == want.b;
}

std::string ColourText(const VTermColor& c) {
  char buf[48];
  if (VTERM_COLOR_IS_INDEXED(&c))
    std::snprintf(buf, sizeof buf, "index %d", c.indexed.idx);
  else if (VTERM_COLOR_IS_RGB(&c))
    std::snprintf(buf, sizeof buf, "rgb %02X%02X%02X", c.rgb.red, c.rgb.green, c.rgb.blue);
  else
    std::snprintf(buf, sizeof buf, "type %d", c.type);
  return buf;
}

// What a PC shows for a cell, worked out here independently of the renderer.
struct Expected {
  char32_t glyph;
  int fg, bg;
};
Expected ExpectedLook(uint16_t cell, bool blink_enabled, bool blink_on) {
  int ch = cell & 0xFF, attr = cell >> 8;
  Expected e{kCp437Glyph[ch], attr & 15, blink_enabled ? (attr >> 4) & 7 : attr >> 4};
  if (ch == 0 || ch == 255) e.glyph = U' ';
  if (blink_enabled && (attr & 0x80) && !blink_on) e.glyph = U' ';
  return e;
}

class VtermRender : public ::testing::TestWithParam<ColorDepth> {
 protected:
  // The picture: 256 columns (every character) by 256 rows (every attribute).
  static constexpr int kCols = 256, kRows = 256;
  // The terminal: a border of 3 columns left, 2 right, 2 rows above, 2 below.
  static constexpr int kTermCols = kCols + 5, kTermRows = kRows + 4;

  VtermRender() : vt_(kTermCols, kTermRows), renderer_(TermCaps{GetParam(), true}) {
    renderer_.SetTerminalSize(kTermCols, kTermRows);
    image_.cols = kCols;
    image_.rows = kRows;
    image_.cells.resize(kCols * kRows);
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c)
        image_.cells[r * kCols + c] = static_cast<uint16_t>(r << 8 | c);
    image_.border = 4;
    image_.cursor_visible = true;
    image_.cursor_col = 5;
    image_.cursor_row = 7;
    image_.cursor_shape = CursorShape::Block;
  }

  std::string Draw(bool blink_on) {
    std::string out;
    renderer_.Render(image_, blink_on, out);
    vt_.Write(out);
    return out;
  }

  // Compares every cell of the terminal with the picture and the border.
  int Mismatches(bool blink_on) {
    int bad = 0;
    const ColorDepth depth = GetParam();
    const int left = renderer_.left(), top = renderer_.top();
    for (int y = 0; y < vt_.rows(); ++y) {
      for (int x = 0; x < vt_.cols(); ++x) {
        VTermScreenCell cell = vt_.Cell(x, y);
        int c = x - left, r = y - top;
        bool inside = c >= 0 && c < image_.cols && r >= 0 && r < image_.rows;
        Expected e{U' ', -1, image_.border};
        if (inside)
          e = ExpectedLook(image_.cells[r * image_.cols + c], image_.blink_enabled, blink_on);
        char32_t glyph = cell.chars[0] == 0 ? U' ' : cell.chars[0];
        bool ok = glyph == e.glyph && cell.chars[1] == 0 && cell.width == 1 &&
                  ColourIs(cell.bg, e.bg, depth) && (e.fg < 0 || ColourIs(cell.fg, e.fg, depth)) &&
                  !cell.attrs.bold && !cell.attrs.blink && !cell.attrs.reverse &&
                  !cell.attrs.underline && !cell.attrs.italic;
        if (!ok && ++bad <= 10) {
          ADD_FAILURE() << "terminal cell (" << x << "," << y << ")"
                        << (inside ? " picture cell (" + std::to_string(c) + "," +
                                         std::to_string(r) + ")"
                                   : std::string(" border"))
                        << ": glyph U+" << std::hex << static_cast<uint32_t>(glyph) << " want U+"
                        << static_cast<uint32_t>(e.glyph) << std::dec << ", fg "
                        << ColourText(cell.fg) << " want " << e.fg << ", bg " << ColourText(cell.bg)
                        << " want " << e.bg;
        }
      }
    }
    return bad;
  }

  void ExpectCursor() {
    EXPECT_TRUE(vt_.cursor_visible());
    EXPECT_EQ(vt_.CursorCol(), renderer_.left() + image_.cursor_col);
    EXPECT_EQ(vt_.CursorRow(), renderer_.top() + image_.cursor_row);
    EXPECT_EQ(vt_.cursor_shape(), image_.cursor_shape == CursorShape::Block
                                      ? VTERM_PROP_CURSORSHAPE_BLOCK
                                      : VTERM_PROP_CURSORSHAPE_UNDERLINE);
  }

  VtermScreen vt_;
  FrameRenderer renderer_;
  ScreenImage image_;
};

TEST_P(VtermRender, FullDrawOfEveryCharacterAndAttribute) {
  Draw(true);
  EXPECT_EQ(renderer_.left(), 2);
  EXPECT_EQ(renderer_.top(), 2);
  EXPECT_EQ(Mismatches(true), 0);
  ExpectCursor();
}

TEST_P(VtermRender, PartialUpdates) {
  // The terminal starts with something else on it, to show that only the
  // changes are drawn over the first frame.
  std::string full = Draw(true);
  for (int i = 0; i < kCols * kRows; i += 7)
    image_.cells[i] = static_cast<uint16_t>(image_.cells[i] ^ 0x5A33);
  std::string partial = Draw(true);
  EXPECT_LT(partial.size(), full.size());
  EXPECT_EQ(Mismatches(true), 0);

  // A few changed cells cost a few bytes.
  for (int i = 0; i < 10; ++i) image_.cells[kCols * 40 + 100 + i] = 0x1E41;
  std::string few = Draw(true);
  EXPECT_LT(few.size(), 120u) << few.size();
  EXPECT_EQ(Mismatches(true), 0);

  // A second pass over other cells, the cursor moved, a new shape.
  for (int i = 3; i < kCols * kRows; i += 11)
    image_.cells[i] = static_cast<uint16_t>(image_.cells[i] + 0x0101);
  image_.cursor_col = 200;
  image_.cursor_row = 100;
  image_.cursor_shape = CursorShape::Underline;
  Draw(true);
  EXPECT_EQ(Mismatches(true), 0);
  ExpectCursor();

  // Nothing changed: nothing sent.
  std::string none;
  EXPECT_FALSE(renderer_.Render(image_, true, none));
  EXPECT_EQ(none, "");

  // A new border colour repaints the border only.
  image_.border = 9;
  std::string border = Draw(true);
  EXPECT_EQ(Mismatches(true), 0);
  EXPECT_LT(border.size(), full.size() / 10);
}

TEST_P(VtermRender, BlinkPhases) {
  ASSERT_TRUE(image_.blink_enabled);
  Draw(true);
  EXPECT_TRUE(renderer_.blinking());
  EXPECT_EQ(Mismatches(true), 0);
  std::string off = Draw(false);
  EXPECT_EQ(Mismatches(false), 0);
  // Only the blinking cells changed: half the rows, not all 64 Ki cells.
  EXPECT_LT(off.size(), 256u * 128u * 8u);
  Draw(true);
  EXPECT_EQ(Mismatches(true), 0);
  ExpectCursor();
}

TEST_P(VtermRender, BrightBackgrounds) {
  image_.blink_enabled = false;
  Draw(true);
  EXPECT_EQ(Mismatches(true), 0);
  EXPECT_FALSE(renderer_.blinking());
  // Same in the other phase: nothing blinks.
  std::string out;
  EXPECT_FALSE(renderer_.Render(image_, false, out));
  // Switching blink back on changes the cells with attribute bit 7.
  image_.blink_enabled = true;
  Draw(false);
  EXPECT_EQ(Mismatches(false), 0);
}

TEST_P(VtermRender, ResizeRedrawsEverything) {
  Draw(true);
  // The terminal grows: the emulator keeps some of the old picture in
  // places, the renderer must redraw it all at the new offsets.
  vt_.Resize(kTermCols + 20, kTermRows + 9);
  renderer_.SetTerminalSize(kTermCols + 20, kTermRows + 9);
  Draw(true);
  EXPECT_EQ(renderer_.left(), 12);
  EXPECT_EQ(renderer_.top(), 6);
  EXPECT_EQ(Mismatches(true), 0);
  ExpectCursor();
}

TEST_P(VtermRender, SmallTerminalShowsNoticeThenPicture) {
  Draw(true);
  vt_.Resize(60, 20);
  renderer_.SetTerminalSize(60, 20);
  Draw(true);
  EXPECT_FALSE(renderer_.picture_shown());
  EXPECT_FALSE(vt_.cursor_visible());
  std::string text;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 60; ++x)
      text += static_cast<char>(vt_.Glyph(x, y) < 0x80 ? vt_.Glyph(x, y) : '?');
  EXPECT_NE(text.find("The window is too small."), std::string::npos) << text;
  // Unchanged: the notice is not drawn again and again.
  std::string again;
  EXPECT_FALSE(renderer_.Render(image_, true, again));
  vt_.Resize(kTermCols, kTermRows);
  renderer_.SetTerminalSize(kTermCols, kTermRows);
  Draw(true);
  EXPECT_TRUE(renderer_.picture_shown());
  EXPECT_EQ(Mismatches(true), 0);
  ExpectCursor();
}

INSTANTIATE_TEST_SUITE_P(Depths, VtermRender,
                         ::testing::Values(ColorDepth::Palette256, ColorDepth::TrueColor),
                         [](const ::testing::TestParamInfo<ColorDepth>& p) {
                           return p.param == ColorDepth::TrueColor ? "TrueColor" : "Palette256";
                         });

}  // namespace
}  // namespace pc::terminal
