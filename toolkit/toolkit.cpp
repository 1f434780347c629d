/*
 * Provides the kit's core services on top of the PC and the render console. Mouse regions turn the
 * PC's mouse callbacks into EventRecs in Kit().mouse_queue, and WaitEvent serves that queue before
 * any waiting key. A byte budget, HeapFree, is drawn on by pushes of saved windows, colours, mouse
 * regions and fields, and given back by the matching pops; running out, or popping an empty stack,
 * calls FatalError. Drawing works in window-relative 1-based coordinates and covers frames, titles
 * and shadows. The file also has cursor show/hide and code page 437 string helpers.
 */
#include "toolkit/toolkit.h"

#include <algorithm>

#include "pc/host.h"
#include "pc/pc.h"
#include "pc/runtime.h"
#include "render/console.h"

using namespace render;

namespace toolkit {

namespace {

// Bytes a saved window or stack entry costs besides its cells.
constexpr uint32_t kNodeBytes = 16;

// Only the first region in insertion order that both covers the cell and wants one of the event
// bits queues a record. Bits holds just the matching bits, and the 16-bit code is split across
// CodeLo and CodeHi.
void MouseHandler(uint16_t events, uint8_t /*buttons*/, int col, int row) {
  if (!Kit().regions_on) return;
  for (const MouseRegion& r : Kit().regions) {
    uint16_t hit = events & r.events;
    if (!hit || col < r.x1 || col > r.x2 || row < r.y1 || row > r.y2) continue;
    EventRec rec;
    rec.Shift = pc::KbdShiftFlags();
    rec.Kind = kMouseEvent;
    rec.B2 = static_cast<uint8_t>(col);
    rec.B3 = static_cast<uint8_t>(row);
    rec.Bits = static_cast<uint8_t>(hit);
    rec.CodeLo = static_cast<uint8_t>(r.code & 0xFF);
    rec.CodeHi = static_cast<uint8_t>(r.code >> 8);
    Kit().mouse_queue.push_back(rec);
    return;
  }
}

// Window-relative (1-based) to screen (1-based).
int ScreenX(int col) {
  // Drawing takes window-relative positions and adds the window origin to get screen positions.
  return Con().WindMinX + col;
}
int ScreenY(int row) {
  return Con().WindMinY + row;
}

void PutCell(int sx, int sy, uint8_t ch, uint8_t attr) {
  WriteCell(sx, sy, MakeCell(ch, attr));
}
void PutAttr(int sx, int sy, uint8_t attr) {
  // Cells off the video screen are skipped here, since the cell is read before it is rewritten.
  if (sx < 1 || sy < 1 || sx > Con().VideoCols || sy > Con().VideoRows) return;
  WriteCell(sx, sy, MakeCell(CellChar(ReadCell(sx, sy)), attr));
}

// Frame characters: top-left, bottom edge, top edge, top-right, side,
// bottom-left, bottom-right (code page 437).
constexpr uint8_t kFrames[6][7] = {
    {' ', ' ', ' ', ' ', ' ', ' ', ' '}, {218, 196, 196, 191, 179, 192, 217},
    {201, 205, 205, 187, 186, 200, 188}, {219, 220, 223, 219, 219, 219, 219},
    {214, 196, 196, 183, 186, 211, 189}, {213, 205, 205, 184, 179, 212, 190},
};

// Draws a cleared, framed rectangle in screen coordinates.
void DrawFrame(int x1, int y1, int x2, int y2, uint8_t style, uint8_t attr) {
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) PutCell(x, y, ' ', attr);
  // The low nibble of style picks the frame: 0 clears the rectangle only, and values above 5 fall
  // back to the single line. Bits 0x30 give a 3-D look, but only on a non-black background. For
  // attr 0x17, bg is 1, so the bright part is MakeAttr(9, 1) and the dark part is MakeAttr(0, 1).
  // With 0x20 the top and left edges are bright; otherwise they are dark.
  int kind = style & 0x0F;
  if (kind == 0) return;
  if (kind > 5) kind = 1;
  const uint8_t* f = kFrames[kind];
  uint8_t bg = static_cast<uint8_t>((attr >> 4) & 0x07);
  uint8_t lit = attr, dark = attr;  // top/left and bottom/right parts
  if ((style & 0x30) && bg != 0) {
    uint8_t bright = MakeAttr(bg + 8, bg);
    uint8_t black = MakeAttr(0, bg);
    bool raised = style & 0x20;
    lit = raised ? bright : black;
    dark = raised ? black : bright;
  }
  // Edges are drawn first and the corners then overwrite their ends. On a frame one row high the
  // bottom edge is skipped, so it does not cover the top edge; the same holds for the right side
  // on a frame one column wide.
  for (int x = x1 + 1; x < x2; ++x) {
    PutCell(x, y1, f[2], lit);
    if (y2 > y1) PutCell(x, y2, f[1], dark);
  }
  for (int y = y1 + 1; y < y2; ++y) {
    PutCell(x1, y, f[4], lit);
    if (x2 > x1) PutCell(x2, y, f[4], dark);
  }
  PutCell(x1, y1, f[0], lit);
  PutCell(x2, y1, f[3], dark);
  PutCell(x1, y2, f[5], lit);
  PutCell(x2, y2, f[6], dark);
}

// Pairs by index: entry i of kUpperFrom has the upper case form kUpperTo[i]. UpCaseChar reads the
// pairs forwards and LowerStr backwards.
constexpr uint8_t kUpperFrom[] = {129, 130, 132, 134, 135, 145, 148, 164};
constexpr uint8_t kUpperTo[] = {154, 144, 142, 143, 128, 146, 153, 165};

}  // namespace

