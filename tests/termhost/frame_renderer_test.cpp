// The frame renderer on its own: what a cell looks like, the layout, and the
// hygiene of its output (only its own escape sequences, valid UTF-8, short SGR).
#include "pc/terminal/frame_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pc/cp437.h"

namespace pc::terminal {
namespace {

using hostkit::CellLook;
using hostkit::CursorShape;
using hostkit::LookOf;
using hostkit::ScreenImage;

ScreenImage Picture(int cols = 80, int rows = 25, uint16_t fill = 0x0720) {
  ScreenImage img;
  img.cols = cols;
  img.rows = rows;
  img.cells.assign(static_cast<size_t>(cols * rows), fill);
  return img;
}

struct Sequence {
  std::string params;
  std::string intermediate;
  char final_byte;
};

// Splits the output into escape sequences (CR, LF and reverse index among
// them) and text; fails on anything else.
std::vector<Sequence> Scan(const std::string& out, std::u32string* text = nullptr) {
  std::vector<Sequence> seqs;
  for (size_t i = 0; i < out.size();) {
    auto b = static_cast<uint8_t>(out[i]);
    if (b == '\r' || b == '\n') {
      seqs.push_back({"", "", static_cast<char>(b)});
      ++i;
      continue;
    }
    if (b == 0x1B && i + 1 < out.size() && out[i + 1] == 'M') {
      seqs.push_back({"", "", 'M'});
      i += 2;
      continue;
    }
    if (b == 0x1B) {
      EXPECT_LT(i + 1, out.size());
      EXPECT_EQ(out[i + 1], '[') << "only CSI sequences";
      size_t j = i + 2;
      Sequence s{};
      while (j < out.size() && ((out[j] >= '0' && out[j] <= '9') || out[j] == ';' || out[j] == '?'))
        s.params += out[j++];
      while (j < out.size() && out[j] >= 0x20 && out[j] <= 0x2F) s.intermediate += out[j++];
      EXPECT_LT(j, out.size());
      s.final_byte = out[j];
      seqs.push_back(s);
      i = j + 1;
      continue;
    }
    EXPECT_GE(b, 0x20) << "raw control byte " << int(b) << " at " << i;
    EXPECT_NE(b, 0x7F) << "raw DEL at " << i;
    // One UTF-8 character.
    int len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    EXPECT_TRUE(b < 0x80 || b >= 0xC2) << "bad UTF-8 lead at " << i;
    char32_t cp = len == 1 ? b : b & (0x3F >> (len - 1));
    for (int k = 1; k < len; ++k) {
      auto c = static_cast<uint8_t>(out[i + static_cast<size_t>(k)]);
      EXPECT_EQ(c & 0xC0, 0x80) << "bad UTF-8 continuation at " << i;
      cp = cp << 6 | (c & 0x3F);
    }
    if (text) *text += cp;
    i += static_cast<size_t>(len);
  }
  return seqs;
}

TEST(CellLook, Attributes) {
  struct Row {
    uint16_t cell;
    bool blink_enabled, blink_on;
    CellLook look;
  };
  const Row rows[] = {
      {0x0741, true, true, {'A', 7, 0}},
      {0x1E41, true, true, {'A', 14, 1}},
      {0x8F41, true, true, {'A', 15, 0}},     // blinking, on phase
      {0x8F41, true, false, {' ', 15, 0}},    // off phase: the background only
      {0xCF41, false, false, {'A', 15, 12}},  // bright background instead
      {0xF041, true, true, {'A', 0, 7}},
      {0x0700, true, true, {' ', 7, 0}},  // NUL shows as a space
      {0x07FF, true, true, {' ', 7, 0}},  // and so does 255
      {0x0701, true, true, {1, 7, 0}},    // the smiley stays a glyph
  };
  for (const Row& r : rows) {
    CellLook got = LookOf(r.cell, r.blink_enabled, r.blink_on);
    EXPECT_EQ(got, r.look) << std::hex << r.cell;
  }
}

TEST(FrameRenderer, OutputIsOnlyGlyphsAndOwnSequences) {
  for (ColorDepth depth : {ColorDepth::Palette256, ColorDepth::TrueColor}) {
    FrameRenderer r(TermCaps{depth, true});
    r.SetTerminalSize(100, 30);
    ScreenImage img = Picture(32, 8);
    for (int i = 0; i < 256; ++i)
      img.cells[static_cast<size_t>(i)] = static_cast<uint16_t>((255 - i) << 8 | i);
    img.border = 13;
    img.cursor_visible = true;
    std::string out;
    ASSERT_TRUE(r.Render(img, true, out));
    std::u32string text;
    for (const Sequence& s : Scan(out, &text)) {
      switch (s.final_byte) {
        case 'm': {
          int params = 1;
          for (char c : s.params) params += c == ';';
          EXPECT_LE(params, 16) << s.params;
          EXPECT_EQ(s.params.find(':'), std::string::npos);
          break;
        }
        case 'H':
        case 'C':
        case 'J':
        case '\r':
        case '\n':
        case 'X':
          break;
        case 'h':
        case 'l':
          EXPECT_EQ(s.params, "?25");
          break;
        case 'q':
          EXPECT_EQ(s.intermediate, " ");
          break;
        default:
          ADD_FAILURE() << "unexpected sequence ending in " << s.final_byte;
      }
    }
    // Every character appears as its glyph (0 and 255 as spaces).
    for (int i = 1; i < 255; ++i) EXPECT_NE(text.find(kCp437Glyph[i]), std::u32string::npos) << i;
  }
}

TEST(FrameRenderer, CentresThePicture) {
  FrameRenderer r;
  r.SetTerminalSize(101, 30);
  std::string out;
  r.Render(Picture(), true, out);
  EXPECT_TRUE(r.picture_shown());
  EXPECT_EQ(r.left(), 10);
  EXPECT_EQ(r.top(), 2);
  EXPECT_EQ(r.RowBelowPicture(), 28);
  // Terminal cells (from 1) to picture cells (from 1), clamped.
  EXPECT_EQ(r.ToScreen(11, 3), std::make_pair(1, 1));
  EXPECT_EQ(r.ToScreen(90, 27), std::make_pair(80, 25));
  EXPECT_EQ(r.ToScreen(1, 1), std::make_pair(1, 1));
  EXPECT_EQ(r.ToScreen(101, 30), std::make_pair(80, 25));
  EXPECT_EQ(r.ToScreen(50, 10), std::make_pair(40, 8));
}

TEST(FrameRenderer, ExactFitHasNoBorder) {
  FrameRenderer r;
  r.SetTerminalSize(80, 25);
  std::string out;
  r.Render(Picture(), true, out);
  EXPECT_EQ(r.left(), 0);
  EXPECT_EQ(r.top(), 0);
  // 2000 cells and no border spaces beyond them.
  std::u32string text;
  Scan(out, &text);
  EXPECT_EQ(text.size(), 2000u);
}

TEST(FrameRenderer, OnlyChangesAreSent) {
  FrameRenderer r;
  r.SetTerminalSize(80, 25);
  ScreenImage img = Picture();
  std::string out;
  ASSERT_TRUE(r.Render(img, true, out));
  out.clear();
  EXPECT_FALSE(r.Render(img, true, out));
  EXPECT_TRUE(out.empty());
  img.cells[5 * 80 + 10] = 0x1F48;  // 'H'
  img.cells[5 * 80 + 11] = 0x1F69;  // 'i'
  ASSERT_TRUE(r.Render(img, true, out));
  std::u32string text;
  Scan(out, &text);
  EXPECT_EQ(text, U"Hi");
  EXPECT_NE(out.find("\x1b[6;11H"), std::string::npos) << out;
  // Invalidate: everything again.
  r.Invalidate();
  out.clear();
  ASSERT_TRUE(r.Render(img, true, out));
  text.clear();
  Scan(out, &text);
  EXPECT_EQ(text.size(), 2000u);
}

TEST(FrameRenderer, Cursor) {
  FrameRenderer r;
  r.SetTerminalSize(80, 25);
  ScreenImage img = Picture();
  img.cursor_visible = true;
  img.cursor_col = 3;
  img.cursor_row = 4;
  img.cursor_shape = CursorShape::Underline;
  std::string out;
  r.Render(img, true, out);
  EXPECT_NE(out.find("\x1b[3 q"), std::string::npos);  // blinking underline
  EXPECT_TRUE(out.ends_with("\x1b[5;4H\x1b[?25h")) << out;
  // Only the cursor moves: one step right, then one CUP.
  img.cursor_col = 4;
  out.clear();
  r.Render(img, true, out);
  EXPECT_EQ(out, "\x1b[C");
  img.cursor_row = 9;
  out.clear();
  r.Render(img, true, out);
  EXPECT_EQ(out, "\x1b[10;5H");
  img.cursor_shape = CursorShape::Block;
  out.clear();
  r.Render(img, true, out);
  EXPECT_EQ(out, "\x1b[1 q");
  img.cursor_visible = false;
  out.clear();
  r.Render(img, true, out);
  EXPECT_EQ(out, "\x1b[?25l");
  // A cursor outside the picture is not shown.
  img.cursor_visible = true;
  img.cursor_row = 25;
  out.clear();
  EXPECT_FALSE(r.Render(img, true, out));
}

TEST(FrameRenderer, NoCursorShapeWhereUnsupported) {
  FrameRenderer r(TermCaps{ColorDepth::Palette256, false});
  r.SetTerminalSize(80, 25);
  ScreenImage img = Picture();
  img.cursor_visible = true;
  std::string out;
  r.Render(img, true, out);
  EXPECT_EQ(out.find(" q"), std::string::npos);
}

TEST(FrameRenderer, BlinkingNeedsVisibleGlyphs) {
  FrameRenderer r;
  r.SetTerminalSize(80, 25);
  ScreenImage img = Picture();
  std::string out;
  r.Render(img, true, out);
  EXPECT_FALSE(r.blinking());
  img.cells[0] = 0x8720;  // a blinking space looks the same in both phases
  r.Render(img, true, out);
  EXPECT_FALSE(r.blinking());
  img.cells[1] = 0x8741;
  r.Render(img, true, out);
  EXPECT_TRUE(r.blinking());
  // The off phase changes exactly that cell.
  out.clear();
  r.Render(img, false, out);
  std::u32string text;
  Scan(out, &text);
  EXPECT_EQ(text, U" ");
  img.blink_enabled = false;  // bright backgrounds: nothing blinks
  r.Render(img, false, out);
  EXPECT_FALSE(r.blinking());
}

TEST(FrameRenderer, WindowOfTheRowsOnAShortTerminal) {
  FrameRenderer r;
  r.SetTerminalSize(80, 24);
  ScreenImage img = Picture();
  img.cells[0] = 0x8741;  // blinks
  std::string out;
  ASSERT_TRUE(r.Render(img, true, out));
  ASSERT_TRUE(r.picture_shown());
  EXPECT_EQ(r.view_rows(), 24);
  EXPECT_EQ(r.RowBelowPicture(), 25);
  // Each step: what changes in the picture, then the first row shown.
  struct Step {
    int cursor_row;  // -1: hidden
    std::vector<int> changed_rows;
    bool blink_on;
    int view_top;
  };
  const Step steps[] = {
      {-1, {}, true, 1},       // a full draw shows the bottom (the command bar)
      {0, {}, true, 0},        // the cursor's row leads
      {-1, {24}, true, 1},     // then the rows that change
      {-1, {3, 24}, true, 1},  // both fit: no move
      {-1, {0, 24}, true, 1},  // too far apart: their bottom part
      {-1, {2, 20}, true, 1},  // shown already
      {-1, {0}, true, 0},      //
      {20, {}, true, 0},       // a cursor already shown moves nothing
      {24, {0}, true, 1},      // the cursor wins over the changed rows
      {-1, {}, false, 1},      // blinking is no change
  };
  int n = 0;
  for (const Step& s : steps) {
    img.cursor_visible = s.cursor_row >= 0;
    img.cursor_row = std::max(s.cursor_row, 0);
    for (int row : s.changed_rows) img.cells[static_cast<size_t>(row * 80 + 5)] ^= 0x0001;
    r.Render(img, s.blink_on, out);
    EXPECT_EQ(r.view_top(), s.view_top) << "step " << n;
    ++n;
  }
  // Mouse reports map through the window: terminal row 1 is picture row 2.
  EXPECT_EQ(r.ToScreen(1, 1), std::make_pair(1, 2));
  EXPECT_EQ(r.ToScreen(80, 24), std::make_pair(80, 25));
  // Down to 20 rows the window carries; below, the notice.
  r.SetTerminalSize(80, 20);
  out.clear();
  ASSERT_TRUE(r.Render(img, true, out));
  EXPECT_TRUE(r.picture_shown());
  EXPECT_EQ(r.view_rows(), 20);
  r.SetTerminalSize(80, 19);
  out.clear();
  ASSERT_TRUE(r.Render(img, true, out));
  EXPECT_FALSE(r.picture_shown());
  // Narrower than the picture: the notice, whatever the height.
  r.SetTerminalSize(79, 40);
  out.clear();
  ASSERT_TRUE(r.Render(img, true, out));
  EXPECT_FALSE(r.picture_shown());
}

TEST(FrameRenderer, NoticeInSmallTerminal) {
  FrameRenderer r;
  r.SetTerminalSize(40, 10);
  std::string out;
  ASSERT_TRUE(r.Render(Picture(), true, out));
  EXPECT_FALSE(r.picture_shown());
  EXPECT_NE(out.find("too small"), std::string::npos);
  // It asks for the smallest size that shows the picture (a window of 20 of
  // its 25 rows), not for the picture's own size.
  EXPECT_NE(out.find("at least 80 x 20 (now 40 x 10)"), std::string::npos) << out;
  EXPECT_NE(out.find("\x1b[?25l"), std::string::npos);
  // Tiny terminals get the notice cut to their width.
  r.SetTerminalSize(5, 2);
  out.clear();
  ASSERT_TRUE(r.Render(Picture(), true, out));
  std::u32string text;
  Scan(out, &text);
  EXPECT_LE(text.size(), 10u);
  // Large enough again: the picture, whole.
  r.SetTerminalSize(80, 25);
  out.clear();
  ASSERT_TRUE(r.Render(Picture(), true, out));
  EXPECT_TRUE(r.picture_shown());
  text.clear();
  Scan(out, &text);
  EXPECT_EQ(text.size(), 2000u);
}

TEST(FrameRenderer, BorderColour) {
  FrameRenderer r(TermCaps{ColorDepth::TrueColor, true});
  r.SetTerminalSize(82, 25);
  ScreenImage img = Picture();
  img.border = 1;
  std::string out;
  r.Render(img, true, out);
  EXPECT_NE(out.find("48;2;0;0;170"), std::string::npos);
  img.border = 14;
  out.clear();
  r.Render(img, true, out);
  std::u32string text;
  Scan(out, &text);
  EXPECT_EQ(text, std::u32string(50, U' '));  // one column each side of 25 rows
  EXPECT_NE(out.find("48;2;255;255;85"), std::string::npos);
}

TEST(FrameRenderer, ColourSequences) {
  FrameRenderer r(TermCaps{ColorDepth::Palette256, true});
  r.SetTerminalSize(80, 25);
  ScreenImage img = Picture(80, 25, 0x1E41);  // yellow on blue
  std::string out;
  r.Render(img, true, out);
  EXPECT_NE(out.find("\x1b[0;38;5;227;48;5;19m"), std::string::npos) << out.substr(0, 60);
  FrameRenderer t(TermCaps{ColorDepth::TrueColor, true});
  t.SetTerminalSize(80, 25);
  out.clear();
  t.Render(img, true, out);
  EXPECT_NE(out.find("\x1b[0;38;2;255;255;85;48;2;0;0;170m"), std::string::npos);
}

}  // namespace
}  // namespace pc::terminal
