// The emulated IBM PC that both programs run on: text video memory and the BIOS
// data area, the video, keyboard and equipment services of the BIOS, the I/O
// ports the programs program (speaker, timer channel 2, display controller,
// mode control), the timer tick count and the mouse driver.
//
// All of it is one plain record, `Pc`, in the current machine (pc/machine.h);
// ResetPc() powers it on afresh.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pc/machine.h"

namespace pc {

// ---------------------------------------------------------------------------
// Machine configuration

// Display adapter classes as the BIOS display-combination service reports them.
enum class Adapter : uint8_t {
  Mda = 1,  // monochrome display adapter
  Cga = 2,  // colour graphics adapter
  EgaColor = 4,
  EgaMono = 5,
  Pga = 6,
  VgaMono = 7,
  VgaColor = 8,
  McgaMono = 11,
  McgaColor = 12,
  Hercules = 0x80,  // not a BIOS code: a monochrome card without EGA BIOS
};

struct PcConfig {
  Adapter adapter = Adapter::VgaColor;
  uint8_t start_mode = 3;  // video mode found at power-on
  uint16_t cols = 80;
  uint8_t rows = 25;
  // A text screen of any width from 1 to kMaxTextCols, which no adapter had:
  // pictures drawn offscreen at their own width. Off: the adapter's widths.
  bool any_width = false;
  // Cells carry 24-bit colours beside their attributes (TrueColorPlane).
  bool true_color = false;
  // The attribute of the screen before the program starts (cell under the cursor).
  uint8_t start_attr = 0x07;
  bool mouse_present = true;
  // The largest free memory block in bytes, as DOS reports it.
  uint32_t max_avail = 512 * 1024;
};

// ---------------------------------------------------------------------------
// Memory

// The text video memory: segment B000h (monochrome) and B800h (colour) in one
// 64 KiB window, as 16-bit cells (character low, attribute high).
constexpr uint32_t kMonoSegment = 0xB000;
constexpr uint32_t kColorSegment = 0xB800;
constexpr int kVramCells = 0x8000;
// The widest text screen of a machine with any_width, and the cells its 25
// rows reach past the end of the 64 KiB window (kept after it).
constexpr int kMaxTextCols = 1000;
constexpr int kWideTailCells = kMaxTextCols * 25;

// A cell's 24-bit colours beside its attribute: foreground in the low half,
// background in the high half, each kTrueColorBit | 0xRRGGBB, or 0 where the
// attribute's colour stands.
constexpr uint32_t kTrueColorBit = 1u << 24;
constexpr uint64_t TrueColorCell(uint32_t fg, uint32_t bg) {
  return uint64_t{bg} << 32 | fg;
}

// BIOS data area offsets (segment 0040h).
namespace bda {
constexpr int kEquipment = 0x10;  // word
constexpr int kKbdFlags = 0x17;   // shift and toggle state
constexpr int kKbdFlags2 = 0x18;
constexpr int kVideoMode = 0x49;
constexpr int kColumns = 0x4A;      // word
constexpr int kPageSize = 0x4C;     // word
constexpr int kCursorPos = 0x50;    // page 0: column, then row (from 0)
constexpr int kCursorShape = 0x60;  // end line, then start line
constexpr int kCrtcPort = 0x63;     // word: 3B4h or 3D4h
constexpr int kModeControl = 0x65;  // last value written to 3B8h/3D8h
constexpr int kPalette = 0x66;      // CGA palette register (border colour)
constexpr int kTicks = 0x6C;        // dword
constexpr int kMidnight = 0x70;
constexpr int kLastRow = 0x84;     // rows - 1 (EGA/VGA BIOS)
constexpr int kCharHeight = 0x85;  // word
}  // namespace bda

// I/O ports.
namespace port {
constexpr uint16_t kTimer2 = 0x42;          // timer channel 2 count: low byte, then high byte
constexpr uint16_t kTimerMode = 0x43;       // timer mode/command
constexpr uint16_t kSpeaker = 0x61;         // bit 0 gates timer channel 2, bit 1 drives the speaker
constexpr uint16_t kMonoCrtcIndex = 0x3B4;  // display controller of the MDA and Hercules
constexpr uint16_t kMonoCrtcData = 0x3B5;
constexpr uint16_t kMonoModeControl = 0x3B8;  // bit 5 enables blink
constexpr uint16_t kMonoStatus = 0x3BA;
constexpr uint16_t kColorCrtcIndex = 0x3D4;  // display controller of the CGA and later
constexpr uint16_t kColorCrtcData = 0x3D5;
constexpr uint16_t kColorModeControl = 0x3D8;  // CGA; bit 5 enables blink
constexpr uint16_t kColorSelect = 0x3D9;       // CGA; low nibble: the border colour
constexpr uint16_t kColorStatus = 0x3DA;       // bit 0: horizontal retrace
// The status port is this far above the controller's index port (the port
// named at 0040:0063).
constexpr uint16_t kStatusFromCrtc = 6;
}  // namespace port

// Timer channel 2 set up as the speaker's tone: low byte then high byte of the
// count, square wave.
constexpr uint8_t kTimer2SquareWave = 0xB6;
// The timer's input clock in Hz: 1.193182 MHz, the NTSC colour-burst frequency
// divided by 3 (1193181 as the programs count it).
constexpr uint32_t kTimerClockHz = 1193181;

// Keyboard scan codes used throughout.
namespace scan {
constexpr uint8_t kEsc = 0x01, kBackspace = 0x0E, kTab = 0x0F, kEnter = 0x1C, kSpace = 0x39;
constexpr uint8_t kF1 = 0x3B, kF2 = 0x3C, kF3 = 0x3D, kF4 = 0x3E, kF5 = 0x3F, kF6 = 0x40,
                  kF7 = 0x41, kF8 = 0x42, kF9 = 0x43, kF10 = 0x44, kF11 = 0x85, kF12 = 0x86;
constexpr uint8_t kHome = 0x47, kUp = 0x48, kPgUp = 0x49, kLeft = 0x4B, kRight = 0x4D, kEnd = 0x4F,
                  kDown = 0x50, kPgDn = 0x51, kIns = 0x52, kDel = 0x53;
}  // namespace scan

// Shift and toggle bits of BIOS byte 0040:0017.
namespace kbdflag {
constexpr uint8_t kRightShift = 0x01, kLeftShift = 0x02, kCtrl = 0x04, kAlt = 0x08,
                  kScrollLock = 0x10, kNumLock = 0x20, kCapsLock = 0x40, kInsert = 0x80;
}

// Mouse driver event-mask bits (interrupt 33h, function 0Ch).
namespace mouseev {
constexpr uint16_t kMove = 0x01, kLeftDown = 0x02, kLeftUp = 0x04, kRightDown = 0x08,
                   kRightUp = 0x10, kMiddleDown = 0x20, kMiddleUp = 0x40;
}
namespace mousebtn {
constexpr uint8_t kLeft = 1, kRight = 2, kMiddle = 4;
}

// The driver calls the installed handler with the events that happened (only
// those in its mask), the buttons held, and the pointer's cell (from 1).
using MouseHandler = void (*)(uint16_t events, uint8_t buttons, int col, int row);

// Keys the host keeps beyond the BIOS buffer before it drops them with the bell.
constexpr uint16_t kTypeAheadKeys = 4096;

struct Pc {
  PcConfig config;

