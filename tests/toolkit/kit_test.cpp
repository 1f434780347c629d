/*
 * Tests the toolkit's screen and input helpers, namely boxes, windows, colours, fatal reports,
 * cursor and screen queries, key and mouse events, tick waits and string functions, on the
 * simulated 80 by 25 text screen. The fixture fills every cell with a letter from (x + y) % 26 in
 * attribute 0x2A, so any cell a call did not touch can be told by its letter and colour. ShotHost
 * photographs the screen each time the program sleeps, which lets the box animation be checked
 * step by step. Tests that loop over cases call Start again to restore the pattern between them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/machine.h"
#include "pc/runtime.h"
#include "pc/sim_host.h"
#include "render/console.h"
#include "tests/support/start_kit.h"
#include "toolkit/toolkit.h"

using namespace render;
using namespace toolkit;

namespace {

using Cells = std::vector<uint16_t>;

// Photographs the screen whenever the program sleeps.
class ShotHost : public pc::SimHost {
 public:
  using pc::SimHost::SimHost;
  std::vector<Cells> shots;
  std::vector<uint64_t> times;
  // Captures all 2000 cells row by row, so cell (x, y) sits at index (y - 1) * 80 + x - 1, with
  // the clock at capture, then sleeps as the base host does so time still advances.
  void WaitUntil(uint64_t deadline_ms, bool wake_on_input) override {
    Cells c;
    for (int y = 1; y <= 25; ++y)
      for (int x = 1; x <= 80; ++x) c.push_back(Cell(x, y));
    shots.push_back(c);
    times.push_back(NowMs());
    pc::SimHost::WaitUntil(deadline_ms, wake_on_input);
  }
};

struct KitTest : ::testing::Test {
  pc::MachineScope machine;  // a fresh machine for every test
  ShotHost host;
  void SetUp() override { Start(); }
  void Start() {
    zvtest::StartKit();
    for (int y = 1; y <= 25; ++y)
      for (int x = 1; x <= 80; ++x)
        WriteCell(x, y, MakeCell(static_cast<uint8_t>('a' + (x + y) % 26), 0x2A));
  }
  std::string Screen() const { return host.Screen(); }
  Cells All() const {
    Cells c;
    for (int y = 1; y <= 25; ++y)
      for (int x = 1; x <= 80; ++x) c.push_back(host.Cell(x, y));
    return c;
  }
};

// --- Boxes

TEST_F(KitTest, FrameKinds) {
  // top-left, bottom edge, top edge, top-right, side, bottom-left, bottom-right
  struct {
    // Styles 6 and 15 are expected to draw exactly like style 1, and style 0 draws blanks in place
    // of lines.
    uint8_t style;
    uint8_t f[7];
  } cases[] = {
      {0, {' ', ' ', ' ', ' ', ' ', ' ', ' '}}, {1, {218, 196, 196, 191, 179, 192, 217}},
      {2, {201, 205, 205, 187, 186, 200, 188}}, {3, {219, 220, 223, 219, 219, 219, 219}},
      {4, {214, 196, 196, 183, 186, 211, 189}}, {5, {213, 205, 205, 184, 179, 212, 190}},
      {6, {218, 196, 196, 191, 179, 192, 217}}, {15, {218, 196, 196, 191, 179, 192, 217}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    // Yellow on blue in the say colours gives 1 << 4 | 14 = 0x1E, expected on both frame sides and
    // the blank inside.
    SetColors(14, 1, 0, 7);
    Box(10, 5, 20, 9, c.style, "");
    EXPECT_EQ(host.Char(10, 5), c.f[0]);
    EXPECT_EQ(host.Char(15, 9), c.f[1]);
    EXPECT_EQ(host.Char(15, 5), c.f[2]);
    EXPECT_EQ(host.Char(20, 5), c.f[3]);
    EXPECT_EQ(host.Char(10, 7), c.f[4]);
    EXPECT_EQ(host.Char(20, 7), c.f[4]);
    EXPECT_EQ(host.Char(10, 9), c.f[5]);
    EXPECT_EQ(host.Char(20, 9), c.f[6]);
    EXPECT_EQ(host.Text(11, 7, 9), std::string(9, ' '));
    for (int x = 10; x <= 20; ++x) EXPECT_EQ(host.Attr(x, 7), 0x1E);
    EXPECT_EQ(host.Char(9, 7), 'a' + (9 + 7) % 26);  // nothing outside
    EXPECT_EQ(host.Char(21, 10), 'a' + (21 + 10) % 26);
  }
}

TEST_F(KitTest, RaisedAndSunkenEdges) {
  // Lit: top edge, left side, top-left and bottom-left; dark: the others.
  struct {
    uint8_t style;
    int bg;
    uint8_t lit, dark;
  } cases[] = {
      {0x21, 3, 0x3B, 0x30},                         // raised: bright cyan / black on cyan
      {0x11, 3, 0x30, 0x3B},                         // sunken swaps
      {0x31, 3, 0x3B, 0x30},                         // both: raised wins
      {0x22, 7, 0x7F, 0x70}, {0x21, 0, 0x0E, 0x0E},  // on black: plain frame colours
      {0x01, 3, 0x3E, 0x3E},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    SetColors(14, static_cast<uint8_t>(c.bg), 0, 7);
    Box(10, 5, 20, 9, c.style, "");
    EXPECT_EQ(host.Attr(15, 5), c.lit);
    EXPECT_EQ(host.Attr(10, 7), c.lit);
    EXPECT_EQ(host.Attr(10, 5), c.lit);
    EXPECT_EQ(host.Attr(10, 9), c.lit);
    EXPECT_EQ(host.Attr(15, 9), c.dark);
    EXPECT_EQ(host.Attr(20, 7), c.dark);
    EXPECT_EQ(host.Attr(20, 5), c.dark);
    EXPECT_EQ(host.Attr(20, 9), c.dark);
    // The inside keeps the plain say colours whatever the edge style.
    EXPECT_EQ(host.Attr(15, 7), MakeAttr(14, c.bg));
  }
}

TEST_F(KitTest, TitleCentredAndCut) {
  SetColors(15, 1, 0, 7);
  Box(10, 5, 20, 9, 1, "Hi");  // D = 10: from 10 + 4 + 1
  EXPECT_EQ(host.Text(10, 5, 11), "\xDA\xC4\xC4\xC4\xC4Hi\xC4\xC4\xC4\xBF");
  // The title takes the say colours, 15 on 1, giving 0x1F.
  EXPECT_EQ(host.Attr(15, 5), 0x1F);
  // The cut title fills columns 11 to 20, over the top-right corner too; column 21 is outside the
  // box and keeps its pattern letter, 'a' + (21 + 5) % 26 = 'a'.
  Box(10, 5, 20, 9, 1, "ABCDEFGHIJKLMNOP");  // cut to D characters
  EXPECT_EQ(host.Text(10, 5, 12),
            "\xDA"
            "ABCDEFGHIJ"
            "a");
  Box(10, 5, 21, 9, 1, "Odd");  // D = 11: from 10 + 4 + 1
  EXPECT_EQ(host.Text(15, 5, 3), "Odd");
}

TEST_F(KitTest, Shadow) {
  struct {
    int x1, y1, x2, y2;
    // Shadow runs two columns right of the box and is cut at column 80; a box reaching row 25 gets
    // no shadow below.
    int right_cols;  // shadow columns right of the box
    bool bottom;
  } cases[] = {
      {10, 5, 60, 9, 2, true}, {10, 5, 78, 9, 2, true},    {10, 5, 79, 9, 1, true},
      {10, 5, 80, 9, 0, true}, {10, 20, 60, 25, 2, false},
  };
  for (const auto& c : cases) {
    // The trace encodes x2 and y2, for example 6009 for x2 = 60, y2 = 9.
    SCOPED_TRACE(c.x2 * 100 + c.y2);
    Start();
    SetColors(15, 1, 0, 7);
    Box(c.x1, c.y1, c.x2, c.y2, 0x81, "");
    int last = c.x2 + c.right_cols;
    for (int y = 1; y <= 25; ++y) {
      for (int x = 1; x <= 80; ++x) {
        if (x >= c.x1 && x <= c.x2 && y >= c.y1 && y <= c.y2) continue;
        // The right shadow starts one row below the top edge; the bottom shadow starts two columns
        // in from the left edge; both only recolour to 0x08 and keep the characters.
        bool right = x > c.x2 && x <= last && y >= c.y1 + 1 && y <= c.y2 + 1;
        bool below = c.bottom && y == c.y2 + 1 && x >= c.x1 + 2 && x <= last;
        ASSERT_EQ(host.Attr(x, y), right || below ? 0x08 : 0x2A) << x << "," << y;
        ASSERT_EQ(host.Char(x, y), 'a' + (x + y) % 26) << "characters are kept";
      }
    }
  }
}

TEST_F(KitTest, GrowingBox) {
  SetColors(15, 1, 0, 7);
  Cells before = All();
  Box(21, 6, 60, 16, 0x41, "T");
  // One shot per sleep: nineteen growing steps, each followed by a 20 ms sleep, so the shots fall
  // at 0, 20 and up to 360 ms and the clock ends at 380 ms.
  ASSERT_EQ(host.shots.size(), 19u);
  for (size_t i = 0; i < host.times.size(); ++i) EXPECT_EQ(host.times[i], 20 * i);
  EXPECT_EQ(host.NowMs(), 19u * 20u);
  // Step k spans k/20 of the box around its centre (40, 11).
  auto frame = [](const Cells& s, int x, int y) {
    return CellChar(s[static_cast<size_t>((y - 1) * 80 + x - 1)]);
  };
  EXPECT_EQ(frame(host.shots[3], 37, 10), 218);  // step 4: 37..44 x 10..12
  EXPECT_EQ(frame(host.shots[3], 44, 12), 217);
  EXPECT_EQ(frame(host.shots[9], 31, 9), 218);  // step 10: 31..50 x 9..13
  EXPECT_EQ(frame(host.shots[9], 50, 13), 217);
  EXPECT_EQ(frame(host.shots[18], 22, 7), 218);  // step 19: 22..59 x 7..15
  EXPECT_EQ(frame(host.shots[18], 59, 15), 217);
  // Every step stays inside the final box.
  for (const Cells& shot : host.shots) {
    int changed = 0;
    for (int y = 1; y <= 25; ++y) {
      for (int x = 1; x <= 80; ++x) {
        size_t i = static_cast<size_t>((y - 1) * 80 + x - 1);
        // Counts cells outside the final box that differ from the pattern, which must stay zero
        // for every step.
        if ((x < 21 || x > 60 || y < 6 || y > 16) && shot[i] != before[i]) ++changed;
      }
    }
    EXPECT_EQ(changed, 0);
  }
  EXPECT_EQ(host.Char(21, 6), 218);
  EXPECT_EQ(host.Char(41, 6), 'T');
}

TEST_F(KitTest, PositionsCountInTheWindow) {
  SetWindow(11, 6, 70, 20);
  SetColors(15, 1, 0, 7);
  // Positions are counted from the window corner (11, 6), so this box lands on (11, 6) to (15, 8).
  Box(1, 1, 5, 3, 1, "");
  EXPECT_EQ(host.Char(11, 6), 218);
  EXPECT_EQ(host.Char(15, 8), 217);
  Say(2, 2, "ok");
  EXPECT_EQ(host.Text(12, 7, 2), "ok");
  EXPECT_EQ(host.CursorCol(), 14);
  EXPECT_EQ(host.CursorRow(), 7);
  // PaintCells takes x, y, count, foreground, background: 2 << 4 | 4 = 0x24 at window (1, 4),
  // screen (11, 9).
  PaintCells(1, 4, 3, 4, 2);
  EXPECT_EQ(host.Attr(11, 9), 0x24);
  PushWindow(1, 1, 2, 2);
  // A pushed window's corners are stored in screen terms: (1, 1) to (2, 2) becomes (11, 6) to (12,
  // 7).
  EXPECT_EQ(Kit().windows.back().x1, 11);
  EXPECT_EQ(Kit().windows.back().y2, 7);
  PopWindow();
}

// --- Text and colours

TEST_F(KitTest, ColoursSayAndPaint) {
  uint8_t sf, sb, gf, gb;
  GetColors(sf, sb, gf, gb);
  EXPECT_EQ(sf, 7);
  EXPECT_EQ(sb, 0);
  EXPECT_EQ(gf, 0);
  EXPECT_EQ(gb, 7);

  SetColors(0x8E, 1, 15, 4);  // blinking yellow on blue
  GetColors(sf, sb, gf, gb);
  EXPECT_EQ(sf, 0x8E);
  EXPECT_EQ(sb, 1);
  // The 0x80 blink bit is kept with the foreground: 0x80 | 1 << 4 | 0x0E = 0x9E.
  EXPECT_EQ(Kit().colors.cur, 0x9E);
  SetHiColors(12, 3);
  PushColors();
  SetColors(2, 0, 3, 0);
  SetHiColors(1, 1);
  Say(78, 3, "abcdef");  // cut at the screen edge
  EXPECT_EQ(host.Text(78, 3, 3), "abc");
  EXPECT_EQ(host.Attr(78, 3), 0x02);
  // Cell (1, 4) still holds its pattern letter, 'a' + (1 + 4) % 26, so the cut text did not wrap.
  EXPECT_EQ(host.Char(1, 4), 'a' + 5 % 26);  // no wrap
  PopColors();
  GetColors(sf, sb, gf, gb);
  EXPECT_EQ(Kit().colors.say, 0x9E);
  // PopColors brings back the get colours pushed earlier: 4 << 4 | 15 = 0x4F.
  EXPECT_EQ(Kit().colors.get, 0x4F);
  uint8_t hf, hb;
  GetHiColors(hf, hb);
  EXPECT_EQ(hf, 12);
  EXPECT_EQ(hb, 3);

  PaintCells(79, 5, 5, 0, 7);  // keeps characters, stops at the edge
  EXPECT_EQ(host.Attr(80, 5), 0x70);
  // Column 80 row 5 keeps its letter, 'a' + 85 % 26.
  EXPECT_EQ(host.Char(80, 5), 'a' + 85 % 26);
  EXPECT_EQ(host.Attr(1, 6), 0x2A);
}

// --- Window stack and fatal reports

TEST_F(KitTest, WindowStackRestoresLastInFirstOut) {
  Cells original = All();
  // Corners beyond the screen are cut to (80, 25) before the area is saved.
  PushWindow(70, 20, 85, 30);  // clipped to the screen
  SetColors(15, 1, 0, 7);
  Box(70, 20, 80, 25, 2, "");
  Cells boxed = All();
  PushWindow(1, 1, 10, 3);
  Say(1, 1, "overwrite!");
  EXPECT_EQ(WindowDepth(), 2);
  PopWindow();
  EXPECT_EQ(All(), boxed);
  PopWindow();
  EXPECT_EQ(All(), original);
  // Once both windows are popped, all the heap they held has been returned.
  EXPECT_EQ(Kit().HeapFree, KitState{}.HeapFree);
}

// A record of a machine that holds a share of its kit's heap.
struct HeldShare {
  KitHeapShare share;
};

// A machine's shares go with it: another machine's heap, current when it
// goes, keeps what it had.
TEST_F(KitTest, SharesGoWithTheirMachine) {
  // Inside the scope Kit() is the other machine's kit, so the 1000-byte share is taken from its
  // heap; afterwards the outer kit's free heap must be as it started.
  const uint32_t before = Kit().HeapFree;
  {
    pc::MachineScope other;
    pc::SimHost other_host;
    zvtest::StartKit();
    ASSERT_TRUE(pc::Record<HeldShare>().share.Grow(1000));
    EXPECT_EQ(Kit().HeapFree, before - 1000);
  }
  EXPECT_EQ(Kit().HeapFree, before);
}

TEST_F(KitTest, FatalReports) {
  struct {
    const char* name;
    void (*act)();
    int code;
    const char* line2;
    const char* detail;
  } cases[] = {
      {"no memory",
       [] {
         // A hundred bytes cannot hold a full-screen save, so PushWindow must exit with a report.
         Kit().HeapFree = 100;
         PushWindow(1, 1, 80, 25);
       },
       217, "Error # 217 (Insufficient memory)", "Insufficient Memory [PushWindow]"},
      {"empty stack", [] { PopWindow(); }, 218, "Error # 218 (Invalid pointer specified)",
       "Empty Window Stack [PopWindow]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Start();
    MoveCursor(1, 1);
    host.SetAudio(false);
    int bells = host.Bells();
    int code = -1;
    try {
      c.act();
    } catch (const pc::SimExit& e) {
      code = e.code;
    }
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(host.Bells(), bells + 1);
    // A fatal report fills rows 1 to 4: the halt line, the error number, the detail naming the
    // call, and a dashed rule.
    EXPECT_EQ(host.Row(1).substr(0, 15), "Program halted.");
    EXPECT_EQ(host.Row(2).substr(0, std::string(c.line2).size()), c.line2);
    EXPECT_EQ(host.Row(3).substr(0, std::string(c.detail).size()), c.detail);
    EXPECT_EQ(host.Row(4), std::string(80, '-'));
  }
}

// --- Cursor and screen

TEST_F(KitTest, CursorAndScreenQueries) {
  EXPECT_TRUE(host.CursorVisible());
  // The shape is set before hiding so CursorOn has a known shape to bring back.
  pc::BiosSetCursorShape(0x0507);
  CursorOff();
  EXPECT_FALSE(host.CursorVisible());
  EXPECT_FALSE(CursorIsOn());
  CursorOff();  // twice: the shape to come back to is kept
  CursorOn();
  uint16_t shape = 0;
  pc::BiosGetCursor(nullptr, nullptr, &shape);
  EXPECT_EQ(shape, 0x0507);
  EXPECT_EQ(VideoMode(), 3);
  for (auto [last, rows] : {std::pair{0, 25}, {24, 25}, {20, 25}, {42, 43}, {49, 50}}) {
    // A last-row byte of 0 is read as 25 rows; otherwise the row count is last row plus one.
    pc::SetBdaByte(pc::bda::kLastRow, static_cast<uint8_t>(last));
    EXPECT_EQ(ScreenRows(), rows) << last;
  }
  EXPECT_TRUE(ColorDisplay());
  // With this adapter class ColorDisplay must report false.
  Con().AdapterClass = 1;
  EXPECT_FALSE(ColorDisplay());
}

// --- Events and mouse regions

TEST_F(KitTest, KeyEvents) {
  host.Keys("a");
  host.Ext(pc::scan::kF1);
  host.Ext(pc::scan::kUp);
  EventRec rec;
  WaitEvent(rec);
  EXPECT_EQ(rec.Kind, kKeyEvent);
  EXPECT_EQ(rec.Char(), 'a');
  // A typed character carries scan code 0 in its event.
  EXPECT_EQ(rec.ScanCode(), 0);
  WaitEvent(rec);
  EXPECT_EQ(rec.Char(), 0);
  EXPECT_EQ(rec.ScanCode(), pc::scan::kF1);
  // The Up key is read in two calls: WaitKey first returns 0, then the scan code.
  EXPECT_EQ(WaitKey(), 0);
  EXPECT_EQ(WaitKey(), pc::scan::kUp);
  // All three queued keys are used, so a fourth wait runs out of script.
  EXPECT_THROW(WaitKey(), pc::SimStarved);
}

TEST_F(KitTest, MouseRegions) {
  AddMouseRegion(20, 5, 10, 7, 0x8001, pc::mouseev::kRightUp);  // corners in any order
  AddMouseRegion(1, 1, 80, 25, 0xFFFF, pc::mouseev::kLeftDown | pc::mouseev::kLeftUp);
  // Regions are added but delivery is off, so this click is dropped and the next event is the key.
  host.Click(15, 6, pc::mousebtn::kRight);  // not delivered: regions are off
  host.Keys("k");
  EventRec rec;
  WaitEvent(rec);
  EXPECT_EQ(rec.Kind, kKeyEvent);

  MouseRegionsOn();
  host.Click(15, 6, pc::mousebtn::kRight);
  // A click with no button named uses the left one and gives a down and an up event; only the
  // full-screen region asks for left events.
  host.Click(30, 12);
  WaitEvent(rec);
  EXPECT_EQ(rec.Kind, kMouseEvent);
  EXPECT_EQ(rec.Code(), 0x8001);
  EXPECT_EQ(rec.Bits, pc::mouseev::kRightUp);
  EXPECT_EQ(rec.Col(), 15);
  EXPECT_EQ(rec.Row(), 6);
  WaitEvent(rec);
  EXPECT_EQ(rec.Code(), 0xFFFF);
  EXPECT_EQ(rec.Bits, pc::mouseev::kLeftDown);
  WaitEvent(rec);
  EXPECT_EQ(rec.Bits, pc::mouseev::kLeftUp);
  EXPECT_FALSE(EventReady());

  // PushMouse: an empty list, delivery stopped; PopMouse brings both back.
  PushMouse();
  EXPECT_TRUE(Kit().regions.empty());
  EXPECT_FALSE(Kit().regions_on);
  AddMouseRegion(1, 1, 5, 5, 7, pc::mouseev::kLeftUp);
  PopMouse();
  EXPECT_EQ(Kit().regions.size(), 2u);
  EXPECT_TRUE(Kit().regions_on);
  // The two regions left after PopMouse hold 16 heap bytes each.
  EXPECT_EQ(Kit().HeapFree + 2 * 16, KitState{}.HeapFree);

  MouseRegionsOff();
  // With delivery off again the click is dropped and the key arrives.
  host.Click(15, 6, pc::mousebtn::kRight);
  host.Keys("z");
  WaitEvent(rec);
  EXPECT_EQ(rec.Char(), 'z');
}

TEST_F(KitTest, WithoutMouseRegionsAreNotKept) {
  pc::PcConfig cfg;
  cfg.mouse_present = false;
  // A second host is built from a config with no mouse present.
  ShotHost h(cfg);
  Start();
  PushMouse();
  AddMouseRegion(1, 1, 5, 5, 1, pc::mouseev::kLeftUp);
  MouseRegionsOn();
  EXPECT_TRUE(Kit().regions.empty());
  // The preceding PushMouse kept nothing either, so PopMouse must not fail on an empty stack.
  PopMouse();  // no stack to run empty
  EXPECT_TRUE(Kit().region_stack.empty());
}

TEST_F(KitTest, WaitTickSleepsToTheNextTick) {
  // The clock starts at noon, on a tick boundary; a tick is 86,400,000 /
  // 1,573,040 ms, so the next boundaries fall at 55 and 110 ms (rounded up).
  uint32_t t0 = pc::BiosTicks();
  WaitTickOrEvent();
  EXPECT_EQ(host.NowMs(), 55u);
  EXPECT_EQ(pc::BiosTicks(), t0 + 1);
  WaitTickOrEvent();
  EXPECT_EQ(host.NowMs(), 110u);
  EXPECT_EQ(pc::BiosTicks(), t0 + 2);
  // A key due at 120 ms comes before the next tick at 165 ms, so the wait ends at 120 ms.
  host.KeyAt(120, 'x', pc::ScanCodeOf('x'));
  WaitTickOrEvent();  // input wakes it early
  EXPECT_EQ(host.NowMs(), 120u);
  EXPECT_TRUE(EventReady());
  host.Keys("y");
  WaitTickOrEvent();  // a typed key arrives at once
  EXPECT_EQ(host.NowMs(), 120u);
}

// --- Strings

TEST(KitStrings, UpCaseChar) {
  // Expected values: letters drop by 32, the eight listed bytes map to their partners, and every
  // other byte stays as it is.
  for (int c = 0; c < 256; ++c) {
    uint8_t want = static_cast<uint8_t>(c);
    if (c >= 'a' && c <= 'z') want = static_cast<uint8_t>(c - 32);
    const int from[] = {129, 130, 132, 134, 135, 145, 148, 164};
    const int to[] = {154, 144, 142, 143, 128, 146, 153, 165};
    for (int i = 0; i < 8; ++i)
      if (c == from[i]) want = static_cast<uint8_t>(to[i]);
    EXPECT_EQ(UpCaseChar(static_cast<uint8_t>(c)), want) << c;
  }
  EXPECT_EQ(UpperStr("ab\x81z!\xA4Q"), "AB\x9AZ!\xA5Q");
  EXPECT_EQ(LowerStr("AB\x9AZ!\xA5q"), "ab\x81z!\xA4q");
  // Results are capped at 255 characters.
  EXPECT_EQ(UpperStr(std::string(300, 'a')).size(), 255u);
}

TEST(KitStrings, TrimAndSpaces) {
  EXPECT_EQ(TrimLeft("  a b  "), "a b  ");
  EXPECT_EQ(TrimRight("  a b  "), "  a b");
  EXPECT_EQ(TrimLeft("   "), "");
  EXPECT_EQ(TrimRight("\tx\t"), "\tx\t");  // blanks only
  EXPECT_EQ(Spaces(-3), "");
  EXPECT_EQ(Spaces(0), "");
  EXPECT_EQ(Spaces(3), "   ");
  EXPECT_EQ(Spaces(300).size(), 255u);
}

// Short texts are padded with blanks; long ones keep their end, with "..." taking three places
// when the width is at least 4, as in "...f" for width 4 and plain "def" for width 3.
TEST(KitStrings, FitLeftKeepsTheEnd) {
  struct Case {
    const char* text;
    size_t width;
    const char* fitted;
  } cases[] = {
      {"/home/art", 12, "/home/art   "},
      {"/home/art/1996", 14, "/home/art/1996"},
      {"/home/art/1996/acid-pack", 21, "...art/1996/acid-pack"},
      {"abcdef", 3, "def"},
      {"abcdef", 4, "...f"},
      {"abcdef", 0, ""},
      {"", 2, "  "},
  };
  for (const Case& c : cases) EXPECT_EQ(FitLeft(c.text, c.width), c.fitted) << c.text << c.width;
}

// Leading blanks, a dollar sign, commas and a plus are passed over, digits are read up to the
// first other character, and the result is clamped to -32768..32767, so "99999" gives 32767.
TEST(KitStrings, StrToInt) {
  struct {
    const char* s;
    int v;
  } cases[] = {
      {"123", 123},     {"  42", 42},       {"+7", 7},
      {"$1,234", 1234}, {"12abc", 12},      {"abc", 0},
      {"", 0},          {"-15", -15},       {"32767", 32767},
      {"99999", 32767}, {"1234567", 32767}, {"-99999", -32768},
      {"007", 7},       {" $ +5", 5},       {"5 6", 5},
      {"000000", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(StrToInt(c.s), c.v) << c.s;
}

TEST(KitStrings, CountAndPosition) {
  // Counts "; a ; b ; ;" as four separators, and an empty pattern or text gives 0.
  EXPECT_EQ(CountStr(";", ";a;b;;"), 4);
  EXPECT_EQ(CountStr("ab", "abab-ab"), 3);
  EXPECT_EQ(CountStr("", "abc"), 0);
  EXPECT_EQ(CountStr("x", ""), 0);
  struct {
    int n;
    const char* sub;
    const char* s;
    int pos;
  } cases[] = {
      {1, ";", "a;b;c", 2},   {2, ";", "a;b;c", 4},  {3, ";", "a;b;c", 0}, {-1, ";", "a;b;c", 4},
      {-2, ";", "a;b;c", 2},  {-3, ";", "a;b;c", 0}, {0, ";", "a;b;c", 0}, {1, "bc", "abcbc", 2},
      {-1, "bc", "abcbc", 4}, {1, "z", "abc", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(PosNth(c.n, c.sub, c.s), c.pos) << c.n << c.sub << c.s;
}

}  // namespace
