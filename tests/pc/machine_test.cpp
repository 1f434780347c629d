// The machine value: a scope's fresh machine, giving the previous one back,
// records of types this layer does not know, files closed with their machine,
// and threads each on a machine of their own.
#include "pc/machine.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <latch>
#include <string>
#include <thread>

#include "pc/dos.h"
#include "pc/pc.h"
#include "pc/runtime.h"
#include "pc/sim_host.h"
#include "tests/support/temp_dir.h"

namespace {

// A record of a layer above, as pc/ never sees it.
struct UpperRecord {
  int value = 7;
  std::string text = "start";
};

TEST(Machine, AScopeStartsAFreshMachineAndGivesThePreviousOneBack) {
  pc::MachineScope outer;
  pc::SimHost host;
  pc::BiosSetMode(3);
  pc::g_pc().border = 5;
  pc::g_runtime().ExitCode = 9;
  pc::Record<UpperRecord>().value = 1;
  const pc::Machine* outer_machine = &pc::CurrentMachine();
  {
    pc::MachineScope inner;
    EXPECT_NE(&pc::CurrentMachine(), outer_machine);
    // Nothing of the outer machine shows: no host, a PC never powered on,
    // every record as a program start finds it.
    EXPECT_EQ(pc::CurrentHost(), nullptr);
    EXPECT_EQ(pc::g_pc().border, 0);
    EXPECT_EQ(pc::BdaByte(pc::bda::kVideoMode), 0);
    EXPECT_EQ(pc::g_runtime().ExitCode, 0);
    EXPECT_EQ(pc::Record<UpperRecord>().value, 7);
    EXPECT_EQ(pc::Record<UpperRecord>().text, "start");
    pc::ResetPc();
    pc::g_pc().border = 2;
    pc::Record<UpperRecord>().value = 2;
    {
      // An existing machine made current again reaches its own records.
      pc::MachineScope again(*const_cast<pc::Machine*>(outer_machine));
      EXPECT_EQ(pc::g_pc().border, 5);
      EXPECT_EQ(pc::Record<UpperRecord>().value, 1);
    }
    EXPECT_EQ(pc::g_pc().border, 2);
  }
  EXPECT_EQ(&pc::CurrentMachine(), outer_machine);
  EXPECT_EQ(pc::CurrentHost(), &host);
  EXPECT_EQ(pc::g_pc().border, 5);
  EXPECT_EQ(pc::BdaByte(pc::bda::kVideoMode), 3);
  EXPECT_EQ(pc::g_runtime().ExitCode, 9);
  EXPECT_EQ(pc::Record<UpperRecord>().value, 1);
}

// A host counting its polls, which may say it has nothing to poll.
struct CountingHost : pc::SimHost {
  bool polls = true;
  int polled = 0;
  void Poll() override { ++polled; }
  bool Polls() const override { return polls; }
};

TEST(Machine, AHostWithNothingToPollIsNeverPolled) {
  pc::MachineScope machine;
  CountingHost quiet, busy;
  quiet.polls = false;
  pc::SetHost(&quiet);
  pc::PcPoll();
  EXPECT_EQ(quiet.polled, 0);
  pc::SetHost(&busy);
  pc::PcPoll();
  EXPECT_EQ(busy.polled, 1);
  {
    // The choice belongs to the machine with its host.
    pc::MachineScope other;
    pc::SetHost(&quiet);
    pc::PcPoll();
  }
  pc::PcPoll();
  EXPECT_EQ(busy.polled, 2);
  EXPECT_EQ(quiet.polled, 0);
  pc::SetHost(nullptr);
  pc::PcPoll();
}

TEST(Machine, FilesLeftOpenCloseWithTheirMachine) {
  zvtest::TempDir dir("zvmachine");
  ASSERT_TRUE(dir.ok());
  int fd = -1;
  {
    pc::MachineScope machine;
    ASSERT_EQ(pc::DosChDir(dir.path()), 0);
    uint16_t handle = 0;
    ASSERT_EQ(pc::DosCreate("LEFT.TXT", &handle), 0);
    fd = pc::g_dos().files[handle - pc::kFirstFileHandle].fd;
    ASSERT_GE(fd, 0);
    ASSERT_NE(fcntl(fd, F_GETFD), -1);
  }
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);
}

TEST(Machine, ThreadsStartOnTheDefaultMachineAndKeepTheirOwn) {
  pc::MachineScope mine;
  pc::Record<UpperRecord>().value = 100;
  const pc::Machine* main_machine = &pc::CurrentMachine();
  const pc::Machine* thread_start = nullptr;
  std::latch both_set(2);
  int seen_by_thread = 0;
  std::thread other([&] {
    thread_start = &pc::CurrentMachine();
    pc::MachineScope own;
    pc::Record<UpperRecord>().value = 200;
    both_set.arrive_and_wait();
    seen_by_thread = pc::Record<UpperRecord>().value;
  });
  both_set.arrive_and_wait();
  EXPECT_EQ(pc::Record<UpperRecord>().value, 100);
  other.join();
  EXPECT_EQ(seen_by_thread, 200);
  EXPECT_EQ(thread_start, &pc::DefaultMachine());
  EXPECT_EQ(&pc::CurrentMachine(), main_machine);
}

}  // namespace
