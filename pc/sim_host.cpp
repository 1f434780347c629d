/*
 * Runs the PC against a script instead of a user, with a virtual clock in place of real time.
 * Scripted events wait in two queues: idle_, handed over one at a time only by a wait that wakes
 * on input, and timed_, kept sorted by time and delivered whenever the clock reaches them and
 * input is taken. WaitUntil and Advance are the only places the clock moves, and both deliver what
 * falls due. The screen readers decode the PC's display and CRTC cursor registers, taking 1-based
 * positions.
 */
#include "pc/sim_host.h"

#include <algorithm>
#include <cstring>

namespace pc {

namespace {
constexpr uint64_t kMsPerDay = 86400000ULL;
}

// Example: 'w' is at index 1 of "qwertyuiop[]", giving 0x10 + 1 = 0x11.
uint8_t ScanCodeOf(uint8_t ch) {
  // US keyboard scan codes of the printable keys, by character.
  static const char* const kRows[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`",
                                      "\\zxcvbnm,./"};
  static const uint8_t kFirst[] = {0x02, 0x10, 0x1E, 0x2B};
  static const char* const kShifted[] = {"!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~",
                                         "|ZXCVBNM<>?"};
  switch (ch) {
    case 27:
      return scan::kEsc;
    case 8:
      return scan::kBackspace;
    case 9:
      return scan::kTab;
    case 13:
      return scan::kEnter;
    case ' ':
      return scan::kSpace;
    default:
      break;
  }
  // Control characters take their letter's key: Ctrl-W (23) gives 'w', so 0x11.
  if (ch >= 1 && ch <= 26) return ScanCodeOf(static_cast<uint8_t>('a' + ch - 1));
  for (int r = 0; r < 4; ++r) {
    for (const char* const* set : {kRows, kShifted}) {
      const char* p = std::strchr(set[r], ch);
      // The ch test keeps strchr from matching the string's terminator when ch is 0.
      if (ch && p) return static_cast<uint8_t>(kFirst[r] + (p - set[r]));
    }
  }
  return 0;
}

SimHost::SimHost(const PcConfig& config) {
  ResetPc(config);
  previous_ = nullptr;
  SetHost(this);
}

SimHost::~SimHost() {
  SetHost(previous_);
}

uint32_t SimHost::MsSinceMidnight() {
  // Example: with the noon start of 43,200,000 and now_ms_ at 50,000,000, the sum 93,200,000 wraps
  // to 6,800,000.
  return static_cast<uint32_t>((day_start_ms_ + now_ms_) % kMsPerDay);
}

void SimHost::SetTimeOfDay(uint32_t ms_since_midnight) {
  // Picks the start so that start plus now_ms_ wraps to the requested time: with now_ms_ at 1,000
  // and a target of 5,000, the start is 4,000.
  day_start_ms_ =
      static_cast<uint32_t>((ms_since_midnight + kMsPerDay - now_ms_ % kMsPerDay) % kMsPerDay);
}

void SimHost::Deliver(const Event& e) {
  switch (e.kind) {
    case Kind::Key:
      KbdHostKey(e.ch, e.scan);
      break;
    case Kind::CtrlBreak:
      KbdCtrlBreak();
      break;
    case Kind::CtrlC:
      KbdCtrlC();
      break;
    case Kind::Mouse:
      MouseHostUpdate(e.col, e.row, e.buttons);
      break;
    case Kind::Wheel:
      MouseHostWheel(e.wheel);
      break;
  }
}

void SimHost::DeliverTimed() {
  if (!take_input_) return;
  // Delivers every due event, in time order, before returning.
  while (!timed_.empty() && timed_.front().at_ms <= now_ms_) {
    Event e = timed_.front();
    timed_.pop_front();
    Deliver(e);
  }
}

void SimHost::Poll() {
  DeliverTimed();
}

bool SimHost::InputPending() {
  return !idle_.empty() || (!timed_.empty() && timed_.front().at_ms <= now_ms_);
}

// A wait that wakes on input while input is not taken only moves the clock to the next timed event
// and leaves it queued; one that takes input hands over a single idle event or the next timed
// event before the deadline. Either throws SimStarved only for a kForever wait with nothing to
// come; otherwise the clock runs on to the deadline.
void SimHost::WaitUntil(uint64_t deadline_ms, bool wake_on_input) {
  DeliverTimed();
  if (wake_on_input && !take_input_) {
    if (InputPending()) return;
    if (!timed_.empty() && timed_.front().at_ms < deadline_ms) {
      slept_ms_ += timed_.front().at_ms - now_ms_;
      now_ms_ = timed_.front().at_ms;
      return;
    }
    if (deadline_ms == kForever) throw SimStarved();
  }
  if (wake_on_input && take_input_) {
    if (!idle_.empty()) {
      Event e = idle_.front();
      idle_.pop_front();
      Deliver(e);
      return;
    }
    if (!timed_.empty() && timed_.front().at_ms < deadline_ms) {
      slept_ms_ += timed_.front().at_ms - now_ms_;
      now_ms_ = timed_.front().at_ms;
      DeliverTimed();
      return;
    }
    if (deadline_ms == kForever) throw SimStarved();
  }
  // While Esc may cut the wait short, the clock stops at the Esc's time.
  while (!wake_on_input && g_pc().esc_watch && take_input_ && !timed_.empty() &&
         timed_.front().at_ms <= deadline_ms) {
    if (timed_.front().at_ms > now_ms_) {
      slept_ms_ += timed_.front().at_ms - now_ms_;
      now_ms_ = timed_.front().at_ms;
    }
    DeliverTimed();
    if (PcWaitCut()) return;
  }
  if (deadline_ms > now_ms_) {
    slept_ms_ += deadline_ms - now_ms_;
    now_ms_ = deadline_ms;
  }
  DeliverTimed();
}

void SimHost::SetTone(uint32_t hz) {
  tones_.push_back({now_ms_, hz});
}

void SimHost::Exit(int code) {
  throw SimExit{code};
}

void SimHost::Keys(std::string_view text) {
  for (char c : text) Key(static_cast<uint8_t>(c), ScanCodeOf(static_cast<uint8_t>(c)));
}
void SimHost::Key(uint8_t ch, uint8_t scan_code) {
  idle_.push_back({0, Kind::Key, ch, scan_code});
}
void SimHost::Ext(uint8_t scan_code) {
  Key(0, scan_code);
}
void SimHost::CtrlBreak() {
  idle_.push_back({0, Kind::CtrlBreak});
}
void SimHost::CtrlC() {
  idle_.push_back({0, Kind::CtrlC});
}
void SimHost::MouseTo(int col, int row, uint8_t buttons) {
  Event e;
  e.kind = Kind::Mouse;
  e.col = col;
  e.row = row;
  e.buttons = buttons;
  idle_.push_back(e);
}
void SimHost::Wheel(int notches) {
  Event e;
  e.kind = Kind::Wheel;
  e.wheel = notches;
  idle_.push_back(e);
}
// Two idle reports at the same cell, so each needs its own input wait.
void SimHost::Click(int col, int row, uint8_t button) {
  MouseTo(col, row, button);
  MouseTo(col, row, 0);
}

namespace {
template <typename E>
void InsertTimed(std::deque<E>& q, const E& e) {
  // upper_bound puts an event after others of the same time, so they arrive in the order they were
  // scripted.
  auto it = std::upper_bound(q.begin(), q.end(), e,
                             [](const E& a, const E& b) { return a.at_ms < b.at_ms; });
  q.insert(it, e);
}
}  // namespace

void SimHost::KeyAt(uint64_t at_ms, uint8_t ch, uint8_t scan_code) {
  InsertTimed(timed_, Event{at_ms, Kind::Key, ch, scan_code});
}
void SimHost::ExtAt(uint64_t at_ms, uint8_t scan_code) {
  KeyAt(at_ms, 0, scan_code);
}
void SimHost::MouseAt(uint64_t at_ms, int col, int row, uint8_t buttons) {
  Event e;
  e.at_ms = at_ms;
  e.kind = Kind::Mouse;
  e.col = col;
  e.row = row;
  e.buttons = buttons;
  InsertTimed(timed_, e);
}
void SimHost::CtrlBreakAt(uint64_t at_ms) {
  InsertTimed(timed_, Event{at_ms, Kind::CtrlBreak});
}
void SimHost::CtrlCAt(uint64_t at_ms) {
  InsertTimed(timed_, Event{at_ms, Kind::CtrlC});
}

uint16_t SimHost::Cell(int col, int row) const {
  return DisplayCell(col - 1, row - 1);
}

std::string SimHost::Text(int col, int row, int len) const {
  std::string s;
  // Stops at the last column, so a long len yields a shorter string.
  for (int i = 0; i < len && col + i <= DisplayCols(); ++i)
    s += static_cast<char>(Char(col + i, row));
  return s;
}

std::string SimHost::Row(int row) const {
  return Text(1, row, DisplayCols());
}

std::string SimHost::Screen() const {
  std::string s;
  for (int r = 1; r <= DisplayRows(); ++r) {
    if (r > 1) s += '\n';
    s += Row(r);
  }
  return s;
}

int SimHost::CursorCol() const {
  // CRTC registers 0Eh and 0Fh hold the cursor's cell offset: 165 on an 80-column screen is column
  // 6, row 3.
  int pos = g_pc().crtc[0x0E] << 8 | g_pc().crtc[0x0F];
  return pos % DisplayCols() + 1;
}
int SimHost::CursorRow() const {
  int pos = g_pc().crtc[0x0E] << 8 | g_pc().crtc[0x0F];
  return pos / DisplayCols() + 1;
}
bool SimHost::CursorVisible() const {
  // Bit 5 of the cursor-start register turns the cursor off.
  return (g_pc().crtc[0x0A] & 0x20) == 0;
}

}  // namespace pc
