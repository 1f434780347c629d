// Playing one screen file: the file is fed byte by byte to the interpreter,
// with the draw delay after every byte, then the commands of the current
// mode run: in Auto mode one key is looked at after the screen delay, in
// Manual mode a command bar on row 25 waits for a choice.
#pragma once

#include <cstdint>
#include <string_view>

#include "pc/machine.h"

namespace slideshow {

// Draws ShowState.CurFileName (name is always that name) and runs the
// commands; returns when the next file is due. In SingleFile mode the program
// ends after the drawing. A file that cannot be opened is skipped silently.
void PlayFile(std::string_view name);
// The pause of Auto mode: until the space bar.
void PauseShow();
// The draw-delay dialog (0 to 50 ms; Esc gives 0): sets DrawDelay.
void AskDrawDelay();
// The screen-delay dialog (1 to 10 s; Esc gives 3): sets ScreenDelay in
// milliseconds and switches AutoMode on.
void AskScreenDelay();
// The viewing help page over the picture until a key; the picture comes back.
void ShowHelpScreen();

// Called with the handle of a file just opened for drawing, before its first
// byte: returns how many of its bytes to draw. Nil: every byte.
struct DrawLengthHookRec {
  uint32_t (*hook)(uint16_t handle) = nullptr;
};
inline auto& DrawLengthHook() {
  return pc::Record<DrawLengthHookRec>().hook;
}

// The read buffer: screen files are read in blocks of this many bytes.
constexpr uint16_t kPlayBlock = 255;

}  // namespace slideshow
