// TundraDraw: 18h "TUNDRA24", then a stream of characters in 24-bit colours.
// Commands: 01h row and column (32-bit, big-endian); 02h, 04h and 06h a
// character drawn after a new foreground, background, or both (each colour
// four bytes: one unused, then red, green, blue). Any other byte is a
// character drawn at the cursor, which wraps at the picture's width.
#include "formats/reader_kit.h"
#include "formats/readers.h"

namespace formats {

namespace {

constexpr int kTundraWidth = 80;
enum Command : uint8_t { kPosition = 1, kForeground = 2, kBackground = 4, kBoth = 6 };

Color ReadRgb(ByteReader& in) {
  in.Byte();
  const uint8_t r = in.Byte(), g = in.Byte();
  return RgbColor(r, g, in.Byte());
}

}  // namespace

bool ReadTundra(Bytes data, const SauceHints& sauce, Picture& p, std::string& error) {
  ByteReader in{data};
  if (!in.Is("\x18"
             "TUNDRA24")) {
    error = "not a TundraDraw file";
    return false;
  }
  p = {};
  p.format = "TundraDraw";
  const bool sauce_width = sauce.present && sauce.data_type == kSauceCharacter &&
                           sauce.file_type == kSauceTundra && sauce.tinfo1 > 0;
  StartPicture(p, sauce_width ? sauce.tinfo1 : kTundraWidth);
  Cell pen{.ch = ' ', .blink = false, .fg = 7, .bg = 0};
  // The cursor; rows past the cell limit are only counted.
  int64_t row = 0, col = 0;
  bool cut = false;
  while (in.Left() > 0) {
    uint8_t ch = in.Byte();
    if (ch == kPosition) {
      row = in.BigDword();
      col = in.BigDword();
      continue;
    }
    if (ch == kForeground || ch == kBackground || ch == kBoth) {
      const uint8_t command = ch;
      ch = in.Byte();
      if (command != kBackground) pen.fg = ReadRgb(in);
      if (command != kForeground) pen.bg = ReadRgb(in);
      if (in.bad) break;
    }
    if (col >= p.width) {
      ++row;
      col = 0;
    }
    pen.ch = ch;
    if (row < MaxRows(p))
      PutCell(p, static_cast<int>(col), static_cast<int>(row), pen);
    else
      cut = true;
    ++col;
  }
  if (cut) p.notes.push_back("rows past the " + std::to_string(MaxRows(p)) + "th are left out");
  return true;
}

}  // namespace formats
