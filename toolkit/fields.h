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

void ConfirmOn();
void ConfirmOff();
void EscapeOn();
void EscapeOff();
void RangeMessagesOn();
void RangeMessagesOff();
