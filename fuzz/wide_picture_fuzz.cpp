// A screen file drawn as --print and --png draw it: on a text screen of any
// width (the first two bytes, 1 to 1000 columns) with 24-bit colours, then
// turned into the exporters' picture and text. The picture's cells and
// colours match its size, the cursor lies inside it, every 24-bit colour is
// marked as one, and the text has a line per used row at most.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "formats/picture.h"
#include "formats/sauce.h"
#include "pc/pc.h"
#include "viewer/format_picture.h"
#include "viewer/offscreen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  viewer::OffscreenOptions options;
  options.cols = 1 + (data[0] | data[1] << 8) % pc::kMaxTextCols;
  options.true_color = true;
  // A small cap keeps each run short; the cut itself is part of what runs.
  options.scroll_back = 200;
  const std::vector<uint8_t> bytes(data + 2, data + size);
  const viewer::Picture p = viewer::DrawOffscreen(bytes, formats::ReadSauce(bytes), options);
  const size_t cells = static_cast<size_t>(p.rows) * static_cast<size_t>(p.cols);
  if (p.cols != options.cols || p.cells.size() != cells) abort();
  if (!p.colors.empty() && p.colors.size() != cells) abort();
  if (p.cursor_col < 0 || p.cursor_col > p.cols || p.cursor_row < 0 || p.cursor_row > p.rows)
    abort();
  for (const uint64_t c : p.colors) {
    const auto fg = static_cast<uint32_t>(c), bg = static_cast<uint32_t>(c >> 32);
    if ((fg != 0 && !(fg & pc::kTrueColorBit)) || (bg != 0 && !(bg & pc::kTrueColorBit))) abort();
  }
  const formats::Picture art = viewer::FromDrawnPicture(p);
  const std::string text = viewer::FormatPictureText(art, std::nullopt);
  size_t lines = 0;
  for (const char ch : text) lines += ch == '\n';
  if (lines > static_cast<size_t>(formats::UsedRows(art))) abort();
  return 0;
}
