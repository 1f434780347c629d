/*
 * Tests for the text console on a simulated PC. Each ConsoleTest gets its own machine and SimHost
 * and starts the console before the test body runs. The tests call the console's writing, cursor,
 * window, scrolling, fill, key, delay and speaker functions. They check the results through the
 * host's screen, cursor, tone list and clock, or through the state Con() exposes. Tests that need
 * another configuration open their own MachineScope and SimHost built from a PcConfig and start
 * the console against those.
 */
#include "render/console.h"

#include <gtest/gtest.h>

#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/runtime.h"
#include "pc/sim_host.h"
#include "tests/support/start_console.h"

using namespace render;

namespace {

struct ConsoleTest : ::testing::Test {
  pc::MachineScope machine;  // a fresh machine for every test
  pc::SimHost host;
  // SetUp runs after the members are constructed, so the console starts on this test's machine and
  // host.
  void SetUp() override { zvtest::StartConsole(); }
  void WriteText(std::string_view s) { ConsoleWrite(s); }
};

TEST_F(ConsoleTest, StartsFromTheCellUnderTheCursor) {
  pc::PcConfig cfg;
  // 0x9E less the blink bit 0x80 is 0x1E, which both the console and normal attribute must take.
  cfg.start_attr = 0x9E;  // blinking yellow on blue: blink is dropped
  pc::MachineScope fresh;
  pc::SimHost h(cfg);
  InitConsole();
  EXPECT_EQ(Con().ConsoleAttr, 0x1E);
  EXPECT_EQ(Con().NormalAttr, 0x1E);
}

TEST_F(ConsoleTest, WrapAndLineEnds) {
  // Eighty characters from column 1 fill row 1 exactly, so the cursor wraps to column 1 of row 2.
  WriteText(std::string(80, 'x'));
  EXPECT_EQ(CursorX(), 1);
  EXPECT_EQ(CursorY(), 2);
  WriteText("\r\n");
  EXPECT_EQ(CursorY(), 3);
  MoveCursor(5, 3);
  // LF alone moves down a row without returning to column 1, so x stays 5.
  WriteText("\n");
  EXPECT_EQ(CursorX(), 5);
  MoveCursor(1, 3);
  // BS at column 1 stays put rather than backing onto the previous line.
  WriteText("\b");
  EXPECT_EQ(CursorX(), 1);
  // After "ab" the cursor is at 3; BS takes it back to 2 without blanking the cell.
  WriteText("ab\b");
  EXPECT_EQ(CursorX(), 2);
  EXPECT_EQ(host.Text(1, 3, 2), "ab");  // BS erases nothing
}

TEST_F(ConsoleTest, BottomRightCellScrolls) {
  MoveCursor(1, 1);
  WriteText("top");
  MoveCursor(80, 25);
  Con().ConsoleAttr = 0x1F;
  // Writing the last cell scrolls the whole screen up one row: "top" leaves row 1, Z ends on row
  // 24 and the cursor goes to 1,25.
  WriteText("Z");
  EXPECT_EQ(host.Text(1, 1, 3), "   ");
  EXPECT_EQ(host.Char(80, 24), 'Z');
  EXPECT_EQ(host.Attr(1, 25), 0x1F);  // the new line is blank in ConsoleAttr
  EXPECT_EQ(CursorX(), 1);
  EXPECT_EQ(CursorY(), 25);
}

TEST_F(ConsoleTest, ControlBytesShowAsGlyphsExceptTheFour) {
  // These bytes are drawn as their own glyphs, one cell each, so the cursor ends at column 5.
  WriteText(std::string_view("\x00\x09\x1a\x1b", 4));
  EXPECT_EQ(host.Text(1, 1, 4), std::string("\x00\x09\x1a\x1b", 4));
  WriteText("\a");
  EXPECT_EQ(CursorX(), 5);
  ASSERT_FALSE(host.Tones().empty());
  // The bell tone is the timer clock 1193181 divided by the divisor 0x533, in integer division.
  EXPECT_EQ(host.Tones().front().hz, 1193181u / 0x533);
}

// Without a speaker a flood of BELs rings the bell once per beep length of
// the clock, taking no time; with one, each BEL is a whole beep.
TEST_F(ConsoleTest, BelFloodRingsTheBellOncePerBeepLength) {
  host.SetAudio(false);
  struct Step {
    uint64_t advance_ms;  // before the flood
    int bells;            // rung in all after it
  } steps[] = {{0, 1}, {pc::kBeepMs - 1, 1}, {1, 2}, {pc::kBeepMs * 10, 3}};
  const uint64_t start = host.NowMs();
  uint64_t advanced = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.advance_ms);
    host.Advance(s.advance_ms);
    advanced += s.advance_ms;
    WriteText(std::string(10000, '\a'));
    EXPECT_EQ(host.Bells(), s.bells);
    EXPECT_EQ(host.NowMs() - start, advanced);  // played at once
  }
  EXPECT_TRUE(host.Tones().empty());
  host.SetAudio(true);
  WriteText("\a\a\a");
  EXPECT_EQ(host.Bells(), 3);
  EXPECT_EQ(host.NowMs() - start, advanced + 3 * pc::kBeepMs);
}

