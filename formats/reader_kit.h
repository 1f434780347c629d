// What the readers share: a cursor over a file's bytes that never reads past
// them, and the palette and font blocks several formats store alike.
#pragma once

#include <string_view>

#include "formats/picture.h"

namespace formats {

// Reads forward; a read past the end gives zeros and sets `bad`.
struct ByteReader {
  Bytes d;
  size_t at = 0;
  bool bad = false;

  size_t Left() const { return d.size() - at; }
  uint8_t Byte() {
    if (at >= d.size()) {
      bad = true;
      return 0;
    }
    return d[at++];
  }
  uint16_t Word() {
    const uint8_t lo = Byte();
    return static_cast<uint16_t>(lo | Byte() << 8);
  }
  uint32_t BigDword() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | Byte();
    return v;
  }
  Bytes Take(size_t n) {
    if (n > Left()) {
      bad = true;
      at = d.size();
      return {};
    }
    at += n;
    return d.subspan(at - n, n);
  }
  // Whether the next bytes are `text`; they are taken when they are.
  bool Is(std::string_view text) {
    if (text.size() > Left()) return false;
    for (size_t i = 0; i < text.size(); ++i)
      if (d[at + i] != static_cast<uint8_t>(text[i])) return false;
    at += text.size();
    return true;
  }
};

// 16 colours of three 6-bit values (red, green, blue) into the palette.
inline bool ReadPalette6(ByteReader& in, Picture& p) {
  const Bytes b = in.Take(48);
  if (in.bad) return false;
  for (size_t i = 0; i < 16; ++i)
    p.palette[i] = {Dac6(b[i * 3]), Dac6(b[i * 3 + 1]), Dac6(b[i * 3 + 2])};
  p.own_palette = true;
  return true;
}

// A font of `glyphs` glyphs `height` rows high, one byte a row.
inline bool ReadFont(ByteReader& in, int height, int glyphs, Font& font) {
  const Bytes b = in.Take(static_cast<size_t>(height) * static_cast<size_t>(glyphs));
  if (in.bad) return false;
  font.height = height;
  font.glyphs = glyphs;
  font.bits.assign(b.begin(), b.end());
  return true;
}

}  // namespace formats

namespace formats {

// The attribute of PCBoard's "@X" and two hex digits at `at` in d, or -1.
int PcBoardCode(Bytes d, size_t at);

}  // namespace formats
