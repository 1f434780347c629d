#include "render/console.h"

#include <algorithm>
#include <string>

#include "pc/host.h"
#include "pc/pc.h"
#include "pc/runtime.h"

namespace render {

namespace {

// A run of delays closer together than this is timed from the previous
// deadline, not from "now", so that the run does not drift.
constexpr uint64_t kCatchUpMs = 20;

uint16_t* ConsoleCells() {
  return pc::VideoPtr(pc::ActiveVideoSegment(), 0);
}

void BreakHook() {
  if (Con().CheckBreak) Con().BreakPending = true;
}

void StdOutToConsole(std::string_view text) {
  ConsoleWrite(text);
}

// The cursor of page 0, from 0, as the BIOS data area holds it.
void GetCursor(int& x, int& y) {
  x = pc::CursorColumn();
  y = pc::BdaByte(pc::bda::kCursorPos + 1);
}

// Direct video: store the position in the BIOS data area and program the
// display controller's cursor-location registers at the port it names.
void SetCursor(int x, int y) {
  pc::Pc& p = pc::g_pc();
  p.bda[pc::bda::kCursorPos] = static_cast<uint8_t>(x);
  p.cursor_col_high = static_cast<uint8_t>(x >> 8);
  p.bda[pc::bda::kCursorPos + 1] = static_cast<uint8_t>(y);
  uint16_t pos = static_cast<uint16_t>(y * Con().ScreenCols + x);
  pc::CrtcWrite(0x0E, static_cast<uint8_t>(pos >> 8));
  pc::CrtcWrite(0x0F, static_cast<uint8_t>(pos & 0xFF));
}

// On a CGA without snow suppression, video memory is touched only during
// horizontal retrace.
void WaitRetrace() {
  if (!Con().CheckSnow) return;
  uint16_t status =
      static_cast<uint16_t>(pc::BdaWord(pc::bda::kCrtcPort) + pc::port::kStatusFromCrtc);
  for (int i = 0; i < 8 && (pc::PortIn(status) & 1) == 0; ++i) {
  }
}

void StoreCell(int x, int y, uint16_t cell) {
  if (Con().CheckSnow) WaitRetrace();
  uint16_t* at = ConsoleCells() + y * Con().ScreenCols + x;
  *at = cell;
  if (uint64_t* colors = pc::TrueColorPlane(at)) *colors = pc::g_pc().true_color_pen;
}

// Whether a line feed at row y hands the top row to RowScrolledOff: on the
// last row of a window that is the whole screen, with an observer.
bool HandsRowOff(int y) {
  return y >= Con().WindMaxY && Con().RowScrolledOff && Con().WindMinY == 0 &&
         Con().WindMinX == 0 && Con().WindMaxX + 1 == Con().ScreenCols &&
         Con().WindMaxY + 1 == Con().ScreenRows;
}

// Returns whether a row went to RowScrolledOff.
bool LineFeed(int& y) {
  if (y < Con().WindMaxY) {
    ++y;
    return false;
  }
  const bool handed = HandsRowOff(y);
  if (handed)
    Con().RowScrolledOff(ConsoleCells(), pc::TrueColorPlane(ConsoleCells()), Con().ScreenCols);
  pc::BiosScrollUp(1, Con().ConsoleAttr, Con().WindMinY, Con().WindMinX, Con().WindMaxY,
                   Con().WindMaxX);
  return handed;
}

void CheckBreakFlag() {
  if (!Con().BreakPending) return;
  Con().BreakPending = false;
  pc::KbdFlush();
  Con().PendingScan = 0;
  ConsoleWrite(std::string_view("^C\r\n"));
  pc::Halt(255);
}

bool OnScreen(int x, int y) {
  return x >= 1 && y >= 1 && x <= Con().VideoCols && y <= Con().VideoRows;
}

// A BEL written to the console. The speaker's beep lasts kBeepMs, so a run of
// BELs sounds one after another; without a speaker the bell stands in and
// takes no time, so it rings once per beep length of the clock at most and
// the BELs in between count as played.
void Bel() {
  if (!pc::PcHasAudio()) {
    const uint64_t now = pc::PcNowMs();
    if (Con().BellRung && now >= Con().LastBellMs && now - Con().LastBellMs < pc::kBeepMs) return;
    Con().BellRung = true;
    Con().LastBellMs = now;
  }
  pc::BiosBeep();
}

}  // namespace

void InitConsole() {
  uint8_t mode = pc::BiosGetMode();
  if (mode != 7 && mode > 3) {
    pc::BiosSetMode(3);
    mode = 3;
  }
  Con().StartMode = mode;
  Con().ScreenCols =
      static_cast<uint16_t>(pc::g_pc().config.any_width ? pc::DisplayCols() : pc::BiosGetColumns());
  uint8_t last_row = pc::BiosFontLastRow();
  if (last_row == 0) {
    Con().ScreenRows = 25;
    Con().CheckSnow = mode <= 3;
  } else {
    Con().ScreenRows = static_cast<uint8_t>(last_row + 1);
    Con().CheckSnow = false;
  }
  Con().DirectVideo = true;
  Con().WindMinX = 0;
  Con().WindMinY = 0;
  Con().WindMaxX = static_cast<uint16_t>(Con().ScreenCols - 1);
  Con().WindMaxY = static_cast<uint8_t>(Con().ScreenRows - 1);
  Con().ConsoleAttr = Con().NormalAttr = static_cast<uint8_t>((pc::BiosReadCharAttr() >> 8) & 0x7F);
  Con().CheckBreak = true;
  Con().BreakPending = false;
  Con().PendingScan = 0;
  Con().LastDeadline = 0;
  Con().BellRung = false;
  pc::g_pc().break_hook = BreakHook;
  pc::g_pc().ctrl_c_breaks = true;
  pc::g_runtime().StdOut = StdOutToConsole;
}

void SetConsoleTrueColor(uint64_t colors) {
  pc::SetTrueColorPen(colors);
}

void SetCheckBreak(bool on) {
  Con().CheckBreak = on;
  pc::g_pc().ctrl_c_breaks = on;
  if (!on) Con().BreakPending = false;
}

void ConsoleWrite(uint8_t c) {
  int x, y;
  GetCursor(x, y);
  switch (c) {
    case 7:
      Bel();
      break;
    case 8:
      if (x > Con().WindMinX) --x;
      break;
    case 13:
      x = Con().WindMinX;
      break;
    case 10:
      LineFeed(y);
      break;
    default:
      StoreCell(x, y, MakeCell(c, Con().ConsoleAttr));
      if (++x > Con().WindMaxX) {
        x = Con().WindMinX;
        LineFeed(y);
      }
  }
  SetCursor(x, y);
  pc::PcPoll();
  CheckBreakFlag();
}

size_t ConsoleWriteText(std::span<const uint8_t> text) {
  // Per byte, ConsoleWrite also polls the host, checks for a break and waits
  // for the retrace: where any of them can do something, bytes go one by one.
  if (text.empty() || (text[0] < 0x20 && text[0] != 13 && text[0] != 10 && text[0] != 8) ||
      pc::CurrentMachine().host_polls || Con().CheckSnow || Con().BreakPending)
    return 0;
  int x, y;
  GetCursor(x, y);
  const int min_x = Con().WindMinX, max_x = Con().WindMaxX, cols = Con().ScreenCols;
  uint16_t* const cells = ConsoleCells();
  // While no pen was ever set every colour is 0: writing 0 again is skipped.
  uint64_t* const plane = pc::g_pc().true_color_inked ? pc::TrueColorPlane(cells) : nullptr;
  const auto attr = static_cast<uint16_t>(Con().ConsoleAttr << 8);
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const uint8_t c = text[i];
    if (c >= 0x20) {
      // One row's worth at most: the byte that reaches the window's right
      // edge wraps (a cursor already past it writes one cell, then wraps).
      const size_t room = x <= max_x ? static_cast<size_t>(max_x - x + 1) : 1;
      const size_t end = std::min(n, i + room);
      uint16_t* const at = cells + y * cols + x;
      size_t k = i;
      while (k < end && text[k] >= 0x20) {
        at[k - i] = static_cast<uint16_t>(attr | text[k]);
        ++k;
      }
      const auto written = static_cast<int>(k - i);
      if (plane) std::fill_n(plane + (at - cells), written, pc::g_pc().true_color_pen);
      x += written;
      i = k;
      if (x > max_x) {
        // The observer sees the cursor where the byte-by-byte path has it:
        // on the last cell written.
        if (HandsRowOff(y)) SetCursor(x - 1, y);
        x = min_x;
        if (LineFeed(y)) break;
      }
    } else if (c == 13) {
      x = min_x;
      ++i;
    } else if (c == 10) {
      ++i;
      if (HandsRowOff(y)) SetCursor(x, y);
      if (LineFeed(y)) break;
    } else if (c == 8) {
      if (x > min_x) --x;
      ++i;
    } else {
      break;
    }
  }
  if (i > 0) SetCursor(x, y);
  return i;
}