  std::array<uint16_t, kVramCells + kWideTailCells> vram{};
  std::array<uint8_t, 256> bda{};
  // The cursor column's high byte, on screens wider than 256 columns (the
  // BIOS data area keeps the low byte).
  uint8_t cursor_col_high = 0;
  // With config.true_color: each vram cell's 24-bit colours (TrueColorCell),
  // and those the cells written from now on take.
  std::vector<uint64_t> true_colors;
  uint64_t true_color_pen = 0;
  // Whether the pen was ever other than 0 since power-on: until then every
  // cell's 24-bit colours are 0, and moving or filling them changes nothing.
  bool true_color_inked = false;

  // Display controller (6845 / CRTC) registers; 0Ah/0Bh cursor shape,
  // 0Eh/0Fh cursor location.
  std::array<uint8_t, 32> crtc{};
  uint8_t crtc_index = 0;
  uint8_t retrace_toggle = 0;
  // Attribute bit 7: blink (true) or bright background (false).
  bool blink_enabled = true;
  // The user's fixed choice for attribute bit 7, as a display setting that
  // outlasts every mode set, BIOS toggle and mode-control write: -1 none
  // (the programs decide), 0 bright background, 1 blink.
  int8_t blink_lock = -1;
  uint8_t border = 0;

  // Timer channel 2 and the speaker gate (port 61h).
  uint8_t port61 = 0;
  uint8_t pit_mode2 = 0;
  uint16_t pit_divisor2 = 0;
  bool pit_low_next = true;
  uint32_t tone_hz = 0;  // what the host is sounding now

