/*
 * Tests the slideshow's file player on a simulated PC: each test gets a fresh machine and sim
 * host, whose virtual clock, key script and screen the player runs against, in a temp directory
 * holding PIC.ANS. Play runs PlayFile and turns the simulated program exit into its code. A test
 * that leaves the player waiting for a key sees SimStarved and then inspects the screen as it
 * stands. Between such abandoned runs the tests rebuild Kit, the toolkit and the Gets fields, so
 * no half-open dialog leaks into the next step. Cases cover the per-byte draw delay, Esc while
 * drawing, files that cannot be opened, Auto mode's timer and keys, the Manual bar, and the
 * dialogs, help page and pause.
 */
#include "slideshow/playfile.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "pc/dos.h"
#include "pc/machine.h"
#include "pc/runtime.h"
#include "pc/sim_host.h"
#include "render/ansi.h"
#include "render/console.h"
#include "screens/menu.h"
#include "slideshow/showstate.h"
#include "tests/support/start_console.h"
#include "tests/support/temp_dir.h"
#include "toolkit/fields.h"
#include "toolkit/toolkit.h"

using namespace render;
using namespace toolkit;
using namespace screens;
using namespace slideshow;

namespace {

namespace sc = pc::scan;

struct PlayTest : ::testing::Test {
  pc::MachineScope machine;  // a fresh machine for every test
  pc::SimHost host;
  std::string dir;

  void SetUp() override {
    zvtest::StartConsole();
    AnsiReset();
    InitToolkit();
    SetCheckBreak(false);
    ConfirmOn();
    EscapeOn();
    RangeMessagesOn();
    Menu().MenuKeepLocks = true;
    Menu().MenuCursorExit = false;
    ShowState().StatusBar = true;
    ShowState().CurFileName = "PIC.ANS";
    InitDirectVideo();
    dir = zvtest::MakeTempDir("zvplay");
    // A fatal failure here makes gtest skip the test body, so no test runs without its own
    // directory.
    ASSERT_FALSE(dir.empty());
    // The player opens the bare name PIC.ANS, so the temp directory must be current.
    pc::DosChDir(dir);
    // A two-byte default picture; tests that need other bytes overwrite it.
    Write("PIC.ANS", "Hi");
  }
  void TearDown() override { zvtest::RemoveTempDir(dir); }

  void Write(const std::string& name, const std::string& bytes) {
    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete before Play opens it; binary keeps bytes such as \r unchanged.
    std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
  }
  // Runs PlayFile; the exit code when the program ended, else -1.
  int Play() {
    // PlayFile returning normally means the player handed control back (-1); SimExit carries the
    // program's exit code, such as 0 after a SingleFile drawing or an I/O error code.
    try {
      PlayFile(ShowState().CurFileName);
    } catch (const pc::SimExit& e) {
      return e.code;
    }
    return -1;
  }
  // True if any recorded tone change used this frequency; the tests check 440 for the beep on
  // unknown keys and 550 for the dialogs and pause.
  bool Toned(uint32_t hz) const {
    for (const pc::ToneChange& t : host.Tones())
      if (t.hz == hz) return true;
    return false;
  }
  // Something on the screen that must come back after a page over it.
  void Picture() {
    // Row r gets letter 'A'+r (row 1 'B' through row 25 'Z') in attribute 0x1E, so a restore that
    // shifts or loses rows shows up in a screen compare.
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c) WriteCell(c, r, MakeCell(static_cast<uint8_t>('A' + r), 0x1E));
  }
};

// Elapsed virtual time must equal bytes times delay exactly: 4000 bytes at 50 ms is 200000 ms, and
// an empty file or a zero delay costs nothing.
TEST_F(PlayTest, DrawDelayIsPaidAfterEveryByte) {
  ShowState().SingleFile = true;
  struct Case {
    size_t bytes;
    uint16_t delay;
  } cases[] = {{0, 5}, {1, 0}, {1000, 3}, {4000, 50}, {4000, 1}, {256, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bytes << " bytes at " << c.delay << " ms");
    Write("PIC.ANS", std::string(c.bytes, 'x'));
    ShowState().DrawDelay = c.delay;
    uint64_t start = host.NowMs();
    EXPECT_EQ(Play(), 0);  // SingleFile: the program ends after the drawing
    EXPECT_EQ(host.NowMs() - start, c.bytes * c.delay);
  }
  // The last case drew 256 x's, so the top-left cell holds one.
  EXPECT_EQ(host.Char(1, 1), 'x');
}