TEST_F(ConsoleTest, MoveCursorIgnoresPositionsOutsideTheWindow) {
  MoveCursor(10, 10);
  // Each position is one step outside the 80x25 screen, so the cursor stays at 10,10.
  for (auto [x, y] : {std::pair{0, 5}, {5, 0}, {81, 5}, {5, 26}}) {
    MoveCursor(x, y);
    EXPECT_EQ(CursorX(), 10);
    EXPECT_EQ(CursorY(), 10);
  }
  // The 20x5 window starts at column 11, row 6. Cursor positions become window-relative, so the
  // cursor reads as column 1.
  SetWindow(11, 6, 30, 10);
  EXPECT_EQ(CursorX(), 1);
  MoveCursor(21, 1);
  EXPECT_EQ(CursorX(), 1);
  // Window position 20,5 is screen column 11+19=30, row 6+4=10, which the host reports.
  MoveCursor(20, 5);
  EXPECT_EQ(host.CursorCol(), 30);
  EXPECT_EQ(host.CursorRow(), 10);
  SetWindow(30, 1, 20, 5);  // reversed corners: ignored
  // WindMinX counts from zero, so 10 is the earlier window's column 11.
  EXPECT_EQ(Con().WindMinX, 10);
}

TEST_F(ConsoleTest, WindowConfinesWritingAndScrolling) {
  Con().ConsoleAttr = 0x07;
  ClearWindow();
  SetWindow(5, 5, 9, 6);
  WriteText("abcdefghijkl");
  // 5 wide, 2 high: "abcde" scrolled off; "fghij" then "kl".
  EXPECT_EQ(host.Text(5, 5, 5), "fghij");
  EXPECT_EQ(host.Text(5, 6, 5), "kl   ");
  // Columns 4 and 10 lie just outside the window and stay blank.
  EXPECT_EQ(host.Text(4, 5, 1), " ");
  EXPECT_EQ(host.Text(10, 5, 1), " ");
}

TEST_F(ConsoleTest, ScrollCountZeroBlanksTheRegion) {
  WriteText("hello");
  Con().ConsoleAttr = 0x40;
  // A count of zero blanks the whole region in ConsoleAttr instead of moving rows.
  ScrollUp(1, 1, 80, 25, 0);
  EXPECT_EQ(host.Text(1, 1, 5), "     ");
  EXPECT_EQ(host.Attr(1, 1), 0x40);
}

TEST_F(ConsoleTest, ScrollDownMovesRowsAndClipsToWindow) {
  MoveCursor(1, 1);
  WriteText("row1\r\nrow2");
  // Corners beyond the screen are clipped, so the whole screen moves down one row and row 1 comes
  // in blank.
  ScrollDown(1, 1, 200, 200, 1);
  EXPECT_EQ(host.Text(1, 2, 4), "row1");
  EXPECT_EQ(host.Text(1, 3, 4), "row2");
  EXPECT_EQ(host.Text(1, 1, 4), "    ");
}

