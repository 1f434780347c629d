#include "toolkit/fields.h"

#include <gtest/gtest.h>

#include "pc/machine.h"
#include "pc/runtime.h"
#include "pc/sim_host.h"
#include "render/console.h"
#include "tests/support/start_kit.h"
#include "toolkit/toolkit.h"

namespace {

using pc::scan::kDel;
using pc::scan::kEnd;
using pc::scan::kF5;
using pc::scan::kHome;
using pc::scan::kIns;
using pc::scan::kLeft;
using pc::scan::kRight;
using pc::scan::kUp;

struct FieldsTest : ::testing::Test {
  pc::MachineScope machine;  // a fresh machine for every test
  pc::SimHost host;
  void SetUp() override {
    zvtest::StartKit();
    ConfirmOn();
    EscapeOn();
    RangeMessagesOn();
    host.SetAudio(false);  // beeps ring the bell: countable
    SetColors(0, 7, 14, 0);
  }
};

TEST_F(FieldsTest, ByteFieldWithPromptColoursAndClearOnKey) {
  uint8_t v = 3;
  SayGet(5, 4, "Delay:", v, kGetByte, 2, 0);
  PICTURE("@K");
  SetRange("1", "10");
  MustFill();
  EXPECT_EQ(host.Text(5, 4, 8), "Delay:3 ");
  EXPECT_EQ(host.Attr(5, 4), 0x70);   // say colour
  EXPECT_EQ(host.Attr(11, 4), 0x0E);  // get colour
  host.Keys("x7\r");                  // a letter is refused in a byte field
  ReadGets();
  EXPECT_EQ(v, 7);
  EXPECT_EQ(host.Bells(), 1);
  EXPECT_EQ(Gets().GetExitCode, kGetEnter);
  EXPECT_EQ(Gets().GetExitKey, 13);
  EXPECT_TRUE(Gets().fields.empty());
}

struct EditCase {
  const char* name;
  const char* picture;
  std::vector<std::pair<uint8_t, uint8_t>> keys;  // (char, scan); char 0 = extended
  const char* expected;
};

std::pair<uint8_t, uint8_t> K(char c) {
  return {static_cast<uint8_t>(c), pc::ScanCodeOf(static_cast<uint8_t>(c))};
}
std::pair<uint8_t, uint8_t> X(uint8_t scan) {
  return {0, scan};
}

TEST_F(FieldsTest, EditingKeys) {
  const EditCase cases[] = {
      {"overwrite at home", "", {K('X')}, "Xbcd"},
      {"end appends", "", {X(kEnd), K('e')}, "abcde"},
      {"delete under cursor", "", {X(kRight), X(kDel)}, "acd"},
      {"backspace before cursor", "", {X(kEnd), K('\b'), K('\b')}, "ab"},
      {"insert mode", "", {X(kIns), X(kRight), K('X'), K('Y')}, "aXYbcd"},
      {"left stops at start", "", {X(kLeft), X(kLeft), K('Z')}, "Zbcd"},
      {"right stops at text end",
       "",
       {X(kRight), X(kRight), X(kRight), X(kRight), X(kRight), K('!')},
       "abcd!"},
      {"home after moving", "", {X(kEnd), X(kHome), K('q')}, "qbcd"},
      {"upper case picture", "@!", {K('x'), K('y')}, "XYcd"},
      {"clear on first character", "@K", {K('z')}, "z"},
      {"a movement first disarms clearing", "@K", {X(kEnd), K('z')}, "abcdz"},
      {"combined picture", "@!K", {K('q')}, "Q"},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    Gets().Insert = false;
    std::string s = "abcd";
    SayGet(1, 10, "", s, kGetString, 8, 0);
    PICTURE(c.picture);
    for (auto [ch, sc] : c.keys) host.Key(ch, sc);
    host.Keys("\r");
    ReadGets();
    EXPECT_EQ(s, c.expected);
    EXPECT_TRUE(host.ScriptDone());
  }
}

TEST_F(FieldsTest, OutOfRangeIsRefusedWithAMessageOnRowOne) {
  MoveCursor(1, 1);
  ConsoleWrite("Row one text");
  uint8_t v = 5;
  SayGet(12, 22, "", v, kGetByte, 2, 0);
  PICTURE("@K");
  SetRange("1", "10");
  host.Keys("42\r");
  EXPECT_THROW(ReadGets(), pc::SimStarved);  // waiting on the message
  EXPECT_EQ(host.Row(1), std::string("Range = 1 to 10   Press any key...") + std::string(46, ' '));
  EXPECT_EQ(host.Bells(), 1);

  Gets().fields.clear();
  Kit() = {};
  MoveCursor(1, 1);
  ConsoleWrite("Row one text");
  SayGet(12, 22, "", v, kGetByte, 2, 0);
  SetRange("1", "10");
  host.Keys("42\r x\b\b7\r");  // any key clears the message; x is refused
  ReadGets();
  EXPECT_EQ(v, 7);
  EXPECT_EQ(host.Text(1, 1, 12), "Row one text");
  EXPECT_EQ(host.Bells(), 3);
}

TEST_F(FieldsTest, ByteFieldWithoutRangeStillHoldsOnlyAByte) {
  uint8_t v = 0;
  SayGet(1, 5, "", v, kGetByte, 3, 0);
  RangeMessagesOff();
  host.Keys("300\r\b\b\b255\r");
  ReadGets();
  EXPECT_EQ(v, 255);
  EXPECT_EQ(host.Bells(), 1);
}

TEST_F(FieldsTest, EscapeKeepsTheVariables) {
  uint8_t v = 9;
  SayGet(1, 5, "", v, kGetByte, 2, 0);
  PICTURE("@K");
  host.Keys("5\x1b");
  ReadGets();
  EXPECT_EQ(v, 9);
  EXPECT_EQ(Gets().GetExitCode, kGetEscape);
  EXPECT_EQ(Gets().GetExitKey, 27);

  EscapeOff();
  SayGet(1, 5, "", v, kGetByte, 2, 0);
  PICTURE("@K");
  host.Keys("5\x1b\r");
  ReadGets();
  EXPECT_EQ(v, 5);
  EXPECT_EQ(Gets().GetExitCode, kGetEnter);
  EXPECT_EQ(host.Bells(), 1);
}

TEST_F(FieldsTest, ConfirmDecidesWhatAFullFieldDoes) {
  std::string a, b;
  SayGet(1, 5, "", a, kGetString, 2, 0);
  host.Keys("123\r");  // full: the 3 beeps and the cursor stays
  ReadGets();
  EXPECT_EQ(a, "12");
  EXPECT_EQ(host.Bells(), 1);

  ConfirmOff();  // a full field moves on; a full last field ends the input
  a.clear();
  SayGet(1, 5, "", a, kGetString, 2, 0);
  SayGet(1, 6, "", b, kGetString, 2, 0);
  host.Keys("abcd");
  ReadGets();
  EXPECT_EQ(a, "ab");
  EXPECT_EQ(b, "cd");
  EXPECT_EQ(Gets().GetExitCode, kGetEnter);
  EXPECT_TRUE(host.ScriptDone());
}

TEST_F(FieldsTest, MustFillRefusesAnEmptyField) {
  std::string s = "old";
  SayGet(1, 5, "", s, kGetString, 12, 0);
  MustFill();
  for (int i = 0; i < 3; ++i) host.Ext(kDel);
  host.Keys("\r \r\bnew\r");  // empty, then only a blank: both refused
  ReadGets();
  EXPECT_EQ(s, "new");
  EXPECT_EQ(host.Bells(), 2);
}

TEST_F(FieldsTest, ExitKeysEndTheInputAndKeepTheValues) {
  std::string s;
  Gets().GetExitKeys.set(kF5);
  SayGet(1, 5, "", s, kGetString, 12, 0);
  host.Keys("*.a?");  // '?' is typed, not the F5 scan code
  host.Ext(kF5);
  ReadGets();
  EXPECT_EQ(s, "*.a?");
  EXPECT_EQ(Gets().GetExitCode, kGetByKey);
  EXPECT_EQ(Gets().GetExitKey, kF5);
}

TEST_F(FieldsTest, MovingBetweenFields) {
  std::string a, b;
  SayGet(1, 5, "First ", a, kGetString, 5, 0);
  SayGet(1, 6, "Second ", b, kGetString, 5, 0);
  host.Keys("x\ry");
  host.Ext(kUp);
  host.Ext(kEnd);
  host.Keys("z\r\r");
  ReadGets();
  EXPECT_EQ(a, "xz");
  EXPECT_EQ(b, "y");
  EXPECT_EQ(host.Text(7, 5, 5), "xz   ");
  EXPECT_EQ(host.Text(8, 6, 5), "y    ");
}

TEST_F(FieldsTest, CursorShowsWhileEditingAndIsAsBeforeAfterwards) {
  std::string v;
  for (bool was_on : {false, true}) {
    SCOPED_TRACE(was_on);
    was_on ? CursorOn() : CursorOff();
    SayGet(5, 4, "Name:", v, kGetString, 8, 0);
    host.Keys("ab");  // then the script runs out with the field open
    EXPECT_THROW(ReadGets(), pc::SimStarved);
    EXPECT_TRUE(host.CursorVisible());
    EXPECT_EQ(host.CursorCol(), 12);
    EXPECT_EQ(host.CursorRow(), 4);
    zvtest::StartKit();
    Gets().fields.clear();

    was_on ? CursorOn() : CursorOff();
    SayGet(5, 4, "Name:", v, kGetString, 8, 0);
    host.Keys("ab\r");
    ReadGets();
    EXPECT_EQ(host.CursorVisible(), was_on);
  }
}

TEST_F(FieldsTest, NoMemoryForAFieldIsFatal) {
  Kit().HeapFree = 10;
  std::string s;
  try {
    SayGet(1, 5, "", s, kGetString, 12, 0);
    FAIL() << "SayGet returned";
  } catch (const pc::SimExit& e) {
    EXPECT_EQ(e.code, kErrNoMemory);
  }
  EXPECT_NE(host.Screen().find("[SayGet]"), std::string::npos);
}

}  // namespace
