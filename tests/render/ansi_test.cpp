/*
 * Tests the ANSI and AVATAR interpreter by feeding bytes one at a time to AnsiWriteChar and
 * reading the simulated host's cells, attributes and cursor back. The fixture builds a fresh
 * machine and host and starts the interpreter. It then fills the 80 x 25 screen with dots in
 * attribute 7, sets ConsoleAttr to 3, homes the cursor and routes music to a recorder, so any cell
 * written, cleared or left alone can be told apart. Table-driven cases cover CSI cursor, SGR,
 * erase and edit sequences, AVATAR ^V commands, ^Y repeats and insert mode. Separate tests cover
 * music, sequences split across calls, reset and each display adapter.
 */
#include "render/ansi.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "pc/machine.h"
#include "pc/sim_host.h"
#include "render/console.h"
#include "render/music.h"
#include "tests/support/start_console.h"

using namespace render;

using namespace std::literals;

namespace {

// Pieces handed to the music player, in order; it is global so that the capture-free RecordPiece
// can reach it.
std::vector<std::string> g_pieces;

// Records each piece the interpreter hands to the player instead of playing it.
uint8_t RecordPiece(std::string_view text) {
  g_pieces.emplace_back(text);
  return ' ';
}

// A fresh interpreter on a screen of dots in attribute 7, so that every
// clearing and every cell written shows.
struct AnsiTest : ::testing::Test {
  // Declared before host, so it is built first and destroyed last.
  pc::MachineScope machine;  // a fresh machine for every test
  pc::SimHost host;
  // The looping tests call this again between cases. The machine and host are not rebuilt then,
  // but the screen, attributes, cursor and recorded pieces are set up again.
  void SetUp() override {
    zvtest::StartInterpreter();
    Con().ConsoleAttr = 7;
    FillRect(1, 1, 80, 25, '.');
    Con().ConsoleAttr = 3;
    MoveCursor(1, 1);
    g_pieces.clear();
    // Every test sends music to RecordPiece; TearDown puts PlayMusic back.
    AnsiMusicPlayer() = RecordPiece;
  }
  void TearDown() override { AnsiMusicPlayer() = PlayMusic; }
  void Feed(std::string_view bytes) {
    // Cast through uint8_t so that bytes from 0x80 up reach the interpreter as 128 to 255, not
    // sign-extended.
    for (char c : bytes) AnsiWriteChar(static_cast<uint8_t>(c));
  }
};

// Cells expected on one row from a column; attr -1: not checked.
struct Cells {
  // 1-based column and row, as the host reads them.
  int col, row;
  std::string_view text;
  int attr = -1;
};

struct InterpCase {
  const char* name;
  std::string_view input;
  std::vector<Cells> cells;
  int x = 0, y = 0;  // the cursor afterwards; 0: not checked
};

// ^V ^H row col: the AVATAR cursor position.
#define GOTO(row, col) "\x16\x08" row col

// Inputs holding a NUL take the sv suffix so the string_view keeps the bytes after it. Literals
// are split after a hex escape so that a following hex-digit letter, such as the A after \x9e, is
// not read into it. Worked numbers: 300 wraps to 44, moving the cursor from column 1 to 45.
// Bright, blink, green on red is 0xCA, and swapping the colours gives 0xAC. The eleventh SGR
// parameter's digits append to the tenth, so 4 and 1 read as 41, red background, giving 0x47.
const InterpCase kCases[] = {
    {"text in the console attribute", "AB", {{1, 1, "AB", 3}, {3, 1, ".", 7}}, 3, 1},
    {"question mark ends CSI and is dropped", "\x1b[?7h", {{1, 1, "7h."}}, 3, 1},
    {"ESC then other byte shows both", "\x1bx", {{1, 1, "\x1bx."}}, 3, 1},
    {"ESC ESC shows one ESC, then SGR",
     "\x1b\x1b[0mZ",
     {{1, 1, "\x1bZ.", -1}, {2, 1, "Z", 7}},
     3,
     1},
    {"ESC inside CSI shows ESC [ and restarts",
     GOTO("\x02", "\x03") "\x1b[12\x1b[H",
     {{3, 2, "\x1b[."}},
     1,
     1},
    {"ESC ^L clears without showing ESC", "ab\x1b\x0c", {{1, 1, "   ", 3}}, 1, 1},
    {"ESC ^Y shows ESC and repeats", "\x1b\x19-\x03", {{1, 1, "\x1b---."}}, 5, 1},
    {"ESC ^V shows ESC and runs the command",
     "\x1b\x16\x01\x1e"
     "X",
     {{1, 1, "\x1bX", -1}, {2, 1, "X", 0x1E}}},
    {"cursor up beyond the top stays", GOTO("\x03", "\x01") "\x1b[5A", {}, 1, 3},
    {"cursor up, down, right, left", GOTO("\x0a", "\x0a") "\x1b[2A\x1b[B\x1b[3C\x1b[D", {}, 12, 9},
    {"zero counts one", GOTO("\x0a", "\x0a") "\x1b[0A\x1b[C", {}, 11, 9},
    {"right beyond the window stays", "\x1b[255C", {}, 1, 1},
    {"parameters wrap at 256", "\x1b[300C", {}, 45, 1},
    {"cursor position, 0 read as 1", "\x1b[5;7H\x1b[;f", {}, 1, 1},
    {"cursor position row and column", "\x1b[5;7f", {}, 7, 5},
    {"position outside the window ignored", "\x1b[3;3H\x1b[26;1H\x1b[1;81H", {}, 3, 3},
    {"restore before save stays", GOTO("\x04", "\x04") "\x1b[u", {}, 4, 4},
    {"save and restore", "\x1b[3;9H\x1b[s\x1b[20;20H\x1b[u", {}, 9, 3},
    {"SGR bright yellow on blue", "\x1b[0;1;33;44mY", {{1, 1, "Y", 0x1E}}},
    {"SGR empty is 0", "\x1b[1;31m\x1b[mY", {{1, 1, "Y", 0x07}}},
    {"SGR 4 is blue foreground, 5 blink", "\x1b[0;1;4;5mY", {{1, 1, "Y", 0x89}}},
    {"SGR 7 swaps colours, keeps bright and blink",
     "\x1b[0;1;5;32;41m\x1b[7mY",
     {{1, 1, "Y", 0xAC}}},
    {"SGR 8 hides", "\x1b[0;1;36;44;8mY", {{1, 1, "Y", 0x08}}},
    {"SGR unknown codes do nothing", "\x1b[0;2;3;38;48;90mY", {{1, 1, "Y", 0x07}}},
    {"SGR after ten parameters accumulates into the tenth",
     "\x1b[0;0;0;0;0;0;0;0;0;4;1mY",
     {{1, 1, "Y", 0x47}}},
    {"J 0 clears to the end of the screen",
     "\x1b[31m\x1b[3;5H\x1b[J",
     {{1, 3, "....", 0x07}, {5, 3, "    ", 0x04}, {1, 4, "        ", 0x04}, {1, 2, "...."}},
     5,
     3},
    {"J 1 clears the start, not the cursor cell",
     "\x1b[3;5H\x1b[1J",
     {{1, 2, "    "}, {1, 3, "    .."}, {1, 4, ".."}},
     5,
     3},
    {"J 2 clears in the interpreter attribute",
     "\x1b[1;35m\x1b[3;5H\x1b[2J",
     {{1, 1, "   ", 0x0D}, {80, 25, " ", 0x0D}},
     1,
     1},
    {"J with other values does nothing", "\x1b[3J\x1b[9J", {{1, 1, "..."}}},
    {"K 0, 1 and 2",
     "\x1b[2;5H\x1b[K\x1b[3;5H\x1b[1K\x1b[4;5H\x1b[2K",
     {{1, 2, "....   "}, {1, 3, "    ."}, {1, 4, "        "}, {80, 4, " "}, {80, 3, "."}}},
    {"J and K clear in ConsoleAttr, left by ^V ^L",
     "\x16\x0c\x4f\x00\x00\x1b[K"sv,
     {{1, 1, " ", 0x4F}, {80, 1, " ", 0x4F}, {1, 2, ".", 0x07}}},
    {"L inserts lines, blank at the cursor row", "a\x1b[1;1H\x1b[2L", {{1, 1, "  "}, {1, 3, "a."}}},
    {"M 1 deletes the cursor's line", "a\r\nb\x1b[1;1H\x1b[1M", {{1, 1, "b."}, {1, 25, "   "}}},
    {"M 0;0 deletes too", "a\r\nb\x1b[1;1H\x1b[0;0M", {{1, 1, "b."}}},
    {"P deletes characters", "abcdef\x1b[1;2H\x1b[2P", {{1, 1, "adef.."}, {79, 1, "  "}}},
    {"@ inserts blanks", "abc\x1b[1;2H\x1b[2@", {{1, 1, "a  bc."}}, 2, 1},
    {"unknown final dropped", "\x1b[5xZ", {{1, 1, "Z."}}},
    {"^L clears in attribute 3",
     "\x1b[1;31mab\x0c"
     "c",
     {{1, 1, "c ", 3}},
     2,
     1},
    {"^Y repeats", "\x19*\x04", {{1, 1, "****."}}, 5, 1},
    {"^Y count 0 writes nothing", "\x19x\x00"sv, {{1, 1, "."}}, 1, 1},
    {"^Y repeats ESC as a character", "\x19\x1b\x03", {{1, 1, "\x1b\x1b\x1b."}}},
    {"^V ^A sets all eight bits",
     "\x16\x01\x9e"
     "A",
     {{1, 1, "A", 0x9E}}},
    {"^V ^B sets blink",
     "\x16\x01\x1e\x16\x02"
     "B",
     {{1, 1, "B", 0x9E}}},
    {"^V ^H goes to row, column", GOTO("\x05", "\x0a") "Z", {{10, 5, "Z"}}, 11, 5},
    {"^V ^H outside the window ignored", GOTO("\x05", "\x0a") GOTO("\x1a", "\x01"), {}, 10, 5},
    {"^V ^C ^D ^E ^F move one step",
     GOTO("\x05", "\x05") "\x16\x03\x16\x03\x16\x05\x16\x06\x16\x06\x16\x04",
     {},
     4,
     4},
    {"^V ^C and ^F stop at the edge", "\x16\x03\x16\x06", {}, 1, 1},
    {"^V ^D and ^E stop at the edge", GOTO("\x19", "\x50") "\x16\x04\x16\x05", {}, 80, 25},
    {"^V ^G clears to the end of the line", "\x1b[1;3H\x16\x07", {{1, 1, "..  "}, {80, 1, " "}}},
    {"^V ^N deletes a character", "abc\x1b[1;1H\x16\x0e", {{1, 1, "bc.."}}},
    {"^V unknown code ignored, next byte a command",
     "\x16\x00\x01\x1e"
     "X"sv,
     {{1, 1, "X", 0x1E}}},
    {"^V ^Y pattern",
     "\x16\x19\x02"
     "abc"
     "\x02",
     {{1, 1, "abcabc."}},
     7,
     1},
    {"^V ^Y with n = 0", "\x16\x19\x00-\x05"sv, {{1, 1, "-----."}}},
    {"^V ^Y count 0",
     "\x16\x19\x01"
     "ab"
     "\x00"
     "c"sv,
     {{1, 1, "c."}}},
    {"^V ^J scrolls an area up",
     "\x1b[2;2Hab\x1b[3;2Hcd"
     "\x16\x0a\x01\x02\x02\x03\x03",
     {{1, 2, ".cd."}, {1, 3, ".  ."}}},
    {"^V ^K scrolls an area down",
     "\x1b[2;2Hab\x1b[3;2Hcd"
     "\x16\x0b\x01\x02\x02\x03\x03",
     {{1, 2, ".  ."}, {1, 3, ".ab."}}},
    {"^V ^J with 0 lines blanks the area",
     "\x16\x0a\x00\x01\x01\x02\x02"sv,
     {{1, 1, "  ."}, {1, 2, "  ."}}},
    {"^V ^L clears an area from the cursor",
     "\x1b[2;2H\x16\x0c\x1f\x01\x02"
     "x",
     {{1, 2, ".x  .", -1},
      {2, 2, "x", 0x1F},
      {1, 3, ".   .", -1},
      {4, 3, " ", 0x1F},
      {1, 4, "...."}},
     3,
     2},
    {"^V ^M fills an area with a character",
     "\x16\x0d\x2e*\x00\x01"sv,
     {{1, 1, "**", 0x2E}, {3, 1, ".", 0x07}, {1, 2, "...", 0x07}},
     1,
     1},
    {"insert mode pushes the row right",
     "0123456789\x1b[1;5H\x16\x09"
     "AB",
     {{1, 1, "0123AB456789.."}, {79, 1, ".."}},
     7,
     1},
    {"insert mode drops the last cells",
     "\x1b[1;79HYZ\x1b[1;1H\x16\x09"
     "AB",
     {{78, 1, "..."}, {1, 1, "AB."}}},
    {"insert mode inserts a CR glyph", "ab\x16\x09\r", {{1, 1, "ab\r."}}, 1, 1},
    {"insert mode lasts over sequences and ^Y",
     "abc\x1b[1;1H\x16\x09\x1b[1mX\x19-\x02",
     {{1, 1, "X--abc."}}},
    {"^V ^Y patterns are not inserted",
     "abc\x1b[1;1H\x16\x09\x16\x19\x00-\x02"sv,
     {{1, 1, "--c."}}},
    {"^V ^C ends insert mode",
     GOTO("\x02", "\x01") "abc\x1b[2;1H\x16\x09\x16\x03"
                          "\x1b[2;1HX",
     {{1, 2, "Xbc."}}},
    {"^L ends insert mode",
     "abc\x1b[1;1H\x16\x09\x0c"
     "X",
     {{1, 1, "X "}}},
};

#undef GOTO

// All cases share one fixture, so SetUp is rerun before each one. Text is always compared,
// attributes only where attr is 0 or more, and the cursor only where x is set.
TEST_F(AnsiTest, BytesToCellsAndCursor) {
  for (const InterpCase& c : kCases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Feed(c.input);
    for (const Cells& want : c.cells) {
      int len = static_cast<int>(want.text.size());
      EXPECT_EQ(host.Text(want.col, want.row, len), std::string(want.text))
          << "at " << want.col << "," << want.row;
      if (want.attr < 0) continue;
      for (int i = 0; i < len; ++i) {
        EXPECT_EQ(host.Attr(want.col + i, want.row), want.attr)
            << "attribute at " << want.col + i << "," << want.row;
      }
    }
    if (c.x) {
      EXPECT_EQ(CursorX(), c.x);
      EXPECT_EQ(CursorY(), c.y);
    }
    // Every input ends on a complete sequence, so the interpreter must be back in Ground, and no
    // case may have produced music.
    EXPECT_EQ(Ansi().state, AnsiMode::Ground);
    EXPECT_TRUE(g_pieces.empty());
  }
}

TEST_F(AnsiTest, TablesHoldExactlyTheirMembers) {
  std::string finals, music;
  // All 256 byte values are scanned in ascending order, so a stray member shows up and the
  // expected strings are in byte order.
  for (int b = 0; b < 256; ++b) {
    if (CsiFinals.Has(static_cast<uint8_t>(b))) finals += static_cast<char>(b);
    if (MusicChars.Has(static_cast<uint8_t>(b))) music += static_cast<char>(b);
  }
  EXPECT_EQ(finals, ";@ABCDHJKLMPfmsu");
  EXPECT_EQ(music, " #+-.0123456789<>ABCDEFGLMNOPST");
}

TEST_F(AnsiTest, AttributeCarriesAcrossConsoleChanges) {
  // Text is written in ConsoleAttr, which others may change; SGR starts
  // again from the interpreter's own attribute.
  Feed("\x1b[34mA");
  // A was written in 0x01 from SGR 34. B takes the 0x07 set from outside, and SGR 1 then brightens
  // the interpreter's own 0x01 to 0x09 rather than the 0x07.
  Con().ConsoleAttr = 7;
  Feed("B\x1b[1mC");
  EXPECT_EQ(host.Attr(1, 1), 0x01);
  EXPECT_EQ(host.Attr(2, 1), 0x07);
  EXPECT_EQ(host.Attr(3, 1), 0x09);
}

TEST_F(AnsiTest, SequenceCutBetweenFilesContinues) {
  // The CSI stays open across calls, waiting in CsiParams; 31 then completes it as red, 0x04.
  Feed("\x1b[3");
  EXPECT_EQ(Ansi().state, AnsiMode::CsiParams);
  Feed("1mR");
  EXPECT_EQ(host.Char(1, 1), 'R');
  EXPECT_EQ(host.Attr(1, 1), 0x04);
  // ^V ^Y with n = 1 takes n + 1 = 2 pattern bytes and then a count. Cut after 'a', it waits in
  // AvtArgs, and 'b' with a count of 3 writes ababab after the R.
  Feed(
      "\x16\x19\x01"
      "a");
  EXPECT_EQ(Ansi().state, AnsiMode::AvtArgs);
  Feed("b\x03");
  EXPECT_EQ(host.Text(2, 1, 7), "ababab.");
}

TEST_F(AnsiTest, TextWrapsAndScrollsThroughTheConsole) {
  // x and y fill columns 79 and 80 of row 25, and z wraps onto a new row. The screen scrolls up
  // one, so xy end up on row 24 and z on row 25.
  Feed("\x1b[25;79Hxyz");
  EXPECT_EQ(host.Text(79, 24, 2), "xy");
  EXPECT_EQ(host.Text(1, 25, 2), "z ");
  EXPECT_EQ(CursorY(), 25);
}

struct MusicCase {
  const char* name;
  std::string_view input;
  std::vector<std::string> pieces;
  std::string_view after;  // what row 1 shows afterwards
  AnsiMode state = AnsiMode::Ground;
};

// ^N ends a piece. After ESC [ M or ESC [ 0 M, the first byte is dropped when it is F or B, while
// a lower-case f stays as a note; music text is upper-cased.
const MusicCase kMusicCases[] = {
    {"upper-cased with its leading space", "\x1b[MF t120 l8 cde\x0e", {" T120 L8 CDE"}, "..."},
    {"ESC [ 0 M starts music, B consumed", "\x1b[0MBc\x0e", {"C"}, "..."},
    {"lower-case f is a note", "\x1b[Mfa\x0e", {"FA"}, "..."},
    {"a piece at every CR, LF ignored", "\x1b[MC\r\nD\r\x0e", {"C", "D"}, "..."},
    {"ESC ends music and starts a sequence", "\x1b[MC\x1b[1mX", {"C"}, "X.."},
    {"a byte that is not music ends it and is dropped", "\x1b[MCD!X", {"CD"}, "X.."},
    {"empty music plays nothing", "\x1b[M\x0eX", {}, "X.."},
    {"music left open waits for more", "\x1b[MC", {}, "...", AnsiMode::MusicText},
    {"music start waits for its first byte", "\x1b[M", {}, "...", AnsiMode::MusicStart},
};

TEST_F(AnsiTest, MusicIsCollectedInPieces) {
  for (const MusicCase& c : kMusicCases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Feed(c.input);
    EXPECT_EQ(g_pieces, c.pieces);
    EXPECT_EQ(host.Text(1, 1, 3), std::string(c.after));
    EXPECT_EQ(Ansi().state, c.state);
  }
}

TEST_F(AnsiTest, LongMusicIsPlayedIn121CharacterPieces) {
  // 130 notes are more than one piece of 121 holds, leaving 9 for the second piece at ^N.
  Feed("\x1b[M" + std::string(130, 'C') + "\x0e");
  ASSERT_EQ(g_pieces.size(), 2u);
  EXPECT_EQ(g_pieces[0], std::string(121, 'C'));
  EXPECT_EQ(g_pieces[1], std::string(9, 'C'));
}

TEST_F(AnsiTest, MusicPlaysThroughThePlayerAndHoldsTheDrawing) {
  AnsiMusicPlayer() = PlayMusic;
  Feed(
      "\x1b[MC\x0e"
      "A");
  // 1193181 is the PIT clock in hertz and 262 the frequency of middle C, so channel 2 was set for
  // the note. The host clock has moved on 500 ms before the A is drawn.
  EXPECT_EQ(pc::g_pc().pit_divisor2, 1193181 / 262);
  EXPECT_EQ(host.NowMs(), 500u);
  EXPECT_EQ(host.Char(1, 1), 'A');
}

// Patterns longer than the argument entries: the 198 pattern bytes that fit
// (entries 2 to 199) are written, the count is the last byte, and exactly the
// sequence's bytes are consumed.
TEST_F(AnsiTest, PatternLongerThanTheEntriesIsCutAndConsumedWhole) {
  // n + 1 pattern bytes are sent: 198 fit the entries exactly, 199 lose one and 256 lose 58. Each
  // time, the count 2 and the # must still be read in order.
  for (int n : {197, 198, 254, 255}) {
    SCOPED_TRACE(n);
    SetUp();
    std::string seq = "\x16\x19";
    seq += static_cast<char>(n);
    std::string pattern;
    for (int i = 0; i <= n; ++i) pattern += static_cast<char>('a' + i % 26);
    seq += pattern;
    seq += '\x02';
    Feed(seq + "#");
    std::string once = pattern.substr(0, std::min(n + 1, 198));
    std::string want = once + once + "#";
    std::string got;
    for (size_t i = 0; i < want.size(); ++i) {
      int pos = static_cast<int>(i);
      // The output runs past column 80, so cells are read row by row from the top left.
      got += static_cast<char>(host.Char(pos % 80 + 1, pos / 80 + 1));
    }
    EXPECT_EQ(got, want);
    EXPECT_EQ(Ansi().state, AnsiMode::Ground);
  }
}

TEST_F(AnsiTest, ResetSetsTheInitialState) {
  Feed("\x1b[1;31m\x1b[5;5H\x1b[s\x16\x09\x1b[");
  // Reset comes mid-CSI, with insert mode on and a position saved. The state returns to Ground,
  // both attributes to 3, and the saved column to 0.
  AnsiReset();
  EXPECT_EQ(Ansi().state, AnsiMode::Ground);
  EXPECT_EQ(Ansi().attr, 3);
  EXPECT_EQ(Con().ConsoleAttr, 3);
  EXPECT_FALSE(Ansi().insertMode);
  EXPECT_EQ(Ansi().savedX, 0);
  EXPECT_EQ(host.Char(5, 5), '.');  // the screen is left alone
}

// Scrolling and clearing on every adapter family: without an EGA or VGA BIOS
// the row count byte of the BIOS data area is 0, which means 25 rows.
TEST(AnsiAdapters, ClearAndScrollCoverTheWholeScreen) {
  struct Case {
    pc::Adapter adapter;
    uint8_t mode;
  };
  const Case cases[] = {{pc::Adapter::Cga, 3},
                        {pc::Adapter::Mda, 7},
                        {pc::Adapter::Hercules, 7},
                        {pc::Adapter::VgaColor, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.adapter));
    pc::PcConfig cfg;
    cfg.adapter = c.adapter;
    cfg.start_mode = c.mode;
    // Each adapter gets its own machine and host, destroyed at the end of the iteration.
    pc::MachineScope machine;
    pc::SimHost host(cfg);
    zvtest::StartInterpreter();
    auto feed = [](std::string_view bytes) {
      for (char b : bytes) AnsiWriteChar(static_cast<uint8_t>(b));
    };
    auto fill = [] {  // row r holds the letter 'a' + r - 1
      for (int r = 1; r <= 25; ++r) FillRect(1, r, 80, r, static_cast<uint8_t>('a' + r - 1));
    };

    fill();
    MoveCursor(1, 1);
    // CR LF moves to column 1 of row 2 without clearing, so the rest of the filled rows stays.
    feed("x\r\ny");
    EXPECT_EQ(host.Text(1, 1, 2), "xa");
    EXPECT_EQ(host.Text(1, 2, 2), "yb");
    feed("\x0c");
    // The last two rows prove that the clear reached row 25 on each adapter.
    for (int r : {1, 2, 13, 24, 25}) EXPECT_EQ(host.Text(1, r, 80), std::string(80, ' ')) << r;
    EXPECT_EQ(CursorX(), 1);
    EXPECT_EQ(CursorY(), 1);

    fill();
    MoveCursor(10, 25);
    // A line feed on row 25 scrolls up one, so row r now holds the letter of row r + 1. That puts
    // 'b' on top, 'm' on row 12 and 'y' on row 24, and leaves row 25 blank.
    feed("\n");
    EXPECT_EQ(host.Text(1, 1, 80), std::string(80, 'b'));
    EXPECT_EQ(host.Text(1, 12, 80), std::string(80, 'm'));
    EXPECT_EQ(host.Text(1, 24, 80), std::string(80, 'y'));
    EXPECT_EQ(host.Text(1, 25, 80), std::string(80, ' '));
    EXPECT_EQ(CursorY(), 25);
  }
}

}  // namespace