// Esc typed while a file draws ends the drawing at once, whatever holds it
// (beeps, music, the draw delay): the clock stops at the Esc's time and the
// rest of the file is not drawn. The Esc is used up; keys typed before it stay.
TEST_F(PlayTest, EscEndsTheDrawing) {
  ShowState().SingleFile = true;
  struct Case {
    const char* what;
    std::string bytes;
    uint16_t delay;
    uint64_t esc_at;
    int drawn;  // x's on row 1 when the Esc comes
    // An 'a' typed half-way; not with music, where a key ends the piece.
    bool typed_before;
  } cases[] = {
      {"a flood of beeps", "xx" + std::string(40, '\a') + "TAIL", 0, 1100, 2, true},
      {"a slow draw", std::string(4000, 'x'), 50, 1234, 25, true},
      {"music", "x\x1b[MF T32 L1 CDEFGABC\x0eTAIL", 0, 2000, 1, false},
  };
  // Each case flushes the keyboard and clears the window first, so keys or text left by the
  // previous case cannot count.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pc::KbdFlush();
    ClearWindow();
    Write("PIC.ANS", c.bytes);
    ShowState().DrawDelay = c.delay;
    uint64_t start = host.NowMs();
    if (c.typed_before) host.KeyAt(start + c.esc_at / 2, 'a', pc::ScanCodeOf('a'));
    host.KeyAt(start + c.esc_at, 27, sc::kEsc);
    EXPECT_EQ(Play(), 0);
    EXPECT_EQ(host.NowMs() - start, c.esc_at);
    // The slow draw pays the delay after each byte, so byte n appears at 50(n-1) ms: byte 25 at
    // 1200, byte 26 only at 1250, after the Esc at 1234, hence 25 x's followed by a blank.
    EXPECT_EQ(host.Text(1, 1, c.drawn + 1), std::string(static_cast<size_t>(c.drawn), 'x') + " ");
    EXPECT_EQ(host.Screen().find("TAIL"), std::string::npos);
    uint16_t key = 0;
    // Only the 'a' typed half-way may still be waiting; the Esc itself must not be.
    EXPECT_EQ(pc::KbdPeek(&key), c.typed_before);
    EXPECT_EQ(key & 0xFF, c.typed_before ? 'a' : 0);
  }
  // Without the watch, an Esc is an ordinary key again.
  host.KeyAt(host.NowMs() + 1, 27, sc::kEsc);
  // The key is due 1 ms ahead, so the clock moves 2 ms and a poll lets the host deliver it into
  // the buffer.
  host.Advance(2);
  pc::PcPoll();
  EXPECT_EQ(pc::KbdCount(), 1);
}

// After the Esc the commands follow as at the end of the file: the Manual bar.
TEST_F(PlayTest, EscLeavesTheDrawingForTheCommands) {
  // One hundred BELs hold the drawing long enough for the Esc at 600 ms to land during it.
  Write("PIC.ANS", "Hi" + std::string(100, '\a'));
  host.KeyAt(600, 27, sc::kEsc);
  // Without SingleFile the player goes on to the Manual bar, which waits; the clock still reading
  // 600 shows nothing ran after the Esc.
  EXPECT_THROW(Play(), pc::SimStarved);  // the bar waits for a key
  EXPECT_EQ(host.NowMs(), 600u);
  EXPECT_EQ(host.Text(11, 25, 7), "PIC.ANS");
  EXPECT_EQ(host.Text(1, 1, 2), "Hi");
}

