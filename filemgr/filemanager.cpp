#include "filemgr/filemanager.h"

#include <array>
#include <string>

#include "dialogs/msgbox.h"
#include "filemgr/copyengine.h"
#include "pc/cp437.h"
#include "pc/dos.h"
#include "pc/host.h"
#include "pc/pc.h"
#include "render/console.h"
#include "screens/menu.h"
#include "screens/picklist.h"
#include "screens/screenlib.h"
#include "toolkit/fields.h"
#include "toolkit/toolkit.h"

using namespace render;
using namespace toolkit;
using namespace screens;
using namespace dialogs;

namespace filemgr {

namespace {

// The file manager's record, by its short name.
FileMgrState& F() {
  return FileMgr();
}

constexpr size_t kMaskLen = 12, kActionLen = 20, kFileNameLen = 12;
// The destination field of Copy and Move, and the new-name field of Rename.
constexpr uint8_t kDestFieldLen = 60, kNewNameFieldLen = kDestFieldLen;
// Status values on row 3 of the page, in yellow on cyan.
constexpr int kStatusRow = 3, kMaskCol = 7, kTaggedCol = 37, kActionCol = 58;
constexpr uint8_t kStatusAttr = 0x3E;
constexpr uint8_t kF1Scan = 59, kF5Scan = 63;
constexpr uint8_t kEsc = 27;

std::string Pad(std::string_view s, size_t len) {
  std::string out(s);
  if (out.size() < len) out.append(len - out.size(), ' ');
  return out;
}

void RefreshStatus() {
  WriteDirect(F().Mask, kMaskCol, kStatusRow, kStatusAttr);
  WriteDirect(std::to_string(F().FilesTagged), kTaggedCol, kStatusRow, kStatusAttr);
  WriteDirect(F().Action, kActionCol, kStatusRow, kStatusAttr);
}

struct MenuLine {
  std::string_view help;
  size_t help_len;
  std::string_view action;
  size_t action_len;
};

// In menu order: Set Mask, List Files, Copy, Move, Rename, Delete, Quit.
constexpr std::array<MenuLine, 7> kMenuLines = {{
    {"Set the file extension, or filename mask to display in lists, wildcards Ok!", 76,
     "Set File Mask", 18},
    {"Display scrolling list of files, in current directory", 76, "List Files", 20},
    {"Copy file(s) to destination, you will be asked for destination", 76, "Copy Files", 18},
    {"Copy file(s) then Delete, specify destination", 76, "Move Files", 18},
    {"Rename file(s), prompts for each new name", 76, "Rename Files", 19},
    {"Delete file(s), erases the specified file(s), can Confirm or let run", 77, "Delete Files",
     19},
    {"Exit File Manager", 76, "Exit Manager", 17},
}};

void ItemChanged() {
  if (Menu().MenuItem < 1 || Menu().MenuItem > static_cast<int>(kMenuLines.size())) return;
  const MenuLine& line = kMenuLines[static_cast<size_t>(Menu().MenuItem - 1)];
  Say(2, F().StatusRow, Pad(line.help, line.help_len));
  F().Action = Pad(line.action, line.action_len).substr(0, kActionLen);
  RefreshStatus();
}

void WaitForKey() {
  while (!KeyWaiting()) pc::PcWaitUntil(pc::kForever, true);
}

void SpecialKey() {
  if (Menu().MenuKey == kF1Scan) {
    PushWindow(1, 1, 80, 25);
    PopMem(FileManagerHelpScreen());
    WaitForKey();
    while (KeyWaiting()) GetKey();
    PopWindow();
  } else if (Menu().MenuKey == kF5Scan) {
    F().Mask = Pad("*.*", kMaskLen);
    RefreshStatus();
  }
}

std::string ListSpec() {
  return F().Mask + " SIZE&DATE";
}

// The tag list of a Copy, Move, Rename or Delete, with its instruction on the
// help-text row. False when nothing was chosen.
bool ChooseFiles(std::string_view instruction, size_t len) {
  Say(2, F().StatusRow, Pad(instruction, len));
  int count = TagFile(ListSpec());
  if (count <= 0) {
    F().FilesTagged = 0;
    return false;
  }
  F().FilesTagged = F().TagCount = static_cast<int16_t>(count);
  RefreshStatus();
  return true;
}

std::string TakeTag() {
  std::string name;
  NextTag(name);
  return name.substr(0, kFileNameLen);
}

void SetMask() {
  SetColors(0, 7, 14, 0);
  MsgBox(
      "Enter the extension or wildcard string to;use for Pick and Tag lists.; *.ASC, A???.*, "
      "B*.* are all Valid.;; F5 = *.*                  ESC to Abort! CENTERTEXT",
      MsgStay);
  std::string field;
  SayGet(MsgBoxLeft() + 15, MsgBoxTop() + 4, "", field, kGetString, 12, 0);
  PICTURE("@K");
  Gets().GetExitKeys.reset();
  Gets().GetExitKeys.set(kF5Scan);
  ReadGets();
  MsgClose();
  if (Gets().GetExitCode == kGetEscape) return;
  if (Gets().GetExitKey == kF5Scan) field = "*.*";
  F().Mask = field.substr(0, kMaskLen);
  RefreshStatus();
}

void ListFiles() {
  PickWindow(20, 5, 50, 21, 161, " List Directory Files ");
  Say(2, F().StatusRow,
      Pad(" UpArrow, DnArrow, Home, End, Tab, PgUp, PgDn or First letter of name", 73));
  PickFile(ListSpec());
}

// The destination prompt of Copy and Move. False after Esc.
bool AskDestination(std::string_view prompt, std::string& dest) {
  SetColors(0, 7, 14, 0);
  MsgBox(prompt, MsgStay);
  dest.clear();
  SayGet(MsgBoxLeft() + 4, MsgBoxTop() + 3, "", dest, kGetString, kDestFieldLen, 0);
  PICTURE("@!");
  ClearOnKey();
  MustFill();
  ReadGets();
  MsgClose();
  if (Gets().GetExitCode == kGetEscape) return false;
  dest = TrimRight(dest);
  return true;
}

// The widest line of a message box.
constexpr size_t kBoxLineLen = 76;
constexpr std::string_view kReplaceQuestion = " exists. Replace it? (Y/N)";

// A Linux path as a line of a message box: relative to the current directory
// when inside it, in cell characters, with the box's own markup (";" and
// "timeout=") made harmless, and its end kept when it is too long.
std::string BoxPath(const std::string& real, size_t width) {
  std::string cwd = pc::DosGetCurDir();
  if (cwd.size() > 1) cwd += '/';
  std::string shown = pc::Utf8ToCp437(
      real.compare(0, cwd.size(), cwd) == 0 ? std::string_view(real).substr(cwd.size()) : real);
  for (char& c : shown)
    if (c == ';') c = '?';
  for (size_t at = LowerStr(shown).find("timeout="); at != std::string::npos;
       at = LowerStr(shown).find("timeout=", at + 1))
    shown[at + 7] = '?';
  return shown.size() > width ? FitLeft(shown, width) : shown;
}

// Before a copy or move replaces an existing file, the question of the Delete
// confirmation's kind, naming the Linux file. True to go on.
bool MayReplace(std::string_view name, std::string_view dest) {
  std::string replaced = ReplacedFile(name, dest);
  if (replaced.empty()) return true;
  std::string question =
      BoxPath(replaced, kBoxLineLen - kReplaceQuestion.size()) + std::string(kReplaceQuestion);
  return MsgBox(question, "YN") == 'Y';
}

bool EndsInSeparator(std::string_view s) {
  return !s.empty() && (s.back() == '\\' || s.back() == '/');
}

// Copies or moves every chosen file to dest; a failure shows the error box
// and the other files go on.
void TransferChosen(std::string& dest, bool (*transfer)(std::string_view, std::string_view),
                    std::string_view verb) {
  CursorOff();
  for (F().FileIndex = 1; F().FileIndex <= F().TagCount; ++F().FileIndex) {
    std::string name = TakeTag();
    dest = TrimRight(dest);
    if (!MayReplace(name, dest)) continue;
    if (!transfer(name, dest)) FileErrorBox(std::string(verb) + name + " => " + dest);
  }
  CursorOn();
}

void CopyFiles() {
  if (!ChooseFiles("Select file(s) to COPY, TAG with spacebar", 66)) return;
  std::string dest;
  if (!AskDestination("            Enter the destination Filename or Directory         ;         "
                      "Be sure to include (\\) backslash if to Directory      ;;ESCape Aborts! "
                      "CENTERTEXT",
                      dest))
    return;
  TransferChosen(dest, CopyFileTo, "Copying ");
}

void MoveFiles() {
  if (!ChooseFiles("Select one, or TAG multiple files to MOVE", 63)) return;
  std::string dest;
  if (!AskDestination("              Enter the destination  Directory                  ;         "
                      " **  Be sure to include (\\) backslash!  **            ;;ESCape Aborts! "
                      "CENTERTEXT",
                      dest))
    return;
  if (!EndsInSeparator(dest)) {
    CopyEngine().FileErrorType = "No Trailing \\";
    FileErrorBox("Moving File");
    return;
  }
  TransferChosen(dest, MoveFileTo, "Moving ");
}

void RenameFiles() {
  if (!ChooseFiles("Select one file or TAG w/spacebar file(s) to RENAME", 66)) return;
  F().RenameAborted = false;
  for (F().FileIndex = 1; F().FileIndex <= F().TagCount; ++F().FileIndex) {
    std::string name = TakeTag();
    SetColors(0, 7, 14, 0);
    // The blank second line makes the box wide enough for the field.
    MsgBox("Rename: " + name + " To: ;" + std::string(kNewNameFieldLen + 6, ' ') +
               ";ESC to Abort! CENTERTEXT",
           MsgStay);
    std::string new_name;
    SayGet(MsgBoxLeft() + 4, MsgBoxTop() + 2, "", new_name, kGetString, kNewNameFieldLen, 0);
    PICTURE("@K");
    MustFill();
    ReadGets();
    MsgClose();
    if (Gets().GetExitCode == kGetEscape) {
      F().TagCount = 0;
      RefreshStatus();
      SetColors(0, 7, 0, 7);
      F().RenameAborted = true;
      return;
    }
    // A name the field could not take whole is refused, never cut. The field
    // pads with blanks; a Linux name keeps those inside it.
    bool cut = Gets().Overflowed;
    new_name = TrimRight(new_name);
    if (cut) {
      CopyEngine().FileErrorType = "Name Too Long";
      FileErrorBox("Renaming File! => " + name);
    } else if (pc::DosRename(name, new_name) != 0) {
      FileErrorBox("Renaming File! => " + name);
    }
  }
}

void DeleteFiles() {
  if (!ChooseFiles("Select one file, or TAG w/spacebar, the file(s) to DELETE!", 73)) return;
  uint8_t answer = MsgBox("Confirm each Delete for (" + std::to_string(F().TagCount) +
                              ") File(s)?" + " (Y/N);ESC to Abort! CENTERTEXT",
                          "yn\x1b");
  if (answer == kEsc) return;
  F().ConfirmEach = answer == 'Y';
  for (F().FileIndex = 1; F().FileIndex <= F().TagCount; ++F().FileIndex) {
    std::string name = TakeTag();
    if (!F().ConfirmEach || MsgBox("Dlelte (" + name + ") ? (Y/N)", "YN") == 'Y') {
      MsgBox("Deleting => " + name, MsgStay);
      DelayMs(500);
      if (pc::DosDelete(name) != 0) FileErrorBox("Deleting File! => " + name);
    }
    MsgClose();
  }
}

}  // namespace

void FileErrorBox(std::string_view text) {
  SpeakerTone(800);
  DelayMs(200);
  SpeakerOff();
  MsgColors(14, 4, 15, 4);
  MsgBox("\"ERROR\" " + std::string(text) + "; TYPE: " + CopyEngine().FileErrorType, MsgWaitScroll);
  MsgColors(11, 1, 15, 1);
}

void FileManager() {
  ConfirmOn();
  EscapeOn();
  TagColors(0, 7, 15, 5);
  TagWindow(20, 5, 50, 21, 161, " Tag File(s) ");
  PickColors(0, 7, 15, 5);
  MsgTitle(10, 164, "Information");
  MsgColors(11, 1, 15, 1);
  F() = {};
  F().Mask = "*.*";
  SetColors(0, 7, 7, 0);
  F().StatusRow = 25;
  F().Action = "NONE";
  Menu().MenuStart = 1;

  do {
    MenuHotKeys(";?", SpecialKey);
    PopMem(FileManagerScreen());
    RefreshStatus();
    MenuStatusProc(ItemChanged);
    LightBarMenu(2, 24, 63, 24, 15, 5);
    switch (Menu().MenuChoice) {
      case 'S':
        SetMask();
        break;
      case 'L':
        ListFiles();
        break;
      case 'C':
        CopyFiles();
        break;
      case 'M':
        MoveFiles();
        break;
      case 'R':
        RenameFiles();
        break;
      case 'D':
        DeleteFiles();
        break;
      default:
        break;
    }
    F().TagCount = 0;
    F().FilesTagged = 0;
  } while (Menu().MenuChoice != 'Q');
}

}  // namespace filemgr
