// Implode (zip method 6): runs and literals coded with Shannon-Fano trees
// given at the start as bit lengths in runs ("n codes of length l", one byte
// each). The trees' codes are those of a canonical prefix code with every bit
// inverted, the longest codes taking the lowest values; they are read one bit
// at a time, each bit inverted, against the canonical counts.
#include <array>

#include "archive/bits.h"
#include "archive/codecs.h"

namespace archive {

namespace {

constexpr int kMaxBits = 16;

struct Tree {
  std::array<uint16_t, kMaxBits + 1> count{};  // codes of each length
  std::array<uint16_t, 256> symbol{};          // by length, then by value
};

// Reads a tree of n symbols; false when the description is damaged or the
// code over-full.
bool ReadTree(BitReader& r, int n, Tree& t) {
  std::array<uint8_t, 256> lengths{};
  const int bytes = static_cast<int>(GetBits(r, 8)) + 1;
  int filled = 0;
  for (int i = 0; i < bytes; ++i) {
    const uint32_t b = GetBits(r, 8);
    const int length = static_cast<int>(b & 15) + 1;
    const int times = static_cast<int>(b >> 4) + 1;
    if (filled + times > n) return false;
    for (int k = 0; k < times; ++k)
      lengths[static_cast<size_t>(filled++)] = static_cast<uint8_t>(length);
  }
  if (filled != n || r.past_end) return false;
  for (int s = 0; s < n; ++s) ++t.count[lengths[static_cast<size_t>(s)]];
  int left = 1;
  for (int len = 1; len <= kMaxBits; ++len) {
    left = (left << 1) - t.count[static_cast<size_t>(len)];
    if (left < 0) return false;
  }
  std::array<uint16_t, kMaxBits + 2> offset{};
  for (int len = 1; len <= kMaxBits; ++len)
    offset[static_cast<size_t>(len + 1)] =
        static_cast<uint16_t>(offset[static_cast<size_t>(len)] + t.count[static_cast<size_t>(len)]);
  for (int s = 0; s < n; ++s) {
    const size_t len = lengths[static_cast<size_t>(s)];
    t.symbol[offset[len]++] = static_cast<uint16_t>(s);
  }
  return true;
}

// The next symbol, or -1 for a code the tree does not have.
int Decode(BitReader& r, const Tree& t) {
  int code = 0, first = 0, index = 0;
  for (int len = 1; len <= kMaxBits; ++len) {
    code |= static_cast<int>(GetBits(r, 1) ^ 1);
    const int count = t.count[static_cast<size_t>(len)];
    if (code - first < count) return t.symbol[static_cast<size_t>(index + code - first)];
    index += count;
    first = (first + count) << 1;
    code <<= 1;
  }
  return -1;
}

}  // namespace

bool Explode(std::span<const uint8_t> in, uint16_t flags, std::span<uint8_t> out,
             std::string& error) {
  const bool big_window = (flags & 2) != 0;    // 8 KiB, else 4 KiB
  const bool literal_tree = (flags & 4) != 0;  // else literals are plain bytes
  const int low_bits = big_window ? 7 : 6;
  const size_t min_match = literal_tree ? 3 : 2;
  BitReader r{in};
  Tree literals, lengths, distances;
  if ((literal_tree && !ReadTree(r, 256, literals)) || !ReadTree(r, 64, lengths) ||
      !ReadTree(r, 64, distances)) {
    error = kDamaged;
    return false;
  }
  size_t at = 0;
  while (at < out.size()) {
    if (GetBits(r, 1) == 1) {
      const int b = literal_tree ? Decode(r, literals) : static_cast<int>(GetBits(r, 8));
      if (b < 0) {
        error = kDamaged;
        return false;
      }
      if (r.past_end) break;
      out[at++] = static_cast<uint8_t>(b);
      continue;
    }
    const uint32_t low = GetBits(r, low_bits);
    const int high = Decode(r, distances);
    int length = Decode(r, lengths);
    if (high < 0 || length < 0) {
      error = kDamaged;
      return false;
    }
    if (length == 63) length += static_cast<int>(GetBits(r, 8));
    if (r.past_end) break;
    const size_t distance = ((static_cast<size_t>(high) << low_bits) | low) + 1;
    const size_t n = static_cast<size_t>(length) + min_match;
    if (n > out.size() - at) {
      error = kGoesOn;
      return false;
    }
    // Bytes before the start of the member read as zeros.
    for (size_t i = 0; i < n; ++i, ++at) out[at] = at >= distance ? out[at - distance] : 0;
  }
  if (at < out.size()) {
    error = kEndsEarly;
    return false;
  }
  return true;
}

}  // namespace archive
