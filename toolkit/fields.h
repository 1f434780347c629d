// The kit's input fields. A caller defines one or more fields with SayGet,
// qualifies the field defined last with PICTURE, SetRange, MustFill and
// ClearOnKey, then lets the user edit them all with ReadGets, which stores the
// values into the variables and forgets the definitions.
//
// Editing inside a field: characters are typed at the cursor (overwriting, or
// inserting after Ins), Left/Right/Home/End move, Backspace deletes before the
// cursor and Del under it. Enter, Tab and Down go to the next field (Enter on
// the last one ends the input), Shift-Tab and Up to the previous one. A field
// is checked whenever it is left: MustFill and the range must hold, else a
// beep and the cursor stays.
//
// Positions are 1-based and count in the console window.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/machine.h"

namespace toolkit {

// Field types of SayGet.
constexpr uint8_t kGetByte = 2;    // unsigned byte, typed and shown in decimal
constexpr uint8_t kGetString = 7;  // string

// Values of GetExitCode.
constexpr uint8_t kGetEnter = 0;   // Enter on the last field (or a full last field)
constexpr uint8_t kGetByKey = 1;   // a key of GetExitKeys
constexpr uint8_t kGetEscape = 2;  // Esc

struct GetField {
  int col = 0, row = 0;  // where the field itself starts (after its prompt)
  uint8_t type = kGetString;
  uint8_t width = 1;
  uint8_t* byte_var = nullptr;
  std::string* str_var = nullptr;
  bool clear_on_key = false;
  bool upper = false;
  bool must_fill = false;
  bool has_range = false;
  std::string lo, hi;
};

struct GetState {
  std::vector<GetField> fields;
  // Switches (all off in the kit; the program switches them on at start-up).
  bool Confirm = false;        // a full field beeps instead of moving on
  bool Escape = false;         // Esc ends the input with GetExitCode 2
  bool RangeMessages = false;  // a value out of range shows "Range = ..." on row 1
  bool Insert = false;         // typing inserts instead of overwriting
  // Results of the last ReadGets.
  uint8_t GetExitCode = kGetEnter;
  // The key that ended the input: its character, or the scan code of an
  // extended key (F5 = 63).
  uint8_t GetExitKey = 0;
  // A typed character was refused because its field was full, and the field
  // has not been edited since: what it holds may be a cut paste.
  bool Overflowed = false;
  // Scan codes of extended keys that also end the input (kept until changed).
  std::bitset<256> GetExitKeys;
};

// The input fields of the current machine.
inline GetState& Gets() {
  return pc::Record<GetState>();
}

// Writes prompt at (col, row) in the say colour and the field right after it
// in the get colour. A byte field (type 2) needs a uint8_t variable, a string
// field (type 7) a std::string; decimals is not used by these types.
void SayGet(int col, int row, std::string_view prompt, uint8_t& var, uint8_t type, uint8_t width,
            uint8_t decimals);
void SayGet(int col, int row, std::string_view prompt, std::string& var, uint8_t type,
            uint8_t width, uint8_t decimals);
// "@K": the first character typed empties the field; "@!": letters in upper
// case. The function letters may be combined ("@!K").
void PICTURE(std::string_view picture);
// The lowest and highest value, as texts (numbers for a byte field).
void SetRange(std::string_view lo, std::string_view hi);
void MustFill();
void ClearOnKey();
void ReadGets();

// ReadGets' input loop as data: a key decoded to what it asks of the fields,
// then a pure step of the editing state. Checking a field that is left (which
// may beep and show the range) and storing the values stay with ReadGets.
enum class GetIntent : uint8_t {
  kChar,     // any character not bound below
  kBadKey,   // any extended key not bound below: a beep
  kExitKey,  // an extended key of GetExitKeys
  kLeft,
  kRight,
  kHome,
  kEnd,
  kDel,
  kIns,
  kPrev,  // Up, Shift-Tab
  kNext,  // Down, Tab
  kEnter,
  kEsc,
  kBackspace,
};

struct GetInput {
  GetIntent intent = GetIntent::kChar;
  uint8_t ch = 0, scan = 0;
};

// What the key (ch, or 0 and scan) asks of the fields.
GetInput GetInputOf(uint8_t ch, uint8_t scan, const std::bitset<256>& exit_keys);

// The fields' texts while they are edited and where the cursor is.
struct GetEdit {
  std::vector<std::string> texts;
  int cur = 0;          // the field
  int pos = 0;          // cursor within it: 0..width (width: after a full field)
  bool armed = false;   // the next character empties the field first
  bool insert = false;  // typing inserts (the kit's Insert switch)
  // A character was refused by a full field, and nothing was edited since.
  bool overflowed = false;
};

enum class GetThen : uint8_t {
  kStay,
  kBeep,
  kLeave,   // leave the field, if it may be left, for field `to`, or end the input (-1)
  kFinish,  // end the input at once
};

struct GetStep {
  GetEdit edit;
  GetThen then = GetThen::kStay;
  int to = -1;
  uint8_t code = kGetEnter, key = 0;  // GetExitCode and GetExitKey when the input ends
};

// The editing state on entering field `to`.
GetEdit EnterField(GetEdit edit, int to, const std::vector<GetField>& fields);
// The step a key takes. escape and confirm: the kit's Escape and Confirm switches.
GetStep StepGets(const GetEdit& edit, const GetInput& in, const std::vector<GetField>& fields,
                 bool escape, bool confirm);

void ConfirmOn();
void ConfirmOff();
void EscapeOn();
void EscapeOff();
void RangeMessagesOn();
void RangeMessagesOff();

}  // namespace toolkit
