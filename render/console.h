// The text console: a grid of character cells on the emulated PC's text
// screen, a hardware cursor, a window that confines writing and clearing, and
// the current attribute. Also the video primitives that the interpreter needs
// beyond the console proper, and two screen utilities shared by both programs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "pc/machine.h"

namespace render {

struct ConsoleState {
  uint8_t ConsoleAttr = 7;
  uint8_t NormalAttr = 7;  // the attribute found at start-up; never changes afterwards
  // The window, in screen coordinates from 0 (columns are words for the
  // screens of any width that pictures are drawn on offscreen).
  uint16_t WindMinX = 0;
  uint8_t WindMinY = 0;
  uint16_t WindMaxX = 79;
  uint8_t WindMaxY = 24;
  // The console's own screen size found at start-up.
  uint16_t ScreenCols = 80;
  uint8_t ScreenRows = 25;
  uint8_t StartMode = 3;  // video mode after start-up
  bool DirectVideo = true;
  bool CheckSnow = false;
  bool CheckBreak = true;
  bool BreakPending = false;  // set by the Ctrl-Break hook
  // The second half of an extended key, kept for the next GetKey.
  uint8_t PendingScan = 0;
  // DelayMs keeps a running deadline so that a run of delays does not drift.
  uint64_t LastDeadline = 0;
  // Without a speaker a BEL rings the host's bell, once per beep length at
  // most: when it last rang (host milliseconds), and whether it has.
  uint64_t LastBellMs = 0;
  bool BellRung = false;
  // Observer of rows that a line feed scrolls off the top of the full screen
  // (the window is the whole screen): gets each row's cells (and their 24-bit
  // colours, or nullptr) before they go. Nil: nobody keeps them.
  void (*RowScrolledOff)(const uint16_t* cells, const uint64_t* colors, int cols) = nullptr;

  // Screen description, set by DetectScreen.
  uint16_t VideoCols = 80;
  uint8_t VideoRows = 25;
  uint16_t VideoSegment = 0xB800;  // VideoBuffer = VideoSegment:0000
  uint8_t AdapterClass = 8;
};

// The console of the current machine.
inline ConsoleState& Con() {
  return pc::Record<ConsoleState>();
}

// Console start-up; also installs the Ctrl-Break hook and standard output.
void InitConsole();

void ConsoleWrite(uint8_t c);
void ConsoleWrite(std::string_view text);
// The leading text of `text` written in one pass, as ConsoleWrite leaves it
// byte by byte: bytes from 20h up as cells, CR, LF and BS as the cursor's
// moves; it stops before any other control byte and right after a line feed
// that hands a row to RowScrolledOff. Returns the bytes taken: 0 where the
// bytes must go one at a time (a host that polls, the retrace wait of a CGA,
// a break pending).
size_t ConsoleWriteText(std::span<const uint8_t> text);
// A string or a number in a field of `width` characters (spaces first).
void ConsoleWrite(std::string_view text, int width);
void ConsoleWriteLn(std::string_view text = {});  // text, then CR LF

void MoveCursor(int x, int y);
uint16_t CursorX();
uint8_t CursorY();
void ClearWindow();
void ClearToEol();
void SetWindow(int x1, int y1, int x2, int y2);
void DelayMs(uint32_t ms);
void SpeakerTone(uint32_t hz);
void SpeakerOff();
bool KeyWaiting();
uint8_t GetKey();
// Turn the console's Ctrl-Break check on or off.
void SetCheckBreak(bool on);
// The 24-bit colours (pc::TrueColorCell) that cells written from now on
// take beside ConsoleAttr, on a machine whose cells carry them.
void SetConsoleTrueColor(uint64_t colors);

// Screen utilities.
void HideCursor();
void ShowCursor();
void WriteCentered(uint8_t row, uint8_t attr, std::string_view text);

// Video primitives.
void DetectScreen();
uint16_t* VideoBuffer();
void ScrollUp(int x1, int y1, int x2, int y2, int n);
void ScrollDown(int x1, int y1, int x2, int y2, int n);
uint16_t ReadCell(int x, int y);
void WriteCell(int x, int y, uint16_t cell);
void DeleteChar(int x, int y);
void InsertChar(int x, int y, uint8_t c);
void FillRect(int x1, int y1, int x2, int y2, uint8_t c);

// The direct video writer's values, set once by InitDirectVideo.
struct DirectVideoRec {
  uint16_t Segment = 0xB800;
  uint16_t Offset = 0;
  uint8_t Columns = 80;
};

// The direct video writer of the current machine.
inline DirectVideoRec& DirectVideo() {
  return pc::Record<DirectVideoRec>();
}

// Writes text into video memory from (col, row), 1-based, each character with
// attr, continuing on the next row past the end of one. No clipping; the
// cursor, the console attribute and the window stay untouched.
void WriteDirect(std::string_view text, uint8_t col, uint8_t row, uint8_t attr);
// Mono (B000h) or colour (B800h) video memory from the console's start-up
// mode, and the BIOS column count.
void InitDirectVideo();

inline uint16_t MakeCell(uint8_t ch, uint8_t attr) {
  return static_cast<uint16_t>(attr << 8 | ch);
}
inline uint8_t CellChar(uint16_t cell) {
  return static_cast<uint8_t>(cell & 0xFF);
}
inline uint8_t CellAttr(uint16_t cell) {
  return static_cast<uint8_t>(cell >> 8);
}

}  // namespace render