// Every cell numbered, then a region scrolled: the rows move within the
// region's columns only, the rows brought in are blank in the console's
// colour, and nothing outside the region changes. Whole-width regions and
// narrower ones take different paths.
TEST_F(ConsoleTest, ScrollingMovesTheRegionOnly) {
  struct Case {
    bool up;
    int x1, y1, x2, y2, n;
  };
  // The cases include full-screen, full-width part and narrower regions, a count of zero, a count
  // beyond the height (9 on two rows) and a one-row region.
  const Case cases[] = {
      {true, 1, 1, 80, 25, 1},  {true, 1, 3, 80, 20, 2},  {false, 1, 3, 80, 20, 2},
      {false, 1, 1, 80, 25, 1}, {true, 1, 5, 80, 9, 5},   {true, 1, 5, 80, 9, 0},
      {true, 3, 4, 70, 22, 3},  {false, 3, 4, 70, 22, 3}, {true, 1, 2, 79, 24, 1},
      {false, 2, 1, 80, 25, 4}, {true, 1, 25, 80, 25, 1}, {false, 1, 24, 80, 25, 9},
  };
  const uint8_t kBlankAttr = 0x5A;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.up ? "up " : "down ") << c.x1 << "," << c.y1 << " "
                                    << c.x2 << "," << c.y2 << " by " << c.n);
    Con().ConsoleAttr = 0x07;
    uint16_t before[25][80];
    for (int y = 1; y <= 25; ++y)
      for (int x = 1; x <= 80; ++x) {
        // Each cell's attribute and glyph come from its position, so misplaced rows show; for
        // example, 1,1 gives attribute 81, glyph 2.
        before[y - 1][x - 1] = static_cast<uint16_t>(((y * 80 + x) % 251) << 8 | (x + y) % 256);
        WriteCell(x, y, before[y - 1][x - 1]);
      }
    Con().ConsoleAttr = kBlankAttr;
    if (c.up)
      ScrollUp(c.x1, c.y1, c.x2, c.y2, c.n);
    else
      ScrollDown(c.x1, c.y1, c.x2, c.y2, c.n);
    const int height = c.y2 - c.y1 + 1;
    // A count of zero or at least the height clears the region: for 1,24..25 by 9, height 2 gives
    // n=2, and every source row falls outside.
    const int n = c.n == 0 || c.n >= height ? height : c.n;
    for (int y = 1; y <= 25; ++y)
      for (int x = 1; x <= 80; ++x) {
        uint16_t want = before[y - 1][x - 1];
        if (x >= c.x1 && x <= c.x2 && y >= c.y1 && y <= c.y2) {
          // Scrolling up, a cell takes the cell n rows below it; scrolling down, the cell n rows
          // above. A source outside the region yields a blank.
          const int from = c.up ? y + n : y - n;
          want = from >= c.y1 && from <= c.y2 ? before[from - 1][x - 1]
                                              : static_cast<uint16_t>(kBlankAttr << 8 | ' ');
        }
        // DisplayCell counts from zero, while the console functions count from one.
        ASSERT_EQ(pc::DisplayCell(x - 1, y - 1), want) << "at " << x << "," << y;
      }
  }
}

TEST_F(ConsoleTest, FillRectRowsAndEmptyRectangles) {
  FillRect(1, 1, 80, 25, '#');
  Con().ConsoleAttr = 0x12;
  FillRect(1, 3, 80, 5, ' ');
  EXPECT_EQ(host.Row(2), std::string(80, '#'));
  EXPECT_EQ(host.Row(3), std::string(80, ' '));
  EXPECT_EQ(host.Row(5), std::string(80, ' '));
  EXPECT_EQ(host.Row(6), std::string(80, '#'));
  EXPECT_EQ(host.Attr(40, 4), 0x12);
  // A right edge left of the left edge makes an empty rectangle, so row 1 is untouched.
  FillRect(5, 1, 4, 1, ' ');
  EXPECT_EQ(host.Row(1), std::string(80, '#'));
  MoveCursor(7, 7);
  FillRect(1, 1, 300, 300, '.');  // clipped; the cursor does not move
  EXPECT_EQ(host.Char(80, 25), '.');
  EXPECT_EQ(CursorX(), 7);
}