void ConsoleWrite(std::string_view text) {
  for (char c : text) ConsoleWrite(static_cast<uint8_t>(c));
}

void ConsoleWrite(std::string_view text, int width) {
  for (int i = static_cast<int>(text.size()); i < width; ++i) ConsoleWrite(uint8_t{' '});
  ConsoleWrite(text);
}

void ConsoleWriteLn(std::string_view text) {
  ConsoleWrite(text);
  ConsoleWrite(std::string_view("\r\n"));
}

void MoveCursor(int x, int y) {
  int sx = Con().WindMinX + x - 1;
  int sy = Con().WindMinY + y - 1;
  if (x < 1 || y < 1 || sx > Con().WindMaxX || sy > Con().WindMaxY) return;
  SetCursor(sx, sy);
}

uint16_t CursorX() {
  int x, y;
  GetCursor(x, y);
  return static_cast<uint16_t>(x - Con().WindMinX + 1);
}

uint8_t CursorY() {
  int x, y;
  GetCursor(x, y);
  return static_cast<uint8_t>(y - Con().WindMinY + 1);
}

void ClearWindow() {
  pc::BiosScrollUp(0, Con().ConsoleAttr, Con().WindMinY, Con().WindMinX, Con().WindMaxY,
                   Con().WindMaxX);
  SetCursor(Con().WindMinX, Con().WindMinY);
}

