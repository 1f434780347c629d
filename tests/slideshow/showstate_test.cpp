/*
 * Tests the slide show's shared state and its screen helpers on a simulated PC, each test on a
 * fresh machine and host. The state's text fields cut what is assigned to a fixed length.
 * MakeUpper changes only ASCII letters. WriteDirect puts text and an attribute straight onto the
 * screen, wrapping by screen row and ignoring the window, cursor and console attribute. QuitShow
 * ends through SimExit, blackening the border and resetting the attribute while the stored border
 * choice stays.
 */
#include "slideshow/showstate.h"

#include <gtest/gtest.h>

#include "pc/machine.h"
#include "pc/sim_host.h"
#include "render/console.h"
#include "tests/support/start_console.h"

using namespace render;
using namespace slideshow;

namespace {

struct ShowStateTest : ::testing::Test {
  pc::MachineScope machine;  // a fresh machine for every test
  pc::SimHost host;
  void SetUp() override {
    zvtest::StartConsole();
    InitDirectVideo();
  }
};

TEST_F(ShowStateTest, StringsKeepTheirFirstCharacters) {
  // 15 characters are cut to 12: "ABCDEFGHIJ.A".
  ShowState().CurFileName = "ABCDEFGHIJ.ANSI";
  EXPECT_EQ(ShowState().CurFileName.str(), "ABCDEFGHIJ.A");
  ShowState().CurExt = std::string(".ANSI");
  EXPECT_EQ(ShowState().CurExt, ".ANS");
  ShowState().CurNamePart = "LONGNAMES";
  EXPECT_EQ(ShowState().CurNamePart.size(), 8u);
  ShowState().CurDir = std::string(100, 'd');  // a Linux path is kept whole
  EXPECT_EQ(ShowState().CurDir.size(), 100u);
  ShowState().CurDirPart = ShowState().CurDir;
  // Unlike CurDir, CurDirPart keeps at most 67 characters of the 100.
  EXPECT_EQ(ShowState().CurDirPart.size(), 67u);
  ShowState().RepeatSlots[12] = "TWELVECHARS.ANS";
  EXPECT_EQ(ShowState().RepeatSlots[12], "TWELVECHARS.");
}

TEST_F(ShowStateTest, MakeUpperChangesOnlyAToZ) {
  ShortStr<12> name = "cartoon.ans";
  MakeUpper(name);
  EXPECT_EQ(name, "CARTOON.ANS");
  // The bytes 0x81 and 0xE9 lie above 127 and stay as they are; only 't' and 'z' change.
  std::string s = "\x81t\xE9-z~";
  MakeUpper(s);
  EXPECT_EQ(s, "\x81T\xE9-Z~");
}

TEST_F(ShowStateTest, WriteDirectRunsOnIntoTheNextRow) {
  SetWindow(10, 10, 20, 12);
  Con().ConsoleAttr = 0x1E;
  MoveCursor(2, 2);
  std::string text;
  for (int i = 0; i < 90; ++i) text += static_cast<char>('0' + i % 10);
  // The 90 characters from column 4 fill columns 4 to 80 of row 1 (77 of them), and the other 13
  // run on into columns 1 to 13 of row 2.
  WriteDirect(text, 4, 1, 78);
  EXPECT_EQ(host.Text(4, 1, 77), text.substr(0, 77));
  // Column 14 of row 2 is past the text, so it stays a blank with the default attribute.
  EXPECT_EQ(host.Text(1, 2, 14), text.substr(77) + " ");
  EXPECT_EQ(host.Attr(80, 1), 78);
  EXPECT_EQ(host.Attr(13, 2), 78);
  EXPECT_EQ(host.Attr(14, 2), 0x07);
  EXPECT_EQ(host.Char(3, 1), ' ');
  // Cursor, attribute and window untouched.
  EXPECT_EQ(host.CursorCol(), 11);
  EXPECT_EQ(host.CursorRow(), 11);
  EXPECT_EQ(Con().ConsoleAttr, 0x1E);
  EXPECT_EQ(Con().WindMinX, 9);

  std::string before = host.Screen();
  // An empty string writes neither characters nor the attribute.
  WriteDirect("", 1, 1, 0x4F);
  EXPECT_EQ(host.Screen(), before);
  EXPECT_EQ(host.Attr(1, 1), 0x07);
}

// A separate machine and host replace the fixture's, so the console is started again for a
// monochrome adapter in mode 7.
TEST_F(ShowStateTest, WriteDirectOnAMonochromeScreen) {
  pc::PcConfig mono;
  mono.adapter = pc::Adapter::Mda;
  mono.start_mode = 7;
  pc::MachineScope fresh;
  pc::SimHost h(mono);
  InitConsole();
  InitDirectVideo();
  EXPECT_EQ(DirectVideo().Segment, 0xB000);
  WriteDirect("CHANGED TO =>> ", 4, 1, 0x70);
  EXPECT_EQ(h.Text(4, 1, 15), "CHANGED TO =>> ");
}

TEST_F(ShowStateTest, QuitShowBlackensTheBorderButKeepsTheChoice) {
  ShowState().BorderColor = 9;
  SetBorderColor(9);
  EXPECT_EQ(pc::g_pc().border, 9);
  Con().ConsoleAttr = 0x4E;
  try {
    // Should QuitShow return without throwing, the checks below still run.
    QuitShow();
  } catch (const pc::SimExit& e) {
    EXPECT_EQ(e.code, 0);
  }
  EXPECT_EQ(pc::g_pc().border, 0);
  EXPECT_EQ(ShowState().BorderColor, 9);
  EXPECT_EQ(Con().ConsoleAttr, 7);
}

}  // namespace
