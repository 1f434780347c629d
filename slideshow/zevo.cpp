/*
 * ZevoMain answers --help, -h and --version on standard output without powering the PC on;
 * otherwise it resets the machine, runs the power-on hook and StartUp, and hands the arguments to
 * Main, which does not return. Main installs ExitHandler as the run time's exit procedure, keeping
 * the one it replaces, then shows the usage screen for "?", opens the main menu for no argument or
 * an enterable directory, and otherwise plays the argument as one file. ExitHandler takes the full
 * start directory and the quiet exit code from the ZevoRun record.
 */
#include "slideshow/zevo.h"

#include "dialogs/msgbox.h"
#include "filemgr/copyengine.h"
#include "pc/dos.h"
#include "pc/host.h"
#include "pc/pc.h"
#include "pc/runtime.h"
#include "render/ansi.h"
#include "render/console.h"
#include "screens/menu.h"
#include "screens/picklist.h"
#include "slideshow/mainmenu.h"
#include "slideshow/playfile.h"
#include "slideshow/showstate.h"
#include "toolkit/fields.h"
#include "toolkit/toolkit.h"

using namespace render;
using namespace toolkit;
using namespace screens;
using namespace dialogs;
using namespace filemgr;

namespace slideshow {

namespace {

constexpr uint8_t kErrorReportAttr = 78;  // yellow on red
constexpr uint8_t kInvalidAttr = 10;
constexpr uint32_t kInvalidPauseMs = 1500;

// Reached through pc::Record, like ShowState, so Main, ReadStartDir and ExitHandler share it.
struct ZevoRun {
  // StartDir holds at most 79 characters; a Linux path may be longer, and the
  // way back must not depend on it.
  std::string start_dir;
  // The process's exit code for an end that is no failure to report.
  int quiet_exit_code = 0;
};
std::string& g_start_dir() {
  return pc::Record<ZevoRun>().start_dir;
}
int& g_quiet_exit_code() {
  return pc::Record<ZevoRun>().quiet_exit_code;
}

// Only waits until a key is waiting; the key stays in the buffer, unread.
void WaitForKey() {
  while (!KeyWaiting()) pc::PcWaitUntil(pc::kForever, true);
}

// The full path goes to g_start_dir for the way back; ShowState().StartDir gets it cut to 79
// characters.
void ReadStartDir() {
  g_start_dir() = pc::DosGetCurDir();
  ShowState().StartDir = g_start_dir();
}

}  // namespace

void StartUp() {
  InitConsole();
  DetectScreen();
  AnsiReset();
  InitToolkit();
  InitMsgBox();
  CheckCopyMemory();
  InitDirectVideo();
}

void InitShowState() {
  ShowState().DrawDelay = 0;
  ShowState().BorderColor = 0;
  ShowState().TagCount = 0;
  ShowState().FileIndex = 0;
  ShowState().PickMode = false;
  ShowState().SingleFile = false;
  ShowState().StopShow = false;
  ShowState().AutoMode = false;
  ShowState().StatusBar = true;
  SetCheckBreak(false);

  ConfirmOn();
  EscapeOn();
  RangeMessagesOn();
  Menu().MenuKeepLocks = true;
  Menu().MenuCursorExit = false;
  // The tag list and the directory pick list open in the same box (60, 6, 76, 20).
  TagWindow(60, 6, 76, 20, 36, " View Screens ");
  TagColors(0, 7, 15, 5);
  PickWindow(60, 6, 76, 20, 36, " Change Directory ");
  PickColors(0, 7, 15, 5);
  MsgColors(14, 4, 15, 4);
  MsgTitle(10, 164, " Main Menu Help ");
  SetColors(0, 7, 15, 0);
  Con().ConsoleAttr = 7;
  ReadStartDir();
}

void ShowUsage() {
  Con().ConsoleAttr = 7;
  ClearWindow();
  Con().ConsoleAttr = 11;
  ConsoleWriteLn("The Zevotron 2.04");
  Con().ConsoleAttr = 7;
  for (std::string_view line : {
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
       })
    ConsoleWriteLn(line);
  Con().ConsoleAttr = 12;
  ConsoleWrite("Now....On With The Show!! ....Press a key......");
  WaitForKey();
  // Main left the quiet exit code at 0, so the process ends with status 0.
  pc::Halt(0);
}

void ExitHandler() {
  const int code = pc::g_runtime().ExitCode;
  if (code != 0) {
    // The report covers the whole screen, whatever window was set when the error came.
    SetWindow(1, 1, Con().ScreenCols, Con().ScreenRows);
    Con().ConsoleAttr = kErrorReportAttr;
    ClearWindow();
    ConsoleWriteLn("An ERROR has occured!");
    ConsoleWriteLn("Please write down the number shown, and notify the Author.");
    ConsoleWriteLn("Also, please note what the program was doing");
    ConsoleWriteLn("when the error occured. Thanks!");
    ConsoleWriteLn("Error: " + std::to_string(code));
    ConsoleWriteLn();
    ConsoleWrite("Press any key to Exit...");
    WaitForKey();
  }
  // The report above replaces the run time's own; the process still tells a
  // failure by its exit code.
  pc::g_runtime().ExitCode = code != 0 ? code : g_quiet_exit_code();
  pc::g_runtime().ErrorAddr = 0;
  Con().ConsoleAttr = Con().NormalAttr;
  ClearWindow();
  // Returns to the directory of start even after a directory argument was entered.
  pc::DosChDir(g_start_dir());
  ShowCursor();
  // Puts back the procedure Main replaced, so the chain of exit procedures continues with it.
  pc::g_runtime().ExitProc = ShowState().SavedExitProc;
}

void Main(const std::vector<std::string>& args) {
  g_quiet_exit_code() = 0;
  ReadStartDir();
  ShowState().SavedExitProc = pc::g_runtime().ExitProc;
  pc::g_runtime().ExitProc = ExitHandler;
  InitShowState();
  ClearWindow();

  // Only a first argument of exactly "?" shows the usage screen, which halts, so nothing after it
  // runs.
  if (!args.empty() && args[0] == "?") ShowUsage();
  // A failed change of directory falls through, and the argument is tried as a file name.
  if (args.empty() || pc::DosChDir(args[0]) == 0) MainMenu();

  // CurFileName keeps at most 12 characters, so a longer argument is cut before it is opened.
  ShowState().CurFileName = args[0];
  // A dot within those 12 characters marks a single file, e.g. "cartoon.ans" (11 characters); with
  // SingleFile set, PlayFile ends the program after the drawing.
  if (ShowState().CurFileName.str().find('.') != std::string::npos) ShowState().SingleFile = true;
  PlayFile(ShowState().CurFileName);

  // Reached when PlayFile returns, for instance because the file could not be opened and was
  // skipped.
  Con().ConsoleAttr = kInvalidAttr;
  ConsoleWrite(uint8_t{7});
  ConsoleWriteLn("Invalid Command, Filename or Directory!");
  SetBorderColor(0);
  Con().ConsoleAttr = Con().NormalAttr;
  DelayMs(kInvalidPauseMs);
  // Halt(0) keeps the red report away; ExitHandler turns the 0 into this code.
  g_quiet_exit_code() = kInvalidCommandExit;
  pc::Halt(0);
}

std::string HelpText() {
  return "Usage: zevo [--color=truecolor|256|16] [? | DIRECTORY | FILE]\n"
         "       zevo --view [--delay=MS | --baud=N] [--width=N] [--ice | --blink] PATH...\n"
         "       zevo --print [--color=truecolor|256|16|none] [--ice | --blink] FILE...\n"
         "       zevo --info FILE...    (--width=N also for --print, --png; - is stdin)\n"
         "The Zevotron 2.04: a slide show of ANSI and AVATAR screen files, with ANSI music.\n"
         "  (nothing)   the main menu in the current directory\n"
         "  DIRECTORY   the main menu in that directory\n"
         "  FILE        shows one screen file of the current directory and ends\n"
         "              (a name of at most 12 characters, with its extension)\n"
         "  ?           the usage screen; --help, --version: this text, the version\n"
         "  --color=    colours for the terminal (default: from TERM and COLORTERM)\n"
         "  --sauce     the show, too, leaves SAUCE records out and takes their iCE flag\n"
         "  --ice       attribute bit 7 is a bright background; --blink: it blinks\n"
         "  --view      a viewer over any files and directories, tall pictures whole:\n"
         "              arrows PgUp PgDn Home End wheel scroll, Space Left files, Tab, q\n"
         "  --delay=MS, --baud=N  the viewer's draw delay per byte, or a modem's speed\n"
         "  --print     whole pictures as text on standard output (--color=none: plain)\n"
         "  --info      each file's SAUCE record on standard output\n"
         "  --window [--aspect]: a window; --png=OUT.png FILE or =DIR/ [-r -j N] PATH...\n"
         "  --gif=OUT.gif, --apng=, --music=OUT.wav FILE; --thumbnail=SIZE FILE OUT.png\n"
         "Exit status: 0; 2 after an invalid argument; the error number after an error;\n"
         "--print and --info: 1 when a file could not be read.\n";
}

std::string VersionText() {
  return "zevo (The Zevotron) 2.04\n";
}

int ZevoMain(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // A leading "--" is dropped, so "-- --help" opens a directory or file named --help instead of
  // printing the help.
  if (!args.empty() && args[0] == "--") {
    args.erase(args.begin());
  } else if (!args.empty() && (args[0] == "--help" || args[0] == "-h" || args[0] == "--version")) {
    // Answered before ResetPc, so no screen or machine state is touched.
    pc::ActiveHost().WriteStdout(args[0] == "--version" ? VersionText() : HelpText());
    return 0;
  }
  pc::ResetPc();
  if (PowerOnHook()) PowerOnHook()();
  StartUp();
  Main(args);
}

}  // namespace slideshow