void ClearToEol() {
  int x, y;
  GetCursor(x, y);
  for (int i = x; i <= Con().WindMaxX; ++i) StoreCell(i, y, MakeCell(' ', Con().ConsoleAttr));
}

void SetWindow(int x1, int y1, int x2, int y2) {
  if (x1 < 1 || x1 > x2 || x2 > Con().ScreenCols || y1 < 1 || y1 > y2 || y2 > Con().ScreenRows)
    return;
  Con().WindMinX = static_cast<uint16_t>(x1 - 1);
  Con().WindMinY = static_cast<uint8_t>(y1 - 1);
  Con().WindMaxX = static_cast<uint16_t>(x2 - 1);
  Con().WindMaxY = static_cast<uint8_t>(y2 - 1);
  SetCursor(Con().WindMinX, Con().WindMinY);
}

void DelayMs(uint32_t ms) {
  if (ms == 0) return;
  uint64_t now = pc::PcNowMs();
  uint64_t base = (Con().LastDeadline != 0 && now >= Con().LastDeadline &&
                   now - Con().LastDeadline <= kCatchUpMs)
                      ? Con().LastDeadline
                      : now;
  uint64_t deadline = base + ms;
  // Also when catching up: the host learns the time the program has reached.
  pc::PcWaitUntil(deadline, false);
  Con().LastDeadline = deadline;
}

void SpeakerTone(uint32_t hz) {
  if (hz <= 18) return;
  uint32_t divisor = pc::kTimerClockHz / hz;
  uint8_t port61 = pc::PortIn(pc::port::kSpeaker);
  if ((port61 & 3) != 3) {
    pc::PortOut(pc::port::kSpeaker, static_cast<uint8_t>(port61 | 3));
    pc::PortOut(pc::port::kTimerMode, pc::kTimer2SquareWave);
  }
  pc::PortOut(pc::port::kTimer2, static_cast<uint8_t>(divisor & 0xFF));
  pc::PortOut(pc::port::kTimer2, static_cast<uint8_t>((divisor >> 8) & 0xFF));
}

