// A zlib stream (deflate inside zlib's header and Adler-32) of a PNG image's
// raw scanlines, made for pictures of text cells. A general compressor spends
// most of its time finding repeats that the cell grid gives for free: the same
// pixel again (runs of a background), the scanline above (a glyph's vertical
// strokes, blank lines), the scanline two or four above (dithered shades), the
// same line of the text row above, and the same line of a cell or a few to the
// left (a glyph or a shade repeated along the row). Those distances and the
// last matches' ones are tried first at every position; two small hash tables
// (an 8-byte key's last position, a short chain of 4-byte keys) catch the
// rest. The matches are taken greedily, a short one put off by a byte when a
// longer one starts there; the Huffman codes are built for each block of
// tokens, and a block is written with them, with the fixed codes or stored,
// whichever is smallest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pc::pixels {

// What the caller knows of the picture. It only guides the search: any value
// gives a valid stream of the same rows, and zeros mean "unknown".
struct RowsHint {
  int bits_per_pixel = 8;  // 1, 2, 4 or 8 (a palette picture), 24 (RGB)
  int cell_width = 0;      // pixels
  int cell_height = 0;     // scanlines
};

// The zlib stream of `rows` rows of `stride` bytes each (a PNG scanline: its
// filter byte, then the row's pixels), read from raw.
std::vector<uint8_t> DeflateRows(const uint8_t* raw, size_t stride, size_t rows,
                                 const RowsHint& hint);

// The most symbols a code of CodeLengths may have (deflate's literal/length
// alphabet).
constexpr int kMaxCodeSymbols = 288;

// The bit lengths of a minimum-redundancy prefix code for the counts
// freq[0..n) (2 <= n <= kMaxCodeSymbols, n <= 2^max_bits), none longer than
// max_bits (at most 15): 0 for a symbol that never occurs, and a complete code
// of at least two symbols (a lone one is paired with an unused symbol). Each
// block's Huffman codes are made so.
void CodeLengths(const uint32_t* freq, int n, int max_bits, uint8_t* lengths);

}  // namespace pc::pixels
