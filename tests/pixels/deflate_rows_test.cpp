/*
 * Tests DeflateRows, which compresses scanlines that each start with a filter byte into a zlib
 * stream, and CodeLengths, which builds Huffman code lengths capped at a maximum bit count. Each
 * rows case builds raw bytes with MakeRows and compresses them under a RowsHint. Inflate decodes
 * the result with zlib's uncompress, and the test demands the exact input back within a per-case
 * byte bound. Check tests CodeLengths output for a complete code, for lengths that follow the
 * frequency order, and for the length limit. The corpus test reads gzip'd pictures from the source
 * tree and compares the output size with zlib's level 6.
 */
#include "pc/pixels/deflate_rows.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace pc::pixels {
namespace {

// The stream decoded by zlib: it must be exactly `size` bytes (the buffer has
// room for one more, so a stream that makes too many shows).
std::vector<uint8_t> Inflate(const std::vector<uint8_t>& z, size_t size) {
  // uncompress sets n to the number of bytes it wrote, so the resize keeps only the decoded bytes.
  // A stream that decodes to even one byte more than size makes the vector longer, or makes
  // uncompress fail, and either way the comparison fails.
  std::vector<uint8_t> out(size + 1);
  uLongf n = out.size();
  EXPECT_EQ(uncompress(out.data(), &n, z.data(), z.size()), Z_OK);
  out.resize(n);
  return out;
}

// compressBound gives room for any input, and compress2 overwrites n with the compressed length,
// so the function returns zlib's own size at `level`.
size_t ZlibSize(const std::vector<uint8_t>& raw, int level) {
  uLongf n = compressBound(raw.size());
  std::vector<uint8_t> z(n);
  compress2(z.data(), &n, raw.data(), raw.size(), level);
  return n;
}

// `rows` scanlines of `stride` bytes: filter byte 0, then pixel(y, x) for
// x = 0 .. stride - 2.
std::vector<uint8_t> MakeRows(size_t stride, size_t rows,
                              const std::function<uint8_t(size_t, size_t)>& pixel) {
  // The vector starts zeroed, so byte 0 of each row, the filter byte, stays 0 because the loop
  // starts at x = 1.
  std::vector<uint8_t> raw(stride * rows);
  for (size_t y = 0; y < rows; ++y)
    for (size_t x = 1; x < stride; ++x) raw[y * stride + x] = pixel(y, x - 1);
  return raw;
}

// Mixes y and x into one byte with fixed arithmetic, so rows vary but every run produces the same
// bytes.
uint8_t Noise(size_t y, size_t x) {
  return static_cast<uint8_t>((y * 0x9E3779B1u + x * 0x85EBCA77u) >> 13 ^
                              (x * x + y) * 0x27D4EB2Du);
}

struct Case {
  const char* name;
  size_t stride;
  std::vector<uint8_t> raw;
  RowsHint hint;
  size_t max_size;  // the most bytes the stream may take
};

constexpr RowsHint kVga9{4, 9, 16};  // 4-bit pixels, 9 x 16 cells
constexpr RowsHint kVga8{4, 8, 16};

TEST(DeflateRows, EveryKindOfRowsDecodesToItself) {
  // The fixed seed makes the random cases the same on every run. The lambdas below draw from this
  // one generator in the order the cases are built.
  std::mt19937 rng(1);
  std::vector<uint8_t> row(361);
  for (uint8_t& b : row) b = static_cast<uint8_t>(rng());
  const auto random = [&](size_t, size_t) { return static_cast<uint8_t>(rng()); };
  // The random cases allow the raw size plus about 1/1000 plus a few bytes. For 361 x 400 random
  // bytes that is 144400 + 144 + 16 = 144560.
  const Case cases[] = {
      {"blank 80 x 25", 361, MakeRows(361, 400, [](size_t, size_t) { return 0; }), kVga9, 400},
      {"one row repeated", 361, MakeRows(361, 400, [&](size_t, size_t x) { return row[x]; }), kVga9,
       361 + 800},
      // Light, medium and dark shades: glyph lines repeating every 2 or 4
      // scanlines and every cell, with the 9th column of each cell blank.
      {"dithered shades", 361,
       MakeRows(361, 400,
                [](size_t y, size_t x) {
                  // With two 4-bit pixels per byte, x * 2 % 9 places the byte in a 9-wide cell: x
                  // = 3 gives 6, which is drawn, and x = 8 gives 16 % 9 = 7, which is blank. shade
                  // steps every 128 rows, and shade % 3 wraps 3 back to 0.
                  const size_t column = x * 2 % 9, shade = y / 128;
                  const uint8_t lines[3][4] = {
                      {0x10, 0x00, 0x01, 0x00}, {0x1E, 0xE1, 0x1E, 0xE1}, {0xF7, 0x7F, 0xFF, 0x7F}};
                  return column >= 7 ? uint8_t{0} : lines[shade % 3][y % 4];
                }),
       kVga9, 2000},
      {"random bytes", 361, MakeRows(361, 400, random), kVga9, 361 * 400 + 361 * 400 / 1000 + 16},
      {"blank then random", 361,
       MakeRows(361, 400, [&](size_t y, size_t) { return y < 200 ? 0 : rng(); }), kVga9,
       361 * 200 + 361 * 200 / 1000 + 600},
      {"one row", 361, MakeRows(361, 1, Noise), kVga9, 361 + 16},
      {"no rows", 361, {}, kVga9, 16},
      {"stride 1", 1, std::vector<uint8_t>(1000), kVga9, 32},
      {"rows wider than 32 KiB", 40001,
       MakeRows(40001, 3,
                [&](size_t, size_t x) { return static_cast<uint8_t>(Noise(0, x) & 0x77); }),
       kVga8, 3 * 40001},
      {"8-bit cells", 721,
       MakeRows(721, 64,
                [](size_t y, size_t x) {
                  // The factor (x % 9 < 7) zeroes bytes 7 and 8 of every 9. For example, x = 10
                  // and y = 20 give (7 + 1) % 251 * 1 = 8.
                  return static_cast<uint8_t>((x / 9 * 7 + y / 16) % 251 * (x % 9 < 7));
                }),
       RowsHint{8, 9, 16}, 8000},
      {"24-bit pixels", 1 + 3 * 64,
       MakeRows(1 + 3 * 64, 32,
                [](size_t y, size_t x) {
                  // Every third byte is 0xAA. The others step by 40 every 24 bytes and every 16
                  // rows, so x = 25 and y = 16 give (1 + 1) * 40 = 80.
                  return static_cast<uint8_t>(x % 3 == 0 ? 0xAA : (x / 24 + y / 16) * 40);
                }),
       RowsHint{24, 8, 16}, 1500},
      {"a hint that is wrong", 33, MakeRows(33, 500, Noise), RowsHint{-3, 1000, -7}, 33 * 520},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Guards against dividing by a zero stride. The empty "no rows" case gives 0 rows, and "stride
    // 1" gives 1000 rows of only a filter byte.
    const size_t rows = c.stride ? c.raw.size() / c.stride : 0;
    const std::vector<uint8_t> z = DeflateRows(c.raw.data(), c.stride, rows, c.hint);
    EXPECT_EQ(Inflate(z, c.raw.size()), c.raw);
    EXPECT_LE(z.size(), c.max_size);
  }
}

// Kraft's sum of the lengths (in units of 2^-max_bits), and whether a more
// frequent symbol never has a longer code than a rarer one.
struct CodeCheck {
  uint64_t kraft = 0;
  bool ordered = true;
};
CodeCheck Check(const std::vector<uint32_t>& freq, const std::vector<uint8_t>& lengths,
                int max_bits) {
  CodeCheck c;
  for (size_t s = 0; s < freq.size(); ++s) {
    // A code of length l adds 2^(max_bits - l). A complete prefix code sums to exactly 2^max_bits:
    // {3, 3, 2, 1} at 15 bits gives 4096 + 4096 + 8192 + 16384 = 32768.
    if (lengths[s]) c.kraft += uint64_t{1} << (max_bits - lengths[s]);
    for (size_t t = 0; t < freq.size(); ++t)
      if (freq[s] && freq[t] && freq[s] > freq[t] && lengths[s] > lengths[t]) c.ordered = false;
  }
  return c;
}

TEST(DeflateRows, CodeLengthsAreCompleteOptimalAndWithinTheLimit) {
  // Fibonacci frequencies make an unlimited Huffman tree a chain whose depth grows with each
  // symbol, so the 15- and 7-bit limits here must actually cut lengths.
  std::vector<uint32_t> fibonacci(30);
  fibonacci[0] = fibonacci[1] = 1;
  for (size_t i = 2; i < fibonacci.size(); ++i) fibonacci[i] = fibonacci[i - 1] + fibonacci[i - 2];
  std::vector<uint32_t> with_unused = fibonacci;
  // A zero-frequency symbol inserted at index 3 puts an unused symbol in among used ones.
  with_unused.insert(with_unused.begin() + 3, 0);
  struct CodeCase {
    const char* name;
    std::vector<uint32_t> freq;
    int max_bits;
    std::vector<uint8_t> expected;  // empty: any code that passes the checks
  };
  // When fewer than two symbols are used, the expected lengths give two symbols length 1 each,
  // which keeps the Kraft sum complete. With all frequencies zero, the per-symbol loop below has
  // no used symbol to check.
  const CodeCase cases[] = {
      {"small", {1, 1, 2, 4}, 15, {3, 3, 2, 1}},
      {"unused symbols get no code", {0, 5, 0, 5, 10}, 15, {0, 2, 0, 2, 1}},
      {"a lone symbol is paired", {0, 0, 9}, 15, {1, 0, 1}},
      {"no symbols", {0, 0, 0}, 15, {1, 1, 0}},
      {"Fibonacci, 15 bits", fibonacci, 15, {}},
      {"Fibonacci with a gap, 15 bits", with_unused, 15, {}},
      {"Fibonacci, 7 bits (the code-length code)",
       std::vector<uint32_t>(fibonacci.begin(), fibonacci.begin() + 19),
       7,
       {}},
  };
  for (const CodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Filled with 99 so that any entry CodeLengths leaves unwritten breaks the limit check.
    std::vector<uint8_t> lengths(c.freq.size(), 99);
    CodeLengths(c.freq.data(), static_cast<int>(c.freq.size()), c.max_bits, lengths.data());
    if (!c.expected.empty()) {
      EXPECT_EQ(lengths, c.expected);
    }
    const CodeCheck check = Check(c.freq, lengths, c.max_bits);
    EXPECT_EQ(check.kraft, uint64_t{1} << c.max_bits);
    EXPECT_TRUE(check.ordered);
    for (size_t s = 0; s < c.freq.size(); ++s) {
      EXPECT_LE(lengths[s], c.max_bits);
      if (c.freq[s]) {
        EXPECT_GT(lengths[s], 0);
      }
    }
  }
}

// The real corpus's pictures: no larger than zlib's level 6 makes them.
TEST(DeflateRows, CorpusPicturesAreNoLargerThanZlibsDefault) {
  const std::filesystem::path dir = std::filesystem::path(ZV_SOURCE_DIR) / "tests/data/pixels";
  struct Picture {
    const char* file;
    size_t stride;
    RowsHint hint;
  };
  for (const Picture& p : {Picture{"cl_-al05.d4.s321.raw.gz", 321, kVga8},
                           Picture{"cpbug1.d4.s361.raw.gz", 361, kVga9}}) {
    SCOPED_TRACE(p.file);
    gzFile in = gzopen((dir / p.file).c_str(), "rb");
    ASSERT_NE(in, nullptr);
    // gzread reads at most this 1 MiB buffer, so a larger picture would be cut at that size.
    // ASSERT_GT also catches gzread's negative return on error.
    std::vector<uint8_t> raw(1 << 20);
    const int n = gzread(in, raw.data(), static_cast<unsigned>(raw.size()));
    gzclose(in);
    ASSERT_GT(n, 0);
    raw.resize(static_cast<size_t>(n));
    // The decompressed picture must be a whole number of rows of the given stride.
    ASSERT_EQ(raw.size() % p.stride, 0u);
    const std::vector<uint8_t> z = DeflateRows(raw.data(), p.stride, raw.size() / p.stride, p.hint);
    EXPECT_EQ(Inflate(z, raw.size()), raw);
    EXPECT_LE(z.size(), ZlibSize(raw, 6));
  }
}

}  // namespace
}  // namespace pc::pixels
