/*
 * Tests the screen library's lookup and drawing. Records are built with the sqz encoder
 * (EncodeRecord, BuildLibrary) or by hand, passed to PopMem or PopLibMem, and then the simulated
 * host's cells, cursor, border, blink state and row count are checked. TextWindow, Shape and Full
 * build screens, and WithStream swaps in a hand-written cell stream. Failures are read through
 * ExitCodeOf, which catches the simulated exit and returns its code, together with the report text
 * left on the host screen. Tests that need another adapter or row count open a fresh MachineScope
 * and SimHost and call Start again before drawing.
 */
#include "screens/screenlib.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "screens/encoder/sqz_encode.h"
#include "screens_fixture.h"

using namespace render;
using namespace toolkit;
using namespace screens;

namespace {

using Bytes = std::vector<uint8_t>;

// A one-row window at (left, top) showing text in attribute 07.
sqz::Screen TextWindow(int left, int top, std::string_view text) {
  sqz::Screen s;
  s.type = 0;
  s.left = left;
  s.top = s.bottom = top;
  // Columns are inclusive, so "abc" at left 1 gives right 3.
  s.right = left + static_cast<int>(text.size()) - 1;
  for (char c : text) s.cells.push_back(MakeCell(static_cast<uint8_t>(c), 0x07));
  return s;
}

// A version-4 record of s's header with a hand-made cell stream.
Bytes WithStream(const sqz::Screen& s, const std::vector<uint16_t>& words) {
  Bytes r = sqz::EncodeRecord(s);
  // Keeps only the 36-byte version-4 header. The cell stream then starts right after it.
  r.resize(36);
  for (uint16_t w : words) {
    // Each word is stored little-endian, so 0x1E41 becomes the bytes 41h, 1Eh.
    r.push_back(static_cast<uint8_t>(w & 0xFF));
    r.push_back(static_cast<uint8_t>(w >> 8));
  }
  return r;
}

// Sets only the header. The cell list stays empty, for tests that write their own stream or only
// need a header.
sqz::Screen Shape(int type, int left, int top, int right, int bottom) {
  sqz::Screen s;
  s.type = type;
  s.left = left, s.top = top, s.right = right, s.bottom = bottom;
  return s;
}

// A full screen filled with one cell, except the last, which is 'Z'.
sqz::Screen Full(int type, uint16_t cell = MakeCell('.', 0x17)) {
  // Type 1 starts at row 2, leaving row 1 free, so it holds 24 rows and 1920 cells. Every other
  // type starts at row 1 and holds 2000 cells.
  sqz::Screen s = Shape(type, 1, type == 1 ? 2 : 1, 80, 25);
  s.cells.assign(static_cast<size_t>(s.Height() * 80), cell);
  s.cells.back() = MakeCell('Z', 0x1E);
  return s;
}

// "getdelayLonger" matches GetDelay on its first eight characters. "viewmsg " matches despite its
// trailing blank. The 81h byte matches the stored 9Ah byte under the library's upper-casing.
TEST_F(ScreenTest, LookupIgnoresCaseTrailingBlanksAndCharactersAfterEight) {
  Bytes lib = sqz::BuildLibrary({{"ViewMsg", sqz::EncodeRecord(TextWindow(1, 1, "view"))},
                                 {"GetDelay", sqz::EncodeRecord(TextWindow(1, 1, "delay"))},
                                 {"M\x9ASLI", sqz::EncodeRecord(TextWindow(1, 1, "cp437"))},
                                 {"A", sqz::EncodeRecord(TextWindow(1, 1, "first"))}},
                                "10/06/93 17:03:27");
  const std::pair<const char*, const char*> cases[] = {
      {"ViewMsg", "view"},   {"VIEWMSG", "view"},         {"viewmsg ", "view"},
      {"GetDelay", "delay"}, {"getdelayLonger", "delay"}, {"m\x81sli", "cp437"},
      {"a", "first"},
  };
  // Every record is drawn at (1,1), so each case overwrites the one before it.
  for (auto [name, shown] : cases) {
    SCOPED_TRACE(name);
    PopLibMem(lib, name);
    EXPECT_EQ(host.Text(1, 1, static_cast<int>(std::string(shown).size())), shown);
  }
}

TEST_F(ScreenTest, LookupFindsFirstAndLastOfAFullDirectory) {
  std::vector<std::pair<std::string, Bytes>> records;
  // One hundred names fill the directory. This is the largest count, since 101 is refused as
  // malformed.
  for (int i = 0; i < 100; ++i) {
    std::string n = "S" + std::to_string(100 + i);  // S100..S199
    records.emplace_back(n, sqz::EncodeRecord(TextWindow(1, 1, n)));
  }
  Bytes lib = sqz::BuildLibrary(records, "01/01/00 00:00:00");
  for (const char* name : {"S100", "S199", "S150", "s101"}) {
    SCOPED_TRACE(name);
    PopLibMem(lib, name);
    // The lower-case lookup "s101" finds the record whose text is the stored name S101.
    EXPECT_EQ(host.Text(1, 1, 4), UpperStr(name));
  }
  EXPECT_EQ(ExitCodeOf([&] { PopLibMem(lib, "S200"); }), kErrScreenNotFound);
}

TEST_F(ScreenTest, MissingNameIsTheFatalReportWithThePaddedName) {
  Bytes lib = sqz::BuildLibrary({{"KORBNR", sqz::EncodeRecord(TextWindow(1, 1, "x"))}}, "");
  // The lookup ends the program with code 2.
  EXPECT_EQ(ExitCodeOf([&] { PopLibMem(lib, "nope"); }), 2);
  std::string screen = host.Screen();
  EXPECT_NE(screen.find("Error # 2 (File not found)"), std::string::npos);
  // The name appears upper-cased and padded to eight characters, so NOPE is followed by four
  // blanks.
  EXPECT_NE(screen.find("ERROR: Screen NOPE     not found in linked screen library [PopLibMem]"),
            std::string::npos);
}

// A word FFnn repeats the next word nn times. A word 00nn copies the next nn words unchanged,
// which is why FF43 is drawn as a cell. A count of 0 draws nothing but still consumes what follows
// it. Here 1+0+3+2+0+4 fills the 10-cell window, so the last pair is never read.
TEST_F(ScreenTest, CellStreamRepeatsLiteralsAndSingleCells) {
  MoveCursor(7, 9);
  Bytes rec = WithStream(Shape(0, 5, 3, 14, 3), {
                                                    0x1E41,                  // 'A'
                                                    0xFF00, 0x1F58,          // repeat 0: nothing
                                                    0xFF03, 0x0042,          // 3 x 'B' in 00
                                                    0x0002, 0xFF43, 0x0744,  // literal 2
                                                    0x0000,                  // literal 0
                                                    0xFF04, 0x1E45,          // 4 x 'E'
                                                    0xFF50, 0x0758,  // beyond the window: unread
                                                });
  PopMem(rec);
  const uint16_t expected[] = {0x1E41, 0x0042, 0x0042, 0x0042, 0xFF43,
                               0x0744, 0x1E45, 0x1E45, 0x1E45, 0x1E45};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(host.Cell(5 + i, 3), expected[i]) << i;
  // Cells on either side of the window keep the cleared blank in attribute 07.
  EXPECT_EQ(host.Cell(15, 3), 0x0720);
  EXPECT_EQ(host.Cell(4, 3), 0x0720);
  EXPECT_EQ(host.CursorCol(), 7);  // drawing does not move the cursor
  EXPECT_EQ(host.CursorRow(), 9);
}

TEST_F(ScreenTest, WindowsDecodeRowByRowFullScreensStraightThrough) {
  // Each row of the 3-wide window is decoded separately, and columns 9 and 13 stay blank.
  PopMem(WithStream(Shape(0, 10, 5, 12, 6), {0xFF03, 0x0761, 0xFF03, 0x0762}));
  EXPECT_EQ(host.Text(9, 5, 5), " aaa ");
  EXPECT_EQ(host.Text(9, 6, 5), " bbb ");

  // 25 rows: steps of 255 cells run across row ends.
  std::vector<uint16_t> words;
  // Seven repeats of 255 give 1785 'x' cells, and D7h adds 215 'y' cells, for 2000 in total, which
  // is exactly 80 by 25.
  for (int i = 0; i < 7; ++i) words.insert(words.end(), {0xFFFF, 0x1778});
  words.insert(words.end(), {0xFFD7, 0x1779});  // 215 more: 2000
  PopMem(WithStream(Shape(2, 1, 1, 80, 25), words));
  EXPECT_EQ(host.Text(1, 1, 3), "xxx");
  // The 1785th cell, 0-based 1784, is row 23 (1784/80 = 22), column 25 (1784%80 = 24, plus 1).
  EXPECT_EQ(host.Char(25, 23), 'x');  // cell 1785
  EXPECT_EQ(host.Char(26, 23), 'y');
  EXPECT_EQ(host.Cell(80, 25), 0x1779);
}

TEST_F(ScreenTest, EncodedCellsComeBackAsTheyWere) {
  // Runs, pairs and singles, many in attributes 00h and FFh, which only fit
  // in repeats and literal blocks.
  const uint8_t attrs[] = {0x00, 0xFF, 0x17, 0x00, 0x4E};
  uint32_t seed = 12345;
  // A linear congruential step that yields 15-bit values. The fixed seed makes every run of the
  // test draw the same cells.
  auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  for (int type : {0, 2}) {
    SCOPED_TRACE(type);
    sqz::Screen s = type == 0 ? Shape(0, 7, 4, 70, 9) : Shape(2, 1, 1, 80, 25);
    while (s.cells.size() < static_cast<size_t>(s.Width() * s.Height())) {
      uint16_t cell = MakeCell(static_cast<uint8_t>('a' + next() % 3), attrs[next() % 5]);
      // One run in four is 0 to 299 copies of the cell; the others are a single cell. A run of 0
      // adds nothing.
      for (uint32_t n = next() % 4 == 0 ? next() % 300 : 1; n > 0; --n) s.cells.push_back(cell);
    }
    // The last run can pass the window's size, so the list is cut back to Width by Height cells,
    // which is 64x6 or 80x25.
    s.cells.resize(static_cast<size_t>(s.Width() * s.Height()));
    PopMem(sqz::EncodeRecord(s));
    for (int y = 0; y < s.Height(); ++y)
      for (int x = 0; x < s.Width(); ++x)
        ASSERT_EQ(host.Cell(s.left + x, s.top + y), s.cells[static_cast<size_t>(y * s.Width() + x)])
            << x << "," << y;
  }
}

TEST_F(ScreenTest, TwentyFourRowScreenLeavesRowOneInTheBorderColour) {
  sqz::Screen s = Full(1);
  s.border = 9;
  PopMem(sqz::EncodeRecord(s));
  EXPECT_EQ(host.Cell(1, 2), MakeCell('.', 0x17));
  EXPECT_EQ(host.Char(80, 25), 'Z');
  // The free row 1 is filled with blanks whose background is the border colour: border 9 gives
  // attribute 90h.
  for (int x = 1; x <= 80; ++x) ASSERT_EQ(host.Cell(x, 1), MakeCell(' ', 0x90)) << x;
  EXPECT_EQ(pc::g_pc().border, 9);
}

struct AdapterCase {
  pc::Adapter adapter;
  uint8_t mode;
  bool bright;
  bool blink_after;
  bool sets_border;
  // On adapters that set the border, this is 40h, border 4 as the background. Elsewhere it stays
  // 07h.
  uint8_t row1_attr;  // the free row of a 24-row screen with border 4
};

TEST_F(ScreenTest, BorderAndBlinkByAdapter) {
  using A = pc::Adapter;
  const AdapterCase cases[] = {
      {A::Mda, 7, true, false, false, 0x07},      {A::Mda, 7, false, true, false, 0x07},
      {A::Hercules, 7, true, false, false, 0x07}, {A::Cga, 3, true, false, true, 0x40},
      {A::Cga, 3, false, true, true, 0x40},       {A::EgaColor, 3, true, false, false, 0x07},
      {A::McgaColor, 3, true, false, true, 0x40}, {A::VgaColor, 3, true, true, true, 0x40},
  };
  for (const AdapterCase& c : cases) {
    // Adapter times ten plus bright tells apart the cases that share an adapter.
    SCOPED_TRACE(static_cast<int>(c.adapter) * 10 + c.bright);
    pc::PcConfig cfg;
    cfg.adapter = c.adapter;
    cfg.start_mode = c.mode;
    pc::MachineScope fresh;
    pc::SimHost h(cfg);
    Start();
    // The border is set to 2 first, so an adapter that leaves the border alone still shows 2
    // afterwards.
    pc::BiosSetBorder(2);
    sqz::Screen s = Full(1);
    s.border = 4;
    s.bright = c.bright;
    PopMem(sqz::EncodeRecord(s));
    EXPECT_EQ(pc::g_pc().blink_enabled, c.blink_after);
    EXPECT_EQ(pc::g_pc().border, c.sets_border ? 4 : 2);
    EXPECT_EQ(h.Attr(1, 1), c.row1_attr);
    EXPECT_EQ(h.Char(80, 25), 'Z');
  }
}

struct LineCase {
  pc::Adapter adapter;
  uint8_t rows_now;
  uint8_t designed;
  int bottom;
  int rows_after;
};

// For example, VGA at 50 rows with a 25-row design drops to 25, but with the window's bottom at
// row 30 it keeps 50. EGA asked for 50 gives 43, and CGA stays at 25.
TEST_F(ScreenTest, LineCountFollowsTheDesignedRows) {
  using A = pc::Adapter;
  const LineCase cases[] = {
      {A::VgaColor, 50, 25, 25, 25}, {A::VgaColor, 43, 25, 1, 25}, {A::VgaColor, 50, 25, 30, 50},
      {A::VgaColor, 25, 43, 1, 50},  {A::VgaColor, 43, 50, 1, 50}, {A::VgaColor, 50, 66, 1, 50},
      {A::VgaColor, 25, 60, 1, 25},  {A::EgaColor, 25, 50, 1, 43}, {A::Cga, 25, 43, 1, 25},
      {A::EgaColor, 43, 25, 1, 25},  {A::VgaColor, 28, 25, 1, 28},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.adapter)) + " " + std::to_string(c.rows_now) +
                 " " + std::to_string(c.designed) + " " + std::to_string(c.bottom));
    pc::PcConfig cfg;
    cfg.adapter = c.adapter;
    cfg.rows = c.rows_now;
    pc::MachineScope fresh;
    pc::SimHost h(cfg);
    Start();
    sqz::Screen s = TextWindow(1, c.bottom, "w");
    s.rows = c.designed;
    PopMem(sqz::EncodeRecord(s));
    EXPECT_EQ(ScreenRows(), c.rows_after);
    // The library's row count and the console's VideoRows must agree after the switch.
    EXPECT_EQ(Con().VideoRows, c.rows_after);
  }

  // A 50-row screen on a 25-row VGA switches first and reaches row 50.
  pc::MachineScope fresh;
  pc::SimHost h;
  Start();
  sqz::Screen s = Full(4);
  s.rows = 50;
  PopMem(sqz::EncodeRecord(s));
  // The 'Z' that ends Full's cell list lands at column 80, row 50, once the switch to 50 rows has
  // been made.
  EXPECT_EQ(h.Char(80, 50), 'Z');
  EXPECT_EQ(h.Char(1, 49), '.');
}