// Resets every part of the kit state, including its stacks and HeapFree, then installs the region
// handler for event mask 0x7F. It records the current cursor shape, in which bit 0x2000 set means
// hidden, the same bit CursorOff sets.
void InitToolkit() {
  Kit() = {};
  pc::MouseSetHandler(0x7F, MouseHandler);
  uint16_t shape = 0;
  pc::BiosGetCursor(nullptr, nullptr, &shape);
  Kit().cursor_shape = shape;
  Kit().cursor_on = (shape & 0x2000) == 0;
}

// ---------------------------------------------------------------------------
// Events

bool EventReady() {
  // Polls first, so host input that has already arrived counts as ready.
  pc::PcPoll();
  return !Kit().mouse_queue.empty() || KeyWaiting();
}

// Queued mouse events are served oldest first and before any key. A key record puts an extended
// key's scan code in B2 and a character in B3. With neither waiting, the loop sleeps until input
// arrives.
void WaitEvent(EventRec& rec) {
  for (;;) {
    pc::PcPoll();
    if (!Kit().mouse_queue.empty()) {
      rec = Kit().mouse_queue.front();
      Kit().mouse_queue.erase(Kit().mouse_queue.begin());
      return;
    }
    if (KeyWaiting()) {
      rec = EventRec{};
      rec.Shift = pc::KbdShiftFlags();
      rec.Kind = kKeyEvent;
      uint8_t ch = GetKey();
      if (ch == 0) {
        rec.B2 = GetKey();
      } else {
        rec.B3 = ch;
      }
      return;
    }
    pc::PcWaitUntil(pc::kForever, true);
  }
}

uint8_t WaitKey() {
  return GetKey();
}

// next_tick is the number of the next BIOS tick after now, and at is the first millisecond at or
// after it, found by rounding up. The wait is at least 1 ms, so it never busy-loops.
void WaitTickOrEvent() {
  constexpr uint64_t kMsPerDay = 86400000;
  uint64_t ms = pc::ActiveHost().MsSinceMidnight();
  uint64_t next_tick = ms * pc::kTicksPerDay / kMsPerDay + 1;
  uint64_t at = (next_tick * kMsPerDay + pc::kTicksPerDay - 1) / pc::kTicksPerDay;
  pc::PcWaitUntil(pc::PcNowMs() + (at > ms ? at - ms : 1), true);
}

// Does nothing without a mouse. Corners may be given in any order and are normalised; each region
// costs kNodeBytes.
void AddMouseRegion(int x1, int y1, int x2, int y2, uint16_t code, uint16_t events) {
  if (!pc::MousePresent()) return;
  if (!KitAlloc(kNodeBytes)) FatalError(kErrNoMemory, "Insufficient Memory [AddMouseRegion]");
  Kit().regions.push_back(
      {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2), code, events});
}

void MouseRegionsOn() {
  if (!pc::MousePresent()) return;
  Kit().regions_on = true;
}

