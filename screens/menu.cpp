/*
 * Runs a light-bar menu over words already drawn on screen. FindMenuChoices scans a rectangle for
 * words and their hot letters. RunMenu registers a mouse region per word plus one for the whole
 * box, then loops: MenuInputOf turns each event into an intent and StepMenu turns that into a new
 * current item and an outcome, which RunMenu applies. Results land in the Menu() record (MenuItem,
 * MenuChoice, MenuText, MenuKey, MenuStart). Cursor shape, mouse state and keyboard toggles are
 * saved on entry and restored on exit.
 */
#include "screens/menu.h"

#include <algorithm>
#include <array>

#include "pc/pc.h"
#include "render/console.h"
#include "toolkit/toolkit.h"

using namespace render;
using namespace toolkit;

namespace screens {

namespace {

// Characters that make up words; blanks, control characters and the box and
// shade characters B0h-DFh separate them. FFh shows blank but joins.
bool IsWordChar(uint8_t c) {
  uint8_t u = UpCaseChar(c);
  // After upcasing, 21h-AFh and E0h-FFh are word characters; B0h-DFh split words.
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
  // The cells under the bar, restored by HideBar.
  std::array<uint16_t, 258> saved{};
  bool shown = false;
};

void BarSpan(const MenuEntry& e, int x1, int x2, int& b1, int& b2) {
  // Clipped to the menu's columns.
  b1 = std::max(e.first - 1, x1);
  b2 = std::min(e.last + 1, x2);
}

void ShowBar(Bar& bar, const MenuEntry& e, int mx1, int mx2) {
  BarSpan(e, mx1, mx2, bar.x1, bar.x2);
  bar.row = e.row;
  uint8_t attr = Menu().HiAttr;
  // With no highlight set or on a mono display the word's own attribute is inverted: 1Fh ^ 77h =
  // 68h.
  if (attr == 0 || !ColorDisplay()) attr = CellAttr(ReadCell(e.first, e.row)) ^ 0x77;
  for (int x = bar.x1; x <= bar.x2; ++x) {
    uint16_t cell = ReadCell(x, bar.row);
    // Cells are saved before painting; the bar keeps their characters.
    bar.saved[static_cast<size_t>(x - bar.x1)] = cell;
    WriteCell(x, bar.row, MakeCell(CellChar(cell), attr));
  }
  bar.shown = true;
}

void HideBar(Bar& bar) {
  // Does nothing when no bar is shown, so a second call has no effect.
  if (!bar.shown) return;
  for (int x = bar.x1; x <= bar.x2; ++x)
    WriteCell(x, bar.row, bar.saved[static_cast<size_t>(x - bar.x1)]);
  bar.shown = false;
}

void Describe(const std::vector<MenuEntry>& choices, int item) {
  // item counts from 1.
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

using MI = MenuIntent;

// Pairs an intent with the key code reported in MenuKey.
constexpr MenuInput Bound(MenuIntent intent, uint8_t key) {
  return {intent, key};
}

// The keys of every menu. The cursor keys and the control characters with
// their codes leave the menu; the cursor keys only with MenuCursorExit.
constexpr KeyBinding<MenuInput> kMenuKeys[] = {
    {0, pc::scan::kRight, Bound(MI::kNext, menukey::kNext)},
    {0, pc::scan::kLeft, Bound(MI::kPrev, menukey::kPrev)},
    {0, pc::scan::kTab, Bound(MI::kPrev, menukey::kPrev)},  // Shift-Tab
    {0, pc::scan::kUp, Bound(MI::kCursorLeave, menukey::kUp)},
    {0, pc::scan::kDown, Bound(MI::kCursorLeave, menukey::kDown)},
    {0, pc::scan::kPgUp, Bound(MI::kCursorLeave, menukey::kPgUp)},
    {0, pc::scan::kPgDn, Bound(MI::kCursorLeave, menukey::kPgDn)},
    {0, pc::scan::kHome, Bound(MI::kCursorLeave, menukey::kHome)},
    {0, pc::scan::kEnd, Bound(MI::kCursorLeave, menukey::kEnd)},
    {'\t', 0, Bound(MI::kNext, menukey::kNext)},
    {' ', 0, Bound(MI::kNext, menukey::kNext)},
    {'\r', 0, Bound(MI::kChoose, menukey::kChoose)},
    {27, 0, Bound(MI::kEsc, menukey::kEsc)},
    {menukey::kUp, 0, Bound(MI::kLeave, menukey::kUp)},
    {menukey::kDown, 0, Bound(MI::kLeave, menukey::kDown)},
    {menukey::kPgUp, 0, Bound(MI::kLeave, menukey::kPgUp)},
    {menukey::kPgDn, 0, Bound(MI::kLeave, menukey::kPgDn)},
    {menukey::kHome, 0, Bound(MI::kLeave, menukey::kHome)},
    {menukey::kEnd, 0, Bound(MI::kLeave, menukey::kEnd)},
};

// Right release anywhere in the box escapes; left press on a choice moves the bar and left release
// on it chooses.
constexpr MouseBinding<MenuInput> kMenuMouse[] = {
    {kBoxRegionCode, kBoxRegionCode, pc::mouseev::kRightUp, Bound(MI::kEsc, menukey::kEsc)},
    {1, kMaxMenuChoices, pc::mouseev::kLeftUp, Bound(MI::kRelease, menukey::kChoose)},
    {1, kMaxMenuChoices, pc::mouseev::kLeftDown, Bound(MI::kPress, menukey::kPress)},
};

}  // namespace

std::vector<MenuEntry> FindMenuChoices(int x1, int y1, int x2, int y2) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  std::vector<MenuEntry> out;
  for (int y = y1; y <= y2; ++y) {
    int x = x1;
    // Collection stops at kMaxMenuChoices for the whole rectangle; later rows then add nothing.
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
      // Defaults to the word's first letter; single-letter words keep it.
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

MenuInput MenuInputOf(const EventRec& ev, bool cursor_exit, std::string_view hot_keys) {
  MenuInput in = EventIntent(ev, kMenuKeys, kMenuMouse, MenuInput{});
  if (ev.Kind == kMouseEvent) {
    // The region code identifies the choice, or the box.
    in.code = ev.Code();
    return in;
  }
  if (ev.Kind != kKeyEvent) return in;
  // Without cursor exit a cursor key is dropped here and then treated like any other unbound key.
  if (in.intent == MI::kCursorLeave && !cursor_exit) in = {};
  if (in.intent != MI::kNone) return in;
  if (ev.Char() != 0) return {MI::kLetter, UpCaseChar(ev.Char())};
  const uint8_t scan = ev.ScanCode();
  // Hot keys are scan codes; the scan code becomes the reported key.
  if (scan != 0 && hot_keys.find(static_cast<char>(scan)) != std::string_view::npos)
    return {MI::kHotKey, scan};
  return {MI::kIgnored, menukey::kIgnored};
}

// hot_letters holds one letter per choice and must not be empty, since count is used as a modulus.
MenuStep StepMenu(int cur, const MenuInput& in, std::string_view hot_letters) {
  const int count = static_cast<int>(hot_letters.size());
  MenuStep r{cur, MenuThen::kStay, in.key};
  switch (in.intent) {
    case MI::kNone:
      r.then = MenuThen::kSkip;
      break;
    case MI::kNext:
      // Wraps: with 5 choices, cur 5 goes to 1.
      r.cur = cur % count + 1;
      break;
    case MI::kPrev:
      r.cur = cur == 1 ? count : cur - 1;
      break;
    case MI::kCursorLeave:
    case MI::kLeave:
      r.then = MenuThen::kLeft;
      break;
    case MI::kChoose:
      r.then = MenuThen::kChosen;
      break;
    case MI::kEsc:
      r.then = MenuThen::kEscaped;
      break;
    case MI::kLetter:
      // The first choice with the letter, when letters repeat.
      if (size_t i = hot_letters.find(static_cast<char>(in.key)); i != std::string_view::npos) {
        r.cur = static_cast<int>(i) + 1;
        r.then = MenuThen::kChosen;
      }
      break;
    case MI::kHotKey:
      r.then = MenuThen::kHotKey;
      break;
    case MI::kIgnored:
      break;
    case MI::kPress:
    case MI::kRelease:
      // Codes outside the choices, such as the box region, are skipped.
      if (in.code < 1 || in.code > count) {
        r.then = MenuThen::kSkip;
        break;
      }
      r.cur = in.code;
      if (in.intent == MI::kRelease) r.then = MenuThen::kChosen;
      break;
  }
  return r;
}

void MenuStatusProc(MenuProc proc) {
  Menu().StatusProc = proc;
}

void MenuHotKeys(std::string_view keys, MenuProc proc) {
  // Kept to 40 scan codes.
  Menu().HotKeys = Cut(keys, 40);
  Menu().HotKeyProc = proc;
}

void LightBarMenu(int x1, int y1, int x2, int y2, uint8_t fg, uint8_t bg) {
  // fg 15 on bg 1 gives 1Fh.
  Menu().HiAttr = static_cast<uint8_t>(bg * 16 + fg);
  RunMenu(x1, y1, x2, y2);
}

void RunMenu(int x1, int y1, int x2, int y2) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  std::vector<MenuEntry> choices = FindMenuChoices(x1, y1, x2, y2);
  if (choices.empty()) FatalError(kErrNoMenuChoices, "ERROR: No menu choices found.");
  const int count = static_cast<int>(choices.size());

  // Matched by PopMouse at the end, so callers' mouse regions come back.
  PushMouse();
  for (int i = 0; i < count; ++i) {
    int b1, b2;
    BarSpan(choices[static_cast<size_t>(i)], x1, x2, b1, b2);
    // The region covers the bar minus its margin columns, so the word itself when the bar is not
    // clipped; it carries code i+1.
    if (b1 + 1 <= b2 - 1)
      AddMouseRegion(b1 + 1, choices[static_cast<size_t>(i)].row, b2 - 1,
                     choices[static_cast<size_t>(i)].row, static_cast<uint16_t>(i + 1),
                     pc::mouseev::kLeftDown | pc::mouseev::kLeftUp);
  }
  AddMouseRegion(x1, y1, x2, y2, kBoxRegionCode, pc::mouseev::kRightUp);

  // The last chosen item is reopened, clamped to the current count; below 1 starts at 1.
  int cur = Menu().MenuStart >= 1 ? std::min(Menu().MenuStart, count) : 1;
  uint16_t shape = 0;
  // The shape is restored on exit; bit 2000h set means the cursor was hidden.
  pc::BiosGetCursor(nullptr, nullptr, &shape);
  CursorOff();
  const uint8_t flags = pc::BdaByte(pc::bda::kKbdFlags);
  // Only these bits of the saved flags are put back at exit.
  constexpr uint8_t kToggles = 0xF0;  // ScrollLock, NumLock, CapsLock, Insert

  Bar bar;
  ShowBar(bar, choices[static_cast<size_t>(cur - 1)], x1, x2);
  Describe(choices, cur);
  CallProc(Menu().StatusProc);
  MouseRegionsOn();

  std::string hot_letters;
  for (const MenuEntry& e : choices) hot_letters += static_cast<char>(e.hot);

  for (;;) {
    // NumLock is cleared before each event so the keypad acts as cursor keys.
    if (!Menu().MenuKeepLocks)
      pc::SetBdaByte(pc::bda::kKbdFlags, static_cast<uint8_t>(pc::BdaByte(pc::bda::kKbdFlags) &
                                                              ~pc::kbdflag::kNumLock));
    EventRec ev;
    WaitEvent(ev);
    const MenuStep step =
        StepMenu(cur, MenuInputOf(ev, Menu().MenuCursorExit, Menu().HotKeys), hot_letters);
    // Skipped events leave MenuKey unchanged.
    if (step.then == MenuThen::kSkip) continue;
    Menu().MenuKey = step.key;
    // Escape clears the results, so MenuItem 0 reports no choice.
    if (step.then == MenuThen::kEscaped) {
      HideBar(bar);
      Menu().MenuItem = 0;
      Menu().MenuChoice = ' ';
      Menu().MenuText.clear();
      break;
    }
    if (step.cur != cur) {
      HideBar(bar);
      cur = step.cur;
      ShowBar(bar, choices[static_cast<size_t>(cur - 1)], x1, x2);
    }
    Describe(choices, cur);
    CallProc(Menu().StatusProc);
    // The hot-key callback gets its own mouse state and may show the cursor, so the cursor is
    // hidden again.
    if (step.then == MenuThen::kHotKey && Menu().HotKeyProc) {
      PushMouse();
      CallProc(Menu().HotKeyProc);
      PopMouse();
      CursorOff();
    }
    if (step.then == MenuThen::kChosen) {
      // Remembered so the next run starts on this item.
      Menu().MenuStart = cur;
      Describe(choices, cur);
      CallProc(Menu().StatusProc);
      break;
    }
    // Leaving keeps the current item's results; MenuKey tells which key left.
    if (step.then == MenuThen::kLeft) break;
  }

  MouseRegionsOff();
  PopMouse();
  pc::BiosSetCursorShape(shape);
  Kit().cursor_on = (shape & 0x2000) == 0;
  // Toggle bits return to their entry state; other flag bits keep their current values.
  if (!Menu().MenuKeepLocks)
    pc::SetBdaByte(
        pc::bda::kKbdFlags,
        static_cast<uint8_t>((pc::BdaByte(pc::bda::kKbdFlags) & ~kToggles) | (flags & kToggles)));
}

}  // namespace screens
