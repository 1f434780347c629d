// The ANSI music player: plays a piece of music text (notes A to G with
// lengths and dots, octave, default length, tempo, pauses, articulation) on the
// PC speaker, synchronously, note by note. The settings persist for the whole
// run, across pieces and across screen files.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "pc/machine.h"

namespace render {

struct MusicSettings {
  uint16_t MusicOctave = 3;   // 0 to 7; octave 3 starts at middle C
  uint16_t MusicLength = 4;   // default note length: 1 whole, 4 quarter, up to 64
  uint16_t MusicTempo = 120;  // quarter notes per minute, 32 to 255
  uint8_t MusicStyle = 7;     // eighths of a note's time that it sounds: 6, 7 or 8
};

// The music settings of the current machine.
inline MusicSettings& Music() {
  return pc::Record<MusicSettings>();
}

// Notes are numbered 7 x octave + k, k = 3..9 for C..B; a sharp adds 60. Entry
// 1 is the A below C of octave 0. Entries 57, 58, 117 and 118 (A, B, A sharp and
// B sharp of octave 7) go beyond the old 116-entry table and carry their
// equal-tempered pitch like the rest. Entry 0 is unused.
constexpr int kNoteFreqEntries = 119;
extern const std::array<uint16_t, kNoteFreqEntries> NoteFreq;

// Plays text (at most 255 characters are looked at). Returns the stop key: a
// space when the piece ran to its end, else the upper-cased key that stopped
// it (0 for an extended key). Turns the console's break checking off.
uint8_t PlayMusic(std::string_view text);

}  // namespace render
