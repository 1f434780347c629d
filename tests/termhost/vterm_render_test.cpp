// The renderer's output fed to a real terminal emulator (libvterm): every cell's
// glyph and colours must arrive as drawn, for all 256 characters with all 256
// attributes, after a full draw and after partial updates, in 256-colour mode
// (palette indices compared), in truecolor mode (RGB compared) and in the two
// 16-colour modes (ANSI indices, or bold and blink for the bright halves),
// with blanks written or erased (on a terminal whose erase keeps the colour), in
// both blink phases and with bright backgrounds, after scrolls and resizes,
// and through a window of the rows on a shorter terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "pc/cp437.h"
#include "pc/terminal/frame_renderer.h"
#include "pc/terminal/term_caps.h"
#include "tests/termhost/vterm_screen.h"

namespace pc::terminal {
namespace {

using hostkit::CursorShape;
using hostkit::Rgb;
using hostkit::ScreenImage;

using testing::VtermScreen;

// The colour modes under test.
struct Mode {
  ColorDepth depth;
  bool bright_sgr, bce;
  const char* name;
};

// PC colour numbers (blue in bit 0) as ANSI ones (red in bit 0).
constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The sixteen colours of the VGA text palette, and the nearest entries of the
// xterm 256-colour cube and grey ramp (16-255), written out here rather than
// taken from the renderer's tables.
constexpr Rgb kVga[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};
constexpr int kVga256[16] = {16,  19, 34, 37, 124, 127, 130, 248,
                             240, 63, 83, 87, 203, 207, 227, 231};

bool ColourIs(const VTermColor& c, int pc_colour, const Mode& mode) {
  if (mode.depth == ColorDepth::Palette16) {
    int want = kAnsi[pc_colour & 7] + (mode.bright_sgr && (pc_colour & 8) ? 8 : 0);
    return VTERM_COLOR_IS_INDEXED(&c) && c.indexed.idx == want;
  }
  ColorDepth depth = mode.depth;
  if (depth == ColorDepth::Palette256)
    return VTERM_COLOR_IS_INDEXED(&c) && c.indexed.idx == kVga256[pc_colour];
  const Rgb& want = kVga[pc_colour];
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

class VtermRender : public ::testing::TestWithParam<Mode> {
 protected:
  // The picture: 256 columns (every character) by 256 rows (every attribute).
  static constexpr int kCols = 256, kRows = 256;
  // The terminal: a border of 3 columns left, 2 right, 2 rows above, 2 below.
  static constexpr int kTermCols = kCols + 5, kTermRows = kRows + 4;

  VtermRender()
      : vt_(kTermCols, kTermRows),
        renderer_(TermCaps{GetParam().depth, true, GetParam().bright_sgr, GetParam().bce}) {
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
    const Mode& mode = GetParam();
    // Without the bright SGR forms, bold is the bright foreground and blink
    // the bright background.
    const bool bold_bright = mode.depth == ColorDepth::Palette16 && !mode.bright_sgr;
    const int left = renderer_.left(), top = renderer_.top();
    for (int y = 0; y < vt_.rows(); ++y) {
      for (int x = 0; x < vt_.cols(); ++x) {
        VTermScreenCell cell = vt_.Cell(x, y);
        int c = x - left, r = y - top + renderer_.view_top();
        bool inside = c >= 0 && c < image_.cols && y - top >= 0 && y - top < renderer_.view_rows();
        Expected e{U' ', -1, image_.border};
        if (inside)
          e = ExpectedLook(image_.cells[r * image_.cols + c], image_.blink_enabled, blink_on);
        char32_t glyph = cell.chars[0] == 0 ? U' ' : cell.chars[0];
        bool bold_ok = e.fg < 0 || cell.attrs.bold == (bold_bright && (e.fg & 8));
        bool ok = glyph == e.glyph && cell.chars[1] == 0 && cell.width == 1 &&
                  ColourIs(cell.bg, e.bg, mode) && (e.fg < 0 || ColourIs(cell.fg, e.fg, mode)) &&
                  bold_ok && cell.attrs.blink == (bold_bright && (e.bg & 8)) &&
                  !cell.attrs.reverse && !cell.attrs.underline && !cell.attrs.italic;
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
    EXPECT_EQ(vt_.CursorRow(), renderer_.top() + image_.cursor_row - renderer_.view_top());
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

// Moves rows [first, last] of the picture by `shift` (up when positive) as a
// scroll does, filling the rows that come in with a pattern of their own.
void MoveRows(ScreenImage& img, int first, int last, int shift, int salt) {
  auto row = [&](int r) { return img.cells.begin() + r * img.cols; };
  if (shift > 0) {
    for (int r = first; r + shift <= last; ++r)
      std::copy(row(r + shift), row(r + shift + 1), row(r));
    for (int r = last - shift + 1; r <= last; ++r)
      for (int c = 0; c < img.cols; ++c)
        img.cells[r * img.cols + c] = static_cast<uint16_t>((c < 40 ? 'a' + (c + salt) % 26 : ' ') |
                                                            ((salt * 17 + r) & 0x7F) << 8);
  } else {
    for (int r = last; r + shift >= first; --r)
      std::copy(row(r + shift), row(r + shift + 1), row(r));
    for (int r = first; r < first - shift; ++r)
      for (int c = 0; c < img.cols; ++c)
        img.cells[r * img.cols + c] = static_cast<uint16_t>(('A' + (c * salt + r) % 26) | 0x1F00);
  }
}

// A DECSTBM (CSI top ; bottom r) in the output.
bool HasScrollRegion(const std::string& out) {
  for (size_t i = out.find("\x1b["); i != std::string::npos; i = out.find("\x1b[", i + 1)) {
    size_t j = i + 2;
    while (j < out.size() && (isdigit(static_cast<unsigned char>(out[j])) || out[j] == ';')) ++j;
    if (j < out.size() && out[j] == 'r') return true;
  }
  return false;
}

TEST_P(VtermRender, ScrolledFramesMoveRowsAndBorder) {
  const std::string full = Draw(true);
  struct Move {
    int first, last, shift;
  };
  // Whole picture up and down, by one and by several rows; a region with
  // fixed rows above and below (a status bar); a region at the bottom.
  const Move moves[] = {{0, kRows - 1, 1}, {0, kRows - 1, 5},  {0, kRows - 1, -2},
                        {1, kRows - 2, 1}, {1, kRows - 2, -3}, {10, kRows - 1, 2},
                        {0, kRows - 1, 1}};
  int salt = 1;
  for (const Move& m : moves) {
    MoveRows(image_, m.first, m.last, m.shift, salt++);
    std::string out = Draw(true);
    EXPECT_EQ(Mismatches(true), 0) << m.first << ".." << m.last << " by " << m.shift;
    ExpectCursor();
    // The terminal moved the rows: a few rows drawn, not the picture.
    EXPECT_LT(out.size(), full.size() / 20) << m.first << ".." << m.last << " by " << m.shift;
    EXPECT_NE(out.find(m.shift > 0 ? "\n" : "\x1bM"), std::string::npos);
    EXPECT_TRUE(HasScrollRegion(out));
  }
  // A new border colour in the same frame as a scroll.
  image_.border = 2;
  MoveRows(image_, 0, kRows - 1, 1, salt++);
  Draw(true);
  EXPECT_EQ(Mismatches(true), 0);

  // The picture as tall as the terminal: a line feed at its last row scrolls.
  vt_.Resize(kTermCols, kRows);
  renderer_.SetTerminalSize(kTermCols, kRows);
  Draw(true);
  EXPECT_EQ(Mismatches(true), 0);
  MoveRows(image_, 0, kRows - 1, 1, salt++);
  std::string out = Draw(true);
  EXPECT_EQ(Mismatches(true), 0);
  EXPECT_LT(out.size(), full.size() / 20);
  EXPECT_FALSE(HasScrollRegion(out)) << "no scroll region needed";
}

TEST_P(VtermRender, WindowOfTheRowsOnAShorterTerminal) {
  Draw(true);
  // Four rows fewer than the picture: a window of it, whatever changes.
  vt_.Resize(kTermCols, kRows - 4);
  renderer_.SetTerminalSize(kTermCols, kRows - 4);
  Draw(true);
  ASSERT_TRUE(renderer_.picture_shown());
  EXPECT_EQ(renderer_.view_rows(), kRows - 4);
  EXPECT_EQ(Mismatches(true), 0);
  ExpectCursor();
  // The cursor's row leads the window: to the bottom, back to the top.
  for (int row : {kRows - 1, 0, 100}) {
    image_.cursor_row = row;
    image_.cells[static_cast<size_t>(row * kCols + 9)] ^= 0x0101;
    Draw(true);
    EXPECT_EQ(Mismatches(true), 0) << row;
    ExpectCursor();
  }
  // Without a cursor the changed rows lead; scrolled pictures still match.
  image_.cursor_visible = false;
  MoveRows(image_, 0, kRows - 1, 3, 7);
  Draw(true);
  EXPECT_EQ(renderer_.view_top(), 4);
  EXPECT_EQ(Mismatches(true), 0);
  image_.cells[2 * kCols] ^= 0x0101;
  Draw(true);
  EXPECT_EQ(renderer_.view_top(), 2);
  EXPECT_EQ(Mismatches(true), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Depths, VtermRender,
    ::testing::Values(Mode{ColorDepth::Palette256, true, false, "Palette256"},
                      Mode{ColorDepth::Palette256, true, true, "Palette256Erase"},
                      Mode{ColorDepth::TrueColor, true, true, "TrueColorErase"},
                      Mode{ColorDepth::Palette16, true, false, "Palette16"},
                      Mode{ColorDepth::Palette16, true, true, "Palette16Erase"},
                      Mode{ColorDepth::Palette16, false, true, "Palette16BoldErase"}),
    [](const ::testing::TestParamInfo<Mode>& p) { return p.param.name; });

}  // namespace
}  // namespace pc::terminal