TEST_F(ConsoleTest, InsertAndDeleteAtTheRightEdge) {
  MoveCursor(1, 1);
  WriteText("abcdef");
  // At column 80 nothing is left to shift, so insert only writes X and delete only blanks it.
  InsertChar(80, 1, 'X');
  EXPECT_EQ(host.Text(1, 1, 6), "abcdef");
  EXPECT_EQ(host.Char(80, 1), 'X');
  DeleteChar(80, 1);
  EXPECT_EQ(host.Char(80, 1), ' ');
  // Inserting at column 2 shifts "bcdef" right; deleting column 1 then shifts everything left.
  InsertChar(2, 1, '+');
  EXPECT_EQ(host.Text(1, 1, 7), "a+bcdef");
  DeleteChar(1, 1);
  EXPECT_EQ(host.Text(1, 1, 6), "+bcdef");
}

TEST_F(ConsoleTest, WriteCenteredFieldWidth) {
  // The 32-character text centred in 80 columns starts at column (80-32)/2+1=25. The whole row is
  // filled in attribute 30, and ConsoleAttr stays 30.
  WriteCentered(25, 30, "BRISVANE 1.0 -  Press any key...");
  EXPECT_EQ(host.Text(25, 25, 32), "BRISVANE 1.0 -  Press any key...");
  EXPECT_EQ(host.Text(1, 25, 24), std::string(24, ' '));
  EXPECT_EQ(host.Attr(1, 25), 30);
  EXPECT_EQ(host.Attr(80, 25), 30);
  EXPECT_EQ(Con().ConsoleAttr, 30);
  // With 79 characters, (80-79)/2 is 0, so the text starts at column 1.
  WriteCentered(3, 7, std::string(79, 'w'));
  EXPECT_EQ(host.Char(1, 3), 'w');
}

TEST_F(ConsoleTest, CursorShapes) {
  HideCursor();
  EXPECT_FALSE(host.CursorVisible());
  ShowCursor();
  EXPECT_TRUE(host.CursorVisible());
  // CRTC registers 0x0A and 0x0B hold the cursor's start and end scan lines.
  EXPECT_EQ(pc::g_pc().crtc[0x0A], 5);
  EXPECT_EQ(pc::g_pc().crtc[0x0B], 6);
}

TEST_F(ConsoleTest, KeysAndExtendedKeys) {
  host.Keys("a");
  host.Ext(pc::scan::kF1);
  EXPECT_FALSE(KeyWaiting());  // idle keys arrive only when the program waits
  EXPECT_EQ(GetKey(), 'a');
  // An extended key reads as 0 first, then its scan code on the next call.
  EXPECT_EQ(GetKey(), 0);
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(GetKey(), pc::scan::kF1);
  EXPECT_FALSE(KeyWaiting());
}

TEST_F(ConsoleTest, CtrlBreakEndsTheProgramAtTheNextWrite) {
  // Both events are due at time 0, so the next write finds the break: it echoes ^C, goes to the
  // next row, empties the key buffer and ends with code 255.
  host.CtrlBreakAt(0);
  host.KeyAt(0, 'q', 0x10);
  try {
    WriteText("x");
    FAIL() << "expected the program to end";
  } catch (const pc::SimExit& e) {
    EXPECT_EQ(e.code, 255);
  }
  EXPECT_EQ(host.Text(2, 1, 2), "^C");
  EXPECT_EQ(host.CursorRow(), 2);
  EXPECT_EQ(pc::KbdCount(), 0);  // waiting keys are discarded
}

TEST_F(ConsoleTest, CtrlBreakWithCheckingOffIsKeyThree) {
  // With break checking off, Ctrl-C and Ctrl-Break both read as key 3 and writing goes on without
  // ending the program.
  SetCheckBreak(false);
  host.CtrlC();
  EXPECT_EQ(GetKey(), 3);
  host.CtrlBreak();
  EXPECT_EQ(GetKey(), 3);  // the 0000h key
  WriteText("still running");
}

TEST_F(ConsoleTest, DelaysSleepInTheHostWithoutDrift) {
  uint64_t start = host.NowMs();
  // A thousand delays of 3 ms add up to exactly 3000 ms, so nothing is lost per call.
  for (int i = 0; i < 1000; ++i) DelayMs(3);
  EXPECT_EQ(host.NowMs() - start, 3000u);
}

