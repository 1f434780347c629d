/*
 * Keeps the rows the console scrolls off its top in one global store and joins them with the live
 * display into a single Picture. StartScrollBack resets the store and installs KeepRow as the
 * console's RowScrolledOff callback; StopScrollBack removes it only while the callback is ours.
 * KeepRow appends rows until the limit, then either overwrites the oldest slot or counts the row
 * as dropped. CapturePicture copies the kept rows oldest first and then the screen, and UsedRows
 * and DrawnRows measure how much of that holds something.
 */
#include "viewer/scrollback.h"

#include <algorithm>

#include "pc/pc.h"
#include "render/console.h"

using namespace render;

namespace viewer {

namespace {

void KeepRow(const uint16_t* cells, const uint64_t* colors, int cols) {
  ScrollBack& b = g_scroll_back();
  RowStore& store = b.rows;
  // A zero limit keeps nothing. Without drop_oldest, a row past the limit is only counted, and
  // full is set so the drawing can see it.
  if (b.limit == 0 || (!b.drop_oldest && store.count >= b.limit)) {
    ++b.dropped;
    b.full = true;
    return;
  }
  // The first row fixes the store's width. Later wider rows are cut to it, and narrower ones are
  // padded with 0 by the resize below.
  if (store.count == 0 && store.cells.empty()) store.cols = cols;
  const auto width = static_cast<size_t>(store.cols);
  const size_t n = std::min(width, static_cast<size_t>(cols));
  // Once any row has brought colours, every later row gets colour cells too, so colors stays the
  // same length as cells.
  const bool with_colors = colors || !store.colors.empty();
  if (store.count < b.limit) {
    // A new row at the end, in one copy (cells past a narrower row are 0),
    // and its colours, the rows before without any taking 0.
    ++store.count;
    store.cells.insert(store.cells.end(), cells, cells + n);
    store.cells.resize(store.count * width);
    if (with_colors) {
      // Earlier rows that had no colours get zeros here, before this row's colours go in.
      store.colors.resize((store.count - 1) * width);
      if (colors) store.colors.insert(store.colors.end(), colors, colors + n);
      store.colors.resize(store.cells.size());
    }
    return;
  }
  // At the limit the oldest row's place takes the new one.
  const size_t slot = store.first;
  // With count 3 and first 0, the new row overwrites slot 0 and first becomes 1. Row(0) then reads
  // slot 1, the oldest row left.
  store.first = (store.first + 1) % store.count;
  ++b.dropped;
  std::copy_n(cells, n, store.cells.begin() + static_cast<ptrdiff_t>(slot * width));
  if (with_colors) {
    store.colors.resize(store.cells.size());
    auto dst = store.colors.begin() + static_cast<ptrdiff_t>(slot * width);
    if (colors)
      std::copy_n(colors, n, dst);
    else
      std::fill_n(dst, n, uint64_t{0});
  }
}

// A cell that shows nothing: a blank glyph on a black background.
bool IsBlank(uint16_t cell, bool blink) {
  const auto ch = static_cast<uint8_t>(cell & 0xFF);
  const auto attr = static_cast<uint8_t>(cell >> 8);
  // With blinking on, bit 7 blinks and the background is bits 4 to 6; with it off, all four bits
  // form a bright background.
  const uint8_t bg = blink ? (attr >> 4) & 7 : attr >> 4;
  return (ch == ' ' || ch == 0 || ch == 0xFF) && bg == 0;
}

}  // namespace

const uint16_t* RowStore::Row(size_t i) const {
  // Row i lives at ring slot (first + i) % count, so count must not be 0.
  return cells.data() + ((first + i) % count) * static_cast<size_t>(cols);
}

const uint64_t* RowStore::RowColors(size_t i) const {
  return colors.empty() ? nullptr
                        : colors.data() + ((first + i) % count) * static_cast<size_t>(cols);
}

void StartScrollBack(size_t limit, bool drop_oldest) {
  g_scroll_back().limit = limit;
  g_scroll_back().drop_oldest = drop_oldest;
  // Resetting rows also clears cols, so the next kept row sets the width afresh.
  g_scroll_back().rows = {};
  g_scroll_back().dropped = 0;
  g_scroll_back().full = false;
  g_scroll_back().keeping = true;
  Con().RowScrolledOff = KeepRow;
}

void StopScrollBack() {
  // If another observer was installed while keeping was false, it is left in place.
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
  const bool colors = !back.rows.colors.empty() || !pc::g_pc().true_colors.empty();
  for (size_t i = 0; i < back.rows.size(); ++i) {
    const uint16_t* row = back.rows.Row(i);
    for (int c = 0; c < p.cols; ++c)
      p.cells.push_back(c < back.rows.cols ? row[c] : uint16_t{0x0720});
  }
  for (int r = 0; r < screen_rows; ++r)
    for (int c = 0; c < p.cols; ++c) p.cells.push_back(pc::DisplayCell(c, r));
  if (colors) {
    p.colors.reserve(p.cells.size());
    for (size_t i = 0; i < back.rows.size(); ++i) {
      const uint64_t* row = back.rows.RowColors(i);
      for (int c = 0; c < p.cols; ++c) p.colors.push_back(row && c < back.rows.cols ? row[c] : 0);
    }
    for (int r = 0; r < screen_rows; ++r)
      for (int c = 0; c < p.cols; ++c) p.colors.push_back(pc::DisplayTrueColor(c, r));
    // Colours that came out all zero are dropped, so Colors() reports 0 without any storage.
    if (std::all_of(p.colors.begin(), p.colors.end(), [](uint64_t v) { return v == 0; }))
      p.colors.clear();
  }
  p.cursor_col = pc::CursorColumn();
  // The cursor row comes from the BIOS data area byte after kCursorPos and is shifted down past
  // the kept rows.
  p.cursor_row = p.kept_rows + pc::BdaByte(pc::bda::kCursorPos + 1);
  return p;
}

int UsedRows(const Picture& p) {
  // A cursor at column 0 does not count its own row: cursor_row 24 at column 0 gives 24 used rows,
  // and at column 5 gives 25.
  int used = p.cursor_col > 0 ? p.cursor_row + 1 : p.cursor_row;
  for (int r = p.rows - 1; r >= used; --r)
    for (int c = 0; c < p.cols; ++c)
      if (!IsBlank(p.Cell(c, r), p.blink)) return r + 1;
  return std::min(used, p.rows);
}

int DrawnRows(const Picture& p) {
  for (int r = p.rows - 1; r >= 0; --r)
    for (int c = 0; c < p.cols; ++c)
      if (!IsBlank(p.Cell(c, r), p.blink)) return r + 1;
  return 0;
}

}  // namespace viewer
