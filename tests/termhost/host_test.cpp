// The terminal host's parts that need no terminal: its options and its clocks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "pc/pc.h"
#include "pc/sim_host.h"
#include "pc/terminal/terminal_host.h"

namespace pc::terminal {
namespace {

struct Argv {
  explicit Argv(std::vector<std::string> args) : strings(std::move(args)) {
    for (auto& s : strings) ptrs.push_back(s.data());
    ptrs.push_back(nullptr);
    argc = static_cast<int>(strings.size());
  }
  std::vector<std::string> Rest() const {
    std::vector<std::string> out;
    for (int i = 0; i < argc; ++i) out.emplace_back(ptrs[static_cast<size_t>(i)]);
    EXPECT_EQ(ptrs[static_cast<size_t>(argc)], nullptr);
    return out;
  }
  std::vector<std::string> strings;
  std::vector<char*> ptrs;
  int argc;
};

TEST(TerminalArgs, RemovesHostOptions) {
  Argv a({"zevo", "--color=truecolor", "dir"});
  TerminalOptions o;
  std::string err;
  ASSERT_TRUE(ParseTerminalArgs(a.argc, a.ptrs.data(), o, &err));
  EXPECT_EQ(o.color, ColorDepth::TrueColor);
  EXPECT_EQ(a.Rest(), (std::vector<std::string>{"zevo", "dir"}));

  Argv b({"zevo", "x", "--color", "256", "y"});
  TerminalOptions o2;
  ASSERT_TRUE(ParseTerminalArgs(b.argc, b.ptrs.data(), o2, &err));
  EXPECT_EQ(o2.color, ColorDepth::Palette256);
  EXPECT_EQ(b.Rest(), (std::vector<std::string>{"zevo", "x", "y"}));

  Argv b16({"card", "--color=16", "s"});
  TerminalOptions o16;
  ASSERT_TRUE(ParseTerminalArgs(b16.argc, b16.ptrs.data(), o16, &err));
  EXPECT_EQ(o16.color, ColorDepth::Palette16);
  EXPECT_EQ(b16.Rest(), (std::vector<std::string>{"card", "s"}));

  Argv c({"zevo", "?"});
  TerminalOptions o3;
  ASSERT_TRUE(ParseTerminalArgs(c.argc, c.ptrs.data(), o3, &err));
  EXPECT_EQ(o3.color, std::nullopt);
  EXPECT_EQ(c.Rest(), (std::vector<std::string>{"zevo", "?"}));

  // After "--" everything belongs to the program.
  Argv d({"zevo", "--", "--color=256"});
  TerminalOptions o4;
  ASSERT_TRUE(ParseTerminalArgs(d.argc, d.ptrs.data(), o4, &err));
  EXPECT_EQ(o4.color, std::nullopt);
  EXPECT_EQ(d.Rest(), (std::vector<std::string>{"zevo", "--", "--color=256"}));

  Argv e({"zevo", "--colorful"});
  TerminalOptions o5;
  ASSERT_TRUE(ParseTerminalArgs(e.argc, e.ptrs.data(), o5, &err));
  EXPECT_EQ(e.Rest(), (std::vector<std::string>{"zevo", "--colorful"}));
}

TEST(TerminalArgs, RejectsBadValues) {
  for (std::vector<std::string> args :
       {std::vector<std::string>{"p", "--color=88"}, std::vector<std::string>{"p", "--color"},
        std::vector<std::string>{"p", "--color="}}) {
    Argv a(args);
    TerminalOptions o;
    std::string err;
    EXPECT_FALSE(ParseTerminalArgs(a.argc, a.ptrs.data(), o, &err)) << args[1];
    EXPECT_FALSE(err.empty());
  }
}

// A bad value is quoted with its control bytes escaped: a message must never
// set the window title or move the cursor.
TEST(TerminalArgs, QuotesABadValueSafely) {
  Argv a({"p", "--color=\x1b]0;X\a\2332J"});  // octal 233: C1 CSI
  TerminalOptions o;
  std::string err;
  EXPECT_FALSE(ParseTerminalArgs(a.argc, a.ptrs.data(), o, &err));
  EXPECT_NE(err.find("'\\e]0;X\\a\\x9B2J'"), std::string::npos) << err;
}

// On the terminal host the PC keeps the local time of day: the BIOS tick
// count the programs read (0040:006C) is the time since midnight at 18.2 ticks
// a second. Making the host for it takes no terminal, and with sound off a
// tone opens no device.
TEST(TerminalHost, BiosTicksAreTheLocalTimeOfDay) {
  TerminalOptions o;
  o.sound = false;
  TerminalHost host(o);
  ResetPc();
  Host* const previous = CurrentHost();
  SetHost(&host);
  auto local_seconds = [] {
    time_t t = time(nullptr);
    tm local{};
    localtime_r(&t, &local);
    return static_cast<uint64_t>(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
  };
  const uint64_t before = local_seconds();
  const uint32_t ticks = BiosTicks();
  const uint64_t after = local_seconds();
  const uint32_t in_bda = BdaWord(bda::kTicks) | static_cast<uint32_t>(BdaWord(bda::kTicks + 2))
                                                     << 16;
  host.SetTone(440);
  const bool audio = host.HasAudio();
  SetHost(previous);
  if (after < before) GTEST_SKIP() << "midnight passed during the test";
  // Between the whole seconds read before and after (the tick count rounds
  // down, the second after may have ended).
  EXPECT_GE(ticks, before * kTicksPerDay / 86400);
  EXPECT_LE(ticks, (after + 1) * kTicksPerDay / 86400);
  EXPECT_EQ(in_bda, ticks);
  EXPECT_FALSE(audio);
  EXPECT_FALSE(host.InputPending());
}

TEST(TerminalHost, CapabilitiesFromOptions) {
  TerminalOptions o;
  o.sound = false;
  o.color = ColorDepth::TrueColor;
  EXPECT_EQ(TerminalHost(o).caps().color, ColorDepth::TrueColor);
  o.color = ColorDepth::Palette256;
  EXPECT_EQ(TerminalHost(o).caps().color, ColorDepth::Palette256);
  o.caps = TermCaps{ColorDepth::TrueColor, false};
  EXPECT_FALSE(TerminalHost(o).caps().cursor_shape);
}

}  // namespace
}  // namespace pc::terminal