TEST_F(PlayTest, FilesThatCannotBeOpenedAreSkippedSilently) {
  ShowState().SingleFile = true;
  // A directory carrying a screen file's name must fail to open like a missing file.
  std::filesystem::create_directory(dir + "/SUB.ANS");
  std::string before = host.Screen();
  for (const char* name : {"MISSING.ANS", "SUB.ANS"}) {
    SCOPED_TRACE(name);
    ShowState().CurFileName = name;
    EXPECT_EQ(Play(), -1);
    EXPECT_EQ(host.Screen(), before);
    // A skipped file costs no virtual time.
    EXPECT_EQ(host.NowMs(), 0u);
  }
  ShowState().CurFileName = "PIC.ANS";
  // Fails only the next DOS open, so the same existing file is refused once.
  pc::DosFailNext(pc::DosOp::Open, pc::ioerr::kAccessDenied);  // unreadable
  EXPECT_EQ(Play(), -1);
  EXPECT_EQ(host.Screen(), before);
  if (geteuid() != 0) {  // root reads anything
    // Mode 0 denies reading to anyone but root.
    chmod((dir + "/PIC.ANS").c_str(), 0);
    EXPECT_EQ(Play(), -1);
  }
}

TEST_F(PlayTest, ReadOnlyFilesAreShown) {
  ShowState().SingleFile = true;
  // Read permission alone is enough to show a file.
  chmod((dir + "/PIC.ANS").c_str(), 0444);
  EXPECT_EQ(Play(), 0);
  EXPECT_EQ(host.Text(1, 1, 2), "Hi");
}

TEST_F(PlayTest, AFailedReadIsARunTimeError) {
  // Unlike a failed open, a failed read ends the program, with the error code as its exit code.
  pc::DosFailNext(pc::DosOp::Read, pc::ioerr::kDiskReadError);
  EXPECT_EQ(Play(), pc::ioerr::kDiskReadError);
}

// --- Auto mode

struct AutoTest : PlayTest {
  void SetUp() override {
    PlayTest::SetUp();
    ShowState().AutoMode = true;
    // Screen delays are in milliseconds; 3000 is shown as 3 seconds.
    ShowState().ScreenDelay = 3000;
  }
};

TEST_F(AutoTest, StatusBarShowsNameAndSeconds) {
  for (int seconds : {3, 10}) {
    ShowState().ScreenDelay = static_cast<uint16_t>(seconds * 1000);
    // The 'c' opens the screen delay dialog, which waits for input and so keeps the status bar on
    // screen to be read.
    host.KeyAt(host.NowMs() + 5, 'c', pc::ScanCodeOf('c'));  // the dialog waits: look at row 25
    EXPECT_THROW(Play(), pc::SimStarved);
    EXPECT_EQ(host.Text(2, 25, 8), "Viewing:");
    EXPECT_EQ(host.Text(10, 25, 7), "PIC.ANS");
    EXPECT_EQ(host.Attr(10, 25), 31);
    // Seconds are right-aligned in two columns: 3 shows as " 3".
    EXPECT_EQ(host.Text(41, 25, 2), seconds == 3 ? " 3" : "10");
    // Clears the toolkit state and input fields left by the abandoned dialog before the next
    // round.
    Kit() = {};
    InitToolkit();
    Gets().fields.clear();
  }
}

// With no key the player waits exactly the screen delay, then clears to attribute 7 and homes the
// cursor, whatever ConsoleAttr was before.
TEST_F(AutoTest, WaitsTheScreenDelayThenClears) {
  ShowState().StatusBar = false;
  Con().ConsoleAttr = 0x4F;
  EXPECT_EQ(Play(), -1);
  EXPECT_EQ(host.NowMs(), 3000u);
  EXPECT_EQ(host.Char(1, 1), ' ');
  EXPECT_EQ(Con().ConsoleAttr, 7);
  EXPECT_EQ(host.Attr(1, 1), 7);
  EXPECT_EQ(host.CursorRow(), 1);
}

TEST_F(AutoTest, StatusBarOffLeavesRowTwentyFiveAlone) {
  ShowState().StatusBar = false;
  host.KeyAt(5, 'c', pc::ScanCodeOf('c'));
  EXPECT_THROW(Play(), pc::SimStarved);
  EXPECT_EQ(host.Row(25), std::string(80, ' '));
}

