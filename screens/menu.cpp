#include "screens/menu.h"

#include <algorithm>
#include <array>

#include "pc/pc.h"
#include "render/console.h"
#include "toolkit/toolkit.h"

namespace {

// Characters that make up words; blanks, control characters and the box and
// shade characters B0h-DFh separate them. FFh shows blank but joins.
bool IsWordChar(uint8_t c) {
  uint8_t u = UpCaseChar(c);
  return (u >= 0x21 && u <= 0xAF) || u >= 0xE0;
}

// Characters whose colour can mark a hot letter.
bool CanBeHot(uint8_t c) {
  uint8_t u = UpCaseChar(c);
  return (u >= 0x21 && u <= 0xA8) || (u >= 0xE0 && u <= 0xF0);
}

// The highlight bar: one column left and right of the word, cut to the menu.
struct Bar {
  int row = 0, x1 = 0, x2 = 0;
  std::array<uint16_t, 258> saved{};
  bool shown = false;
};

void BarSpan(const MenuEntry& e, int x1, int x2, int& b1, int& b2) {
  b1 = std::max(e.first - 1, x1);
  b2 = std::min(e.last + 1, x2);
}

void ShowBar(Bar& bar, const MenuEntry& e, int mx1, int mx2) {
  BarSpan(e, mx1, mx2, bar.x1, bar.x2);
  bar.row = e.row;
  uint8_t attr = Menu().HiAttr;
  if (attr == 0 || !ColorDisplay()) attr = CellAttr(ReadCell(e.first, e.row)) ^ 0x77;
  for (int x = bar.x1; x <= bar.x2; ++x) {
    uint16_t cell = ReadCell(x, bar.row);
    bar.saved[static_cast<size_t>(x - bar.x1)] = cell;
    WriteCell(x, bar.row, MakeCell(CellChar(cell), attr));
  }
  bar.shown = true;
}

void HideBar(Bar& bar) {
  if (!bar.shown) return;
  for (int x = bar.x1; x <= bar.x2; ++x)
    WriteCell(x, bar.row, bar.saved[static_cast<size_t>(x - bar.x1)]);
  bar.shown = false;
}

void Describe(const std::vector<MenuEntry>& choices, int item) {
  const MenuEntry& e = choices[static_cast<size_t>(item - 1)];
  Menu().MenuItem = item;
  Menu().MenuChoice = e.hot;
  Menu().MenuText = e.text;
}

// A callback may change colours; the bar's attribute survives it.
void CallProc(MenuProc proc) {
  if (!proc) return;
  uint8_t hi = Menu().HiAttr;
  proc();
  Menu().HiAttr = hi;
}

enum class Outcome { kStay, kChosen, kEscaped, kLeft };

// Extended keys that leave the menu when MenuCursorExit is on.
uint8_t CursorExitCode(uint8_t scan) {
  switch (scan) {
    case pc::scan::kUp:
      return menukey::kUp;
    case pc::scan::kDown:
      return menukey::kDown;
    case pc::scan::kPgUp:
      return menukey::kPgUp;
    case pc::scan::kPgDn:
      return menukey::kPgDn;
    case pc::scan::kHome:
      return menukey::kHome;
    case pc::scan::kEnd:
      return menukey::kEnd;
    default:
      return 0;
  }
}

bool IsLeaveChar(uint8_t c) {
  return c == menukey::kUp || c == menukey::kDown || c == menukey::kPgUp || c == menukey::kPgDn ||
         c == menukey::kHome || c == menukey::kEnd;
}

}  // namespace

std::vector<MenuEntry> FindMenuChoices(int x1, int y1, int x2, int y2) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  std::vector<MenuEntry> out;
  for (int y = y1; y <= y2; ++y) {
    int x = x1;
    while (x <= x2 && static_cast<int>(out.size()) < kMaxMenuChoices) {
      if (!IsWordChar(CellChar(ReadCell(x, y)))) {
        ++x;
        continue;
      }
      MenuEntry e;
      e.row = y;
      e.first = x;
      while (x <= x2 && IsWordChar(CellChar(ReadCell(x, y)))) {
        e.text += static_cast<char>(UpCaseChar(CellChar(ReadCell(x, y))));
        ++x;
      }
      e.last = x - 1;
      e.text = Cut(e.text, 80);
      e.hot = UpCaseChar(CellChar(ReadCell(e.first, y)));
      if (e.last > e.first) {
        // The one letter coloured unlike the cell left of the word is the hot
        // letter; none or several leave the first.
        uint8_t base = CellAttr(ReadCell(e.first > 1 ? e.first - 1 : e.first, y));
        int differing = 0;
        uint8_t hot = 0;
        for (int i = e.first; i <= e.last; ++i) {
          uint16_t cell = ReadCell(i, y);
          if (!CanBeHot(CellChar(cell)) || CellAttr(cell) == base) continue;
          ++differing;
          hot = UpCaseChar(CellChar(cell));
        }
        if (differing == 1) e.hot = hot;
      }
      out.push_back(std::move(e));
    }
  }
  return out;
}

void MenuStatusProc(MenuProc proc) {
  Menu().StatusProc = proc;
}

void MenuHotKeys(std::string_view keys, MenuProc proc) {
  Menu().HotKeys = Cut(keys, 40);
  Menu().HotKeyProc = proc;
}

void LightBarMenu(int x1, int y1, int x2, int y2, uint8_t fg, uint8_t bg) {
  Menu().HiAttr = static_cast<uint8_t>(bg * 16 + fg);
  RunMenu(x1, y1, x2, y2);
}

