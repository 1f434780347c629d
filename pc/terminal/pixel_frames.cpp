/*
 * Draws the emulated PC screen as a pixel image through the kitty graphics protocol or sixel.
 * Render rasterises the cells, optionally narrows them to 3/4 width for the aspect option, and
 * enlarges them by the integer scale that Layout picks once per invalidation. It then crops a
 * window that follows the changed cells and the cursor, and centres that window on the cell grid.
 * It sends either the whole window on a cleared screen or only the changed rectangle. shown_view_
 * holds what the terminal was last sent; SetTerminalSize and Invalidate force a new layout and a
 * full redraw.
 */
#include "pc/terminal/pixel_frames.h"

#include <algorithm>
#include <cstdio>

#include "pc/pixels/kitty_graphics.h"
#include "pc/pixels/sixel.h"

namespace pc::terminal {

namespace {

// The window must lie inside `in`: Render passes sizes no larger than the picture, and Follow
// clamps the offsets.
void Crop(const pixels::RgbImage& in, int left, int top, int width, int height,
          pixels::RgbImage& out) {
  out.width = width, out.height = height;
  out.rgb.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  for (int y = 0; y < height; ++y)
    std::copy_n(in.At(left, top + y), static_cast<size_t>(width) * 3,
                out.rgb.data() + static_cast<size_t>(y) * width * 3);
}

// A span [lo, hi) of pixels along one side of the picture; empty when lo >= hi.
struct Span {
  int lo = 0, hi = 0;
  bool empty() const { return lo >= hi; }
};

// The start of a window of `window` pixels over `total`, moved from `at` as
// little as it can to show `changed` (its end part when `tail` and it does
// not fit, else its start), then `cursor`.
int Follow(int at, int window, int total, Span changed, Span cursor, bool tail) {
  if (total <= window) return 0;
  if (!changed.empty()) {
    if (changed.hi - changed.lo <= window) {
      at = std::min(at, changed.lo);
      at = std::max(at, changed.hi - window);
    } else {
      // Example: window 400 over changes spanning [100, 700): with tail it starts at 300, without
      // tail at 100.
      at = tail ? changed.hi - window : changed.lo;
    }
  }
  // The cursor comes last, so it wins over the changed span.
  if (!cursor.empty()) {
    at = std::min(at, cursor.lo);
    at = std::max(at, cursor.hi - window);
  }
  return std::clamp(at, 0, total - window);
}

void MoveTo(std::string& out, int row, int col) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "\x1b[%d;%dH", row + 1, col + 1);
  out += buf;
}

}  // namespace

void PixelFrames::SetTerminalSize(int cols, int rows, int cell_w, int cell_h) {
  // A cell size of zero or less, which the probe reports when it is unknown, falls back to the
  // guessed size.
  cell_w = cell_w > 0 ? cell_w : kGuessCellW;
  cell_h = cell_h > 0 ? cell_h : kGuessCellH;
  if (cols == cols_ && rows == rows_ && cell_w == cell_w_ && cell_h == cell_h_) return;
  // At least 2 rows, because Layout leaves the last row free and needs rows_ - 1 >= 1.
  cols_ = std::max(cols, 1), rows_ = std::max(rows, 2), cell_w_ = cell_w, cell_h_ = cell_h;
  Invalidate();
}

void PixelFrames::Invalidate() {
  laid_out_ = false;
}

void PixelFrames::Layout(const pixels::RgbImage& picture) {
  // The last row stays free: an image that reaches it may scroll the terminal.
  const int avail_w = cols_ * cell_w_, avail_h = (rows_ - 1) * cell_h_;
  // Example: an available area of 1600 x 960 and a picture of 640 x 400 give min(2, 2) = 2. A
  // picture larger than the area still gets scale 1.
  scale_ = options_.scale > 0 ? options_.scale
                              : std::max(1, std::min(avail_w / std::max(picture.width, 1),
                                                     avail_h / std::max(picture.height, 1)));
  laid_out_ = true;
}

