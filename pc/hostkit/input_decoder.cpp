/*
 * Turns terminal input bytes into PC key, Ctrl-C, mouse and wheel events. Feed first lets Tick
 * settle any timed-out escape, then hands the byte to the handler of the current state. Each
 * handler either emits events into events_, which TakeEvents hands over, or moves state_ and keeps
 * partial data (params_, leader_, length_, x10_, cp_) for the next byte. A finished or abandoned
 * sequence returns to Ground through Reset, and a byte that cuts a sequence short is fed again to
 * Ground so it is not lost. esc_at_ times every sequence from its ESC, and buttons_ carries the
 * held mouse buttons from one report to the next.
 */
#include "pc/hostkit/input_decoder.h"

#include <algorithm>
#include <cstring>

#include "pc/cp437.h"
#include "pc/pc.h"

namespace pc::hostkit {

namespace {

// Scan codes of the letters a-z (US keyboard, set 1).
constexpr uint8_t kLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                     0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                     0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
// Alt-1 ... Alt-9, Alt-0 give 0 and these codes (IBM PC/AT BIOS).
constexpr uint8_t kAltDigitScan[10] = {0x81, 0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F, 0x80};

// n must be 1 to 12. TildeKey maps 11-15, 17-21 and 23-24 into that range, and LinuxFn maps
// 'A'-'E' to 1-5.
uint8_t FunctionKeyScan(int n) {  // F1..F12
  static constexpr uint8_t kScan[12] = {scan::kF1, scan::kF2,  scan::kF3,  scan::kF4,
                                        scan::kF5, scan::kF6,  scan::kF7,  scan::kF8,
                                        scan::kF9, scan::kF10, scan::kF11, scan::kF12};
  return kScan[n - 1];
}

bool IsDigit(uint8_t b) {
  return b >= '0' && b <= '9';
}
bool IsLetter(uint8_t b) {
  return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
}

}  // namespace

// The characters of each row string sit at consecutive scan codes from kFirst[r], and each shifted
// row lines up with its unshifted one, so 'w' and 'W' both sit at index 1 of row 1 and give 0x10 +
// 1 = 0x11. 0 is refused before the search because strchr also matches a string's terminating
// null.
uint8_t AsciiScanCode(uint8_t ch) {
  static const char* const kRows[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`",
                                      "\\zxcvbnm,./"};
  static const char* const kShifted[] = {"!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~",
                                         "|ZXCVBNM<>?"};
  static constexpr uint8_t kFirst[] = {0x02, 0x10, 0x1E, 0x2B};
  if (ch == ' ') return scan::kSpace;
  if (ch == 0 || ch >= 0x80) return 0;
  for (int r = 0; r < 4; ++r) {
    if (const char* p = std::strchr(kRows[r], ch))
      return static_cast<uint8_t>(kFirst[r] + (p - kRows[r]));
    if (const char* p = std::strchr(kShifted[r], ch))
      return static_cast<uint8_t>(kFirst[r] + (p - kShifted[r]));
  }
  return 0;
}

void InputDecoder::Feed(std::string_view bytes, uint64_t now_ms) {
  for (char c : bytes) Feed(static_cast<uint8_t>(c), now_ms);
}

// clang-format off
void InputDecoder::Feed(uint8_t byte, uint64_t now_ms) {
  Tick(now_ms);
  switch (state_) {
    case State::Ground: Ground(byte, now_ms); break;
    case State::Utf8: Utf8(byte, now_ms); break;
    case State::Escape: Escape(byte, now_ms); break;
    case State::Csi: Csi(byte, now_ms); break;
    case State::Ss3: Ss3(byte); break;
    case State::LinuxFn: LinuxFn(byte); break;
    case State::X10Mouse: X10Mouse(byte); break;
    case State::Discard: Discard(byte, now_ms); break;
  }
}
// clang-format on

void InputDecoder::Tick(uint64_t now_ms) {
  // A partial UTF-8 character has no timeout. Every other state is timed from esc_at_, so a whole
  // sequence has 25 ms from its ESC: with ESC at 100, Tick(124) waits and Tick(125) emits Esc, or
  // drops an unfinished CSI.
  if (state_ == State::Ground || state_ == State::Utf8) return;
  if (now_ms < esc_at_ + kEscTimeoutMs) return;
  if (state_ == State::Escape) Emit(InputEvent::Key(27, scan::kEsc));
  Reset();  // an unfinished sequence is dropped
}

// Uses the same condition as Tick, so a host that sleeps until this time wakes exactly when Tick
// has something to change.
std::optional<uint64_t> InputDecoder::Deadline() const {
  if (state_ == State::Ground || state_ == State::Utf8) return std::nullopt;
  return esc_at_ + kEscTimeoutMs;
}

// The swap hands the events out and leaves events_ empty in one step.
std::vector<InputEvent> InputDecoder::TakeEvents() {
  std::vector<InputEvent> out;
  out.swap(events_);
  return out;
}

// clang-format off
void InputDecoder::Ground(uint8_t b, uint64_t now_ms) {
  switch (b) {
    // The ESC is not a key yet: whatever follows within kEscTimeoutMs decides what it is.
    case 0x1B:
      state_ = State::Escape;
      esc_at_ = now_ms;
      return;
    case 0x03: Emit(InputEvent::CtrlC()); return;
    case 0x0D: Emit(InputEvent::Key(13, scan::kEnter)); return;
    case 0x08:
    // Terminals send either 0x08 or DEL for Backspace, so both give the PC's Backspace.
    case 0x7F: Emit(InputEvent::Key(8, scan::kBackspace)); return;
    case 0x09: Emit(InputEvent::Key(9, scan::kTab)); return;
    case 0x00: Emit(InputEvent::Ext(0x03)); return;  // Ctrl-@ (Ctrl-2 on a PC)
    case 0x1C: Emit(InputEvent::Key(0x1C, 0x2B)); return;  // Ctrl-Backslash
    case 0x1D: Emit(InputEvent::Key(0x1D, 0x1B)); return;  // Ctrl-]
    case 0x1E: Emit(InputEvent::Key(0x1E, 0x07)); return;  // Ctrl-^ (Ctrl-6)
    case 0x1F: Emit(InputEvent::Key(0x1F, 0x0C)); return;  // Ctrl-_ (Ctrl-minus)
    default: break;
  }
  // The bytes handled above never reach here, so b - 1 stays within 0 to 25 (byte 1 is Ctrl-A).
  // For example 0x0A, Ctrl-J, indexes entry 9, the letter j.
  if (b < 0x20) {  // the other Ctrl-letters, Ctrl-J (line feed) included
    Emit(InputEvent::Key(b, kLetterScan[b - 1]));
  } else if (b < 0x80) {
    Emit(InputEvent::Key(b, AsciiScanCode(b)));
  } else if (b >= 0xC2 && b <= 0xDF) {
    // The lead byte gives the top payload bits and the number of continuation bytes to come. 0xC0,
    // 0xC1 and bytes above 0xF4 can only start overlong or out-of-range forms, so they fall
    // through and are dropped.
    state_ = State::Utf8, cp_ = b & 0x1F, utf8_left_ = 1;
  } else if (b >= 0xE0 && b <= 0xEF) {
    state_ = State::Utf8, cp_ = b & 0x0F, utf8_left_ = 2;
  } else if (b >= 0xF0 && b <= 0xF4) {
    state_ = State::Utf8, cp_ = b & 0x07, utf8_left_ = 3;
  }
  // Stray continuation bytes and invalid lead bytes are dropped.
}
// clang-format on

void InputDecoder::Utf8(uint8_t b, uint64_t now_ms) {
  // The byte that cut the character short is then processed as plain input.
  if ((b & 0xC0) != 0x80) {  // the character was cut short: start afresh
    Reset();
    Ground(b, now_ms);
    return;
  }
  // For é, sent as C3 A9, cp_ starts at 0x03, and 0x03 << 6 | 0x29 gives 0xE9.
  cp_ = cp_ << 6 | (b & 0x3F);
  if (--utf8_left_ > 0) return;
  Reset();
  Codepoint(cp_, now_ms);
}

// A value below 0x80 reaches here from an overlong UTF-8 form or from TypedCode. It goes through
// Ground so printable ASCII gets its scan code. Other characters keep scan 0 and are emitted only
// when the code-page mapping gives a byte at or above 0x80.
void InputDecoder::Codepoint(char32_t cp, uint64_t now_ms) {
  if (cp < 0x80) {
    // Overlong forms and kitty's key codes: only printable ASCII is taken.
    if (cp >= 0x20 && cp < 0x7F) Ground(static_cast<uint8_t>(cp), now_ms);
    return;
  }
  int ch = UnicodeToCp437(cp);
  if (ch >= 0x80) Emit(InputEvent::Key(static_cast<uint8_t>(ch), 0));
}

void InputDecoder::Escape(uint8_t b, uint64_t now_ms) {
  // Clears everything a previous sequence left, so no parameters, leader or length carry over into
  // the new one.
  auto start_sequence = [&](State s) {
    state_ = s;
    std::fill(std::begin(params_), std::end(params_), 0);
    nparams_ = 0;
    param_started_ = false;
    leader_ = 0;
    length_ = 0;
    x10_count_ = 0;
  };
  if (b == '[') {
    start_sequence(State::Csi);
  } else if (b == 'O') {
    start_sequence(State::Ss3);
  } else if (b == 0x1B) {  // Esc typed twice, or Esc before an Alt-sequence
    Emit(InputEvent::Key(27, scan::kEsc));
    esc_at_ = now_ms;
  } else if (IsLetter(b)) {  // Alt-letter: 0 and the letter's scan code
    Reset();
    // b | 0x20 lowercases, so Alt-A and Alt-a give the same scan code.
    Emit(InputEvent::Ext(kLetterScan[(b | 0x20) - 'a']));
  } else if (IsDigit(b)) {
    Reset();
    Emit(InputEvent::Ext(kAltDigitScan[b - '0']));
  } else {  // Esc followed by another key
    // Esc is emitted before the byte is processed, so the events keep the order the keys were
    // typed in.
    Emit(InputEvent::Key(27, scan::kEsc));
    Reset();
    Ground(b, now_ms);
  }
}

void InputDecoder::Csi(uint8_t b, uint64_t now_ms) {
  // length_ counts the bytes after ESC [. The byte that passes the limit is handled by Discard at
  // once, so a final byte there still ends the sequence.
  if (++length_ > kMaxSequence) {
    state_ = State::Discard;
    Discard(b, now_ms);
    return;
  }
  bool at_start = length_ == 1;
  if (at_start && b == '[') {
    state_ = State::LinuxFn;
  } else if (at_start && (b == '<' || b == '=' || b == '>' || b == '?')) {
    leader_ = static_cast<char>(b);
  } else if (IsDigit(b)) {
    // nparams_ never exceeds 7, so the index stays within params_. Further separators run their
    // digits into the last parameter.
    int& p = params_[nparams_];
    // The cap keeps a parameter at most 999999, so a long run of digits cannot overflow the int.
    if (p < 100000) p = p * 10 + (b - '0');
    param_started_ = true;
  } else if (b == ';' || b == ':') {
    if (nparams_ < 7) ++nparams_;
    param_started_ = true;
  } else if ((b >= 0x40 && b <= 0x7E) || b == '$') {  // rxvt ends shifted keys with '$'
    // ESC [ M with nothing in between is the legacy report, whose three raw bytes follow. An urxvt
    // report carries parameters first and goes to DispatchCsi.
    if (at_start && b == 'M' && leader_ == 0) {
      state_ = State::X10Mouse;
      return;
    }
    DispatchCsi(b);
    if (state_ == State::Csi) Reset();
  } else if (b >= 0x20 && b <= 0x2F) {
    // Intermediate bytes: no key sequence uses them.
  } else if (b == 0x1B) {  // a new sequence begins: this one was cut short
    state_ = State::Escape;
    esc_at_ = now_ms;
  } else {
    // Any other control byte, or a byte at or above 0x80, abandons the sequence and is taken as
    // plain input.
    Reset();
    Ground(b, now_ms);
  }
}

// clang-format off
void InputDecoder::DispatchCsi(uint8_t final_byte) {
  // ESC [ A has no parameters, so count is 0. ESC [ 1 ; 5 A leaves nparams_ at 1, so count is 2.
  // p() gives the default for a parameter not sent.
  int count = param_started_ ? nparams_ + 1 : 0;
  auto p = [&](int i, int def) { return i < count ? params_[i] : def; };
  // SGR reports are button;x;y, with a final 'm' for a release.
  if (leader_ == '<') {
    if ((final_byte == 'M' || final_byte == 'm') && count >= 3)
      MouseReport(p(0, 0), p(1, 1), p(2, 1), final_byte == 'm');
    return;
  }
  if (leader_ != 0) return;  // replies to queries we never make
  switch (final_byte) {
    case 'A': case 'a': Emit(InputEvent::Ext(scan::kUp)); break;
    case 'B': case 'b': Emit(InputEvent::Ext(scan::kDown)); break;
    case 'C': case 'c': Emit(InputEvent::Ext(scan::kRight)); break;
    case 'D': case 'd': Emit(InputEvent::Ext(scan::kLeft)); break;
    case 'H': Emit(InputEvent::Ext(scan::kHome)); break;
    case 'F': Emit(InputEvent::Ext(scan::kEnd)); break;
    case 'Z': Emit(InputEvent::Ext(scan::kTab)); break;  // Shift-Tab
    case 'P': Emit(InputEvent::Ext(scan::kF1)); break;
    case 'Q': Emit(InputEvent::Ext(scan::kF2)); break;
    case 'R': Emit(InputEvent::Ext(scan::kF3)); break;
    case 'S': Emit(InputEvent::Ext(scan::kF4)); break;
    case '~': case '$': case '^': case '@':
      // For example ESC [ 27 ; 5 ; 9 ~ leads to TypedCode(9), and from there to Ground(9): Tab.
      if (p(0, 0) == 27 && count >= 3) {  // xterm modifyOtherKeys: 27;mods;code~
        TypedCode(p(2, 0));
      } else {
        TildeKey(p(0, 0));
      }
      break;
    case 'u':  // fixterms / kitty: code;mods u
      TypedCode(p(0, 0));
      break;
    case 'M':  // urxvt (1015) mouse: code+32;x;y M
      if (count >= 3) {
        // The button code arrives offset by 32. A code whose low bits are 3 and that has no drag
        // bit (32) is a release.
        int code = p(0, 32) - 32;
        MouseReport(code, p(1, 1), p(2, 1), (code & 3) == 3 && !(code & 32));
      }
      break;
    default:
      break;  // focus reports, keypad 5 and the like
  }
}
// clang-format on

void InputDecoder::TypedCode(int code) {
  // esc_at_ stands in for the byte's time; Ground uses no time for these codes, since 0x1B is
  // taken first. Code 0 becomes Ground(0), the Ctrl-@ key. Negative codes are ignored.
  if (code == 27)
    Emit(InputEvent::Key(27, scan::kEsc));
  else if (code >= 0 && (code < 0x20 || code == 0x7F))
    Ground(static_cast<uint8_t>(code), esc_at_);
  else if (code > 0)
    Codepoint(static_cast<char32_t>(code), esc_at_);
}

// clang-format off
void InputDecoder::TildeKey(int code) {
  // The numbers skip 16 and 22, so each group needs its own offset: ESC [ 17 ~ gives 17 - 11 = 6,
  // F6.
  uint8_t s = 0;
  switch (code) {
    case 1: case 7: s = scan::kHome; break;
    case 2: s = scan::kIns; break;
    case 3: s = scan::kDel; break;
    case 4: case 8: s = scan::kEnd; break;
    case 5: s = scan::kPgUp; break;
    case 6: s = scan::kPgDn; break;
    case 11: case 12: case 13: case 14: case 15: s = FunctionKeyScan(code - 10); break;
    case 17: case 18: case 19: case 20: case 21: s = FunctionKeyScan(code - 11); break;
    case 23: case 24: s = FunctionKeyScan(code - 12); break;
    default: return;  // bracketed-paste marks, shifted function keys
  }
  Emit(InputEvent::Ext(s));
}
// clang-format on

void InputDecoder::Ss3(uint8_t b) {
  // Past the limit nothing more is read from this byte. Discard takes the following bytes.
  if (++length_ > kMaxSequence) {
    state_ = State::Discard;
    return;
  }
  // The digits are skipped, so ESC O 5 P gives F1 with its modifier ignored.
  if (IsDigit(b) || b == ';') return;  // a modifier, as in ESC O 5 P
  Reset();
  DispatchSs3(b);
}

// clang-format off
void InputDecoder::DispatchSs3(uint8_t b) {
  switch (b) {
    case 'A': case 'a': Emit(InputEvent::Ext(scan::kUp)); return;
    case 'B': case 'b': Emit(InputEvent::Ext(scan::kDown)); return;
    case 'C': case 'c': Emit(InputEvent::Ext(scan::kRight)); return;
    case 'D': case 'd': Emit(InputEvent::Ext(scan::kLeft)); return;
    case 'H': Emit(InputEvent::Ext(scan::kHome)); return;
    case 'F': Emit(InputEvent::Ext(scan::kEnd)); return;
    case 'P': Emit(InputEvent::Ext(scan::kF1)); return;
    case 'Q': Emit(InputEvent::Ext(scan::kF2)); return;
    case 'R': Emit(InputEvent::Ext(scan::kF3)); return;
    case 'S': Emit(InputEvent::Ext(scan::kF4)); return;
    case 'M': Emit(InputEvent::Key(13, scan::kEnter)); return;  // keypad Enter
    default: break;
  }
  // The keypad in application mode: ESC O p ... ESC O y are 0 to 9.
  static constexpr uint8_t kKeypadDigitScan[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B,
                                                   0x4C, 0x4D, 0x47, 0x48, 0x49};
  // ESC O r, for example, is offset 2: the key '2' with entry 2 of the table.
  if (b >= 'p' && b <= 'y') {
    Emit(InputEvent::Key(static_cast<uint8_t>('0' + (b - 'p')), kKeypadDigitScan[b - 'p']));
    return;
  }
  switch (b) {
    case 'j': Emit(InputEvent::Key('*', 0x37)); return;
    case 'k': Emit(InputEvent::Key('+', 0x4E)); return;
    case 'm': Emit(InputEvent::Key('-', 0x4A)); return;
    case 'n': Emit(InputEvent::Key('.', 0x53)); return;
    case 'o': Emit(InputEvent::Key('/', 0x35)); return;
    case 'X': Emit(InputEvent::Key('=', 0x0D)); return;
    default: return;
  }
}
// clang-format on

void InputDecoder::Discard(uint8_t b, uint64_t now_ms) {
  // A final byte ends the dropped sequence. A control or high byte ends it and is processed again,
  // so an ESC there starts a new sequence. Anything else is swallowed.
  if (b >= 0x40 && b <= 0x7E) {
    Reset();
  } else if (b < 0x20 || b >= 0x80) {
    Reset();
    Ground(b, now_ms);
  }
}

void InputDecoder::LinuxFn(uint8_t b) {
  Reset();
  // Any byte other than 'A' to 'E' ends the sequence with no event.
  if (b >= 'A' && b <= 'E') Emit(InputEvent::Ext(FunctionKeyScan(b - 'A' + 1)));
}

void InputDecoder::X10Mouse(uint8_t b) {
  // start_sequence zeroed x10_count_ just before, so the index runs 0 to 2.
  x10_[x10_count_++] = b;
  if (x10_count_ < 3) return;
  Reset();
  // Each raw byte is offset by 32, so column 1 arrives as 33.
  int code = x10_[0] - 32;
  bool release = (code & 3) == 3 && !(code & 32);
  MouseReport(code, x10_[1] - 32, x10_[2] - 32, release);
}

void InputDecoder::MouseReport(int code, int x, int y, bool release) {
  // A negative code comes from an urxvt code below 32, which the subtraction made negative.
  if (code < 0) return;
  if (code & (64 | 128)) {
    // Buttons 4 and 5 are the wheel (away from and towards the user); the
    // modifier bits (4, 8, 16) do not matter. Buttons 6 to 11 are dropped.
    if ((code & 192) == 64 && (code & 3) < 2 && !release)
      Emit(InputEvent::Wheel((code & 1) ? 1 : -1));
    return;
  }
  static constexpr uint8_t kBit[4] = {mousebtn::kLeft, mousebtn::kMiddle, mousebtn::kRight, 0};
  // Low bits of 3 name no button (a legacy release), so bit is 0.
  uint8_t bit = kBit[code & 3];
  if (release) {
    // SGR reports name the button released; the legacy ones do not.
    buttons_ = bit ? static_cast<uint8_t>(buttons_ & ~bit) : 0;
  } else {
    buttons_ |= bit;  // a press, or a drag with that button held
  }
  // Coordinates are clamped to at least 1, since a raw byte below 33 or a parameter of 0 would
  // give 0 or less.
  Emit(InputEvent::Mouse(std::max(x, 1), std::max(y, 1), buttons_));
}

}  // namespace pc::hostkit
