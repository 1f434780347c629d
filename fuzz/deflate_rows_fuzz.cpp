// The rows' deflate encoder on any bytes as rows of any length, with any
// hint: zlib's decoder must give back exactly the rows, and the stream may be
// no larger than the rows stored (blocks of at most 16384 tokens, each with a
// few bytes of header), so nothing ever expands much.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "pc/pixels/deflate_rows.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  // The first five bytes: the row length (1 to 65536), bits per pixel, and
  // the cell's width and height as signed bytes (a wrong hint must do no harm).
  const size_t stride = 1 + (data[0] | static_cast<size_t>(data[1]) << 8);
  pc::pixels::RowsHint hint;
  hint.bits_per_pixel = static_cast<int8_t>(data[2]);
  hint.cell_width = static_cast<int8_t>(data[3]);
  hint.cell_height = static_cast<int8_t>(data[4]);
  data += 5, size -= 5;
  const size_t rows = size / stride;
  const size_t n = rows * stride;
  const std::vector<uint8_t> z = pc::pixels::DeflateRows(data, stride, rows, hint);
  if (z.size() > n + n / 1000 + 64) std::abort();
  std::vector<uint8_t> back(n + 1);
  uLongf got = back.size();
  if (uncompress(back.data(), &got, z.data(), z.size()) != Z_OK || got != n) std::abort();
  for (size_t i = 0; i < n; ++i)
    if (back[i] != data[i]) std::abort();
  return 0;
}
