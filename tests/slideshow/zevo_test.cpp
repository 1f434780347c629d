/*
 * Runs ZevoMain in-process on the simulated host over a temporary directory of a few files. Each
 * Zevo call clears the program's global settings, returns to the root, clears the recorded sleeps
 * and tones, and gets its exit code through Run, which catches the simulated exit. The screens the
 * host noted at each sleep show what the program displayed. ExpectPutBack checks what every end
 * must leave behind.
 */
#include "slideshow/zevo.h"

#include <gtest/gtest.h>

#include "slideshow/mainmenu.h"
#include "zevo_fixture.h"

using namespace render;
using namespace toolkit;
using namespace screens;
using namespace dialogs;
using namespace slideshow;

namespace {

using namespace zvtest;

struct ZevoRunTest : ZevoTest {
  void SetUp() override {
    ZevoTest::SetUp();
    Dir("sub");
    Put("sub/x.ans", "x");
    PutMarked({"pic.ans"});
    Put("readme", "\x1b[2JFILE README");
    Put("abcdefgh.ans", "x");
    // The ESC [M ... SO sequence is music, so drawing this file plays tones.
    Put("tune.ans", "\x1b[MT120 L8 CDE\x0e");
  }
  // Runs the program with these arguments (after argument 0) from root; the
  // exit code.
  int Zevo(std::vector<std::string> args) {
    // One test makes several calls, so each global is reset to keep one run's settings out of the
    // next.
    pc::g_runtime() = {};
    Msg() = {};
    Menu() = {};
    Gets() = {};
    PickLists() = {};
    ShowState() = {};
    EXPECT_EQ(pc::DosChDir(root), 0);
    host.naps.clear();
    host.ClearTones();
    // The program name goes first, as argument 0.
    args.insert(args.begin(), "zevo");
    std::vector<char*> argv;
    // argv points into the strings of args, which must outlive the call; a null pointer ends the
    // list as in C's main.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return Run([&] {
      int code = ZevoMain(static_cast<int>(args.size()), argv.data());
      // A normal return also leaves through Exit, so Run gets the code instead of -1.
      pc::ActiveHost().Exit(code);
    });
  }
  // Text counts if any sleep's screen showed it, not only the last.
  bool EverShown(std::string_view what) const {
    for (const Nap& n : host.naps)
      if (Shows(n.screen, what)) return true;
    return false;
  }
  // After every end: the start directory, a blank screen, the cursor.
  void ExpectPutBack() {
    EXPECT_EQ(pc::DosGetCurDir(), root);
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(host.Row(r), std::string(80, ' ')) << r;
    EXPECT_EQ(host.Attr(40, 12), 0x07);
    EXPECT_TRUE(host.CursorVisible());
    EXPECT_TRUE(host.ScriptDone());
  }
};

// "?" shows the usage whatever follows, and after "--" too, while "/?" is invalid. A name is cut
// to 12 characters before it is opened, so "abcdefgh.ansi" opens abcdefgh.ans. An absolute path
// works for a directory but not for a file. "SUB" finds sub.
TEST_F(ZevoRunTest, CommandLineForms) {
  const std::string kInvalid = "Invalid Command, Filename or Directory!";
  struct Case {
    std::vector<std::string> args;
    const char* keys;
    int code;
    std::string shown;
  } cases[] = {
      {{"?"}, " ", 0, "The Zevotron 2.04"},
      {{"?", "x"}, " ", 0, "The Zevotron 2.04"},
      {{"--", "?"}, " ", 0, "The Zevotron 2.04"},
      {{"/?"}, "", kInvalidCommandExit, kInvalid},
      {{"missing.ans"}, "", kInvalidCommandExit, kInvalid},
      // Cut to 12 characters before it is opened.
      {{"abcdefgh.ansi"}, "", 0, ""},
      {{"sub/x.ans"}, "", 0, ""},
      {{root + "/pic.ans"}, "", kInvalidCommandExit, kInvalid},
      {{}, "Q", 0, "The Current Directory Is: " + root},
      {{"sub"}, "Q", 0, "The Current Directory Is: " + root + "/sub"},
      {{"SUB", "ignored"}, "Q", 0, "The Current Directory Is: " + root + "/sub"},
      {{root + "/sub"}, "Q", 0, "The Current Directory Is: " + root + "/sub"},
      // No dot: drawn with the Manual command bar, then the invalid line.
      {{"readme"}, "N", kInvalidCommandExit, "Viewing: readme"},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (const std::string& a : c.args) trace += a + " ";
    SCOPED_TRACE(trace);
    // Each case's keys are queued before its run.
    host.Keys(c.keys);
    EXPECT_EQ(Zevo(c.args), c.code);
    EXPECT_TRUE(c.shown.empty() || EverShown(c.shown)) << c.shown;
    // The invalid line shows exactly when the run ends with kInvalidCommandExit.
    EXPECT_EQ(EverShown(kInvalid), c.code == kInvalidCommandExit);
    EXPECT_FALSE(EverShown("An ERROR has occured!"));
    ExpectPutBack();
  }
}

