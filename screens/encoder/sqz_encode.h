// Writing squeezed screen records and screen libraries, and reading the
// editable screen sources (screens/data/*.scr) they are made from. Used at
// build time by sqzpack, and by the tests to make records of their own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sqz {

// Rows of a full screen of the record type (1: 24, 2: 25, 3: 43, 4: 50, 6: 66);
// 0 for a type that is no full screen.
int FullScreenRows(int type);

struct Screen {
  std::string name;    // library name; empty for a stand-alone record
  std::string symbol;  // accessor of a stand-alone record in the program
  int type = 2;        // 0 window; 1 (24 rows), 2 (25), 3 (43), 4 (50), 6 (66)
  int top = 1, left = 1, bottom = 25, right = 80;
  uint8_t border = 0;
  bool bright = false;
  bool menu = false;
  int mtop = 0, mleft = 0, mbottom = 0, mright = 0;
  uint8_t hi = 0;
  uint8_t rows = 25;            // rows designed for
  std::vector<uint16_t> cells;  // row by row, character low byte, attribute high
  int Width() const { return type == 0 ? right - left + 1 : 80; }
  int Height() const;
};

// The cell stream: repeats for runs, literal blocks for cells whose attribute
// is 00h or FFh, single cells otherwise. With row_width set no step crosses a row.
std::vector<uint16_t> EncodeCells(const std::vector<uint16_t>& cells, size_t row_width);
// A version-4 record.
std::vector<uint8_t> EncodeRecord(const Screen& s);
// A library image: records sorted by name into the directory. stamp is
// "MM/DD/YY HH:MM:SS".
std::vector<uint8_t> BuildLibrary(std::vector<std::pair<std::string, std::vector<uint8_t>>> records,
                                  std::string_view stamp);
// Packed BCD, three bytes, most significant first.
void PutBcd(uint8_t* out, uint32_t value);

// Reads a screen source; on failure returns false with "line N: why".
bool ParseScreenSource(std::string_view text, Screen& out, std::string& error);

}  // namespace sqz
