/*
 * Runs the slide show's main menu. Each pass of MainMenu's loop resets the show flags, sets the
 * pick and tag list windows, draws the KorBnr banner with the current directory, and runs the
 * ModeMnu record. That record's light-bar menu calls MenuStatusText as the bar moves and
 * MenuHotKey for F1 and F5. Dispatch turns the chosen letter into a show mode, the file manager,
 * ChangeDirectory or QuitShow, and the loop then draws everything again. ShowState().CurDir is
 * shared: it is filled at start and after each directory change, and shown both in the banner and
 * on row 1.
 */
#include "slideshow/mainmenu.h"

#include <string>

#include "dialogs/msgbox.h"
#include "filemgr/filemanager.h"
#include "pc/dos.h"
#include "pc/pc.h"
#include "render/console.h"
#include "screens/menu.h"
#include "screens/picklist.h"
#include "screens/screenlib.h"
#include "slideshow/playfile.h"
#include "slideshow/showmodes.h"
#include "slideshow/showstate.h"
#include "toolkit/toolkit.h"

using namespace render;
using namespace toolkit;
using namespace screens;
using namespace dialogs;
using namespace filemgr;

namespace slideshow {

const std::array<std::string_view, 8> kMenuDescriptions = {
    "",
    "Display ALL files, move to next file on command",
    "Display ALL files with a specified Delay between screens",
    "Tag files to view in Manual Mode",
    "Tag files and display in continuous looping show (12 files max)",
    "Call the File Manager, Copy,Delete,Rename,Move files...",
    "Change to another directory...",
    "Exit the Zevotron!",
};

// Each ';' starts a new line of the help box, as in the other MsgBox texts here.
const std::array<std::string_view, 8> kMenuHelpTexts = {
    "",
    "- Manual Mode -;Will begin displaying the screens in the current;directory in the order they "
    "are found. There are several;commands that may be issued while viewing in Manual Mode.;Please "
    "see the manual for more information.",
    "- Auto Mode -;Will prompt you for a delay between screens.;The value given will be how long "
    "ZEVO pauses before displaying;the next screen. Commands are shown at the bottom of the "
    "screen.;The manual contains more information on these.",
    "- Pick -;A list of all files will pop up to the right of the menu.;You can select one file to "
    "view, or TAG multiple files.;Tagging/Un-Tagging is done with the spacebar.;This is the same "
    "as Manual Mode, except you determine;which files will be displayed.",
    "- Repeat -;This function will allow you to TAG up to 12 files for;automatic display. These "
    "files will be displayed over;and over until you tell it to stop.;The manual contains more "
    "detailed information on this;function, and related commands.",
    "- File -;This will call the ZEVO File Manager, where you can Copy,;Move, Rename, Delete and "
    "List files. See the manual on File Management.",
    "-CD, Change Directory -;Presents a scrolling list, selecting a directory entry, and;pressing "
    "<ENTER> will move to that directory. Once you are in;the Directory you wish, press ESCape to "
    "return to the menu.;As you change, the Directory name is displayed at",
    "- Quit -;Well, what did ya expect?? This will Exit the ;Slideshow and return you to DOS, or "
    "the calling program.",
};

namespace {

constexpr uint8_t kF1 = pc::scan::kF1, kF5 = pc::scan::kF5;
// A status text: the description padded to this width, then "F1:Help   ".
constexpr size_t kStatusWidth = 64;
// The 64 padded characters plus the 10 of "F1:Help   " give 74, so the status text runs from
// column 4 to column 77.
constexpr int kStatusCol = 4, kStatusRow = 23;
// The banner's directory field: from column 40 of row 15 to the blank before
// the frame, as every other line of the banner keeps it.
constexpr int kCurDirCol = 40, kCurDirRow = 15, kCurDirWidth = 37;
constexpr uint8_t kCurDirAttr = 15;
// "CHANGED TO =>> ", the directory and five blanks fill row 1 from column 4.
constexpr std::string_view kChangedTo = "CHANGED TO =>> ";
// 80 - 4 + 1 = 77 columns from column 4 to the screen edge; less the 15 of the prefix and the 5
// trailing blanks, that leaves 57 for the directory, so the line ends exactly at column 80.
constexpr int kChangedCol = 4, kChangedWidth = 80 - kChangedCol + 1 - 15 - 5;
constexpr uint8_t kChangedAttr = 78;  // yellow on red
constexpr uint32_t kMenuBeepHz = 400, kMenuBeepMs = 200;

void Beep(uint32_t hz, uint32_t ms) {
  SpeakerTone(hz);
  DelayMs(ms);
  SpeakerOff();
}

// Both lists share the rectangle from 60,6 to 76,20. They are set again on every pass of the menu
// loop, before any mode can open a list.
void SetListWindows() {
  PickWindow(60, 6, 76, 20, 36, " Change Directory ");
  TagWindow(60, 6, 76, 20, 36, " View Screens ");
}

// The help title and colours set here serve every later F1 box. RefusedBox changes them only for
// its own box and then restores them.
void DrawBanner() {
  PopLibMem(ScreenLibrary(), "KorBnr");
  SetBorderColor(ShowState().BorderColor);
  Con().ConsoleAttr = kCurDirAttr;
  MoveCursor(kCurDirCol, kCurDirRow);
  ConsoleWrite(FitLeft(ShowState().CurDir, kCurDirWidth));
  MsgTitle(10, 164, " Main Menu Help ");
  MsgColors(14, 4, 15, 4);
}

// PopLibMem returns only after the menu in the ModeMnu record has run, so MenuChoice then holds
// the selected letter. MenuStart 1 puts the bar on the first item.
uint8_t RunModeMenu() {
  MenuStatusProc(MenuStatusText);
  Menu().MenuStart = 1;
  MenuHotKeys(";?", MenuHotKey);
  PopLibMem(ScreenLibrary(), "ModeMnu");
  return Menu().MenuChoice;
}

void Dispatch(uint8_t choice) {
  switch (choice) {
    case 'M':
      ShowState().PickMode = false;
      ShowDirectory();
      break;
    case 'P':
      ShowState().PickMode = true;
      ShowDirectory();
      break;
    case 'A':
      ShowState().PickMode = false;
      AskScreenDelay();
      ShowState().AutoMode = true;
      ShowDirectory();
      break;
    case 'R':
      ShowState().StatusBar = false;
      ShowState().PickMode = true;
      AskScreenDelay();
      ShowState().AutoMode = true;
      RepeatShow();
      break;
    case 'F':
      FileManager();
      Menu().MenuChoice = ' ';
      ClearWindow();
      break;
    case 'C':
      ChangeDirectory();
      break;
    case 'Q':
      QuitShow();
    default:
      Beep(kMenuBeepHz, kMenuBeepMs);
  }
}

// The directory as the program shows it.
std::string CurrentDir() {
  return pc::DosGetCurDir();
}

// The MsgSettings saved here are restored after the box, so the banner's help title and colours
// stay in force.
void RefusedBox(std::string_view name, int error) {
  const MsgSettingsRec saved = MsgSettings();
  MsgTitle(10, 164, " Change Directory ");
  MsgColors(14, 4, 15, 4);
  Beep(kMenuBeepHz, kMenuBeepMs);
  std::string reason = error == pc::ioerr::kAccessDenied ? "Access denied." : "Not found.";
  MsgBox("Can not change to the directory;" + std::string(name) + ";" + reason, MsgWait);
  MsgSettings() = saved;
}

}  // namespace

bool FilesExist(std::string_view mask) {
  pc::SearchRec rec;
  return pc::DosFindFirst(mask, pc::faReadOnly | pc::faHidden | pc::faSysFile | pc::faArchive,
                          &rec) == 0;
}

void MenuStatusText() {
  // Positions outside 1 to 7 print nothing, so entry 0 of the descriptions is never read.
  if (Menu().MenuItem < 1 || Menu().MenuItem > 7) return;
  std::string text(kMenuDescriptions[static_cast<size_t>(Menu().MenuItem)]);
  text.resize(kStatusWidth, ' ');
  Say(kStatusCol, kStatusRow, text + "F1:Help   ");
}

void MenuHotKey() {
  if (Menu().MenuKey == kF1) {
    if (Menu().MenuItem >= 1 && Menu().MenuItem <= 7)
      MsgBox(kMenuHelpTexts[static_cast<size_t>(Menu().MenuItem)], MsgWaitScroll);
  } else if (Menu().MenuKey == kF5) {
    // The border stays black only until the next DrawBanner sets ShowState().BorderColor again.
    SetBorderColor(0);
  }
}

void ChangeDirectory() {
  Say(kStatusCol, kStatusRow,
      "Highlight DIRECTORY, press <ENTER> to change, press ESC to land there.       ");
  bool was_dir = false;
  do {
    std::string picked = PickFile("*.* DIRECTORY");
    if (picked.empty()) return;
    // A pick that is a file, not a directory, clears was_dir and ends the loop.
    was_dir = (PickLists().PickRec.Attr & kListDirAttr) != 0;
    if (!was_dir) break;
    if (int err = pc::DosChDir(picked); err != 0) {
      RefusedBox(picked, err);
      // continue jumps to the while test; was_dir is still true there, so the list opens again
      // after the box.
      continue;
    }
    ShowState().CurDir = CurrentDir();
    WriteDirect(std::string(kChangedTo) + FitLeft(ShowState().CurDir, kChangedWidth) + "     ",
                kChangedCol, 1, kChangedAttr);
  } while (was_dir);
}

void MainMenu() {
  HideCursor();
  ShowState().CurDir = CurrentDir();
  // "*.A*" matches any name whose extension begins with A.
  if (!FilesExist("*.A*")) {
    ShowState().ContinueAnswer = MsgBox(
        "I do not see any files that look;like Screen Files here....;    Should I Continue anyway?",
        "Buttons=Yes No");
    // Any answer other than 'Y' ends the program.
    if (ShowState().ContinueAnswer != 'Y') QuitShow();
  }
  for (;;) {
    // These flags are cleared on every pass, so a mode that set StopShow or AutoMode does not
    // carry it into the next choice.
    ShowState().StopShow = false;
    ShowState().AutoMode = false;
    Menu().MenuChoice = ' ';
    SetListWindows();
    DrawBanner();
    Dispatch(RunModeMenu());
  }
}

}  // namespace slideshow
