#include "filemgr/filemanager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "dialogs/msgbox.h"
#include "filemgr/copyengine.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "pc/runtime.h"
#include "pc/sim_host.h"
#include "render/console.h"
#include "screens/menu.h"
#include "screens/picklist.h"
#include "slideshow/showstate.h"
#include "tests/support/start_dialogs.h"
#include "tests/support/temp_dir.h"
#include "toolkit/fields.h"
#include "toolkit/toolkit.h"

using namespace render;
using namespace toolkit;
using namespace screens;
using namespace dialogs;
using namespace filemgr;

namespace {

namespace fs = std::filesystem;
namespace scan = pc::scan;
using Files = std::map<std::string, std::string>;
using Cells = std::vector<uint16_t>;

// The simulated host that also photographs the screen whenever the program
// sleeps, so each step can be looked at as the user saw it.
class ProbeHost : public pc::SimHost {
 public:
  std::vector<Cells> shots;
  // Called whenever the program waits for input, after the shot.
  std::function<void(ProbeHost&)> on_input_wait;
  void WaitUntil(uint64_t deadline_ms, bool wake_on_input) override {
    if (wake_on_input) shots.push_back(All());
    if (wake_on_input && on_input_wait) on_input_wait(*this);
    pc::SimHost::WaitUntil(deadline_ms, wake_on_input);
  }
  Cells All() const {
    Cells c;
    for (int y = 1; y <= 25; ++y)
      for (int x = 1; x <= 80; ++x) c.push_back(Cell(x, y));
    return c;
  }
};

std::string Text(const Cells& s, int x, int y, int len) {
  std::string t;
  for (int i = 0; i < len; ++i)
    t += static_cast<char>(CellChar(s[static_cast<size_t>((y - 1) * 80 + x - 1 + i)]));
  return t;
}
uint8_t At(const Cells& s, int x, int y) {
  return CellAttr(s[static_cast<size_t>((y - 1) * 80 + x - 1)]);
}
bool Shows(const Cells& s, std::string_view what) {
  for (int y = 1; y <= 25; ++y)
    if (Text(s, 1, y, 80).find(what) != std::string::npos) return true;
  return false;
}
std::string Pad(std::string_view s, size_t n) {
  std::string out(s);
  out.resize(std::max(n, s.size()), ' ');
  return out;
}

const std::string kA(3000, 'a'), kB(20000, 'b'), kC(11, 'c'), kOld(5, 'o');
const std::string kDir = "<dir>";

struct FileManagerTest : ::testing::Test {
  pc::MachineScope machine;  // a fresh machine for every test
  ProbeHost host;
  fs::path root;

  void SetUp() override {
    zvtest::StartDialogs();
    InitDirectVideo();
    Menu().MenuKeepLocks = true;
    Menu().MenuCursorExit = false;
    root = zvtest::MakeTempDir("zv-fm-");
    ASSERT_FALSE(root.empty());
    pc::g_dos().cwd = root.string();
  }
  void TearDown() override { zvtest::RemoveTempDir(root); }

  void Put(const Files& files) {
    for (const auto& [path, bytes] : files) {
      if (bytes == kDir) {
        fs::create_directories(root / path);
      } else {
        std::ofstream(root / path, std::ios::binary) << bytes;
      }
    }
  }
  Files Tree() const { return zvtest::ReadTree(root, kDir); }

