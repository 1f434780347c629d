// Reduce (zip methods 2 to 5). Two stages: bytes come out of "follower
// sets" (for each byte, up to 32 bytes likely to follow it, read at the
// start), then a small state machine turns them into literals and runs
// copied from up to 4 KiB back, with 144 (DLE) as the escape. The compression
// factor (1 to 4) splits the run's first byte between length and distance.
#include <array>

#include "archive/bits.h"
#include "archive/codecs.h"

namespace archive {

namespace {

constexpr uint8_t kDle = 144;

struct FollowerSet {
  uint8_t count = 0;
  std::array<uint8_t, 32> bytes{};
};

// Bits of an index into a set of n followers.
int IndexBits(int n) {
  if (n > 16) return 5;
  if (n > 8) return 4;
  if (n > 4) return 3;
  if (n > 2) return 2;
  return n > 0 ? 1 : 0;
}

enum class RunState { kLiteral, kAfterDle, kLongLength, kDistance };

struct Unreducer {
  std::array<FollowerSet, 256> sets{};
  uint8_t last = 0;
  RunState state = RunState::kLiteral;
  uint32_t run_byte = 0;  // the byte after DLE: length and distance's high part
  uint32_t length = 0;
};

bool ReadSets(Unreducer& u, BitReader& r) {
  for (int c = 255; c >= 0; --c) {
    FollowerSet& s = u.sets[static_cast<size_t>(c)];
    s.count = static_cast<uint8_t>(GetBits(r, 6));
    if (s.count > 32) return false;
    for (int i = 0; i < s.count; ++i)
      s.bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(GetBits(r, 8));
  }
  return true;
}

uint8_t NextByte(Unreducer& u, BitReader& r) {
  const FollowerSet& s = u.sets[u.last];
  uint8_t b = 0;
  if (s.count == 0 || GetBits(r, 1) == 1) {
    b = static_cast<uint8_t>(GetBits(r, 8));
  } else {
    const uint32_t i = GetBits(r, IndexBits(s.count));
    // An index past the set is damage; the caller sees it through the output.
    b = s.bytes[i < s.count ? i : 0];
  }
  u.last = b;
  return b;
}

}  // namespace

bool Unreduce(std::span<const uint8_t> in, int factor, std::span<uint8_t> out, std::string& error) {
  if (factor < 1 || factor > 4) {
    error = kDamaged;
    return false;
  }
  Unreducer u;
  BitReader r{in};
  if (!ReadSets(u, r)) {
    error = kDamaged;
    return false;
  }
  const uint32_t length_mask = 0x7Fu >> (factor - 1);
  size_t at = 0;
  while (at < out.size()) {
    const uint8_t c = NextByte(u, r);
    if (r.past_end) {
      error = kEndsEarly;
      return false;
    }
    switch (u.state) {
      case RunState::kLiteral:
        if (c == kDle) {
          u.state = RunState::kAfterDle;
        } else {
          out[at++] = c;
        }
        break;
      case RunState::kAfterDle:
        if (c == 0) {
          out[at++] = kDle;
          u.state = RunState::kLiteral;
        } else {
          u.run_byte = c;
          u.length = c & length_mask;
          u.state = u.length == length_mask ? RunState::kLongLength : RunState::kDistance;
        }
        break;
      case RunState::kLongLength:
        u.length += c;
        u.state = RunState::kDistance;
        break;
      case RunState::kDistance: {
        const size_t distance = ((u.run_byte >> (8 - factor)) << 8) + c + 1;
        const size_t n = u.length + 3;
        if (n > out.size() - at) {
          error = kGoesOn;
          return false;
        }
        // Bytes before the start of the member read as zeros.
        for (size_t i = 0; i < n; ++i, ++at) out[at] = at >= distance ? out[at - distance] : 0;
        u.state = RunState::kLiteral;
        break;
      }
    }
  }
  return true;
}

}  // namespace archive
