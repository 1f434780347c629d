// The built player's own options, run as a process with popen: --help and
// --version write plain text on standard output and end with 0, without the
// terminal being taken over.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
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
  EXPECT_EQ(r.out.rfind("Usage: brisvane [--color=truecolor|256|16] [s | slow]\n", 0), 0u) << r.out;
  EXPECT_EQ(RunPlayer("-h").out, r.out);
  EXPECT_NE(r.out.find("cat brisvane picture.avt > card && chmod +x card"), std::string::npos);
  EXPECT_NE(r.out.find("brisvane --make-card PICTURE CARD\n"), std::string::npos);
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
  EXPECT_EQ(r.out.rfind("Usage: party.crd [--color=truecolor|256|16] [s | slow]\n", 0), 0u) << r.out;
}

// --make-card, run as a process in a fresh directory.
struct MakeCardCommand : PlayerOptions {
  std::string dir;
  void SetUp() override {
    PlayerOptions::SetUp();
    dir = zvtest::MakeTempDir("zvmakecard");
    ASSERT_FALSE(dir.empty());
  }
  void TearDown() override { zvtest::RemoveTempDir(dir); }

  std::string Path(const std::string& name) const { return dir + "/" + name; }
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string Read(const std::string& name) const { return ReadFile(Path(name)); }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  // Runs `program` in the directory with the given arguments (already quoted),
  // standard error caught with standard output.
  zvtest::ShellResult Run(const std::string& program, const std::string& args) const {
    return zvtest::RunShell("cd " + zvtest::Quote(dir) + " && umask 027 && " +
                            zvtest::Quote(program) + " " + args + " </dev/null 2>&1");
  }
};

TEST_F(MakeCardCommand, CardIsThePlayerThenThePictureAndMakesCardsItself) {
  const std::string player = ReadFile(ZV_BRISVANE);
  ASSERT_FALSE(player.empty());
  const std::string picture = "\x1b[2J\x1b[1;33mA picture\x1b[MT200CDE\x0e\r\n";
  Write("odd -name.ans", picture);

  zvtest::ShellResult r = Run(ZV_BRISVANE, "--make-card 'odd -name.ans' 'my card'");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(Read("my card"), player + picture);
  struct stat st {};
  ASSERT_EQ(stat(Path("my card").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0750u);  // 0755 less the umask 027

  // A card copies only its player part, never its own payload.
  Write("second.avt", "second");
  r = Run(Path("my card"), "--make-card second.avt card2");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(Read("card2"), player + "second");

  // An empty picture makes a card that shows only its closing line.
  Write("empty", "");
  EXPECT_EQ(Run(ZV_BRISVANE, "--make-card empty card3").status, 0);
  EXPECT_EQ(Read("card3"), player);
}

TEST_F(MakeCardCommand, RefusesWithAMessageAndLeavesFilesAlone) {
  Write("pic.ans", "picture");
  Write("taken", "not to be overwritten");
  ASSERT_EQ(mkdir(Path("folder").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0644), 0);
  ASSERT_EQ(symlink("nowhere", Path("dangling").c_str()), 0);
  struct Case {
    std::string args;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {"--make-card pic.ans taken", 1,
       "brisvane: taken: already exists; a card is always a new file"},
      {"--make-card pic.ans pic.ans", 1,
       "brisvane: pic.ans: already exists; a card is always a new file"},
      {"--make-card pic.ans dangling", 1,
       "brisvane: dangling: already exists; a card is always a new file"},
      {"--make-card pic.ans folder", 1,
       "brisvane: folder: already exists; a card is always a new file"},
      {"--make-card folder new", 1, "brisvane: folder: not a regular file"},
      {"--make-card pipe new", 1, "brisvane: pipe: not a regular file"},
      {"--make-card missing new", 1, "brisvane: missing: No such file or directory"},
      {"--make-card pic.ans no/such/dir", 1, "brisvane: no/such/dir: No such file or directory"},
      {"--make-card pic.ans", 2, "Usage: brisvane --make-card PICTURE CARD"},
      {"--make-card", 2, "Usage: brisvane --make-card PICTURE CARD"},
      {"--make-card pic.ans new extra", 2, "Usage: brisvane --make-card PICTURE CARD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    zvtest::ShellResult r = Run(ZV_BRISVANE, c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.message + "\n");
    EXPECT_FALSE(std::filesystem::exists(Path("new")));
    EXPECT_EQ(Read("taken"), "not to be overwritten");
    EXPECT_EQ(Read("pic.ans"), "picture");
  }
}

}  // namespace