  // Runs the file manager over the keys scripted so far; they must end it.
  void Run() {
    host.shots.clear();
    FileManager();
    EXPECT_TRUE(host.ScriptDone());
    EXPECT_EQ(FileMgr().TagCount, 0);
    EXPECT_EQ(FileMgr().FilesTagged, 0);
  }
  // The first shot showing `what`, or an empty one.
  Cells ShotWith(std::string_view what) const {
    for (const Cells& s : host.shots)
      if (Shows(s, what)) return s;
    ADD_FAILURE() << "never shown: " << what;
    return Cells(2000);
  }
  int ErrorBeeps() const {
    int n = 0;
    for (const pc::ToneChange& t : host.Tones()) n += t.hz == 800;
    return n;
  }
};

TEST_F(FileManagerTest, StatusRowsAndSetMask) {
  Put({{"a.ans", kA}, {"b.txt", kB}});
  // A long mask, then F5 at the menu blanks it with the padded default.
  host.Keys("SLONGNAME.ANS\r");
  host.Ext(scan::kF5);
  host.Keys("Q");
  Run();
  const Cells& first = host.shots.front();
  EXPECT_EQ(Text(first, 2, 25, 76), Pad("Set the file extension, or filename mask to display in "
                                        "lists, wildcards Ok!",
                                        76));
  EXPECT_EQ(Text(first, 7, 3, 3), "*.*");
  EXPECT_EQ(Text(first, 37, 3, 1), "0");
  EXPECT_EQ(Text(first, 58, 3, 18), Pad("Set File Mask", 18));
  EXPECT_EQ(At(first, 7, 3), 0x3E);
  Cells prompt = ShotWith("F5 = *.*");
  EXPECT_TRUE(Shows(prompt, "Enter the extension or wildcard string to"));
  EXPECT_TRUE(Shows(ShotWith("LONGNAME.ANS"), "- ZEVO File Manager -"));
  Cells last = host.All();
  EXPECT_EQ(Text(last, 7, 3, 12), "*.*         ");
  EXPECT_EQ(FileMgr().Mask, "*.*         ");
  EXPECT_EQ(Text(last, 2, 25, 76), Pad("Exit File Manager", 76));
  EXPECT_EQ(Text(last, 58, 3, 17), Pad("Exit Manager", 17));

  // F5 inside the prompt ends it with the default; the key stays an exit key.
  host.Keys("S*.ANS\rS");
  host.Ext(scan::kF5);
  host.Keys("Q");
  Run();
  EXPECT_EQ(FileMgr().Mask, "*.*");
  EXPECT_TRUE(Gets().GetExitKeys.test(scan::kF5));

  // Esc keeps the mask; the lists show what it matches.
  host.Keys("S*.ANS\rS\x1bL\x1bQ");
  Run();
  EXPECT_EQ(TrimRight(FileMgr().Mask), "*.ANS");
  Cells list = ShotWith(" List Directory Files ");
  EXPECT_TRUE(Shows(list, "A.ANS"));
  EXPECT_FALSE(Shows(list, "B.TXT"));
  EXPECT_EQ(Text(list, 2, 25, 73),
            Pad(" UpArrow, DnArrow, Home, End, Tab, PgUp, PgDn or First letter of name", 73));
}

TEST_F(FileManagerTest, CopySeveralWithOneFailing) {
  Put({{"a.ans", kA}, {"b.ans", kB}, {"c.ans", kC}, {"sub", kDir}, {"sub/b.ans", kOld}});
  fs::permissions(root / "sub/b.ans", fs::perms::all, fs::perm_options::remove);
  fs::permissions(root / "sub/b.ans", fs::perms::owner_read);
  host.Keys("C   \rsub\\\r x");  // the space closes the error box
  host.Keys("Q");
  Run();
  EXPECT_EQ(Tree(), (Files{{"a.ans", kA},
                           {"b.ans", kB},
                           {"c.ans", kC},
                           {"sub", kDir},
                           {"sub/a.ans", kA},
                           {"sub/b.ans", kOld},
                           {"sub/c.ans", kC}}));
  EXPECT_EQ(ErrorBeeps(), 1);
  Cells err = ShotWith("\"ERROR\" Copying B.ANS => SUB\\");
  EXPECT_TRUE(Shows(err, " TYPE: File Creation"));
  EXPECT_TRUE(Shows(err, "Information"));
  EXPECT_EQ(At(err, 40, 11), 0x4F);  // white on red
  EXPECT_TRUE(Shows(ShotWith("Select file(s) to COPY, TAG with spacebar"), " Tag File(s) "));
  EXPECT_EQ(Msg().Settings.FrameFg, 11);
  EXPECT_EQ(Msg().Settings.FrameBg, 1);
  EXPECT_EQ(Msg().Settings.TextFg, 15);
  EXPECT_EQ(Msg().Settings.TextBg, 1);
}

// Into a directory the files keep their real names, not the lower-cased DOS ones.
TEST_F(FileManagerTest, CopyAndMoveIntoADirectoryKeepRealNames) {
  Put({{"Dawn.ANS", kC}, {"Sunset.ans", kOld}, {"sub", kDir}});
  host.Keys("M \rSUB/\r");    // the first file, DAWN.ANS
  host.Keys("C \rsub\\\rQ");  // now SUNSET.ANS
  Run();
  EXPECT_EQ(
      Tree(),
      (Files{{"Sunset.ans", kOld}, {"sub", kDir}, {"sub/Dawn.ANS", kC}, {"sub/Sunset.ans", kOld}}));
  EXPECT_EQ(ErrorBeeps(), 0);
}

TEST_F(FileManagerTest, MoveNeedsTheTrailingSeparator) {
  Put({{"a.ans", kA}, {"sub", kDir}});
  host.Keys("M\rSUB\r Q");
  Run();
  EXPECT_EQ(Tree(), (Files{{"a.ans", kA}, {"sub", kDir}}));
  EXPECT_EQ(CopyEngine().FileErrorType, "No Trailing \\");
  Cells err = ShotWith("\"ERROR\" Moving File");
  EXPECT_TRUE(Shows(err, " TYPE: No Trailing \\"));
  EXPECT_EQ(ErrorBeeps(), 1);
  const auto& tones = host.Tones();
  auto beep = std::find_if(tones.begin(), tones.end(), [](auto& t) { return t.hz == 800; });
  ASSERT_TRUE(beep != tones.end() && beep + 1 != tones.end());
  EXPECT_EQ(beep[1].hz, 0u);
  EXPECT_EQ(beep[1].at_ms - beep[0].at_ms, 200u);

  host.Keys("M\rSUB/\rQ");
  Run();
  EXPECT_EQ(Tree(), (Files{{"sub", kDir}, {"sub/a.ans", kA}}));
  EXPECT_EQ(ErrorBeeps(), 1);
}

TEST_F(FileManagerTest, RenameEscAtTheSecondPrompt) {
  Put({{"a.ans", kA}, {"b.ans", kB}, {"c.ans", kC}});
  host.Keys("R   \rX.ANS\r\x1bQ");
  Run();
  EXPECT_EQ(Tree(), (Files{{"x.ans", kA}, {"b.ans", kB}, {"c.ans", kC}}));
  EXPECT_TRUE(FileMgr().RenameAborted);
  EXPECT_TRUE(Shows(ShotWith("Rename: B.ANS To:"), "ESC to Abort!"));
  EXPECT_EQ(ErrorBeeps(), 0);
}

TEST_F(FileManagerTest, Delete) {
  struct Case {
    const char* keys;
    Files left;
    const char* asked;  // a question that must have been shown, or empty
  };
  const Case cases[] = {
      {"D   \rYYNYQ", {{"b.ans", kB}}, "Dlelte (B.ANS) ? (Y/N)"},
      {"D   \rNQ", {}, "Confirm each Delete for (3) File(s)? (Y/N)"},
      {"D   \r\x1bQ", {{"a.ans", kA}, {"b.ans", kB}, {"c.ans", kC}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Put({{"a.ans", kA}, {"b.ans", kB}, {"c.ans", kC}});
    host.Keys(c.keys);
    Run();
    EXPECT_EQ(Tree(), c.left);
    if (*c.asked) ShotWith(c.asked);
    EXPECT_EQ(Text(host.All(), 37, 3, 1), "0");
    bool asked_each = false;
    for (const Cells& s : host.shots) asked_each |= Shows(s, "Dlelte (");
    EXPECT_EQ(asked_each, c.keys[5] == 'Y');
    fs::remove_all(root);
    fs::create_directory(root);
  }
}

TEST_F(FileManagerTest, ReadOnlyFilesAreCopiedAndMovedButNotDeleted) {
  struct Case {
    const char* keys;
    Files left;
    int error_beeps;
  };
  const Case cases[] = {
      {"C \rsub\\\rQ", {{"ro.ans", kA}, {"sub", kDir}, {"sub/ro.ans", kA}}, 0},
      {"M \rsub\\\rQ", {{"sub", kDir}, {"sub/ro.ans", kA}}, 0},
      {"D \rN Q", {{"ro.ans", kA}, {"sub", kDir}}, 1},  // the space closes the error box
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Put({{"ro.ans", kA}, {"sub", kDir}});
    fs::permissions(root / "ro.ans", fs::perms::owner_read | fs::perms::group_read);
    host.ClearTones();
    host.Keys(c.keys);
    Run();
    EXPECT_EQ(Tree(), c.left);
    EXPECT_EQ(ErrorBeeps(), c.error_beeps);
    if (c.error_beeps) ShotWith("\"ERROR\" Deleting File! => RO.ANS");
    zvtest::RemoveTempDir(root);
    fs::create_directory(root);
  }
}

TEST_F(FileManagerTest, ListsShowTheLinuxNameOfAnAlias) {
  Put({{"Sunset Over The Bay.ans", kA}});
  host.Keys("L\x1bQ");
  Run();
  Cells list = ShotWith(" List Directory Files ");
  EXPECT_TRUE(Shows(list, "SUNSET~1.ANS"));
  EXPECT_TRUE(Shows(list, " Sunset Over The Bay.ans "));
}

TEST_F(FileManagerTest, HelpPageRestoresTheScreenExactly) {
  host.Ext(scan::kF1);
  host.Keys("xQ");
  Run();
  size_t help = 0;
  while (help < host.shots.size() && !Shows(host.shots[help], "File Manager Help")) ++help;
  ASSERT_GT(help, 0u);
  ASSERT_LT(help, host.shots.size());
  EXPECT_TRUE(Shows(host.shots[help], " Press Any Key To Return"));
  size_t after = help;
  while (after < host.shots.size() && Shows(host.shots[after], "File Manager Help")) ++after;
  ASSERT_LT(after, host.shots.size());
  EXPECT_EQ(host.shots[after], host.shots[help - 1]);
}

}  // namespace

namespace {

// Operations the file system refuses: each shows its error box with the
// error beep, goes on, and leaves every file as it was.
TEST_F(FileManagerTest, RefusedOperationsShowTheirBoxAndChangeNothing) {
  struct Case {
    const char* name;
    const char* keys;  // ends with a key that closes the error box
    const char* box;
    bool read_only = false;  // A.ANS without write permission
  };
  const Case cases[] = {
      {"rename onto an existing name", "R\rB.ANS\r ", "\"ERROR\" Renaming File! => A.ANS"},
      {"rename into a missing directory", "R\rNODIR\\X.ANS\r ",
       "\"ERROR\" Renaming File! => A.ANS"},
      {"delete a read-only file", "D\rN ", "\"ERROR\" Deleting File! => A.ANS", true},
      {"copy into a missing directory", "C\rNODIR\\\r ", "\"ERROR\" Copying A.ANS => NODIR\\"},
  };
  const Files before{{"a.ans", "alpha"}, {"b.ans", "beta"}, {"sub", kDir}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Put(before);
    if (c.read_only)
      fs::permissions(root / "a.ans", fs::perms::owner_read, fs::perm_options::replace);
    host.ClearTones();
    host.Keys(c.keys);
    host.Keys("Q");
    Run();
    EXPECT_EQ(Tree(), before);
    EXPECT_EQ(ErrorBeeps(), 1);
    Cells box = ShotWith(c.box);
    EXPECT_TRUE(Shows(box, " TYPE: "));
    EXPECT_TRUE(Shows(box, "Information"));
    fs::permissions(root / "a.ans", fs::perms::owner_all, fs::perm_options::replace);
    fs::remove_all(root);
    fs::create_directory(root);
  }
}

}  // namespace

namespace {

// Before a copy or move replaces a file it asks, naming the Linux file; N
// leaves every file as it was. A typed name that reaches a file only through
// letter case asks the same. Each row starts from its own files.
TEST_F(FileManagerTest, ReplacingAFileAsksFirst) {
  struct Case {
    const char* what;
    Files before;
    const char* keys;      // the answer and Q follow
    const char* question;  // the file named, or empty when nothing is asked
    char answer;
    Files after;
  };
  const std::string kFresh = "new bytes", kStale = "old bytes", kTwin = "twin bytes";
  const Case cases[] = {
      {"copy onto the exact name, yes",
       {{"0new.ans", kFresh}, {"B.ANS", kStale}},
       "C \rB.ANS\r",
       "B.ANS",
       'Y',
       {{"0new.ans", kFresh}, {"B.ANS", kFresh}}},
      {"copy onto the exact name, no",
       {{"0new.ans", kFresh}, {"B.ANS", kStale}},
       "C \rB.ANS\r",
       "B.ANS",
       'N',
       {{"0new.ans", kFresh}, {"B.ANS", kStale}}},
      {"copy onto a name of another case, yes",
       {{"0new.ans", kFresh}, {"b.ans", kStale}},
       "C \rB.ANS\r",
       "b.ans",
       'Y',
       {{"0new.ans", kFresh}, {"b.ans", kFresh}}},
      {"copy onto a name of another case, no",
       {{"0new.ans", kFresh}, {"b.ans", kStale}},
       "C \rB.ANS\r",
       "b.ans",
       'N',
       {{"0new.ans", kFresh}, {"b.ans", kStale}}},
      {"copy onto a long name, no",
       {{"0new.ans", kFresh}, {"my art file.ans", kStale}},
       "C \rmy art file.ans\r",
       "my art file.ans",
       'N',
       {{"0new.ans", kFresh}, {"my art file.ans", kStale}}},
      {"move into a directory holding the name, yes",
       {{"0new.ans", kFresh}, {"sub dir", kDir}, {"sub dir/0new.ans", kStale}},
       "M \rsub dir\\\r",
       "sub dir/0new.ans",
       'Y',
       {{"sub dir", kDir}, {"sub dir/0new.ans", kFresh}}},
      {"move into a directory holding the name, no",
       {{"0new.ans", kFresh}, {"sub dir", kDir}, {"sub dir/0new.ans", kStale}},
       "M \rsub dir\\\r",
       "sub dir/0new.ans",
       'N',
       {{"0new.ans", kFresh}, {"sub dir", kDir}, {"sub dir/0new.ans", kStale}}},
      {"move into a directory typed in another case, yes",
       {{"0new.ans", kFresh}, {"Sub", kDir}, {"Sub/0new.ans", kStale}},
       "M \rSUB\\\r",
       "Sub/0new.ans",
       'Y',
       {{"Sub", kDir}, {"Sub/0new.ans", kFresh}}},
      {"move into a directory typed in another case, no",
       {{"0new.ans", kFresh}, {"Sub", kDir}, {"Sub/0new.ans", kStale}},
       "M \rSUB\\\r",
       "Sub/0new.ans",
       'N',
       {{"0new.ans", kFresh}, {"Sub", kDir}, {"Sub/0new.ans", kStale}}},
      // The name stays on its line and the box waits for the answer.
      {"copy onto a name holding the box's markup, no",
       {{"0new.ans", kFresh}, {"a;timeout=1.ans", kStale}},
       "C \rA;TIMEOUT=1.ANS\r",
       "a?timeout?1.ans",
       'N',
       {{"0new.ans", kFresh}, {"a;timeout=1.ans", kStale}}},
      // A twin in another case is another Linux file: nothing is replaced.
      {"move beside a twin in another case",
       {{"0new.ans", kFresh}, {"sub", kDir}, {"sub/0NEW.ANS", kTwin}},
       "M \rSUB\\\r",
       "",
       0,
       {{"sub", kDir}, {"sub/0NEW.ANS", kTwin}, {"sub/0new.ans", kFresh}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Put(c.before);
    host.Keys(c.keys);
    if (c.answer) host.Keys(std::string(1, c.answer));
    host.Keys("Q");
    Run();
    EXPECT_EQ(Tree(), c.after);
    bool asked = false;
    for (const Cells& s : host.shots) asked |= Shows(s, "exists. Replace it? (Y/N)");
    EXPECT_EQ(asked, *c.question != 0);
    if (*c.question) {
      Cells box = ShotWith(std::string(c.question) + " exists. Replace it? (Y/N)");
      EXPECT_TRUE(Shows(box, "Information"));  // the Delete confirmation's box
    }
    EXPECT_EQ(ErrorBeeps(), 0);
    zvtest::RemoveTempDir(root);
    fs::create_directory(root);
  }
}

}  // namespace

namespace {

// Rename takes a pasted Linux name as long as the copy destination takes, and
// refuses a longer one in the error box instead of cutting it.
TEST_F(FileManagerTest, RenameTakesALongPastedName) {
  struct Case {
    std::string pasted;
    std::string renamed_to;  // empty: refused
  };
  const Case cases[] = {
      {"renamed file with a long name.ans", "renamed file with a long name.ans"},
      {std::string(56, 'n') + ".ans", std::string(56, 'n') + ".ans"},
      {std::string(57, 'n') + ".ans", ""},
      // Cut at 60 it would end in a blank.
      {"a name far longer than any field could take, with spaces and more.ans", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pasted);
    Put({{"a.ans", kC}});
    // The whole name arrives at once when the prompt shows, as a paste does.
    bool pasted = false;
    host.on_input_wait = [&](ProbeHost& h) {
      if (pasted || !Shows(h.All(), "Rename: A.ANS To:")) return;
      pasted = true;
      for (char ch : c.pasted)
        h.KeyAt(h.NowMs(), static_cast<uint8_t>(ch), pc::ScanCodeOf(static_cast<uint8_t>(ch)));
    };
    host.ClearTones();
    host.Keys("R\r");
    host.Keys("\r");
    if (c.renamed_to.empty()) host.Keys(" ");  // closes the error box
    host.Keys("Q");
    Run();
    EXPECT_TRUE(pasted);
    if (c.renamed_to.empty()) {
      EXPECT_EQ(Tree(), (Files{{"a.ans", kC}}));
      EXPECT_EQ(ErrorBeeps(), 1);
      EXPECT_TRUE(Shows(ShotWith("\"ERROR\" Renaming File! => A.ANS"), " TYPE: Name Too Long"));
    } else {
      EXPECT_EQ(Tree(), (Files{{c.renamed_to, kC}}));
      EXPECT_EQ(ErrorBeeps(), 0);
    }
    host.on_input_wait = nullptr;
    zvtest::RemoveTempDir(root);
    fs::create_directory(root);
  }
}

}  // namespace
