#include "slideshow/playfile.h"

#include <array>

#include "dialogs/msgbox.h"
#include "pc/dos.h"
#include "pc/host.h"
#include "pc/pc.h"
#include "pc/runtime.h"
#include "render/ansi.h"
#include "render/console.h"
#include "screens/menu.h"
#include "screens/screenlib.h"
#include "slideshow/showstate.h"
#include "toolkit/fields.h"
#include "toolkit/toolkit.h"

using namespace render;
using namespace toolkit;
using namespace screens;
using namespace dialogs;

namespace slideshow {

namespace {

enum class After { kNextFile, kReplay };

constexpr uint8_t kBarAttr = 31;  // white on blue: the file name on the status bars
constexpr uint8_t kNormalAttr = 7;
constexpr uint8_t kPauseAttr = 78;  // yellow on red
constexpr uint8_t kF1 = 0x3B;

void Beep(uint32_t hz, uint32_t ms) {
  SpeakerTone(hz);
  DelayMs(ms);
  SpeakerOff();
}

void NotACommand() {
  Beep(440, 100);
}

void ClearForNext() {
  Con().ConsoleAttr = kNormalAttr;
  ClearWindow();
}

// A file of a pack that cannot be read whole (damaged, encrypted, too
// large): nothing of it is drawn, the box says why, and the show goes on
// after a key or ten seconds.
void NotReadBox() {
  const MsgSettingsRec saved = MsgSettings();
  MsgTitle(10, 164, " Not Shown ");
  MsgColors(14, 4, 15, 4);
  Beep(800, 200);
  MsgBox(std::string(ShowState().CurFileName) + " can not be shown:;" + pc::g_dos().volume_error +
             ";timeout=10",
         MsgWait);
  MsgSettings() = saved;
}

// Streams the file into the interpreter. False when it cannot be opened.
// Esc typed meanwhile ends the drawing there, as if the file ended (a beep,
// music or draw delay under way is cut short); the Esc is used up, other keys
// stay for the commands.
bool DrawFile() {
  uint16_t handle = 0;
  // Read only: a viewer must show read-only files too.
  if (int err = pc::DosOpen(ShowState().CurFileName, pc::kOpenRead, &handle); err != 0) {
    if (err == pc::ioerr::kCrcError) NotReadBox();
    return false;
  }
  std::array<uint8_t, kPlayBlock> buffer;
  pc::KbdWatchEsc(true);
  uint32_t left = DrawLengthHook() ? DrawLengthHook()(handle) : UINT32_MAX;
  while (!pc::KbdEscSeen()) {
    uint16_t count = 0;
    if (int err = pc::DosRead(handle, buffer.data(), kPlayBlock, &count); err != 0) {
      pc::DosClose(handle);
      pc::RunError(err);
    }
    if (count == 0 || left == 0) break;
    if (count > left) count = static_cast<uint16_t>(left);
    left -= count;
    for (uint16_t i = 0; i < count && !pc::KbdEscSeen(); ++i) {
      AnsiWriteChar(buffer[i]);
      // DelayMs keeps a running deadline: a whole file takes bytes x DrawDelay.
      if (ShowState().DrawDelay != 0) DelayMs(ShowState().DrawDelay);
    }
  }
  pc::KbdWatchEsc(false);
  pc::DosClose(handle);
  return true;
}

After AutoCommands() {
  if (ShowState().StatusBar) {
    PopLibMem(ScreenLibrary(), "AutoMsg");
    Con().ConsoleAttr = kBarAttr;
    MoveCursor(10, 25);
    ConsoleWrite(ShowState().CurFileName);
    MoveCursor(41, 25);
    ConsoleWrite(std::to_string(ShowState().ScreenDelay / 1000), 2);
  }
  MoveCursor(1, 1);
  DelayMs(ShowState().ScreenDelay);
  if (KeyWaiting()) {
    // One byte: the second byte of an extended key waits for the next file.
    switch (UpCaseChar(GetKey())) {
      case 'B':
        if (++ShowState().BorderColor > 15) ShowState().BorderColor = 1;
        SetBorderColor(ShowState().BorderColor);
        break;
      case 'P':
        PauseShow();
        break;
      case 'E':
        ShowState().StopShow = true;
        break;
      case 'H':
        ShowHelpScreen();
        break;
      case 'C':
        AskScreenDelay();
        break;
      case 'D':
        AskDrawDelay();
        return After::kReplay;
      case 'S':
        ShowState().StatusBar = !ShowState().StatusBar;
        break;
      case 'M':  // back to Manual mode from the next file on
        ShowState().AutoMode = false;
        break;
      default:
        NotACommand();
    }
  }
  ClearForNext();
  return After::kNextFile;
}

// F1 on the command bar shows the viewing help; F5 does nothing there.
void ViewBarHotKey() {
  if (Menu().MenuKey == kF1) ShowHelpScreen();
}

After ManualCommands() {
  for (;;) {
    PopLibMem(ScreenLibrary(), "ViewMsg");
    Con().ConsoleAttr = kBarAttr;
    MoveCursor(11, 25);
    ConsoleWrite(ShowState().CurFileName);
    Menu().MenuStart = 5;  // Next
    std::string saved_keys = Menu().HotKeys;
    MenuProc saved_proc = Menu().HotKeyProc;
    MenuHotKeys(";?", ViewBarHotKey);
    LightBarMenu(40, 25, 79, 25, 15, 5);
    MenuHotKeys(saved_keys, saved_proc);
    switch (Menu().MenuChoice) {
      case 'H':
        ShowHelpScreen();
        break;
      case 'B':
        if (++ShowState().BorderColor > 15) ShowState().BorderColor = 0;
        SetBorderColor(ShowState().BorderColor);
        break;
      case 'R':
        return After::kReplay;
      case 'D':
        AskDrawDelay();
        return After::kReplay;
      case 'A':
        AskScreenDelay();
        ClearForNext();
        return After::kNextFile;
      case 'N':
        ClearForNext();
        return After::kNextFile;
      case 'E':
        ShowState().StopShow = true;
        ClearForNext();
        return After::kNextFile;
      default:
        NotACommand();
    }
  }
}

// One byte field at column 12 of row 22 in a delay dialog.
uint8_t AskDelay(std::string_view screen, uint8_t start, std::string_view lo, std::string_view hi) {
  PopLibMem(ScreenLibrary(), screen);
  SetColors(0, 7, 14, 0);
  uint8_t value = start;
  SayGet(12, 22, "", value, kGetByte, 2, 0);
  PICTURE("@K");
  SetRange(lo, hi);
  MustFill();
  ReadGets();
  return value;
}

}  // namespace

void PlayFile(std::string_view /*name*/) {
  for (;;) {
    if (!DrawFile()) return;
    if (ShowState().SingleFile) pc::Halt(0);
    After next = ShowState().AutoMode ? AutoCommands() : ManualCommands();
    if (next == After::kNextFile) return;
  }
}

void PauseShow() {
  Beep(550, 100);
  WriteCentered(25, kPauseAttr, "Paused by User - Press SpaceBar to Continue");
  for (;;) {
    uint8_t key = GetKey();
    if (key == ' ') return;
    if (key == 0) GetKey();  // an extended key is read whole
  }
}

void AskDrawDelay() {
  ShowState().DrawDelay = 0;
  ShowCursor();
  Beep(550, 100);
  ShowState().DrawDelay = AskDelay("DrawDel", 0, "0", "50");
  if (Gets().GetExitCode == kGetEscape) ShowState().DrawDelay = 0;
  SetColors(0, 7, 0, 7);
  HideCursor();
  MoveCursor(1, 1);
}

void AskScreenDelay() {
  ShowState().ScreenDelay = 3;
  ShowState().AutoMode = true;
  ShowCursor();
  Beep(550, 100);
  ShowState().ScreenDelay = AskDelay("GetDelay", 3, "1", "10");
  if (Gets().GetExitCode == kGetEscape) ShowState().ScreenDelay = 3;
  SetColors(0, 7, 0, 7);
  ShowState().ScreenDelay = static_cast<uint16_t>(ShowState().ScreenDelay * 1000);
  HideCursor();
}

void ShowHelpScreen() {
  PushWindow(1, 1, 80, 25);
  PopLibMem(ScreenLibrary(), "ZEVOHLP");
  while (!KeyWaiting()) pc::PcWaitUntil(pc::kForever, true);
  while (KeyWaiting()) GetKey();
  PopWindow();
  SetBorderColor(ShowState().BorderColor);
}

}  // namespace slideshow