bool PixelFrames::Render(const hostkit::ScreenImage& image, bool blink_on, bool cursor_on,
                         std::string& out) {
  pc_cols_ = std::max(image.cols, 1), pc_rows_ = std::max(image.rows, 1);
  // Any cell with bit 15 set counts as blinking, blank glyphs included.
  blinking_ = image.blink_enabled && std::any_of(image.cells.begin(), image.cells.end(),
                                                 [](uint16_t c) { return (c & 0x8000) != 0; });
  pixels::RenderPixels(image, font_, {.nine_dots = options_.nine_dots}, blink_on, cursor_on,
                       plain_);
  const pixels::RgbImage* source = &plain_;
  if (options_.aspect) {
    // Example: width 720 becomes 540.
    pixels::ResampleRows(plain_, plain_.width * 3 / 4, stretched_);
    source = &stretched_;
  }
  // The scale stays fixed until the next invalidation, even when later frames differ in size.
  const bool fresh = !laid_out_ || !shown_;
  if (!laid_out_) Layout(*source);
  if (scale_ > 1)
    pixels::ScalePixels(*source, scale_, picture_);
  else
    picture_ = *source;

  const int avail_w = cols_ * cell_w_, avail_h = (rows_ - 1) * cell_h_;
  const int vw = std::min(picture_.width, avail_w), vh = std::min(picture_.height, avail_h);
  ChooseView(image, vw, vh);
  Crop(picture_, view_left_, view_top_, vw, vh, view_);
  // The centring offsets are in cells: the spare pixels are halved, then divided by the cell size
  // and rounded down.
  left_ = (avail_w - vw) / 2 / cell_w_;
  top_ = (avail_h - vh) / 2 / cell_h_;

  const size_t start = out.size();
  pixels::PixelRect rect;
  // ClearBytes runs while shown_ still says whether a kitty image is up to delete.
  if (fresh || shown_view_.width != view_.width || shown_view_.height != view_.height) {
    // Everything again, on a cleared screen.
    out += ClearBytes();
    out += "\x1b[0m\x1b[H\x1b[2J";
    rect = pixels::WholeOf(view_);
    shown_ = false;
  } else {
    rect = pixels::AlignRect(pixels::ChangedRect(shown_view_, view_), cell_w_, cell_h_, view_.width,
                             view_.height);
  }
  if (rect.empty()) return false;
  // Positions the output at the cell holding the rectangle's top-left pixel.
  MoveTo(out, top_ + rect.y / cell_h_, left_ + rect.x / cell_w_);
  bool ok;
  const pixels::KittyFormat format =
      options_.png ? pixels::KittyFormat::Png : pixels::KittyFormat::Rgb;
  // Kitty replaces part of the image already placed, or places a new one. Any other protocol is
  // sent as sixel.
  if (options_.protocol == PixelProtocol::Kitty)
    ok = shown_ ? pixels::KittyUpdate(view_, rect, kPictureImageId, format, out, options_.png)
                : pixels::KittyPlace(view_, kPictureImageId, format, out, options_.png);
  else
    ok = pixels::EncodeSixel(view_, rect, out);
  // On failure even the clear bytes are dropped. shown_view_ stays as it was, and after a full
  // redraw shown_ stays false, so the next frame sends everything again.
  if (!ok) {
    out.resize(start);
    return false;
  }
  // After the swap, shown_view_ is what the terminal has, and the old buffer is reused as view_
  // next frame.
  std::swap(shown_view_, view_);
  shown_ = true;
  return true;
}

void PixelFrames::ChooseView(const hostkit::ScreenImage& image, int vw, int vh) {
  // The PC's rows and columns whose cells changed since the last frame.
  int row_lo = pc_rows_, row_hi = -1, col_lo = pc_cols_, col_hi = -1;
  // A change in the cell count marks every cell as changed.
  const bool all = last_cells_.size() != image.cells.size();
  for (int r = 0; r < pc_rows_; ++r)
    for (int c = 0; c < pc_cols_; ++c) {
      const size_t at = static_cast<size_t>(r) * static_cast<size_t>(pc_cols_) + c;
      // This break ends only the current row's column loop.
      if (at >= image.cells.size()) break;
      if (!all && image.cells[at] == last_cells_[at]) continue;
      row_lo = std::min(row_lo, r), row_hi = std::max(row_hi, r);
      col_lo = std::min(col_lo, c), col_hi = std::max(col_hi, c);
    }
  last_cells_ = image.cells;
  const int w = picture_.width, h = picture_.height;
  // Maps PC cells to picture pixels. Example: w = 720 with 80 columns turns column 10 into [90,
  // 99).
  auto across = [&](int lo, int hi) { return Span{lo * w / pc_cols_, (hi + 1) * w / pc_cols_}; };
  auto down = [&](int lo, int hi) { return Span{lo * h / pc_rows_, (hi + 1) * h / pc_rows_}; };
  Span changed_x, changed_y, cursor_x, cursor_y;
  if (row_hi >= 0) changed_x = across(col_lo, col_hi), changed_y = down(row_lo, row_hi);
  if (image.cursor_visible && image.cursor_row >= 0 && image.cursor_row < pc_rows_ &&
      image.cursor_col >= 0 && image.cursor_col < pc_cols_) {
    cursor_x = across(image.cursor_col, image.cursor_col);
    cursor_y = down(image.cursor_row, image.cursor_row);
  }
  view_left_ = Follow(view_left_, vw, w, changed_x, cursor_x, false);
  view_top_ = Follow(view_top_, vh, h, changed_y, cursor_y, true);
}

std::pair<int, int> PixelFrames::ToScreen(int x, int y) const {
  const int w = std::max(picture_.width, 1), h = std::max(picture_.height, 1);
  // Converts the 1-based terminal cell to the pixel at its centre within the whole picture.
  const int px = (x - 1 - left_) * cell_w_ + cell_w_ / 2 + view_left_;
  const int py = (y - 1 - top_) * cell_h_ + cell_h_ / 2 + view_top_;
  const int col = std::clamp(px < 0 ? 0 : px * pc_cols_ / w, 0, pc_cols_ - 1);
  const int row = std::clamp(py < 0 ? 0 : py * pc_rows_ / h, 0, pc_rows_ - 1);
  return {col + 1, row + 1};
}

int PixelFrames::RowBelowPicture() const {
  if (!shown_) return 1;
  // The shown height rounded up to whole cells, plus 1 because rows count from 1.
  return top_ + (shown_view_.height + cell_h_ - 1) / cell_h_ + 1;
}

std::string PixelFrames::ClearBytes() const {
  if (shown_ && options_.protocol == PixelProtocol::Kitty)
    return pixels::KittyDelete(kPictureImageId);
  return "";
}

}  // namespace pc::terminal
