#include "pc/terminal/frame_renderer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "pc/cp437.h"

namespace pc::terminal {

using hostkit::CellLook;
using hostkit::CursorShape;
using hostkit::LookOf;
using hostkit::ScreenImage;

namespace {

// SGR with at most this many parameters: some terminals drop longer ones.
constexpr size_t kMaxSgrParams = 16;

// A scroll costs about this many bytes of sequences: moving fewer cells is
// cheaper to redraw.
constexpr int kScrollWorthCells = 32;
// An erase (ECH) and the step over what it erased cost about 10 bytes.
constexpr int kEraseWorthCells = 12;

struct Params {
  int v[24];
  size_t n = 0;
  void Push(int x) { v[n++] = x; }
};

void AppendNumber(std::string& out, int n) {
  char buf[16];
  int len = std::snprintf(buf, sizeof buf, "%d", n);
  out.append(buf, static_cast<size_t>(len));
}

void AppendCup(std::string& out, int row, int col) {  // from 1
  out += "\x1b[";
  if (row != 1 || col != 1) AppendNumber(out, row);
  if (col != 1) {
    out += ';';
    AppendNumber(out, col);
  }
  out += 'H';
}

size_t Digits(int n) {
  size_t d = 1;
  for (; n >= 10; n /= 10) ++d;
  return d;
}

// The lengths of what AppendCup and AppendCuf write.
size_t CupLength(int row, int col) {
  return 3 + (row != 1 || col != 1 ? Digits(row) : 0) + (col != 1 ? 1 + Digits(col) : 0);
}
size_t CufLength(int n) {
  return 3 + (n != 1 ? Digits(n) : 0);
}

void AppendCuf(std::string& out, int n) {
  out += "\x1b[";
  if (n != 1) AppendNumber(out, n);
  out += 'C';
}

void AppendSgr(std::string& out, const Params& params) {
  for (size_t start = 0; start < params.n; start += kMaxSgrParams) {
    // Never split inside one colour: callers keep each group under 16, and a
    // reset with both colours (11 at most) fits whole.
    out += "\x1b[";
    size_t end = std::min(params.n, start + kMaxSgrParams);
    for (size_t i = start; i < end; ++i) {
      if (i > start) out += ';';
      AppendNumber(out, params.v[i]);
    }
    out += 'm';
  }
}

uint32_t Pack(const CellLook& look) {
  return static_cast<uint32_t>(look.ch) | static_cast<uint32_t>(look.fg) << 8 |
         static_cast<uint32_t>(look.bg) << 12;
}

uint64_t RowHash(const uint32_t* cells, int n) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (int i = 0; i < n; ++i) h = (h ^ cells[i]) * 1099511628211ull;
  return h;
}

}  // namespace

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
  std::fill(drawn_.begin(), drawn_.end(), kUnknown);
  border_drawn_ = -1;
  pen_fg_ = pen_bg_ = -1;
  at_row_ = at_col_ = -1;
  cursor_on_ = -1;
  cursor_shape_ = -1;
}

std::pair<int, int> FrameRenderer::ToScreen(int x, int y) const {
  int cols = std::max(cols_, 1), rows = std::max(rows_, 1);
  return {std::clamp(x - left_, 1, cols), std::clamp(y - top_ + view_top_, 1, rows)};
}

void FrameRenderer::SetPen(std::string& out, int fg, int bg) {
  if (pen_fg_ == fg && pen_bg_ == bg) return;
  Params p;
  // Unknown: reset everything else a previous program may have left on
  // (bold, underline, reverse...) and state both colours.
  const bool reset = pen_fg_ < 0 || pen_bg_ < 0;
  const int old_fg = reset ? -1 : pen_fg_, old_bg = reset ? -1 : pen_bg_;
  if (reset) p.Push(0);
  if (caps_.color == ColorDepth::Palette16 && !caps_.bright_sgr) {
    // Bold and blink are off after a reset.
    bool was_bold = !reset && (old_fg & 8), was_blink = !reset && (old_bg & 8);
    if (((fg & 8) != 0) != was_bold) p.Push(fg & 8 ? 1 : 22);
    if (reset || (fg & 7) != (old_fg & 7)) p.Push(30 + kPcToAnsi[fg & 7]);
    if (((bg & 8) != 0) != was_blink) p.Push(bg & 8 ? 5 : 25);
    if (reset || (bg & 7) != (old_bg & 7)) p.Push(40 + kPcToAnsi[bg & 7]);
  } else {
    auto colour = [&](bool foreground, int c) {
      const ColorSgr sgr = ColorParams(caps_.color, foreground, c);
      for (int i = 0; i < sgr.n; ++i) p.Push(sgr.v[i]);
    };
    if (fg != old_fg) colour(true, fg);
    if (bg != old_bg) colour(false, bg);
  }
  AppendSgr(out, p);
  pen_fg_ = fg;
  pen_bg_ = bg;
}

