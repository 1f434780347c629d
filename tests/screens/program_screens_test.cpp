// The program's own screens: the library image, the menus they carry or
// that run over them, and their texts and colours where the program relies on them.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "screens/screenlib.h"
#include "screens_fixture.h"

using namespace screens;

namespace {

// Builds one string from the menu entries found on row y between columns x1 and x2, each as its
// text, a slash and its hot key, with single spaces between them. An empty span gives an empty
// string. The tests below compare the result against a whole row, for example "QUIT/Q" for the
// last entry of the mode menu.
std::string Choices(int x1, int y, int x2) {
  std::string s;
  for (const MenuEntry& e : FindMenuChoices(x1, y, x2, y)) {
    if (!s.empty()) s += ' ';
    s += e.text + '/' + static_cast<char>(e.hot);
  }
  return s;
}

// Checks the byte layout of the screen library image: a fixed header, a directory of seven slots,
// and then the screen records packed back to back up to the image's last byte.
TEST_F(ScreenTest, LibraryImageLayout) {
  ByteSpan lib = ScreenLibrary();
  ASSERT_GT(lib.size(), 1546u);
  EXPECT_EQ(lib[0], 2);
  EXPECT_EQ(lib[1], 'S');
  EXPECT_EQ(lib[2], 'L');
  // Byte 4 holds 17, the same as the length of the stamp that the regular expression below matches
  // (8 + 1 + 8 characters).
  EXPECT_EQ(lib[4], 17);
  std::string stamp(lib.begin() + 5, lib.begin() + 22);
  EXPECT_TRUE(std::regex_match(stamp, std::regex(R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d)"))) << stamp;
  // 16-bit words are read little-endian, low byte first. This one equals 7, the number of
  // directory slots walked below.
  EXPECT_EQ(lib[22] | lib[23] << 8, 7);
  // 1500 is the size of the directory area, from byte 46 up to the first record at byte 1546.
  EXPECT_EQ(lib[28] | lib[29] << 8, 1500);
  for (size_t i = 30; i < 46; ++i) EXPECT_EQ(lib[i], 0) << i;

  // Each name is padded with spaces to eight bytes, and the names are listed in alphabetical
  // order, as they must stand in the slots.
  const char* names[] = {"AUTOMSG ", "DRAWDEL ", "GETDELAY", "KORBNR  ",
                         "MODEMNU ", "VIEWMSG ", "ZEVOHLP "};
  size_t expected_offset = 1546;
  for (size_t i = 0; i < 7; ++i) {
    SCOPED_TRACE(names[i]);
    // Each slot is 15 bytes: an 8-byte name, a 3-byte packed-decimal offset in bytes 8 to 10, and
    // a little-endian length in bytes 11 and 12.
    const uint8_t* slot = lib.data() + 46 + i * 15;
    EXPECT_EQ(std::string(slot, slot + 8), names[i]);
    // Two decimal digits per byte, high nibble first. For example, 0x15 decodes to 1*10 + 5 = 15.
    auto bcd = [](uint8_t b) { return (b >> 4) * 10 + (b & 15); };
    // The three bytes give the offset as six decimal digits. Bytes 0x00, 0x15 and 0x46 give 0 +
    // 1500 + 46 = 1546.
    size_t offset = static_cast<size_t>(bcd(slot[8]) * 10000 + bcd(slot[9]) * 100 + bcd(slot[10]));
    EXPECT_EQ(offset, expected_offset);
    const uint8_t* rec = lib.data() + offset;
    EXPECT_EQ(rec[0], 'S');
    EXPECT_EQ(rec[1], 4);
    EXPECT_EQ(rec[2] | rec[3] << 8, 36);
    EXPECT_EQ(rec[8] | rec[9] << 8, 0);  // no field records
    EXPECT_EQ(rec[34], 25);
    EXPECT_EQ(rec[13], 0);
    // Records follow one another with no gap, so the next record must start where this one ends.
    expected_offset += static_cast<size_t>(slot[11] | slot[12] << 8);
  }
  // The last record must end exactly at the end of the image, with no trailing bytes.
  EXPECT_EQ(expected_offset, lib.size());
  // Everything after the seven slots, from byte 151 to byte 1545, is zero.
  for (size_t i = 46 + 7 * 15; i < 1546; ++i) ASSERT_EQ(lib[i], 0) << i;
}

// The 'q' is queued before the mode menu pops up, so the menu reads it and picks QUIT, its seventh
// entry.
TEST_F(ScreenTest, ModeMenuOverTheBanner) {
  // Mixed-case names are expected to find the upper-case directory names, so the lookup must
  // ignore case.
  PopLibMem(ScreenLibrary(), "KorBnr");
  host.Keys("q");
  PopLibMem(ScreenLibrary(), "ModeMnu");
  EXPECT_EQ(Menu().MenuItem, 7);
  EXPECT_EQ(Menu().MenuChoice, 'Q');
  EXPECT_EQ(Menu().MenuText, "QUIT");
  // Cells 57 to 62 on row 18 are the QUIT entry together with its surrounding spaces, highlighted
  // as the chosen entry.
  for (int x = 57; x <= 62; ++x) EXPECT_EQ(host.Attr(x, 18), 0x5F) << x;
  EXPECT_EQ(Choices(19, 18, 62), "MANUAL/M AUTO/A PICK/P REPEAT/R FILE/F CD/C QUIT/Q");
}

// With MenuStart set to 5, Enter alone picks the fifth entry: HELP, BORDER, AUTO, REDRAW, NEXT, so
// the choice is 'N'.
TEST_F(ScreenTest, ViewerBarMenu) {
  PopLibMem(ScreenLibrary(), "viewmsg");
  EXPECT_EQ(Choices(40, 25, 79), "HELP/H BORDER/B AUTO/A REDRAW/R NEXT/N DELAY/D EXIT/E");
  Menu().MenuStart = 5;
  host.Keys("\r");
  LightBarMenu(40, 25, 79, 25, 15, 5);
  EXPECT_EQ(Menu().MenuChoice, 'N');
}

// Entries of two words carry byte 0xFF where a space would be. The literals are split because
// "\xFFFILES" would be read as a single longer hex escape, swallowing the hex digit F.
TEST_F(ScreenTest, FileManagerRowMenu) {
  PopMem(FileManagerScreen());
  EXPECT_EQ(Choices(2, 24, 63),
            "SET\xFFMASK/S LIST\xFF"
            "FILES/L COPY/C MOVE/M RENAME/R DELETE/D QUIT/Q");
  // Pressing the hot key 'l' selects the second entry, LIST FILES, without needing Enter.
  host.Keys("l");
  LightBarMenu(2, 24, 63, 24, 15, 5);
  EXPECT_EQ(Menu().MenuItem, 2);
  EXPECT_EQ(Menu().MenuText,
            "LIST\xFF"
            "FILES");
}

enum class Scr { KorBnr, ModeMnu, ViewMsg, AutoMsg, DrawDel, GetDelay, ZevoHlp, FileMgr, FileHlp };

// One expected place on a screen. Columns run 1 to 80 and rows 1 to 25, as used in the table.
struct Spot {
  Scr screen;
  int col, row;
  std::string text;  // empty: only the attribute, over len cells
  int attr;          // -1: only the text
  // Used only when text is empty. It gives how many cells, starting at col, must carry attr.
  int len = 0;
};

// Pops the given screen onto the simulated display. Library screens are looked up by name, and the
// file manager pages come from their own images.
void DrawScreen(pc::SimHost& host, Scr s) {
  switch (s) {
    case Scr::KorBnr:
      return PopLibMem(ScreenLibrary(), "KORBNR");
    case Scr::ModeMnu:
      // Queues Escape for the menu that runs once the mode menu is popped, instead of the 'q' used
      // in ModeMenuOverTheBanner.
      host.Keys("\x1b");
      return PopLibMem(ScreenLibrary(), "ModeMnu");
    case Scr::ViewMsg:
      return PopLibMem(ScreenLibrary(), "ViewMsg");
    case Scr::AutoMsg:
      return PopLibMem(ScreenLibrary(), "AutoMsg");
    case Scr::DrawDel:
      return PopLibMem(ScreenLibrary(), "DrawDel");
    case Scr::GetDelay:
      return PopLibMem(ScreenLibrary(), "GetDelay");
    case Scr::ZevoHlp:
      return PopLibMem(ScreenLibrary(), "ZEVOHLP");
    case Scr::FileMgr:
      return PopMem(FileManagerScreen());
    case Scr::FileHlp:
      return PopMem(FileManagerHelpScreen());
  }
}

std::string Rep(uint8_t c, size_t n) {
  return std::string(n, static_cast<char>(c));
}

// Lists every expected text and colour, each tied to the screen it must appear on. Entries with
// attribute -1 check text only and are usually followed by entries that check the colours of parts
// of the same line.
std::vector<Spot> Spots() {
  using S = Scr;
  // Entries that pass blank check only the attribute over their len cells, for fields whose
  // content changes while the program runs.
  const std::string blank;
  std::vector<Spot> v = {
      // Banner.
      {S::KorBnr, 8, 5, "Made", 0x0A},
      {S::KorBnr, 7, 6, "in  the", 0x0A},
      {S::KorBnr, 8, 7, "U.S.A", 0x0A},
      {S::KorBnr, 66, 6, "Version", 0x0A},
      {S::KorBnr, 68, 7, "2.04", 0x0A},
      {S::KorBnr, 12, 10, Rep(' ', 57), 0x5F},
      {S::KorBnr, 13, 11, "This program is dedicated to the enjoyment of viewing", 0x1B},
      {S::KorBnr, 13, 12, "Ansi/Avatar and other Ansi type animation screens...", 0x1B},
      {S::KorBnr, 27, 13, "We sincerely hope you Enjoy!", 0x1F},
      {S::KorBnr, 14, 15, "The Current Directory Is:", 0x0E},
      {S::KorBnr, 12, 17, blank, 0x0B, 15},
      {S::KorBnr, 53, 18, blank, 0x0B, 16},
      {S::KorBnr, 12, 19, blank, 0x0B, 15},
      {S::KorBnr, 4, 23, Rep(' ', 74), 0x70},
      {S::KorBnr, 1, 24, Rep(0xB0, 80), 0x07},
      // Mode menu.
      {S::ModeMnu, 18, 17, "\xD6" + Rep(0xC4, 44), 0x3B},
      {S::ModeMnu, 63, 17, "\xB7", 0x30},
      {S::ModeMnu, 18, 18, "\xBA", 0x3B},
      {S::ModeMnu, 63, 18, "\xBA", 0x30},
      {S::ModeMnu, 18, 19, "\xD3" + Rep(0xC4, 44) + "\xBD", 0x30},
      {S::ModeMnu, 19, 18, " Manual  Auto  Pick  Repeat  File  CD  Quit ", -1},
      {S::ModeMnu, 19, 18, " ", 0x30},
      {S::ModeMnu, 20, 18, "M", 0x3E},
      {S::ModeMnu, 21, 18, "anual", 0x30},
      {S::ModeMnu, 58, 18, "Q", 0x3E},
      {S::ModeMnu, 59, 18, "uit ", 0x30},
      // Viewer's command bar.
      {S::ViewMsg, 1, 25, " Viewing:", 0x1E},
      {S::ViewMsg, 10, 25, Rep(' ', 15), 0x1F},
      {S::ViewMsg, 25, 25, "\xB3", -1},
      {S::ViewMsg, 26, 25, " ZEVO  2.04 ", 0x1B},
      {S::ViewMsg, 38, 25, "\xB3", -1},
      {S::ViewMsg, 39, 25, " Help Border Auto Redraw Next Delay Exit ", -1},
      {S::ViewMsg, 39, 25, " H", 0x1B},
      {S::ViewMsg, 41, 25, "elp", 0x1E},
      {S::ViewMsg, 74, 25, " E", 0x1B},
      {S::ViewMsg, 76, 25, "xit ", 0x1E},
      {S::ViewMsg, 80, 25, "\xB3", -1},
      // Auto status bar.
      {S::AutoMsg, 1, 25, " Viewing:", 0x1E},
      {S::AutoMsg, 10, 25, Rep(' ', 13), 0x1F},
      {S::AutoMsg, 23, 25, "\xB3", -1},
      {S::AutoMsg, 24, 25, "Auto View ", 0x1F},
      {S::AutoMsg, 34, 25,
       "\xB3"
       "Delay: ",
       0x1E},
      {S::AutoMsg, 42, 25, "  ", 0x1F},
      {S::AutoMsg, 44, 25, "Sec.(C)hange\xB3(M)anual (P)ause (E)xit ", -1},
      {S::AutoMsg, 44, 25, "Sec.(", 0x1E},
      {S::AutoMsg, 49, 25, "C", 0x1B},
      {S::AutoMsg, 58, 25, "M", 0x1B},
      {S::AutoMsg, 67, 25, "P", 0x1B},
      {S::AutoMsg, 75, 25, "E", 0x1B},
      {S::AutoMsg, 76, 25, ")xit ", 0x1E},
      // Draw delay prompt.
      {S::DrawDel, 4, 17, "\xDA" + Rep(0xC4, 18) + "\xBF", 0x4F},
      {S::DrawDel, 4, 23, "\xC0" + Rep(0xC4, 18) + "\xD9", 0x4F},
      {S::DrawDel, 5, 18, " Draw Delay Time", -1},
      {S::DrawDel, 6, 18, "Draw", 0x4E},
      {S::DrawDel, 5, 19, " In Milliseconds", -1},
      {S::DrawDel, 9, 19, "Milliseconds", 0x4E},
      {S::DrawDel, 10, 20, "0 to 50", 0x4E},
      {S::DrawDel, 5, 21, "Default is 0 Secs", 0x4B},
      {S::DrawDel, 12, 22, "   ", 0x0F},
      // Auto delay prompt.
      {S::GetDelay, 4, 18, "\xDA" + Rep(0xC4, 18) + "\xBF", 0x1B},
      {S::GetDelay, 5, 19, "Enter Delay Time", -1},
      {S::GetDelay, 5, 20, "In Seconds: 1-10", -1},
      {S::GetDelay, 5, 21, "Default is 3 Secs", 0x1A},
      {S::GetDelay, 5, 22, Rep(' ', 7), 0x17},
      {S::GetDelay, 12, 22, "  ", 0x0F},
      {S::GetDelay, 14, 22, Rep(' ', 9), 0x17},
      // Viewer's help page.
      {S::ZevoHlp, 1, 1, "\xD6", 0x1B},
      {S::ZevoHlp, 80, 1, "\xB7", 0x1B},
      {S::ZevoHlp, 1, 12, "\xBA", 0x1B},
      {S::ZevoHlp, 80, 25, "\xBD", 0x1B},
      {S::ZevoHlp, 30, 1, " General Help Screen", 0x1E},
      {S::ZevoHlp, 28, 25, " Press any key to return", 0x1E},
      {S::ZevoHlp, 3, 2, " Manual Mode: ", 0x3F},
      {S::ZevoHlp, 3, 15, " Auto Mode: ", 0x3F},
      {S::ZevoHlp, 4, 21, "Though NOT shown, these key commands are also available in Auto Mode.",
       0x3F},
      {S::ZevoHlp, 4, 22, "(", 0x1F},
      {S::ZevoHlp, 5, 22, "H", 0x1E},
      {S::ZevoHlp, 48, 22, "D", 0x1E},
      {S::ZevoHlp, 5, 23, "B", 0x1E},
      {S::ZevoHlp, 5, 24, "S", 0x1E},
      {S::ZevoHlp, 12, 6, "of seconds to delay between screens. Values from 0 to 10. The", 0x1B},
      {S::ZevoHlp, 12, 18, "staus/command bar will appear.", 0x1A},
      // File manager page.
      {S::FileMgr, 30, 1, "- ZEVO File Manager -", 0x1E},
      {S::FileMgr, 1, 2,
       " ENTER to select one file, or TAG multiple with Spacebar, then ENTER for Menu.  ", -1},
      {S::FileMgr, 1, 2, " ", 0x1F},
      {S::FileMgr, 2, 2, "ENTER", 0x1B},
      {S::FileMgr, 7, 2, " to select one file, or ", 0x1F},
      {S::FileMgr, 31, 2, "TAG", 0x1B},
      {S::FileMgr, 34, 2, " multiple with Spacebar, then ", 0x1F},
      {S::FileMgr, 64, 2, "ENTER", 0x1B},
      {S::FileMgr, 69, 2, " for Menu.  ", 0x1F},
      {S::FileMgr, 1, 3, "Mask:", 0x30},
      {S::FileMgr, 23, 3, "Files Tagged:", 0x30},
      {S::FileMgr, 50, 3, "Action:", 0x30},
      {S::FileMgr, 40, 3, "  ", 0x3E},
      {S::FileMgr, 3, 24, "S", 0x1E},
      {S::FileMgr, 4, 24, "et\xFFMask", 0x1F},
      {S::FileMgr, 14, 24, "L", 0x1E},
      {S::FileMgr, 15, 24,
       "ist\xFF"
       "Files",
       0x1F},
      {S::FileMgr, 27, 24, "Copy", -1},
      {S::FileMgr, 34, 24, "Move", -1},
      {S::FileMgr, 41, 24, "Rename", -1},
      {S::FileMgr, 50, 24, "Delete", -1},
      {S::FileMgr, 59, 24, "Q", 0x1E},
      {S::FileMgr, 60, 24, "uit", 0x1F},
      {S::FileMgr, 67, 24, "\xB3", -1},
      {S::FileMgr, 69, 24, "F1: Help", 0x1B},
      {S::FileMgr, 1, 25, Rep(' ', 80), 0x70},
      // File manager help page.
      {S::FileHlp, 1, 1, "\xDA", 0x30},
      {S::FileHlp, 80, 25, "\xD9", 0x30},
      {S::FileHlp, 32, 1, "File Manager Help", 0x3B},
      {S::FileHlp, 28, 25, " Press Any Key To Return", 0x3B},
      {S::FileHlp, 6, 3, "Set Mask", 0x3F},
      {S::FileHlp, 14, 3, " : Specify the types of files to display in List Windows.", 0x30},
      {S::FileHlp, 17, 4, "Can be extensions or full name masks. See DOC.", 0x30},
      {S::FileHlp, 17, 5, "Filters All Lists: Delete,Rename,Copy,Move,Show.", 0x30},
      {S::FileHlp, 6, 7, "List Files", 0x3F},
      {S::FileHlp, 16, 7, ": Displays a list of all files in current directory.", 0x30},
      {S::FileHlp, 18, 8, "Filtered by MASK setting.", 0x30},
      {S::FileHlp, 6, 10, "Copy", 0x3F},
      {S::FileHlp, 10, 10, " :     Copy selected file(s) to destination.", 0x30},
      {S::FileHlp, 6, 12, "Move", 0x3F},
      {S::FileHlp, 10, 12, " :     Same as Copy, but deletes file after copy.", 0x30},
      {S::FileHlp, 6, 14, "Rename", 0x3F},
      {S::FileHlp, 12, 14, ":    Rename one or multiple files. You will be prompted for", 0x30},
      {S::FileHlp, 17, 15, "each file name.  ESC will abort.", 0x30},
      {S::FileHlp, 6, 17, "Delete", 0x3F},
      {S::FileHlp, 12, 17, ":    Delete one or multiple file(s). You can specify that you", 0x30},
      {S::FileHlp, 17, 18, "be prompted for confirmation for each file.", 0x30},
      {S::FileHlp, 6, 20, "Quit", 0x3F},
      {S::FileHlp, 10, 20, ":      Will Exit the File Manager.", 0x30},
      {S::FileHlp, 6, 22, "KEYS", 0x3E},
      {S::FileHlp, 10, 22, ":      F1 = This Screen", 0x30},
      {S::FileHlp, 17, 23, "F5 = Set MASK to default *.*", 0x30},
  };
  // The file manager's body, rows 4 to 23, is filled edge to edge with byte 0xB0 at attribute
  // 0x03.
  for (int r = 4; r <= 23; ++r) v.push_back({S::FileMgr, 1, r, Rep(0xB0, 80), 0x03});
  // The help page's labelled lines: label white on blue, colon yellow.
  const struct {
    int row;
    const char* label;
    // Attribute of the explanation text: 0x1B for the manual-mode rows 3 to 13 and 0x1A for the
    // auto-mode rows 16 to 20.
    int expl;
    const char* rest;
  } help[] = {
      {3, "Help  ", 0x1B, " Presents this screen."},
      {4, "Border", 0x1B, " Changes the border color, a toggle. Colors are 0 to 15."},
      {5, "Auto  ", 0x1B, " Places you in Auto View mode, you will be prompted for a number"},
      {8, "Redraw", 0x1B, " Will redraw the screen immediatly."},
      {9, "Next  ", 0x1B, " Will display the next screen, either in directory order, or"},
      {11, "Delay ", 0x1B, " On fast 386/486 machines, you may want to slow down the drawing."},
      {13, "Exit  ", 0x1B, " Exits view mode and terminates the program."},
      {16, "Change", 0x1A, " Change the delay between screen draws."},
      {17, "Manual", 0x1A, " Switch to Manual Mode, the next screen will draw, and the manual"},
      {19, "Pause ", 0x1A, " Pause the viewing. Press any key to continue."},
      {20, "Exit  ", 0x1A, " Clears the screen and terminates the program."},
  };
  // Each labelled line gives three spots. Labels are padded to six characters, so the colon lands
  // at column 10 (4 + 6) and the explanation starts at 11.
  for (const auto& h : help) {
    v.push_back({S::ZevoHlp, 4, h.row, h.label, 0x1F});
    v.push_back({S::ZevoHlp, 10, h.row, ":", 0x1E});
    v.push_back({S::ZevoHlp, 11, h.row, h.rest, h.expl});
  }
  v.push_back({S::ZevoHlp, 12, 7, "default value is 3 seconds.", 0x1B});
  v.push_back({S::ZevoHlp, 12, 10, "tagged order.", 0x1B});
  v.push_back({S::ZevoHlp, 12, 12,
               "Prompts for delay factor, 0 to 150 milliseconds. (about 1/8 sec)", 0x1B});
  // Text-only whole lines for rows 22 to 24. The single-cell entries in the table above check
  // their colours.
  v.push_back(
      {S::ZevoHlp, 4, 22, "(H) - Help   : Presents this screen.       (D) - Set Draw Speed.", -1});
  v.push_back({S::ZevoHlp, 4, 23, "(B) - Border : Toggle Border Color.", -1});
  v.push_back({S::ZevoHlp, 4, 24, "(S) - Status : Toggle the Status/Command Bar On/Off.", -1});
  return v;
}

// Checks every spot on a freshly drawn screen, so one spot's screen never leaves cells behind for
// the next.
TEST_F(ScreenTest, TextsAndColoursStandWhereTheProgramPutsThem) {
  for (const Spot& s : Spots()) {
    SCOPED_TRACE(std::to_string(static_cast<int>(s.screen)) + " col " + std::to_string(s.col) +
                 " row " + std::to_string(s.row) + " \"" + s.text + "\"");
    // The machine is reset before Start so the next screen is drawn on a blank display and not
    // over the last one.
    pc::ResetPc();
    Start();
    DrawScreen(host, s.screen);
    // Text entries check as many cells as the text is long, and blank entries check len cells.
    int len = s.text.empty() ? s.len : static_cast<int>(s.text.size());
    if (!s.text.empty()) {
      EXPECT_EQ(host.Text(s.col, s.row, len), s.text);
    }
    // An attribute of -1 skips the colour checks entirely.
    for (int i = 0; i < len && s.attr >= 0; ++i) {
      EXPECT_EQ(host.Attr(s.col + i, s.row), s.attr) << "+" << i;
    }
  }
}

// Checks the banner's art by character class and colour rather than cell by cell.
TEST_F(ScreenTest, BannerFrameAndTitleArt) {
  PopLibMem(ScreenLibrary(), "KorBnr");
  auto half_blocks = [](uint8_t c) { return c >= 0xDC && c <= 0xDF; };
  auto edge = [](uint8_t c) { return (c >= 0xB0 && c <= 0xB2) || (c >= 0xDB && c <= 0xDF); };
  auto single_line = [](uint8_t c) {
    return c == 0xB3 || c == 0xB4 || c == 0xBF || (c >= 0xC0 && c <= 0xC5) || c == 0xD9 ||
           c == 0xDA;
  };
  // Rows 1, 8 and 25 must be made entirely of bytes 0xDC to 0xDF, across all 80 columns.
  for (int x = 1; x <= 80; ++x)
    for (int row : {1, 8, 25}) EXPECT_TRUE(half_blocks(host.Char(x, row))) << x << "," << row;
  // The three outer columns on each side, rows 2 to 23, form the side edges.
  for (int y = 2; y <= 23; ++y)
    for (int x : {1, 2, 3, 78, 79, 80}) EXPECT_TRUE(edge(host.Char(x, y))) << x << "," << y;
  int red = 0, blue = 0;
  // In the title block every non-space cell must be one of the line bytes in one of the two
  // colours. The counts show that both colours are present and that 0x0C is used in more than 60
  // cells.
  for (int y = 2; y <= 7; ++y)
    for (int x = 14; x <= 65; ++x) {
      uint8_t a = host.Attr(x, y), c = host.Char(x, y);
      if (c == ' ') continue;
      EXPECT_TRUE(single_line(c) && (a == 0x0C || a == 0x09)) << x << "," << y;
      red += a == 0x0C;
      blue += a == 0x09;
    }
  EXPECT_GT(red, 60);
  EXPECT_GT(blue, 0);
  // The three credit lines are centred.
  for (int y = 20; y <= 22; ++y) {
    std::string row = host.Text(4, y, 74);
    size_t first = row.find_first_not_of(' '), last = row.find_last_not_of(' ');
    ASSERT_NE(first, std::string::npos) << y;
    // The left margin is first and the right margin is 73 - last, and they may differ by at most
    // one. For example, first = 10 and last = 62 give margins of 10 and 11, a difference of -1,
    // which passes.
    EXPECT_LE(static_cast<int>(first) - static_cast<int>(73 - last), 1) << y;
    EXPECT_GE(static_cast<int>(first) - static_cast<int>(73 - last), -1) << y;
  }
}

}  // namespace
