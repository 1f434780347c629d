#include "slideshow/showmodes.h"

#include <string>

#include "pc/dos.h"
#include "render/console.h"
#include "screens/menu.h"
#include "screens/picklist.h"
#include "slideshow/playfile.h"
#include "slideshow/showstate.h"

using namespace render;
using namespace screens;

namespace slideshow {

namespace {

constexpr int kRepeatSlots = 12;
// The beep of the main menu for a choice that does nothing.
constexpr uint32_t kMenuBeepHz = 400, kMenuBeepMs = 200;
constexpr uint32_t kNoFilesNoticeMs = 2000;

void Beep(uint32_t hz, uint32_t ms) {
  SpeakerTone(hz);
  DelayMs(ms);
  SpeakerOff();
}

bool IsRepeatExt(std::string_view ext) {
  return ext == ".ANS" || ext == ".AVT";
}

// Whether PlayFile will find something to draw: it skips what it cannot open.
bool CanOpen(std::string_view name) {
  uint16_t handle = 0;
  if (pc::DosOpen(name, pc::kOpenRead, &handle) != 0) return false;
  pc::DosClose(handle);
  return true;
}

// Later files start on the screen the one before cleared; the first one gets
// the same instead of the menu or the list under it.
class ShowPlayer {
 public:
  void Play(std::string_view name) {
    if (first_) {
      Con().ConsoleAttr = kNormalAttr;
      ClearWindow();
      first_ = false;
    }
    PlayFile(name);
  }

 private:
  static constexpr uint8_t kNormalAttr = 7;
  bool first_ = true;
};

void PickShow() {
  ShowState().TagCount = static_cast<int16_t>(TagFile("*.*"));
  if (ShowState().TagCount == 0) return;
  std::string name;
  ShowPlayer player;
  for (ShowState().FileIndex = 1; ShowState().FileIndex <= ShowState().TagCount;
       ++ShowState().FileIndex) {
    NextTag(name);
    PrepareName(name);
    if (IsScreenExt(ShowState().CurExt)) player.Play(ShowState().CurFileName);
    if (ShowState().StopShow) return;
  }
}

void DirectoryShow() {
  pc::SearchRec rec;
  int err = pc::DosFindFirst("*.*", pc::faAnyFile, &rec);
  if (err != 0) {
    ClearWindow();
    ConsoleWrite(uint8_t{7});
    WriteCentered(12, 12, "* * NO ANSI/AVATAR FILES FOUND! * *");
    DelayMs(kNoFilesNoticeMs);
    Con().ConsoleAttr = Con().NormalAttr;
    return;
  }
  ShowPlayer player;
  while (err == 0 && !ShowState().StopShow) {
    std::string name = rec.Name;
    MakeUpper(name);
    PrepareName(name);
    if (IsScreenExt(ShowState().CurExt)) player.Play(ShowState().CurFileName);
    err = pc::DosFindNext(&rec);
  }
}

}  // namespace

bool IsScreenExt(std::string_view ext) {
  return !ext.empty() && kScreenExtList.find(ext) != std::string_view::npos;
}

void PrepareName(std::string_view name) {
  ShowState().CurFileName = name;
  ShowState().CurPath = ShowState().CurFileName;
  std::string dir, base, ext;
  pc::FSplit(ShowState().CurPath, &dir, &base, &ext);
  ShowState().CurDirPart = dir;
  ShowState().CurNamePart = base;
  ShowState().CurExt = ext;
}

void ShowDirectory() {
  // The main menu's status texts must not come up over a command bar.
  MenuStatusProc(nullptr);
  if (ShowState().PickMode)
    PickShow();
  else
    DirectoryShow();
}

void RepeatShow() {
  SetBorderColor(0);
  for (auto& slot : ShowState().RepeatSlots) slot.clear();
  ShowState().TagCount = static_cast<int16_t>(TagFile("*.A*"));
  if (ShowState().TagCount == 0) return;
  if (ShowState().TagCount > kRepeatSlots) ShowState().TagCount = kRepeatSlots;
  std::string name;
  for (ShowState().FileIndex = 1; ShowState().FileIndex <= ShowState().TagCount;
       ++ShowState().FileIndex) {
    NextTag(name);
    ShowState().RepeatSlots[static_cast<size_t>(ShowState().FileIndex)] = name;
  }
  // Only a played file waits for the screen delay and looks at a key; a cycle
  // that plays nothing would spin without end and without a way out.
  ShowPlayer player;
  for (;;) {
    bool played = false;
    for (ShowState().FileIndex = 1; ShowState().FileIndex <= kRepeatSlots;
         ++ShowState().FileIndex) {
      PrepareName(ShowState().RepeatSlots[static_cast<size_t>(ShowState().FileIndex)]);
      if (IsRepeatExt(ShowState().CurExt)) {
        played = played || CanOpen(ShowState().CurFileName);
        player.Play(ShowState().CurFileName);
      }
      if (ShowState().StopShow) return;
    }
    if (!played) {
      Beep(kMenuBeepHz, kMenuBeepMs);
      return;
    }
  }
}

}  // namespace slideshow
