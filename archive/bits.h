// The bit reader of the old PKZIP methods: bits taken from the low end of
// each byte first. Reading past the end gives zeros and marks the reader, so
// a decoder checks once per symbol instead of once per bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace archive {

struct BitReader {
  std::span<const uint8_t> in;
  size_t pos = 0;    // next byte of in to take into buf
  uint64_t buf = 0;  // bits taken and not yet used, the next one lowest
  int count = 0;     // how many bits buf holds
  bool past_end = false;
};

// The next n bits (n <= 32), the first read in the lowest place.
inline uint32_t GetBits(BitReader& r, int n) {
  while (r.count < n) {
    uint64_t byte = 0;
    if (r.pos < r.in.size()) {
      byte = r.in[r.pos++];
    } else {
      r.past_end = true;
    }
    r.buf |= byte << r.count;
    r.count += 8;
  }
  const uint32_t v = static_cast<uint32_t>(r.buf & ((uint64_t{1} << n) - 1));
  r.buf >>= n;
  r.count -= n;
  return v;
}

}  // namespace archive