void RunMenu(int x1, int y1, int x2, int y2) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  std::vector<MenuEntry> choices = FindMenuChoices(x1, y1, x2, y2);
  if (choices.empty()) FatalError(kErrNoMenuChoices, "ERROR: No menu choices found.");
  const int count = static_cast<int>(choices.size());

  PushMouse();
  for (int i = 0; i < count; ++i) {
    int b1, b2;
    BarSpan(choices[static_cast<size_t>(i)], x1, x2, b1, b2);
    if (b1 + 1 <= b2 - 1)
      AddMouseRegion(b1 + 1, choices[static_cast<size_t>(i)].row, b2 - 1,
                     choices[static_cast<size_t>(i)].row, static_cast<uint16_t>(i + 1),
                     pc::mouseev::kLeftDown | pc::mouseev::kLeftUp);
  }
  AddMouseRegion(x1, y1, x2, y2, kBoxRegionCode, pc::mouseev::kRightUp);

  int cur = Menu().MenuStart >= 1 ? std::min(Menu().MenuStart, count) : 1;
  uint16_t shape = 0;
  pc::BiosGetCursor(nullptr, nullptr, &shape);
  CursorOff();
  const uint8_t flags = pc::BdaByte(pc::bda::kKbdFlags);
  constexpr uint8_t kToggles = 0xF0;  // ScrollLock, NumLock, CapsLock, Insert

  Bar bar;
  ShowBar(bar, choices[static_cast<size_t>(cur - 1)], x1, x2);
  Describe(choices, cur);
  CallProc(Menu().StatusProc);
  MouseRegionsOn();

  for (;;) {
    if (!Menu().MenuKeepLocks)
      pc::SetBdaByte(pc::bda::kKbdFlags, static_cast<uint8_t>(pc::BdaByte(pc::bda::kKbdFlags) &
                                                              ~pc::kbdflag::kNumLock));
    EventRec ev;
    WaitEvent(ev);

    int target = cur;
    Outcome outcome = Outcome::kStay;
    bool hot_key = false;
    if (ev.Kind == kKeyEvent && ev.Char() == 0) {
      uint8_t scan = ev.ScanCode();
      uint8_t exit_code = CursorExitCode(scan);
      if (scan == pc::scan::kRight) {
        Menu().MenuKey = menukey::kNext;
        target = cur % count + 1;
      } else if (scan == pc::scan::kLeft || scan == pc::scan::kTab) {
        Menu().MenuKey = menukey::kPrev;
        target = cur == 1 ? count : cur - 1;
      } else if (exit_code && Menu().MenuCursorExit) {
        Menu().MenuKey = exit_code;
        outcome = Outcome::kLeft;
      } else if (scan != 0 && Menu().HotKeys.find(static_cast<char>(scan)) != std::string::npos) {
        Menu().MenuKey = scan;
        hot_key = true;
      } else {
        Menu().MenuKey = menukey::kIgnored;
      }
    } else if (ev.Kind == kKeyEvent) {
      uint8_t c = ev.Char();
      if (c == '\t' || c == ' ') {
        Menu().MenuKey = menukey::kNext;
        target = cur % count + 1;
      } else if (c == '\r') {
        Menu().MenuKey = menukey::kChoose;
        outcome = Outcome::kChosen;
      } else if (c == 27) {
        Menu().MenuKey = menukey::kEsc;
        outcome = Outcome::kEscaped;
      } else if (IsLeaveChar(c)) {
        Menu().MenuKey = c;
        outcome = Outcome::kLeft;
      } else {
        uint8_t u = UpCaseChar(c);
        Menu().MenuKey = u;
        for (int i = 0; i < count; ++i) {
          if (choices[static_cast<size_t>(i)].hot == u) {
            target = i + 1;
            outcome = Outcome::kChosen;
            break;
          }
        }
      }
    } else if (ev.Kind == kMouseEvent) {
      uint16_t code = ev.Code();
      if (code == kBoxRegionCode && (ev.Bits & pc::mouseev::kRightUp)) {
        Menu().MenuKey = menukey::kEsc;
        outcome = Outcome::kEscaped;
      } else if (code >= 1 && code <= count && (ev.Bits & pc::mouseev::kLeftUp)) {
        Menu().MenuKey = menukey::kChoose;
        target = code;
        outcome = Outcome::kChosen;
      } else if (code >= 1 && code <= count && (ev.Bits & pc::mouseev::kLeftDown)) {
        Menu().MenuKey = menukey::kPress;
        target = code;
      } else {
        continue;
      }
    } else {
      continue;
    }

    if (outcome == Outcome::kEscaped) {
      HideBar(bar);
      Menu().MenuItem = 0;
      Menu().MenuChoice = ' ';
      Menu().MenuText.clear();
      break;
    }
    if (target != cur) {
      HideBar(bar);
      cur = target;
      ShowBar(bar, choices[static_cast<size_t>(cur - 1)], x1, x2);
    }
    Describe(choices, cur);
    CallProc(Menu().StatusProc);
    if (hot_key && Menu().HotKeyProc) {
      PushMouse();
      CallProc(Menu().HotKeyProc);
      PopMouse();
      CursorOff();
    }
    if (outcome == Outcome::kChosen) {
      Menu().MenuStart = cur;
      Describe(choices, cur);
      CallProc(Menu().StatusProc);
      break;
    }
    if (outcome == Outcome::kLeft) break;
  }

  MouseRegionsOff();
  PopMouse();
  pc::BiosSetCursorShape(shape);
  Kit().cursor_on = (shape & 0x2000) == 0;
  if (!Menu().MenuKeepLocks)
    pc::SetBdaByte(
        pc::bda::kKbdFlags,
        static_cast<uint8_t>((pc::BdaByte(pc::bda::kKbdFlags) & ~kToggles) | (flags & kToggles)));
}
