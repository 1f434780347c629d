// The emulated BIOS keyboard buffer: sixteen slots in a ring, one always kept
// free, so fifteen keys wait and a further one is dropped, as on the PC.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "pc/pc.h"
#include "pc/sim_host.h"

namespace {

TEST(KeyboardBuffer, FifteenKeysWaitAndTheSixteenthIsDropped) {
  pc::SimHost host;
  // Start part-way round the ring so the full buffer wraps.
  for (int i = 0; i < 9; ++i) pc::KbdPush('.', 0x34);
  for (int i = 0; i < 9; ++i) pc::KbdRead();
  for (uint8_t i = 0; i < 16; ++i) pc::KbdPush(static_cast<uint8_t>('a' + i), 0x1E);
  EXPECT_EQ(pc::KbdCount(), 15);
  std::vector<uint16_t> read;
  while (pc::KbdPeek(nullptr)) read.push_back(pc::KbdRead());
  ASSERT_EQ(read.size(), 15u);
  for (size_t i = 0; i < read.size(); ++i)
    EXPECT_EQ(read[i], 0x1E00 | ('a' + i)) << "key " << i;  // in order; 'p' was lost

  // Emptied, it takes keys again.
  pc::KbdPush('z', 0x2C);
  EXPECT_EQ(pc::KbdRead(), 0x2C7A);
}

}  // namespace
