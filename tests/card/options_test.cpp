// The built player's own options, run as a process with popen: --help and
// --version write plain text on standard output and end with 0, without the
// terminal being taken over.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "card/make_card.h"
#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"

using namespace card;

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
  EXPECT_EQ(r.out.rfind("Usage: party.crd [--color=truecolor|256|16] [s | slow]\n", 0), 0u)
      << r.out;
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
  // Sparse: one byte over the screen files' limit, and sizes past 32 bits.
  for (auto [name, size] : {std::pair<const char*, off_t>{"big.ans", (16 << 20) + 1},
                            {"3g.ans", off_t{3} << 30},
                            {"4g.ans", (off_t{4} << 30) + 5}}) {
    Write(name, "x");
    ASSERT_EQ(truncate(Path(name).c_str(), size), 0);
  }
  ASSERT_EQ(std::system(("cp " + zvtest::Quote(ZV_BRISVANE) + " " + zvtest::Quote(Path("player")) +
                         " && printf 'ELF-less art' >> " + zvtest::Quote(Path("player")))
                            .c_str()),
            0);
  Write("elf.ans", std::string("\x7F"
                               "ELF\x02\x01\x01",
                               7) +
                       "art");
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
      {"--make-card big.ans new", 1,
       "brisvane: big.ans: too large for a screen file (more than 16 MiB)"},
      {"--make-card 3g.ans new", 1,
       "brisvane: 3g.ans: too large for a screen file (more than 16 MiB)"},
      {"--make-card 4g.ans new", 1,
       "brisvane: 4g.ans: too large for a screen file (more than 16 MiB)"},
      {"--make-card player new", 1, "brisvane: player: a program (an ELF file), not a screen file"},
      {"--make-card elf.ans new", 1,
       "brisvane: elf.ans: a program (an ELF file), not a screen file"},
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

// An ending signal in the middle of the copy (after the first block): the
// process ends by that signal and leaves no card and no temporary file.
TEST_F(MakeCardCommand, SignalInTheMiddleLeavesNothing) {
  Write("pic.ans", std::string(1 << 20, 'A'));  // many blocks
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    static int signal_to_send;
    signal_to_send = sig;
    pid_t pid = fork();
    if (pid == 0) {
      alarm(60);
      g_make_card_block_written = [] { kill(getpid(), signal_to_send); };
      std::string message;
      MakeCard(ZV_BRISVANE, Path("pic.ans"), Path("card"), &message);
      _exit(3);  // not interrupted
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"pic.ans"});
  }
}

}  // namespace
