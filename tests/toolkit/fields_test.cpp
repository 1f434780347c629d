/*
 * Tests field input: SayGet adds a prompt and an edit field bound to a variable, PICTURE, SetRange
 * and MustFill then shape the field just added, and ReadGets runs the editing loop on keys queued
 * in SimHost and writes the accepted values back. The switches set in SetUp (Confirm, Escape,
 * range messages) change how full fields, Esc and bad values are handled, and single tests turn
 * them off. ReadGets throws pc::SimStarved when the queued keys run out while it is still waiting.
 * The last test calls StepGets and EnterField directly, on edit state and one decoded key, with no
 * screen involved.
 */
#include "toolkit/fields.h"

#include <gtest/gtest.h>

#include "pc/machine.h"
#include "pc/runtime.h"
#include "pc/sim_host.h"
#include "render/console.h"
#include "tests/support/start_kit.h"
#include "toolkit/toolkit.h"

using namespace render;
using namespace toolkit;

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
  // Members are built in declaration order, so this machine scope exists before the host is made.
  pc::MachineScope machine;  // a fresh machine for every test
  pc::SimHost host;
  void SetUp() override {
    // Every test starts from a fresh kit with Confirm, Escape and range messages on; tests that
    // need them off switch them off themselves.
    zvtest::StartKit();
    ConfirmOn();
    EscapeOn();
    RangeMessagesOn();
    host.SetAudio(false);  // beeps ring the bell: countable
    // Say colour black on white gives attribute 7 << 4 | 0 = 0x70; get colour yellow on black
    // gives 0 << 4 | 14 = 0x0E, as checked below.
    SetColors(0, 7, 14, 0);
  }
};

TEST_F(FieldsTest, ByteFieldWithPromptColoursAndClearOnKey) {
  uint8_t v = 3;
  // The six-character prompt starts at column 5, so the two-place field starts at column 11 and
  // shows "3 ".
  SayGet(5, 4, "Delay:", v, kGetByte, 2, 0);
  PICTURE("@K");
  SetRange("1", "10");
  MustFill();
  EXPECT_EQ(host.Text(5, 4, 8), "Delay:3 ");
  EXPECT_EQ(host.Attr(5, 4), 0x70);   // say colour
  EXPECT_EQ(host.Attr(11, 4), 0x0E);  // get colour
  // Because of @K the first accepted digit clears the old 3, so the value becomes 7 and not 37; 7
  // lies inside 1..10, so Enter is accepted.
  host.Keys("x7\r");                  // a letter is refused in a byte field
  ReadGets();
  EXPECT_EQ(v, 7);
  EXPECT_EQ(host.Bells(), 1);
  EXPECT_EQ(Gets().GetExitCode, kGetEnter);
  EXPECT_EQ(Gets().GetExitKey, 13);
  // ReadGets leaves the field list empty, so the next SayGet starts a new set of fields.
  EXPECT_TRUE(Gets().fields.empty());
}

struct EditCase {
  const char* name;
  const char* picture;
  // K builds a typed key with its own scan code; X builds an extended key with character 0.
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
  // Each case starts from "abcd" in an eight-place string field with the cursor on the first
  // character; the expected text is what Enter stores.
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
    // Insert lives in Gets() and outlives ReadGets, so without this reset the Ins of the
    // insert-mode case would carry into every later case.
    Gets().Insert = false;
    std::string s = "abcd";
    SayGet(1, 10, "", s, kGetString, 8, 0);
    PICTURE(c.picture);
    for (auto [ch, sc] : c.keys) host.Key(ch, sc);
    host.Keys("\r");
    ReadGets();
    EXPECT_EQ(s, c.expected);
    // Proves the queued keys, the final Enter included, were all used and none was left for the
    // next case.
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
  // The row is 80 wide: the 34-character message plus 46 blanks, replacing "Row one text".
  EXPECT_EQ(host.Row(1), std::string("Range = 1 to 10   Press any key...") + std::string(46, ' '));
  EXPECT_EQ(host.Bells(), 1);