// Switching regions off also drops any events already queued from them.
void MouseRegionsOff() {
  Kit().regions_on = false;
  Kit().mouse_queue.clear();
}

bool MouseNow::LeftHeld() const {
  return (buttons & pc::mousebtn::kLeft) != 0;
}

MouseNow ReadMouse() {
  MouseNow m;
  pc::MouseGetState(&m.col, &m.row, &m.buttons);
  return m;
}

void DropMouseEvents() {
  Kit().mouse_queue.clear();
}

// Charges one node for each saved region plus one for the stack entry. The current regions move
// onto the stack, and the new level starts empty and switched off.
void PushMouse() {
  if (!pc::MousePresent()) return;
  uint32_t bytes = kNodeBytes * static_cast<uint32_t>(Kit().regions.size() + 1);
  if (!KitAlloc(bytes)) FatalError(kErrNoMemory, "Insufficient Memory [PushMouse]");
  Kit().region_stack.push_back({std::move(Kit().regions), Kit().regions_on});
  Kit().regions.clear();
  Kit().regions_on = false;
  Kit().mouse_queue.clear();
}

// First gives back the nodes AddMouseRegion charged for the current level, then the charge
// PushMouse took for the saved entry, and only then restores that entry.
void PopMouse() {
  if (!pc::MousePresent()) return;
  if (Kit().region_stack.empty()) FatalError(kErrBadPointer, "Empty Mouse Stack [PopMouse]");
  for (size_t i = 0; i < Kit().regions.size(); ++i) KitFree(kNodeBytes);
  KitState::SavedRegions saved = std::move(Kit().region_stack.back());
  Kit().region_stack.pop_back();
  KitFree(kNodeBytes * static_cast<uint32_t>(saved.regions.size() + 1));
  Kit().regions = std::move(saved.regions);
  Kit().regions_on = saved.on;
  Kit().mouse_queue.clear();
}

// ASCII letters shift by 32; code page 437 letters go through the paired table; anything else is
// returned unchanged.
uint8_t UpCaseChar(uint8_t c) {
  if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 32);
  for (size_t i = 0; i < sizeof kUpperFrom; ++i)
    if (c == kUpperFrom[i]) return kUpperTo[i];
  return c;
}

void FatalError(int number, std::string_view detail) {
  // Error numbers 2 and 13 have texts of their own; any other unknown number shows "Fatal error".
  const char* text = number == kErrNoMemory     ? "Insufficient memory"
                     : number == kErrBadPointer ? "Invalid pointer specified"
                     : number == 2              ? "File not found"
                     : number == 13             ? "Data invalid"
                                                : "Fatal error";
  // The window is reset to the full screen so the message is not clipped, and byte 7 (the ASCII
  // bell) is written before the text.
  SetWindow(1, 1, Con().ScreenCols, Con().ScreenRows);
  ConsoleWrite(uint8_t{7});
  ConsoleWriteLn("Program halted.");
  ConsoleWriteLn("Error # " + std::to_string(number) + " (" + text + ")");
  ConsoleWriteLn(detail);
  ConsoleWrite(std::string(80, '-'));
  pc::Halt(number);
}

// A request larger than what is left is refused as a whole and leaves HeapFree unchanged.
bool KitAlloc(uint32_t bytes) {
  if (bytes > Kit().HeapFree) return false;
  Kit().HeapFree -= bytes;
  return true;
}

// Nothing is bounded here, so callers must give back exactly what they charged.
void KitFree(uint32_t bytes) {
  Kit().HeapFree += bytes;
}

// Releases this share through Clear before taking the other's bytes and machine. The other's count
// is zeroed so the same bytes are not given back twice.
KitHeapShare& KitHeapShare::operator=(KitHeapShare&& other) noexcept {
  if (this != &other) {
    Clear();
    bytes_ = other.bytes_;
    machine_ = other.machine_;
    other.bytes_ = 0;
  }
  return *this;
}

// Records the machine whose heap was charged, so that Shrink can tell whether that machine is
// still the current one.
bool KitHeapShare::Grow(uint32_t bytes) {
  if (!KitAlloc(bytes)) return false;
  bytes_ += bytes;
  machine_ = &pc::CurrentMachine();
  return true;
}

