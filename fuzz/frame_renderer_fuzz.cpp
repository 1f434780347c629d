// The frame renderer on any pictures, terminals and capabilities: whatever the
// cells hold, its output is only its own sequences and glyphs in UTF-8
// (tests/support/output_check.h), never a byte of a cell.
// Input: the capabilities, the terminal's and the picture's sizes, then frames:
// a flags byte, a border and cursor byte pair, a count of cell edits and the
// edits (cell index and cell, two bytes each); the flags also move the rows
// (so scroll regions come out) and resize the terminal.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pc/terminal/frame_renderer.h"
#include "tests/support/output_check.h"

namespace {

struct Reader {
  const uint8_t* data;
  size_t size, at = 0;
  bool more() const { return at < size; }
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  uint16_t Word() { return static_cast<uint16_t>(Byte() | Byte() << 8); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using pc::terminal::ColorDepth;
  Reader in{data, size};
  const uint8_t c = in.Byte();
  const ColorDepth depths[] = {ColorDepth::Palette256, ColorDepth::TrueColor,
                               ColorDepth::Palette16};
  pc::terminal::FrameRenderer renderer({.color = depths[c % 3],
                                        .cursor_shape = (c & 4) != 0,
                                        .bright_sgr = (c & 8) != 0,
                                        .bce = (c & 16) != 0});
  renderer.SetTerminalSize(1 + in.Byte() % 140, 1 + in.Byte() % 60);
  pc::hostkit::ScreenImage img;
  img.cols = 1 + in.Byte() % 100;
  img.rows = 1 + in.Byte() % 50;
  const size_t cells = static_cast<size_t>(img.cols) * static_cast<size_t>(img.rows);
  img.cells.assign(cells, 0x0720);

  std::string out;
  for (int frames = 0; in.more() && frames < 64; ++frames) {
    const uint8_t flags = in.Byte();
    img.blink_enabled = flags & 1;
    img.cursor_visible = flags & 2;
    img.cursor_shape =
        flags & 4 ? pc::hostkit::CursorShape::Block : pc::hostkit::CursorShape::Underline;
    if (flags & 8) renderer.SetTerminalSize(1 + in.Byte() % 140, 1 + in.Byte() % 60);
    if (flags & 16) renderer.Invalidate();
    if (flags & 32) {  // the rows move up or down by a few
      const size_t n = static_cast<size_t>(img.cols) * (1 + in.Byte() % 4);
      if (n < cells) {
        if (flags & 64) {
          img.cells.erase(img.cells.begin(), img.cells.begin() + static_cast<std::ptrdiff_t>(n));
          img.cells.resize(cells, 0x0720);
        } else {
          img.cells.insert(img.cells.begin(), n, 0x0720);
          img.cells.resize(cells);
        }
      }
    }
    img.border = in.Byte();
    img.cursor_col = in.Byte() % (img.cols + 2) - 1;
    img.cursor_row = in.Byte() % (img.rows + 2) - 1;
    for (int edits = in.Byte(); edits > 0 && in.more(); --edits) {
      const size_t at = in.Word() % cells;
      img.cells[at] = in.Word();
    }
    out.clear();
    renderer.Render(img, (flags & 128) != 0, out);
    const std::string stray = zvtest::StrayOutput(out, zvtest::OutputKind::Terminal);
    if (!stray.empty()) {
      std::fprintf(stderr, "%s\n", stray.c_str());
      std::abort();
    }
  }
  return 0;
}
