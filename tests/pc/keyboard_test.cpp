// The emulated BIOS keyboard buffer: sixteen slots in a ring, one always kept
// free, so fifteen keys wait and a further one is dropped, as on the PC. And
// the keyboard as the host feeds it: the host's type-ahead queue behind the
// buffer, and the Esc watch of a drawing.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pc/pc.h"
#include "pc/runtime.h"
#include "pc/sim_host.h"

namespace {

TEST(KeyboardBuffer, FifteenKeysWaitAndTheSixteenthIsDropped) {
  pc::MachineScope machine;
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

std::string ReadAll() {
  std::string keys;
  uint16_t key = 0;
  while (pc::KbdPeek(&key)) keys += static_cast<char>(pc::KbdRead() & 0xFF);
  return keys;
}

// A paste longer than the BIOS buffer arrives whole and in order; the queue
// refills the buffer as keys are read, and is emptied with it.
TEST(Keyboard, ABurstLongerThanTheBufferIsKept) {
  pc::MachineScope machine;
  pc::SimHost host;
  const std::string paste = "sub/deeper/copy1.ans and some more text";
  for (char c : paste) pc::KbdHostKey(static_cast<uint8_t>(c), pc::ScanCodeOf(c));
  EXPECT_EQ(pc::KbdCount(), 15);
  EXPECT_EQ(pc::KbdTypeAheadCount(), static_cast<int>(paste.size()) - 15);
  // Read in part: the buffer is full again at once.
  EXPECT_EQ(pc::KbdRead() & 0xFF, 's');
  EXPECT_EQ(pc::KbdCount(), 15);
  EXPECT_EQ("s" + ReadAll(), paste);
  EXPECT_EQ(pc::KbdTypeAheadCount(), 0);

  for (char c : paste) pc::KbdHostKey(static_cast<uint8_t>(c), pc::ScanCodeOf(c));
  pc::KbdFlush();
  EXPECT_EQ(pc::KbdCount(), 0);
  EXPECT_EQ(pc::KbdTypeAheadCount(), 0);
  EXPECT_EQ(host.Bells(), 0);
}

// Past the bound a key is dropped with the bell; a Ctrl-C runs the break hook
// at once and its key takes its turn behind those waiting.
TEST(Keyboard, BoundAndCtrlBreak) {
  pc::MachineScope machine;
  pc::SimHost host;
  static int breaks = 0;
  breaks = 0;
  pc::g_pc().break_hook = [] { ++breaks; };
  const int room = 15 + pc::kTypeAheadKeys;
  for (int i = 0; i < room - 1; ++i) pc::KbdHostKey('a', pc::ScanCodeOf('a'));
  pc::KbdCtrlC();
  EXPECT_EQ(breaks, 1);
  pc::KbdHostKey('z', pc::ScanCodeOf('z'));
  EXPECT_EQ(host.Bells(), 1);
  std::string keys = ReadAll();
  EXPECT_EQ(keys.size(), static_cast<size_t>(room));
  EXPECT_EQ(keys.back(), '\0');  // the break's key, last; the z is gone
}

// The Esc watch takes an Esc from the host, and only while it is on; it cuts
// timed waits short but never a wait for a key, and the program's end turns
// it off.
TEST(Keyboard, EscWatch) {
  pc::MachineScope machine;
  pc::SimHost host;
  pc::KbdWatchEsc(true);
  pc::KbdHostKey('a', pc::ScanCodeOf('a'));
  EXPECT_FALSE(pc::KbdEscSeen());
  host.KeyAt(100, 27, pc::scan::kEsc);
  host.KeyAt(150, 'b', pc::ScanCodeOf('b'));
  pc::PcWaitUntil(1000, false);
  EXPECT_EQ(host.NowMs(), 100u);
  EXPECT_TRUE(pc::KbdEscSeen());
  pc::PcWaitUntil(2000, false);  // cut at once
  EXPECT_EQ(host.NowMs(), 100u);
  pc::PcWaitUntil(pc::kForever, true);  // a key wait still waits for its key
  EXPECT_EQ(host.NowMs(), 150u);
  EXPECT_EQ(ReadAll(), "ab");

  pc::KbdWatchEsc(false);
  EXPECT_FALSE(pc::KbdEscSeen());
  pc::KbdHostKey(27, pc::scan::kEsc);
  EXPECT_EQ(ReadAll(), "\x1b");

  pc::KbdWatchEsc(true);
  EXPECT_THROW(pc::Halt(0), pc::SimExit);
  EXPECT_FALSE(pc::g_pc().esc_watch);
}

}  // namespace