TEST_F(ZevoRunTest, UsageText) {
  host.Keys("x");
  EXPECT_EQ(Zevo({"?"}), 0);
  ASSERT_FALSE(host.naps.empty());
  const std::string& s = host.naps.front().screen;
  const char* lines[] = {
      "The Zevotron 2.04",
      "In order for files to be displayed they MUST have an extension",
      "of .ANS or .AVT, no other files will be displayed!",
      "",
      "At the main screen you will have the option of viewing in Manual",
      "Mode or Auto Mode. If you choose Auto you will be prompted for",
      "the number of seconds to delay between pictures. The Default is",
      "3 seconds. You may enter any value from 1 to 10. Usually 5 seconds",
      "is more than adequate. ",
      "",
      "You can specify a directory to run in on startup: ZEVO \\ansi",
      "",
      "You can view ONE file, in the \"current\" directory with ZEVO, give full",
      "filename as in: ZEVO cartoon.ans -OR- ZEVO cartoon.avt",
      "",
      "See ZEVO.DOC for more complete instructions!",
      "",
      "Now....On With The Show!! ....Press a key......",
  };
  // Each of the 18 rows must match its line padded to 80 columns.
  for (int r = 1; r <= 18; ++r) {
    std::string want = lines[r - 1];
    want.resize(80, ' ');
    EXPECT_EQ(RowOf(s, r), want) << r;
  }
  // The key is waited for, not read.
  EXPECT_EQ(pc::KbdCount(), 1);
}

TEST_F(ZevoRunTest, HelpAndVersionWithoutTheScreen) {
  EXPECT_EQ(Zevo({"--help"}), 0);
  EXPECT_NE(host.Stdout().find("Usage: zevo [--color=truecolor|256|16] [? | DIRECTORY | FILE]"),
            std::string::npos);
  std::string help = host.Stdout();
  EXPECT_EQ(Zevo({"-h"}), 0);
  // Stdout builds up over runs, so "-h" printing the same text makes it appear twice.
  EXPECT_EQ(host.Stdout(), help + help);
  EXPECT_EQ(Zevo({"--version"}), 0);
  EXPECT_NE(host.Stdout().find("2.04\n"), std::string::npos);
  // Neither option draws or sleeps: no naps, and row 1 stays blank.
  EXPECT_TRUE(host.naps.empty());
  EXPECT_EQ(host.Row(1), std::string(80, ' '));
}

TEST_F(ZevoRunTest, OneFileIsDrawnAndTheProgramEnds) {
  EXPECT_EQ(Zevo({"tune.ans"}), 0);
  EXPECT_FALSE(host.Tones().empty());  // its music played
  // ShowState is not reset after the run, so the single-file flag can still be read.
  EXPECT_TRUE(ShowState().SingleFile);
  ExpectPutBack();
}

TEST_F(ZevoRunTest, InvalidLineBellBorderAndPause) {
  EXPECT_EQ(Zevo({"missing.ans"}), kInvalidCommandExit);
  ASSERT_FALSE(host.naps.empty());
  // The last sleep is the pause on the invalid line: 1500 ms with a black border.
  const Nap& pause = host.naps.back();
  EXPECT_EQ(pause.length_ms, 1500u);
  EXPECT_EQ(RowOf(pause.screen, 1).substr(0, 39), "Invalid Command, Filename or Directory!");
  EXPECT_EQ(pause.border, 0);
  // Exactly one BIOS beep, seen as 896 Hz for 250 ms followed by silence.
  EXPECT_EQ(BiosBeeps(host), 1);
  EXPECT_EQ(host.Bells(), 0);  // a speaker is there: the terminal bell stays quiet
}

