#include "slideshow/showmodes.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "archive/pack_volume.h"
#include "slideshow/playfile.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_writer.h"
#include "zevo_fixture.h"

using namespace render;
using namespace toolkit;
using namespace screens;
using namespace slideshow;

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZV_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZV_ASAN 1
#endif
#ifdef ZV_ASAN
// From the sanitizer run time (gcc's and clang's); gcc ships no header for it.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

using namespace zvtest;
using Names = std::vector<std::string>;

TEST(IsScreenExt, SubstringOfTheList) {
  for (const char* ext : {".ANS", ".AVT", ".ASC", ".SCR", ".BBS", ".", ".A", ".AN", ".AV", ".AS",
                          ".S", ".SC", ".B", ".BB"})
    EXPECT_TRUE(IsScreenExt(ext)) << ext;
  for (const char* ext : {"", ".NSA", ".ans", ".TXT", ".ARJ", ".AVX", ".."})
    EXPECT_FALSE(IsScreenExt(ext)) << ext;
}

struct ShowTest : ZevoTest {
  void SetUp() override {
    ZevoTest::SetUp();
    StartProgram();
  }
};

TEST_F(ShowTest, PreparingANameSplitsIt) {
  struct Case {
    const char* name;
    const char* file;
    const char* base;
    const char* ext;
  } cases[] = {
      {"CARTOON.ANS", "CARTOON.ANS", "CARTOON", ".ANS"},
      {"README", "README", "README", ""},
      {"A.B.C", "A.B.C", "A", ".B.C"},
      {"ABCDEFGHIJ.ANSI", "ABCDEFGHIJ.A", "ABCDEFGH", ".A"},
      {"..", "..", "", ".."},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    PrepareName(c.name);
    EXPECT_EQ(ShowState().CurFileName, c.file) << c.name;
    EXPECT_EQ(ShowState().CurPath, c.file) << c.name;
    EXPECT_EQ(ShowState().CurDirPart, "") << c.name;
    EXPECT_EQ(ShowState().CurNamePart, c.base) << c.name;
    EXPECT_EQ(ShowState().CurExt, c.ext) << c.name;
  }
}

// Files of every kind: screen extensions, their beginnings, others, and a
// directory whose name passes the test.
void PutMixedDirectory(ZevoTest& t) {
  t.PutMarked({"b.ans", "a.avt", "c.txt", "d.asc", "pic.a", "note.sc", "x.bb", "pic.an", "pic.nsa",
               "readme", "e.scr", "f.bbs"});
  t.Dir("sub.ans");
}
const Names kMixedPlayed = {"A.AVT",   "B.ANS", "D.ASC",  "E.SCR", "F.BBS",
                            "NOTE.SC", "PIC.A", "PIC.AN", "X.BB"};

TEST_F(ShowTest, ManualShowPlaysScreenFilesInDirectoryOrder) {
  PutMixedDirectory(*this);
  for (size_t i = 0; i < kMixedPlayed.size(); ++i) host.Keys("N");
  EXPECT_EQ(Run(ShowDirectory), -1);
  EXPECT_TRUE(host.ScriptDone());
  EXPECT_EQ(Played(true), kMixedPlayed);
  EXPECT_FALSE(ShowState().StopShow);
  // The command bar shows the name; the menu's status callback is gone.
  const Nap* bar = NapWith("Viewing:");
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(RowOf(bar->screen, 25).substr(10, 12), "A.AVT       ");
  EXPECT_EQ(Menu().StatusProc, nullptr);
}

TEST_F(ShowTest, ManualShowCommands) {
  PutMarked({"a.ans", "b.ans", "c.ans", "d.ans"});
  // E ends the show after its file.
  host.Keys("NE");
  Run(ShowDirectory);
  EXPECT_EQ(Played(true), (Names{"A.ANS", "B.ANS"}));
  EXPECT_TRUE(ShowState().StopShow);
  EXPECT_TRUE(host.ScriptDone());

  // A asks for the screen delay; the rest of the show runs on the timer.
  host.naps.clear();
  ShowState().StopShow = false;
  host.Keys("NA");
  host.Keys("2\r");
  uint64_t start = host.NowMs();
  Run(ShowDirectory);
  EXPECT_TRUE(host.ScriptDone());
  EXPECT_EQ(Played(true).front(), "A.ANS");
  EXPECT_EQ(Played(false), (Names{"C.ANS", "D.ANS"}));
  EXPECT_TRUE(ShowState().AutoMode);
  EXPECT_EQ(ShowState().ScreenDelay, 2000);
  EXPECT_EQ(host.NowMs() - start, 100u + 4000u);  // the prompt's beep, then C and D for 2 s each
  ASSERT_NE(NapWith("Enter Delay Time"), nullptr);
}