void FrameRenderer::MoveTo(std::string& out, int row, int col) {
  if (at_row_ == row && at_col_ == col) return;
  // The shortest of: CUP; CUF on the same row; CR (and LF) then CUF. A line
  // feed is used only below a known row, never from the last one, so it
  // never scrolls.
  enum class Way : uint8_t { Cup, Cuf, Return };
  Way way = Way::Cup;
  size_t len = CupLength(row + 1, col + 1);
  if (at_row_ == row && at_col_ >= 0 && col > at_col_ && CufLength(col - at_col_) < len) {
    way = Way::Cuf;
    len = CufLength(col - at_col_);
  }
  const bool below = row == at_row_ + 1 && row < term_rows_;
  if (at_row_ >= 0 && (at_row_ == row || below)) {
    size_t ret = (below ? 2 : 1) + (col > 0 ? CufLength(col) : 0);
    if (ret < len) way = Way::Return;
  }
  switch (way) {
    case Way::Cup:
      AppendCup(out, row + 1, col + 1);
      break;
    case Way::Cuf:
      AppendCuf(out, col - at_col_);
      break;
    case Way::Return:
      out += row == at_row_ ? "\r" : "\r\n";
      if (col > 0) AppendCuf(out, col);
      break;
  }
  at_row_ = row;
  at_col_ = col;
}

void FrameRenderer::PaintBorderRow(std::string& out, int row, int colour) {
  // The pen's foreground is kept: only the background shows in a space.
  int fg = pen_fg_ >= 0 ? pen_fg_ : colour;
  auto spaces = [&](int col, int count) {  // from 0
    if (count <= 0) return;
    MoveTo(out, row, col);
    SetPen(out, fg, colour);
    if (caps_.bce && count >= kEraseWorthCells &&
        (caps_.color != ColorDepth::Palette16 || caps_.bright_sgr || colour < 8)) {
      out += "\x1b[";
      AppendNumber(out, count);
      out += 'X';  // the cursor stays
      return;
    }
    out.append(static_cast<size_t>(count), ' ');
    at_col_ = col + count < term_cols_ ? col + count : -1;
  };
  if (row < top_ || row >= top_ + view_rows_) {
    spaces(0, term_cols_);
  } else {
    spaces(0, left_);
    spaces(left_ + cols_, term_cols_ - left_ - cols_);
  }
}

void FrameRenderer::PaintBorder(std::string& out, int colour) {
  for (int r = 0; r < term_rows_; ++r) PaintBorderRow(out, r, colour);
}

void FrameRenderer::DrawNotice(std::string& out, int need_cols, int need_rows) {
  char size_line[64];
  std::snprintf(size_line, sizeof size_line, "at least %d x %d (now %d x %d).", need_cols,
                need_rows, term_cols_, term_rows_);
  const std::string_view lines[] = {"The window is too small.", "Please make it", size_line};
  out += "\x1b[0m\x1b[?25l\x1b[H\x1b[2J";
  int n = static_cast<int>(std::size(lines));
  int top = std::max(0, (term_rows_ - n) / 2);
  for (int i = 0; i < n && top + i < term_rows_; ++i) {
    std::string_view text = lines[i].substr(0, static_cast<size_t>(term_cols_));
    int col = (term_cols_ - static_cast<int>(text.size())) / 2;
    AppendCup(out, top + i + 1, col + 1);
    out += text;
  }
}

void FrameRenderer::ChooseView(const ScreenImage& image) {
  const int h = view_rows_;
  if (h >= rows_) {
    view_top_ = 0;
    return;
  }
  // The rows whose cells changed since the last frame.
  int lo = -1, hi = -1;
  const size_t w = static_cast<size_t>(cols_);
  for (int r = 0; r < rows_; ++r) {
    size_t at = static_cast<size_t>(r) * w;
    bool changed = last_cells_.size() < at + w || image.cells.size() < at + w ||
                   !std::equal(image.cells.begin() + static_cast<std::ptrdiff_t>(at),
                               image.cells.begin() + static_cast<std::ptrdiff_t>(at + w),
                               last_cells_.begin() + static_cast<std::ptrdiff_t>(at));
    if (!changed) continue;
    if (lo < 0) lo = r;
    hi = r;
  }
  int v = view_top_;
  if (hi >= 0) {
    if (hi - lo < h) {
      v = std::min(v, lo);
      v = std::max(v, hi - h + 1);
    } else {
      v = hi - h + 1;  // too many to show: their bottom part
    }
  }
  int cr = image.cursor_row;
  if (image.cursor_visible && cr >= 0 && cr < rows_) {
    v = std::min(v, cr);
    v = std::max(v, cr - h + 1);
  }
  view_top_ = std::clamp(v, 0, rows_ - h);
}