TEST_F(AutoTest, Commands) {
  struct Case {
    const char* name;
    uint8_t key;
    std::function<void()> before;
    const char* then;  // idle keys for what the command opens
    std::function<void(AutoTest&)> check;
  } cases[] = {
      {"B: border + 1", 'b', [] { ShowState().BorderColor = 3; }, "",
       [](AutoTest&) {
         EXPECT_EQ(ShowState().BorderColor, 4);
         EXPECT_EQ(pc::g_pc().border, 4);
       }},
      {"B: 15 goes to 1", 'B', [] { ShowState().BorderColor = 15; }, "",
       [](AutoTest&) { EXPECT_EQ(pc::g_pc().border, 1); }},
      {"E: stop the show", 'e', [] {}, "", [](AutoTest&) { EXPECT_TRUE(ShowState().StopShow); }},
      {"S: status bar off", 's', [] {}, "", [](AutoTest&) { EXPECT_FALSE(ShowState().StatusBar); }},
      {"S: status bar on", 's', [] { ShowState().StatusBar = false; }, "",
       [](AutoTest&) { EXPECT_TRUE(ShowState().StatusBar); }},
      {"M: manual from the next file", 'm', [] {}, "",
       [](AutoTest&) { EXPECT_FALSE(ShowState().AutoMode); }},
      {"P: pause until the space bar", 'p', [] {}, "ab ",
       [](AutoTest& t) { EXPECT_TRUE(t.host.ScriptDone()); }},
      {"H: help until a key", 'h', [] {}, "q",
       [](AutoTest& t) { EXPECT_TRUE(t.host.ScriptDone()); }},
      {"C: new screen delay", 'c', [] {}, "7\r",
       [](AutoTest&) {
         EXPECT_EQ(ShowState().ScreenDelay, 7000);
         EXPECT_TRUE(ShowState().AutoMode);
       }},
      {"other keys beep", 'x', [] {}, "", [](AutoTest& t) { EXPECT_TRUE(t.Toned(440)); }},
      {"F1 is read as its first byte", 0, [] {}, "",
       [](AutoTest& t) {
         EXPECT_TRUE(t.Toned(440));
         EXPECT_TRUE(KeyWaiting());  // its scan code waits for the next file
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // State is reset and rebuilt for each case, since earlier cases leave StopShow set, AutoMode
    // cleared or the status bar off.
    ShowState() = {};
    ShowState().CurFileName = "PIC.ANS";
    ShowState().AutoMode = true;
    ShowState().StatusBar = true;
    ShowState().ScreenDelay = 3000;
    host.ClearTones();
    pc::KbdFlush();
    // The F1 case leaves its scan code pending, which would otherwise be read by the next case.
    Con().PendingScan = 0;
    c.before();
    // A key value of 0 stands for the extended F1 key.
    host.KeyAt(host.NowMs() + 10, c.key, c.key ? pc::ScanCodeOf(c.key) : sc::kF1);
    host.Keys(c.then);
    EXPECT_EQ(Play(), -1);
    c.check(*this);
    EXPECT_EQ(host.Char(1, 1), ' ');  // cleared for the next file
    EXPECT_EQ(Con().ConsoleAttr, 7);
  }
}

// Two keys typed during the drawing: each Play reads one, so the border goes 0 to 1, then 1 to 2,
// and both plays still wait 3000 ms for 6000 in total.
TEST_F(AutoTest, OneKeyPerFile) {
  pc::KbdPush('b', pc::ScanCodeOf('b'));  // typed while the file draws
  pc::KbdPush('b', pc::ScanCodeOf('b'));
  EXPECT_EQ(Play(), -1);
  EXPECT_EQ(ShowState().BorderColor, 1);
  EXPECT_EQ(Play(), -1);
  EXPECT_EQ(ShowState().BorderColor, 2);
  EXPECT_EQ(host.NowMs(), 6000u);  // each file still waits its full delay
}

TEST_F(AutoTest, DReplaysTheSameFileWithTheNewDelay) {
  Write("PIC.ANS", std::string(100, 'z'));
  host.KeyAt(10, 'd', pc::ScanCodeOf('d'));
  // The backspace erases what the field shows before 4 is typed.
  host.Keys("\b4\r");
  EXPECT_EQ(Play(), -1);
  // Totals 6500 ms: 3000 wait, 100 beep, 100 bytes redrawn at 4 ms, then a new 3000 wait.
  EXPECT_EQ(ShowState().DrawDelay, 4);
  // First wait, the dialog's beep, the file again at 4 ms a byte, the wait again.
  EXPECT_EQ(host.NowMs(), 3000u + 100u + 400u + 3000u);
}

// --- Manual mode

TEST_F(PlayTest, ManualBarShowsTheNameWithNextHighlighted) {
  EXPECT_THROW(Play(), pc::SimStarved);
  EXPECT_EQ(host.Text(2, 25, 8), "Viewing:");
  EXPECT_EQ(host.Text(11, 25, 7), "PIC.ANS");
  EXPECT_EQ(host.Attr(11, 25), 31);
  EXPECT_EQ(host.Text(64, 25, 4), "Next");
  // Next is highlighted at 0x5F while the other bar items stay at 0x1B.
  EXPECT_EQ(host.Attr(64, 25), 0x5F);
  EXPECT_EQ(host.Attr(45, 25), 0x1B);
}

TEST_F(PlayTest, ManualCommands) {
  // At 1 ms a byte each drawing of these 50 bytes costs 50 ms, so elapsed time counts the
  // drawings: R gives 100, D with delay 3 gives 50 + 100 for the beep + 150.
  const std::string bytes(50, 'm');
  struct Case {
    const char* name;
    std::function<void(pc::SimHost&)> script;
    std::function<void()> before;
    std::function<void(PlayTest&, uint64_t elapsed)> check;
  } cases[] = {
      {"N: next file", [](pc::SimHost& h) { h.Keys("n"); }, [] {},
       [](PlayTest&, uint64_t t) {
         EXPECT_FALSE(ShowState().StopShow);
         EXPECT_EQ(t, 50u);
       }},
      {"Enter: Next is highlighted first", [](pc::SimHost& h) { h.Keys("\r"); }, [] {},
       [](PlayTest&, uint64_t t) { EXPECT_EQ(t, 50u); }},
      {"E: stop", [](pc::SimHost& h) { h.Keys("e"); }, [] {},
       [](PlayTest&, uint64_t) { EXPECT_TRUE(ShowState().StopShow); }},
      {"B: 15 goes to 0", [](pc::SimHost& h) { h.Keys("bn"); },
       [] { ShowState().BorderColor = 15; },
       [](PlayTest&, uint64_t) {
         EXPECT_EQ(ShowState().BorderColor, 0);
         EXPECT_EQ(pc::g_pc().border, 0);
       }},
      {"R: redraw", [](pc::SimHost& h) { h.Keys("rn"); }, [] {},
       [](PlayTest&, uint64_t t) { EXPECT_EQ(t, 100u); }},
      {"D: new draw delay, then redraw", [](pc::SimHost& h) { h.Keys("d3\rn"); }, [] {},
       [](PlayTest&, uint64_t t) {
         EXPECT_EQ(ShowState().DrawDelay, 3);
         EXPECT_EQ(t, 50u + 100u + 150u);
       }},
      {"A: auto from the next file", [](pc::SimHost& h) { h.Keys("a5\r"); }, [] {},
       [](PlayTest&, uint64_t) {
         EXPECT_TRUE(ShowState().AutoMode);
         EXPECT_EQ(ShowState().ScreenDelay, 5000);
       }},
      {"H: help, then the bar again", [](pc::SimHost& h) { h.Keys("hxn"); }, [] {},
       [](PlayTest& p, uint64_t) { EXPECT_TRUE(p.host.ScriptDone()); }},
      {"F1: help as H",
       [](pc::SimHost& h) {
         h.Ext(sc::kF1);
         h.Keys("xn");
       },
       [] {}, [](PlayTest& p, uint64_t) { EXPECT_TRUE(p.host.ScriptDone()); }},
      {"F5 does nothing",
       [](pc::SimHost& h) {
         h.Ext(sc::kF5);
         h.Keys("n");
       },
       [] {
         ShowState().BorderColor = 6;
         SetBorderColor(6);
       },
       [](PlayTest& p, uint64_t) {
         EXPECT_EQ(pc::g_pc().border, 6);
         EXPECT_FALSE(p.Toned(440));
       }},
      {"Esc beeps; the bar ignores other letters", [](pc::SimHost& h) { h.Keys("z\x1bn"); }, [] {},
       [](PlayTest& p, uint64_t t) {
         EXPECT_TRUE(p.Toned(440));
         // The ignored 'z' costs nothing; the Esc's beep adds 100 ms to the 50 ms drawing.
         EXPECT_EQ(t, 50u + 100u);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write("PIC.ANS", bytes);
    ShowState() = {};
    ShowState().CurFileName = "PIC.ANS";
    ShowState().DrawDelay = 1;
    // The bar can change menu settings, so they are reset and the two SetUp flags put back.
    Menu() = {};
    Menu().MenuKeepLocks = true;
    Menu().MenuCursorExit = false;
    host.ClearTones();
    c.before();
    c.script(host);
    // Taken after the script is queued, so elapsed covers only Play.
    uint64_t start = host.NowMs();
    EXPECT_EQ(Play(), -1);
    c.check(*this, host.NowMs() - start);
    EXPECT_EQ(host.Char(1, 1), ' ');
    EXPECT_EQ(Con().ConsoleAttr, 7);
  }
}

// Counts calls of the main menu's hot key procedure; the bar must never call it.
int g_main_menu_help = 0;
void MainMenuHotKey() {
  ++g_main_menu_help;
}

TEST_F(PlayTest, TheBarKeepsItsOwnF1AndPutsTheMainMenuKeysBack) {
  // Installs hot keys and a procedure as the main menu would, before the bar runs.
  MenuHotKeys(";?", MainMenuHotKey);
  host.Ext(sc::kF1);  // then the help page waits: look at it
  EXPECT_THROW(Play(), pc::SimStarved);
  EXPECT_NE(host.Row(1).find("General Help Screen"), std::string::npos);
  EXPECT_EQ(g_main_menu_help, 0);

  Kit() = {};
  InitToolkit();
  MenuHotKeys(";?", MainMenuHotKey);
  host.Ext(sc::kF1);
  host.Keys("xn");
  EXPECT_EQ(Play(), -1);
  EXPECT_EQ(g_main_menu_help, 0);
  // After Play the bar has put back the main menu's procedure and key list.
  EXPECT_EQ(Menu().HotKeyProc, &MainMenuHotKey);
  EXPECT_EQ(Menu().HotKeys, ";?");
}

// --- Dialogs and pages

TEST_F(PlayTest, DrawDelayDialog) {
  ShowState().DrawDelay = 9;
  EXPECT_THROW(AskDrawDelay(), pc::SimStarved);
  EXPECT_TRUE(Toned(550));
  // While its field waits, the dialog has already set the delay to 0 and shows 0, not the old 9.
  EXPECT_EQ(ShowState().DrawDelay, 0);
  EXPECT_EQ(host.Text(6, 18, 15), "Draw Delay Time");
  EXPECT_EQ(host.Text(12, 22, 2), "0 ");
  EXPECT_EQ(host.Attr(12, 22), 0x0E);
  EXPECT_TRUE(host.CursorVisible());
  EXPECT_EQ(host.CursorCol(), 12);
  EXPECT_EQ(host.CursorRow(), 22);

  Kit() = {};
  InitToolkit();
  Gets().fields.clear();
  // 51 is just above the allowed 0 to 50.
  host.Keys("51\r");  // out of range: the message waits on row 1
  EXPECT_THROW(AskDrawDelay(), pc::SimStarved);
  EXPECT_EQ(host.Text(1, 1, 34), "Range = 0 to 50   Press any key...");

  Kit() = {};
  InitToolkit();
  Gets().fields.clear();
  // 51 is refused, the space dismisses the range message, two backspaces erase, and 25 is
  // accepted.
  host.Keys("51\r \b\b25\r");
  AskDrawDelay();
  EXPECT_EQ(ShowState().DrawDelay, 25);
  EXPECT_FALSE(host.CursorVisible());
  EXPECT_EQ(host.CursorCol(), 1);
  EXPECT_EQ(host.CursorRow(), 1);
  // The dialog leaves the say and get colours at 0x70.
  EXPECT_EQ(Kit().colors.say, 0x70);
  EXPECT_EQ(Kit().colors.get, 0x70);

  // Esc cancels the field: the delay becomes 0, neither the 4 typed nor the earlier 25.
  host.Keys("4\x1b");
  AskDrawDelay();
  EXPECT_EQ(ShowState().DrawDelay, 0);
}

TEST_F(PlayTest, ScreenDelayDialog) {
  // Opening this dialog turns AutoMode on; it shows 3 for the 3000 ms default.
  EXPECT_THROW(AskScreenDelay(), pc::SimStarved);
  EXPECT_TRUE(ShowState().AutoMode);
  EXPECT_EQ(host.Text(5, 19, 16), "Enter Delay Time");
  EXPECT_EQ(host.Text(12, 22, 2), "3 ");

  Kit() = {};
  InitToolkit();
  Gets().fields.clear();
  host.Keys("0\r");
  EXPECT_THROW(AskScreenDelay(), pc::SimStarved);
  EXPECT_EQ(host.Text(1, 1, 34), "Range = 1 to 10   Press any key...");

  Kit() = {};
  InitToolkit();
  Gets().fields.clear();
  // 0 and 11 are each refused and dismissed with x; after two backspaces 10 is accepted, stored as
  // 10000 ms.
  host.Keys("0\rx\b11\rx\b\b10\r");
  AskScreenDelay();
  EXPECT_EQ(ShowState().ScreenDelay, 10000);
  EXPECT_FALSE(host.CursorVisible());

  host.Keys("8\x1b");
  AskScreenDelay();
  // Esc leaves the default 3000 ms and AutoMode still on.
  EXPECT_EQ(ShowState().ScreenDelay, 3000);
  EXPECT_TRUE(ShowState().AutoMode);
}

TEST_F(PlayTest, HelpPageComesAndGoes) {
  Picture();
  // A picture and border 6 that the help page must put back exactly.
  ShowState().BorderColor = 6;
  std::string before = host.Screen();
  EXPECT_THROW(ShowHelpScreen(), pc::SimStarved);
  EXPECT_NE(host.Row(1).find("General Help Screen"), std::string::npos);
  EXPECT_NE(host.Row(3).find("Help  : Presents this screen."), std::string::npos);

  Kit() = {};
  InitToolkit();
  Picture();
  host.Keys("q");
  ShowHelpScreen();
  EXPECT_EQ(host.Screen(), before);
  EXPECT_EQ(pc::g_pc().border, 6);

  // Keys waiting before the page opens are all read by it, the extended F3 as well, and the screen
  // still comes back.
  pc::KbdPush('a', pc::ScanCodeOf('a'));  // keys already waiting: all read
  pc::KbdPush(0, sc::kF3);
  ShowHelpScreen();
  EXPECT_FALSE(KeyWaiting());
  EXPECT_EQ(host.Screen(), before);
}

TEST_F(PlayTest, PauseSwallowsKeysUntilTheSpaceBar) {
  host.Keys("ab");
  host.Ext(sc::kDel);
  // Neither Del nor an extended key with scan code 0x20 ends the pause; only a typed space does.
  host.Key(0, 0x20);  // an extended key whose scan code is a blank's code
  EXPECT_THROW(PauseShow(), pc::SimStarved);
  EXPECT_TRUE(Toned(550));
  const std::string text = "Paused by User - Press SpaceBar to Continue";
  EXPECT_EQ(host.Text(19, 25, 43), text);
  EXPECT_EQ(host.Attr(1, 25), 78);
  EXPECT_EQ(host.Attr(80, 25), 78);
  host.Keys("  ");
  PauseShow();
  // Of the two spaces typed, the second stays unread.
  EXPECT_EQ(host.IdleLeft(), 1u);  // one space was enough
}

}  // namespace