TEST_F(ShowTest, AutoShowLooksAtOneKeyAfterEachFile) {
  PutMarked({"a.ans", "b.avt", "c.ans", "d.avt"});
  ShowState().AutoMode = true;
  ShowState().ScreenDelay = 1000;
  Run(ShowDirectory);
  EXPECT_EQ(Played(false), (Names{"A.ANS", "B.AVT", "C.ANS", "D.AVT"}));
  EXPECT_EQ(host.NowMs(), 4000u);
  EXPECT_EQ(RowOf(host.naps.back().screen, 25).substr(1, 8), "Viewing:");

  // E typed while the second file stands ends the show after it.
  host.naps.clear();
  host.KeyAt(host.NowMs() + 1500, 'e', pc::ScanCodeOf('e'));
  Run(ShowDirectory);
  EXPECT_EQ(Played(false), (Names{"A.ANS", "B.AVT"}));
  EXPECT_TRUE(ShowState().StopShow);
}

// A zip pack is a directory of the show: its members play in their order
// under their DOS names, and one that fails its CRC-32 gets a box that goes
// after ten seconds, nothing of it drawn.
TEST_F(ShowTest, AnAutoShowInsideAPack) {
  pc::g_dos().opener = archive::kPackOpener;
  zvtest::ZipEntrySpec damaged = zvtest::Entry("b.ans", "\x1b[2JFILE NEVER", 8);
  damaged.crc = 0x12345678;
  Put("pack.zip", zvtest::MakeZip({zvtest::Entry("a.ans", Marked("a.ans"), 8), damaged,
                                   zvtest::Entry("Long Name.ans", Marked("LONGNA~1.ANS")),
                                   zvtest::Entry("sub/c.ans", Marked("c.ans"))}));
  ASSERT_EQ(pc::DosChDir("pack.zip"), 0);
  ShowState().AutoMode = true;
  ShowState().ScreenDelay = 1000;
  Run(ShowDirectory);
  EXPECT_EQ(Played(false), (Names{"LONGNA~1.ANS", "A.ANS"}));
  const Nap* box = nullptr;
  uint64_t box_ms = 0;
  for (const Nap& n : host.naps) {
    EXPECT_FALSE(Shows(n.screen, "NEVER"));
    if (!Shows(n.screen, "B.ANS can not be shown")) continue;
    if (!box) box = &n;
    box_ms += n.length_ms;
  }
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(Shows(box->screen, "recorded 12345678")) << box->screen;
  EXPECT_GE(box_ms, 10000u);
}

TEST_F(ShowTest, NoEntriesAtAllGiveTheNotice) {
  // A directory that has gone lists nothing, not even "." and "..".
  Dir("gone");
  ASSERT_EQ(pc::DosChDir("gone"), 0);
  std::filesystem::remove(root + "/gone");
  Con().ConsoleAttr = 0x1E;
  const size_t tones = host.Tones().size();
  Run(ShowDirectory);
  EXPECT_EQ(BiosBeeps(host, tones), 1);
  ASSERT_FALSE(host.naps.empty());
  EXPECT_EQ(host.naps.back().length_ms, 2000u);
  const std::string& shown = host.naps.back().screen;
  EXPECT_EQ(RowOf(shown, 12),
            std::string(22, ' ') + "* * NO ANSI/AVATAR FILES FOUND! * *" + std::string(23, ' '));
  EXPECT_EQ(host.Attr(30, 12), 12);
  EXPECT_EQ(Con().ConsoleAttr, Con().NormalAttr);

  // A directory with entries but no screen file plays nothing, silently.
  ASSERT_EQ(pc::DosChDir(root), 0);
  Put("only.txt", "x");
  host.naps.clear();
  uint64_t start = host.NowMs();
  Run(ShowDirectory);
  EXPECT_EQ(host.NowMs(), start);
  EXPECT_TRUE(host.naps.empty());
}

TEST_F(ShowTest, PickShowPlaysTaggedScreenFilesInTagOrder) {
  PutMixedDirectory(*this);
  ShowState().PickMode = true;
  // Marked in the order C.TXT (skipped), X.BB, B.ANS; then a Manual show.
  host.Keys("c x b \r");
  host.Keys("NN");
  Run(ShowDirectory);
  EXPECT_TRUE(host.ScriptDone());
  EXPECT_EQ(Played(true), (Names{"X.BB", "B.ANS"}));
  EXPECT_EQ(ShowState().TagCount, 3);
  const Nap* list = NapWith(" View Screens ");
  ASSERT_NE(list, nullptr);
  EXPECT_FALSE(Shows(list->screen, "SUB.ANS"));  // files only

  // E stops after its file; Esc in the list plays nothing.
  host.naps.clear();
  host.Keys("a b \rE");
  Run(ShowDirectory);
  EXPECT_EQ(Played(true), (Names{"A.AVT"}));
  host.naps.clear();
  ShowState().StopShow = false;
  host.Keys("\x1b");
  Run(ShowDirectory);
  EXPECT_TRUE(Played(true).empty());
  EXPECT_EQ(ShowState().TagCount, 0);
  EXPECT_TRUE(host.ScriptDone());
}

