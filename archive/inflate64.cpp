// Deflate64 (zip method 9): deflate with a 64 KiB window, length code 285
// taking 16 extra bits (base 3) instead of meaning 258, and distance codes 30
// and 31 in use. The whole member is decoded into its buffer, so the window is
// the output itself. Codes are read one bit at a time against canonical counts.
#include <array>

#include "archive/bits.h"
#include "archive/codecs.h"

namespace archive {

namespace {

// Deflate's longest code is 15 bits, so Decode gives up with -1 after reading 15 bits without a
// match.
constexpr int kMaxBits = 15;

// count[len] is the number of codes of each length (count[0] counts unused symbols and is never
// read by Decode); symbol lists the used symbols sorted by length, then by value, and 288 entries
// cover the literal/length alphabet.
struct Huffman {
  std::array<uint16_t, kMaxBits + 1> count{};
  std::array<uint16_t, 288> symbol{};
};

// False for an over-full code. Incomplete codes are allowed (a lone distance code).
bool Build(Huffman& h, const uint8_t* lengths, int n) {
  h.count.fill(0);
  for (int s = 0; s < n; ++s) ++h.count[lengths[s]];
  // left is the code space still free, doubling at each length: lengths {1,1} leave 2-2=0, a
  // complete code, while {1,1,1} leave -1, over-full.
  int left = 1;
  for (int len = 1; len <= kMaxBits; ++len) {
    left = (left << 1) - h.count[static_cast<size_t>(len)];
    if (left < 0) return false;
  }
  // offset[len] is where the symbols of length len start in symbol; symbols of length 0 are
  // skipped, so those of length 1 start at 0.
  std::array<uint16_t, kMaxBits + 2> offset{};
  for (int len = 1; len <= kMaxBits; ++len)
    offset[static_cast<size_t>(len + 1)] =
        static_cast<uint16_t>(offset[static_cast<size_t>(len)] + h.count[static_cast<size_t>(len)]);
  for (int s = 0; s < n; ++s)
    if (lengths[s] != 0) h.symbol[offset[lengths[s]]++] = static_cast<uint16_t>(s);
  return true;
}

// Deflate's codes start with their highest bit.
int Decode(BitReader& r, const Huffman& h) {
  // code holds the bits read so far, first the first canonical code of the current length, index
  // where that length's symbols start; e.g. A=1, B=2, C=2 bits: bit 0 gives A, bits 1,1 give code
  // 3, first 2, so symbol[1+1]=C.
  int code = 0, first = 0, index = 0;
  for (int len = 1; len <= kMaxBits; ++len) {
    code |= static_cast<int>(GetBits(r, 1));
    const int count = h.count[static_cast<size_t>(len)];
    if (code - first < count) return h.symbol[static_cast<size_t>(index + code - first)];
    index += count;
    first = (first + count) << 1;
    code <<= 1;
  }
  return -1;
}

// From the deflate format, with deflate64's last length and two more distances.
constexpr std::array<uint16_t, 29> kLengthBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                  15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                  67, 83, 99, 115, 131, 163, 195, 227, 3};
constexpr std::array<uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
constexpr std::array<uint32_t, 32> kDistBase = {
    1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
    49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
    2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr std::array<uint8_t, 32> kDistExtra = {0,  0,  0,  0,  1,  1,  2,  2,  3,  3, 4,
                                                4,  5,  5,  6,  6,  7,  7,  8,  8,  9, 9,
                                                10, 10, 11, 11, 12, 12, 13, 13, 14, 14};

// State shared by every block: at is both the count of bytes written and the point back-references
// measure from, and error holds the message of the block function that returned false.
struct Inflater {
  BitReader r;
  std::span<uint8_t> out;
  size_t at = 0;
  const char* error = nullptr;
};

bool Codes(Inflater& f, const Huffman& lit, const Huffman& dist) {
  for (;;) {
    const int sym = Decode(f.r, lit);
    // Past the end GetBits padded with zeros, so the symbol may be garbage and is checked before
    // use.
    if (f.r.past_end) return (f.error = kEndsEarly), false;
    // Symbols 286 and 287 have fixed-code lengths but no meaning.
    if (sym < 0 || sym > 285) return (f.error = kDamaged), false;
    if (sym < 256) {
      if (f.at == f.out.size()) return (f.error = kGoesOn), false;
      f.out[f.at++] = static_cast<uint8_t>(sym);
      continue;
    }
    if (sym == 256) return true;
    const size_t li = static_cast<size_t>(sym - 257);
    // Index 28 is code 285: base 3 plus 16 extra bits gives lengths 3 to 65538.
    const size_t length = kLengthBase[li] + GetBits(f.r, kLengthExtra[li]);
    const int ds = Decode(f.r, dist);
    if (ds < 0 || ds > 31) return (f.error = kDamaged), false;
    const size_t distance =
        kDistBase[static_cast<size_t>(ds)] + GetBits(f.r, kDistExtra[static_cast<size_t>(ds)]);
    // One check covers the length and distance bits read since the last one.
    if (f.r.past_end) return (f.error = kEndsEarly), false;
    // The window is the output itself, so a distance may not reach before the member's first byte.
    if (distance > f.at) return (f.error = kDamaged), false;
    if (length > f.out.size() - f.at) return (f.error = kGoesOn), false;
    // Copying byte by byte lets a copy overlap its own output: distance 1, length 4 repeats the
    // last byte four times.
    for (size_t i = 0; i < length; ++i, ++f.at) f.out[f.at] = f.out[f.at - distance];
  }
}

// Whole bytes are added to buf at a time, so count % 8 is what is left of the partly used byte;
// dropping it aligns the reader.
bool Stored(Inflater& f) {
  // To the byte boundary; whole bytes stay in the reader.
  f.r.buf >>= f.r.count % 8;
  f.r.count -= f.r.count % 8;
  const uint32_t len = GetBits(f.r, 16);
  const uint32_t nlen = GetBits(f.r, 16);
  if (f.r.past_end) return (f.error = kEndsEarly), false;
  // nlen must be the ones' complement of len in 16 bits.
  if (len != (~nlen & 0xFFFF)) return (f.error = kDamaged), false;
  for (uint32_t i = 0; i < len; ++i) {
    const uint8_t b = static_cast<uint8_t>(GetBits(f.r, 8));
    if (f.r.past_end) return (f.error = kEndsEarly), false;
    if (f.at == f.out.size()) return (f.error = kGoesOn), false;
    f.out[f.at++] = b;
  }
  return true;
}

// The fixed code's results from Build go unchecked because both of its codes are complete.
bool Fixed(Inflater& f) {
  uint8_t lengths[288];
  for (int s = 0; s < 288; ++s) lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
  Huffman lit, dist;
  Build(lit, lengths, 288);
  for (int s = 0; s < 32; ++s) lengths[s] = 5;
  Build(dist, lengths, 32);
  return Codes(f, lit, dist);
}

bool Dynamic(Inflater& f) {
  // The order in which the code-length code's lengths are stored.
  static constexpr uint8_t kOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                         11, 4,  12, 3, 13, 2, 14, 1, 15};
  const int nlen = static_cast<int>(GetBits(f.r, 5)) + 257;
  const int ndist = static_cast<int>(GetBits(f.r, 5)) + 1;
  const int ncode = static_cast<int>(GetBits(f.r, 4)) + 4;
  if (nlen > 288 || ndist > 32) return (f.error = kDamaged), false;
  // 320 = 288 + 32 holds literal and distance lengths back to back, so a repeat may run from one
  // into the other.
  uint8_t lengths[320] = {};
  for (int i = 0; i < ncode; ++i) lengths[kOrder[i]] = static_cast<uint8_t>(GetBits(f.r, 3));
  Huffman lencode, lit, dist;
  if (!Build(lencode, lengths, 19)) return (f.error = kDamaged), false;
  for (int i = 0; i < nlen + ndist;) {
    int sym = Decode(f.r, lencode);
    if (f.r.past_end) return (f.error = kEndsEarly), false;
    if (sym < 0) return (f.error = kDamaged), false;
    if (sym < 16) {
      lengths[i++] = static_cast<uint8_t>(sym);
      continue;
    }
    uint8_t value = 0;
    int times = 0;
    if (sym == 16) {
      // Code 16 repeats the previous length 3 to 6 times, so it needs one before it.
      if (i == 0) return (f.error = kDamaged), false;
      value = lengths[i - 1];
      times = 3 + static_cast<int>(GetBits(f.r, 2));
    } else if (sym == 17) {
      times = 3 + static_cast<int>(GetBits(f.r, 3));
    } else {
      times = 11 + static_cast<int>(GetBits(f.r, 7));
    }
    if (i + times > nlen + ndist) return (f.error = kDamaged), false;
    while (times-- > 0) lengths[i++] = value;
  }
  // Without a code for end-of-block (256) the block could never end.
  if (lengths[256] == 0) return (f.error = kDamaged), false;
  if (!Build(lit, lengths, nlen) || !Build(dist, lengths + nlen, ndist))
    return (f.error = kDamaged), false;
  return Codes(f, lit, dist);
}

}  // namespace

bool Inflate64(std::span<const uint8_t> in, std::span<uint8_t> out, std::string& error) {
  Inflater f{BitReader{in}, out};
  bool last = false;
  while (!last) {
    // Each block opens with its last-block flag, then a 2-bit type.
    last = GetBits(f.r, 1) == 1;
    const uint32_t type = GetBits(f.r, 2);
    bool ok = false;
    if (f.r.past_end) {
      f.error = kEndsEarly;
    } else if (type == 0) {
      ok = Stored(f);
    } else if (type == 1) {
      ok = Fixed(f);
    } else if (type == 2) {
      ok = Dynamic(f);
    } else {
      f.error = kDamaged;
    }
    if (!ok) {
      error = f.error;
      return false;
    }
  }
  // After the last block the output must be exactly full.
  if (f.at < out.size()) {
    error = kEndsEarly;
    return false;
  }
  return true;
}

}  // namespace archive
