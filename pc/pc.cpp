/*
 * Emulates the PC's BIOS services, I/O ports, text video memory, keyboard buffers and mouse
 * driver, all working on the Pc record of the current machine through g_pc(), and reaching the
 * host through the current machine's host pointer. Keys from the host pass through the watches
 * into the 16-slot BIOS ring, or into the type-ahead ring when that is full or already has keys
 * waiting; Refill moves them on as KbdRead and KbdPeek drain the BIOS ring. Writes to timer
 * channel 2 and port 61h go to UpdateTone, which tells the host only when the frequency changes.
 * The video services keep the BIOS data area's cursor and the CRTC registers in step, and the
 * optional true-colour plane follows vram cell for cell.
 */
#include "pc/pc.h"

#include <algorithm>
#include <cstring>

#include "pc/host.h"

namespace pc {

namespace {

// The current machine's host.
Host*& g_host() {
  // The host is kept in the Machine, not in the Pc record, so ResetPc's g_pc() = Pc{} leaves it in
  // place; the reference lets SetHost assign through it.
  return CurrentMachine().host;
}

// Every change of the blink switch comes here: a locked choice stays.
void SetBlinkSwitch(bool blink) {
  // blink_lock is -1 when nothing is locked; otherwise it wins. For example, with lock 0 a
  // program's request for blink still leaves blink_enabled false.
  g_pc().blink_enabled = g_pc().blink_lock >= 0 ? g_pc().blink_lock != 0 : blink;
}

// ResetPc picks the equipment bits, CRTC port, character height and cursor shape from this test.
bool IsMonoAdapter(Adapter a) {
  return a == Adapter::Mda || a == Adapter::Hercules || a == Adapter::EgaMono ||
         a == Adapter::VgaMono || a == Adapter::McgaMono;
}
// Every adapter except these three counts as having the EGA BIOS, Pga included: the row byte at
// 0040:0084 is kept for it, and 1003h, 1130h and 12h answer.
bool HasEgaBios(Adapter a) {
  return a != Adapter::Mda && a != Adapter::Hercules && a != Adapter::Cga;
}
// Only these four answer 1A00h.
bool HasVgaBios(Adapter a) {
  return a == Adapter::VgaColor || a == Adapter::VgaMono || a == Adapter::McgaColor ||
         a == Adapter::McgaMono;
}

// Cell index of a page-0 position in the active segment.
uint16_t* ActiveCells() {
  // Mode 7 maps to segment B000h, which is vram cell 0. Any other mode maps to B800h, whose linear
  // address 8000h above B0000h gives cell 4000h.
  return VideoPtr(ActiveVideoSegment(), 0);
}

// The viewer's drawing after a key (KbdWatchKeys): the rest comes silently.
bool Hushed() {
  // The Esc watch alone never hushes; only the viewer's watch does, once it has taken its key.
  return g_pc().watch_any && g_pc().esc_seen;
}

void UpdateTone() {
  // Sound needs both port 61h bits set and a nonzero divisor. Divisor 0533h (1331) gives 1193181 /
  // 1331 = 896 Hz.
  uint32_t hz = 0;
  if ((g_pc().port61 & 3) == 3 && g_pc().pit_divisor2 != 0 && !Hushed())
    hz = kTimerClockHz / g_pc().pit_divisor2;
  // The host hears only about changes, so repeated port writes with the same setting do not reach
  // it.
  if (hz != g_pc().tone_hz) {
    g_pc().tone_hz = hz;
    if (g_host()) g_host()->SetTone(hz);
  }
}

// The CRTC cursor location follows the BIOS cursor position of page 0.
void SyncCrtcCursor() {
  // Row times columns plus column: row 2, column 5 on 80 columns gives 165 = 00A5h, so 00h goes to
  // register 0Eh and A5h to 0Fh. The sum is cut to 16 bits.
  uint16_t pos =
      static_cast<uint16_t>(BdaByte(bda::kCursorPos + 1) * BdaWord(bda::kColumns) + CursorColumn());
  g_pc().crtc[0x0E] = static_cast<uint8_t>(pos >> 8);
  g_pc().crtc[0x0F] = static_cast<uint8_t>(pos & 0xFF);
}

// Cells set to one value eight bytes at a store: the compiler leaves a fill
// of 16-bit words a store per cell, which made a blank row cost as much as
// moving the rest of the screen.
void FillCells(uint16_t* at, size_t count, uint16_t cell) {
  // The multiply repeats the cell in four 16-bit lanes (0720h becomes 0720072007200720h). memcpy
  // stores that unaligned, and the second loop writes the last count % 4 cells.
  const uint64_t four = cell * uint64_t{0x0001000100010001};
  size_t i = 0;
  for (; i + 4 <= count; i += 4) std::memcpy(at + i, &four, sizeof four);
  for (; i < count; ++i) at[i] = cell;
}

void ScrollRegion(bool up, uint8_t lines, uint8_t attr, uint8_t top, int left, uint8_t bottom,
                  int right) {
  int cols = BdaWord(bda::kColumns);
  // Without an EGA or VGA BIOS the row count byte is 0: 25 rows.
  int rows = DisplayRows();
  // Corners past the screen are clipped; a window that is empty after clipping is left untouched.
  if (right >= cols) right = cols - 1;
  if (bottom >= rows) bottom = static_cast<uint8_t>(rows - 1);
  if (top > bottom || left > right) return;
  int height = bottom - top + 1;
  // A count of 0, or one at least the window's height, blanks the whole window. For example, top
  // 5, bottom 9 and 7 lines gives 5 lines, and every row is blanked.
  if (lines == 0 || lines >= height) lines = static_cast<uint8_t>(height);
  uint16_t* cells = ActiveCells();
  // Colours that are all 0 stay so: only a pen ever set makes them move.
  uint64_t* colors = g_pc().true_color_inked ? TrueColorPlane(cells) : nullptr;
  uint16_t blank = static_cast<uint16_t>(attr << 8 | ' ');
  int width = right - left + 1;
  // Row r takes src_row's cells and colours when copy is set; otherwise it gets blanks in attr and
  // the current pen.
  auto move_row = [&](int r, int src_row, bool copy) {
    uint16_t* dst = cells + r * cols + left;
    if (copy)
      std::copy_n(cells + src_row * cols + left, width, dst);
    else
      FillCells(dst, static_cast<size_t>(width), blank);
    if (!colors) return;
    uint64_t* dst_colors = colors + r * cols + left;
    if (copy)
      std::copy_n(colors + src_row * cols + left, width, dst_colors);
    else
      std::fill_n(dst_colors, width, g_pc().true_color_pen);
  };
  // A window as wide as the screen is one contiguous block. With 25 rows, 1 line and 80 columns,
  // kept is 1920 cells, moved with memmove because source and destination overlap, and the last 80
  // cells are blanked.
  if (width == cols) {
    // Whole rows are one run of cells: the kept rows move in one go.
    const int kept = (height - lines) * cols;
    uint16_t* region = cells + top * cols;
    if (up) {
      std::memmove(region, region + lines * cols, static_cast<size_t>(kept) * sizeof(uint16_t));
      FillCells(region + kept, static_cast<size_t>(lines * cols), blank);
    } else {
      std::memmove(region + lines * cols, region, static_cast<size_t>(kept) * sizeof(uint16_t));
      FillCells(region, static_cast<size_t>(lines * cols), blank);
    }
    if (colors) {
      uint64_t* plane = colors + top * cols;
      if (up) {
        std::memmove(plane, plane + lines * cols, static_cast<size_t>(kept) * sizeof(uint64_t));
        std::fill_n(plane + kept, lines * cols, g_pc().true_color_pen);
      } else {
        std::memmove(plane + lines * cols, plane, static_cast<size_t>(kept) * sizeof(uint64_t));
        std::fill_n(plane, lines * cols, g_pc().true_color_pen);
      }
    }
    return;
  }
  // Scrolling up walks from the top and down walks from the bottom, so each source row is read
  // before it is overwritten; rows whose source lies outside the window are blanked.
  if (up) {
    for (int r = top; r <= bottom; ++r) move_row(r, r + lines, r + lines <= bottom);
  } else {
    for (int r = bottom; r >= top; --r) move_row(r, r - lines, r - lines >= top);
  }
}

}  // namespace

Host& ActiveHost() {
  // This reference has no null check, unlike CurrentHost.
  return *g_host();
}
Host* CurrentHost() {
  return g_host();
}
void SetHost(Host* host) {
  g_host() = host;
  // host_polls is worked out once here. A null host gives false, which is what lets PcPoll call
  // through g_host() without checking it.
  CurrentMachine().host_polls = host != nullptr && host->Polls();
}

void ResetPc(const PcConfig& config) {
  // Replaces the whole record: buffers, watches, ports, mouse handler and BIOS data area all start
  // from their defaults.
  g_pc() = Pc{};
  g_pc().config = config;
  g_pc().max_avail = config.max_avail;
  bool mono = IsMonoAdapter(config.adapter);
  // Equipment word: bits 4-5 = 11 for a monochrome initial video mode, 10 for 80-column colour.
  SetBdaWord(bda::kEquipment, static_cast<uint16_t>(mono ? 0x0030 : 0x0020));
  SetBdaWord(bda::kCrtcPort, mono ? port::kMonoCrtcIndex : port::kColorCrtcIndex);
  SetBdaByte(bda::kKbdFlags, kbdflag::kNumLock);
  uint8_t mode = config.start_mode;
  SetBdaByte(bda::kVideoMode, mode);
  SetBdaWord(bda::kColumns, config.cols);
  // Without an EGA BIOS the byte stays 0, which DisplayRows reads as 25 rows.
  SetBdaByte(bda::kLastRow, HasEgaBios(config.adapter) ? static_cast<uint8_t>(config.rows - 1) : 0);
  SetBdaWord(bda::kCharHeight, mono ? 14 : 16);
  SetBdaWord(bda::kCursorShape, mono ? 0x0B0C : 0x0607);
  g_pc().crtc[0x0A] = mono ? 0x0B : 0x06;
  g_pc().crtc[0x0B] = mono ? 0x0C : 0x07;
  SetBdaByte(bda::kModeControl, 0x29);  // 80-column text, video on, blink on
  uint16_t blank = static_cast<uint16_t>(config.start_attr << 8 | ' ');
  std::fill(g_pc().vram.begin(), g_pc().vram.end(), blank);
  // The plane exists only with config.true_color; otherwise TrueColorPlane returns nullptr
  // everywhere.
  if (config.true_color) g_pc().true_colors.assign(g_pc().vram.size(), 0);
  g_pc().mouse_col = 1;
  g_pc().mouse_row = 1;
}

uint16_t BdaWord(int offset) {
  // Little-endian: the low byte sits at offset. BdaByte masks with 0xFF, so offset+1 past FFh
  // wraps to 0.
  return static_cast<uint16_t>(BdaByte(offset) | BdaByte(offset + 1) << 8);
}
void SetBdaWord(int offset, uint16_t value) {
  SetBdaByte(offset, static_cast<uint8_t>(value & 0xFF));
  SetBdaByte(offset + 1, static_cast<uint8_t>(value >> 8));
}

// ---------------------------------------------------------------------------
// Ports

void PortOut(uint16_t number, uint8_t value) {
  switch (number) {
    case port::kTimer2:
      // Each write flips pit_low_next, so two writes make one divisor: 33h then 05h give 0533h.
      if (g_pc().pit_low_next)
        g_pc().pit_divisor2 = static_cast<uint16_t>((g_pc().pit_divisor2 & 0xFF00) | value);
      else
        g_pc().pit_divisor2 = static_cast<uint16_t>((g_pc().pit_divisor2 & 0x00FF) | value << 8);
      g_pc().pit_low_next = !g_pc().pit_low_next;
      UpdateTone();
      break;
    case port::kTimerMode:
      // Only commands whose top bits are 10 (channel 2) are kept, and they restart the byte order
      // at the low byte; commands for other channels are ignored.
      if ((value & 0xC0) == 0x80) {
        g_pc().pit_mode2 = value;
        g_pc().pit_low_next = true;
      }
      break;
    case port::kSpeaker:
      g_pc().port61 = value;
      UpdateTone();
      break;
    case port::kMonoCrtcIndex:
    case port::kColorCrtcIndex:
      // Masking to 5 bits keeps the index inside the 32 crtc registers.
      g_pc().crtc_index = value & 0x1F;
      break;
    case port::kMonoCrtcData:
    case port::kColorCrtcData:
      g_pc().crtc[g_pc().crtc_index] = value;
      break;
    case port::kMonoModeControl:
      // A mode-control write counts only on the adapter that owns the port; bit 5 sets blink,
      // subject to the lock.
      if (g_pc().config.adapter == Adapter::Mda || g_pc().config.adapter == Adapter::Hercules) {
        SetBlinkSwitch((value & 0x20) != 0);
        SetBdaByte(bda::kModeControl, value);
      }
      break;
    case port::kColorModeControl:
      if (g_pc().config.adapter == Adapter::Cga) {
        SetBlinkSwitch((value & 0x20) != 0);
        SetBdaByte(bda::kModeControl, value);
      }
      break;
    case port::kColorSelect:
      if (g_pc().config.adapter == Adapter::Cga) g_pc().border = value & 0x0F;
      break;
    default:
      break;
  }
}

uint8_t PortIn(uint16_t number) {
  switch (number) {
    case port::kSpeaker:
      return g_pc().port61;
    case port::kMonoCrtcData:
    case port::kColorCrtcData:
      return g_pc().crtc[g_pc().crtc_index];
    case port::kMonoStatus:
    case port::kColorStatus:  // bit 0 toggles between display and retrace
      // XOR with 09h flips bits 0 and 3 on every read (00h, 09h, 00h, ...), so a loop waiting for
      // either state of the status bit ends.
      g_pc().retrace_toggle ^= 0x09;
      return g_pc().retrace_toggle;
    default:
      return 0xFF;
  }
}

// ---------------------------------------------------------------------------
// Video memory

int DisplayCols() {
  // The BIOS column word is clamped to at least 1 and at most 255, or kMaxTextCols with any_width.
  return std::clamp<int>(BdaWord(bda::kColumns), 1, g_pc().config.any_width ? kMaxTextCols : 255);
}
int DisplayRows() {
  uint8_t last = BdaByte(bda::kLastRow);
  return last == 0 ? 25 : last + 1;
}
uint16_t DisplayCell(int col, int row) {
  // Row-major from the active segment's first cell, with DisplayCols as the stride.
  return ActiveCells()[row * DisplayCols() + col];
}
uint64_t DisplayTrueColor(int col, int row) {
  const uint64_t* colors = TrueColorPlane(ActiveCells());
  return colors ? colors[row * DisplayCols() + col] : 0;
}

// ---------------------------------------------------------------------------
// Video BIOS

uint8_t BiosGetMode() {
  return BdaByte(bda::kVideoMode);
}
uint8_t BiosGetColumns() {
  return static_cast<uint8_t>(BdaWord(bda::kColumns));
}

void BiosSetMode(uint8_t mode) {
  // Bit 7 is dropped before storing, and the screen is cleared below in every case.
  mode &= 0x7F;
  SetBdaByte(bda::kVideoMode, mode);
  SetBdaWord(bda::kColumns, mode <= 1 ? 40 : 80);
  if (HasEgaBios(g_pc().config.adapter)) SetBdaByte(bda::kLastRow, 24);
  SetBdaWord(bda::kCursorPos, 0);
  BiosSetCursorShape(mode == 7 ? 0x0B0C : 0x0607);
  // Clears 80 × 25 cells to 0720h (space, attribute 07h) and zeroes their colours, whatever the
  // column count.
  std::fill_n(ActiveCells(), 80 * 25, static_cast<uint16_t>(0x0720));
  if (uint64_t* colors = TrueColorPlane(ActiveCells())) std::fill_n(colors, 80 * 25, 0);
  g_pc().cursor_col_high = 0;
  SyncCrtcCursor();
  // A mode set turns blink back on unless the lock says otherwise.
  SetBlinkSwitch(true);
}

void BiosSetCursorShape(uint16_t cx) {
  // The high byte of cx is the start line and the low byte is the end line; the CRTC gets the same
  // pair in 0Ah/0Bh.
  SetBdaWord(bda::kCursorShape, cx);  // end line at 0060h, start line at 0061h
  g_pc().crtc[0x0A] = static_cast<uint8_t>(cx >> 8);
  g_pc().crtc[0x0B] = static_cast<uint8_t>(cx & 0xFF);
}

void BiosSetCursorPos(uint8_t row, uint8_t col) {
  SetBdaByte(bda::kCursorPos, col);
  g_pc().cursor_col_high = 0;
  SetBdaByte(bda::kCursorPos + 1, row);
  SyncCrtcCursor();
}

void BiosGetCursor(uint8_t* row, uint8_t* col, uint16_t* shape) {
  if (row) *row = BdaByte(bda::kCursorPos + 1);
  if (col) *col = BdaByte(bda::kCursorPos);
  if (shape) *shape = BdaWord(bda::kCursorShape);
}

void BiosScrollUp(uint8_t lines, uint8_t attr, uint8_t top, uint16_t left, uint8_t bottom,
                  uint16_t right) {
  ScrollRegion(true, lines, attr, top, left, bottom, right);
}
void BiosScrollDown(uint8_t lines, uint8_t attr, uint8_t top, uint16_t left, uint8_t bottom,
                    uint16_t right) {
  ScrollRegion(false, lines, attr, top, left, bottom, right);
}

uint16_t BiosReadCharAttr() {
  int cols = BdaWord(bda::kColumns);
  return ActiveCells()[BdaByte(bda::kCursorPos + 1) * cols + CursorColumn()];
}

void BiosWriteCharAttr(uint8_t ch, uint8_t attr, uint16_t count) {
  int cols = BdaWord(bda::kColumns);
  int start = BdaByte(bda::kCursorPos + 1) * cols + CursorColumn();
  // Writing stops at the last cell of the screen however large count is; the cursor does not move.
  int end = std::min<int>(start + count, DisplayRows() * cols);
  std::fill(ActiveCells() + start, ActiveCells() + end, static_cast<uint16_t>(attr << 8 | ch));
  if (uint64_t* colors = TrueColorPlane(ActiveCells()))
    std::fill(colors + start, colors + end, g_pc().true_color_pen);
}

void BiosSetBorder(uint8_t colour) {
  g_pc().border = colour & 0x0F;
  // The palette byte keeps its high nibble; only the border nibble changes.
  SetBdaByte(bda::kPalette, static_cast<uint8_t>((BdaByte(bda::kPalette) & 0xF0) | g_pc().border));
}

void BiosSetBlink(bool blink) {
  // Without an EGA BIOS the call does nothing: on MDA, Hercules and CGA only the mode-control
  // ports change blink.
  if (HasEgaBios(g_pc().config.adapter)) SetBlinkSwitch(blink);
}

void LockBlink(int8_t lock) {
  g_pc().blink_lock = lock;
  // Unlocking (-1) leaves blink_enabled as it is until the next switch.
  if (lock >= 0) g_pc().blink_enabled = lock != 0;
}

uint8_t BiosFontLastRow() {
  return HasEgaBios(g_pc().config.adapter) ? BdaByte(bda::kLastRow) : 0;
}

bool BiosDisplayCombination(uint8_t* active_code) {
  if (!HasVgaBios(g_pc().config.adapter)) return false;
  // The Adapter enum value is the display code itself.
  if (active_code) *active_code = static_cast<uint8_t>(g_pc().config.adapter);
  return true;
}

uint16_t BiosEgaInfo(uint16_t bx) {
  Adapter a = g_pc().config.adapter;
  // BX comes back unchanged, so the caller still sees its 0010h.
  if (!HasEgaBios(a)) return bx;
  // BH: 0 colour, 1 monochrome; BL: memory size (3 = 256 KiB).
  return static_cast<uint16_t>((IsMonoAdapter(a) ? 0x0100 : 0x0000) | 0x0003);
}

uint16_t BiosEquipment() {
  return BdaWord(bda::kEquipment);
}

void BiosBeep() {
  if (!g_host()) return;
  if (!g_host()->HasAudio()) {
    if (!Hushed()) g_host()->Bell();
    return;
  }
  // Programs the ports as a program would, for 0533h, then waits without waking on input, so a
  // watch cuts the beep short. Finally it clears port 61h bits 0 and 1 and keeps the other bits as
  // they were.
  uint8_t old61 = g_pc().port61;
  PortOut(port::kTimerMode, kTimer2SquareWave);
  PortOut(port::kTimer2, 0x33);  // 0533h: 896 Hz
  PortOut(port::kTimer2, 0x05);
  PortOut(port::kSpeaker, static_cast<uint8_t>(old61 | 3));
  PcWaitUntil(PcNowMs() + kBeepMs, false);
  PortOut(port::kSpeaker, static_cast<uint8_t>(old61 & ~3));
}

// ---------------------------------------------------------------------------
// Timer

uint32_t BiosTicks() {
  uint64_t ms = g_host() ? g_host()->MsSinceMidnight() : 0;
  // Milliseconds are scaled to ticks: noon, 43,200,000 ms, gives 786,520. The clamp keeps the
  // count below the midnight rollover, and the dword is stored low word first.
  uint32_t ticks = static_cast<uint32_t>(ms * kTicksPerDay / 86400000ULL);
  if (ticks >= kTicksPerDay) ticks = kTicksPerDay - 1;
  SetBdaWord(bda::kTicks, static_cast<uint16_t>(ticks & 0xFFFF));
  SetBdaWord(bda::kTicks + 2, static_cast<uint16_t>(ticks >> 16));
  return ticks;
}

// ---------------------------------------------------------------------------
// Keyboard

int KbdCount() {
  // The +16 keeps the difference non-negative: head 14 and tail 2 give 4 keys.
  return (g_pc().kbd_tail - g_pc().kbd_head + 16) % 16;
}

namespace {

bool KbdFull() {
  // One slot always stays empty so that full and empty differ, which leaves 15 usable.
  return (g_pc().kbd_tail + 1) % 16 == g_pc().kbd_head;
}

// Moves queued keys into the BIOS buffer while it has room.
void Refill() {
  while (g_pc().typeahead_count > 0 && !KbdFull()) {
    uint16_t key = g_pc().typeahead[g_pc().typeahead_head];
    g_pc().typeahead_head = static_cast<uint16_t>((g_pc().typeahead_head + 1) % kTypeAheadKeys);
    --g_pc().typeahead_count;
    KbdPush(static_cast<uint8_t>(key & 0xFF), static_cast<uint8_t>(key >> 8));
  }
}

// A key from the host, behind every key that waits already.
void TypeAhead(uint8_t ch, uint8_t scan_code) {
  Refill();
  // A key goes straight to the BIOS buffer only when none is queued, so keys keep their order.
  if (g_pc().typeahead_count == 0 && !KbdFull()) {
    KbdPush(ch, scan_code);
  } else if (g_pc().typeahead_count < kTypeAheadKeys) {
    size_t at = (g_pc().typeahead_head + g_pc().typeahead_count) % kTypeAheadKeys;
    g_pc().typeahead[at] = static_cast<uint16_t>(scan_code << 8 | ch);
    ++g_pc().typeahead_count;
  } else if (g_host()) {
    g_host()->Bell();
  }
}

}  // namespace

void KbdPush(uint8_t ch, uint8_t scan_code) {
  uint8_t next = static_cast<uint8_t>((g_pc().kbd_tail + 1) % 16);
  if (next == g_pc().kbd_head) return;  // buffer full: the BIOS drops the key
  g_pc().kbd[g_pc().kbd_tail] = static_cast<uint16_t>(scan_code << 8 | ch);
  g_pc().kbd_tail = next;
}

void KbdHostKey(uint8_t ch, uint8_t scan_code) {
  // The viewer's watch takes only the first key; after that esc_seen is set and later keys fall
  // through to TypeAhead. The Esc watch alone takes every Esc (27 with scan 01h).
  if (g_pc().esc_watch && g_pc().watch_any) {
    if (!g_pc().esc_seen) {
      g_pc().esc_seen = true;
      g_pc().watched_key = static_cast<uint16_t>(scan_code << 8 | ch);
      UpdateTone();  // hushed from now on
      return;
    }
  } else if (g_pc().esc_watch && ch == 27 && scan_code == scan::kEsc) {
    g_pc().esc_seen = true;
    return;
  }
  TypeAhead(ch, scan_code);
}

int KbdTypeAheadCount() {
  return g_pc().typeahead_count;
}

void KbdWatchEsc(bool on) {
  g_pc().esc_watch = on;
  g_pc().esc_seen = false;
  g_pc().watch_any = false;
  g_pc().watched_key = 0;
}

void KbdWatchKeys(bool on) {
  // KbdWatchEsc clears watch_any before it is set again, and UpdateTone then lets a held tone
  // sound again when the watch is turned off.
  KbdWatchEsc(on);
  g_pc().watch_any = on;
  UpdateTone();
}

bool KbdPeek(uint16_t* key) {
  // Polling first lets keys the host has just read count.
  PcPoll();
  Refill();
  if (g_pc().kbd_head == g_pc().kbd_tail) return false;
  if (key) *key = g_pc().kbd[g_pc().kbd_head];
  return true;
}

uint16_t KbdRead() {
  Refill();
  // Loops because waking for input need not leave a key in the BIOS buffer.
  while (g_pc().kbd_head == g_pc().kbd_tail) {
    PcPoll();
    if (g_pc().kbd_head != g_pc().kbd_tail) break;
    PcWaitUntil(kForever, true);
  }
  uint16_t key = g_pc().kbd[g_pc().kbd_head];
  g_pc().kbd_head = static_cast<uint8_t>((g_pc().kbd_head + 1) % 16);
  // Taking a key frees a slot, which the oldest queued key fills at once.
  Refill();
  return key;
}

uint8_t KbdShiftFlags() {
  return BdaByte(bda::kKbdFlags);
}

void KbdCtrlBreak() {
  if (g_pc().break_hook) g_pc().break_hook();
  // The 0000h key goes through TypeAhead, behind any keys already waiting.
  TypeAhead(0, 0);
}

void KbdCtrlC() {
  if (g_pc().ctrl_c_breaks)
    KbdCtrlBreak();
  else
    KbdHostKey(3, 0x2E);  // a typed key, which a watch of the drawing sees
}

void KbdFlush() {
  // Old entries stay in the arrays but cannot be reached once head equals tail and the count is 0.
  g_pc().kbd_head = g_pc().kbd_tail = 0;
  g_pc().typeahead_count = 0;
}

// ---------------------------------------------------------------------------
// Mouse

bool MousePresent() {
  return g_pc().config.mouse_present;
}
void MouseShow(bool shown) {
  g_pc().mouse_shown = shown;
}

void MouseSetHandler(uint16_t mask, MouseHandler handler) {
  g_pc().mouse_mask = mask;
  g_pc().mouse_handler = handler;
}

void MouseGetState(int* col, int* row, uint8_t* buttons) {
  if (col) *col = g_pc().mouse_col;
  if (row) *row = g_pc().mouse_row;
  if (buttons) *buttons = g_pc().mouse_buttons;
}

void MouseHostUpdate(int col, int row, uint8_t buttons) {
  if (!g_pc().config.mouse_present) return;
  // Clamping before the comparison means a pointer beyond the edge counts as being at the edge,
  // not as a move.
  col = std::clamp(col, 1, DisplayCols());
  row = std::clamp(row, 1, DisplayRows());
  uint16_t events = 0;
  if (col != g_pc().mouse_col || row != g_pc().mouse_row) events |= mouseev::kMove;
  // Pressed buttons are those held now that were not held before: held 1, now 3, gives 2, a right
  // press.
  uint8_t pressed = static_cast<uint8_t>(buttons & ~g_pc().mouse_buttons);
  uint8_t released = static_cast<uint8_t>(g_pc().mouse_buttons & ~buttons);
  if (pressed & mousebtn::kLeft) events |= mouseev::kLeftDown;
  if (released & mousebtn::kLeft) events |= mouseev::kLeftUp;
  if (pressed & mousebtn::kRight) events |= mouseev::kRightDown;
  if (released & mousebtn::kRight) events |= mouseev::kRightUp;
  if (pressed & mousebtn::kMiddle) events |= mouseev::kMiddleDown;
  if (released & mousebtn::kMiddle) events |= mouseev::kMiddleUp;
  g_pc().mouse_col = col;
  g_pc().mouse_row = row;
  g_pc().mouse_buttons = buttons;
  // The handler is called only when an event falls in its mask, and it gets the new state already
  // stored.
  uint16_t mine = events & g_pc().mouse_mask;
  if (mine && g_pc().mouse_handler) g_pc().mouse_handler(mine, buttons, col, row);
}

void MouseHostWheel(int notches) {
  if (!g_pc().config.mouse_present) return;
  // A counter that cannot overflow however long nobody reads it.
  g_pc().mouse_wheel = std::clamp(g_pc().mouse_wheel + notches, -127, 127);
}

int MouseReadWheel() {
  const int n = g_pc().mouse_wheel;
  g_pc().mouse_wheel = 0;
  return n;
}

// ---------------------------------------------------------------------------
// Host glue

void PcPoll() {
  // This relies on SetHost: host_polls is true only with a non-null host.
  if (CurrentMachine().host_polls) g_host()->Poll();
}
void PcWaitUntil(uint64_t deadline_ms, bool wake_on_input) {
  if (!g_host()) return;
  // A wait for a key is never cut: only delays end with the drawing.
  if (!wake_on_input && PcWaitCut()) return;
  g_host()->WaitUntil(deadline_ms, wake_on_input);
}
bool PcWaitCut() {
  // True for both watches once their key is taken, since KbdWatchKeys sets esc_watch too.
  return g_pc().esc_watch && g_pc().esc_seen;
}
uint64_t PcNowMs() {
  return g_host() ? g_host()->NowMs() : 0;
}
void PcSetTakeInput(bool take) {
  if (g_host()) g_host()->SetTakeInput(take);
}
bool PcHasAudio() {
  return g_host() && g_host()->HasAudio();
}
bool PcInputPending() {
  return g_host() && g_host()->InputPending();
}

}  // namespace pc