void FrameRenderer::ScrollIfMoved(std::string& out, std::vector<int>& new_rows) {
  const int h = view_rows_, w = cols_;
  if (h < 2) return;
  const auto row_size = static_cast<size_t>(w);
  drawn_hash_.resize(static_cast<size_t>(h));
  want_hash_.resize(static_cast<size_t>(h));
  for (int i = 0; i < h; ++i) {
    drawn_hash_[static_cast<size_t>(i)] = RowHash(&drawn_[static_cast<size_t>(i) * row_size], w);
    want_hash_[static_cast<size_t>(i)] = RowHash(&want_[static_cast<size_t>(i) * row_size], w);
  }
  // Wanted row i is drawn row j. An unknown cell never equals a wanted one.
  auto same = [&](int i, int j) {
    return want_hash_[static_cast<size_t>(i)] == drawn_hash_[static_cast<size_t>(j)] &&
           std::memcmp(&want_[static_cast<size_t>(i) * row_size],
                       &drawn_[static_cast<size_t>(j) * row_size],
                       row_size * sizeof(uint32_t)) == 0;
  };
  int a = -1, b = -1;  // the rows that differ: the scroll region
  for (int i = 0; i < h; ++i) {
    if (same(i, i)) continue;
    if (a < 0) a = i;
    b = i;
  }
  if (a < 0 || b == a) return;
  int direct = 0;
  for (int i = a; i <= b; ++i) direct += same(i, i);
  int best = direct, shift = 0;  // shift > 0: rows moved up by shift
  for (int k = 1; k <= b - a; ++k) {
    int up = 0, down = 0;
    for (int i = a; i + k <= b; ++i) {
      up += same(i, i + k);
      down += same(i + k, i);
    }
    if (up > best) best = up, shift = k;
    if (down > best) best = down, shift = -k;
  }
  if (shift == 0 || (best - direct) * w < kScrollWorthCells) return;

  // The terminal's rows ta..tb (from 0) scroll; the border columns beside the
  // picture, all of one colour, move with them.
  const int ta = top_ + a, tb = top_ + b, k = std::abs(shift);
  const bool whole = ta == 0 && tb == term_rows_ - 1;
  if (!whole) {
    out += "\x1b[";
    AppendNumber(out, ta + 1);
    out += ';';
    AppendNumber(out, tb + 1);
    out += 'r';
  }
  if (shift > 0) {
    AppendCup(out, tb + 1, 1);
    out.append(static_cast<size_t>(k), '\n');  // at the bottom margin: scrolls up
  } else {
    AppendCup(out, ta + 1, 1);
    for (int i = 0; i < k; ++i) out += "\x1bM";  // reverse index at the top margin
  }
  if (!whole) {
    out += "\x1b[r";  // full-screen margins again; the cursor goes home
    at_row_ = at_col_ = 0;
  } else {
    at_row_ = shift > 0 ? tb : ta;
    at_col_ = 0;
  }

  auto row = [&](int i) { return drawn_.begin() + static_cast<std::ptrdiff_t>(i) * w; };
  if (shift > 0) {
    for (int i = a; i + k <= b; ++i) std::copy(row(i + k), row(i + k + 1), row(i));
    for (int i = b - k + 1; i <= b; ++i) {
      std::fill(row(i), row(i + 1), kUnknown);  // what came in has the terminal's blank
      new_rows.push_back(top_ + i);
    }
  } else {
    for (int i = b; i - k >= a; --i) std::copy(row(i - k), row(i - k + 1), row(i));
    for (int i = a; i < a + k; ++i) {
      std::fill(row(i), row(i + 1), kUnknown);
      new_rows.push_back(top_ + i);
    }
  }
}