  // BIOS keyboard buffer: (scan << 8 | char), 16 slots, 15 usable.
  std::array<uint16_t, 16> kbd{};
  uint8_t kbd_head = 0, kbd_tail = 0;
  // Ctrl-C from the terminal is Ctrl-Break while this is on (the console's
  // break checking), else the key with code 3.
  bool ctrl_c_breaks = true;
  // Interrupt 1Bh: called on Ctrl-Break.
  void (*break_hook)() = nullptr;

  // Keys the host read that the BIOS buffer could not take yet (a paste, a
  // burst of typing), oldest first, a ring of kTypeAheadKeys; handed on as
  // the buffer empties. Not the BIOS's: its 15 keys are all a DOS program
  // ever sees waiting.
  std::array<uint16_t, kTypeAheadKeys> typeahead{};
  uint16_t typeahead_head = 0, typeahead_count = 0;
  // While a screen file draws (KbdWatchEsc): an Esc from the host is taken
  // here instead of into the buffer, and every timed wait ends at once.
  bool esc_watch = false;
  bool esc_seen = false;
  // The viewer's watch (KbdWatchKeys): any key, not only Esc, is taken, the
  // first one kept here, and the speaker stays silent once it is.
  bool watch_any = false;
  uint16_t watched_key = 0;  // scan << 8 | char

  // Mouse driver.
  bool mouse_shown = false;
  int mouse_col = 1, mouse_row = 1;
  uint8_t mouse_buttons = 0;
  uint16_t mouse_mask = 0;
  MouseHandler mouse_handler = nullptr;
  // Wheel notches since the last read (positive: turned towards the user).
  int mouse_wheel = 0;