// Never gives back more than it holds. The heap is credited only while the charged machine is
// current, but the share's count drops either way.
void KitHeapShare::Shrink(uint32_t bytes) {
  bytes = std::min(bytes, bytes_);
  if (machine_ == &pc::CurrentMachine()) KitFree(bytes);
  bytes_ -= bytes;
}

// ---------------------------------------------------------------------------
// Colours and drawing

void SetColors(uint8_t say_fg, uint8_t say_bg, uint8_t get_fg, uint8_t get_bg) {
  Kit().colors.say = MakeAttr(say_fg, say_bg);
  Kit().colors.get = MakeAttr(get_fg, get_bg);
  // Resetting cur to the say colour matters because Box draws in cur.
  Kit().colors.cur = Kit().colors.say;
}

void GetColors(uint8_t& say_fg, uint8_t& say_bg, uint8_t& get_fg, uint8_t& get_bg) {
  // Masking with 0x8F keeps the four colour bits and bit 7 of the foreground; the background is
  // three bits. For example, attr 0x9E gives fg 0x8E and bg 1.
  say_fg = Kit().colors.say & 0x8F;
  say_bg = (Kit().colors.say >> 4) & 0x07;
  get_fg = Kit().colors.get & 0x8F;
  get_bg = (Kit().colors.get >> 4) & 0x07;
}

void SetHiColors(uint8_t fg, uint8_t bg) {
  Kit().colors.hi = MakeAttr(fg, bg);
}

void GetHiColors(uint8_t& fg, uint8_t& bg) {
  fg = Kit().colors.hi & 0x8F;
  bg = (Kit().colors.hi >> 4) & 0x07;
}

// Each pushed colour set costs kNodeBytes; PopColors gives that back, and calls FatalError when
// the stack is empty.
void PushColors() {
  if (!KitAlloc(kNodeBytes)) FatalError(kErrNoMemory, "Insufficient Memory [PushColors]");
  Kit().color_stack.push_back(Kit().colors);
}

void PopColors() {
  if (Kit().color_stack.empty()) FatalError(kErrBadPointer, "Empty Color Stack [PopColors]");
  Kit().colors = Kit().color_stack.back();
  Kit().color_stack.pop_back();
  KitFree(kNodeBytes);
}

// Writes the text in the say colour. The BIOS cursor then goes to the cell just after the text,
// limited to the last column, in 0-based form: at screen column 10, "Hello" ends at 15, so the
// cursor column passed is 14.
void Say(int col, int row, std::string_view text) {
  int sx = ScreenX(col), sy = ScreenY(row);
  for (size_t i = 0; i < text.size(); ++i)
    PutCell(sx + static_cast<int>(i), sy, static_cast<uint8_t>(text[i]), Kit().colors.say);
  int end = std::min(sx + static_cast<int>(text.size()), static_cast<int>(Con().VideoCols));
  if (sy >= 1 && sy <= Con().VideoRows && end >= 1)
    pc::BiosSetCursorPos(static_cast<uint8_t>(sy - 1), static_cast<uint8_t>(end - 1));
}

// Changes only the colour of the cells; their characters stay.
void PaintCells(int col, int row, int count, uint8_t fg, uint8_t bg) {
  uint8_t attr = MakeAttr(fg, bg);
  for (int i = 0; i < count; ++i) PutAttr(ScreenX(col + i), ScreenY(row), attr);
}

