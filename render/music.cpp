#include "render/music.h"

#include <cmath>
#include <cstdint>

#include "render/console.h"

namespace render {

namespace {

// Semitones above C of the letters C, D, E, F, G, A, B (k = 3 to 9).
constexpr int kLetterSemitone[7] = {0, 2, 4, 5, 7, 9, 11};

// Equal temperament with A of octave 3 at 440 Hz; semitone 60 is C of octave 3
// (middle C), so semitone 69 is that A.
uint16_t EqualTempered(int semitone) {
  return static_cast<uint16_t>(std::lround(440.0 * std::exp2((semitone - 69) / 12.0)));
}

std::array<uint16_t, kNoteFreqEntries> MakeNoteFreq() {
  std::array<uint16_t, kNoteFreqEntries> t{};
  for (int e = 1; e + 60 < kNoteFreqEntries; ++e) {
    // e = 7 x octave + k; entries 1 and 2 (A and B) belong to octave -1.
    int octave = (e + 4) / 7 - 1;
    int k = e - 7 * octave;
    int semitone = 12 * (octave + 2) + kLetterSemitone[k - 3];
    t[e] = EqualTempered(semitone);
    t[e + 60] = EqualTempered(semitone + 1);
  }
  return t;
}

// Note letters A to G to k.
constexpr int kLetterK[7] = {8, 9, 3, 4, 5, 6, 7};

constexpr size_t kMaxText = 255;

uint8_t Upper(uint8_t c) {
  return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 32) : c;
}

// The piece being played: its text and the position in it.
struct Cursor {
  const uint8_t* text;
  size_t len;
  size_t i = 0;

  bool AtEnd() const { return i >= len; }
  uint8_t Peek() const { return AtEnd() ? 0 : Upper(text[i]); }
  // A run of decimal digits as an unsigned 16-bit value (a longer run wraps);
  // 0 when there is none.
  uint16_t Number() {
    uint16_t n = 0;
    while (!AtEnd() && text[i] >= '0' && text[i] <= '9')
      n = static_cast<uint16_t>(n * 10 + (text[i++] - '0'));
    return n;
  }
  // Each full stop adds half of the time base. The base stops growing where it
  // would leave 32 bits (a run of some 38 dots), instead of wrapping round.
  uint32_t Dots() {
    uint32_t base = 1000;
    while (!AtEnd() && text[i] == '.') {
      ++i;
      uint32_t half = base / 2;
      base = base > UINT32_MAX - half ? UINT32_MAX : base + half;
    }
    return base;
  }
};

// DelayMs counts in 32 bits; a note of a very long dotted length takes more.
void Wait(uint64_t ms) {
  while (ms > 0) {
    uint32_t part = ms > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(ms);
    DelayMs(part);
    ms -= part;
  }
}

uint64_t RoundHalfAway(double v) {
  return static_cast<uint64_t>(std::llround(v));
}

// A note; returns the key that stopped the piece, or a space.
uint8_t PlayNote(Cursor& p, uint8_t letter) {
  int note = 7 * Music().MusicOctave + kLetterK[letter - 'A'];
  if (p.Peek() == '#' || p.Peek() == '+') {
    note += 60;
    ++p.i;
  } else if (p.Peek() == '-') {
    note += 59;
    ++p.i;
  }
  uint32_t length = p.Number();
  if (length == 0) length = Music().MusicLength;
  uint32_t base = p.Dots();

  uint64_t note_ms = RoundHalfAway(double(base) / Music().MusicTempo / length * 240.0);
  uint64_t sound_ms = RoundHalfAway(double(note_ms) * Music().MusicStyle / 8.0);
  uint64_t silent_ms = note_ms - sound_ms;

  SpeakerTone(NoteFreq[static_cast<size_t>(note)]);
  Wait(sound_ms);
  if (silent_ms != 0) {
    SpeakerOff();
    Wait(silent_ms);
  }
  if (!KeyWaiting()) return ' ';
  uint8_t key = Upper(GetKey());
  SpeakerOff();
  return key;
}

void Pause(Cursor& p) {
  SpeakerOff();
  uint32_t length = p.Number();
  if (length < 1 || length > 64) length = Music().MusicLength;
  uint32_t base = p.Dots();
  Wait(uint64_t{base / Music().MusicTempo} * (240 / length));
}

}  // namespace

const std::array<uint16_t, kNoteFreqEntries> NoteFreq = MakeNoteFreq();

uint8_t PlayMusic(std::string_view text) {
  uint8_t copy[kMaxText];
  size_t len = text.size() < kMaxText ? text.size() : kMaxText;
  for (size_t i = 0; i < len; ++i) copy[i] = static_cast<uint8_t>(text[i]);
  Cursor p{copy, len};
  uint8_t stop = ' ';
  SetCheckBreak(false);

  while (!p.AtEnd() && stop == ' ') {
    uint8_t c = Upper(copy[p.i++]);
    switch (c) {
      case 'A':
      case 'B':
      case 'C':
      case 'D':
      case 'E':
      case 'F':
      case 'G':
        stop = PlayNote(p, c);
        break;
      case 'L': {
        uint16_t n = p.Number();
        Music().MusicLength = (n < 1 || n > 64) ? 4 : n;
        break;
      }
      case 'O': {
        uint16_t n = p.Number();
        Music().MusicOctave = n > 7 ? 3 : n;
        break;
      }
      case 'T': {
        uint16_t n = p.Number();
        Music().MusicTempo = (n < 32 || n > 255) ? 120 : n;
        break;
      }
      case 'P':
        Pause(p);
        break;
      case 'M':
        if (p.AtEnd()) break;
        switch (Upper(copy[p.i++])) {
          case 'S':
            Music().MusicStyle = 6;
            break;
          case 'N':
            Music().MusicStyle = 7;
            break;
          case 'L':
            Music().MusicStyle = 8;
            break;
          default:
            break;
        }
        break;
      default:
        break;
    }
  }
  SpeakerOff();
  return stop;
}

}  // namespace render
