// PSF font files made by the tests: a known pattern in every glyph, in the
// version-1 and version-2 layouts, with or without a Unicode table, plain or
// gzip-compressed.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pc/cp437.h"

namespace zvtest {

// Row y of glyph g: distinct for every glyph and row, and never blank.
inline uint8_t PatternRow(int g, int y) {
  return static_cast<uint8_t>((g * 7 + y * 13) | 0x10);
}

inline void PutLe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// PSF1, 256 glyphs of 8 x height; with a table naming glyph g as the code
// page 437 character order[g].
inline std::vector<uint8_t> MakePsf1(int height, const std::vector<int>& order = {}) {
  std::vector<uint8_t> f = {0x36, 0x04, static_cast<uint8_t>(order.empty() ? 0 : 2),
                            static_cast<uint8_t>(height)};
  for (int g = 0; g < 256; ++g)
    for (int y = 0; y < height; ++y) f.push_back(PatternRow(g, y));
  for (int g = 0; g < static_cast<int>(order.size()); ++g) {
    char32_t u = pc::kCp437Glyph[order[g]];
    f.push_back(static_cast<uint8_t>(u)), f.push_back(static_cast<uint8_t>(u >> 8));
    f.push_back(0xFF), f.push_back(0xFF);
  }
  return f;
}

// PSF2 of `count` glyphs, width x height; glyph rows carry the pattern in
// their first byte. With a table as for MakePsf1 (UTF-8, with a sequence
// entry before each terminator, which must be skipped).
inline std::vector<uint8_t> MakePsf2(int width, int height, int count,
                                     const std::vector<int>& order = {}) {
  int row_bytes = (width + 7) / 8;
  std::vector<uint8_t> f = {0x72, 0xB5, 0x4A, 0x86};
  PutLe32(f, 0);
  PutLe32(f, 32);
  PutLe32(f, order.empty() ? 0 : 1);
  PutLe32(f, static_cast<uint32_t>(count));
  PutLe32(f, static_cast<uint32_t>(height * row_bytes));
  PutLe32(f, static_cast<uint32_t>(height));
  PutLe32(f, static_cast<uint32_t>(width));
  for (int g = 0; g < count; ++g)
    for (int y = 0; y < height; ++y)
      for (int b = 0; b < row_bytes; ++b) f.push_back(b == 0 ? PatternRow(g, y) : 0);
  for (int g = 0; g < static_cast<int>(order.size()); ++g) {
    std::string utf8;
    pc::AppendUtf8(utf8, pc::kCp437Glyph[order[g]]);
    f.insert(f.end(), utf8.begin(), utf8.end());
    f.insert(f.end(), {0xFE, 'x', 'y', 0xFF});
  }
  return f;
}

inline std::vector<uint8_t> Gzip(const std::vector<uint8_t>& data) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::vector<uint8_t> out(deflateBound(&z, static_cast<uLong>(data.size())) + 32);
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

}  // namespace zvtest
