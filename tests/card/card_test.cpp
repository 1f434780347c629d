// The card player run in-process on the simulated host, on cards made from
// this very build of the player: `cat brisvane payload > card`.
#include "card/card.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pc/dos.h"
#include "pc/machine.h"
#include "pc/runtime.h"
#include "pc/sim_host.h"
#include "render/ansi.h"
#include "render/console.h"
#include "render/music.h"
#include "tests/support/temp_dir.h"

using namespace render;
using namespace card;

#ifndef ZV_BRISVANE
#define ZV_BRISVANE ""
#endif

namespace {

namespace fs = std::filesystem;

const std::string kClosing = "BRISVANE 1.0 -  Press any key...";

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct CardTest : ::testing::Test {
  pc::MachineScope machine;  // a fresh machine for every test
  pc::SimHost host;
  fs::path dir;
  std::string player;

  void SetUp() override {
    player = ReadAll(ZV_BRISVANE);
    ASSERT_FALSE(player.empty()) << "the player was not built: " << ZV_BRISVANE;
    dir = zvtest::MakeTempDir("zvcard");
    ASSERT_FALSE(dir.empty());
  }
  void TearDown() override { zvtest::RemoveTempDir(dir); }

  // A file of the given bytes; returns its path.
  std::string Write(const std::string& name, const std::string& bytes) {
    fs::path p = dir / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }
  std::string MakeCard(const std::string& payload) { return Write("card", player + payload); }

  // Runs the program on `file` as its own executable; returns the exit code.
  // whole: as the host runs it (BrisvaneMain, with its own options), else
  // CardMain on the PC that is already on.
  int Run(const std::string& file, std::vector<std::string> args = {}, bool whole = false) {
    args.insert(args.begin(), "brisvane");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    try {
      if (whole) return BrisvaneMain(static_cast<int>(args.size()), argv.data(), file);
      CardMain(static_cast<int>(args.size()), argv.data(), file);
    } catch (const pc::SimExit& e) {
      return e.code;
    }
    return -1;
  }

  void ExpectClosingLine() { ExpectClosingLine(host); }
  static void ExpectClosingLine(pc::SimHost& h) {
    EXPECT_EQ(h.Text(1, 25, 24), std::string(24, ' '));
    EXPECT_EQ(h.Text(25, 25, 32), kClosing);
    EXPECT_EQ(h.Text(57, 25, 24), std::string(24, ' '));
    for (int x = 1; x <= 80; ++x) EXPECT_EQ(h.Attr(x, 25), 0x1E) << "column " << x;
  }
};

TEST_F(CardTest, PayloadStartsWhereThePlayerEnds) {
  uint16_t h = 0;
  ASSERT_EQ(pc::DosOpen(ZV_BRISVANE, pc::kOpenRead, &h), 0);
  uint32_t size = 0;
  ASSERT_TRUE(ElfImageSize(h, &size));
  EXPECT_EQ(size, player.size());
  pc::DosClose(h);

  // Not an executable: no player part to skip.
  std::string text = Write("text", std::string(200, 'x'));
  ASSERT_EQ(pc::DosOpen(text, pc::kOpenRead, &h), 0);
  EXPECT_FALSE(ElfImageSize(h, &size));
  pc::DosClose(h);

  // Headers that claim more than the file holds are no player's: a player cut
  // short, and a header whose tables lie far beyond the end (not read at all).
  std::string far = player.substr(0, 64);
  for (int i = 0x20; i < 0x30; ++i) far[static_cast<size_t>(i)] = '\x7f';  // e_phoff, e_shoff
  for (const std::string& bytes : {player.substr(0, player.size() / 2), far}) {
    ASSERT_EQ(pc::DosOpen(Write("cut", bytes), pc::kOpenRead, &h), 0);
    uint64_t reads = pc::g_dos().read_calls;
    EXPECT_FALSE(ElfImageSize(h, &size));
    if (bytes == far) {
      EXPECT_EQ(pc::g_dos().read_calls - reads, 2u);  // the file header only
    }
    pc::DosClose(h);
  }
}

// Esc during the payload goes on to the closing line at once, even in the
// middle of a beep or a piece of music; the Esc is used up, and the closing
// line waits for a key of its own.
TEST_F(CardTest, EscGoesOnToTheClosingLine) {
  const std::string payloads[] = {
      "Hi" + std::string(60, '\a') + "TAIL",
      "Hi\x1b[MF T32 L1 CDEFGABC\x0eTAIL",
  };
  for (const std::string& payload : payloads) {
    pc::MachineScope fresh;
    pc::SimHost h;
    std::string card = MakeCard(payload);
    uint64_t start = h.NowMs();
    h.KeyAt(start + 1500, 27, pc::scan::kEsc);
    h.Keys("k");
    EXPECT_EQ(Run(card, {"slow"}), 0);
    EXPECT_EQ(h.Text(1, 1, 3), "Hi ");
    EXPECT_EQ(h.Screen().find("TAIL"), std::string::npos);
    ExpectClosingLine(h);
    EXPECT_EQ(h.NowMs() - start, 1500u);
    EXPECT_EQ(h.IdleLeft(), 1u);  // the closing line waited for the next key
    EXPECT_EQ(pc::KbdCount(), 0);
  }
}

TEST_F(CardTest, PlaysItsPayloadThenWritesTheClosingLineAndLeavesTheKey) {
  // Drawn in attribute 3 until the payload sets one; the payload ends on row
  // 25 in other colours, which the closing line covers.
  std::string card = MakeCard(
      "Hello\x16\x08\x05\x0a\x16\x01\x4e"
      "card\x1b[25;70H\x1b[1;35mtail");
  host.Keys("k");
  EXPECT_EQ(Run(card), 0);
  EXPECT_EQ(host.Text(1, 1, 6), "Hello ");
  EXPECT_EQ(host.Attr(1, 1), 3);
  EXPECT_EQ(host.Text(10, 5, 4), "card");
  EXPECT_EQ(host.Attr(10, 5), 0x4E);
  ExpectClosingLine();
  EXPECT_EQ(Card().PayloadOffset, player.size());
  // The key is never read: it stays in the terminal for the shell.
  EXPECT_EQ(pc::KbdCount(), 0);
  EXPECT_EQ(host.IdleLeft(), 1u);
  EXPECT_TRUE(host.CursorVisible());
  EXPECT_EQ(pc::g_pc().crtc[0x0A], 5);
  EXPECT_EQ(pc::g_pc().crtc[0x0B], 6);
}

TEST_F(CardTest, CardsWithoutPayloadShowOnlyTheClosingLine) {
  struct Case {
    const char* name;
    std::string file;
  };
  const Case cases[] = {
      {"the player alone", ZV_BRISVANE},
      {"a copy of the player", Write("copy", player)},
      {"a file shorter than the player", Write("short", player.substr(0, player.size() / 2))},
      {"a file without a whole ELF header", Write("stub", player.substr(0, 40))},
      {"a file that does not exist", (dir / "missing").string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pc::MachineScope fresh;
    pc::SimHost h;
    h.Keys(" ");
    EXPECT_EQ(Run(c.file), 0);
    for (int y = 1; y <= 24; ++y) EXPECT_EQ(h.Row(y), std::string(80, ' ')) << "row " << y;
    EXPECT_EQ(h.Attr(1, 1), 0x07);
    EXPECT_EQ(h.Text(25, 25, 32), kClosing);
    EXPECT_EQ(h.IdleLeft(), 1u);
  }
}

TEST_F(CardTest, ReadOnlyCardPlays) {
  std::string card = MakeCard("read-only");
  ASSERT_EQ(chmod(card.c_str(), 0444), 0);
  host.Keys("k");
  EXPECT_EQ(Run(card), 0);
  EXPECT_EQ(host.Text(1, 1, 9), "read-only");
}

TEST_F(CardTest, SlowModeFromTheFirstLetterOfTheFirstArgument) {
  struct Case {
    std::vector<std::string> args;
    bool slow;
  };
  const Case cases[] = {
      {{}, false},     {{"slow"}, true}, {{"S"}, true},       {{"sound"}, true},
      {{"-s"}, false}, {{"/s"}, false},  {{"x", "s"}, false}, {{"Slow", "whatever"}, true},
  };
  const std::string payload(100, '*');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
    pc::MachineScope fresh;
    pc::SimHost h;
    std::string card = MakeCard(payload);
    h.Keys("k");
    EXPECT_EQ(Run(card, c.args), 0);
    EXPECT_EQ(Card().SlowMode, c.slow);
    EXPECT_EQ(h.NowMs(), c.slow ? payload.size() : 0u);  // 1 ms after every byte
    EXPECT_EQ(h.Text(1, 2, 20), std::string(20, '*'));
  }
}

TEST_F(CardTest, HelpAndVersionWithoutPlayingTheCard) {
  std::string card = MakeCard("\x1b[2JPAYLOAD");
  EXPECT_EQ(Run(card, {"--help"}, true), 0);
  EXPECT_EQ(host.Stdout().rfind("Usage: brisvane [--color=truecolor|256|16] [s | slow]\n", 0), 0u)
      << host.Stdout();
  EXPECT_NE(host.Stdout().find("cat brisvane picture.avt > card && chmod +x card\n"),
            std::string::npos);
  EXPECT_EQ(host.Stdout().find('\x1b'), std::string::npos);
  EXPECT_TRUE(Card().CardFileName.empty());                     // the card did not play
  EXPECT_EQ(host.Screen().find("PAYLOAD"), std::string::npos);  // nowhere on the screen

  pc::MachineScope fresh;
  pc::SimHost h;
  EXPECT_EQ(Run(card, {"--version", "s"}, true), 0);
  EXPECT_EQ(h.Stdout(), "brisvane 1.0\n");
  EXPECT_TRUE(Card().CardFileName.empty());
}

TEST_F(CardTest, LeadingDoubleDashIsDropped) {
  struct Case {
    std::vector<std::string> args;
    bool slow;
  };
  const Case cases[] = {{{"--"}, false}, {{"--", "slow"}, true}, {{"--", "--help"}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    pc::MachineScope fresh;
    pc::SimHost h;
    std::string card = MakeCard("PAYLOAD");
    h.Keys("k");
    EXPECT_EQ(Run(card, c.args, true), 0);
    EXPECT_EQ(Card().SlowMode, c.slow);
    EXPECT_EQ(h.Stdout(), "");
    EXPECT_EQ(h.Text(25, 25, 32), kClosing);  // played: no help text instead
  }
}

TEST_F(CardTest, KeyDuringTheAnimationEndsTheWaitButNotTheAnimation) {
  std::string card = MakeCard(std::string(50, '#'));
  host.KeyAt(10, 'k', pc::ScanCodeOf('k'));
  EXPECT_EQ(Run(card, {"s"}), 0);  // no idle key needed: the key is already there
  EXPECT_EQ(host.Text(1, 1, 50), std::string(50, '#'));
  EXPECT_EQ(pc::KbdCount(), 1);
}

TEST_F(CardTest, CtrlBreakBeforeMusicEndsWith255AndHiddenCursor) {
  std::string card = MakeCard("ABCDEFGHIJ");
  host.CtrlBreakAt(3);
  EXPECT_EQ(Run(card, {"slow"}), 255);
  EXPECT_EQ(host.Text(1, 1, 6), "ABCD^C");
  EXPECT_EQ(host.CursorRow(), 2);
  EXPECT_EQ(host.CursorCol(), 1);
  EXPECT_FALSE(host.CursorVisible());
  EXPECT_EQ(host.Text(25, 25, 8), std::string(8, ' '));
}

TEST_F(CardTest, CtrlBreakAfterMusicIsOnlyAKey) {
  // 8 bytes, the music (250 ms) on the ninth, then 20 more bytes: 1 ms each.
  std::string card = MakeCard("\x1b[MT240C\x0e" + std::string(20, 'x'));
  host.CtrlBreakAt(265);
  EXPECT_EQ(Run(card, {"slow"}), 0);
  EXPECT_EQ(host.Text(1, 1, 21), std::string(20, 'x') + " ");
  ExpectClosingLine();
  EXPECT_EQ(host.NowMs(), 279u);
  EXPECT_EQ(pc::KbdCount(), 1);  // the break became a key, which ended the wait
}

TEST_F(CardTest, FailedReadOrCloseIsARunTimeError) {
  struct Case {
    pc::DosOp op;
    int error;
  };
  for (Case c : {Case{pc::DosOp::Read, 100}, Case{pc::DosOp::Close, 6}}) {
    SCOPED_TRACE(c.error);
    pc::MachineScope fresh;
    pc::SimHost h;
    std::string card = MakeCard("payload");
    pc::DosFailNext(c.op, c.error);
    EXPECT_EQ(Run(card), c.error);
    std::string report = "Runtime error " + std::to_string(c.error) + " at ";
    EXPECT_NE(h.Screen().find(report), std::string::npos) << h.Screen();
    EXPECT_EQ(h.Screen().find(kClosing), std::string::npos);
    EXPECT_FALSE(h.CursorVisible());
  }
}

}  // namespace
