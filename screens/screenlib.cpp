#include "screens/screenlib.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "pc/pc.h"
#include "render/console.h"
#include "screens/encoder/sqz_encode.h"
#include "screens/menu.h"
#include "toolkit/toolkit.h"

using namespace render;
using namespace toolkit;

namespace screens {

namespace {

[[noreturn]] void BadSqz() {
  FatalError(kErrBadSqz, kBadSqzDetail);
}

uint16_t Word(ByteSpan d, size_t at) {
  if (at > d.size() || d.size() - at < 2) BadSqz();
  return static_cast<uint16_t>(d[at] | d[at + 1] << 8);
}

// What a record header says, in one shape for both versions.
struct Layout {
  int type = 0;  // 0 window; 1, 2, 3, 4, 6 full screens
  int top = 0, left = 0, bottom = 0, right = 0;
  uint8_t border = 0;
  bool bright = false;  // bright backgrounds instead of blinking
  bool menu = false;
  uint8_t hi = 0;
  int mtop = 0, mleft = 0, mbottom = 0, mright = 0;
  int designed_rows = 25;
};

constexpr int kFullCols = 80;

// Decodes cells from the stream at `pos` until `count` cells are out. With
// row_width set, no step may cross the end of a row of that width.
void DecodeCells(ByteSpan d, size_t& pos, size_t count, size_t row_width,
                 std::vector<uint16_t>& cells) {
  cells.clear();
  cells.reserve(count);
  while (cells.size() < count) {
    size_t room = count - cells.size();
    if (row_width) room = std::min(room, row_width - cells.size() % row_width);
    uint16_t w = Word(d, pos);
    pos += 2;
    size_t n = w & 0xFF;
    switch (w >> 8) {
      case 0xFF: {  // repeat
        uint16_t cell = Word(d, pos);
        pos += 2;
        if (n > room) BadSqz();
        cells.insert(cells.end(), n, cell);
        break;
      }
      case 0x00:  // literal block
        if (n > room) BadSqz();
        for (size_t i = 0; i < n; ++i, pos += 2) cells.push_back(Word(d, pos));
        break;
      default:
        cells.push_back(w);
    }
  }
}

bool SetsBorder(uint8_t cls) {  // CGA, VGA, MCGA
  return cls == 2 || cls == 7 || cls == 8 || cls == 10 || cls == 11;
}
// The tallest text mode of the adapter (8x8 font): EGA 43, VGA and MCGA 50.
int TallestMode(uint8_t cls) {
  switch (cls) {
    case 4:
    case 5:
      return 43;
    case 7:
    case 8:
    case 10:
    case 11:
      return 50;
    default:
      return 0;
  }
}

// Sets the current mode again, then for more than 25 rows loads the 8x8
// character set as interrupt 10h, AX=1112h does (BIOS rows and character
// height follow), and lets the console take the new size.
void SetLineCount(int rows) {
  pc::BiosSetMode(pc::BiosGetMode());
  if (rows > 25) {
    pc::SetBdaByte(pc::bda::kLastRow, static_cast<uint8_t>(rows - 1));
    pc::SetBdaWord(pc::bda::kCharHeight, 8);
    pc::SetBdaWord(pc::bda::kPageSize, static_cast<uint16_t>(rows * pc::BiosGetColumns() * 2));
  }
  DetectScreen();
  Con().ScreenRows = Con().VideoRows;
  Con().WindMinX = Con().WindMinY = 0;
  Con().WindMaxX = static_cast<uint8_t>(Con().ScreenCols - 1);
  Con().WindMaxY = static_cast<uint8_t>(Con().ScreenRows - 1);
}

void AdjustLineCount(const Layout& l) {
  const int r = l.designed_rows;
  const int c = ScreenRows();
  const int m = TallestMode(Con().AdapterClass);
  if (r == 25) {
    if (l.bottom <= 25 && (c == 43 || c == 50)) SetLineCount(25);
  } else if (r != 60 && m != 0 && (c == 25 || c == 43 || c == 50) && c < r && c < m) {
    SetLineCount(m);
  }
}

Layout ReadHeader4(ByteSpan d, size_t& stream) {
  if (d.size() < 36) BadSqz();
  Layout l;
  stream = Word(d, 2);
  l.type = d[21];
  l.top = d[22];
  l.left = d[23];
  l.bottom = d[24];
  l.right = d[25];
  l.border = d[26] & 0x0F;
  l.bright = d[27] == 1;
  l.mtop = d[28];
  l.mleft = d[29];
  l.mbottom = d[30];
  l.mright = d[31];
  l.menu = d[32] != 0;
  l.hi = d[33];
  uint8_t rows = d[34];
  l.designed_rows = (rows == 43 || rows == 50 || rows == 60 || rows == 66) ? rows : 25;
  return l;
}

Layout ReadHeader3(ByteSpan d) {
  if (d.size() < 12) BadSqz();
  Layout l;
  l.top = d[2];
  l.left = d[3];
  l.bottom = d[4];
  l.right = d[5];
  l.border = d[6] & 0x0F;
  l.hi = d[7];
  l.bright = (d[8] & 0x20) == 0;  // mode-control value: 9 bright, 41 blinking
  l.menu = (d[11] & 1) != 0;
  return l;
}

// A window must lie on the screen as it is now: a record that reaches past
// its edges was not made for this display.
bool ValidRect(const Layout& l) {
  return l.top >= 1 && l.left >= 1 && l.top <= l.bottom && l.left <= l.right &&
         l.right <= Con().VideoCols && l.bottom <= Con().VideoRows;
}

void DrawFullScreen(const Layout& l, const std::vector<uint16_t>& cells) {
  const int start = l.type == 1 ? 2 : 1;
  for (size_t i = 0; i < cells.size(); ++i)
    WriteCell(static_cast<int>(i % kFullCols) + 1, static_cast<int>(i / kFullCols) + start,
              cells[i]);
  const uint8_t cls = Con().AdapterClass;
  if (SetsBorder(cls)) pc::BiosSetBorder(l.border);
  if (l.type == 1) {
    // The free top row: blanks on the border colour (bit 3 becomes the bright-background bit).
    uint8_t attr = SetsBorder(cls) ? static_cast<uint8_t>(l.border << 4) : 0x07;
    for (int x = 1; x <= kFullCols; ++x) WriteCell(x, 1, MakeCell(' ', attr));
  }
  // Mode-control values: 80x25 text with video on (09h), plus blink enable (20h).
  const uint8_t mode_control = l.bright ? 0x09 : 0x29;
  if (cls == 1) {
    pc::PortOut(pc::port::kMonoModeControl, mode_control);
  } else if (cls == 2) {
    pc::PortOut(pc::port::kColorModeControl, mode_control);
  } else if (cls == 4 || cls == 5 || cls == 10 || cls == 11) {
    pc::BiosSetBlink(!l.bright);
  }
}

void DrawWindow(const Layout& l, const std::vector<uint16_t>& cells) {
  const int width = l.right - l.left + 1;
  for (size_t i = 0; i < cells.size(); ++i)
    WriteCell(l.left + static_cast<int>(i % static_cast<size_t>(width)),
              l.top + static_cast<int>(i / static_cast<size_t>(width)), cells[i]);
}

}  // namespace

std::string LibraryName(std::string_view name) {
  std::string n;
  for (size_t i = 0; i < 8; ++i)
    n += static_cast<char>(i < name.size() ? UpCaseChar(static_cast<uint8_t>(name[i])) : ' ');
  return n;
}

void PopLibMem(ByteSpan library, std::string_view name) {
  using namespace sqzlib;
  if (library.size() < kRecordsOffset) BadSqz();
  const size_t count = Word(library, kCountOffset);
  if (count > kSlots) BadSqz();
  const std::string key = LibraryName(name);
  size_t lo = 0, hi = count;
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    const uint8_t* slot = library.data() + kDirOffset + mid * kSlotSize;
    int cmp = std::memcmp(slot, key.data(), 8);
    if (cmp == 0) {
      size_t offset = 0;
      for (int i = 0; i < 3; ++i) {
        uint8_t b = slot[8 + i];
        if ((b >> 4) > 9 || (b & 0x0F) > 9) BadSqz();
        offset = offset * 100 + (b >> 4) * 10 + (b & 0x0F);
      }
      if (offset >= library.size()) BadSqz();
      PopMem(library.subspan(offset));
      return;
    }
    if (cmp < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  FatalError(kErrScreenNotFound,
             "ERROR: Screen " + key + " not found in linked screen library [PopLibMem]");
}

void PopMem(ByteSpan record) {
  if (record.size() < 2 || record[0] != 'S' || (record[1] != 3 && record[1] != 4)) BadSqz();
  const bool v4 = record[1] == 4;
  size_t pos = 12;
  Layout l = v4 ? ReadHeader4(record, pos) : ReadHeader3(record);
  // A window's rectangle sizes its stream; a full screen's only matters for the line count.
  if ((!v4 || l.type == 0) && !ValidRect(l)) BadSqz();
  const size_t width = static_cast<size_t>(std::max(l.right - l.left + 1, 1));
  const size_t area = width * static_cast<size_t>(std::max(l.bottom - l.top + 1, 1));
  if (!v4) l.type = area == 1920 ? 1 : area == 2000 ? 2 : 0;
  const int full_rows = sqz::FullScreenRows(l.type);
  if (l.type != 0 && full_rows == 0) FatalError(l.type, kUnknownTypeDetail);

  std::vector<uint16_t> cells;
  if (full_rows)
    DecodeCells(record, pos, static_cast<size_t>(full_rows) * kFullCols, 0, cells);
  else
    DecodeCells(record, pos, area, width, cells);
  if (!v4 && l.menu) {
    if (pos > record.size() || record.size() - pos < 4) BadSqz();
    l.mtop = record[pos];
    l.mleft = record[pos + 1];
    l.mbottom = record[pos + 2];
    l.mright = record[pos + 3];
  }

  AdjustLineCount(l);
  if (full_rows)
    DrawFullScreen(l, cells);
  else
    DrawWindow(l, cells);

  if (l.menu) {
    Menu().HiAttr = l.hi;
    RunMenu(l.mleft, l.mtop, l.mright, l.mbottom);
  }
}

}  // namespace screens
