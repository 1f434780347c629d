// The simulated host for tests: scripted keys and mouse, a virtual clock that
// jumps forward on every wait, a log of speaker tones with their times, and the
// emulated screen readable as cells and text.
//
// Scripted input comes in two kinds:
//  - "idle" events (Keys, Ext, Click...) are handed over one at a time, only
//    when the program sleeps waiting for input, like a user who types when the
//    program asks;
//  - timed events (KeyAt, MouseAt...) arrive when the virtual clock reaches
//    their time, whatever the program is doing.
// A program that waits for input with nothing left to give gets SimStarved.
// Keys reach the PC as from a real host (pc::KbdHostKey): beyond the BIOS
// buffer they wait in the type-ahead queue, and while a drawing watches for
// Esc, a timed wait stops at the time of the Esc that cuts it.
#pragma once

#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "pc/host.h"
#include "pc/pc.h"

namespace pc {

// Thrown by Exit(): the program under test ended with this code.
struct SimExit {
  int code;
};
// Thrown when the program waits for input and the script has none left.
struct SimStarved : std::runtime_error {
  SimStarved() : std::runtime_error("program waits for input; script exhausted") {}
};

struct ToneChange {
  uint64_t at_ms;
  uint32_t hz;  // 0 = silence
};

class SimHost : public Host {
 public:
  // Powers the PC on with `config` and becomes the active host.
  explicit SimHost(const PcConfig& config = {});
  ~SimHost() override;

  // --- Host
  uint64_t NowMs() override { return now_ms_; }
  uint32_t MsSinceMidnight() override;
  void Poll() override;
  void WaitUntil(uint64_t deadline_ms, bool wake_on_input) override;
  void SetTone(uint32_t hz) override;
  bool HasAudio() override { return audio_; }
  void Bell() override { ++bells_; }
  void WriteStdout(std::string_view text) override { stdout_ += text; }
  [[noreturn]] void Exit(int code) override;
  void SetTakeInput(bool take) override { take_input_ = take; }
  bool InputPending() override;

  // --- Script
  // Idle keys: each character of text as typed (with its scan code).
  void Keys(std::string_view text);
  void Key(uint8_t ch, uint8_t scan_code);
  void Ext(uint8_t scan_code);                      // an extended key: 0, scan code
  void CtrlBreak();                                 // Ctrl-Break (interrupt 1Bh and a 0000h key)
  void CtrlC();                                     // Ctrl-C from the terminal
  void MouseTo(int col, int row, uint8_t buttons);  // one idle mouse report
  void Click(int col, int row, uint8_t button = mousebtn::kLeft);  // press, then release
  void Wheel(int notches);  // the wheel turned (positive: towards the user)
  // Timed events.
  void KeyAt(uint64_t at_ms, uint8_t ch, uint8_t scan_code);
  void ExtAt(uint64_t at_ms, uint8_t scan_code);
  void MouseAt(uint64_t at_ms, int col, int row, uint8_t buttons);
  void CtrlBreakAt(uint64_t at_ms);
  void CtrlCAt(uint64_t at_ms);
  bool ScriptDone() const { return idle_.empty() && timed_.empty(); }
  size_t IdleLeft() const { return idle_.size(); }

  // --- Clock
  void SetTimeOfDay(uint32_t ms_since_midnight);  // the BIOS clock now
  void Advance(uint64_t ms) {
    now_ms_ += ms;
    DeliverTimed();
  }

  // --- Observations
  const std::vector<ToneChange>& Tones() const { return tones_; }
  void ClearTones() { tones_.clear(); }
  int Bells() const { return bells_; }
  const std::string& Stdout() const { return stdout_; }
  void SetAudio(bool on) { audio_ = on; }
  // Waits the program made: how often it slept, and for how long in all.
  uint64_t SleptMs() const { return slept_ms_; }

  // The screen, 1-based positions.
  uint16_t Cell(int col, int row) const;
  uint8_t Char(int col, int row) const { return static_cast<uint8_t>(Cell(col, row) & 0xFF); }
  uint8_t Attr(int col, int row) const { return static_cast<uint8_t>(Cell(col, row) >> 8); }
  // Row `row` as text (bytes as they are, CP437), trailing blanks kept.
  std::string Row(int row) const;
  // Columns from..to of a row.
  std::string Text(int col, int row, int len) const;
  // The whole screen: one line per row, rows joined by '\n'.
  std::string Screen() const;
  // The hardware cursor: column and row from 1, and whether it is visible.
  int CursorCol() const;
  int CursorRow() const;
  bool CursorVisible() const;

 private:
  enum class Kind { Key, CtrlBreak, CtrlC, Mouse, Wheel };
  struct Event {
    uint64_t at_ms = 0;
    Kind kind = Kind::Key;
    uint8_t ch = 0, scan = 0;
    int col = 0, row = 0;
    uint8_t buttons = 0;
    int wheel = 0;
  };
  void Deliver(const Event& e);
  void DeliverTimed();

  uint64_t now_ms_ = 0;
  uint32_t day_start_ms_ = 12u * 3600u * 1000u;  // the clock starts at noon
  std::deque<Event> idle_;
  std::deque<Event> timed_;  // ordered by time
  std::vector<ToneChange> tones_;
  int bells_ = 0;
  bool audio_ = true;
  std::string stdout_;
  uint64_t slept_ms_ = 0;
  bool take_input_ = true;
  Host* previous_ = nullptr;
};

// The scan code a plain key has on a US keyboard (0 when none).
uint8_t ScanCodeOf(uint8_t ch);

}  // namespace pc
