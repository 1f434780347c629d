/*
 * Tests the light-bar menu, which reads its choices off a row already drawn on screen and then
 * runs a bar over them. FindMenuChoices splits the row into words and picks each hot letter by its
 * colour. LightBarMenu waits for keys or mouse reports, moves the bar, and leaves its result in
 * the Menu() record. MenuStatusProc and MenuHotKeys install callbacks that the loop calls while it
 * waits. StepMenu and MenuInputOf are also checked on their own, one event at a time, with no
 * screen.
 */
#include "screens/menu.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "screens_fixture.h"

using namespace render;
using namespace toolkit;
using namespace screens;

namespace {

namespace scan = pc::scan;
using pc::mousebtn::kLeft;
using pc::mousebtn::kRight;

// Joins each choice as TEXT/hot, separated by spaces, so a whole row compares as one string; "
// Manual  Auto " with its first letters coloured gives "MANUAL/M AUTO/A".
std::string Describe(const std::vector<MenuEntry>& choices) {
  std::string s;
  for (const MenuEntry& e : choices) {
    if (!s.empty()) s += ' ';
    s += e.text + '/' + static_cast<char>(e.hot);
  }
  return s;
}

// In every case, colours has one letter per character of text, for example 14 letters for " Manual
// Auto ".
struct FindCase {
  const char* name;
  const char* text;
  const char* colours;
  int x2_offset;  // menu ends this many columns after the text's last column
  const char* expected;
};

TEST_F(ScreenTest, FindsWordsAndHotLettersFromTheDrawnRow) {
  const FindCase cases[] = {
      {"first letters coloured", " Manual  Auto ", "abaaaaaaabaaaa", 0, "MANUAL/M AUTO/A"},
      {"one colour takes the first", " eXit", "aaaaa", 0, "EXIT/E"},
      {"one letter unlike the left cell", " eXit", "aabaa", 0, "EXIT/X"},
      {"two differing keep the first", " eXiT", "aabab", 0, "EXIT/E"},
      {"all differing keep the first", " Help", "abbbb", 0, "HELP/H"},
      {"letters are upper-cased", " quit \x84rger", "", 0,
       "QUIT/Q \x8E"
       "RGER/\x8E"},
      {"FFh joins, box characters split",
       "Set\xFFMask a\xB3"
       "b",
       "", 0, "SET\xFFMASK/S A/A B/B"},
      {"E0h and up are letters, B0h-DFh split", "\xE1\xE2\xDBx", "", 0, "\xE1\xE2/\xE1 X/X"},
      {"colour of an uncounted character is ignored", " A\xAF", "aab", 0, "A\xAF/A"},
      {"colour of a counted punctuation mark counts", " A!", "aab", 0, "A!/!"},
      {"the rectangle cuts a word", "Alpha Beta", "", -2, "ALPHA/A BE/B"},
      {"blank columns after the last word add nothing", " Go   ", "", 6, "GO/G"},
  };
  for (const FindCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Blanks the whole row first, so a longer text from an earlier case cannot leak into the next
    // rectangle; this matters when x2_offset reaches past the text.
    for (int x = 1; x <= 80; ++x) WriteCell(x, 5, MakeCell(' ', 0x30));
    std::string text = c.text;
    Draw(1, 5, text, c.colours, {0x30, 0x3E});
    // The text starts in column 1, so its last column equals its length; "Alpha Beta" is 10 long,
    // and an offset of -2 gives x2 = 8, which cuts the second word to "BE".
    int x2 = static_cast<int>(text.size()) + c.x2_offset;
    EXPECT_EQ(Describe(FindMenuChoices(1, 5, x2, 5)), c.expected);
  }
}

// " Manual  Auto " is drawn from column 10, so M is in column 11, the word ends at 16, and "Auto"
// starts at 19.
TEST_F(ScreenTest, ChoicesKnowTheirColumnsAndStopAtTwentyFour) {
  Draw(10, 3, " Manual  Auto ", "abaaaaaaabaaaa", {0x30, 0x3E});
  auto choices = FindMenuChoices(10, 3, 23, 3);
  ASSERT_EQ(choices.size(), 2u);
  EXPECT_EQ(choices[0].first, 11);
  EXPECT_EQ(choices[0].last, 16);
  EXPECT_EQ(choices[1].first, 19);
  EXPECT_EQ(choices[1].row, 3);

  // Thirty one-letter words fill columns 1..60, but only 24 choices come back.
  std::string many;
  for (int i = 0; i < 30; ++i) many += "x ";
  Draw(1, 7, many, "", {0x07});
  EXPECT_EQ(FindMenuChoices(1, 7, 60, 7).size(), 24u);
}

// Nothing is drawn on row 5 here, so no choices are found; ExitCodeOf returns the code the halt
// exits with, and the report is then read off the screen.
TEST_F(ScreenTest, NoWordsIsTheFatalReport) {
  int code = ExitCodeOf([] { LightBarMenu(1, 5, 80, 5, 15, 5); });
  EXPECT_EQ(code, kErrNoMenuChoices);
  std::string screen = host.Screen();
  EXPECT_NE(screen.find("Program halted."), std::string::npos);
  EXPECT_NE(screen.find("Error # 254 ("), std::string::npos);
  EXPECT_NE(screen.find("ERROR: No menu choices found."), std::string::npos);
  EXPECT_NE(screen.find(std::string(80, '-')), std::string::npos);
  EXPECT_FALSE(host.Tones().empty());  // the beep
}

// " One  Two  Three " at column 5 of row 10, first letters in yellow.
struct MenuRun : ScreenTest {
  // Takes a config so that MonoMenuRun can start on another adapter.
  explicit MenuRun(const pc::PcConfig& config = {}) : ScreenTest(config) {}
  // The row text is 17 characters long from column 5, so it ends in column 21; the words sit at
  // 6..8, 11..13 and 16..20.
  static constexpr int kRow = 10, kX1 = 5, kX2 = 21;
  struct Call {
    int item;
    uint8_t key;
    int start;
    bool cursor_visible;
    uint8_t kbd_flags;
  };
  // Record and the hot-key lambdas capture nothing, so they reach the log and the fixture through
  // these statics; SetUp resets both.
  static inline std::vector<Call> calls;
  static inline MenuRun* self = nullptr;

