#include "render/ansi.h"

#include <algorithm>

#include "render/console.h"
#include "render/music.h"

namespace render {

namespace {

constexpr uint8_t kEsc = 0x1B, kFormFeed = 0x0C, kCtrlN = 0x0E, kCtrlV = 0x16, kCtrlY = 0x19;
constexpr uint8_t kCr = 0x0D, kLf = 0x0A;
// The bytes that the ground state does not show.
constexpr ByteSet kGroundCodes{"\x1b\x0c\x16\x19"};

// AVATAR commands that collect argument bytes.
enum AvtOp : uint16_t {
  kScrollAreaUp = 1,
  kScrollAreaDown = 2,
  kClearArea = 3,
  kInitArea = 4,
  kPatternLength = 5,
  kPattern = 6,
};

// The ANSI colour order black, red, green, yellow, blue, magenta, cyan, white
// as PC colour numbers.
constexpr uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

uint8_t U8(int v) {
  return static_cast<uint8_t>(v);
}

void FlushMusic() {
  if (Ansi().musicLen == 0) return;
  std::string_view piece(Ansi().musicText.data(), Ansi().musicLen);
  Ansi().musicLen = 0;
  AnsiMusicPlayer()(piece);
}

void ApplySgr(uint8_t code) {
  uint8_t& a = Ansi().attr;
  if (code == 0) {
    a = 7;
  } else if (code == 1) {
    a |= 0x08;
  } else if (code == 4) {
    a = U8((a & ~0x07) | 1);
  } else if (code == 5) {
    a |= 0x80;
  } else if (code == 7) {
    a = U8((a & 0x88) | (a & 0x07) << 4 | (a & 0x70) >> 4);
  } else if (code == 8) {
    a &= 0x88;
  } else if (code >= 30 && code <= 37) {
    a = U8((a & ~0x07) | kAnsiToPc[code - 30]);
  } else if (code >= 40 && code <= 47) {
    a = U8((a & ~0x70) | kAnsiToPc[code - 40] << 4);
  }
}

void CsiFinal(uint8_t b) {
  const uint8_t p1 = Ansi().params[1], p2 = Ansi().params[2];
  if (b == ';') {
    if (Ansi().paramIndex < kMaxCsiParams) ++Ansi().paramIndex;
    return;
  }
  Ansi().state = AnsiMode::Ground;
  if (b == 'm') {
    for (int i = 1; i <= Ansi().paramIndex; ++i) ApplySgr(Ansi().params[i]);
    Con().ConsoleAttr = Ansi().attr;
    return;
  }
  const int n = p1 == 0 ? 1 : p1;
  const int x = CursorX(), y = CursorY();
  switch (b) {
    case 'A':
      MoveCursor(x, y - n);
      break;
    case 'B':
      MoveCursor(x, y + n);
      break;
    case 'C':
      MoveCursor(x + n, y);
      break;
    case 'D':
      MoveCursor(x - n, y);
      break;
    case 'H':
    case 'f':
      MoveCursor(p2 == 0 ? 1 : p2, p1 == 0 ? 1 : p1);
      break;
    case 'J':
      if (p1 == 0) {
        ClearToEol();
        FillRect(1, y + 1, Con().VideoCols, Con().VideoRows, ' ');
      } else if (p1 == 1) {
        FillRect(1, 1, Con().VideoCols, y - 1, ' ');
        FillRect(1, y, x - 1, y, ' ');
      } else if (p1 == 2) {
        Con().ConsoleAttr = Ansi().attr;
        ClearWindow();
      }
      break;
    case 'K':
      if (p1 == 0)
        ClearToEol();
      else if (p1 == 1)
        FillRect(1, y, x - 1, y, ' ');
      else if (p1 == 2)
        FillRect(1, y, Con().VideoCols, y, ' ');
      break;
    case 'L':
      ScrollDown(1, y, Con().VideoCols, Con().VideoRows, n);
      break;
    case 'M':
      if (Ansi().paramIndex == 1 && p1 == 0) {
        Ansi().musicLen = 0;
        Ansi().state = AnsiMode::MusicStart;
      } else {
        ScrollUp(1, y, Con().VideoCols, Con().VideoRows, n);
      }
      break;
    case 'P':
      for (int i = 0; i < n; ++i) DeleteChar(x, y);
      break;
    case '@':
      for (int i = 0; i < n; ++i) InsertChar(x, y, ' ');
      break;
    case 's':
      Ansi().savedX = U8(x);
      Ansi().savedY = U8(y);
      break;
    case 'u':
      MoveCursor(Ansi().savedX, Ansi().savedY);
      break;
    default:
      break;
  }
}

void CollectArgs(int count, AvtOp op) {
  Ansi().paramIndex = 1;
  Ansi().avtNeed = static_cast<uint16_t>(count);
  Ansi().avtOp = op;
  Ansi().state = AnsiMode::AvtArgs;
}

void AvtCommand(uint8_t c) {
  Ansi().state = AnsiMode::Ground;
  const int x = CursorX(), y = CursorY();
  switch (c) {
    case 1:
      Ansi().state = AnsiMode::AvtAttr;
      return;
    case 2:
      Ansi().attr |= 0x80;
      Con().ConsoleAttr = Ansi().attr;
      break;
    case 3:
      if (y > 1) MoveCursor(x, y - 1);
      break;
    case 4:
      MoveCursor(x, y + 1);
      break;
    case 5:
      MoveCursor(x + 1, y);
      break;
    case 6:
      if (x > 1) MoveCursor(x - 1, y);
      break;
    case 7:
      ClearToEol();
      break;
    case 8:
      Ansi().state = AnsiMode::AvtRow;
      return;
    case 9:
      Ansi().insertMode = true;
      return;
    case 10:
      CollectArgs(5, kScrollAreaUp);
      break;
    case 11:
      CollectArgs(5, kScrollAreaDown);
      break;
    case 12:
      CollectArgs(3, kClearArea);
      break;
    case 13:
      CollectArgs(4, kInitArea);
      break;
    case 14:
      DeleteChar(x, y);
      break;
    case 25:
      CollectArgs(1, kPatternLength);
      return;  // insert mode stays as it is
    default:
      Ansi().state = AnsiMode::AvtCommand;  // read the next byte as a command again
      return;
  }
  Ansi().insertMode = false;
}

// Writes a ^V ^Y pattern. A pattern of n + 1 bytes with its count takes
// entries 2 to n + 3; from n = 198 on that runs past the last entry, where
// later bytes overwrite entry 200. Such a pattern is cut to the 198 bytes of
// entries 2 to 199, and its count is the last byte received, in entry 200.
void WritePattern() {
  const int n = Ansi().params[1];
  const int last = std::min(n + 2, kMaxAvtArgs - 1);
  Ansi().avtRepeat = Ansi().params[std::min(n + 3, kMaxAvtArgs)];
  while (Ansi().avtRepeat > 0) {
    for (int i = 2; i <= last; ++i) ConsoleWrite(Ansi().params[i]);
    --Ansi().avtRepeat;
  }
}

void AvtArg(uint8_t b) {
  Ansi().params[Ansi().paramIndex] = b;
  if (Ansi().paramIndex < kMaxAvtArgs) ++Ansi().paramIndex;
  if (--Ansi().avtNeed > 0) return;
  const uint8_t p1 = Ansi().params[1], p2 = Ansi().params[2], p3 = Ansi().params[3],
                p4 = Ansi().params[4], p5 = Ansi().params[5];
  Ansi().state = AnsiMode::Ground;
  switch (Ansi().avtOp) {
    case kScrollAreaUp:
      ScrollUp(p3, p2, p5, p4, p1);
      break;
    case kScrollAreaDown:
      ScrollDown(p3, p2, p5, p4, p1);
      break;
    case kClearArea: {
      Con().ConsoleAttr = p1;
      const int x = CursorX(), y = CursorY();
      FillRect(x, y, x + p3, y + p2, ' ');
      break;
    }
    case kInitArea: {
      Con().ConsoleAttr = p1;
      const int x = CursorX(), y = CursorY();
      FillRect(x, y, x + p4, y + p3, p2);
      break;
    }
    case kPatternLength:
      Ansi().avtNeed = static_cast<uint16_t>(p1 + 2);
      Ansi().avtOp = kPattern;
      Ansi().state = AnsiMode::AvtArgs;
      break;
    default:
      WritePattern();
      break;
  }
}

// MusicStart and MusicText.
void MusicByte(uint8_t b) {
  const uint8_t c = (b >= 'a' && b <= 'z') ? U8(b - 32) : b;
  Ansi().state = AnsiMode::MusicText;
  if (b == kEsc) {
    Ansi().state = AnsiMode::Escape;
  } else if (b == kCtrlN) {
    Ansi().state = AnsiMode::Ground;
  } else if (b == kCr) {
    FlushMusic();
  } else if (b == kLf) {
    // ignored
  } else if (MusicChars.Has(c)) {
    if (Ansi().musicLen >= kMusicPiece) FlushMusic();
    Ansi().musicText[Ansi().musicLen++] = static_cast<char>(c);
  } else {
    Ansi().state = AnsiMode::Ground;
  }
  if (Ansi().state != AnsiMode::MusicText) FlushMusic();
}

}  // namespace

void AnsiReset() {
  Ansi() = {};
  Con().ConsoleAttr = 3;
}

void EmitChar(uint8_t c) {
  if (Ansi().insertMode) InsertChar(CursorX(), CursorY(), c);
  ConsoleWrite(c);
}

void AnsiClearScreen() {
  Ansi().attr = 3;
  Con().ConsoleAttr = 3;
  ClearWindow();
  Ansi().insertMode = false;
  Ansi().state = AnsiMode::Ground;
}

namespace {

// Every state but the two common cases that AnsiWriteChar handles itself.
__attribute__((noinline)) void SequenceByte(uint8_t b) {
  switch (Ansi().state) {
    case AnsiMode::Ground:
      if (b == kEsc)
        Ansi().state = AnsiMode::Escape;
      else if (b == kFormFeed)
        AnsiClearScreen();
      else if (b == kCtrlY)
        Ansi().state = AnsiMode::RepeatChar;
      else if (b == kCtrlV)
        Ansi().state = AnsiMode::AvtCommand;
      else
        EmitChar(b);
      break;

    case AnsiMode::Escape:
      if (b == '[') {
        Ansi().paramIndex = 1;
        std::fill_n(Ansi().params.begin() + 1, kMaxCsiParams, uint8_t{0});
        Ansi().state = AnsiMode::CsiParams;
      } else if (b == kEsc) {
        EmitChar(kEsc);
      } else if (b == kFormFeed) {
        AnsiClearScreen();
      } else if (b == kCtrlY) {
        EmitChar(kEsc);
        Ansi().state = AnsiMode::RepeatChar;
      } else if (b == kCtrlV) {
        EmitChar(kEsc);
        Ansi().state = AnsiMode::AvtCommand;
      } else {
        Ansi().state = AnsiMode::Ground;
        EmitChar(kEsc);
        EmitChar(b);
      }
      break;

    case AnsiMode::CsiParams:
      if (b == kEsc) {
        Ansi().state = AnsiMode::Escape;
        EmitChar(kEsc);
        EmitChar('[');
      } else if (b >= '0' && b <= '9') {
        uint8_t& p = Ansi().params[Ansi().paramIndex];
        p = U8(p * 10 + (b - '0'));
      } else if (CsiFinals.Has(b)) {
        CsiFinal(b);
      } else {
        Ansi().state = AnsiMode::Ground;
      }
      break;

    case AnsiMode::RepeatChar:
      Ansi().params[1] = b;
      Ansi().state = AnsiMode::RepeatCount;
      break;

    case AnsiMode::RepeatCount:
      Ansi().state = AnsiMode::Ground;
      for (int i = 0; i < b; ++i) EmitChar(Ansi().params[1]);
      break;

    case AnsiMode::AvtCommand:
      AvtCommand(b);
      break;

    case AnsiMode::AvtAttr:
      Ansi().attr = b;
      Con().ConsoleAttr = b;
      Ansi().insertMode = false;
      Ansi().state = AnsiMode::Ground;
      break;

    case AnsiMode::AvtRow:
      Ansi().params[1] = b;
      Ansi().state = AnsiMode::AvtColumn;
      break;

    case AnsiMode::AvtColumn:
      Ansi().state = AnsiMode::Ground;
      MoveCursor(b, Ansi().params[1]);
      Ansi().insertMode = false;
      break;

    case AnsiMode::AvtArgs:
      AvtArg(b);
      break;

    case AnsiMode::MusicStart:
      if (b == 'F' || b == 'B')
        Ansi().state = AnsiMode::MusicText;
      else
        MusicByte(b);
      break;

    case AnsiMode::MusicText:
      MusicByte(b);
      break;
  }
}

}  // namespace

void AnsiWriteChar(uint8_t b) {
  // Text in the ground state and parameter digits are most of every file.
  if (Ansi().state == AnsiMode::Ground && !kGroundCodes.Has(b)) {
    EmitChar(b);
  } else if (Ansi().state == AnsiMode::CsiParams && b >= '0' && b <= '9') {
    uint8_t& p = Ansi().params[Ansi().paramIndex];
    p = U8(p * 10 + (b - '0'));
  } else {
    SequenceByte(b);
  }
}

}  // namespace render