bool FrameRenderer::Render(const ScreenImage& image, bool blink_on, std::string& out) {
  const size_t start = out.size();
  const int cols = std::max(image.cols, 1), rows = std::max(image.rows, 1);

  if (term_cols_ < cols || term_rows_ < std::min(rows, kMinRows)) {
    if (state_ != State::Notice || cols != cols_ || rows != rows_) {
      Invalidate();
      DrawNotice(out, cols, std::min(rows, kMinRows));  // the size that shows it, not its own
      state_ = State::Notice;
      cols_ = cols;
      rows_ = rows;
      last_cells_.clear();
      cursor_on_ = 0;
    }
    blinking_ = false;
    return out.size() > start;
  }

  if (state_ != State::Picture || cols != cols_ || rows != rows_) {
    const bool same_picture = cols == cols_ && rows == rows_ && !last_cells_.empty();
    Invalidate();
    state_ = State::Picture;
    cols_ = cols;
    rows_ = rows;
    view_rows_ = std::min(rows, term_rows_);
    if (!same_picture) {
      view_top_ = rows - view_rows_;
      last_cells_.clear();
    }
    view_top_ = std::clamp(view_top_, 0, rows - view_rows_);
    left_ = (term_cols_ - cols) / 2;
    top_ = (term_rows_ - view_rows_) / 2;
    drawn_.assign(static_cast<size_t>(view_rows_) * static_cast<size_t>(cols), kUnknown);
  }

  ChooseView(image);
  last_cells_ = image.cells;

  const auto w = static_cast<size_t>(cols);
  want_.resize(static_cast<size_t>(view_rows_) * w);
  blinking_ = false;
  for (int vr = 0; vr < view_rows_; ++vr) {
    size_t from = static_cast<size_t>(view_top_ + vr) * w;
    for (size_t c = 0; c < w; ++c) {
      uint16_t cell = from + c < image.cells.size() ? image.cells[from + c] : 0x0720;
      if (image.blink_enabled && (cell & 0x8000)) {
        // Only a glyph that is not blank looks different in the two phases.
        auto ch = static_cast<uint8_t>(cell & 0xFF);
        if (ch != ' ' && ch != 0 && ch != 0xFF) blinking_ = true;
      }
      want_[static_cast<size_t>(vr) * w + c] = Pack(LookOf(cell, image.blink_enabled, blink_on));
    }
  }

  std::vector<int> new_rows;
  ScrollIfMoved(out, new_rows);

  const int border = image.border & 15;
  if (border != border_drawn_) {
    PaintBorder(out, border);
    border_drawn_ = border;
  } else {
    for (int r : new_rows) PaintBorderRow(out, r, border);
  }

  for (int vr = 0; vr < view_rows_; ++vr) {
    for (int c = 0; c < cols; ++c) {
      size_t i = static_cast<size_t>(vr) * w + static_cast<size_t>(c);
      uint32_t packed = want_[i];
      if (drawn_[i] == packed) continue;
      const int fg = static_cast<int>(packed >> 8 & 15), bg = static_cast<int>(packed >> 12 & 15);
      MoveTo(out, top_ + vr, left_ + c);
      SetPen(out, fg, bg);
      // A run of blanks erased at once where erasing leaves the pen's colours
      // (bold and blink, the bright halves without SGR 9x/10x, do not stay).
      if (caps_.bce && (packed & 0xFF) == ' ' &&
          (caps_.color != ColorDepth::Palette16 || caps_.bright_sgr || (fg < 8 && bg < 8))) {
        int n = 1;
        while (c + n < cols && want_[i + static_cast<size_t>(n)] == packed) ++n;
        if (n >= kEraseWorthCells) {
          out += "\x1b[";
          AppendNumber(out, n);
          out += 'X';
          std::fill_n(drawn_.begin() + static_cast<std::ptrdiff_t>(i), n, packed);
          c += n - 1;  // the cursor stays where the erase began
          continue;
        }
      }
      AppendUtf8(out, kCp437Glyph[packed & 0xFF]);
      drawn_[i] = packed;
      at_col_ = left_ + c + 1 < term_cols_ ? left_ + c + 1 : -1;
    }
  }

  // The hardware cursor.
  const int cursor_vr = image.cursor_row - view_top_;
  bool visible = image.cursor_visible && image.cursor_col >= 0 && image.cursor_col < cols &&
                 image.cursor_row < rows && cursor_vr >= 0 && cursor_vr < view_rows_;
  if (visible) {
    int shape =
        image.cursor_shape == CursorShape::Block ? 1 : 3;  // DECSCUSR: blinking block / underline
    if (caps_.cursor_shape && shape != cursor_shape_) {
      out += "\x1b[";
      AppendNumber(out, shape);
      out += " q";
      cursor_shape_ = shape;
    }
    MoveTo(out, top_ + cursor_vr, left_ + image.cursor_col);
    if (cursor_on_ != 1) out += "\x1b[?25h";
    cursor_on_ = 1;
  } else if (cursor_on_ != 0) {
    out += "\x1b[?25l";
    cursor_on_ = 0;
  }
  return out.size() > start;
}

}  // namespace pc::terminal