  // Tests call this again between cases to clear the log and redraw the row that the previous Run
  // changed.
  void SetUp() override {
    ScreenTest::SetUp();
    calls.clear();
    self = this;
    for (int x = 1; x <= 80; ++x) WriteCell(x, kRow, MakeCell(' ', 0x07));
    Draw(kX1, kRow, " One  Two  Three ", "abaaaabaaaabaaaaa", {0x30, 0x3E});
  }
  // Called by the menu as its status callback; each call stores the menu's item, key and
  // MenuStart, plus cursor visibility and the keyboard flags, at that moment.
  static void Record() {
    calls.push_back({Menu().MenuItem, Menu().MenuKey, Menu().MenuStart, self->host.CursorVisible(),
                     pc::BdaByte(pc::bda::kKbdFlags)});
  }
  // Foreground 15 on background 5 gives the bar attribute 0x5F that the tests expect.
  void Run() { LightBarMenu(kX1, kRow, kX2, kRow, 15, 5); }
  std::vector<uint16_t> RowCells() {
    std::vector<uint16_t> r;
    for (int x = 1; x <= 80; ++x) r.push_back(host.Cell(x, kRow));
    return r;
  }
};

// start_after is MenuStart after the run; Ctrl-X and End leave it at 0, while the other cases
// leave it on the item the run ended on.
struct KeyCase {
  const char* name;
  int start;
  bool cursor_exit;
  std::function<void(pc::SimHost&)> script;
  int item;
  uint8_t choice;
  const char* text;
  uint8_t key;
  int start_after;
};

TEST_F(MenuRun, KeysMoveChooseAndLeave) {
  using H = pc::SimHost;
  // The hot letters are O, T and T, so 't' picks Two, the first choice with that letter.
  const KeyCase cases[] = {
      {"Enter chooses the first", 0, false, [](H& h) { h.Keys("\r"); }, 1, 'O', "ONE", 13, 1},
      {"Right, Enter", 0, false,
       [](H& h) {
         h.Ext(scan::kRight);
         h.Keys("\r");
       },
       2, 'T', "TWO", 13, 2},
      {"Left on the first goes to the last", 0, false,
       [](H& h) {
         h.Ext(scan::kLeft);
         h.Keys("\r");
       },
       3, 'T', "THREE", 13, 3},
      {"Right on the last goes to the first", 3, false,
       [](H& h) {
         h.Ext(scan::kRight);
         h.Keys("\r");
       },
       1, 'O', "ONE", 13, 1},
      {"Tab and Space go on", 0, false, [](H& h) { h.Keys("\t \r"); }, 3, 'T', "THREE", 13, 3},
      {"Shift-Tab goes back", 2, false,
       [](H& h) {
         h.Ext(scan::kTab);
         h.Keys("\r");
       },
       1, 'O', "ONE", 13, 1},
      {"a lower-case hot letter chooses the first such", 0, false, [](H& h) { h.Keys("t"); }, 2,
       'T', "TWO", 'T', 2},
      {"other letters do nothing", 0, false, [](H& h) { h.Keys("z\r"); }, 1, 'O', "ONE", 13, 1},
      {"Esc leaves without a choice", 2, false, [](H& h) { h.Keys("\x1b"); }, 0, ' ', "", 27, 2},
      {"MenuStart beyond the choices starts on the last", 99, false, [](H& h) { h.Keys("\r"); }, 3,
       'T', "THREE", 13, 3},
      {"Ctrl-X leaves on the highlighted choice", 0, false,
       [](H& h) {
         h.Ext(scan::kRight);
         h.Keys("\x18");
       },
       2, 'T', "TWO", 24, 0},
      {"Up leaves with MenuCursorExit", 1, true, [](H& h) { h.Ext(scan::kUp); }, 1, 'O', "ONE", 5,
       1},
      {"End leaves with MenuCursorExit", 0, true, [](H& h) { h.Ext(scan::kEnd); }, 1, 'O', "ONE",
       26, 0},
      {"Up does nothing without MenuCursorExit", 0, false,
       [](H& h) {
         h.Ext(scan::kUp);
         h.Keys("\r");
       },
       1, 'O', "ONE", 13, 1},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts over with a fresh row and log, because the previous Run changed MenuStart
    // and the row.
    SetUp();
    Menu().MenuStart = c.start;
    Menu().MenuCursorExit = c.cursor_exit;
    c.script(host);
    Run();
    // Checks that the menu read every scripted key, so none is left queued for the next case.
    EXPECT_TRUE(host.ScriptDone());
    EXPECT_EQ(Menu().MenuItem, c.item);
    EXPECT_EQ(Menu().MenuChoice, c.choice);
    EXPECT_EQ(Menu().MenuText, c.text);
    EXPECT_EQ(Menu().MenuKey, c.key);
    EXPECT_EQ(Menu().MenuStart, c.start_after);
  }
}

// "Two" occupies columns 11..13, so the bar covers 10..14, one column on each side, and leaves
// every other cell as it was.
TEST_F(MenuRun, TheBarCoversTheWordAndAColumnEachSide) {
  const auto before = RowCells();
  host.Ext(scan::kRight);
  host.Keys("\r");
  Run();
  for (int x = 1; x <= 80; ++x) {
    SCOPED_TRACE(x);
    uint16_t old = before[static_cast<size_t>(x - 1)];
    EXPECT_EQ(host.Char(x, kRow), CellChar(old));
    EXPECT_EQ(host.Attr(x, kRow), x >= 10 && x <= 14 ? 0x5F : CellAttr(old));
  }

  // Esc takes the bar away and leaves the row as it was.
  SetUp();
  const auto fresh = RowCells();
  host.Ext(scan::kRight);
  host.Keys("\x1b");
  Run();
  EXPECT_EQ(RowCells(), fresh);
}

// With highlight 0,0, each cell of the bar becomes the word's attribute XOR 0x77: 0x3E becomes
// 0x49.
TEST_F(MenuRun, HighlightZeroInvertsTheWordsColour) {
  host.Ext(scan::kRight);
  host.Keys("\r");
  LightBarMenu(kX1, kRow, kX2, kRow, 0, 0);
  for (int x = 10; x <= 14; ++x) EXPECT_EQ(host.Attr(x, kRow), 0x3E ^ 0x77) << x;
}

struct MonoMenuRun : MenuRun {
  static pc::PcConfig Mda() {
    pc::PcConfig c;
    c.adapter = pc::Adapter::Mda;
    c.start_mode = 7;
    return c;
  }
  MonoMenuRun() : MenuRun(Mda()) {}
};

// Pressing 'o' chooses One, which spans columns 6..8, so the inverted bar covers 5..9.
TEST_F(MonoMenuRun, MonochromeInvertsTheWordsColour) {
  ASSERT_EQ(Con().AdapterClass, 1);
  host.Keys("o");
  Run();
  for (int x = 5; x <= 9; ++x) EXPECT_EQ(host.Attr(x, kRow), 0x3E ^ 0x77) << x;
}

// Column 17 falls inside "Three" (16..20), so the release chooses item 3 as Enter would.
TEST_F(MenuRun, MouseMovesChoosesAndCancels) {
  // A release over a word chooses it.
  host.Click(17, kRow);
  Run();
  EXPECT_EQ(Menu().MenuItem, 3);
  EXPECT_EQ(Menu().MenuKey, 13);

  // A press moves the bar; the right button leaves.
  SetUp();
  MenuStatusProc(Record);
  host.MouseTo(12, kRow, kLeft);
  host.MouseTo(12, kRow, kLeft | kRight);
  host.MouseTo(30, kRow, kLeft);  // right released outside the menu: nothing
  host.MouseTo(21, kRow, kLeft);
  host.MouseTo(21, kRow, 0);  // left released on the bar's edge column: nothing
  host.MouseTo(6, kRow, kRight);
  host.MouseTo(6, kRow, 0);
  Run();
  // One status call happens as the menu opens and one for the press on Two; no other report makes
  // a call before the right button leaves.
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[1].item, 2);
  EXPECT_EQ(calls[1].key, menukey::kPress);
  EXPECT_EQ(calls.size(), 2u);
  EXPECT_EQ(Menu().MenuItem, 0);
  EXPECT_EQ(Menu().MenuKey, 27);
}

