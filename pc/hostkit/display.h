// The emulated display as every host takes it: a snapshot of the PC's screen
// (cells, blink mode, border colour, the display controller's cursor), how a
// cell looks in a blink phase, and the VGA's 16 colours. Hosts and renderers
// (terminal output, pixels) stand on this and know nothing of each other.
#pragma once

#include <cstdint>
#include <vector>

namespace pc::hostkit {

enum class CursorShape : uint8_t { Block, Underline };

// What the emulated display shows, copied out of the PC for one frame.
struct ScreenImage {
  int cols = 80, rows = 25;
  // cols * rows cells, row-major: character in the low byte, attribute high.
  std::vector<uint16_t> cells;
  bool blink_enabled = true;  // attribute bit 7 blinks; else it brightens the background
  uint8_t border = 0;         // PC colour 0-15 of the area around the picture
  bool cursor_visible = false;
  int cursor_col = 0, cursor_row = 0;  // from 0
  CursorShape cursor_shape = CursorShape::Underline;
  // The cursor's first and last line as the display controller holds them,
  // counted in a cell of cursor_lines lines (the BIOS's 8, or 14 in mode 7).
  uint8_t cursor_start = 6, cursor_end = 7, cursor_lines = 8;
  bool operator==(const ScreenImage&) const = default;
};

// The display of the emulated PC (pc::g_pc) now.
void CaptureScreen(ScreenImage& image);

// How one cell looks: glyph (a code page 437 character, with 0 and 255 and
// blinked-off cells as a space) and PC colours 0-15.
struct CellLook {
  uint8_t ch = ' ';
  uint8_t fg = 7, bg = 0;
  bool operator==(const CellLook&) const = default;
};
inline CellLook LookOf(uint16_t cell, bool blink_enabled, bool blink_on) {
  auto ch = static_cast<uint8_t>(cell & 0xFF);
  auto attr = static_cast<uint8_t>(cell >> 8);
  CellLook look;
  look.fg = attr & 0x0F;
  if (blink_enabled) {
    look.bg = (attr >> 4) & 0x07;
    // The off phase of a blinking cell shows only its background, as the VGA
    // does (it draws the foreground in the background colour).
    if ((attr & 0x80) && !blink_on) ch = ' ';
  } else {
    look.bg = attr >> 4;  // bit 7: bright background
  }
  if (ch == 0 || ch == 0xFF) ch = ' ';
  look.ch = ch;
  return look;
}

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

// The 16 colours of the VGA text-mode palette (the default DAC values: 0xAA
// for the normal and 0x55/0xFF for the bright components, brown's green 0x55).
extern const Rgb kVgaRgb[16];

}  // namespace pc::hostkit
