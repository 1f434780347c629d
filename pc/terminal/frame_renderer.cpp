#include "pc/terminal/frame_renderer.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "pc/cp437.h"

namespace pc::terminal {

namespace {

// SGR with at most this many parameters: some terminals drop longer ones.
constexpr size_t kMaxSgrParams = 16;

void AppendNumber(std::string& out, int n) {
  char buf[16];
  int len = std::snprintf(buf, sizeof buf, "%d", n);
  out.append(buf, static_cast<size_t>(len));
}

void AppendCup(std::string& out, int row, int col) {  // from 1
  out += "\x1b[";
  AppendNumber(out, row);
  out += ';';
  AppendNumber(out, col);
  out += 'H';
}

void AppendSgr(std::string& out, const std::vector<int>& params) {
  for (size_t start = 0; start < params.size(); start += kMaxSgrParams) {
    // Never split inside one colour: callers keep each group under 16, and a
    // frame's first SGR (reset + fg + bg = 11 at most) fits whole.
    out += "\x1b[";
    size_t end = std::min(params.size(), start + kMaxSgrParams);
    for (size_t i = start; i < end; ++i) {
      if (i > start) out += ';';
      AppendNumber(out, params[i]);
    }
    out += 'm';
  }
}

uint32_t Pack(const CellLook& look) {
  return static_cast<uint32_t>(look.ch) | static_cast<uint32_t>(look.fg) << 8 |
         static_cast<uint32_t>(look.bg) << 12;
}

}  // namespace

CellLook LookOf(uint16_t cell, bool blink_enabled, bool blink_on) {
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

void FrameRenderer::SetTerminalSize(int cols, int rows) {
  cols = std::max(cols, 1);
  rows = std::max(rows, 1);
  if (cols == term_cols_ && rows == term_rows_) return;
  term_cols_ = cols;
  term_rows_ = rows;
  Invalidate();
}

void FrameRenderer::Invalidate() {
  state_ = State::Nothing;
  drawn_.clear();
  border_drawn_ = -1;
  cursor_on_ = -1;
  cursor_shape_ = -1;
  cursor_col_ = cursor_row_ = -1;
}

std::pair<int, int> FrameRenderer::ToScreen(int x, int y) const {
  int cols = std::max(cols_, 1), rows = std::max(rows_, 1);
  return {std::clamp(x - left_, 1, cols), std::clamp(y - top_, 1, rows)};
}

void FrameRenderer::AppendColor(std::vector<int>& params, bool foreground, int colour) const {
  AppendColorParams(params, caps_.color, foreground, colour);
}

void FrameRenderer::SetPen(std::string& out, Pen& pen, int fg, int bg) {
  if (pen.fg == fg && pen.bg == bg) return;
  std::vector<int> params;
  params.reserve(12);
  // The frame's first SGR resets everything else a previous program may have
  // left on (bold, underline, reverse...).
  if (first_sgr_) params.push_back(0);
  if (first_sgr_ || pen.fg != fg) AppendColor(params, true, fg);
  if (first_sgr_ || pen.bg != bg) AppendColor(params, false, bg);
  first_sgr_ = false;
  AppendSgr(out, params);
  pen.fg = fg;
  pen.bg = bg;
}

void FrameRenderer::HideCursorOnce(std::string& out) {
  if (cursor_on_ != 0) out += "\x1b[?25l";
  cursor_on_ = 0;
  cursor_col_ = cursor_row_ = -1;  // drawing moves it
}

void FrameRenderer::PaintBorder(std::string& out, Pen& pen, int colour) {
  // The pen's foreground is kept: only the background shows in a space.
  int fg = pen.fg >= 0 ? pen.fg : colour;
  auto spaces = [&](int row, int col, int count) {  // from 0
    if (count <= 0) return;
    AppendCup(out, row + 1, col + 1);
    SetPen(out, pen, fg, colour);
    out.append(static_cast<size_t>(count), ' ');
  };
  for (int r = 0; r < term_rows_; ++r) {
    if (r < top_ || r >= top_ + rows_) {
      spaces(r, 0, term_cols_);
    } else {
      spaces(r, 0, left_);
      spaces(r, left_ + cols_, term_cols_ - left_ - cols_);
    }
  }
}

void FrameRenderer::DrawNotice(std::string& out, int need_cols, int need_rows) {
  char size_line[64];
  std::snprintf(size_line, sizeof size_line, "at least %d x %d (now %d x %d).", need_cols,
                need_rows, term_cols_, term_rows_);
  const std::string_view lines[] = {"The window is too small.", "Please make it", size_line};
  out += "\x1b[0m\x1b[?25l\x1b[H\x1b[2J";
  first_sgr_ = true;
  int n = static_cast<int>(std::size(lines));
  int top = std::max(0, (term_rows_ - n) / 2);
  for (int i = 0; i < n && top + i < term_rows_; ++i) {
    std::string_view text = lines[i].substr(0, static_cast<size_t>(term_cols_));
    int col = (term_cols_ - static_cast<int>(text.size())) / 2;
    AppendCup(out, top + i + 1, col + 1);
    out += text;
  }
}

bool FrameRenderer::Render(const ScreenImage& image, bool blink_on, std::string& out) {
  const size_t start = out.size();
  first_sgr_ = true;
  const int cols = std::max(image.cols, 1), rows = std::max(image.rows, 1);
  const size_t n = static_cast<size_t>(cols) * static_cast<size_t>(rows);

  if (term_cols_ < cols || term_rows_ < rows) {
    if (state_ != State::Notice || cols != cols_ || rows != rows_) {
      Invalidate();
      DrawNotice(out, cols, rows);
      state_ = State::Notice;
      cols_ = cols;
      rows_ = rows;
      cursor_on_ = 0;
    }
    blinking_ = false;
    return out.size() > start;
  }

  if (state_ != State::Picture || cols != cols_ || rows != rows_) {
    Invalidate();
    state_ = State::Picture;
    cols_ = cols;
    rows_ = rows;
    left_ = (term_cols_ - cols) / 2;
    top_ = (term_rows_ - rows) / 2;
    drawn_.assign(n, kUnknown);
  }

  Pen pen;
  if ((image.border & 15) != border_drawn_) {
    HideCursorOnce(out);
    PaintBorder(out, pen, image.border & 15);
    border_drawn_ = image.border & 15;
  }

  blinking_ = false;
  for (int r = 0; r < rows; ++r) {
    int next_col = -1;  // where the terminal cursor stands after the last glyph of this row
    for (int c = 0; c < cols; ++c) {
      size_t i = static_cast<size_t>(r) * static_cast<size_t>(cols) + static_cast<size_t>(c);
      uint16_t cell = i < image.cells.size() ? image.cells[i] : 0x0720;
      CellLook look = LookOf(cell, image.blink_enabled, blink_on);
      if (image.blink_enabled && (cell & 0x8000)) {
        // Only a glyph that is not blank looks different in the two phases.
        auto ch = static_cast<uint8_t>(cell & 0xFF);
        if (ch != ' ' && ch != 0 && ch != 0xFF) blinking_ = true;
      }
      uint32_t packed = Pack(look);
      if (drawn_[i] == packed) continue;
      HideCursorOnce(out);
      if (next_col < 0) {
        AppendCup(out, top_ + r + 1, left_ + c + 1);
      } else if (next_col != c) {  // forward on the same row: CUF is shorter
        out += "\x1b[";
        AppendNumber(out, c - next_col);
        out += 'C';
      }
      SetPen(out, pen, look.fg, look.bg);
      AppendUtf8(out, kCp437Glyph[look.ch]);
      drawn_[i] = packed;
      next_col = c + 1;
    }
  }

  // The hardware cursor.
  bool visible = image.cursor_visible && image.cursor_col >= 0 && image.cursor_col < cols &&
                 image.cursor_row >= 0 && image.cursor_row < rows;
  if (visible) {
    int shape =
        image.cursor_shape == CursorShape::Block ? 1 : 3;  // DECSCUSR: blinking block / underline
    if (caps_.cursor_shape && shape != cursor_shape_) {
      out += "\x1b[";
      AppendNumber(out, shape);
      out += " q";
      cursor_shape_ = shape;
    }
    if (cursor_col_ != image.cursor_col || cursor_row_ != image.cursor_row) {
      AppendCup(out, top_ + image.cursor_row + 1, left_ + image.cursor_col + 1);
      cursor_col_ = image.cursor_col;
      cursor_row_ = image.cursor_row;
    }
    if (cursor_on_ != 1) out += "\x1b[?25h";
    cursor_on_ = 1;
  } else if (cursor_on_ != 0) {
    out += "\x1b[?25l";
    cursor_on_ = 0;
  }
  return out.size() > start;
}

}  // namespace pc::terminal
