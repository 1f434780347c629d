// The screen kit the programs are built on: key and mouse events with mouse
// regions, upper-casing, the fatal report, the colour settings and their
// stack, text output at a position, framed boxes, the window stack, the
// cursor, and string helpers. Input fields live in toolkit/fields.h.
//
// Positions are 1-based and count in the console window unless a comment says
// "screen". Colours are PC colours: foreground 0-15 (with 80h for blink where
// noted), background 0-7.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/machine.h"

namespace toolkit {

// ---------------------------------------------------------------------------
// Events

// The 10-byte event record WaitEvent fills.
struct EventRec {
  uint8_t Shift = 0;  // keyboard shift state
  uint8_t Kind = 0;   // kKeyEvent or kMouseEvent
  uint8_t B2 = 0;     // key: scan code of an extended key, else 0; mouse: column
  uint8_t B3 = 0;     // key: character; mouse: row
  uint8_t B4 = 0, B5 = 0;
  uint8_t Bits = 0;                // mouse: the driver's event bits
  uint8_t CodeLo = 0, CodeHi = 0;  // mouse: code of the region that reported it
  uint8_t B9 = 0;

  uint16_t Code() const { return static_cast<uint16_t>(CodeLo | CodeHi << 8); }
  uint8_t ScanCode() const { return B2; }
  uint8_t Char() const { return B3; }
  uint8_t Col() const { return B2; }
  uint8_t Row() const { return B3; }
};
static_assert(sizeof(EventRec) == 10);

constexpr uint8_t kKeyEvent = 1;
constexpr uint8_t kMouseEvent = 2;

// Region code the menus and boxes use for "right button on me".
constexpr uint16_t kBoxRegionCode = 0x8001;

// Waits (sleeping in the host) for the next key or mouse event.
void WaitEvent(EventRec& rec);
// True when a key or a mouse event is waiting.
bool EventReady();
// Reads one key: the character, or 0 followed by the scan code at the next call.
uint8_t WaitKey();
// Sleeps until the BIOS tick count moves on or a key or mouse event arrives.
void WaitTickOrEvent();

// What an event asks for, kept apart from what is done about it: an input
// loop decodes each event to an intent of its own through a bindings table,
// then acts on the intent.
//
// A key binding: a character (scan 0) or an extended key (ch 0, its scan code).
template <typename Intent>
struct KeyBinding {
  uint8_t ch = 0, scan = 0;
  Intent intent{};
};
// A mouse binding: events (driver mask bits) of the regions with codes lo..hi.
template <typename Intent>
struct MouseBinding {
  uint16_t lo = 0, hi = 0;
  uint16_t events = 0;
  Intent intent{};
};

// The intent of the first binding of the key (ch, or 0 and scan), or
// `otherwise` when none binds it.
template <typename Intent, size_t N>
Intent KeyIntent(uint8_t ch, uint8_t scan, const KeyBinding<Intent> (&table)[N], Intent otherwise) {
  for (const KeyBinding<Intent>& b : table)
    if (ch != 0 ? b.ch == ch : (b.ch == 0 && b.scan == scan)) return b.intent;
  return otherwise;
}

// The intent of the first binding that matches the event: a key event by the
// key table, a mouse event by its region's code and the event bits.
template <typename Intent, size_t K, size_t M>
Intent EventIntent(const EventRec& ev, const KeyBinding<Intent> (&keys)[K],
                   const MouseBinding<Intent> (&mouse)[M], Intent otherwise) {
  if (ev.Kind == kKeyEvent) return KeyIntent(ev.Char(), ev.ScanCode(), keys, otherwise);
  if (ev.Kind != kMouseEvent) return otherwise;
  for (const MouseBinding<Intent>& b : mouse)
    if (ev.Code() >= b.lo && ev.Code() <= b.hi && (ev.Bits & b.events) != 0) return b.intent;
  return otherwise;
}

// A screen rectangle (1-based screen columns and rows) that reports the
// events in `events` (mouse driver mask bits) under `code`.
void AddMouseRegion(int x1, int y1, int x2, int y2, uint16_t code, uint16_t events);
void MouseRegionsOn();
void MouseRegionsOff();
// Where the pointer is (screen column and row) and which buttons are held now.
struct MouseNow {
  int col = 1, row = 1;
  uint8_t buttons = 0;
  bool LeftHeld() const;
};
MouseNow ReadMouse();
// Throws away the mouse events waiting for WaitEvent.
void DropMouseEvents();
// Save the region list and the delivery state, stop delivery, start an empty list.
void PushMouse();
// Restore the list saved last and its delivery state.
void PopMouse();

// a-z and the code-page-437 letters ü é ä å ç æ ö ñ to upper case.
uint8_t UpCaseChar(uint8_t c);

// The fatal report: beep, "Program halted.", "Error # N (text)", the detail
// line, a row of 80 '-', then the program ends with N as exit code.
[[noreturn]] void FatalError(int number, std::string_view detail);
constexpr int kErrNoMemory = 217;       // "Insufficient memory"
constexpr int kErrBadPointer = 218;     // "Invalid pointer specified"
constexpr int kErrNoMenuChoices = 254;  // used by the menus

// The kit's heap: the window, colour and mouse stacks and list entries take
// from it; false when it is exhausted. Tests shrink KitState::HeapFree.
bool KitAlloc(uint32_t bytes);
void KitFree(uint32_t bytes);

// A share of the kit's heap that gives back everything it holds when it goes
// (or is cleared), so a caller never frees by hand. It gives back only to the
// machine it took from: a share that goes with its machine (a record of it,
// destroyed while another machine is current) gives nothing to another one.
class KitHeapShare {
 public:
  KitHeapShare() = default;
  ~KitHeapShare() { Clear(); }
  KitHeapShare(const KitHeapShare&) = delete;
  KitHeapShare& operator=(const KitHeapShare&) = delete;
  KitHeapShare(KitHeapShare&& other) noexcept : bytes_(other.bytes_), machine_(other.machine_) {
    other.bytes_ = 0;
  }
  KitHeapShare& operator=(KitHeapShare&& other) noexcept;

