// The emulated display as a picture in the terminal's own pixels (Sixel or
// the kitty graphics protocol) in place of text cells: the pixel renderer's
// picture, at the largest whole scale that fits the terminal (or the one
// given), centred on whole cells; each frame sends only the rectangle that
// changed, widened to the terminal's cells, since an image starts at a cell.
//
// A picture larger than the terminal (a given scale, a small terminal) shows
// a window of its pixels, chosen each frame as the text cells' window is
// (frame_renderer.h): it keeps its place while it shows the PC's rows that
// changed since the last frame and the cursor; otherwise it moves as little
// as it can so that it shows the changed rows (their bottom part when they do
// not fit) and then the cursor, which wins. Across, the same with the changed
// columns (their left part when they do not fit). So the window follows the
// viewer's scrolling, the status line and whatever is typed. Blinking does
// not count as a change. Pure: it writes into a string.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "pc/hostkit/display.h"
#include "pc/pixels/kitty_graphics.h"
#include "pc/pixels/picture_update.h"
#include "pc/pixels/pixel_renderer.h"
#include "pc/pixels/psf_font.h"
#include "pc/terminal/graphics_probe.h"

namespace pc::terminal {

struct PixelFrameOptions {
  PixelProtocol protocol = PixelProtocol::Sixel;  // Sixel or Kitty
  bool nine_dots = true;
  bool aspect = false;  // the picture at 4:3
  int scale = 0;        // 0: the largest that fits
  // Kitty images as PNG through this writer; without one, as raw RGB.
  pixels::PngWriter png = nullptr;
};

// A terminal cell's size in pixels when the terminal tells none (xterm's
// default font is 6 x 13; most others near 10 x 20).
constexpr int kGuessCellW = 10, kGuessCellH = 20;

// The image id of the picture in the kitty protocol.
constexpr uint32_t kPictureImageId = 0x5A56;

class PixelFrames {
 public:
  PixelFrames() = default;
  PixelFrames(pixels::Font font, PixelFrameOptions options)
      : font_(std::move(font)), options_(options) {}

  // The terminal's size in cells and of a cell in pixels (0: unknown); a
  // change redraws everything.
  void SetTerminalSize(int cols, int rows, int cell_w, int cell_h);
  void Invalidate();
  // Sixel or Kitty (before the first frame).
  void SetProtocol(PixelProtocol protocol) { options_.protocol = protocol; }

  // Appends what brings the terminal from the last frame to this one;
  // returns whether it appended anything.
  bool Render(const hostkit::ScreenImage& image, bool blink_on, bool cursor_on, std::string& out);

  // Cells that blink are on the screen.
  bool blinking() const { return blinking_; }
  bool picture_shown() const { return shown_; }
  int scale() const { return scale_; }
  // A terminal cell (from 1) as a cell of the PC's screen (from 1), clamped.
  std::pair<int, int> ToScreen(int x, int y) const;
  // The terminal row (from 1) below the picture.
  int RowBelowPicture() const;
  // What clears the picture where the protocol can (kitty), else "".
  std::string ClearBytes() const;

 private:
  void Layout(const pixels::RgbImage& picture);
  // Moves the window (view_left_, view_top_) of vw x vh pixels for this frame.
  void ChooseView(const hostkit::ScreenImage& image, int vw, int vh);

  pixels::Font font_;
  PixelFrameOptions options_;
  int cols_ = 80, rows_ = 25, cell_w_ = kGuessCellW, cell_h_ = kGuessCellH;
  // The PC's screen in pixels at 1:1, then at the aspect and scale.
  pixels::RgbImage plain_, stretched_, picture_;
  // The part of picture_ on the terminal (view_) and what it showed last.
  pixels::RgbImage view_, shown_view_;
  int scale_ = 1, view_left_ = 0, view_top_ = 0;
  // The PC's cells in the last frame, for the window's rule.
  std::vector<uint16_t> last_cells_;
  int left_ = 0, top_ = 0;  // terminal cell of the view's top-left, from 0
  int pc_cols_ = 80, pc_rows_ = 25;
  bool shown_ = false, laid_out_ = false, blinking_ = false;
};

}  // namespace pc::terminal
