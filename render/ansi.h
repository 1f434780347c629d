// The ANSI and AVATAR interpreter: a state machine fed one byte at a time that
// draws on the text console as it goes. ANSI escape sequences (ESC [ ...),
// AVATAR control codes (^L, ^Y, ^V ...) and ANSI music (ESC [ M ... ^N) may be
// mixed freely in one stream. There is one interpreter, held in the global
// record `Ansi`; it lives for the whole run and is not reset between files, so
// a sequence cut at the end of one file continues in the next.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "pc/machine.h"
#include "render/music.h"

namespace render {

// What the next byte means.
enum class AnsiMode : uint16_t {
  Ground,       // text or the start of a sequence
  Escape,       // the byte after ESC
  CsiParams,    // after ESC [: digits, separators, a final character
  RepeatChar,   // after ^Y: the character to repeat
  RepeatCount,  // after RepeatChar: the count
  AvtCommand,   // after ^V: an AVATAR command code
  AvtAttr,      // after ^V ^A: the attribute
  AvtRow,       // after ^V ^H: the row
  AvtColumn,    // after AvtRow: the column
  AvtArgs,      // an argument byte of ^V ^J, ^K, ^L, ^M or ^Y
  MusicStart,   // after ESC [ M: the first byte of music
  MusicText,    // music text or its end
};

// A set of byte values, 256 bits.
struct ByteSet {
  std::array<uint64_t, 4> bits{};
  constexpr ByteSet(std::initializer_list<std::string_view> members) {
    for (std::string_view s : members)
      for (char c : s) {
        auto b = static_cast<uint8_t>(c);
        bits[b >> 6] |= uint64_t{1} << (b & 63);
      }
  }
  constexpr bool Has(uint8_t b) const { return (bits[b >> 6] >> (b & 63)) & 1; }
};

// The characters other than digits that end (or, for ';', continue) a CSI
// sequence and are acted on; every other byte drops the sequence.
inline constexpr ByteSet CsiFinals{";@ABCDHJKLMPfmsu"};
// The characters collected as music, after upper-casing.
inline constexpr ByteSet MusicChars{" #+-.0123456789<>", "ABCDEFGLMNOPST"};

// CSI parameters use entries 1 to 10, AVATAR arguments 1 to 200.
constexpr int kMaxCsiParams = 10;
// With 24-bit colours a sequence may carry two full colours and more.
constexpr int kMaxTrueColorParams = 32;
constexpr int kMaxAvtArgs = 200;
// Music is handed to the player in pieces of at most this many characters.
constexpr int kMusicPiece = 121;

struct ScreenState {
  AnsiMode state = AnsiMode::Ground;
  uint8_t attr = 3;  // the attribute that SGR codes change
  // Entry 0 is never used, so that the entries keep their numbers from 1.
  std::array<uint8_t, kMaxAvtArgs + 1> params{};
  uint8_t paramIndex = 1;
  uint16_t savedX = 0;  // before any ESC [ s: outside every window
  uint8_t savedY = 0;
  bool insertMode = false;
  uint16_t avtOp = 0;
  // Wide enough for a ^V ^Y pattern of 255 bytes and its count (257).
  uint16_t avtNeed = 0;
  uint8_t avtRepeat = 0;
  std::array<char, kMusicPiece> musicText{};
  uint8_t musicLen = 0;

  // Beyond the show: set only for the pictures the viewer and the exports
  // draw, after AnsiReset.
  // 24-bit colours: ESC [ 0 ; R ; G ; B t (background) and ESC [ 1 ; R ; G ;
  // B t (foreground), SGR 38 and 48 with 5 ; n or 2 ; r ; g ; b. The
  // attribute takes the nearest PC colour, the cells the colour itself.
  bool trueColor = false;
  // CSI parameters counted to 65535, for screens wider than a byte counts.
  bool wideParams = false;
  std::array<uint16_t, kMaxTrueColorParams + 1> wide{};
  uint64_t colors = 0;  // attr's 24-bit colours (pc::TrueColorCell)
};

// The interpreter of the current machine.
inline ScreenState& Ansi() {
  return pc::Record<ScreenState>();
}

// Initial state, and ConsoleAttr := 3. Leaves the screen alone.
void AnsiReset();
// The music player the interpreter hands collected music to; tests may
// listen in.
struct AnsiMusicPlayerHook {
  uint8_t (*player)(std::string_view text) = PlayMusic;
};
inline auto& AnsiMusicPlayer() {
  return pc::Record<AnsiMusicPlayerHook>().player;
}

// Acts on one byte of a screen file; returns when its action is done (for
// music, after the collected piece has played).
void AnsiWriteChar(uint8_t b);
// Acts on the bytes in turn as AnsiWriteChar does on each, stopping early
// after the first byte that leaves `*stop` true (when given); returns the
// bytes acted on. Text in the ground state goes to the console a run at a
// time where the console allows (ConsoleWriteText): for a whole buffer drawn
// without a pause between bytes.
size_t AnsiWrite(std::span<const uint8_t> bytes, const bool* stop = nullptr);
// Writes one byte as text, inserting a cell first in insert mode.
void EmitChar(uint8_t c);
// ^L: attribute 3, the window blanked, the cursor home, insert mode off.
void AnsiClearScreen();

}  // namespace render