TEST_F(MenuRun, LeavesTheCallersMouseRegionsAsTheyWere) {
  AddMouseRegion(1, 1, 10, 1, 77, pc::mouseev::kLeftUp);
  MouseRegionsOn();
  host.Keys("\r");
  Run();
  ASSERT_EQ(Kit().regions.size(), 1u);
  EXPECT_EQ(Kit().regions[0].code, 77);
  EXPECT_TRUE(Kit().regions_on);
  EXPECT_TRUE(Kit().region_stack.empty());
}

// F1 and F5 have the scan codes of ';' and '?', so they act as hot keys; F2 is not in the string
// and is recorded as ignored.
TEST_F(MenuRun, StatusAndHotKeyCallbacks) {
  static std::vector<Call> hot;
  hot.clear();
  MenuStatusProc(Record);
  MenuHotKeys(";?", [] {
    hot.push_back({Menu().MenuItem, Menu().MenuKey, static_cast<int>(Kit().regions.size()),
                   self->host.CursorVisible(), pc::BdaByte(pc::bda::kKbdFlags)});
    CursorOn();
    Menu().HiAttr = 0x12;  // a callback may change colours
  });
  host.Ext(scan::kRight);
  host.Ext(scan::kF1);
  host.Ext(scan::kF2);
  host.Ext(scan::kF5);
  host.Ext(scan::kRight);
  host.Keys("\r");
  Run();

  ASSERT_EQ(hot.size(), 2u);
  EXPECT_EQ(hot[0].item, 2);
  EXPECT_EQ(hot[0].key, ';');
  // In this log, start holds the count of mouse regions seen from inside the callback.
  EXPECT_EQ(hot[0].start, 0);  // no regions of the menu's own inside the callback
  EXPECT_EQ(hot[1].key, '?');

  std::vector<int> items;
  for (const Call& c : calls) items.push_back(c.item);
  // The first status call is for item 1 as the menu opens, then item 2 after Right, then item 2
  // again around the hot keys.
  EXPECT_EQ(std::vector<int>(items.begin(), items.begin() + 3), (std::vector<int>{1, 2, 2}));
  bool saw_ignored = false;
  for (const Call& c : calls) {
    saw_ignored |= c.key == menukey::kIgnored;
    EXPECT_FALSE(c.cursor_visible);
  }
  EXPECT_TRUE(saw_ignored);  // F2
  EXPECT_EQ(calls.back().item, 3);
  EXPECT_EQ(calls.back().start, 3);  // the last call comes after MenuStart is set

  EXPECT_EQ(Menu().MenuItem, 3);
  for (int x = 15; x <= 21; ++x) EXPECT_EQ(host.Attr(x, kRow), 0x5F) << x;
  // The callback turned the cursor on; after the menu it is visible, as it was before the menu
  // ran.
  EXPECT_TRUE(host.CursorVisible());  // the shape from before the menu
}