TEST_F(ConsoleTest, SpeakerToneProgramsTheTimer) {
  SpeakerTone(18);
  EXPECT_TRUE(host.Tones().empty());
  // 440 Hz gives divisor 1193181/440 = 2711, and 1193181/2711 gives back 440.
  SpeakerTone(440);
  ASSERT_FALSE(host.Tones().empty());
  EXPECT_EQ(host.Tones().back().hz, 1193181u / (1193181u / 440));
  SpeakerOff();
  EXPECT_EQ(host.Tones().back().hz, 0u);
}

// The adapter, mode and rows configure the machine; the want_ fields are what the console must
// detect.
struct DetectCase {
  pc::Adapter adapter;
  uint8_t mode;
  uint8_t rows;
  uint8_t want_class;
  uint16_t want_segment;
  uint8_t want_rows;
  bool want_snow;
};

class DetectScreenTest : public ::testing::TestWithParam<DetectCase> {};

TEST_P(DetectScreenTest, ClassSegmentAndRows) {
  const DetectCase& c = GetParam();
  pc::PcConfig cfg;
  cfg.adapter = c.adapter;
  cfg.start_mode = c.mode;
  cfg.rows = c.rows;
  pc::MachineScope fresh;
  pc::SimHost h(cfg);
  zvtest::StartConsole();
  EXPECT_EQ(Con().AdapterClass, c.want_class);
  EXPECT_EQ(Con().VideoSegment, c.want_segment);
  EXPECT_EQ(Con().VideoRows, c.want_rows);
  EXPECT_EQ(Con().VideoCols, 80);
  EXPECT_EQ(Con().CheckSnow, c.want_snow);
}

INSTANTIATE_TEST_SUITE_P(
    Adapters, DetectScreenTest,
    ::testing::Values(DetectCase{pc::Adapter::VgaColor, 3, 25, 8, 0xB800, 25, false},
                      DetectCase{pc::Adapter::VgaColor, 3, 50, 8, 0xB800, 50, false},
                      DetectCase{pc::Adapter::VgaMono, 7, 25, 7, 0xB000, 25, false},
                      DetectCase{pc::Adapter::EgaColor, 3, 43, 4, 0xB800, 43, false},
                      DetectCase{pc::Adapter::EgaMono, 7, 25, 5, 0xB000, 25, false},
                      DetectCase{pc::Adapter::McgaColor, 3, 25, 10, 0xB800, 25, false},
                      // No EGA/VGA BIOS: 0040:0084 holds 0, so 25 rows.
                      DetectCase{pc::Adapter::Cga, 3, 25, 2, 0xB800, 25, true},
                      DetectCase{pc::Adapter::Mda, 7, 25, 1, 0xB000, 25, false}));

TEST_F(ConsoleTest, GraphicsModeIsReplacedByTextMode) {
  pc::PcConfig cfg;
  // Mode 0x13 is a graphics mode; InitConsole must switch to text mode 3.
  cfg.start_mode = 0x13;
  pc::MachineScope fresh;
  pc::SimHost h(cfg);
  InitConsole();
  EXPECT_EQ(pc::BiosGetMode(), 3);
}

TEST_F(ConsoleTest, SnowCheckPathGoesThroughTheBios) {
  pc::PcConfig cfg;
  cfg.adapter = pc::Adapter::Cga;
  pc::MachineScope fresh;
  pc::SimHost h(cfg);
  zvtest::StartConsole();
  // On CGA the console checks for snow, so cell writes and reads go through the BIOS, which moves
  // the cursor and then restores it.
  ASSERT_TRUE(Con().CheckSnow);
  MoveCursor(3, 3);
  WriteCell(10, 10, MakeCell('Q', 0x4E));
  EXPECT_EQ(ReadCell(10, 10), MakeCell('Q', 0x4E));
  EXPECT_EQ(h.Char(10, 10), 'Q');
  EXPECT_EQ(CursorX(), 3);  // the BIOS path puts the cursor back
}

}  // namespace
