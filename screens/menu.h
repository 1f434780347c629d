// The light-bar menu: a one-row menu laid over words already drawn on the
// screen. The choices are read back from the screen's cells and attributes;
// a highlight bar moves over them until the user chooses.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/toolkit.h"

namespace screens {

// Callbacks take no arguments and read the shared results below.
using MenuProc = void (*)();

struct MenuState {
  // Results.
  int MenuItem = 0;          // highlighted choice while running, chosen one after; 0 after Esc
  uint8_t MenuChoice = ' ';  // hot letter of MenuItem; a blank after Esc
  std::string MenuText;      // the word of MenuItem, upper-cased; empty after Esc
  uint8_t MenuKey = 0;       // the last key code the menu acted on
  int MenuStart = 0;         // choice highlighted first; the chosen number after a choice

  uint8_t HiAttr = 0x70;  // the bar's attribute
  MenuProc StatusProc = nullptr;
  std::string HotKeys;  // scan codes of extended keys, as characters
  MenuProc HotKeyProc = nullptr;

  // Kit defaults; the slide show turns MenuKeepLocks on and MenuCursorExit off.
  bool MenuKeepLocks = false;  // off: NumLock is switched off while the menu waits
  bool MenuCursorExit = true;  // on: Up, Down, PgUp, PgDn, Home, End leave the menu
};

// The menu settings of the current machine.
inline MenuState& Menu() {
  return pc::Record<MenuState>();
}

// One choice found on the screen (screen columns and row from 1).
struct MenuEntry {
  int row = 0;
  int first = 0, last = 0;  // the word's columns
  uint8_t hot = 0;          // hot letter, upper case
  std::string text;         // the word as drawn, upper-cased
};

constexpr int kMaxMenuChoices = 24;

// Key codes left in MenuKey besides characters and hot-key scan codes.
namespace menukey {
constexpr uint8_t kChoose = 13, kEsc = 27, kNext = 114, kPrev = 108, kPress = 255, kIgnored = 120;
// Leaving codes: Up, Down, PgUp, PgDn, Home, End (or the Ctrl keys with these codes).
constexpr uint8_t kUp = 5, kDown = 24, kPgUp = 18, kPgDn = 3, kHome = 1, kEnd = 26;
}  // namespace menukey

// The menu's input loop as data: an event decoded to what it asks of the
// menu, then a pure step from the highlighted choice to the next.
enum class MenuIntent : uint8_t {
  kNone,         // not for the menu: nothing changes, not even MenuKey
  kNext,         // Right, Tab, Space
  kPrev,         // Left, Shift-Tab
  kCursorLeave,  // Up, Down, PgUp, PgDn, Home, End (with MenuCursorExit)
  kLeave,        // Ctrl-E, Ctrl-X, Ctrl-R, Ctrl-C, Ctrl-A, Ctrl-Z
  kChoose,       // Enter
  kEsc,          // Esc, the right button released over the menu
  kLetter,       // any other character; key: upper-cased
  kHotKey,       // an extended key of the hot-key string
  kIgnored,      // any other extended key
  kPress,        // the left button pressed over a choice; code: its number
  kRelease,      // released over a choice
};

struct MenuInput {
  MenuIntent intent = MenuIntent::kNone;
  uint8_t key = 0;  // the code MenuKey takes
  int code = 0;     // mouse: the region's code
};

// What the event asks of a menu with these settings.
MenuInput MenuInputOf(const toolkit::EventRec& ev, bool cursor_exit, std::string_view hot_keys);

enum class MenuThen : uint8_t { kSkip, kStay, kChosen, kEscaped, kLeft, kHotKey };

struct MenuStep {
  int cur = 1;  // the highlighted choice afterwards
  MenuThen then = MenuThen::kStay;
  uint8_t key = 0;  // MenuKey afterwards (unchanged with kSkip)
};

// The step from choice cur (from 1) of a menu whose choices have these hot
// letters, one a choice.
MenuStep StepMenu(int cur, const MenuInput& in, std::string_view hot_letters);

// The choices in the rectangle (screen positions), in reading order. Does not
// fail on an empty rectangle.
std::vector<MenuEntry> FindMenuChoices(int x1, int y1, int x2, int y2);

// Runs the menu over the rectangle with the bar in bg * 16 + fg.
void LightBarMenu(int x1, int y1, int x2, int y2, uint8_t fg, uint8_t bg);
// Runs the menu with the bar in Menu.HiAttr (screen records set it).
void RunMenu(int x1, int y1, int x2, int y2);

void MenuStatusProc(MenuProc proc);
// keys: the scan codes of extended keys (";?" is F1 and F5).
void MenuHotKeys(std::string_view keys, MenuProc proc);

}  // namespace screens