void SpeakerOff() {
  pc::PortOut(pc::port::kSpeaker, static_cast<uint8_t>(pc::PortIn(pc::port::kSpeaker) & ~3));
}

bool KeyWaiting() {
  if (Con().PendingScan) return true;
  return pc::KbdPeek(nullptr);
}

uint8_t GetKey() {
  if (Con().PendingScan) {
    uint8_t s = Con().PendingScan;
    Con().PendingScan = 0;
    return s;
  }
  uint16_t key = pc::KbdRead();
  CheckBreakFlag();
  uint8_t ch = static_cast<uint8_t>(key & 0xFF);
  uint8_t sc = static_cast<uint8_t>(key >> 8);
  if (ch == 0) {
    if (sc == 0) return 3;  // Ctrl-Break
    Con().PendingScan = sc;
  }
  return ch;
}

void HideCursor() {
  pc::BiosSetCursorShape(0x2607);
}
void ShowCursor() {
  pc::BiosSetCursorShape(0x0506);
}

void WriteCentered(uint8_t row, uint8_t attr, std::string_view text) {
  Con().ConsoleAttr = attr;
  MoveCursor(1, row);
  ClearToEol();
  int len = static_cast<int>(text.size());
  ConsoleWrite(text, len / 2 + 40);
}

// ---------------------------------------------------------------------------
// Video primitives

void DetectScreen() {
  uint8_t code = 0;
  uint8_t cls;
  if (pc::BiosDisplayCombination(&code)) {
    cls = code;
    if (cls == 0x0C) cls = 0x0A;
    if (cls > 0x0B) cls = 2;
  } else {
    uint16_t bx = pc::BiosEgaInfo(0x0010);
    if (bx == 0x0010) {
      cls = ((pc::BiosEquipment() >> 4) & 3) == 3 ? 1 : 2;
    } else {
      cls = (bx >> 8) == 0 ? 4 : 5;
    }
  }
  Con().AdapterClass = cls;
  if (pc::g_pc().config.any_width) {
    // A screen no adapter had: as wide as it was made.
    Con().VideoCols = static_cast<uint16_t>(pc::DisplayCols());
    Con().VideoSegment = pc::kColorSegment;
    Con().VideoRows = static_cast<uint8_t>(pc::DisplayRows());
    return;
  }
  Con().VideoCols = pc::BiosGetColumns();
  Con().VideoSegment =
      (cls == 1 || cls == 5 || cls == 7 || cls == 11) ? pc::kMonoSegment : pc::kColorSegment;
  int rows = pc::BdaByte(pc::bda::kLastRow) + 1;
  Con().VideoRows = static_cast<uint8_t>(rows < 8 ? 25 : rows);
  if (Con().VideoCols < 40 || Con().VideoCols > 132) Con().VideoCols = 80;
  if (Con().VideoRows > 66) Con().VideoRows = 25;
}

uint16_t* VideoBuffer() {
  return pc::VideoPtr(Con().VideoSegment, 0);
}

namespace {
void ScrollRegion(bool up, int x1, int y1, int x2, int y2, int n) {
  int left = Con().WindMinX + x1 - 1, top = Con().WindMinY + y1 - 1;
  int right = std::min(Con().WindMinX + x2 - 1, static_cast<int>(Con().WindMaxX));
  int bottom = std::min(Con().WindMinY + y2 - 1, static_cast<int>(Con().WindMaxY));
  if (left < 0 || top < 0 || left > right || top > bottom) return;
  auto u8 = [](int v) { return static_cast<uint8_t>(v); };
  auto u16 = [](int v) { return static_cast<uint16_t>(v); };
  if (up)
    pc::BiosScrollUp(u8(n), Con().ConsoleAttr, u8(top), u16(left), u8(bottom), u16(right));
  else
    pc::BiosScrollDown(u8(n), Con().ConsoleAttr, u8(top), u16(left), u8(bottom), u16(right));
}
}  // namespace

