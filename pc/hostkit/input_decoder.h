// Bytes from an xterm-compatible terminal into PC keys and mouse reports.
//
// A resumable state machine fed one byte at a time (input may arrive in any
// pieces), with the clock passed in: a lone Esc is told from the start of a
// sequence only by the time that follows it, so "ESC" then nothing for 24 ms
// is still undecided and at 25 ms is the Esc key. Nothing here touches a
// terminal or the emulated PC; the host delivers the events.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace pc::hostkit {

struct InputEvent {
  enum class Kind : uint8_t {
    Key,    // ch and scan as the BIOS keyboard buffer holds them
    CtrlC,  // byte 3: the PC layer decides between Ctrl-Break and key 3
    Mouse,  // pointer at (x, y), terminal cells from 1, with these buttons held
    Wheel,  // the wheel turned by `wheel` notches (positive: towards the user)
  };
  Kind kind = Kind::Key;
  uint8_t ch = 0;
  uint8_t scan = 0;
  int x = 0, y = 0;
  uint8_t buttons = 0;  // pc::mousebtn bits
  int wheel = 0;

  static InputEvent Key(uint8_t ch, uint8_t scan) { return {Kind::Key, ch, scan, 0, 0, 0}; }
  static InputEvent Ext(uint8_t scan) { return {Kind::Key, 0, scan, 0, 0, 0}; }
  static InputEvent CtrlC() { return {Kind::CtrlC, 3, 0, 0, 0, 0}; }
  static InputEvent Mouse(int x, int y, uint8_t buttons) {
    return {Kind::Mouse, 0, 0, x, y, buttons};
  }
  static InputEvent Wheel(int notches) { return {Kind::Wheel, 0, 0, 0, 0, 0, notches}; }
  bool operator==(const InputEvent&) const = default;
};

class InputDecoder {
 public:
  // How long a lone ESC waits for the rest of a sequence. Terminals send a
  // sequence in one write; 25 ms is well above what a local or SSH link splits.
  static constexpr uint64_t kEscTimeoutMs = 25;
  // A sequence longer than this is garbage and is dropped.
  static constexpr int kMaxSequence = 64;

  // One byte that arrived at now_ms.
  void Feed(uint8_t byte, uint64_t now_ms);
  void Feed(std::string_view bytes, uint64_t now_ms);
  // Let time pass: a pending lone ESC whose time is up becomes the Esc key; an
  // unfinished sequence is dropped.
  void Tick(uint64_t now_ms);
  // When Tick next has something to decide, if anything is pending.
  std::optional<uint64_t> Deadline() const;

  // The decoded events, oldest first; the list is emptied.
  std::vector<InputEvent> TakeEvents();
  bool HasEvents() const { return !events_.empty(); }
  // The mouse buttons held as far as the reports tell.
  uint8_t MouseButtons() const { return buttons_; }

 private:
  enum class State : uint8_t {
    Ground,    // plain bytes
    Utf8,      // inside a multi-byte UTF-8 character
    Escape,    // after ESC: a lone Esc, Alt-key, or the start of a sequence
    Csi,       // after ESC [: parameters, then a final byte
    Ss3,       // after ESC O: one final byte (with an optional modifier)
    LinuxFn,   // after ESC [ [: the Linux console's F1-F5, one letter
    X10Mouse,  // after ESC [ M: three raw bytes of a legacy mouse report
    Discard,   // the rest of an over-long sequence, up to its final byte
  };

  void Ground(uint8_t byte, uint64_t now_ms);
  void Utf8(uint8_t byte, uint64_t now_ms);
  void Escape(uint8_t byte, uint64_t now_ms);
  void Csi(uint8_t byte, uint64_t now_ms);
  void Ss3(uint8_t byte);
  void LinuxFn(uint8_t byte);
  void X10Mouse(uint8_t byte);
  void Discard(uint8_t byte, uint64_t now_ms);

  void DispatchCsi(uint8_t final_byte);
  void DispatchSs3(uint8_t final_byte);
  void TildeKey(int code);
  void TypedCode(int code);  // a key given by its character code inside a sequence
  void MouseReport(int code, int x, int y, bool release);
  void Codepoint(char32_t cp, uint64_t now_ms);
  void Emit(const InputEvent& e) { events_.push_back(e); }
  void Reset() { state_ = State::Ground; }

  State state_ = State::Ground;
  uint64_t esc_at_ = 0;  // when the pending ESC arrived
  // Sequence state.
  int params_[8] = {};
  int nparams_ = 0;
  bool param_started_ = false;
  char leader_ = 0;  // '<', '?', '>' or '=' right after CSI
  int length_ = 0;
  uint8_t x10_[3] = {};
  int x10_count_ = 0;
  // UTF-8 state.
  char32_t cp_ = 0;
  int utf8_left_ = 0;

  uint8_t buttons_ = 0;
  std::vector<InputEvent> events_;
};

// The scan code of a typed ASCII character on a US keyboard (0 when none).
uint8_t AsciiScanCode(uint8_t ch);

}  // namespace pc::hostkit
