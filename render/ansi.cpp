#include "render/ansi.h"

#include <algorithm>
#include <cstdint>

#include "pc/pc.h"
#include "render/console.h"
#include "render/music.h"

namespace render {

namespace {

constexpr uint8_t kEsc = 0x1B, kFormFeed = 0x0C, kCtrlN = 0x0E, kCtrlV = 0x16, kCtrlY = 0x19;
constexpr uint8_t kCr = 0x0D, kLf = 0x0A;
// The bytes that the ground state does not show.
constexpr ByteSet kGroundCodes{"\x1b\x0c\x16\x19"};
constexpr bool GroundCodesAreControls() {
  for (int b = 0x20; b < 256; ++b)
    if (kGroundCodes.Has(static_cast<uint8_t>(b))) return false;
  return !kGroundCodes.Has(0x08) && !kGroundCodes.Has(0x0A) && !kGroundCodes.Has(0x0D);
}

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

// The highest parameter entry a sequence fills.
int MaxParams() {
  return Ansi().trueColor ? kMaxTrueColorParams : kMaxCsiParams;
}

// A digit of a CSI parameter.
inline void CsiDigit(uint8_t b) {
  uint8_t& p = Ansi().params[Ansi().paramIndex];
  p = U8(p * 10 + (b - '0'));
  if (Ansi().wideParams) {
    uint16_t& w = Ansi().wide[Ansi().paramIndex];
    w = static_cast<uint16_t>(std::min(w * 10 + (b - '0'), 0xFFFF));
  }
}

// A run of digits of one parameter, taken at once as CsiDigit takes each;
// returns how many there were.
size_t CsiDigits(std::span<const uint8_t> bytes) {
  ScreenState& a = Ansi();
  size_t k = 0;
  auto digit = [&] { return static_cast<uint8_t>(bytes[k] - '0'); };
  auto more = [&] { return k < bytes.size() && digit() <= 9; };
  uint8_t p = a.params[a.paramIndex];
  if (!a.wideParams) {
    for (; more(); ++k) p = U8(p * 10 + digit());
  } else {
    uint32_t w = a.wide[a.paramIndex];
    for (; more(); ++k) {
      p = U8(p * 10 + digit());
      w = std::min<uint32_t>(w * 10 + digit(), 0xFFFF);
    }
    a.wide[a.paramIndex] = static_cast<uint16_t>(w);
  }
  a.params[a.paramIndex] = p;
  return k;
}

// A parameter as a count or a position: a byte, or a word on wide screens.
int Param(int i) {
  return Ansi().wideParams ? Ansi().wide[static_cast<size_t>(i)]
                           : Ansi().params[static_cast<size_t>(i)];
}

// ---------------------------------------------------------------------------
// 24-bit colours

// The VGA's 16 colours in PC order (its default DAC values, 6 bits scaled to 8).
constexpr uint32_t kPcRgb[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                 0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

int NearestPc(uint32_t rgb, int count) {
  int best = 0, best_d = INT32_MAX;
  for (int i = 0; i < count; ++i) {
    const int dr = static_cast<int>(rgb >> 16 & 255) - static_cast<int>(kPcRgb[i] >> 16 & 255);
    const int dg = static_cast<int>(rgb >> 8 & 255) - static_cast<int>(kPcRgb[i] >> 8 & 255);
    const int db = static_cast<int>(rgb & 255) - static_cast<int>(kPcRgb[i] & 255);
    const int d = dr * dr + dg * dg + db * db;
    if (d < best_d) best = i, best_d = d;
  }
  return best;
}

// xterm's 256 colours above the first 16: a 6 x 6 x 6 cube, then 24 greys.
uint32_t Xterm256(int n) {
  if (n >= 232) {
    const uint32_t v = static_cast<uint32_t>(8 + (n - 232) * 10);
    return v << 16 | v << 8 | v;
  }
  constexpr uint32_t kLevel[6] = {0, 95, 135, 175, 215, 255};
  n -= 16;
  return kLevel[n / 36] << 16 | kLevel[n / 6 % 6] << 8 | kLevel[n % 6];
}

// The foreground (fg) or background half of the 24-bit colours.
void SetTrueColor(bool fg, uint32_t value) {
  uint64_t& c = Ansi().colors;
  c = fg ? (c & ~uint64_t{0xFFFFFFFF}) | value : (c & 0xFFFFFFFF) | uint64_t{value} << 32;
}

// An exact colour: the attribute takes the nearest of the PC's 16 (8 behind).
void SetRgb(bool fg, uint32_t rgb) {
  uint8_t& a = Ansi().attr;
  if (fg)
    a = U8((a & 0xF0) | NearestPc(rgb, 16));
  else
    a = U8((a & 0x8F) | NearestPc(rgb, 8) << 4);
  SetTrueColor(fg, pc::kTrueColorBit | rgb);
}

inline void ApplySgr(uint8_t code);

// SGR 38 / 48 ; 5 ; n: the first 8 as SGR 30-37 / 40-47 do, the next 8 bright.
void SetIndexed(bool fg, int n) {
  if (n < 8) {
    ApplySgr(U8((fg ? 30 : 40) + n));
  } else if (n < 16 && fg) {
    ApplySgr(U8(30 + n - 8));
    Ansi().attr |= 0x08;
  } else {
    SetRgb(fg, n < 16 ? kPcRgb[kAnsiToPc[n - 8] + 8] : Xterm256(n));
  }
}

// SGR with 24-bit colours; returns the entries an extended colour took.
int ApplyTrueColorSgr(int i) {
  const int last = Ansi().paramIndex;
  const uint8_t code = Ansi().params[static_cast<size_t>(i)];
  const auto& p = Ansi().params;
  if ((code == 38 || code == 48) && i + 2 <= last && p[static_cast<size_t>(i) + 1] == 5) {
    SetIndexed(code == 38, p[static_cast<size_t>(i) + 2]);
    return 2;
  }
  if ((code == 38 || code == 48) && i + 4 <= last && p[static_cast<size_t>(i) + 1] == 2) {
    SetRgb(code == 38, uint32_t{p[static_cast<size_t>(i) + 2]} << 16 |
                           uint32_t{p[static_cast<size_t>(i) + 3]} << 8 |
                           p[static_cast<size_t>(i) + 4]);
    return 4;
  }
  ApplySgr(code);
  if (code == 0 || code == 8) {
    Ansi().colors = 0;
  } else if (code >= 30 && code <= 37) {
    SetTrueColor(true, 0);
  } else if (code >= 40 && code <= 47) {
    SetTrueColor(false, 0);
  } else if (code == 7) {
    Ansi().colors = Ansi().colors >> 32 | Ansi().colors << 32;
  }
  return 0;
}

// The attribute to the console, with its 24-bit colours where they are kept.
void UseAttr() {
  Con().ConsoleAttr = Ansi().attr;
  if (Ansi().trueColor) SetConsoleTrueColor(Ansi().colors);
}

// An attribute given whole (AVATAR): no 24-bit colours.
void DropTrueColor() {
  if (!Ansi().trueColor) return;
  Ansi().colors = 0;
  SetConsoleTrueColor(0);
}

void FlushMusic() {
  if (Ansi().musicLen == 0) return;
  std::string_view piece(Ansi().musicText.data(), Ansi().musicLen);
  Ansi().musicLen = 0;
  AnsiMusicPlayer()(piece);
}

inline void ApplySgr(uint8_t code) {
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

// ESC [: a sequence's parameters start, all 0.
inline void StartCsi() {
  ScreenState& a = Ansi();
  // Two fixed counts: each fill is then a few stores, not a loop.
  if (a.trueColor) {
    std::fill_n(a.params.begin() + 1, kMaxTrueColorParams, uint8_t{0});
    if (a.wideParams) std::fill_n(a.wide.begin() + 1, kMaxTrueColorParams, uint16_t{0});
  } else {
    std::fill_n(a.params.begin() + 1, kMaxCsiParams, uint8_t{0});
    if (a.wideParams) std::fill_n(a.wide.begin() + 1, kMaxCsiParams, uint16_t{0});
  }
  a.paramIndex = 1;
  a.state = AnsiMode::CsiParams;
}

// A byte of CsiParams that ends (or, for ';', continues) the sequence.
bool IsCsiFinal(uint8_t b) {
  return CsiFinals.Has(b) || (b == 't' && Ansi().trueColor);
}

void CsiFinal(uint8_t b) {
  ScreenState& a = Ansi();
  if (b == ';') {
    if (a.paramIndex < MaxParams()) ++a.paramIndex;
    return;
  }
  a.state = AnsiMode::Ground;
  if (b == 'm') {
    if (a.trueColor) {
      for (int i = 1; i <= a.paramIndex; ++i) i += ApplyTrueColorSgr(i);
    } else {
      for (int i = 1; i <= a.paramIndex; ++i) ApplySgr(a.params[i]);
    }
    UseAttr();
    return;
  }
  const int p1 = Param(1), p2 = Param(2);
  if (b == 't') {
    // Only collected with trueColor: 0 the background, 1 the foreground.
    if (a.paramIndex >= 4 && (p1 == 0 || p1 == 1)) {
      const auto& p = a.params;
      SetRgb(p1 == 1, uint32_t{p[2]} << 16 | uint32_t{p[3]} << 8 | p[4]);
      UseAttr();
    }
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
        UseAttr();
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
      if (a.paramIndex == 1 && p1 == 0) {
        a.musicLen = 0;
        a.state = AnsiMode::MusicStart;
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
      a.savedX = static_cast<uint16_t>(x);
      a.savedY = U8(y);
      break;
    case 'u':
      MoveCursor(a.savedX, a.savedY);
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
      UseAttr();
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
      DropTrueColor();
      const int x = CursorX(), y = CursorY();
      FillRect(x, y, x + p3, y + p2, ' ');
      break;
    }
    case kInitArea: {
      Con().ConsoleAttr = p1;
      DropTrueColor();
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
  SetConsoleTrueColor(0);
}

void EmitChar(uint8_t c) {
  if (Ansi().insertMode) InsertChar(CursorX(), CursorY(), c);
  ConsoleWrite(c);
}

void AnsiClearScreen() {
  Ansi().attr = 3;
  Con().ConsoleAttr = 3;
  DropTrueColor();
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
        StartCsi();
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
        CsiDigit(b);
      } else if (IsCsiFinal(b)) {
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
      DropTrueColor();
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
    CsiDigit(b);
  } else {
    SequenceByte(b);
  }
}

size_t AnsiWrite(std::span<const uint8_t> bytes, const bool* stop) {
  // The console's text stops before every control byte, and so before every
  // byte the ground state does not show; CR, LF and BS it moves for as
  // EmitChar would.
  static_assert(GroundCodesAreControls());
  // Only a line feed hands a row to an observer that may set *stop: ESC [,
  // digits and separators never do.
  ScreenState& a = Ansi();
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    const uint8_t b = bytes[i];
    if (a.state == AnsiMode::Ground) {
      if (b == kEsc) {
        if (i + 1 < n && bytes[i + 1] == '[') {
          StartCsi();
          i += 2;
          continue;
        }
      } else if (!a.insertMode) {
        if (const size_t done = ConsoleWriteText(bytes.subspan(i)); done > 0) {
          i += done;
          if (stop && *stop) break;
          continue;
        }
      }
    } else if (a.state == AnsiMode::CsiParams) {
      if (b >= '0' && b <= '9') {
        i += CsiDigits(bytes.subspan(i));
        continue;
      }
      if (b == ';') {
        if (a.paramIndex < MaxParams()) ++a.paramIndex;
        ++i;
        continue;
      }
      if (IsCsiFinal(b)) {
        CsiFinal(b);
        ++i;
        if (stop && *stop) break;
        continue;
      }
    }
    AnsiWriteChar(b);
    ++i;
    if (stop && *stop) break;
  }
  return i;
}

}  // namespace render