void Box(int x1, int y1, int x2, int y2, uint8_t style, std::string_view title) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  int sx1 = ScreenX(x1), sy1 = ScreenY(y1), sx2 = ScreenX(x2), sy2 = ScreenY(y2);
  uint8_t attr = Kit().colors.cur;
  // A growing box draws 19 smaller frames 20 ms apart, about 380 ms in all, before the final
  // frame.
  if (style & 0x40) {
    // Grow from the centre in twentieths of the size, 20 ms a step.
    int cx = (sx1 + sx2) / 2, cy = (sy1 + sy2) / 2;
    for (int step = 1; step < 20; ++step) {
      int l = cx - (cx - sx1) * step / 20, r = cx + (sx2 - cx) * step / 20;
      int t = cy - (cy - sy1) * step / 20, b = cy + (sy2 - cy) * step / 20;
      DrawFrame(l, t, r, b, style, attr);
      DelayMs(20);
    }
  }
  DrawFrame(sx1, sy1, sx2, sy2, style, attr);
  // d is the width minus 1, and the title is cut to d characters. For sx1 1, sx2 21 and "Hi", the
  // title starts at 1 + (20 - 2) / 2 + 1 = 11.
  int d = sx2 - sx1;
  if (!title.empty() && d > 0) {
    std::string_view t = title.substr(0, static_cast<size_t>(d));
    int start = sx1 + (d - static_cast<int>(t.size())) / 2 + 1;
    for (size_t i = 0; i < t.size(); ++i)
      PutCell(start + static_cast<int>(i), sy1, static_cast<uint8_t>(t[i]), attr);
  }
  // The shadow sets attribute 0x08 on up to two columns to the right and on the row below, shifted
  // two columns right, clipped to the screen. A box at the right edge gets no side shadow.
  if (style & 0x80) {
    int cols = Con().VideoCols, rows = Con().VideoRows;
    int shadow_right = sx2 >= cols ? sx2 : std::min(sx2 + 2, cols);
    for (int y = sy1 + 1; y <= sy2 + 1 && y <= rows; ++y)
      for (int x = sx2 + 1; x <= shadow_right; ++x) PutAttr(x, y, 0x08);
    if (sy2 < rows)
      for (int x = sx1 + 2; x <= shadow_right; ++x) PutAttr(x, sy2 + 1, 0x08);
  }
}

// The saved rectangle is clamped to the screen and costs kNodeBytes plus 2 bytes per cell, so 10
// by 5 cells cost 116 bytes. PopWindow computes the same amount from the saved cell count.
void PushWindow(int x1, int y1, int x2, int y2) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  SavedWindow w;
  w.x1 = std::clamp(ScreenX(x1), 1, static_cast<int>(Con().VideoCols));
  w.y1 = std::clamp(ScreenY(y1), 1, static_cast<int>(Con().VideoRows));
  w.x2 = std::clamp(ScreenX(x2), 1, static_cast<int>(Con().VideoCols));
  w.y2 = std::clamp(ScreenY(y2), 1, static_cast<int>(Con().VideoRows));
  uint32_t bytes = kNodeBytes + 2u * static_cast<uint32_t>((w.x2 - w.x1 + 1) * (w.y2 - w.y1 + 1));
  if (!KitAlloc(bytes)) FatalError(kErrNoMemory, "Insufficient Memory [PushWindow]");
  w.cells.reserve(static_cast<size_t>((w.x2 - w.x1 + 1) * (w.y2 - w.y1 + 1)));
  for (int y = w.y1; y <= w.y2; ++y)
    for (int x = w.x1; x <= w.x2; ++x) w.cells.push_back(ReadCell(x, y));
  Kit().windows.push_back(std::move(w));
}

void PopWindow() {
  if (Kit().windows.empty()) FatalError(kErrBadPointer, "Empty Window Stack [PopWindow]");
  SavedWindow w = std::move(Kit().windows.back());
  Kit().windows.pop_back();
  size_t i = 0;
  for (int y = w.y1; y <= w.y2; ++y)
    for (int x = w.x1; x <= w.x2; ++x) WriteCell(x, y, w.cells[i++]);
  KitFree(kNodeBytes + 2u * static_cast<uint32_t>(w.cells.size()));
}

int WindowDepth() {
  return static_cast<int>(Kit().windows.size());
}

// The shape is remembered only while the cursor is visible, so a second CursorOff does not
// overwrite it with the hidden shape.
void CursorOff() {
  uint16_t shape = 0;
  pc::BiosGetCursor(nullptr, nullptr, &shape);
  if ((shape & 0x2000) == 0) Kit().cursor_shape = shape;
  pc::BiosSetCursorShape(0x2000);
  Kit().cursor_on = false;
}

void CursorOn() {
  // If the remembered shape is itself hidden, 0x0607 is used instead, so the cursor always becomes
  // visible.
  uint16_t shape = Kit().cursor_shape & 0x2000 ? 0x0607 : Kit().cursor_shape;
  pc::BiosSetCursorShape(shape);
  Kit().cursor_on = true;
}

// Asks the BIOS rather than Kit().cursor_on.
bool CursorIsOn() {
  uint16_t shape = 0;
  pc::BiosGetCursor(nullptr, nullptr, &shape);
  return (shape & 0x2000) == 0;
}

