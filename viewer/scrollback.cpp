#include "viewer/scrollback.h"

#include <algorithm>

#include "pc/pc.h"
#include "render/console.h"

using namespace render;

namespace viewer {

namespace {

void KeepRow(const uint16_t* cells, int cols) {
  ScrollBack& b = g_scroll_back();
  if (b.limit == 0) {
    ++b.dropped;
    return;
  }
  if (b.rows.size() >= b.limit) {
    b.rows.pop_front();
    ++b.dropped;
  }
  b.rows.emplace_back(cells, cells + cols);
}

// A cell that shows nothing: a blank glyph on a black background.
bool IsBlank(uint16_t cell, bool blink) {
  const auto ch = static_cast<uint8_t>(cell & 0xFF);
  const auto attr = static_cast<uint8_t>(cell >> 8);
  const uint8_t bg = blink ? (attr >> 4) & 7 : attr >> 4;
  return (ch == ' ' || ch == 0 || ch == 0xFF) && bg == 0;
}

}  // namespace

void StartScrollBack(size_t limit) {
  g_scroll_back().limit = limit;
  g_scroll_back().rows.clear();
  g_scroll_back().dropped = 0;
  g_scroll_back().keeping = true;
  Con().RowScrolledOff = KeepRow;
}

void StopScrollBack() {
  if (g_scroll_back().keeping) Con().RowScrolledOff = nullptr;
  g_scroll_back().keeping = false;
}

Picture CapturePicture(const ScrollBack& back) {
  Picture p;
  p.cols = pc::DisplayCols();
  const int screen_rows = pc::DisplayRows();
  p.kept_rows = static_cast<int>(back.rows.size());
  p.rows = p.kept_rows + screen_rows;
  p.blink = pc::g_pc().blink_enabled;
  p.cells.reserve(static_cast<size_t>(p.rows) * static_cast<size_t>(p.cols));
  for (const std::vector<uint16_t>& row : back.rows)
    for (int c = 0; c < p.cols; ++c)
      p.cells.push_back(c < static_cast<int>(row.size()) ? row[static_cast<size_t>(c)]
                                                         : uint16_t{0x0720});
  for (int r = 0; r < screen_rows; ++r)
    for (int c = 0; c < p.cols; ++c) p.cells.push_back(pc::DisplayCell(c, r));
  p.cursor_col = pc::BdaByte(pc::bda::kCursorPos);
  p.cursor_row = p.kept_rows + pc::BdaByte(pc::bda::kCursorPos + 1);
  return p;
}

int UsedRows(const Picture& p) {
  int used = p.cursor_col > 0 ? p.cursor_row + 1 : p.cursor_row;
  for (int r = p.rows - 1; r >= used; --r)
    for (int c = 0; c < p.cols; ++c)
      if (!IsBlank(p.Cell(c, r), p.blink)) return r + 1;
  return std::min(used, p.rows);
}

}  // namespace viewer
