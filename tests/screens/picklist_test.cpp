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
#include "pc/runtime.h"
#include "pc/sim_host.h"
#include "render/console.h"
#include "toolkit/toolkit.h"

namespace {

namespace sc = pc::scan;
using pc::mousebtn::kLeft;
using pc::mousebtn::kRight;

struct ListTest : ::testing::Test {
  pc::SimHost host;
  std::string dir;

  void SetUp() override {
    Con = {};
    InitConsole();
    DetectScreen();
    InitToolkit();
    PickLists = {};
    pc::ResetDos();
    char tmpl[] = "/tmp/zvlistXXXXXX";
    dir = mkdtemp(tmpl);
    pc::DosChDir(dir);
    // Something under the lists, to see it come back.
    for (int r = 1; r <= 25; ++r) {
      MoveCursor(1, r);
      ConsoleWrite(std::string(79, static_cast<char>('a' + r % 26)));
    }
    MoveCursor(7, 3);
  }
  void TearDown() override {
    for (auto& e : std::filesystem::recursive_directory_iterator(dir))
      std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add);
    std::filesystem::remove_all(dir);
  }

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

  Kit = {};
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
  EXPECT_EQ(Con.WindMinX, 1);
  EXPECT_EQ(Con.WindMaxY, 19);
  EXPECT_EQ(Kit.colors.say, MakeAttr(1, 2));
  EXPECT_EQ(WindowDepth(), 0);
  EXPECT_TRUE(Kit.region_stack.empty());
}

TEST_F(ListTest, Geometry) {
  Files({"A.ANS", "B.ANS", "C.ANS"});
  for (int i = 0; i < 20; ++i) File("F" + std::to_string(i) + ".TXT");
  struct Case {
    const char* name;
    bool tag;
    int x1, y1, x2, y2;
    const char* title;
    const char* spec;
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PickLists = {};
    (c.tag ? TagWindow : PickWindow)(c.x1, c.y1, c.x2, c.y2, 1, c.title);
    std::string spec = c.spec;
    // No script: the list waits for its first key with the box open.
    EXPECT_THROW(c.tag ? (void)TagFile(spec) : (void)PickFile(spec), pc::SimStarved);
    int left = std::min(c.x1, c.x2), top = std::min(c.y1, c.y2);
    EXPECT_EQ(host.Char(left, top), 218);
    EXPECT_EQ(host.Char(c.right, c.bottom), 217);
    EXPECT_EQ(host.Char(c.right, top), 191);
    Kit = {};
    InitToolkit();
  }
}

}  // namespace
