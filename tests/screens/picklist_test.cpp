#include "screens/picklist.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <utime.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>

#include "pc/dos.h"
#include "pc/machine.h"
#include "pc/runtime.h"
#include "pc/sim_host.h"
#include "render/console.h"
#include "tests/support/start_kit.h"
#include "tests/support/temp_dir.h"
#include "toolkit/toolkit.h"

using namespace render;
using namespace toolkit;
using namespace screens;

namespace {

namespace sc = pc::scan;
using pc::mousebtn::kLeft;
using pc::mousebtn::kRight;

struct ListTest : ::testing::Test {
  pc::MachineScope machine;  // a fresh machine for every test
  pc::SimHost host;
  std::string dir;

  void SetUp() override {
    zvtest::StartKit();
    dir = zvtest::MakeTempDir("zvlist");
    ASSERT_FALSE(dir.empty());
    pc::DosChDir(dir);
    // Something under the lists, to see it come back.
    for (int r = 1; r <= 25; ++r) {
      MoveCursor(1, r);
      ConsoleWrite(std::string(79, static_cast<char>('a' + r % 26)));
    }
    MoveCursor(7, 3);
  }
  void TearDown() override { zvtest::RemoveTempDir(dir); }

  void File(const std::string& name, size_t size = 0) {
    std::ofstream(dir + "/" + name) << std::string(size, 'x');
  }
  void Files(std::initializer_list<const char*> names) {
    for (const char* n : names) File(n);
  }
  void SubDir(const std::string& name) { std::filesystem::create_directory(dir + "/" + name); }