  // The first run is left stuck on the message, so the fields and the kit state are reset and row
  // one is written again before the second run.
  Gets().fields.clear();
  Kit() = {};
  MoveCursor(1, 1);
  ConsoleWrite("Row one text");
  SayGet(12, 22, "", v, kGetByte, 2, 0);
  SetRange("1", "10");
  // With no @K, "42" overwrites the 5 and is refused with the message; the space only dismisses
  // it, x is refused, the two backspaces erase "42" and 7 is accepted.
  host.Keys("42\r x\b\b7\r");  // any key clears the message; x is refused
  ReadGets();
  EXPECT_EQ(v, 7);
  EXPECT_EQ(host.Text(1, 1, 12), "Row one text");
  // The bell count runs across both runs: one range beep in each and one for the refused x.
  EXPECT_EQ(host.Bells(), 3);
}

TEST_F(FieldsTest, ByteFieldWithoutRangeStillHoldsOnlyAByte) {
  uint8_t v = 0;
  SayGet(1, 5, "", v, kGetByte, 3, 0);
  RangeMessagesOff();
  // 300 cannot be held in a byte, so Enter is refused with one beep; with range messages off no
  // key is needed to dismiss anything, and the backspaces clear the field for 255.
  host.Keys("300\r\b\b\b255\r");
  ReadGets();
  EXPECT_EQ(v, 255);
  EXPECT_EQ(host.Bells(), 1);
}

TEST_F(FieldsTest, EscapeKeepsTheVariables) {
  uint8_t v = 9;
  SayGet(1, 5, "", v, kGetByte, 2, 0);
  PICTURE("@K");
  // With Escape on, Esc ends the input and the typed 5 is dropped, leaving 9.
  host.Keys("5\x1b");
  ReadGets();
  EXPECT_EQ(v, 9);
  EXPECT_EQ(Gets().GetExitCode, kGetEscape);
  EXPECT_EQ(Gets().GetExitKey, 27);

  EscapeOff();
  SayGet(1, 5, "", v, kGetByte, 2, 0);
  PICTURE("@K");
  // With Escape off, Esc only beeps; Enter then stores the 5.
  host.Keys("5\x1b\r");
  ReadGets();
  EXPECT_EQ(v, 5);
  EXPECT_EQ(Gets().GetExitCode, kGetEnter);
  EXPECT_EQ(host.Bells(), 1);
}

TEST_F(FieldsTest, ConfirmDecidesWhatAFullFieldDoes) {
  std::string a, b;
  SayGet(1, 5, "", a, kGetString, 2, 0);
  // Confirm is on, so after "12" fills the two places the field waits for Enter instead of moving
  // on.
  host.Keys("123\r");  // full: the 3 beeps and the cursor stays
  ReadGets();
  EXPECT_EQ(a, "12");
  EXPECT_EQ(host.Bells(), 1);
  EXPECT_TRUE(Gets().Overflowed);  // the caller can tell a cut text
  // An edit after the refused character makes the text the user's again.
  for (const char* keys : {"123\b\r", "12\r"}) {
    SayGet(1, 5, "", a, kGetString, 2, 0);
    host.Keys(keys);
    ReadGets();
    EXPECT_FALSE(Gets().Overflowed) << keys;
  }

  ConfirmOff();  // a full field moves on; a full last field ends the input
  a.clear();
  SayGet(1, 5, "", a, kGetString, 2, 0);
  SayGet(1, 6, "", b, kGetString, 2, 0);
  // "ab" fills the first field and moves to the second; "cd" fills the last field and ends the
  // input with no Enter typed.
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
  // The cursor starts on the first character, so three deletes remove "old" entirely.
  for (int i = 0; i < 3; ++i) host.Ext(kDel);
  // Enter on the empty field beeps, the blank plus Enter beeps again because a field of blanks
  // counts as empty, the backspace removes the blank and "new" is accepted.
  host.Keys("\r \r\bnew\r");  // empty, then only a blank: both refused
  ReadGets();
  EXPECT_EQ(s, "new");
  EXPECT_EQ(host.Bells(), 2);
}