TEST_F(ShowTest, TheFirstFileStartsOnAClearedScreen) {
  Put("a.ans", "HELLO");  // a file that does not clear the screen itself
  Put("b.ans", "BYE");
  struct Case {
    const char* mode;
    bool pick, auto_mode;
    const char* keys;
    void (*show)();
  } cases[] = {
      {"manual", false, false, "NE", ShowDirectory},
      {"auto", false, true, "", ShowDirectory},
      {"pick", true, false, " \rE", ShowDirectory},
      {"repeat", true, true, " \r", RepeatShow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // What the menu leaves: text in white on blue, the cursor mid-screen.
    Con().ConsoleAttr = 0x1F;
    for (int r = 1; r <= 24; ++r) {
      MoveCursor(1, r);
      ConsoleWrite(std::string(80, 'x'));
    }
    MoveCursor(30, 12);
    ShowState().StopShow = false;
    ShowState().PickMode = c.pick;
    ShowState().AutoMode = c.auto_mode;
    ShowState().ScreenDelay = 1000;
    host.naps.clear();
    host.Keys(c.keys);
    if (c.auto_mode) host.KeyAt(host.NowMs() + 500, 'E', pc::ScanCodeOf('E'));
    bool seen = false;
    uint8_t attr = 0;
    host.on_wait = [&](ZevoHost& h) {
      if (!seen && Shows(h.Screen(), "HELLO")) {
        seen = true;
        attr = h.Attr(40, 10);
      }
    };
    Run(c.show);
    EXPECT_TRUE(host.ScriptDone());
    ASSERT_TRUE(seen);
    EXPECT_EQ(attr, 0x07);
    const Nap* first = nullptr;
    for (const Nap& n : host.naps)
      if (!first && Shows(n.screen, "HELLO")) first = &n;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(RowOf(first->screen, 1).substr(0, 5), "HELLO");  // from the top left
    for (int r = 2; r <= 24; ++r) EXPECT_FALSE(Shows(RowOf(first->screen, r), "x")) << r;
  }
}

struct RepeatTest : ShowTest {
  void SetUp() override {
    ShowTest::SetUp();
    ShowState().AutoMode = true;
    ShowState().StatusBar = false;
    ShowState().PickMode = true;
    ShowState().ScreenDelay = 1000;
  }
  // Runs a Repeat show with E typed at `stop_ms` (0: no key).
  void Repeat(uint64_t stop_ms) {
    if (stop_ms) host.KeyAt(stop_ms, 'E', pc::ScanCodeOf('E'));
    EXPECT_EQ(Run(RepeatShow), -1);
    EXPECT_TRUE(host.ScriptDone());
  }
};

TEST_F(RepeatTest, ThirteenTagsPlayTheFirstTwelveInACycle) {
  for (int i = 1; i <= 13; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "r%02d.ans", i);
    PutMarked({name});
  }
  host.Keys(std::string(13, ' ') + "\r");
  ShowState().BorderColor = 5;
  pc::BiosSetBorder(5);
  Repeat(12'500);
  Names want;
  for (int i = 1; i <= 12; ++i)
    want.push_back("R" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".ANS");
  want.push_back("R01.ANS");
  EXPECT_EQ(Played(false), want);
  EXPECT_EQ(ShowState().TagCount, 12);
  EXPECT_EQ(ShowState().RepeatSlots[12], "R12.ANS");
  EXPECT_EQ(pc::g_pc().border, 0);  // BorderColor keeps its value
  EXPECT_EQ(ShowState().BorderColor, 5);
  // No status bar while it runs.
  EXPECT_NE(RowOf(host.naps.back().screen, 25).substr(1, 8), "Viewing:");
}

TEST_F(RepeatTest, ThreeTagsCycleWithoutWaitingOnEmptySlots) {
  PutMarked({"a.ans", "b.asc", "c.avt", "d.ans", "e.txt"});
  // Tag list of *.A*: A.ANS B.ASC C.AVT D.ANS. Tag D, B, C.
  host.Keys("d b c \r");
  uint64_t start = host.NowMs();
  Repeat(host.NowMs() + 6'500);
  // B.ASC keeps its slot but is never played.
  EXPECT_EQ(Played(false), (Names{"D.ANS", "C.AVT", "D.ANS", "C.AVT", "D.ANS", "C.AVT", "D.ANS"}));
  EXPECT_EQ(host.NowMs() - start, 7000u);
  EXPECT_EQ(ShowState().RepeatSlots[2], "B.ASC");
  EXPECT_TRUE(ShowState().RepeatSlots[4].empty());
}

TEST_F(RepeatTest, NothingPlayableReturnsWithTheMenuBeep) {
  PutMarked({"a.asc", "b.asc", "c.ans"});
  host.Keys("a b \r");
  uint64_t start = host.NowMs();
  Repeat(0);
  EXPECT_TRUE(Played(false).empty());
  EXPECT_EQ(Beeps(400, 200), 1);
  EXPECT_EQ(host.NowMs() - start, 200u);

  // Names that pass but cannot be opened end the same way.
  host.ClearTones();
  host.Keys("c\r");
  pc::DosFailNext(pc::DosOp::Open, pc::ioerr::kAccessDenied, 100);
  Repeat(0);
  EXPECT_EQ(Beeps(400, 200), 1);
  pc::DosFailNext(pc::DosOp::Open, 0, 0);

  // Esc in the list: back at once, without a beep.
  host.ClearTones();
  host.Keys("\x1b");
  Repeat(0);
  EXPECT_EQ(Beeps(400, 200), 0);
}

// --- An Auto show over many files must not grow memory or open files.

size_t OpenFds() {
  size_t n = 0;
  for (auto& e : std::filesystem::directory_iterator("/proc/self/fd")) n += !e.path().empty();
  return n;
}

size_t HeapInUse() {
#ifdef ZV_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

struct Sample {
  size_t fds = 0, heap = 0;
};

// Samples open files and heap at every sleep; its own records take no heap
// while the show runs.
class CountingHost : public pc::SimHost {
 public:
  CountingHost() { samples.reserve(20000); }
  std::vector<Sample> samples;
  void WaitUntil(uint64_t deadline_ms, bool wake_on_input) override {
    ClearTones();
    if (samples.size() < samples.capacity()) samples.push_back({OpenFds(), HeapInUse()});
    pc::SimHost::WaitUntil(deadline_ms, wake_on_input);
  }
};

TEST(AutoShowSoak, FiveHundredFilesKeepMemoryAndFilesFlat) {
  constexpr int kFiles = 500;
  std::string dir = zvtest::MakeTempDir("zvsoak");
  ASSERT_FALSE(dir.empty());
  for (int i = 0; i < kFiles; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/s%03d.ans", i);
    std::string art = "\x1b[2J\x1b[1;33;44m";
    for (int r = 0; r < 20; ++r)
      art += "\x1b[" + std::to_string(r + 1) + ";1H" + std::string(60, static_cast<char>('A' + r));
    art += "\x1b[MT120 L8 CDEFG\x0e";  // a little music
    std::ofstream(dir + name, std::ios::binary) << art;
  }

  pc::MachineScope machine;
  CountingHost host;
  host.SetAudio(false);
  ASSERT_EQ(pc::DosChDir(dir), 0);
  StartUp();
  InitShowState();
  ShowState().AutoMode = true;
  ShowState().DrawDelay = 0;
  ShowState().ScreenDelay = 1000;
  const Sample before{OpenFds(), HeapInUse()};

  ShowDirectory();

  zvtest::RemoveTempDir(dir);
  // One sleep per file for its screen delay, plus the music's notes.
  ASSERT_GE(host.samples.size(), size_t{kFiles});
  const Sample& early = host.samples[host.samples.size() / 50];
  size_t max_fds = 0, max_heap = 0, min_heap = SIZE_MAX;
  for (size_t i = host.samples.size() / 50; i < host.samples.size(); ++i) {
    max_fds = std::max(max_fds, host.samples[i].fds);
    max_heap = std::max(max_heap, host.samples[i].heap);
    min_heap = std::min(min_heap, host.samples[i].heap);
  }
  const Sample& last = host.samples.back();
  std::printf(
      "[ soak ] %d files, %zu sleeps, %.0f s virtual; open fds before %zu, at most %zu, "
      "last %zu; heap before %zu, %zu..%zu bytes (early %zu, last %zu)\n",
      kFiles, host.samples.size(), static_cast<double>(host.NowMs()) / 1000.0, before.fds, max_fds,
      last.fds, before.heap, min_heap, max_heap, early.heap, last.heap);
  // The file being drawn is the only one open besides those before the show.
  EXPECT_LE(max_fds, before.fds + 1);
  EXPECT_EQ(last.fds, before.fds);
  // Nothing is kept per file: the heap does not grow with the files shown.
  EXPECT_LT(max_heap - min_heap, size_t{64 * 1024});
  EXPECT_LE(last.heap, early.heap + 4096);
  EXPECT_GE(host.NowMs(), uint64_t{kFiles} * 1000);
  EXPECT_EQ(WindowDepth(), 0);
}

}  // namespace
