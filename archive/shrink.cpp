// Shrink (zip method 1): LZW whose codes grow from 9 to 13 bits when the
// stream says so (code 256, then 1) and whose table is partly cleared on
// request (code 256, then 2: every code that is no other code's prefix
// becomes free). Free codes are taken lowest first. Each code's string is
// copied from where it was last written, so the table holds no strings.
#include <cstring>
#include <vector>

#include "archive/bits.h"
#include "archive/codecs.h"

namespace archive {

namespace {

constexpr int kMinCodeBits = 9;
constexpr int kMaxCodeBits = 13;
constexpr uint32_t kCodes = 1u << kMaxCodeBits;
constexpr uint32_t kControl = 256;
constexpr uint32_t kGrow = 1;          // after kControl: one bit more per code
constexpr uint32_t kPartialClear = 2;  // after kControl: free the leaves
constexpr uint16_t kUnused = 0xFFFF;

struct Code {
  uint16_t prefix = kUnused;  // kUnused: the code is free
  uint16_t length = 0;        // bytes of its string
  size_t last_at = 0;         // where its string was last written
};

struct Unshrinker {
  std::vector<Code> table = std::vector<Code>(kCodes);
  std::vector<uint16_t> free_codes;  // ascending
  size_t next_free = 0;              // index into free_codes
  int code_bits = kMinCodeBits;
};

void Reset(Unshrinker& u) {
  for (uint32_t c = 0; c < 256; ++c) u.table[c] = {static_cast<uint16_t>(c), 1, 0};
  u.free_codes.clear();
  for (uint32_t c = kControl + 1; c < kCodes; ++c) u.free_codes.push_back(static_cast<uint16_t>(c));
  u.next_free = 0;
}

uint32_t PeekFree(const Unshrinker& u) {
  return u.next_free < u.free_codes.size() ? u.free_codes[u.next_free] : kUnused;
}

void PartialClear(Unshrinker& u) {
  std::vector<bool> is_prefix(kCodes, false);
  for (uint32_t c = kControl + 1; c < kCodes; ++c)
    if (u.table[c].prefix != kUnused) is_prefix[u.table[c].prefix] = true;
  u.free_codes.clear();
  for (uint32_t c = kControl + 1; c < kCodes; ++c) {
    if (is_prefix[c]) continue;
    u.table[c].prefix = kUnused;
    u.free_codes.push_back(static_cast<uint16_t>(c));
  }
  u.next_free = 0;
}

// The next data code, the control codes handled on the way; kUnused for a
// control code that means nothing.
uint32_t ReadCode(Unshrinker& u, BitReader& r) {
  for (;;) {
    const uint32_t code = GetBits(r, u.code_bits);
    if (code != kControl) return code;
    const uint32_t what = GetBits(r, u.code_bits);
    if (what == kGrow && u.code_bits < kMaxCodeBits) {
      ++u.code_bits;
    } else if (what == kPartialClear) {
      PartialClear(u);
    } else {
      return kUnused;
    }
  }
}

}  // namespace

bool Unshrink(std::span<const uint8_t> in, std::span<uint8_t> out, std::string& error) {
  if (out.empty()) return true;
  Unshrinker u;
  Reset(u);
  BitReader r{in};
  const uint32_t first = ReadCode(u, r);
  if (r.past_end) {
    error = kEndsEarly;
    return false;
  }
  if (first > 255) {
    error = kDamaged;
    return false;
  }
  out[0] = static_cast<uint8_t>(first);
  u.table[first].last_at = 0;
  size_t at = 1;
  uint32_t prev = first;
  uint8_t first_byte = static_cast<uint8_t>(first);
  while (at < out.size()) {
    const uint32_t code = ReadCode(u, r);
    if (r.past_end) {
      error = kEndsEarly;
      return false;
    }
    if (code == kUnused) {
      error = kDamaged;
      return false;
    }
    if (code == PeekFree(u)) {
      // The code being defined right now: the previous string and its own first byte.
      if (u.table[prev].prefix == kUnused) {
        error = kDamaged;
        return false;
      }
      u.table[code] = {static_cast<uint16_t>(prev), static_cast<uint16_t>(u.table[prev].length + 1),
                       u.table[prev].last_at};
      out[at] = first_byte;
    }
    Code& c = u.table[code];
    if (c.prefix == kUnused) {
      error = kDamaged;
      return false;
    }
    if (c.length > out.size() - at) {
      error = kGoesOn;
      return false;
    }
    if (code < 256) {
      out[at] = static_cast<uint8_t>(code);
    } else {
      std::memmove(&out[at], &out[c.last_at], c.length);
    }
    first_byte = out[at];
    // The new code: the previous string and this one's first byte.
    if (const uint32_t fresh = PeekFree(u); fresh != kUnused) {
      ++u.next_free;
      u.table[fresh] = {static_cast<uint16_t>(prev),
                        static_cast<uint16_t>(u.table[prev].length + 1), u.table[prev].last_at};
    }
    c.last_at = at;
    at += c.length;
    prev = code;
  }
  return true;
}

}  // namespace archive