TEST_F(FieldsTest, ExitKeysEndTheInputAndKeepTheValues) {
  std::string s;
  // The exit keys are a set of scan codes, so only an extended key with the F5 scan ends the
  // input.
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
  // x and Enter fill a and move to b, y is typed there, Up goes back to a and End puts the cursor
  // after "x" so z is appended; the two Enters move to b and end the input.
  host.Keys("x\ry");
  host.Ext(kUp);
  host.Ext(kEnd);
  host.Keys("z\r\r");
  ReadGets();
  EXPECT_EQ(a, "xz");
  EXPECT_EQ(b, "y");
  // Each field starts after its prompt ("First " is 6 wide, "Second " 7) and is shown padded to
  // its five places.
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
    // Column 12 is 5 plus the five-character prompt plus the two typed characters: the cursor sits
    // after "ab".
    EXPECT_EQ(host.CursorCol(), 12);
    EXPECT_EQ(host.CursorRow(), 4);
    // The starved run left the kit mid-edit, so it is restarted and the fields cleared before the
    // second pass.
    zvtest::StartKit();
    Gets().fields.clear();

    was_on ? CursorOn() : CursorOff();
    SayGet(5, 4, "Name:", v, kGetString, 8, 0);
    host.Keys("ab\r");
    ReadGets();
    // After a finished ReadGets the cursor is visible only if it was on before.
    EXPECT_EQ(host.CursorVisible(), was_on);
  }
}