// The BIOS data area holds the last row's index: 49 gives 50 rows, and anything below 24 reports
// 25.
int ScreenRows() {
  uint8_t last = pc::BdaByte(pc::bda::kLastRow);
  return last > 24 ? last + 1 : 25;
}

uint8_t VideoMode() {
  return pc::BiosGetMode();
}

bool ColorDisplay() {
  // Display classes as DetectScreen reports them: CGA, EGA, VGA and MCGA colour.
  uint8_t c = Con().AdapterClass;
  return c == 2 || c == 4 || c == 8 || c == 10;
}

// ---------------------------------------------------------------------------
// Strings

std::string UpperStr(std::string_view s) {
  // The input is cut to 255 characters before converting.
  std::string r(s.substr(0, 255));
  for (char& c : r) c = static_cast<char>(UpCaseChar(static_cast<uint8_t>(c)));
  return r;
}

std::string LowerStr(std::string_view s) {
  std::string r(s.substr(0, 255));
  for (char& c : r) {
    auto u = static_cast<uint8_t>(c);
    if (u >= 'A' && u <= 'Z') {
      c = static_cast<char>(u + 32);
      continue;
    }
    // ASCII letters are handled first; other bytes are mapped back through the table pairs.
    for (size_t i = 0; i < sizeof kUpperTo; ++i)
      if (u == kUpperTo[i]) c = static_cast<char>(kUpperFrom[i]);
  }
  return r;
}

std::string TrimLeft(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return std::string(s.substr(i));
}

std::string TrimRight(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return std::string(s.substr(0, n));
}

// Short text is padded with spaces to the width. Long text keeps its end behind "...": "abcdefgh"
// at width 6 gives "...fgh". At width 3 or less, only the last width characters are kept.
std::string FitLeft(std::string_view text, size_t width) {
  constexpr std::string_view kDots = "...";
  if (text.size() <= width) return std::string(text) + std::string(width - text.size(), ' ');
  if (width <= kDots.size()) return std::string(text.substr(text.size() - width));
  return std::string(kDots) + std::string(text.substr(text.size() - (width - kDots.size())));
}

// Zero or a negative count gives an empty string, and the length is capped at 255.
std::string Spaces(int n) {
  return n < 1 ? std::string() : std::string(std::min(n, 255), ' ');
}

// Skips leading spaces, '+', '$' and commas, takes one '-', skips commas among the digits and
// stops at any other character. The value is capped at 100000 and then clamped to 16 bits:
// "$1,234" gives 1234, "-40000" gives -32768, "12ab" gives 12, and "" gives 0.
int StrToInt(std::string_view s) {
  size_t i = 0;
  bool negative = false;
  while (i < s.size() && (s[i] == ' ' || s[i] == '+' || s[i] == '$' || s[i] == ',')) ++i;
  if (i < s.size() && s[i] == '-') {
    negative = true;
    ++i;
  }
  long value = 0;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c == ',') continue;
    if (c < '0' || c > '9') break;
    value = std::min(value * 10 + (c - '0'), 100000L);
  }
  if (negative) value = -value;
  return static_cast<int>(std::clamp(value, -32768L, 32767L));
}

// Counts occurrences that do not overlap: "aa" in "aaaa" counts 2, not 3. An empty sub counts 0.
int CountStr(std::string_view sub, std::string_view s) {
  if (sub.empty()) return 0;
  int n = 0;
  for (size_t p = s.find(sub); p != std::string_view::npos; p = s.find(sub, p + sub.size())) ++n;
  return n;
}

// Returns the 1-based position of the nth occurrence that does not overlap the earlier ones; a
// negative n counts from the end. In "banana", "a" is found at 2, 4 and 6, so n 2 gives 4, n -1
// gives 6, and n 4 gives 0.
int PosNth(int n, std::string_view sub, std::string_view s) {
  if (n == 0 || sub.empty()) return 0;
  std::vector<size_t> hits;
  for (size_t p = s.find(sub); p != std::string_view::npos; p = s.find(sub, p + sub.size()))
    hits.push_back(p);
  int count = static_cast<int>(hits.size());
  int idx = n > 0 ? n - 1 : count + n;
  if (idx < 0 || idx >= count) return 0;
  return static_cast<int>(hits[static_cast<size_t>(idx)]) + 1;
}

}  // namespace toolkit