// Both rounds start with NumLock and CapsLock set; only MenuKeepLocks keeps NumLock on inside the
// wait, and both flags are back afterwards.
TEST_F(MenuRun, NumLockIsOffWhileWaitingUnlessKeepLocks) {
  static std::vector<Call> hot;
  MenuHotKeys(";", [] { hot.push_back({0, 0, 0, false, pc::BdaByte(pc::bda::kKbdFlags)}); });
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep);
    hot.clear();
    pc::SetBdaByte(pc::bda::kKbdFlags, pc::kbdflag::kNumLock | pc::kbdflag::kCapsLock);
    Menu().MenuKeepLocks = keep;
    host.Ext(scan::kF1);
    host.Keys("\r");
    Run();
    ASSERT_EQ(hot.size(), 1u);
    EXPECT_EQ((hot[0].kbd_flags & pc::kbdflag::kNumLock) != 0, keep);
    EXPECT_EQ(pc::BdaByte(pc::bda::kKbdFlags), pc::kbdflag::kNumLock | pc::kbdflag::kCapsLock);
  }
}

}  // namespace

namespace {

// A character event leaves B2 at 0; an extended key has ch 0 and puts its scan code in B2.
EventRec KeyEv(uint8_t ch, uint8_t scan_code = 0) {
  EventRec ev;
  ev.Kind = kKeyEvent;
  ev.B2 = ch ? 0 : scan_code;
  ev.B3 = ch;
  return ev;
}

// Splits the 16-bit region code into the two bytes of the event.
EventRec MouseEv(uint16_t code, uint8_t bits) {
  EventRec ev;
  ev.Kind = kMouseEvent;
  ev.Bits = bits;
  ev.CodeLo = static_cast<uint8_t>(code & 0xFF);
  ev.CodeHi = static_cast<uint8_t>(code >> 8);
  return ev;
}

// One event decoded and stepped, without a screen: three choices with the hot
// letters O, T, T, the second highlighted, F1 and Up in the hot-key string.
TEST(MenuStep, EachEventFromTheSecondChoice) {
  namespace mev = pc::mouseev;
  using T = MenuThen;
  struct Case {
    const char* name;
    EventRec ev;
    bool cursor_exit;
    int cur;
    T then;
    uint8_t key;
  } cases[] = {
      {"right", KeyEv(0, scan::kRight), false, 3, T::kStay, menukey::kNext},
      {"space", KeyEv(' '), false, 3, T::kStay, menukey::kNext},
      {"shift-tab", KeyEv(0, scan::kTab), false, 1, T::kStay, menukey::kPrev},
      {"enter", KeyEv('\r'), false, 2, T::kChosen, menukey::kChoose},
      {"esc", KeyEv(27), false, 2, T::kEscaped, menukey::kEsc},
      {"ctrl-z leaves always", KeyEv(26), false, 2, T::kLeft, menukey::kEnd},
      {"down leaves with cursor exit", KeyEv(0, scan::kDown), true, 2, T::kLeft, menukey::kDown},
      {"down ignored without", KeyEv(0, scan::kDown), false, 2, T::kStay, menukey::kIgnored},
      {"up in the hot keys: cursor exit first", KeyEv(0, scan::kUp), true, 2, T::kLeft,
       menukey::kUp},
      {"up in the hot keys without cursor exit", KeyEv(0, scan::kUp), false, 2, T::kHotKey,
       scan::kUp},
      {"f1", KeyEv(0, scan::kF1), false, 2, T::kHotKey, scan::kF1},
      {"f2 ignored", KeyEv(0, scan::kF2), false, 2, T::kStay, menukey::kIgnored},
      {"a repeated letter: the first", KeyEv('t'), false, 2, T::kChosen, 'T'},
      {"a letter of no choice", KeyEv('z'), false, 2, T::kStay, 'Z'},
      {"right button over the row", MouseEv(kBoxRegionCode, mev::kRightUp), false, 2, T::kEscaped,
       menukey::kEsc},
      {"left press", MouseEv(3, mev::kLeftDown), false, 3, T::kStay, menukey::kPress},
      {"left release", MouseEv(1, mev::kLeftUp), false, 1, T::kChosen, menukey::kChoose},
      {"press and release in one report", MouseEv(3, mev::kLeftDown | mev::kLeftUp), false, 3,
       T::kChosen, menukey::kChoose},
      {"a code beyond the choices", MouseEv(4, mev::kLeftUp), false, 2, T::kSkip, 0},
      {"the right button pressed", MouseEv(kBoxRegionCode, mev::kRightDown), false, 2, T::kSkip, 0},
  };
  // The hot-key string holds scan codes, here F1 and Up, rather than characters.
  const std::string hot_keys = {static_cast<char>(scan::kF1), static_cast<char>(scan::kUp)};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case steps from item 2 of three choices whose hot letters are "OTT".
    MenuStep step = StepMenu(2, MenuInputOf(c.ev, c.cursor_exit, hot_keys), "OTT");
    EXPECT_EQ(step.cur, c.cur);
    EXPECT_EQ(step.then, c.then);
    // A skipped event leaves the key unset, so it is only compared for the other outcomes.
    if (c.then != T::kSkip) {
      EXPECT_EQ(step.key, c.key);
    }
  }
}

}  // namespace