TEST_F(FieldsTest, NoMemoryForAFieldIsFatal) {
  // Ten free bytes are too few for a twelve-place field, so SayGet exits with kErrNoMemory and
  // writes a report naming itself.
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

namespace {

// One key decoded and stepped, without a screen: a string field of 3 in upper
// case holding "AB" and a full byte field of 3 holding "123"; F5 ends the input.
TEST(GetStep, EachKeyFromAPlaceInTheFields) {
  using T = GetThen;
  // Field 0 is a three-place upper-case string field; field 1 is a three-place byte field that
  // clears on the first key when armed.
  std::vector<GetField> fields(2);
  fields[0].width = 3;
  fields[0].upper = true;
  fields[1].type = kGetByte;
  fields[1].width = 3;
  fields[1].clear_on_key = true;
  std::bitset<256> exit_keys;
  exit_keys.set(kF5);
  // Each case sets the starting field and cursor, the armed and insert state, the Escape and
  // Confirm switches passed to StepGets, and one key; to, code and key are checked only when the
  // step leaves or finishes, and to = -1 means the input ends.
  struct Case {
    const char* name;
    int cur, pos;
    bool armed, insert, escape, confirm;
    uint8_t ch, scan;
    const char* text;  // the current field's text afterwards
    int pos_after;
    T then;
    int to = -1;
    uint8_t code = kGetEnter, key = 0;
  } cases[] = {
      {"a letter overwrites, upper-cased", 0, 0, false, false, true, true, 'x', 0, "XB", 1,
       T::kStay},
      {"insert", 0, 1, false, true, true, true, 'c', 0, "ACB", 2, T::kStay},
      {"filling the last place: Confirm waits", 0, 2, false, false, true, true, 'c', 0, "ABC", 3,
       T::kStay},
      {"without Confirm the field is left", 0, 2, false, false, true, false, 'c', 0, "ABC", 3,
       T::kLeave, 1, kGetEnter, 'C'},
      {"without Confirm the last field ends", 1, 2, false, false, true, false, '7', 0, "127", 3,
       T::kLeave, -1, kGetEnter, '7'},
      {"a full field beeps", 1, 3, false, false, true, true, '4', 0, "123", 3, T::kBeep},
      {"inserting into a full field beeps", 1, 0, false, true, true, true, '4', 0, "123", 0,
       T::kBeep},
      {"armed: the first digit empties", 1, 1, true, false, true, true, '7', 0, "7", 1, T::kStay},
      {"armed: a refused key keeps the text", 1, 1, true, false, true, true, 'a', 0, "123", 1,
       T::kBeep},
      {"a control character beeps", 0, 0, false, false, true, true, 2, 0, "AB", 0, T::kBeep},
      {"left", 0, 1, false, false, true, true, 0, kLeft, "AB", 0, T::kStay},
      {"right stops after the text", 0, 2, false, false, true, true, 0, kRight, "AB", 2, T::kStay},
      {"home", 0, 2, false, false, true, true, 0, kHome, "AB", 0, T::kStay},
      {"end", 0, 0, false, false, true, true, 0, kEnd, "AB", 2, T::kStay},
      {"del", 0, 0, false, false, true, true, 0, kDel, "B", 0, T::kStay},
      {"backspace", 0, 1, false, false, true, true, 8, 0, "B", 0, T::kStay},
      {"backspace at the start", 0, 0, false, false, true, true, 8, 0, "AB", 0, T::kStay},
      {"another extended key beeps", 0, 0, false, false, true, true, 0, pc::scan::kF2, "AB", 0,
       T::kBeep},
      {"up on the first field stays", 0, 1, false, false, true, true, 0, kUp, "AB", 1, T::kStay},
      {"up", 1, 1, false, false, true, true, 0, kUp, "123", 1, T::kLeave, 0},
      {"tab", 0, 1, false, false, true, true, 9, 0, "AB", 1, T::kLeave, 1},
      {"tab on the last field stays", 1, 1, false, false, true, true, 9, 0, "123", 1, T::kStay},
      {"enter goes on", 0, 0, false, false, true, true, 13, 0, "AB", 0, T::kLeave, 1, kGetEnter,
       13},
      {"enter on the last ends", 1, 0, false, false, true, true, 13, 0, "123", 0, T::kLeave, -1,
       kGetEnter, 13},
      {"an exit key ends", 0, 0, false, false, true, true, 0, kF5, "AB", 0, T::kLeave, -1,
       kGetByKey, kF5},
      {"esc ends with Escape on", 0, 0, false, false, true, true, 27, 0, "AB", 0, T::kFinish, -1,
       kGetEscape, 27},
      {"esc beeps with it off", 0, 0, false, false, false, true, 27, 0, "AB", 0, T::kBeep},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from the texts "AB" and "123"; only the current field's text is compared
    // afterwards.
    GetEdit edit{{"AB", "123"}, c.cur, c.pos, c.armed, c.insert};
    GetStep step = StepGets(edit, GetInputOf(c.ch, c.scan, exit_keys), fields, c.escape, c.confirm);
    EXPECT_EQ(step.edit.texts[static_cast<size_t>(c.cur)], c.text);
    EXPECT_EQ(step.edit.pos, c.pos_after);
    // Every case, refused keys included, leaves the field disarmed after one step.
    EXPECT_FALSE(step.edit.armed);
    EXPECT_EQ(step.then, c.then);
    if (c.then == T::kLeave || c.then == T::kFinish) {
      EXPECT_EQ(step.to, c.to);
      EXPECT_EQ(step.code, c.code);
      EXPECT_EQ(step.key, c.key);
    }
  }
  // Ins flips the switch; entering a field puts the cursor first and arms it
  // as the field says.
  GetEdit edit{{"AB", "123"}};
  // Insert starts off, so one Ins turns it on.
  EXPECT_TRUE(StepGets(edit, GetInputOf(0, kIns, exit_keys), fields, true, true).edit.insert);
  // Entering field 1 puts the cursor on its first place and arms it, because that field has
  // clear_on_key set.
  GetEdit entered = EnterField(GetEdit{{"AB", "123"}, 0, 2}, 1, fields);
  EXPECT_EQ(entered.cur, 1);
  EXPECT_EQ(entered.pos, 0);
  EXPECT_TRUE(entered.armed);
}

}  // namespace
