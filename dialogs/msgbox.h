// The message box: a framed, titled box centred on the screen that shows lines
// of text and then returns at once (leaving the box open), waits for a key,
// waits for one of a set of keys, or offers a row of push buttons.
//
// Text markup: ';' separates lines; "centertext" (any case) centres every
// line; "timeout=N" (any case) gives up after N seconds; bytes 0-5 inside a
// line are colour codes. Title, frame style, position and colours are
// settings made beforehand with MsgTitle and MsgColors.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pc/machine.h"

namespace dialogs {

// The one-character modes that may stand as Options.
inline constexpr std::string_view MsgStay{"\0", 1};          // draw, return #0, keep the box
inline constexpr std::string_view MsgStayNoCursor{"\1", 1};  // as MsgStay, cursor stays hidden
inline constexpr std::string_view MsgWait{"\2", 1};          // any key, " Press any key... "
inline constexpr std::string_view MsgWaitScroll{"\3", 1};    // as MsgWait, the prompt scrolls
inline constexpr std::string_view MsgWaitHilite{"\4", 1};    // as MsgWait, prompt in frame colours

// The settings, in force for every box until changed.
struct MsgSettingsRec {
  uint8_t TopRow = 255;  // top frame row; 255 = centre vertically
  uint8_t Style = 1;     // frame-style byte handed to Box
  std::string Title;     // up to 80 characters
  uint8_t TextFg = 0, TextBg = 7;
  uint8_t FrameFg = 0, FrameBg = 7;
  uint8_t SelectedFg = 15, SelectedBg = 0;  // the highlighted push button
  uint8_t ButtonFg = 0, ButtonBg = 7;       // the other push buttons
};

struct MsgBoxState {
  MsgSettingsRec Settings;
  // Boxes left open by MsgStay/MsgStayNoCursor whose screen area is still on
  // the window stack.
  int16_t KeptBoxes = 0;
  // Set while MsgBox closes a kept box itself: the cursor shape is left alone.
  uint8_t SuppressRestore = 0;
  uint16_t SavedCursor = 0;  // start line high, end line low
  bool ColorDisplay = false;
  // Left frame column and top frame row of the last box drawn.
  uint8_t BoxLeft = 40, BoxTop = 255;
  // Colour-stack pushes made by the line codes 1-5 and not yet popped.
  uint8_t ColorPushes = 0;
};

// The message boxes of the current machine.
inline MsgBoxState& Msg() {
  return pc::Record<MsgBoxState>();
}

// The names callers use; they are parts of Msg, so `Msg() = {}` resets them too.
inline MsgSettingsRec& MsgSettings() {
  return Msg().Settings;
}
inline uint8_t& MsgBoxLeft() {
  return Msg().BoxLeft;
}
inline uint8_t& MsgBoxTop() {
  return Msg().BoxTop;
}

// Shows the box and, as Options says, returns at once (#0) or waits:
//  - MsgWait, MsgWaitScroll, MsgWaitHilite, or empty: any key (upper-cased;
//    extended keys 128 + scan code) or a click on the box (a space);
//  - "...buttons=Yes No...": the chosen button's hot key, #27 on cancel;
//  - any other string: a key whose upper case occurs in it.
// With "timeout=" the result is #0 (#27 with buttons) when the time runs out.
uint8_t MsgBox(std::string_view text, std::string_view options);
void MsgTitle(uint8_t row, uint8_t style, std::string_view title);
void MsgColors(uint8_t frame_fg, uint8_t frame_bg, uint8_t text_fg, uint8_t text_bg);
// Removes the newest box left open by MsgStay and restores the cursor shape.
void MsgClose();

// Start-up: saves the cursor shape, notes whether the display is a colour one.
void InitMsgBox();

}  // namespace dialogs
