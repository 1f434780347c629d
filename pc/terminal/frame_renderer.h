// The emulated text screen as terminal output: turns a picture of the PC's
// display (cells, border colour, blink mode, hardware cursor) into the escape
// sequences and UTF-8 glyphs that bring a terminal from the last frame drawn to
// this one. Pure: it writes into a string and knows nothing of ttys or of the
// emulated PC, so tests feed its output to a terminal emulator library.
//
// Layout: the picture is centred in the terminal and the area around it is
// painted in the border colour. A terminal smaller than the picture gets a
// short notice instead, until it is large enough again.
//
// Output rules: every cell is a glyph of the code page 437 table (never a raw
// byte of the picture); colours are explicit SGR in the ";" form, at most 16
// parameters per sequence: 24-bit VGA colours or the 256-colour palette's
// entries 16-255, as the capabilities say; cursor motion is CUP (and CUF
// within a row), so the output does not depend on autowrap or on where the
// terminal cursor was before.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "pc/terminal/term_caps.h"

namespace pc::terminal {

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

// How one cell looks on the terminal: glyph (a code page 437 character, with
// 0 and 255 and blinked-off cells as a space) and PC colours 0-15.
struct CellLook {
  uint8_t ch = ' ';
  uint8_t fg = 7, bg = 0;
  bool operator==(const CellLook&) const = default;
};
CellLook LookOf(uint16_t cell, bool blink_enabled, bool blink_on);

class FrameRenderer {
 public:
  explicit FrameRenderer(TermCaps caps = {}) : caps_(caps) {}

  const TermCaps& caps() const { return caps_; }
  // The terminal's size in cells; a change redraws everything.
  void SetTerminalSize(int cols, int rows);
  int terminal_cols() const { return term_cols_; }
  int terminal_rows() const { return term_rows_; }
  // Forget what the terminal shows: the next frame draws everything.
  void Invalidate();

  // Appends to `out` what turns the last frame into this one (nothing when
  // nothing changed) and returns whether it appended anything. blink_on: the
  // phase of the blink timer (blinking cells show their glyph).
  bool Render(const ScreenImage& image, bool blink_on, std::string& out);

  // About the last frame:
  bool picture_shown() const { return state_ == State::Picture; }
  // Cells that look different in the two blink phases are on screen.
  bool blinking() const { return blinking_; }
  // Terminal column and row (from 0) of the picture's top-left cell.
  int left() const { return left_; }
  int top() const { return top_; }
  // A terminal cell (from 1) as a cell of the picture (from 1), clamped to it.
  std::pair<int, int> ToScreen(int x, int y) const;
  // The terminal row (from 1) just below the picture: where the shell's
  // prompt goes when the picture stays on the normal screen.
  int RowBelowPicture() const { return state_ == State::Picture ? top_ + rows_ + 1 : 1; }

 private:
  enum class State : uint8_t { Nothing, Picture, Notice };
  // The pen as last set in this frame: PC colours, -1 unknown.
  struct Pen {
    int fg = -1, bg = -1;
  };
  void SetPen(std::string& out, Pen& pen, int fg, int bg);
  void AppendColor(std::vector<int>& params, bool foreground, int colour) const;
  void PaintBorder(std::string& out, Pen& pen, int colour);
  void DrawNotice(std::string& out, int need_cols, int need_rows);
  void HideCursorOnce(std::string& out);

  TermCaps caps_;
  int term_cols_ = 80, term_rows_ = 25;
  State state_ = State::Nothing;
  int cols_ = 0, rows_ = 0, left_ = 0, top_ = 0;
  // What each picture cell shows now, packed (ch | fg << 8 | bg << 12); kUnknown
  // where it is not known.
  static constexpr uint32_t kUnknown = 0xFFFFFFFF;
  std::vector<uint32_t> drawn_;
  int border_drawn_ = -1;
  bool blinking_ = false;
  // The terminal's cursor as last set: -1 unknown.
  int cursor_on_ = -1;
  int cursor_shape_ = -1;
  int cursor_col_ = -1, cursor_row_ = -1;
  bool first_sgr_ = true;
};

}  // namespace pc::terminal