  uint32_t max_avail = 512 * 1024;
};

// The PC of the current machine.
inline Pc& g_pc() {
  return Record<Pc>();
}

// Power on: a clean machine in its start mode with a blank screen in the
// configured attribute. Does not change the host.
void ResetPc(const PcConfig& config = {});

// ---------------------------------------------------------------------------
// BIOS data area access
inline uint8_t BdaByte(int offset) {
  return g_pc().bda[static_cast<std::size_t>(offset & 0xFF)];
}
uint16_t BdaWord(int offset);
inline void SetBdaByte(int offset, uint8_t value) {
  g_pc().bda[static_cast<std::size_t>(offset & 0xFF)] = value;
}
void SetBdaWord(int offset, uint16_t value);

// ---------------------------------------------------------------------------
// I/O ports
void PortOut(uint16_t number, uint8_t value);  // numbers in pc::port
uint8_t PortIn(uint16_t number);

// The display controller's register `reg` := value, as the pair of writes to
// its index and data ports (the port named at 0040:0063) leaves it; the hot
// path of direct video uses it for the cursor location.
inline void CrtcWrite(uint8_t reg, uint8_t value) {
  Pc& p = g_pc();
  p.crtc_index = reg & 0x1F;
  p.crtc[p.crtc_index] = value;
}

// ---------------------------------------------------------------------------
// Video memory, by far address (segment, offset in bytes)
inline uint16_t* VideoPtr(uint16_t segment, uint16_t offset) {
  uint32_t linear = (static_cast<uint32_t>(segment) << 4) + offset - (kMonoSegment << 4);
  return g_pc().vram.data() + ((linear / 2) % kVramCells);
}
// The segment the current mode displays: B000h for mode 7, else B800h.
inline uint16_t ActiveVideoSegment() {
  return BdaByte(bda::kVideoMode) == 7 ? kMonoSegment : kColorSegment;
}
// The cell the display shows at (col, row) from 0, for hosts and tests.
uint16_t DisplayCell(int col, int row);
// Its 24-bit colours (TrueColorCell; 0 without config.true_color).
uint64_t DisplayTrueColor(int col, int row);
// The pen for the cells written from now on (Pc::true_color_pen).
inline void SetTrueColorPen(uint64_t colors) {
  g_pc().true_color_pen = colors;
  if (colors != 0) g_pc().true_color_inked = true;
}
// The true colours of a video memory cell, or nullptr without them.
inline uint64_t* TrueColorPlane(const uint16_t* cell) {
  if (g_pc().true_colors.empty()) return nullptr;
  return g_pc().true_colors.data() + (cell - g_pc().vram.data());
}
// Page 0's cursor column, from 0, with the high byte of wide screens.
inline int CursorColumn() {
  return BdaByte(bda::kCursorPos) | g_pc().cursor_col_high << 8;
}
int DisplayCols();
int DisplayRows();

// ---------------------------------------------------------------------------
// Video BIOS (interrupt 10h)
uint8_t BiosGetMode();                                            // 0Fh: AL (mode)
uint8_t BiosGetColumns();                                         // 0Fh: AH
void BiosSetMode(uint8_t mode);                                   // 00h
void BiosSetCursorShape(uint16_t cx);                             // 01h
void BiosSetCursorPos(uint8_t row, uint8_t col);                  // 02h (page 0)
void BiosGetCursor(uint8_t* row, uint8_t* col, uint16_t* shape);  // 03h (page 0)
// Columns are words for the screens of any_width (a byte on every adapter).
void BiosScrollUp(uint8_t lines, uint8_t attr, uint8_t top, uint16_t left, uint8_t bottom,
                  uint16_t right);  // 06h, corners from 0
void BiosScrollDown(uint8_t lines, uint8_t attr, uint8_t top, uint16_t left, uint8_t bottom,
                    uint16_t right);                               // 07h
uint16_t BiosReadCharAttr();                                       // 08h: AH attr, AL char
void BiosWriteCharAttr(uint8_t ch, uint8_t attr, uint16_t count);  // 09h
void BiosSetBorder(uint8_t colour);                                // 0Bh, BH = 0
void BiosSetBlink(bool blink);                                     // 1003h
// Fixes attribute bit 7 to blink (1) or bright background (0) from now on,
// whatever the programs set; -1 gives the choice back to them.
void LockBlink(int8_t lock);
// 1130h: DL = last row number; 0 when there is no EGA/VGA BIOS.
uint8_t BiosFontLastRow();
// 1A00h: true (AL = 1Ah) with the active display code, or false without VGA BIOS.
bool BiosDisplayCombination(uint8_t* active_code);
// 12h, BL = 10h: returns BX; unchanged (0010h) without an EGA.
uint16_t BiosEgaInfo(uint16_t bx);
// Interrupt 11h.
uint16_t BiosEquipment();

// The BIOS beep: divisor 533h (about 896 Hz) for about a quarter second.
constexpr uint32_t kBeepMs = 250;
// The BIOS beep (teletype BEL): 896 Hz through the speaker for kBeepMs; the
// host's bell, at once, where the host has no audio.
void BiosBeep();

// ---------------------------------------------------------------------------
// Timer
// The BIOS tick count at 0040:006C: ticks since midnight, 1,573,040 a day.
uint32_t BiosTicks();
constexpr uint32_t kTicksPerDay = 1573040;  // 0x1800B0, the BIOS midnight rollover

// ---------------------------------------------------------------------------
// Keyboard BIOS (interrupt 16h)
// 00h: waits (sleeping in the host) for a key; returns scan << 8 | char.
uint16_t KbdRead();
// 01h: the next key without taking it, or false when the buffer is empty.
bool KbdPeek(uint16_t* key);
// 02h: shift flags.
uint8_t KbdShiftFlags();
// A key into the BIOS buffer, dropped when the buffer is full, as the BIOS does.
void KbdPush(uint8_t ch, uint8_t scan_code);
// From the host: a typed key. It goes into the BIOS buffer, or, when the buffer
// is full or keys wait before it, to the end of the type-ahead queue (past
// kTypeAheadKeys it is dropped with the host's bell). While KbdWatchEsc is on,
// an Esc is taken by the watch instead.
void KbdHostKey(uint8_t ch, uint8_t scan_code);
// From the host: Ctrl-Break (interrupt 1Bh at once, then a 0000h key in turn).
void KbdCtrlBreak();
// From the host: Ctrl-C, which is Ctrl-Break or key 3 as ctrl_c_breaks says.
void KbdCtrlC();
// Empties the BIOS buffer and the type-ahead queue.
void KbdFlush();
// Keys in the BIOS buffer (the type-ahead queue not counted).
int KbdCount();
// Keys waiting in the type-ahead queue.
int KbdTypeAheadCount();
// Leaving a drawing with Esc. On: an Esc typed from now on is consumed, not
// put in the buffer (keys typed before or after it stay, in order), and makes
// KbdEscSeen true and every timed wait (PcWaitUntil without wake_on_input)
// end at once, so that a beep, music or a draw delay in progress is cut
// short. Off: as before. Either way KbdEscSeen starts false. The program's end
// turns the watch off.
void KbdWatchEsc(bool on);
// Inline: a drawing asks after every byte.
inline bool KbdEscSeen() {
  return g_pc().esc_seen;
}
// The viewer's drawing, left with any key. On: the first key typed from now
// on (any key, Esc included) is taken by the watch instead of the buffer;
// from then on every timed wait ends at once and the speaker and the bell
// stay silent, so that what is left of the drawing, music and beeps included,
// comes at once. Keys after that one go to the buffer as usual. Off: as
// before. Either way no key is taken yet; KbdWatchEsc turns this off too.
void KbdWatchKeys(bool on);
// The key the watch took (scan << 8 | char), if it took one.
inline bool KbdWatchedKey(uint16_t* key) {
  if (!g_pc().watch_any || !g_pc().esc_seen) return false;
  if (key) *key = g_pc().watched_key;
  return true;
}

// ---------------------------------------------------------------------------
// Mouse driver (interrupt 33h)
bool MousePresent();
void MouseShow(bool shown);
void MouseSetHandler(uint16_t mask, MouseHandler handler);
// 03h: the pointer's cell (from 1) and the buttons held.
void MouseGetState(int* col, int* row, uint8_t* buttons);
// From the host: pointer at (col, row) from 1 with these buttons held. The
// driver works out presses, releases and moves and calls the handler.
void MouseHostUpdate(int col, int row, uint8_t buttons);
// From the host: the wheel turned by this many notches (positive: towards the user).
void MouseHostWheel(int notches);
// The wheel's notches since the last call, as the wheel extension of later
// drivers counts them; the count starts again from 0.
int MouseReadWheel();

// ---------------------------------------------------------------------------
// Host glue
// Take pending input, maybe draw a frame. Cheap.
void PcPoll();
// Sleep until the deadline (host milliseconds) or, with wake_on_input, input.
void PcWaitUntil(uint64_t deadline_ms, bool wake_on_input);
// For hosts, while they sleep: whether the wait should end now (an Esc taken
// by the watch: see KbdWatchEsc).
bool PcWaitCut();
uint64_t PcNowMs();
// Leave typed input at the host (see Host::SetTakeInput) or take it again.
void PcSetTakeInput(bool take);
bool PcInputPending();
// Whether the host sounds the speaker (else BiosBeep rings its bell).
bool PcHasAudio();

}  // namespace pc