TEST_F(ScreenTest, VersionThreeRecords) {
  // A window with its menu rectangle after the stream.
  Bytes v3 = {'S', 3, 8, 1, 8, 8, 0, 0x4F, 41, 0, 0, 1};
  // The stream decodes to blank, Y, two 'e' from the FF02 repeat, blank, N, o and blank: " Yee No
  // ".
  for (int w : {0x0720, 0x0E59, 0xFF02, 0x0765, 0x0720, 0x0E4E, 0x076F, 0x0720}) {
    v3.push_back(static_cast<uint8_t>(w & 0xFF));
    v3.push_back(static_cast<uint8_t>(w >> 8));
  }
  Bytes with_menu = v3;
  // The menu rectangle follows the stream in the same order: top, left, bottom, right.
  with_menu.insert(with_menu.end(), {8, 1, 8, 8});
  host.Keys("n");
  PopMem(with_menu);
  EXPECT_EQ(host.Text(1, 8, 8), " Yee No ");
  EXPECT_EQ(Menu().MenuChoice, 'N');
  EXPECT_EQ(host.Attr(6, 8), 0x4F);  // the record's highlight

  // A record that flags a menu but ends right after its stream is refused.
  EXPECT_EQ(ExitCodeOf([&] { PopMem(v3); }), kErrBadSqz);  // menu rectangle missing

  // 2000 cells make a 25-row full screen; byte 8 = 9 asks for bright backgrounds.
  pc::PcConfig cfg;
  cfg.adapter = pc::Adapter::Cga;
  pc::MachineScope fresh;
  pc::SimHost h(cfg);
  Start();
  // Rows 1 to 25 and columns 1 to 80, with border 6 in byte 6.
  Bytes full = {'S', 3, 1, 1, 25, 80, 6, 0, 9, 0, 0, 0};
  // The bytes FA FF read as the word FFFA, a repeat of 250. Eight of these make 2000 cells of '#'
  // in attribute 21h.
  for (int i = 0; i < 8; ++i) full.insert(full.end(), {0xFA, 0xFF, '#', 0x21});
  PopMem(full);
  EXPECT_EQ(h.Cell(80, 25), MakeCell('#', 0x21));
  EXPECT_EQ(pc::g_pc().border, 6);
  EXPECT_FALSE(pc::g_pc().blink_enabled);
}

