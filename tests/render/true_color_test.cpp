// The interpreter's extensions for the pictures of the viewer and the exports:
// 24-bit colours kept in the cells beside the nearest PC attribute, and text
// screens of any width with positions past a byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/sim_host.h"
#include "render/ansi.h"
#include "render/console.h"
#include "tests/support/start_console.h"

using namespace render;

namespace {

constexpr uint32_t Rgb(uint32_t v) {
  return pc::kTrueColorBit | v;
}

struct ExtendedScreen : ::testing::Test {
  pc::MachineScope machine;
  pc::SimHost host;
  void Start(int cols, bool true_color) {
    pc::PcConfig config;
    config.any_width = cols != 80;
    config.cols = static_cast<uint16_t>(cols);
    config.true_color = true;
    pc::ResetPc(config);
    zvtest::StartInterpreter();
    Ansi().trueColor = true_color;
    Ansi().wideParams = cols > 255;
  }
  void Feed(std::string_view bytes) {
    for (char c : bytes) AnsiWriteChar(static_cast<uint8_t>(c));
  }
};

struct ColorCase {
  const char* name;
  std::string_view input;  // the last byte written lands in column 1 of row 1
  uint8_t attr;
  uint32_t fg, bg;  // the cell's 24-bit colours, 0 for the attribute's
  bool true_color = true;
};

const ColorCase kColorCases[] = {
    {"ESC[1;R;G;Bt: foreground, attribute nearest", "\x1b[1;255;0;0tA", 0x04, Rgb(0xFF0000), 0},
    {"ESC[0;R;G;Bt: background, of 8", "\x1b[0;0;0;255tA", 0x13, 0, Rgb(0x0000FF)},
    {"ESC[t with another first parameter: nothing", "\x1b[2;255;0;0tA", 0x03, 0, 0},
    {"SGR 38;2 and 48;2 in one sequence of 11", "\x1b[0;38;2;10;20;30;48;2;200;0;0mA", 0x40,
     Rgb(0x0A141E), Rgb(0xC80000)},
    {"SGR 38;5 past 16: the colour cube", "\x1b[38;5;196mA", 0x04, Rgb(0xFF0000), 0},
    {"SGR 48;5 in the greys", "\x1b[48;5;244mA", 0x73, 0, Rgb(0x808080)},
    {"SGR 38;5 below 8 is SGR 30-37", "\x1b[38;5;3mA", 0x06, 0, 0},
    {"SGR 38;5 of 8-15 is bright", "\x1b[38;5;9mA", 0x0C, 0, 0},
    {"SGR 48;5 of 8-15 in 24 bits", "\x1b[48;5;12mA", 0x13, 0, Rgb(0x5555FF)},
    {"SGR 0 drops both", "\x1b[38;2;1;2;3;48;2;1;2;3m\x1b[0mA", 0x07, 0, 0},
    {"SGR 32 drops the foreground only", "\x1b[38;2;1;2;3;48;2;4;5;6;32mA", 0x02, 0, Rgb(0x040506)},
    {"SGR 7 swaps them", "\x1b[38;2;1;2;3;7mA", 0x00, 0, Rgb(0x010203)},
    {"an AVATAR attribute drops them",
     "\x1b[1;9;9;9t\x16\x01\x1f"
     "A",
     0x1F, 0, 0},
    {"^L drops them",
     "\x1b[1;9;9;9t\x0c"
     "A",
     0x03, 0, 0},
    // The show's interpreter: t drops the sequence, 38;5;3 is 38, blink, 3.
    {"without trueColor: t is no final", "\x1b[1;255;0;0tA", 0x03, 0, 0, false},
    {"without trueColor: 38;5;n as three codes", "\x1b[38;5;3mA", 0x83, 0, 0, false},
};

TEST_F(ExtendedScreen, TwentyFourBitColoursInTheCells) {
  for (const ColorCase& c : kColorCases) {
    SCOPED_TRACE(c.name);
    Start(80, c.true_color);
    Feed(c.input);
    const uint16_t cell = pc::DisplayCell(0, 0);
    EXPECT_EQ(cell & 0xFF, 'A');
    EXPECT_EQ(cell >> 8, c.attr);
    const uint64_t colors = pc::DisplayTrueColor(0, 0);
    EXPECT_EQ(static_cast<uint32_t>(colors), c.fg);
    EXPECT_EQ(static_cast<uint32_t>(colors >> 32), c.bg);
  }
}

TEST_F(ExtendedScreen, ColoursMoveWithTheirCellsAndBlanksTakeThePen) {
  Start(80, true);
  // Insert a cell before a coloured one, then clear to the end of the line
  // in another background and scroll the screen by a line feed.
  Feed("\x1b[2;1H\x1b[38;2;1;2;3mX\x1b[2;1H\x1b[@\x1b[2;1H\x1b[0;4;5;6t\x1b[5C\x1b[K");
  const uint64_t pen = pc::TrueColorCell(Rgb(0x010203), Rgb(0x040506));
  EXPECT_EQ(pc::DisplayCell(1, 1) & 0xFF, 'X');
  EXPECT_EQ(static_cast<uint32_t>(pc::DisplayTrueColor(1, 1)), Rgb(0x010203));
  EXPECT_EQ(pc::DisplayTrueColor(5, 1), pen);
  Feed("\x1b[25;1H\n");
  EXPECT_EQ(static_cast<uint32_t>(pc::DisplayTrueColor(1, 0)), Rgb(0x010203)) << "scrolled up";
  EXPECT_EQ(pc::DisplayTrueColor(5, 0), pen);
  EXPECT_EQ(pc::DisplayTrueColor(5, 24), pen) << "the new row";
}

struct WideCase {
  const char* name;
  int cols;
  std::string input;
  int col, row;  // where the last byte, 'Z', lands (from 0)
};

const std::vector<WideCase> kWideCases = {
    {"wraps at the screen's width", 100, std::string(100, '.') + "Z", 0, 1},
    {"no wrap before it", 100, std::string(99, '.') + "Z", 99, 0},
    {"a narrow screen wraps early", 16, std::string(16, '.') + "Z", 0, 1},
    {"a move right stops at the edge as ever", 100, "\x1b[120CZ", 0, 0},
    {"positions past 255", 400, "\x1b[2;390HZ", 389, 1},
    {"moves past 255", 400, "\x1b[300C\x1b[s\r\x1b[uZ", 300, 0},
    {"ANSI.SYS wrap past 256 columns", 300, std::string(300, '.') + "Z", 0, 1},
};

TEST_F(ExtendedScreen, TextScreensOfAnyWidth) {
  for (const WideCase& c : kWideCases) {
    SCOPED_TRACE(c.name);
    Start(c.cols, false);
    EXPECT_EQ(Con().ScreenCols, c.cols);
    Feed(c.input);
    EXPECT_EQ(pc::DisplayCell(c.col, c.row) & 0xFF, 'Z');
  }
}

}  // namespace