void ScrollUp(int x1, int y1, int x2, int y2, int n) {
  ScrollRegion(true, x1, y1, x2, y2, n);
}
void ScrollDown(int x1, int y1, int x2, int y2, int n) {
  ScrollRegion(false, x1, y1, x2, y2, n);
}

uint16_t ReadCell(int x, int y) {
  if (!OnScreen(x, y)) return MakeCell(' ', Con().ConsoleAttr);
  if (Con().DirectVideo && !Con().CheckSnow)
    return VideoBuffer()[(y - 1) * Con().VideoCols + (x - 1)];
  uint8_t row, col;
  pc::BiosGetCursor(&row, &col, nullptr);
  pc::BiosSetCursorPos(static_cast<uint8_t>(y - 1), static_cast<uint8_t>(x - 1));
  uint16_t v = pc::BiosReadCharAttr();
  pc::BiosSetCursorPos(row, col);
  return v;
}

void WriteCell(int x, int y, uint16_t cell) {
  if (!OnScreen(x, y)) return;
  if (Con().DirectVideo && !Con().CheckSnow) {
    uint16_t* at = VideoBuffer() + (y - 1) * Con().VideoCols + (x - 1);
    *at = cell;
    if (uint64_t* colors = pc::TrueColorPlane(at)) *colors = pc::g_pc().true_color_pen;
    return;
  }
  uint8_t row, col;
  pc::BiosGetCursor(&row, &col, nullptr);
  pc::BiosSetCursorPos(static_cast<uint8_t>(y - 1), static_cast<uint8_t>(x - 1));
  pc::BiosWriteCharAttr(CellChar(cell), CellAttr(cell), 1);
  pc::BiosSetCursorPos(row, col);
}

namespace {
// A cell moved within a row takes its 24-bit colours along.
void MoveCell(int from_x, int to_x, int y) {
  WriteCell(to_x, y, ReadCell(from_x, y));
  uint64_t* colors = pc::TrueColorPlane(VideoBuffer());
  if (!colors || !OnScreen(to_x, y)) return;
  const int row = (y - 1) * Con().VideoCols;
  colors[row + to_x - 1] =
      OnScreen(from_x, y) ? colors[row + from_x - 1] : pc::g_pc().true_color_pen;
}
}  // namespace

void DeleteChar(int x, int y) {
  int r = Con().WindMaxX + 1;
  for (int i = x; i <= r - 1; ++i) MoveCell(i + 1, i, y);
  WriteCell(r, y, MakeCell(' ', Con().ConsoleAttr));
}

void InsertChar(int x, int y, uint8_t c) {
  int r = Con().WindMaxX + 1;
  for (int i = r; i >= x + 1; --i) MoveCell(i - 1, i, y);
  WriteCell(x, y, MakeCell(c, Con().ConsoleAttr));
}

void FillRect(int x1, int y1, int x2, int y2, uint8_t c) {
  x1 += Con().WindMinX;
  y1 += Con().WindMinY;
  x2 = std::min(x2 + Con().WindMinX, Con().WindMaxX + 1);
  y2 = std::min(y2 + Con().WindMinY, Con().WindMaxY + 1);
  uint16_t cell = MakeCell(c, Con().ConsoleAttr);
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) WriteCell(x, y, cell);
}

void WriteDirect(std::string_view text, uint8_t col, uint8_t row, uint8_t attr) {
  uint32_t cell = (col - 1u) + uint32_t{DirectVideo().Columns} * (row - 1u);
  for (char c : text) {
    auto offset = static_cast<uint16_t>(DirectVideo().Offset + 2 * cell++);
    *pc::VideoPtr(DirectVideo().Segment, offset) = MakeCell(static_cast<uint8_t>(c), attr);
  }
}

void InitDirectVideo() {
  DirectVideo().Segment = Con().StartMode == 7 ? pc::kMonoSegment : pc::kColorSegment;
  DirectVideo().Offset = 0;
  DirectVideo().Columns = pc::BdaByte(pc::bda::kColumns);
}

}  // namespace render
