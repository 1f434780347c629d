#include "pc/hostkit/display.h"

#include "pc/pc.h"

namespace pc::hostkit {

const Rgb kVgaRgb[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

void CaptureScreen(ScreenImage& image) {
  image.cols = DisplayCols();
  image.rows = DisplayRows();
  image.cells.resize(static_cast<size_t>(image.cols) * static_cast<size_t>(image.rows));
  size_t i = 0;
  for (int r = 0; r < image.rows; ++r)
    for (int c = 0; c < image.cols; ++c) image.cells[i++] = DisplayCell(c, r);
  image.blink_enabled = g_pc().blink_enabled;
  image.border = g_pc().border & 15;
  // The display controller's cursor: location registers 0Eh/0Fh (a cell
  // index), start line 0Ah (bit 5: cursor off) and end line 0Bh.
  int pos = g_pc().crtc[0x0E] << 8 | g_pc().crtc[0x0F];
  int start = g_pc().crtc[0x0A], end = g_pc().crtc[0x0B] & 0x1F;
  image.cursor_col = pos % image.cols;
  image.cursor_row = pos / image.cols;
  // A start line below the end line shows no cursor on an EGA or VGA.
  image.cursor_visible = !(start & 0x20) && (start & 0x1F) <= end && image.cursor_row < image.rows;
  // The BIOS counts cursor lines in the 8-line CGA cell (14 in mode 7): a
  // cursor starting in the lower half (06-07, 05-06, 0B-0C) is an underline,
  // one starting higher (00-07, 01-07) a block.
  int lines = BdaByte(bda::kVideoMode) == 7 ? 14 : 8;
  image.cursor_shape = (start & 0x1F) >= lines / 2 ? CursorShape::Underline : CursorShape::Block;
  image.cursor_start = static_cast<uint8_t>(start & 0x1F);
  image.cursor_end = static_cast<uint8_t>(end);
  image.cursor_lines = static_cast<uint8_t>(lines);
}

}  // namespace pc::hostkit
