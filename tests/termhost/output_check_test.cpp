// The output check the tmux, pty and fuzz tests share (tests/support/
// output_check.h): it passes everything the frame renderer sends and catches
// each kind of byte that only a file or a name could bring.
#include "tests/support/output_check.h"

#include <gtest/gtest.h>

#include <string>

#include "pc/terminal/frame_renderer.h"

namespace {

using zvtest::OutputKind;
using zvtest::StrayOutput;

TEST(OutputCheck, PassesWhatTheRendererSendsInEveryDepth) {
  using pc::terminal::ColorDepth;
  for (ColorDepth depth : {ColorDepth::TrueColor, ColorDepth::Palette256, ColorDepth::Palette16}) {
    for (bool bright : {false, true}) {
      pc::terminal::FrameRenderer r({.color = depth, .bright_sgr = bright, .bce = true});
      pc::hostkit::ScreenImage img;
      img.cells.resize(80 * 25);
      // Every character with every attribute, then the rows moved up (a
      // scroll region), a short terminal (a window), a narrow one (the notice).
      for (size_t i = 0; i < img.cells.size(); ++i)
        img.cells[i] = static_cast<uint16_t>(i * 257 % 65536);
      img.cursor_visible = true;
      img.border = 9;
      std::string out;
      r.SetTerminalSize(100, 30);
      r.Render(img, true, out);
      img.cells.erase(img.cells.begin(), img.cells.begin() + 160);
      img.cells.resize(80 * 25, 0x1F20);
      img.cursor_shape = pc::hostkit::CursorShape::Block;
      r.Render(img, false, out);
      r.SetTerminalSize(80, 21);
      r.Render(img, true, out);
      r.SetTerminalSize(60, 21);
      r.Render(img, true, out);
      EXPECT_EQ(StrayOutput(out, OutputKind::Terminal), "");
      EXPECT_NE(out.find("\x1b[?25h"), std::string::npos);
    }
  }
}

TEST(OutputCheck, KindsAndStrays) {
  const auto T = OutputKind::Terminal, P = OutputKind::Print, X = OutputKind::Text,
             G = OutputKind::PixelTerminal;
  struct Case {
    std::string bytes;
    OutputKind kind;
    bool ok;
  } cases[] = {
      // What each kind sends.
      {"plain text\n\xe2\x96\x88\xe2\x95\x94\n", X, true},
      {"\x1b[0;38;5;214;48;2;0;0;170m\xe2\x96\x91\x1b[0m\n", P, true},
      {"\x1b[H\x1b[12;40H\x1b[3C\x1b[C\x1b[14X\x1b[2;24r\x1b[r\x1b[J\x1b[2J\x1bM\r\n\a", T, true},
      {"\x1b[?1049h\x1b[?7l\x1b[?1000h\x1b[?1002h\x1b[?1006h\x1b[?25l\x1b[3 q\x1b[8;25;80t", T,
       true},
      // A kind's sequences are not another's.
      {"\x1b[0m", X, false},
      {"\x1b[5;5H", P, false},
      {"\r", P, false},
      {"\a", X, false},
      // Strays: what a file or a name could bring.
      {"\x1b]0;title\a", T, false},  // OSC
      {"\x1bP1$r\x1b\\", T, false},  // DCS
      {"\x1b_x\x1b\\", T, false},    // APC
      // The pictures and questions of --pixels are the host's own.
      {"\x1b_Gi=31,s=1,v=1,a=q;AAAA\x1b\\\x1b[?1;1;0S\x1b[16t\x1b[c", G, true},
      {"\x1bP0;1q\"1;1;8;8#0;2;0;0;0#0~~-\x1b\\\x1b[?8452h", G, true},
      {"\x1bP0;1q#0~~-\x1b\\", T, false},  // only where pictures were asked for
      {"\x1bP1$r\x1b\\", G, false},        // a DCS other than Sixel
      {"\x1b_Gi=1;A\aA\x1b\\", G, false},  // a control byte inside
      {"\x1b_Gi=1;AAAA", G, false},        // no end
      {"\x1b^x\x1b\\", T, false},          // PM
      {"\x1b(0", T, false},                // a character set
      {"\x1b"
       "c",
       T, false},                      // RIS
      {"x\x1b", T, false},             // a lone ESC at the end
      {"\x1b[6n", T, false},           // a status request: its answer comes as input
      {"\x1b[c", T, false},            // a device attributes request
      {"\x1b[?1h", T, false},          // a private mode the host never sets
      {"\x1b[38:2:1:2:3m", T, false},  // colon parameters
      {"\x1b[>4;1m", T, false},        // modifyOtherKeys
      {"\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17m", P, false},  // 17 SGR parameters
      {"\x1b[300m", P, false},
      {"\x9b"
       "2J",
       T, false},  // raw C1 CSI
      {"\xc2\x9b"
       "2J",
       T, false},  // C1 in UTF-8
      {"\t", T, false},
      {"\b", T, false},
      {"\x7f", T, false},
      {"\xff", T, false},          // not UTF-8
      {"\xc0\xaf", T, false},      // overlong
      {"\xed\xa0\x80", T, false},  // a surrogate
      {"\xe2\x96", T, false},      // cut short
      {"\xe2\x80\xae", X, false},  // U+202E, right-to-left override
      {"\xe2\x81\xa6", X, false},  // U+2066
      {"\xe2\x80\xa8", X, false},  // U+2028, line separator
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(StrayOutput(c.bytes, c.kind).empty(), c.ok) << StrayOutput(c.bytes, c.kind);
  }
}

}  // namespace