  // Takes bytes more; false, taking nothing, when the heap is exhausted.
  bool Grow(uint32_t bytes);
  // Gives back bytes (at most what the share holds).
  void Shrink(uint32_t bytes);
  void Clear() { Shrink(bytes_); }
  uint32_t Bytes() const { return bytes_; }

 private:
  uint32_t bytes_ = 0;
  pc::Machine* machine_ = nullptr;  // the machine whose heap the bytes came from
};

// ---------------------------------------------------------------------------
// Colours and drawing

// Attribute byte of a colour pair: background (0-7) in bits 4-6, foreground
// low; a foreground with 80h blinks.
inline uint8_t MakeAttr(int fg, int bg) {
  return static_cast<uint8_t>(((bg & 0x07) << 4) | (fg & 0x8F));
}

void SetColors(uint8_t say_fg, uint8_t say_bg, uint8_t get_fg, uint8_t get_bg);
// Foregrounds come back with 80h when they blink.
void GetColors(uint8_t& say_fg, uint8_t& say_bg, uint8_t& get_fg, uint8_t& get_bg);
// The highlight colour, the third colour of the colour sets.
void SetHiColors(uint8_t fg, uint8_t bg);
void GetHiColors(uint8_t& fg, uint8_t& bg);
// Save and restore say, get, highlight and current colours.
void PushColors();
void PopColors();

// Text from (col, row) in the say colour; the cursor ends after it.
void Say(int col, int row, std::string_view text);
// Give `count` cells from (col, row) the attribute fg on bg, keeping their characters.
void PaintCells(int col, int row, int count, uint8_t fg, uint8_t bg);
// Clear the inside, draw the frame by the style byte, centre the title on the
// top line. Colours: the current (say) colour.
void Box(int x1, int y1, int x2, int y2, uint8_t style, std::string_view title);
// Save the cells of a rectangle on the window stack / put back the one saved last.
void PushWindow(int x1, int y1, int x2, int y2);
void PopWindow();
int WindowDepth();

void CursorOff();
void CursorOn();
bool CursorIsOn();
// Screen rows: the BIOS last-row byte plus one when it is above 24, else 25.
int ScreenRows();
uint8_t VideoMode();
// A colour display (CGA, EGA, VGA or MCGA with a colour monitor) as the
// console's display detection found it.
bool ColorDisplay();

// ---------------------------------------------------------------------------
// Strings (Pascal-style: at most 255 characters)
std::string UpperStr(std::string_view s);
std::string LowerStr(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);
std::string Spaces(int n);
// Skips blanks, '+', thousands marks and '$'; stops at the first other
// non-digit; clamps to 16 bits (-32768..32767).
int StrToInt(std::string_view s);
int CountStr(std::string_view sub, std::string_view s);
// 1-based position of the n-th occurrence of sub (from the end when n < 0); 0 if none.
int PosNth(int n, std::string_view sub, std::string_view s);
// Exactly `width` characters: text padded with blanks when it fits, else its
// end behind "..." (a path keeps its last, most telling parts).
std::string FitLeft(std::string_view text, size_t width);
// Keep the first `max` characters.
inline std::string Cut(std::string_view s, size_t max) {
  return std::string(s.substr(0, max));
}

// ---------------------------------------------------------------------------
// State

struct MouseRegion {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  uint16_t code = 0;
  uint16_t events = 0;
};

struct ColorSet {
  uint8_t say = 0x07, get = 0x70, hi = 0x0F, cur = 0x07;
};

struct SavedWindow {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // screen, clipped
  std::vector<uint16_t> cells;
};

constexpr uint32_t kKitHeapBytes = 48u * 1024 * 1024;

struct KitState {
  ColorSet colors;
  std::vector<ColorSet> color_stack;
  std::vector<SavedWindow> windows;
  std::vector<MouseRegion> regions;
  bool regions_on = false;
  struct SavedRegions {
    std::vector<MouseRegion> regions;
    bool on = false;
  };
  std::vector<SavedRegions> region_stack;
  // Mouse events waiting for WaitEvent, already matched to a region.
  std::vector<EventRec> mouse_queue;
  bool cursor_on = true;
  uint16_t cursor_shape = 0x0607;  // shape before CursorOff
  // Sized for a Linux host: the lists of a directory of a million entries
  // (32 bytes an entry, 4 a mark) beside the window, colour and mouse stacks.
  uint32_t HeapFree = kKitHeapBytes;
};

// The screen kit of the current machine.
inline KitState& Kit() {
  return pc::Record<KitState>();
}

// Start-up of the kit: installs the mouse handler.
void InitToolkit();

}  // namespace toolkit
