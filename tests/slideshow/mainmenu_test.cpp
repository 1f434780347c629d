#include "slideshow/mainmenu.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/temp_dir.h"
#include "zevo_fixture.h"

using namespace slideshow;

namespace {

using namespace zvtest;
namespace scan = pc::scan;

struct MenuTest : ZevoTest {
  void SetUp() override {
    ZevoTest::SetUp();
    StartProgram();
  }
  // Runs the menu over the keys scripted so far; they must end with Quit.
  void RunMenu() {
    host.Keys("Q");
    EXPECT_EQ(Run(MainMenu), 0);
    EXPECT_TRUE(host.ScriptDone());
  }
  // Sleeps for input while the main menu was up.
  std::vector<const Nap*> MenuNaps() const {
    std::vector<const Nap*> out;
    for (const Nap& n : host.naps)
      if (n.for_input && Shows(n.screen, "The Current Directory Is:") &&
          Shows(RowOf(n.screen, 18), "Manual  Auto"))
        out.push_back(&n);
    return out;
  }
  std::string Status(const Nap* n) const { return RowOf(n->screen, 23).substr(3, 74); }
};

TEST_F(MenuTest, BannerDirectoryAndStatusTexts) {
  PutMarked({"a.ans"});
  ShowState().BorderColor = 6;
  for (int i = 0; i < 7; ++i) host.Ext(scan::kRight);
  RunMenu();
  auto naps = MenuNaps();
  ASSERT_EQ(naps.size(), 8u);
  EXPECT_EQ(RowOf(naps[0]->screen, 15).substr(39, root.size()), root);
  EXPECT_EQ(host.naps.front().border, 6);
  for (int item = 1; item <= 7; ++item) {
    std::string want(kMenuDescriptions[static_cast<size_t>(item)]);
    want.resize(64, ' ');
    want += "F1:Help   ";
    EXPECT_EQ(Status(naps[static_cast<size_t>(item - 1)]), want) << item;
  }
  EXPECT_EQ(Status(naps[7]), Status(naps[0]));  // round again to Manual
  EXPECT_EQ(host.Attr(4, 23), 0x70);            // black on light grey
  EXPECT_EQ(ShowState().CurDir, root);
}

TEST_F(MenuTest, F1ShowsTheHelpOfTheItemAndF5BlackensTheBorder) {
  PutMarked({"a.ans"});
  // Each item's help: its first line and its last line stand in the box.
  const std::pair<const char*, const char*> lines[] = {
      {"- Manual Mode -", "Please see the manual for more information."},
      {"- Auto Mode -", "The manual contains more information on these."},
      {"- Pick -", "which files will be displayed."},
      {"- Repeat -", "function, and related commands."},
      {"- File -", "List files. See the manual on File Management."},
      {"-CD, Change Directory -", "As you change, the Directory name is displayed at"},
      {"- Quit -", "Slideshow and return you to DOS, or the calling program."},
  };
  for (int item = 1; item <= 7; ++item) {
    host.Ext(scan::kF1);
    host.Keys(" ");  // closes the box
    host.Ext(scan::kRight);
  }
  ShowState().BorderColor = 9;
  host.Ext(scan::kF5);
  host.Keys("\x1b");  // no choice: a beep and the menu again
  RunMenu();
  for (int item = 1; item <= 7; ++item) {
    const Nap* box = NapWith(lines[item - 1].first);
    ASSERT_NE(box, nullptr) << item;
    EXPECT_TRUE(Shows(box->screen, lines[item - 1].second)) << item;
    EXPECT_TRUE(Shows(box->screen, "Main Menu Help")) << item;
  }
  EXPECT_EQ(kMenuHelpTexts[6].size(), 255u);
  // F5: black at once, the chosen colour back when the menu is drawn again.
  auto naps = MenuNaps();
  ASSERT_GE(naps.size(), 3u);
  EXPECT_EQ(naps[naps.size() - 3]->border, 9);
  EXPECT_EQ(naps[naps.size() - 2]->border, 0);
  EXPECT_EQ(naps.back()->border, 9);
  EXPECT_EQ(ShowState().BorderColor, 9);
  EXPECT_EQ(Beeps(400, 200), 1);
}

TEST_F(MenuTest, LettersDispatch) {
  PutMarked({"a.ans", "b.ans"});
  Dir("sub");
  host.Keys("MNN");         // Manual: both files
  host.Keys("Pa \rN");      // Pick: one tagged file
  host.Keys("A1\r");        // Auto, 1 second: no keys
  host.Keys("R1\ra b \r");  // Repeat: both tagged; E below ends it
  host.KeyAt(100'000, 'E', pc::ScanCodeOf('E'));
  host.Keys("FQ");     // the file manager and back
  host.Keys("C\x1b");  // Change Directory, left at once
  RunMenu();
  std::vector<std::string> manual = Played(true);
  EXPECT_EQ(manual, (std::vector<std::string>{"A.ANS", "B.ANS", "A.ANS"}));
  std::vector<std::string> timed = Played(false);
  // Auto, then Repeat in a cycle of two until the E.
  ASSERT_GE(timed.size(), 6u);
  for (size_t i = 0; i < timed.size(); ++i) EXPECT_EQ(timed[i], i % 2 ? "B.ANS" : "A.ANS") << i;
  // The Auto show has its status bar, Repeat has none.
  std::vector<bool> bars;
  for (const Nap& n : host.naps)
    if (!n.for_input && n.length_ms == 1000)
      bars.push_back(Shows(RowOf(n.screen, 25), "Auto View"));
  std::vector<bool> want(timed.size(), false);
  want[0] = want[1] = true;
  EXPECT_EQ(bars, want);
  EXPECT_TRUE(NapWith("- ZEVO File Manager -") != nullptr);
  EXPECT_TRUE(NapWith("Highlight DIRECTORY, press <ENTER>") != nullptr);
  // Repeat leaves the status bar off for later Auto shows.
  EXPECT_FALSE(ShowState().StatusBar);
  EXPECT_FALSE(ShowState().AutoMode);
}

TEST_F(MenuTest, NoScreenFilesAsksOnce) {
  struct Case {
    std::vector<std::string> files;
    bool asks;
  } cases[] = {
      {{"x.scr", "y.bbs"}, true},
      {{"z.arj"}, false},
      {{}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files.empty() ? "empty" : c.files[0]);
    for (const std::string& f : c.files) Put(f, "x");
    host.naps.clear();
    if (c.asks) host.Keys("Y");
    RunMenu();
    EXPECT_EQ(NapWith("I do not see any files that look") != nullptr, c.asks);
    for (const std::string& f : c.files) std::filesystem::remove(root + "/" + f);
  }
  // Any answer but Yes ends the program without the menu.
  for (const char* answer : {"N", "\x1b"}) {
    host.naps.clear();
    host.Keys(answer);
    EXPECT_EQ(Run(MainMenu), 0);
    EXPECT_TRUE(host.ScriptDone());
    EXPECT_TRUE(MenuNaps().empty());
    EXPECT_NE(ShowState().ContinueAnswer, 'Y');
  }
  // Asked when the menu starts, not after a change into another such directory.
  Dir("empty");
  host.naps.clear();
  host.Keys("YC");
  host.Ext(scan::kDown);
  host.Keys("\r\x1b");
  RunMenu();
  int asked = 0;
  for (const Nap& n : host.naps) asked += Shows(n.screen, "I do not see any files");
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(pc::DosGetCurDir(), root + "/empty");
}

struct ChangeDirTest : MenuTest {
  void SetUp() override {
    MenuTest::SetUp();
    PutMarked({"a.ans"});
    Dir("one/two");
    Put("one/two/b.ans", "x");
  }
};

TEST_F(ChangeDirTest, IntoTwoDirectoriesAndBackOut) {
  // The list holds [..] and [ONE]: pick ONE, then TWO, then Esc.
  host.Keys("C");
  host.Ext(scan::kDown);
  host.Keys("\r");
  host.Ext(scan::kDown);
  host.Keys("\r\x1b");
  RunMenu();
  const Nap* first = NapWith("CHANGED TO =>> " + root + "/one     ");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(RowOf(first->screen, 1).substr(3, 15), "CHANGED TO =>> ");
  const Nap* second = NapWith("CHANGED TO =>> " + root + "/one/two     ");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(pc::DosGetCurDir(), root + "/one/two");
  EXPECT_EQ(ShowState().CurDir, root + "/one/two");
  auto naps = MenuNaps();
  ASSERT_GE(naps.size(), 2u);
  EXPECT_EQ(RowOf(naps.back()->screen, 15).substr(39, root.size() + 8), root + "/one/two");
  const Nap* status = NapWith("Highlight DIRECTORY");
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(RowOf(status->screen, 23).substr(3, 77),
            "Highlight DIRECTORY, press <ENTER> to change, press ESC to land there.       ");

  // Out again through [..] twice.
  host.naps.clear();
  host.Keys("C\r\r\x1b");
  RunMenu();
  EXPECT_EQ(pc::DosGetCurDir(), root);
  EXPECT_NE(NapWith("CHANGED TO =>> " + root + "     "), nullptr);
}

TEST_F(ChangeDirTest, ADirectoryThatCannotBeEnteredIsReportedAndTheListStays) {
  // The directory goes away while the list shows it.
  bool removed = false;
  host.on_input_wait = [&](ZevoHost& h) {
    if (!removed && Shows(h.Screen(), "[ONE]")) {
      std::filesystem::remove_all(root + "/one");
      removed = true;
    }
  };
  host.Keys("C");
  host.Ext(scan::kDown);
  host.Keys("\r");    // refused
  host.Keys(" ");     // closes the box
  host.Keys("\x1b");  // the list again; Esc leaves it
  RunMenu();
  ASSERT_TRUE(removed);
  const Nap* box = NapWith("Can not change to the directory");
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(Shows(box->screen, "ONE"));
  EXPECT_EQ(pc::DosGetCurDir(), root);
  EXPECT_EQ(NapWith("CHANGED TO"), nullptr);
  EXPECT_EQ(Beeps(400, 200), 1);
}

TEST_F(ChangeDirTest, ADirectoryWithoutPermissionIsRefused) {
  Dir("locked");
  std::filesystem::permissions(root + "/locked", std::filesystem::perms::none);
  host.Keys("C");
  host.Ext(scan::kDown);
  host.Keys("\r \x1b");
  RunMenu();
  const Nap* box = NapWith("Can not change to the directory");
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(Shows(box->screen, "Access denied."));
  EXPECT_EQ(pc::DosGetCurDir(), root);
}

// As a user without access, a directory of root's alone (mode 700) is
// refused as one without permission is, and a directory open to all is
// entered. The menu runs in a child process that has become "nobody"; it
// exits with 0 when all went as it should, else with the bits of what failed.
TEST_F(ChangeDirTest, ARootOnlyDirectoryIsRefusedToAnUnprivilegedUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  const passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  namespace fs = std::filesystem;
  fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  Dir("locked");
  fs::permissions(root + "/locked", fs::perms::owner_all);
  // [..], [LOCKED], [ONE]: LOCKED is refused, the box closed, the list drawn
  // again from its top, then ONE.
  host.Keys("C");
  host.Ext(scan::kDown);
  host.Keys("\r ");
  host.Ext(scan::kDown);
  host.Ext(scan::kDown);
  host.Keys("\r\x1b");
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0)
      _exit(100);
    try {
      RunMenu();
    } catch (...) {
      _exit(101);
    }
    const Nap* box = NapWith("Can not change to the directory");
    int failed = 0;
    if (box == nullptr || !Shows(box->screen, "LOCKED") || !Shows(box->screen, "Access denied."))
      failed |= 1;
    if (NapWith("CHANGED TO =>> " + root + "/locked") != nullptr) failed |= 2;
    if (NapWith("CHANGED TO =>> " + root + "/one") == nullptr) failed |= 4;
    if (pc::DosGetCurDir() != root + "/one" || !host.ScriptDone()) failed |= 8;
    _exit(failed);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no refusal box, 2: entered, 4: ONE not entered, "
                                       "8: wrong directory at the end, 100: no user change, "
                                       "101: the keys did not end the menu";
}

TEST_F(MenuTest, LongPathsFitTheirFields) {
  const std::string upper = root + "/" + std::string(40, 'd');
  const std::string lower = upper + "/" + std::string(40, 'e');
  Dir(lower.substr(root.size() + 1));
  Put(lower.substr(root.size() + 1) + "/a.ans", "x");
  ASSERT_EQ(pc::DosChDir(lower), 0);
  auto tail = [](const std::string& path, size_t n) { return path.substr(path.size() - n); };
  // Up through [..] twice: a long path, then one shorter than the first.
  host.Keys("C\r\r\x1b");
  RunMenu();
  auto naps = MenuNaps();
  ASSERT_GE(naps.size(), 2u);
  // The banner's field runs from column 40 to the blank before the frame.
  EXPECT_EQ(RowOf(naps.front()->screen, 15).substr(39), "..." + tail(lower, 34) + " \xB0\xB1\xDB");
  EXPECT_EQ(RowOf(naps.back()->screen, 15).substr(39),
            root + std::string(38 - root.size(), ' ') + "\xB0\xB1\xDB");
  // CHANGED TO: the path and five blanks fill row 1 from column 4 to 80.
  const Nap* first = NapWith("CHANGED TO =>> ...");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(RowOf(first->screen, 1).substr(3), "CHANGED TO =>> ..." + tail(upper, 54) + "     ");
  const Nap* second = NapWith("CHANGED TO =>> " + root + " ");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(RowOf(second->screen, 1).substr(3),
            "CHANGED TO =>> " + root + std::string(57 - root.size() + 5, ' '));
}

TEST(FilesExist, HiddenAndReadOnlyCountDirectoriesDoNot) {
  pc::MachineScope machine;
  pc::SimHost host;
  std::string dir = zvtest::MakeTempDir("zvfe");
  ASSERT_FALSE(dir.empty());
  ASSERT_EQ(pc::DosChDir(dir), 0);
  std::filesystem::create_directory(dir + "/sub.ans");
  EXPECT_FALSE(FilesExist("*.A*"));
  std::ofstream(dir + "/.hidden.ans") << "x";  // a hidden file, by its leading dot
  EXPECT_TRUE(FilesExist("*.A*"));
  std::ofstream(dir + "/r.avt") << "x";
  std::filesystem::permissions(dir + "/r.avt", std::filesystem::perms::owner_read);
  EXPECT_TRUE(FilesExist("*.A*"));
  EXPECT_FALSE(FilesExist("*.Q*"));
  zvtest::RemoveTempDir(dir);
}

}  // namespace