TEST_F(ZevoRunTest, StartUpSettings) {
  host.Keys("Q");
  EXPECT_EQ(Zevo({}), 0);
  EXPECT_EQ(ShowState().StartDir, root);
  EXPECT_TRUE(ShowState().StatusBar);
  EXPECT_EQ(ShowState().DrawDelay, 0);
  EXPECT_FALSE(ShowState().PickMode || ShowState().SingleFile || ShowState().StopShow);
  EXPECT_FALSE(Con().CheckBreak);
  EXPECT_TRUE(Gets().Confirm && Gets().Escape && Gets().RangeMessages);
  EXPECT_TRUE(Menu().MenuKeepLocks);
  EXPECT_FALSE(Menu().MenuCursorExit);
  for (const ListSettings* l : {&PickLists().PickSet, &PickLists().TagSet}) {
    EXPECT_EQ(l->Left, 60);
    EXPECT_EQ(l->Top, 6);
    EXPECT_EQ(l->Bottom, 20);
    EXPECT_EQ(l->Style, 36);
    EXPECT_EQ(l->NormalFg, 0);
    EXPECT_EQ(l->NormalBg, 7);
    EXPECT_EQ(l->BarFg, 15);
    EXPECT_EQ(l->BarBg, 5);
  }
  // The kit widens a list whose title does not fit.
  EXPECT_EQ(PickLists().TagSet.Right, 76);
  EXPECT_EQ(PickLists().PickSet.Right, 79);
  EXPECT_EQ(PickLists().PickSet.Title, " Change Directory ");
  EXPECT_EQ(PickLists().TagSet.Title, " View Screens ");
  EXPECT_EQ(MsgSettings().Title, " Main Menu Help ");
  EXPECT_EQ(MsgSettings().TopRow, 10);
  EXPECT_EQ(MsgSettings().Style, 164);
  EXPECT_EQ(MsgSettings().FrameFg, 14);
  EXPECT_EQ(MsgSettings().FrameBg, 4);
  EXPECT_EQ(MsgSettings().TextFg, 15);
  EXPECT_EQ(MsgSettings().TextBg, 4);
}

// The red report, waiting for its key.
void ExpectErrorReport(const ZevoTest& t, int code) {
  // The report must be the last sleep and wait for input, rows 1 to 7 padded to 80.
  const Nap& report = t.host.naps.back();
  EXPECT_TRUE(report.for_input);
  const std::string lines[] = {"An ERROR has occured!",
                               "Please write down the number shown, and notify the Author.",
                               "Also, please note what the program was doing",
                               "when the error occured. Thanks!",
                               "Error: " + std::to_string(code),
                               "",
                               "Press any key to Exit..."};
  for (int r = 1; r <= 7; ++r) {
    std::string want = lines[r - 1];
    want.resize(80, ' ');
    EXPECT_EQ(RowOf(report.screen, r), want) << r;
  }
}

TEST_F(ZevoRunTest, ARunTimeErrorIsReportedAndEndsWithItsNumber) {
  // The next DOS read fails, so drawing pic.ans fails with kDiskReadError; that value becomes the
  // exit code while the report shows 100.
  pc::DosFailNext(pc::DosOp::Read, pc::ioerr::kDiskReadError);
  host.Keys("x");
  EXPECT_EQ(Zevo({"pic.ans"}), pc::ioerr::kDiskReadError);
  ExpectErrorReport(*this, 100);
  // The report replaces the run time's own text.
  EXPECT_EQ(host.Stdout().find("Runtime error"), std::string::npos);
  // The run time's error address is zero after the report.
  EXPECT_EQ(pc::g_runtime().ErrorAddr, 0u);
  ExpectPutBack();
}

TEST_F(ZevoRunTest, AFatalReportIsReportedAndEndsWithItsNumber) {
  bool fired = false;
  // The fatal error is raised once, at the first input wait of the menu; fired keeps the report's
  // own input wait from raising it again.
  host.on_input_wait = [&](ZevoHost& h) {
    if (!fired && Shows(h.Screen(), "The Current Directory Is:")) {
      fired = true;
      FatalError(kErrNoMemory, "Insufficient Memory [Test]");
    }
  };
  host.Keys("x");
  EXPECT_EQ(Zevo({}), kErrNoMemory);
  ExpectErrorReport(*this, kErrNoMemory);
  ExpectPutBack();
}

TEST_F(ZevoRunTest, EveryEndReturnsToTheStartDirectoryAndPassesTheChainOn) {
  // The lambda given to ExitProc captures nothing, so it reaches these through statics; the flag
  // is cleared so a repeated run starts false.
  static bool s_next_ran = false;
  static std::string s_dir_then;
  s_next_ran = false;
  // Into sub/ with Change Directory, then Quit.
  host.Keys("C");
  host.Ext(pc::scan::kDown);
  host.Keys("\r\x1bQ");
  EXPECT_EQ(Run([&] {
              pc::g_runtime() = {};
              // This exit procedure is set before StartUp; when it runs, the program is already
              // back in the start directory.
              pc::g_runtime().ExitProc = [] {
                s_next_ran = true;
                s_dir_then = pc::DosGetCurDir();
              };
              pc::ResetPc();
              StartUp();
              Main({});
            }),
            0);
  EXPECT_TRUE(EverShown("CHANGED TO =>> " + root + "/sub"));
  EXPECT_TRUE(s_next_ran);
  EXPECT_EQ(s_dir_then, root);
  ExpectPutBack();
}

}  // namespace