TEST_F(ScreenTest, ARecordsMenuRunsBeforeTheCallReturns) {
  sqz::Screen s = TextWindow(3, 4, " Yes  No ");
  s.menu = true;
  s.mleft = 3, s.mtop = 4, s.mright = 11, s.mbottom = 4;
  s.hi = 0x5F;
  host.Keys("n");
  PopMem(sqz::EncodeRecord(s));
  // The key is consumed inside PopMem, so the menu has ended before PopMem returns.
  EXPECT_TRUE(host.ScriptDone());
  EXPECT_EQ(Menu().MenuItem, 2);
  EXPECT_EQ(Menu().MenuText, "NO");

  host.Keys("y");
  s.menu = false;
  PopMem(sqz::EncodeRecord(s));
  // With the menu flag cleared, nothing reads the 'y', and it stays queued.
  EXPECT_EQ(host.IdleLeft(), 1u);
}

TEST_F(ScreenTest, MalformedRecordsAreTheFatalReportNeverAReadOutside) {
  // A bare 36-byte header with no cell stream, used to test type codes.
  auto header_only = [](int type) {
    Bytes r = sqz::EncodeRecord(Shape(type, 1, 1, 80, 25));
    r.resize(36);
    return r;
  };
  Bytes wrong_sig = sqz::EncodeRecord(TextWindow(1, 1, "abc"));
  wrong_sig[0] = 'X';
  Bytes v5 = sqz::EncodeRecord(TextWindow(1, 1, "abc"));
  v5[1] = 5;
  Bytes far_stream = sqz::EncodeRecord(TextWindow(1, 1, "abc"));
  // Byte 2 is part of the stream offset, and F0h moves it past the record's end.
  far_stream[2] = 0xF0;
  Bytes cut_stream = sqz::EncodeRecord(TextWindow(1, 1, "abcdef"));
  cut_stream.resize(cut_stream.size() - 3);
  // The repeat count is the last word, with no cell after it to repeat.
  Bytes cut_repeat = WithStream(Shape(0, 1, 1, 4, 1), {0xFF04});
  Bytes inverted = sqz::EncodeRecord(TextWindow(1, 1, "abc"));
  inverted[23] = 9;  // left column after the right
  const Bytes whole_header = header_only(2);

  struct Case {
    const char* name;
    Bytes record;
    int code;
    const char* detail;
  };
  const Case cases[] = {
      {"empty", {}, 13, "Invalid Saywhat SQZ Format "},
      {"no S", wrong_sig, 13, "Invalid Saywhat SQZ Format "},
      {"version 5", v5, 13, "Invalid Saywhat SQZ Format "},
      {"short header", Bytes(whole_header.begin(), whole_header.begin() + 20), 13,
       "Invalid Saywhat SQZ Format "},
      {"stream offset outside", far_stream, 13, "Invalid Saywhat SQZ Format "},
      {"stream cut short", cut_stream, 13, "Invalid Saywhat SQZ Format "},
      {"repeat without its cell", cut_repeat, 13, "Invalid Saywhat SQZ Format "},
      {"repeat across a window row",
       WithStream(Shape(0, 1, 1, 3, 2), {0xFF04, 0x0741, 0xFF02, 0x0742}), 13,
       "Invalid Saywhat SQZ Format "},
      {"literal across a window row",
       WithStream(Shape(0, 1, 1, 2, 2), {0x0003, 0x0741, 0x0741, 0x0741, 0x0742}), 13,
       "Invalid Saywhat SQZ Format "},
      {"full screen overrun",
       WithStream(Shape(2, 1, 1, 80, 25),
                  {0xFFFF, 0x0720, 0xFFFF, 0x0720, 0xFFFF, 0x0720, 0xFFFF, 0x0720, 0xFFFF, 0x0720,
                   0xFFFF, 0x0720, 0xFFFF, 0x0720, 0xFFFF, 0x0720}),
       13, "Invalid Saywhat SQZ Format "},
      {"window turned inside out", inverted, 13, "Invalid Saywhat SQZ Format "},
      {"type 5", header_only(5), 5, "Unknown Screen Type in SQZ file."},
      {"type 255", header_only(255), 255, "Unknown Screen Type in SQZ file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from reset runtime, kit and menu state, so one report cannot leak into the
    // next check.
    Start();
    // A copy of exactly the record's size, so that the sanitizers see any read past it.
    std::vector<uint8_t> exact(c.record);
    EXPECT_EQ(ExitCodeOf([&] { PopMem(exact); }), c.code);
    EXPECT_NE(host.Screen().find(c.detail), std::string::npos);
  }
}

// Every edge of a window's rectangle, wrong in each direction: the record is
// refused before anything is drawn, in both record versions.
TEST_F(ScreenTest, WindowsInsideOutOrOffTheScreenAreRefused) {
  struct Case {
    const char* name;
    int left, top, right, bottom;
  };
  const Case cases[] = {
      {"left after right", 6, 3, 5, 3},       {"top below bottom", 5, 4, 6, 3},
      {"left column 0", 0, 3, 5, 3},          {"top row 0", 5, 0, 6, 3},
      {"right past column 80", 78, 3, 81, 3}, {"bottom past row 25", 5, 24, 6, 26},
      {"right at 255", 1, 3, 255, 3},         {"bottom at 255", 5, 1, 5, 255},
  };
  for (const Case& c : cases) {
    for (int version : {4, 3}) {
      SCOPED_TRACE(std::string(c.name) + ", version " + std::to_string(version));
      Start();
      Bytes r = sqz::EncodeRecord(TextWindow(1, 1, "ab"));
      // Version 4 keeps the rectangle at bytes 22 to 25, and version 3 keeps it at bytes 2 to 5,
      // in the same order.
      const size_t at = version == 4 ? 22 : 2;  // top, left, bottom, right
      r[at] = static_cast<uint8_t>(c.top);
      r[at + 1] = static_cast<uint8_t>(c.left);
      r[at + 2] = static_cast<uint8_t>(c.bottom);
      r[at + 3] = static_cast<uint8_t>(c.right);
      if (version == 3) {
        r[1] = 3;
        r[11] = 0;                                // no menu
        // Removing bytes 12 to 35 turns the 36-byte version-4 header into a 12-byte version-3 one.
        r.erase(r.begin() + 12, r.begin() + 36);  // the cell stream follows a 12-byte header
      }
      const std::string before = host.Screen();
      EXPECT_EQ(ExitCodeOf([&] { PopMem(r); }), kErrBadSqz);
      EXPECT_NE(host.Screen().find("Invalid Saywhat SQZ Format "), std::string::npos);
      // "ab" is missing from the screen, which shows the record was refused before any cell was
      // drawn.
      EXPECT_EQ(host.Screen().find("ab"), std::string::npos);
    }
  }
  // The largest window that fits is drawn.
  Start();
  // The bottom-right corner, columns 79 and 80 of row 25, touches both limits and is still
  // accepted.
  sqz::Screen edge = Shape(0, 79, 25, 80, 25);
  edge.cells = {MakeCell('y', 0x07), MakeCell('z', 0x07)};
  PopMem(sqz::EncodeRecord(edge));
  EXPECT_EQ(host.Text(79, 25, 2), "yz");
}

TEST_F(ScreenTest, MalformedLibrariesAreTheFatalReport) {
  const Bytes good = sqz::BuildLibrary({{"ONE", sqz::EncodeRecord(TextWindow(1, 1, "one"))}}, "");
  // Each case changes its own copy of the good library, so the cases stay independent.
  auto with = [&](std::function<void(Bytes&)> f) {
    Bytes b = good;
    f(b);
    return b;
  };
  const std::pair<const char*, Bytes> cases[] = {
      {"shorter than the directory", Bytes(good.begin(), good.begin() + 1000)},
      {"count above 100", with([](Bytes& b) { b[22] = 101; })},
      {"offset not BCD", with([](Bytes& b) { b[46 + 9] = 0x1A; })},
      {"offset outside", with([&](Bytes& b) { b[46 + 8] = 0x99; })},
      {"record cut", Bytes(good.begin(), good.end() - 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    Start();
    EXPECT_EQ(ExitCodeOf([&] { PopLibMem(c.second, "one"); }), kErrBadSqz);
    // Each malformed library ends with error 13, the same code as a malformed record.
    EXPECT_NE(host.Screen().find("Error # 13 (Data invalid)"), std::string::npos);
  }
}

}  // namespace
