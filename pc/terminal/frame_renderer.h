// The emulated text screen as terminal output: turns a picture of the PC's
// display (cells, border colour, blink mode, hardware cursor) into the escape
// sequences and UTF-8 glyphs that bring a terminal from the last frame drawn to
// this one. Pure: it writes into a string and knows nothing of ttys or of the
// emulated PC, so tests feed its output to a terminal emulator library.
//
// Layout: the picture is centred in the terminal and the area around it is
// painted in the border colour. A terminal narrower than the picture, or
// shorter than kMinRows rows, gets a short notice instead, until it is large
// enough again.
//
// A terminal with fewer rows than the picture (24 for the 25 of text mode)
// shows a window of the picture's rows, chosen each frame by this rule: the
// window keeps its place while it shows the rows that changed since the last
// frame and the hardware cursor's row; otherwise it moves as little as it can
// so that it shows the changed rows (their bottom part when they do not fit:
// a full redraw shows the bottom, where the command bars are), and then the
// cursor's row, which wins. Blinking does not count as a change.
//
// Output rules: every cell is a glyph of the code page 437 table (never a raw
// byte of the picture); colours are explicit SGR in the ";" form, at most 16
// parameters per sequence: 24-bit VGA colours, the 256-colour palette's
// entries 16-255, or the 16 ANSI colours, as the capabilities say. The
// terminal's colours and cursor position are remembered across frames, so a
// frame sends only the SGR and motion its changes need (CUP, CUF, CR LF).
// When the rows of the picture moved up or down (compared with the last frame
// sent), the terminal scrolls them itself (a scroll region over those rows,
// border columns included) and only the rows that came in are drawn. The
// output does not depend on autowrap: nothing is written past the last column
// and a line feed never falls on the terminal's last row.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "pc/hostkit/display.h"
#include "pc/terminal/term_caps.h"

namespace pc::terminal {

class FrameRenderer {
 public:
  explicit FrameRenderer(TermCaps caps = {}) : caps_(caps) {}

  const TermCaps& caps() const { return caps_; }
  // Fewest terminal rows on which a picture is shown (a window of it).
  static constexpr int kMinRows = 20;

  // The terminal's size in cells; a change redraws everything.
  void SetTerminalSize(int cols, int rows);
  int terminal_cols() const { return term_cols_; }
  int terminal_rows() const { return term_rows_; }
  // Forget what the terminal shows: the next frame draws everything.
  void Invalidate();

  // Appends to `out` what turns the last frame into this one (nothing when
  // nothing changed) and returns whether it appended anything. blink_on: the
  // phase of the blink timer (blinking cells show their glyph).
  bool Render(const hostkit::ScreenImage& image, bool blink_on, std::string& out);

  // About the last frame:
  bool picture_shown() const { return state_ == State::Picture; }
  // Cells that look different in the two blink phases are on screen.
  bool blinking() const { return blinking_; }
  // Terminal column and row (from 0) of the top-left cell shown.
  int left() const { return left_; }
  int top() const { return top_; }
  // The picture rows shown: view_rows() of them from view_top() (from 0). All
  // of them unless the terminal is shorter than the picture.
  int view_top() const { return view_top_; }
  int view_rows() const { return view_rows_; }
  // A terminal cell (from 1) as a cell of the picture (from 1), clamped to it.
  std::pair<int, int> ToScreen(int x, int y) const;
  // The terminal row (from 1) just below the picture: where the shell's
  // prompt goes when the picture stays on the normal screen.
  int RowBelowPicture() const { return state_ == State::Picture ? top_ + view_rows_ + 1 : 1; }

 private:
  enum class State : uint8_t { Nothing, Picture, Notice };
  void SetPen(std::string& out, int fg, int bg);
  // Moves the terminal cursor to a terminal cell (from 0).
  void MoveTo(std::string& out, int row, int col);
  void PaintBorder(std::string& out, int colour);
  void PaintBorderRow(std::string& out, int row, int colour);
  void DrawNotice(std::string& out, int need_cols, int need_rows);
  void ChooseView(const hostkit::ScreenImage& image);
  // Scrolls the terminal when the wanted rows are the drawn ones moved; adds
  // the terminal rows that came in (to be painted) to `new_rows`.
  void ScrollIfMoved(std::string& out, std::vector<int>& new_rows);

  TermCaps caps_;
  int term_cols_ = 80, term_rows_ = 25;
  State state_ = State::Nothing;
  int cols_ = 0, rows_ = 0, left_ = 0, top_ = 0;
  int view_top_ = 0, view_rows_ = 0;
  // The picture's cells in the last frame, for the window's rule.
  std::vector<uint16_t> last_cells_;
  // What each shown picture cell looks like now on the terminal (drawn_) and
  // in this frame (want_), packed (ch | fg << 8 | bg << 12); kUnknown where it
  // is not known. view_rows_ x cols_.
  static constexpr uint32_t kUnknown = 0xFFFFFFFF;
  std::vector<uint32_t> drawn_, want_;
  std::vector<uint64_t> drawn_hash_, want_hash_;  // per row, for finding moved rows
  int border_drawn_ = -1;
  bool blinking_ = false;
  // The terminal's state as last set: -1 unknown. The pen in PC colours.
  int pen_fg_ = -1, pen_bg_ = -1;
  int at_row_ = -1, at_col_ = -1;  // the terminal cursor, from 0
  int cursor_on_ = -1;
  int cursor_shape_ = -1;
};

}  // namespace pc::terminal