  // The rows of the list box as text, from the first inner column.
  std::string ListRow(int row, int left = 11, int len = 16) {
    return host.Text(left + 1, row, len);
  }
};

// Eight files: A1 to H1, so 8 rows in a box of 9 (rows 12..19).
const std::initializer_list<const char*> kEight = {"A1.ANS", "B1.ANS", "B2.ANS", "C1.ANS",
                                                   "D1.ANS", "E1.ANS", "F1.ANS", "G1.ANS"};

using Script = std::function<void(pc::SimHost&)>;
Script Ext(std::initializer_list<uint8_t> scans, const char* then = "") {
  std::vector<uint8_t> v(scans);
  std::string t = then;
  return [v, t](pc::SimHost& h) {
    for (uint8_t s : v) h.Ext(s);
    h.Keys(t);
  };
}
Script Keys(const char* k) {
  std::string t = k;
  return [t](pc::SimHost& h) { h.Keys(t); };
}

TEST_F(ListTest, PickListKeys) {
  Files(kEight);
  Files({"H1.ANS", "I1.ANS", "J1.ANS", "K1.ANS"});  // 12 files, 9 rows
  struct Case {
    const char* name;
    Script script;
    const char* expected;
  } cases[] = {
      {"enter on the first", Keys("\r"), "A1.ANS"},
      {"down down", Ext({sc::kDown, sc::kDown}, "\r"), "B2.ANS"},
      {"up at the top stays", Ext({sc::kUp, sc::kUp, sc::kDown}, "\r"), "B1.ANS"},
      {"tab and space step down", Keys("\t\t \r"), "C1.ANS"},
      {"shift-tab", Ext({sc::kDown, sc::kDown, sc::kTab}, "\r"), "B1.ANS"},
      {"control keys", Keys("\x18\x18\x18\x05\r"), "B2.ANS"},
      {"page down: nine steps", Ext({sc::kPgDn}, "\r"), "I1.ANS"},
      {"ctrl-c pages, ctrl-r back", Keys("\x03\x03\x12\r"), "B2.ANS"},
      {"page down stops at the last", Ext({sc::kPgDn, sc::kPgDn}, "\r"), "K1.ANS"},
      {"home", Ext({sc::kPgDn, sc::kHome}, "\r"), "A1.ANS"},
      {"ctrl-a", Ext({sc::kPgDn}, "\x01\r"), "A1.ANS"},
      {"end", Ext({sc::kEnd}, "\r"), "K1.ANS"},
      {"left and right do nothing", Ext({sc::kDown, sc::kLeft, sc::kRight}, "\r"), "B1.ANS"},
      {"letter, either case", Keys("d\r"), "D1.ANS"},
      {"letter again finds the next", Keys("bB\r"), "B2.ANS"},
      {"letter wraps to the top", Ext({sc::kEnd}, "a\r"), "A1.ANS"},
      {"letter without match stays", Ext({sc::kDown}, "z\r"), "B1.ANS"},
      {"esc", Ext({sc::kDown}, "\x1b"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.script(host);
    EXPECT_EQ(PickFile("*.ANS"), c.expected);
    EXPECT_TRUE(host.ScriptDone());
    EXPECT_EQ(WindowDepth(), 0);
  }
}

TEST_F(ListTest, PickListDrawsSortedRowsBarAndScrollMarks) {
  Files(kEight);
  Files({"H1.ANS", "I1.ANS", "J1.ANS", "K1.ANS"});
  SubDir("ZDIR");
  PickColors(0, 7, 15, 5);
  host.Ext(sc::kPgDn);
  host.Ext(sc::kDown);  // then the script runs out: look at the list
  EXPECT_THROW(PickFile("*.* SEED=B1.ANS NORMAL DIRECTORY"), pc::SimStarved);
  // Default window: columns 11..28 (left + 17), rows 11..21, 9 rows.
  EXPECT_EQ(host.Char(11, 11), 218);
  EXPECT_EQ(host.Char(28, 21), 217);
  // Directories sort first: [..], [ZDIR], A1, B1 ... The seed B1 (entry 3)
  // opens with the first visible entry 3 - 4 -> 0; page down and down put the
  // bar on K1 (entry 13) and scroll five entries.
  EXPECT_EQ(ListRow(12), " C1.ANS         ");
  EXPECT_EQ(ListRow(20), " K1.ANS         ");
  EXPECT_EQ(host.Attr(12, 20), 0x5F);
  EXPECT_EQ(host.Attr(27, 20), 0x5F);
  EXPECT_EQ(host.Attr(12, 19), 0x70);
  EXPECT_EQ(host.Char(28, 19), 0x18);  // entries above
  EXPECT_EQ(host.Char(28, 20), 179);   // none below
  EXPECT_FALSE(host.CursorVisible());

  Kit() = {};
  InitToolkit();
  EXPECT_THROW(PickFile("*.* NORMAL DIRECTORY"), pc::SimStarved);
  EXPECT_EQ(ListRow(12), " [..]           ");
  EXPECT_EQ(ListRow(13), " [ZDIR]         ");
  EXPECT_EQ(ListRow(14), " A1.ANS         ");
  EXPECT_EQ(host.Char(28, 19), 179);
  EXPECT_EQ(host.Char(28, 20), 0x19);
}

TEST_F(ListTest, ClosingPutsEverythingBack) {
  File("A.ANS");
  SetWindow(2, 2, 70, 20);
  MoveCursor(6, 2);
  std::string before = host.Screen();
  PushColors();
  SetColors(1, 2, 3, 4);
  host.Keys("\x1b");
  EXPECT_EQ(PickFile("*.*"), "");
  EXPECT_EQ(host.Screen(), before);
  EXPECT_EQ(host.CursorCol(), 7);
  EXPECT_EQ(host.CursorRow(), 3);
  EXPECT_TRUE(host.CursorVisible());
  EXPECT_EQ(Con().WindMinX, 1);
  EXPECT_EQ(Con().WindMaxY, 19);
  EXPECT_EQ(Kit().colors.say, MakeAttr(1, 2));
  EXPECT_EQ(WindowDepth(), 0);
  EXPECT_TRUE(Kit().region_stack.empty());
}

TEST_F(ListTest, Geometry) {
  Files({"A.ANS", "B.ANS", "C.ANS"});
  for (int i = 0; i < 20; ++i) File("F" + std::to_string(i) + ".TXT");
  struct Case {
    const char* name;
    bool tag;
    int x1, y1, x2, y2;
    const char* title;
    const char* request;
    int right, bottom;
  } cases[] = {
      {"three entries: five rows high", false, 11, 11, 31, 21, "", "*.ANS", 28, 15},
      {"tag list one column wider", true, 11, 11, 31, 21, "", "*.ANS", 29, 15},
      {"full window", false, 20, 5, 50, 21, "", "*.*", 37, 21},
      {"size and date", false, 20, 5, 50, 21, " List Directory Files ", "*.* SIZE&DATE", 63, 21},
      {"tag size and date", true, 50, 21, 20, 5, " Tag File(s) ", "*.* SIZE&DATE", 64, 21},
      {"no extension", false, 11, 11, 31, 21, "", "*.ANS NOEXTENSION", 22, 15},
      {"no extension, tag", true, 11, 11, 31, 21, "", "*.ANS NOEXTENSION", 23, 15},
      {"no extension with directories", false, 11, 11, 31, 21, "",
       "*.ANS NOEXTENSION ADDDIRECTORIES", 28, 16},
      {"title too long", false, 60, 6, 76, 20, " Change Directory ", "*.ANS", 79, 10},
  };
  PickWindow(60, 6, 76, 20, 36, " Change Directory ");
  EXPECT_EQ(PickLists().PickSet.Right, 79);  // title length + 1 past the left edge
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PickLists() = {};
    (c.tag ? TagWindow : PickWindow)(c.x1, c.y1, c.x2, c.y2, 1, c.title);
    std::string request = c.request;
    // No script: the list waits for its first key with the box open.
    EXPECT_THROW(c.tag ? (void)TagFile(request) : (void)PickFile(request), pc::SimStarved);
    int left = std::min(c.x1, c.x2), top = std::min(c.y1, c.y2);
    EXPECT_EQ(host.Char(left, top), 218);
    EXPECT_EQ(host.Char(c.right, c.bottom), 217);
    EXPECT_EQ(host.Char(c.right, top), 191);
    const ListSettings& set = c.tag ? PickLists().TagSet : PickLists().PickSet;
    EXPECT_EQ(set.Bottom, std::max(c.y1, c.y2));  // the settings stay as they were set
    Kit() = {};
    InitToolkit();
  }
}

TEST_F(ListTest, TagListMarksAndNextTagOrder) {
  Files(kEight);
  File("B1.ANS", 123);
  TagColors(0, 7, 15, 5);
  // Mark B1, B2, then A1; the bar ends on B1.
  host.Ext(sc::kDown);
  host.Keys("  ");
  host.Ext(sc::kHome);
  host.Keys(" ");
  EXPECT_THROW(TagFile("*.*"), pc::SimStarved);
  for (int r : {12, 13, 14}) {
    EXPECT_EQ(host.Char(12, r), 0x10);
    EXPECT_EQ(host.Attr(12, r), 0x70);  // black on the normal background, also under the bar
  }
  EXPECT_EQ(host.Char(12, 15), ' ');
  EXPECT_EQ(host.Text(13, 13, 8), " B1.ANS ");
  EXPECT_EQ(host.Attr(13, 13), 0x5F);

  Kit() = {};
  InitToolkit();
  PickLists().TagEntries.clear();
  PickLists().TagMarks.clear();
  const uint32_t heap = Kit().HeapFree;
  host.Ext(sc::kDown);
  host.Keys("  ");
  host.Ext(sc::kHome);
  host.Keys(" \r");
  EXPECT_EQ(TagFile("*.*"), 3);
  std::string name;
  const char* order[] = {"B1.ANS", "B2.ANS", "A1.ANS", ""};
  for (const char* want : order) {
    NextTag(name);
    EXPECT_EQ(name, want);
    if (name == "B1.ANS") {
      EXPECT_EQ(PickLists().TagRec.Size, 123u);
      EXPECT_EQ(PickLists().TagRec.Name, "B1.ANS");
    }
  }
  EXPECT_EQ(Kit().HeapFree, heap);  // the last NextTag dropped the list
}

TEST_F(ListTest, TagListEnterEscAndSearchPastMarks) {
  Files(kEight);
  std::string name;
  // Enter with nothing marked marks the highlighted entry.
  host.Ext(sc::kDown);
  host.Ext(sc::kDown);
  host.Keys("\r");
  EXPECT_EQ(TagFile("*.ANS"), 1);
  NextTag(name);
  EXPECT_EQ(name, "B2.ANS");

  // Esc drops the marks at once.
  host.Keys("  \x1b");
  EXPECT_EQ(TagFile("*.ANS"), 0);
  NextTag(name);
  EXPECT_EQ(name, "");

  // A marked entry is not found by its letter.
  host.Ext(sc::kDown);
  host.Keys(" ");  // marks B1, bar on B2
  host.Ext(sc::kHome);
  host.Keys("b \r");  // finds B2, marks it
  EXPECT_EQ(TagFile("*.ANS"), 2);
  NextTag(name);
  EXPECT_EQ(name, "B1.ANS");
  NextTag(name);
  EXPECT_EQ(name, "B2.ANS");
}

TEST_F(ListTest, DirectoriesComeBackBareWithTheDirectoryAttribute) {
  SubDir("SUB");
  File("A.ANS");
  host.Keys("\r");
  EXPECT_EQ(PickFile("*.* DIRECTORY"), "..");
  EXPECT_EQ(PickLists().PickRec.Attr, kListDirAttr);
  host.Ext(sc::kDown);
  host.Keys("\r");
  EXPECT_EQ(PickFile("*.* DIRECTORY"), "SUB");
  EXPECT_EQ(PickLists().PickRec.Name, "SUB");

  host.Keys("[ \r");  // the letter search sees the bracket
  EXPECT_EQ(TagFile("*.* DIRECTORY"), 1);
  std::string name;
  NextTag(name);
  EXPECT_EQ(name, "SUB");
  EXPECT_EQ(PickLists().TagRec.Attr, kListDirAttr);
}

TEST_F(ListTest, LetterFindsADirectoryByItsName) {
  for (const char* d : {"ALPHA", "BETA", "BRAVO", "CHARLIE"}) SubDir(d);
  File("BOOK.ANS");
  struct Case {
    const char* keys;
    const char* picked;
  } cases[] = {
      {"b\r", "BETA"},       {"bb\r", "BRAVO"},
      {"bbb\r", "BOOK.ANS"},                    // files after the directories, as sorted
      {"c\r", "CHARLIE"},    {"[\r", "ALPHA"},  // the bracket still finds the next directory
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    host.Keys(c.keys);
    EXPECT_EQ(PickFile("*.* DIRECTORY NORMAL"), c.picked);
  }
}

// The bottom frame line of a one-entry pick list (rows 11..13, columns 11..28).
struct RealNameTest : ListTest {
  std::string BottomOf(const std::string& file) {
    std::string sub = "D" + std::to_string(++subs_);
    SubDir(sub);
    std::ofstream(dir + "/" + sub + "/" + file) << "x";
    Kit() = {};
    InitToolkit();
    EXPECT_THROW(PickFile(sub + "\\*.*"), pc::SimStarved);
    return host.Text(12, 13, 16);
  }
  int subs_ = 0;
};

TEST_F(RealNameTest, BottomFrameShowsTheLinuxNameOfAnAlias) {
  const std::string line(16, '\xC4');
  struct Case {
    const char* file;
    std::string bottom;
  } cases[] = {
      {"PLAIN.ANS", line},
      {"Sunset.ans", line},  // only the case differs: nothing to tell apart
      {"my pic.ans", "\xC4 my pic.ans \xC4" + line.substr(0, 2)},
      {"a-very-long-name-here.ans", "\xC4 ...-here.ans \xC4"},
      {"caf\xC3\xA9 au lait.ans", "\xC4 ... lait.ans \xC4"},
      {"caf\xC3\xA9.ans", "\xC4 caf\x82.ans \xC4" + line.substr(0, 4)},
      {"bell\x07\x1b[2J.ans", "\xC4 ...??[2J.ans \xC4"},
      {"bad\xFF\xC3.ans", "\xC4 bad??.ans \xC4" + line.substr(0, 3)},
      {"\xE4\xB8\xAD.txt", "\xC4 ?.txt \xC4" + line.substr(0, 7)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(BottomOf(c.file), c.bottom);
  }
}

TEST_F(ListTest, RealNameFollowsTheBarInEveryList) {
  File("long-name-number-one.ans");
  File("PLAIN.ANS");
  // The alias first: the Linux name on the frame; down to PLAIN.ANS: the frame again.
  EXPECT_THROW(PickFile("*.*"), pc::SimStarved);
  EXPECT_EQ(ListRow(12, 11, 13), " LONG-N~1.ANS");
  EXPECT_EQ(host.Text(12, 14, 16), "\xC4 ...r-one.ans \xC4");
  Kit() = {};
  InitToolkit();
  host.Ext(sc::kDown);
  EXPECT_THROW(PickFile("*.*"), pc::SimStarved);
  EXPECT_EQ(host.Text(12, 14, 16), std::string(16, '\xC4'));

  // The file manager's tag list, wider with sizes and dates: the whole name.
  Kit() = {};
  InitToolkit();
  TagWindow(20, 5, 50, 21, 1, " Tag File(s) ");
  EXPECT_THROW(TagFile("*.* SIZE&DATE"), pc::SimStarved);
  EXPECT_EQ(host.Text(21, 8, 29), "\xC4 long-name-number-one.ans \xC4\xC4");
}

TEST_F(ListTest, HeapComesBackOnEveryWayOut) {
  Files(kEight);
  const uint32_t heap = Kit().HeapFree;
  std::string name;
  struct Case {
    const char* name;
    std::function<void()> run;
  } cases[] = {
      {"pick, enter",
       [&] {
         host.Keys("\r");
         PickFile("*.*");
       }},
      {"pick, esc",
       [&] {
         host.Keys("\x1b");
         PickFile("*.*");
       }},
      {"tag, esc after marks",
       [&] {
         host.Keys("   \x1b");
         TagFile("*.*");
       }},
      {"tag, a mark taken back",
       [&] {
         host.Keys(" ");
         host.Ext(sc::kUp);
         host.Keys(" \r");
         TagFile("*.*");
         NextTag(name);
       }},
      {"tag, every mark handed out",
       [&] {
         host.Keys("  \r");
         TagFile("*.*");
         NextTag(name);
         NextTag(name);
       }},
      {"tag, replaced by the next list, then emptied",
       [&] {
         host.Keys("  \r");
         TagFile("*.*");
         host.Keys("\x1b");
         TagFile("*.*");
       }},
      {"empty list",
       [&] {
         host.Keys("\x1b");
         PickFile("*.XYZ");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.run();
    EXPECT_TRUE(host.ScriptDone());
    // Only the entries of a tag list left with Esc wait for the next list.
    EXPECT_EQ(Kit().HeapFree + kEntryBytes * PickLists().TagEntries.size(), heap);
  }
}

TEST_F(ListTest, ADirectoryBeyondTheOldHeapOpens) {
  // More entries than a 400 KiB heap holds at 32 bytes an entry (12,800).
  constexpr int kFiles = 13000;
  for (int i = 0; i < kFiles; ++i) {
    char n[16];
    std::snprintf(n, sizeof n, "F%05d.ANS", i);
    std::ofstream(dir + "/" + n);
  }
  host.Ext(sc::kEnd);
  host.Keys("\r");
  EXPECT_EQ(PickFile("*.*"), "F12999.ANS");
  host.Keys("\r");
  EXPECT_EQ(TagFile("*.*"), 1);
}

TEST(ListHeap, HoldsAMillionEntriesAllMarkedBesideTheScreenStacks) {
  pc::MachineScope machine;
  pc::SimHost host;
  zvtest::StartKit();
  // Charged as the lists charge their entries and marks.
  ChargedList<char, kEntryBytes> entries;
  ChargedList<char, kMarkBytes> marks;
  for (int i = 0; i < 1'000'000; ++i) ASSERT_TRUE(entries.push_back(0) && marks.push_back(0)) << i;
  PushWindow(1, 1, 80, 25);
  PushWindow(1, 1, 80, 25);
  PopWindow();
  PopWindow();
  const uint32_t left = Kit().HeapFree;
  entries.clear();
  marks.clear();
  EXPECT_EQ(Kit().HeapFree, left + 1'000'000 * (kEntryBytes + kMarkBytes));
}

struct ListFilterTest : ListTest {
  // The names the pick list shows for request, read off the screen.
  std::vector<std::string> Listed(const std::string& request) {
    Kit() = {};
    InitToolkit();
    EXPECT_THROW(PickFile(request), pc::SimStarved);
    std::vector<std::string> out;
    for (int r = 12; host.Char(11, r) == 179; ++r) {
      std::string text = host.Text(13, r, 15);
      out.push_back(TrimRight(text.substr(0, text.find('\xB3'))));
    }
    return out;
  }
};

TEST_F(ListFilterTest, OptionWordsAndMasks) {
  File("PLAIN.ANS");
  File("RO.ANS");
  File("DATA.TXT");
  SubDir("SUB");
  std::ofstream(dir + "/SUB/INNER.ANS") << "x";
  chmod((dir + "/RO.ANS").c_str(), 0444);
  using V = std::vector<std::string>;
  struct Case {
    const char* request;
    V names;
  } cases[] = {
      // Without attribute words the read-only bit is ignored like the archive bit.
      {"*.ANS", {"PLAIN.ANS", "RO.ANS"}},
      {"*.ANS READONLY", {"RO.ANS"}},
      {"*.ANS READONLY NORMAL", {"PLAIN.ANS", "RO.ANS"}},
      {"*.ANS HIDDEN NORMAL", {"PLAIN.ANS", "RO.ANS"}},
      {"*.* DIRECTORY", {"[..]", "[SUB]"}},
      {"*.* ANYFILE", {"[..]", "[SUB]", "RO.ANS"}},
      {"*.ANS ADDDIRECTORIES", {"[..]", "[SUB]", "PLAIN.ANS", "RO.ANS"}},
      {"*.* DIRECTORY ADDDIRECTORIES", {"[..]", "[SUB]"}},
      {"*.ANS NOEXTENSION", {"PLAIN", "RO"}},
      {"  *.ans  normal ", {"PLAIN.ANS", "RO.ANS"}},
      {"SUB\\*.*", {"INNER.ANS"}},
      {"sub/*.ans", {"INNER.ANS"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    EXPECT_EQ(Listed(c.request), c.names);
  }
}

TEST_F(ListTest, PickResultsAndRecords) {
  File("PLAIN.ANS", 77);
  SubDir("SUB");
  std::ofstream(dir + "/SUB/INNER.ANS") << "xy";
  host.Keys("\r");
  EXPECT_EQ(PickFile("*.ANS NOEXTENSION"), "PLAIN.ANS");
  EXPECT_EQ(PickLists().PickRec.Size, 77u);
  EXPECT_EQ(PickLists().PickRec.Attr, 0);

  host.Keys("\r");
  EXPECT_EQ(PickFile("SUB\\*.ANS"), dir + "/SUB/INNER.ANS");
  EXPECT_EQ(PickLists().PickRec.Name, "INNER.ANS");
  EXPECT_EQ(PickLists().PickRec.Size, 2u);

  host.Keys("\x1b");
  EXPECT_EQ(PickFile("*.ANS"), "");
  EXPECT_EQ(PickLists().PickRec.Name, "");
  EXPECT_EQ(PickLists().PickRec.Size, 0u);
}

TEST_F(ListTest, SeedStartsOnItsEntryInTheMiddleRow) {
  for (int i = 10; i < 40; ++i) File("F" + std::to_string(i) + ".ANS");
  host.Keys("\r");
  EXPECT_EQ(PickFile("*.ANS SEED=F25.ANS"), "F25.ANS");
  Kit() = {};
  InitToolkit();
  EXPECT_THROW(PickFile("*.ANS SEED=F25.ANS"), pc::SimStarved);
  EXPECT_EQ(ListRow(16), " F25.ANS        ");  // 9 rows: the fifth, F25 - 4 = F21 on top
  EXPECT_EQ(ListRow(12), " F21.ANS        ");
}

TEST_F(ListTest, EmptyListBox) {
  File("A.ANS");
  std::string before = host.Screen();
  host.Keys("x\r\x1b");  // only Esc closes it
  EXPECT_EQ(PickFile("*.XYZ"), "");
  EXPECT_TRUE(host.ScriptDone());
  EXPECT_EQ(host.Screen(), before);

  EXPECT_THROW(PickFile("*.XYZ"), pc::SimStarved);
  EXPECT_EQ(host.Text(11, 11, 14), "\xDA\xC4Press <Esc>\xBF");
  EXPECT_EQ(host.Text(11, 12, 14), "\xB3  No Files  \xB3");
  EXPECT_EQ(host.Char(24, 13), 217);

  Kit() = {};
  InitToolkit();
  TagWindow(20, 5, 50, 21, 1, " Tag File(s) ");
  host.Click(30, 6, kLeft);
  host.Click(30, 6, kRight);  // a right click on the box closes it too
  EXPECT_EQ(TagFile("*.XYZ SIZE&DATE"), 0);
  EXPECT_TRUE(host.ScriptDone());
  Kit() = {};
  InitToolkit();
  EXPECT_THROW(TagFile("*.XYZ SIZE&DATE"), pc::SimStarved);
  EXPECT_EQ(host.Char(64, 7), 217);  // the tag list's width: 20 + 18 + 26
}

TEST(SizeDateText, Formats) {
  struct Case {
    uint32_t size;
    pc::DateTime when;
    const char* text;
  } cases[] = {
      {1234, {1993, 3, 7, 21, 5, 0}, "     1234 03-07-93 09:05p"},
      {0, {1993, 12, 31, 0, 5, 0}, "        0 12-31-93 00:05a"},
      {7, {1993, 1, 2, 12, 30, 0}, "        7 01-02-93 12:30a"},
      {123456789, {2005, 6, 9, 13, 0, 0}, "123456789 06-09-05 01:00p"},
  };
  for (const Case& c : cases) EXPECT_EQ(SizeDateText(c.size, pc::PackTime(c.when)), c.text);
}

TEST_F(ListTest, SizeAndDateBesideTheName) {
  File("PIC.ANS", 4000);
  struct tm tm = {};
  tm.tm_year = 93;
  tm.tm_mon = 2;
  tm.tm_mday = 7;
  tm.tm_hour = 21;
  tm.tm_min = 5;
  tm.tm_isdst = -1;
  struct utimbuf t = {mktime(&tm), mktime(&tm)};
  utime((dir + "/PIC.ANS").c_str(), &t);
  EXPECT_THROW(PickFile("*.ANS SIZE&DATE"), pc::SimStarved);
  EXPECT_EQ(host.Text(12, 12, 42), " PIC.ANS             4000 03-07-93 09:05p ");
  EXPECT_EQ(host.Char(54, 12), 179);
}

TEST_F(ListTest, MouseInThePickList) {
  Files(kEight);
  host.Click(15, 14);  // B2
  host.Keys("\r");
  EXPECT_EQ(PickFile("*.ANS"), "B2.ANS");

  host.Click(15, 15);
  host.Click(15, 15);  // a double click chooses
  EXPECT_EQ(PickFile("*.ANS"), "C1.ANS");
  EXPECT_TRUE(host.ScriptDone());

  // Two clicks more than five ticks apart are two single clicks.
  host.MouseAt(1000, 15, 15, kLeft);
  host.MouseAt(1010, 15, 15, 0);
  host.MouseAt(1400, 15, 15, kLeft);
  host.MouseAt(1410, 15, 15, 0);
  host.ExtAt(1500, sc::kDown);
  host.KeyAt(1600, '\r', sc::kEnter);
  EXPECT_EQ(PickFile("*.ANS"), "D1.ANS");

  host.Click(20, 13, kRight);  // the right button is Esc
  EXPECT_EQ(PickFile("*.ANS"), "");
}

TEST_F(ListTest, MouseInTheTagList) {
  Files(kEight);
  std::string name;
  host.Click(15, 13);  // marks B1
  host.Click(15, 15);  // marks C1
  host.Keys("\r");
  EXPECT_EQ(TagFile("*.ANS"), 2);
  NextTag(name);
  EXPECT_EQ(name, "B1.ANS");
  NextTag(name);
  EXPECT_EQ(name, "C1.ANS");

  // A double click leaves the row as it was and ends the list as Enter does.
  host.Click(15, 14);
  host.Click(15, 14);
  EXPECT_EQ(TagFile("*.ANS"), 1);
  NextTag(name);
  EXPECT_EQ(name, "B2.ANS");

  host.Click(15, 13);
  host.Click(15, 14);
  host.Click(15, 14);
  EXPECT_EQ(TagFile("*.ANS"), 1);
  NextTag(name);
  EXPECT_EQ(name, "B1.ANS");

  host.Click(15, 13);
  host.Click(12, 12, kRight);
  EXPECT_EQ(TagFile("*.ANS"), 0);
  EXPECT_TRUE(PickLists().TagMarks.empty());
}

TEST_F(ListTest, HoldingTheButtonScrolls) {
  Files(kEight);
  Files({"H1.ANS", "I1.ANS", "J1.ANS", "K1.ANS"});
  // Held on the down arrow for 120 ms: a step at once and one a tick.
  host.MouseAt(0, 28, 20, kLeft);
  host.MouseAt(120, 28, 20, 0);
  host.KeyAt(200, '\r', sc::kEnter);
  EXPECT_EQ(PickFile("*.ANS"), "C1.ANS");

  // Dragged from B1 to below the box.
  host.MouseAt(1000, 15, 13, kLeft);
  host.MouseAt(1010, 15, 23, kLeft);
  host.MouseAt(1130, 15, 23, 0);
  host.KeyAt(1200, '\r', sc::kEnter);
  EXPECT_EQ(PickFile("*.ANS"), "D1.ANS");

  // The up arrow is there only with entries above.
  host.MouseAt(2000, 28, 19, kLeft);
  host.MouseAt(2100, 28, 19, 0);
  host.KeyAt(2200, '\r', sc::kEnter);
  EXPECT_EQ(PickFile("*.ANS"), "A1.ANS");
}

// A drag from a row onto the box's top or bottom frame row scrolls as one
// beyond it does, whether or not entries lie outside the window; held there
// for 120 ms: a step at once and one a tick.
TEST_F(ListTest, DragOntoTheFrameRowsScrolls) {
  struct Case {
    const char* name;
    int files;       // 12: 9 rows in rows 12..20, frame rows 11 and 21; 8: rows 12..19, 11 and 20
    bool end_first;  // End before the drag: the window shows the last nine
    int from_row, to_row;
    const char* expected;
  } cases[] = {
      {"bottom frame, the window scrolls", 12, false, 13, 21, "D1.ANS"},
      {"top frame, the window scrolls", 12, true, 19, 11, "G1.ANS"},
      {"bottom frame, all rows shown", 8, false, 13, 20, "D1.ANS"},
      {"top frame, all rows shown", 8, false, 17, 11, "B2.ANS"},
      {"bottom frame on the last entry", 8, false, 19, 20, "G1.ANS"},
      {"top frame on the first entry", 12, false, 12, 11, "A1.ANS"},
  };
  Files(kEight);
  uint64_t t = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.files == 12) Files({"H1.ANS", "I1.ANS", "J1.ANS", "K1.ANS"});
    if (c.end_first) host.Ext(sc::kEnd);
    t += 1000;
    host.MouseAt(t, 15, c.from_row, kLeft);
    host.MouseAt(t + 10, 15, c.to_row, kLeft);
    host.MouseAt(t + 130, 15, c.to_row, 0);
    host.KeyAt(t + 200, '\r', sc::kEnter);
    EXPECT_EQ(PickFile("*.ANS"), c.expected);
    EXPECT_TRUE(host.ScriptDone());
    for (const char* extra : {"H1.ANS", "I1.ANS", "J1.ANS", "K1.ANS"})
      std::filesystem::remove(dir + "/" + extra);
  }
}

// Keys that arrive together act one after another, each to its end: End walks
// to the last entry before Up is read, a letter search before the next key.
TEST_F(ListTest, KeysArrivingTogetherActInTurn) {
  Files(kEight);
  auto burst = [](std::initializer_list<std::pair<uint8_t, uint8_t>> keys) {
    for (auto [ch, scan] : keys) pc::KbdPush(ch, scan);
  };
  const std::pair<uint8_t, uint8_t> end{0, sc::kEnd}, up{0, sc::kUp}, down{0, sc::kDown},
      enter{'\r', sc::kEnter}, space{' ', sc::kSpace};
  auto letter = [](char c) { return std::pair<uint8_t, uint8_t>(c, pc::ScanCodeOf(c)); };

  burst({end, up, enter});
  EXPECT_EQ(PickFile("*.ANS"), "F1.ANS");
  burst({letter('d'), down, enter});
  EXPECT_EQ(PickFile("*.ANS"), "E1.ANS");
  burst({letter('z'), down, down, enter});  // no match: the bar stays, the keys count
  EXPECT_EQ(PickFile("*.ANS"), "B2.ANS");
  burst({letter('e'), letter('b'), enter});  // the second search wraps to the top
  EXPECT_EQ(PickFile("*.ANS"), "B1.ANS");

  // The tag list: the first and the last marked, in that order.
  burst({space, end, space, enter});
  EXPECT_EQ(TagFile("*.ANS"), 2);
  std::string name;
  NextTag(name);
  EXPECT_EQ(name, "A1.ANS");
  NextTag(name);
  EXPECT_EQ(name, "G1.ANS");
  EXPECT_TRUE(host.ScriptDone());
}

// The step from one position to the next, without a screen: twelve entries
// in nine rows, the frame on rows 11 and 21.
TEST(ListStep, EachIntentFromEachPlace) {
  using LI = ListIntent;
  using LT = ListThen;
  struct Case {
    const char* name;
    int first, cur;
    ListInput in;
    int want_first, want_cur;
    LT then = LT::kGoOn;
    int toggle = -1;
  } cases[] = {
      {"down scrolls at the bottom row", 0, 8, {LI::kDown}, 1, 9},
      {"down stays on the last", 3, 11, {LI::kDown}, 3, 11},
      {"up scrolls at the top row", 2, 2, {LI::kUp}, 1, 1},
      {"up stays on the first", 0, 0, {LI::kUp}, 0, 0},
      {"page down: nine steps", 0, 0, {LI::kPageDown}, 1, 9},
      {"page down stops at the last", 0, 5, {LI::kPageDown}, 3, 11},
      {"page up: nine steps", 3, 11, {LI::kPageUp}, 2, 2},
      {"home", 3, 7, {LI::kHome}, 0, 0},
      {"end walks to the last", 0, 2, {LI::kEnd}, 3, 11},
      {"end keeps a window that shows the last", 5, 7, {LI::kEnd}, 5, 11},
      {"space steps down", 0, 4, {LI::kSpace}, 0, 5},
      {"letter: the next entry it starts", 0, 0, {LI::kLetter, 'B'}, 0, 1},
      {"letter wraps to the top", 3, 11, {LI::kLetter, 'A'}, 0, 0},
      {"letter without match comes back", 0, 4, {LI::kLetter, 'Z'}, 0, 4},
      {"enter chooses", 0, 4, {LI::kEnter}, 0, 4, LT::kChoose},
      {"esc cancels", 0, 4, {LI::kEsc}, 0, 4, LT::kCancel},
      {"press on a row", 2, 4, {LI::kPress, 3}, 2, 4},
      {"press below the last entry", 3, 4, {LI::kPress, 10}, 3, 4},
      {"release on a row", 2, 9, {LI::kRelease, 1, 100}, 2, 2},
      {"up mark without entries above", 0, 4, {LI::kArrowUp}, 0, 4},
      {"up mark with entries above", 1, 4, {LI::kArrowUp}, 1, 4, LT::kHoldUp},
      {"down mark with entries below", 0, 4, {LI::kArrowDown}, 0, 4, LT::kHoldDown},
      {"down mark at the end", 3, 4, {LI::kArrowDown}, 3, 4},
      {"drag onto the top frame", 0, 4, {LI::kDragMove, 11}, 0, 4, LT::kHoldAbove},
      {"drag above the box", 0, 4, {LI::kDragMove, 2}, 0, 4, LT::kHoldAbove},
      {"drag onto the first row", 0, 4, {LI::kDragMove, 12}, 0, 4},
      {"drag onto the last row", 0, 4, {LI::kDragMove, 20}, 0, 4},
      {"drag onto the bottom frame", 0, 4, {LI::kDragMove, 21}, 0, 4, LT::kHoldBelow},
  };
  // Entries 0..11 start with A, B, B, C, ... as the eight files and four more do.
  const std::string letters = "ABBCDEFGHIJK";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListPos pos{12, 9, 11, 21, c.first, c.cur};
    pos.dragging = true;
    ListStep step = StepList(pos, c.in, false, [&](int e) {
      return letters[static_cast<size_t>(e)] == static_cast<char>(c.in.arg);
    });
    EXPECT_EQ(step.pos.first, c.want_first);
    EXPECT_EQ(step.pos.cur, c.want_cur);
    EXPECT_EQ(step.then, c.then);
    EXPECT_EQ(step.toggle, c.toggle);
  }
}

// What the mouse leaves behind: a drag only from a press on a row, a double
// click as a second release on the same entry within five ticks (over
// midnight too), and in a tag list a mark flipped by each release and Space.
TEST(ListStep, MouseStateAndMarks) {
  const ListPos start{12, 9, 11, 21, 0, 0};
  auto step = [](const ListPos& p, ListIntent i, int arg = 0, uint32_t tick = 0, bool tag = true) {
    return StepList(p, {i, arg, tick}, tag, nullptr);
  };
  EXPECT_EQ(step(start, ListIntent::kDragMove, 21).then, ListThen::kGoOn);
  ListPos pressed = step(start, ListIntent::kPress, 2).pos;
  EXPECT_TRUE(pressed.dragging);
  EXPECT_EQ(step(pressed, ListIntent::kDragMove, 21).then, ListThen::kHoldBelow);
  EXPECT_FALSE(step(pressed, ListIntent::kDragEnd).pos.dragging);

  ListStep once = step(pressed, ListIntent::kRelease, 2, 100);
  EXPECT_FALSE(once.pos.dragging);
  EXPECT_EQ(once.toggle, 1);
  EXPECT_EQ(once.then, ListThen::kGoOn);
  EXPECT_EQ(step(once.pos, ListIntent::kRelease, 2, 105).then, ListThen::kChoose);
  EXPECT_EQ(step(once.pos, ListIntent::kRelease, 2, 106).then, ListThen::kGoOn);
  EXPECT_EQ(step(once.pos, ListIntent::kRelease, 3, 101).then, ListThen::kGoOn);
  ListStep twice = step(once.pos, ListIntent::kRelease, 2, 101);
  EXPECT_EQ(twice.toggle, 1);
  EXPECT_EQ(step(twice.pos, ListIntent::kRelease, 2, 102).then, ListThen::kGoOn)
      << "a third release starts a new double click";
  ListStep late = step(start, ListIntent::kRelease, 1, pc::kTicksPerDay - 2);
  EXPECT_EQ(step(late.pos, ListIntent::kRelease, 1, 2).then, ListThen::kChoose);

  EXPECT_EQ(step(start, ListIntent::kSpace).toggle, 0);
  EXPECT_EQ(step(start, ListIntent::kSpace, 0, 0, false).toggle, -1);
  EXPECT_EQ(step(start, ListIntent::kRelease, 1, 0, false).toggle, -1);
}

// Keys and mouse reports as the lists read them.
TEST(ListStep, EventsDecoded) {
  auto key = [](uint8_t ch, uint8_t scan = 0) {
    EventRec ev;
    ev.Kind = kKeyEvent;
    ev.B2 = ch ? 0 : scan;
    ev.B3 = ch;
    return ListInputOf(ev);
  };
  auto mouse = [](uint16_t code, uint8_t bits, int row = 5) {
    EventRec ev;
    ev.Kind = kMouseEvent;
    ev.B2 = 7;
    ev.B3 = static_cast<uint8_t>(row);
    ev.Bits = bits;
    ev.CodeLo = static_cast<uint8_t>(code & 0xFF);
    ev.CodeHi = static_cast<uint8_t>(code >> 8);
    return ListInputOf(ev);
  };
  using LI = ListIntent;
  namespace mev = pc::mouseev;
  struct Case {
    const char* name;
    ListInput got;
    LI intent;
    int arg;
  } cases[] = {
      {"up", key(0, sc::kUp), LI::kUp, 0},
      {"shift-tab", key(0, sc::kTab), LI::kUp, 0},
      {"ctrl-e", key(5), LI::kUp, 0},
      {"tab", key(9), LI::kDown, 0},
      {"ctrl-x", key(24), LI::kDown, 0},
      {"ctrl-r", key(18), LI::kPageUp, 0},
      {"ctrl-c", key(3), LI::kPageDown, 0},
      {"ctrl-a", key(1), LI::kHome, 0},
      {"end", key(0, sc::kEnd), LI::kEnd, 0},
      {"left", key(0, sc::kLeft), LI::kNone, 0},
      {"lower-case letter", key('d'), LI::kLetter, 'D'},
      {"tilde", key('~'), LI::kLetter, '~'},
      {"delete character", key(0x7F), LI::kNone, 0},
      {"ctrl-z", key(26), LI::kNone, 0},
      {"right button in the box", mouse(kBoxRegionCode, mev::kRightDown), LI::kEsc, kBoxRegionCode},
      {"press on row 3", mouse(3, mev::kLeftDown), LI::kPress, 3},
      {"press and release in one report", mouse(3, mev::kLeftDown | mev::kLeftUp), LI::kRelease, 3},
      {"move with a release", mouse(0x8002, mev::kMove | mev::kLeftUp), LI::kDragEnd, 0x8002},
      {"move", mouse(0x8002, mev::kMove, 22), LI::kDragMove, 22},
      {"up mark", mouse(0x8003, mev::kLeftDown), LI::kArrowUp, 0x8003},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got.intent, c.intent);
    EXPECT_EQ(c.got.arg, c.arg);
  }
}

TEST_F(ListTest, LackOfMemoryIsFatal) {
  Files({"A.ANS", "B.ANS", "C.ANS"});
  auto code = [&](uint32_t heap, const std::function<void()>& run) {
    Kit() = {};
    InitToolkit();
    PickLists().TagEntries.clear();
    PickLists().TagMarks.clear();
    Kit().HeapFree = heap;
    try {
      run();
    } catch (const pc::SimExit& e) {
      return e.code;
    }
    return 0;
  };
  EXPECT_EQ(code(40, [] { PickFile("*.*"); }), kErrNoMemory);
  EXPECT_NE(host.Screen().find("Insufficient Memory [PickFile]"), std::string::npos);
  EXPECT_EQ(code(40, [] { TagFile("*.*"); }), kErrNoMemory);
  EXPECT_NE(host.Screen().find("Insufficient Memory [TagFile]"), std::string::npos);

  // The smallest heap that opens the list, and the smallest that also takes
  // one mark: they differ by exactly one mark's bytes, and the open list
  // holds at least its three entries.
  auto smallest = [&](const std::function<void()>& run) {
    uint32_t lo = 0, hi = 100000;
    while (lo < hi) {
      uint32_t mid = (lo + hi) / 2;
      if (code(mid, run) == 0)
        hi = mid;
      else
        lo = mid + 1;
    }
    return lo;
  };
  // A run the heap stops before the list reads its keys leaves them queued
  // for the next run of the same kind.
  auto open = [&] {
    if (host.IdleLeft() == 0) host.Keys("\x1b");
    TagFile("*.*");
  };
  auto mark = [&] {
    if (host.IdleLeft() == 0) host.Keys(" \r");
    TagFile("*.*");
  };
  const uint32_t opened = smallest(open);
  while (host.IdleLeft() > 0) code(100000, [] { TagFile("*.*"); });  // Esc left over
  const uint32_t lo = smallest(mark);
  EXPECT_EQ(lo - opened, kMarkBytes);
  EXPECT_GE(opened, 3 * kEntryBytes);
  EXPECT_EQ(code(lo - 1, mark), kErrNoMemory);
  EXPECT_NE(host.Screen().find("Insufficient Memory [TagItems]"), std::string::npos);
}

}  // namespace
