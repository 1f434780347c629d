// The built player's own options, run as a process with popen: --help and
// --version write plain text on standard output and end with 0, without the
// terminal being taken over.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"

#ifndef ZV_BRISVANE
#define ZV_BRISVANE ""
#endif

namespace {

// Runs the player with the arguments, standard input from /dev/null.
zvtest::ShellResult RunPlayer(const std::string& args) {
  return zvtest::RunShell(zvtest::Quote(ZV_BRISVANE) + " " + args + " </dev/null");
}

struct PlayerOptions : ::testing::Test {
  void SetUp() override {
    ASSERT_EQ(access(ZV_BRISVANE, X_OK), 0) << "the player was not built: " << ZV_BRISVANE;
  }
};

TEST_F(PlayerOptions, HelpIsPlainUsage) {
  zvtest::ShellResult r = RunPlayer("--help");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("Usage: brisvane [--color=truecolor|256] [s | slow]\n", 0), 0u) << r.out;
  EXPECT_EQ(RunPlayer("-h").out, r.out);
  EXPECT_NE(r.out.find("cat brisvane picture.avt > card && chmod +x card"), std::string::npos);
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
}

TEST_F(PlayerOptions, VersionIsPlain) {
  zvtest::ShellResult r = RunPlayer("--version");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "brisvane 1.0\n");
}

TEST_F(PlayerOptions, HostOptionsComeFirst) {
  zvtest::ShellResult r = RunPlayer("--color=256 --help");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("Usage: brisvane", 0), 0u) << r.out;
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
}

// A card is the player under the name its maker gave it; the usage names it
// so, without the directory it was started from.
TEST_F(PlayerOptions, HelpNamesTheCardAsStarted) {
  zvtest::TempDir dir("zvcardname");
  ASSERT_TRUE(dir.ok());
  std::string card = dir.path() + "/party.crd";
  ASSERT_EQ(std::system(("cp " + zvtest::Quote(ZV_BRISVANE) + " " + zvtest::Quote(card)).c_str()),
            0);
  zvtest::ShellResult r = zvtest::RunShell(zvtest::Quote(card) + " --help </dev/null");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("Usage: party.crd [--color=truecolor|256] [s | slow]\n", 0), 0u) << r.out;
}

}  // namespace
