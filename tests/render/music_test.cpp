#include "render/music.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "pc/machine.h"
#include "pc/sim_host.h"
#include "render/console.h"
#include "tests/support/start_console.h"

using namespace render;

namespace {

// A stretch of the speaker: the frequency sounding (0 silent) and how long.
struct Sound {
  uint32_t hz;
  uint64_t ms;
  bool operator==(const Sound&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Sound& s) {
  return os << "{" << s.hz << " Hz, " << s.ms << " ms}";
}

// What the speaker makes of a frequency: the timer counts whole divisor steps.
uint32_t Pit(uint32_t hz) {
  return 1193181u / (1193181u / hz);
}

// The speaker's stretches from the start until now. Changes at the same
// moment (the timer's divisor goes in as two bytes) count as one.
std::vector<Sound> Sounds(pc::SimHost& host) {
  std::vector<std::pair<uint64_t, uint32_t>> changes;
  for (const pc::ToneChange& t : host.Tones()) {
    if (!changes.empty() && changes.back().first == t.at_ms)
      changes.back().second = t.hz;
    else
      changes.emplace_back(t.at_ms, t.hz);
  }
  std::vector<Sound> out;
  uint64_t at = 0;
  uint32_t hz = 0;
  auto close = [&](uint64_t until) {
    if (until == at) return;
    if (!out.empty() && out.back().hz == hz)
      out.back().ms += until - at;
    else
      out.push_back({hz, until - at});
  };
  for (auto [when, now_hz] : changes) {
    close(when);
    at = when;
    hz = now_hz;
  }
  close(host.NowMs());
  return out;
}

struct MusicTest : ::testing::Test {
  pc::MachineScope machine;  // a fresh machine for every test
  pc::SimHost host;
  void SetUp() override { zvtest::StartConsole(); }
};

TEST_F(MusicTest, NoteFreqFollowsEqualTemperament) {
  const std::pair<int, uint16_t> rows[] = {
      {3, 33},   {24, 262},   {29, 440},  {30, 494},   {56, 6272}, {63, 35},
      {89, 466}, {116, 6645}, {57, 7040}, {117, 7459}, {58, 7902}, {118, 8372},
  };
  for (auto [entry, hz] : rows) EXPECT_EQ(NoteFreq[entry], hz) << "entry " << entry;
}

struct PieceCase {
  const char* text;
  std::vector<Sound> sounds;
};

const PieceCase kPieces[] = {
    {"C", {{Pit(262), 438}, {0, 62}}},
    {"O3A", {{Pit(440), 438}, {0, 62}}},
    {"O3A+", {{Pit(466), 438}, {0, 62}}},
    {"O3B-", {{Pit(466), 438}, {0, 62}}},
    {"O3C-", {{Pit(262), 438}, {0, 62}}},
    {"O0C#", {{Pit(35), 438}, {0, 62}}},
    {"T150A8", {{Pit(440), 175}, {0, 25}}},
    {"T150C2", {{Pit(262), 700}, {0, 100}}},
    {"T150P64", {{0, 18}}},
    {"P4", {{0, 480}}},
    {"P0", {{0, 480}}},
    {"P65", {{0, 480}}},
    {"C0", {{Pit(262), 438}, {0, 62}}},
    {"C.", {{Pit(262), 656}, {0, 94}}},
    {"C..", {{Pit(262), 984}, {0, 141}}},
    {"MLCD", {{Pit(262), 500}, {Pit(294), 500}}},
    {"MSC", {{Pit(262), 375}, {0, 125}}},
    {"MSMNC", {{Pit(262), 438}, {0, 62}}},
    {"MFC MBC", {{Pit(262), 438}, {0, 62}, {Pit(262), 438}, {0, 62}}},
    {"O7A", {{Pit(7040), 438}, {0, 62}}},
    {"O7A#", {{Pit(7459), 438}, {0, 62}}},
    {"O7B", {{Pit(7902), 438}, {0, 62}}},
    {"O7B+", {{Pit(8372), 438}, {0, 62}}},
    {"L16 C4 D", {{Pit(262), 438}, {0, 62}, {Pit(294), 109}, {0, 16}}},
    {"cde", {{Pit(262), 438}, {0, 62}, {Pit(294), 438}, {0, 62}, {Pit(330), 438}, {0, 62}}},
    {"<>NS#+-.12 X", {}},
    // Beyond DelayMs's old 16 bits, timed in full: 25,624 / 32 x 240 ms.
    {"T32L1C........", {{Pit(262), 168158}, {0, 24022}}},
    {"T32P1........", {{0, 192000}}},
    // Exact halves round away from zero: the note (937.5, 2812.5 with one and
    // with two dots) and its sounding part (17.5, 703.5).
    {"T128C2", {{Pit(262), 821}, {0, 117}}},
    {"T128C1.", {{Pit(262), 2461}, {0, 352}}},
    {"T48C4..", {{Pit(262), 2461}, {0, 352}}},
    {"T250C48", {{Pit(262), 18}, {0, 2}}},
    {"MST128C2", {{Pit(262), 704}, {0, 234}}},
    // Pauses are whole-number arithmetic: the same lengths truncate instead
    // (7 x 120, 11 x 240, 46 x 60 rather than 937.5, 2812.5, 2812.5).
    {"T128P2", {{0, 840}}},
    {"T128P1.", {{0, 2640}}},
    {"T48P4..", {{0, 2760}}},
};

TEST(MusicPieces, NotesAndPausesLastExactly) {
  for (const PieceCase& c : kPieces) {
    SCOPED_TRACE(c.text);
    pc::MachineScope machine;
    pc::SimHost host;
    zvtest::StartConsole();
    EXPECT_EQ(PlayMusic(c.text), ' ');
    EXPECT_EQ(Sounds(host), c.sounds);
    EXPECT_EQ(pc::g_pc().tone_hz, 0u);
  }
}

struct SettingsCase {
  const char* text;
  MusicSettings want;
};

TEST_F(MusicTest, SettingsAndTheirFallbacks) {
  const SettingsCase cases[] = {
      {"L0", {3, 4, 120, 7}},           {"L65", {3, 4, 120, 7}},  {"L64", {3, 64, 120, 7}},
      {"T20", {3, 4, 120, 7}},          {"T300", {3, 4, 120, 7}}, {"T32", {3, 4, 32, 7}},
      {"O9", {3, 4, 120, 7}},           {"O", {0, 4, 120, 7}},    {"O7", {7, 4, 120, 7}},
      {"ML", {3, 4, 120, 8}},           {"MS", {3, 4, 120, 6}},   {"MLMN", {3, 4, 120, 7}},
      {"MLMX", {3, 4, 120, 8}},         {"ML M", {3, 4, 120, 8}}, {"L65544", {3, 8, 120, 7}},
      {"o5l16t200ms", {5, 16, 200, 6}},
  };
  for (const SettingsCase& c : cases) {
    SCOPED_TRACE(c.text);
    Music() = {};
    PlayMusic(c.text);
    EXPECT_EQ(Music().MusicOctave, c.want.MusicOctave);
    EXPECT_EQ(Music().MusicLength, c.want.MusicLength);
    EXPECT_EQ(Music().MusicTempo, c.want.MusicTempo);
    EXPECT_EQ(Music().MusicStyle, c.want.MusicStyle);
  }
}

TEST_F(MusicTest, SettingsLastAcrossPiecesButNotesDoNot) {
  PlayMusic("T150 O4 L8 C");
  host.ClearTones();
  uint64_t start = host.NowMs();
  // The digits that open a piece are skipped, not taken as a length.
  PlayMusic("16D");
  EXPECT_EQ(host.NowMs() - start, 200u);
  EXPECT_EQ(pc::g_pc().pit_divisor2, 1193181 / NoteFreq[7 * 4 + 4]);
}

TEST_F(MusicTest, FirstPieceTurnsBreakCheckingOff) {
  EXPECT_TRUE(Con().CheckBreak);
  PlayMusic("P64");
  EXPECT_FALSE(Con().CheckBreak);
  host.CtrlC();
  EXPECT_EQ(GetKey(), 3);  // Ctrl-C is an ordinary key from now on
}

TEST_F(MusicTest, KeyOtherThanSpaceStopsThePiece) {
  host.KeyAt(100, 'x', pc::ScanCodeOf('x'));
  EXPECT_EQ(PlayMusic("CDE"), 'X');
  EXPECT_EQ(host.NowMs(), 500u);  // noticed when the first note's time is out
  EXPECT_FALSE(KeyWaiting());     // the key is consumed
  EXPECT_EQ(pc::g_pc().tone_hz, 0u);
}

TEST_F(MusicTest, SpaceIsReadButDoesNotStop) {
  host.KeyAt(100, ' ', pc::scan::kSpace);
  EXPECT_EQ(PlayMusic("CDE"), ' ');
  EXPECT_EQ(host.NowMs(), 1500u);
  EXPECT_FALSE(KeyWaiting());
}

TEST_F(MusicTest, KeysAreNotLookedAtAfterPauses) {
  host.KeyAt(100, 'q', pc::ScanCodeOf('q'));
  EXPECT_EQ(PlayMusic("P4P4C D"), 'Q');
  EXPECT_EQ(host.NowMs(), 960u + 500u);
}

TEST_F(MusicTest, ExtendedKeyStopsWithZeroAndLeavesItsScanCode) {
  host.ExtAt(100, pc::scan::kF1);
  EXPECT_EQ(PlayMusic("CDE"), 0);
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(GetKey(), pc::scan::kF1);
}

// A host that loses a few milliseconds on every tone change, as a real one
// does while it programs the sound card.
class SlowHost : public pc::SimHost {
 public:
  void SetTone(uint32_t hz) override {
    pc::SimHost::SetTone(hz);
    Advance(3);
  }
};

TEST(MusicTiming, LongPiecesDoNotDrift) {
  uint64_t lost[2];
  int i = 0;
  for (int notes : {4, 40}) {
    pc::MachineScope machine;
    SlowHost host;
    zvtest::StartConsole();
    uint64_t start = host.NowMs();
    PlayMusic(std::string(static_cast<size_t>(notes), 'C'));
    lost[i++] = host.NowMs() - start - 500u * static_cast<uint64_t>(notes);
  }
  EXPECT_EQ(lost[0], lost[1]);
  EXPECT_LT(lost[1], 20u);
}

}  // namespace
