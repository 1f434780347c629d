// PCBoard's colour codes: text for an 80-column screen in which "@X" and two
// hex digits (background, then foreground) set the attribute, "@CLS@" clears
// the screen and "@POS:n@" moves to column n. The text ends at ^Z.
#include <algorithm>

#include "formats/reader_kit.h"
#include "formats/readers.h"

namespace formats {

namespace {

constexpr int kPcBoardWidth = 80;
constexpr uint8_t kEof = 0x1A;
// The longest "@POS:n@" read: larger numbers are text.
constexpr size_t kMaxPosDigits = 4;

int HexDigit(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool StartsWith(Bytes d, size_t at, std::string_view text) {
  if (text.size() > d.size() - at) return false;
  return std::equal(text.begin(), text.end(), d.begin() + static_cast<ptrdiff_t>(at),
                    [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; });
}

}  // namespace

// The attribute of "@X" and two hex digits at `at`, or -1.
int PcBoardCode(Bytes d, size_t at) {
  if (!StartsWith(d, at, "@X") || d.size() - at < 4) return -1;
  const int hi = HexDigit(d[at + 2]), lo = HexDigit(d[at + 3]);
  return hi < 0 || lo < 0 ? -1 : hi << 4 | lo;
}

bool ReadPcBoard(Bytes data, const SauceHints& sauce, Picture& p, std::string& /*error*/) {
  p = {};
  p.format = "PCBoard";
  const bool sauce_width = sauce.present && sauce.data_type == kSauceCharacter &&
                           sauce.file_type == kSaucePcBoard && sauce.tinfo1 > 0;
  StartPicture(p, sauce_width ? sauce.tinfo1 : kPcBoardWidth);
  p.ice = sauce.present && sauce.ice();
  uint8_t attr = 7;
  int64_t row = 0, col = 0;
  bool cut = false;
  for (size_t i = 0; i < data.size() && data[i] != kEof; ++i) {
    const uint8_t c = data[i];
    if (c == '@') {
      if (const int code = PcBoardCode(data, i); code >= 0) {
        attr = static_cast<uint8_t>(code);
        i += 3;
        continue;
      }
      if (StartsWith(data, i, "@CLS@")) {
        StartPicture(p, p.width);
        row = col = 0;
        i += 4;
        continue;
      }
      if (StartsWith(data, i, "@POS:")) {
        size_t j = i + 5, n = 0;
        while (j < data.size() && j - i - 5 < kMaxPosDigits && data[j] >= '0' && data[j] <= '9')
          n = n * 10 + (data[j++] - '0');
        if (j > i + 5 && j < data.size() && data[j] == '@') {
          col = std::clamp<int64_t>(static_cast<int64_t>(n) - 1, 0, p.width - 1);
          i = j;
          continue;
        }
      }
    }
    if (c == '\r') {
      col = 0;
      continue;
    }
    if (c == '\n') {
      ++row;
      col = 0;
      continue;
    }
    if (c == '\t') {
      col = std::min<int64_t>((col / 8 + 1) * 8, p.width);
      continue;
    }
    if (col >= p.width) {
      ++row;
      col = 0;
    }
    if (row < MaxRows(p))
      PutCell(p, static_cast<int>(col), static_cast<int>(row), AttrCell(c, attr, p.ice));
    else
      cut = true;
    ++col;
  }
  if (cut) p.notes.push_back("rows past the " + std::to_string(MaxRows(p)) + "th are left out");
  return true;
}

}  // namespace formats
