// XBin: "XBIN" ^Z, width and height (16-bit, little-endian), the font's
// height and flags; then the palette (16 x 3 six-bit values), the font (256
// or 512 glyphs) and the cells, each only when its flag says so.
#include <algorithm>

#include "formats/reader_kit.h"
#include "formats/readers.h"

namespace formats {

namespace {

constexpr uint8_t kHasPalette = 1, kHasFont = 2, kCompressed = 4, kNonBlink = 8, k512 = 16;
// Compressed runs: the top two bits name what repeats, the rest count 1-64.
enum Run : uint8_t { kNoRepeat = 0, kCharRepeats = 1, kAttrRepeats = 2, kBothRepeat = 3 };

struct XBinHeader {
  int width = 0, height = 0, font_height = 0;
  uint8_t flags = 0;
};

// Cells from the data, row after row, until the picture is full or the bytes
// end. Returns whether it was filled.
bool ReadCells(ByteReader& in, const XBinHeader& h, bool glyphs512, Picture& p) {
  const size_t total = static_cast<size_t>(h.width) * static_cast<size_t>(h.height);
  size_t at = 0;
  auto put = [&](uint8_t ch, uint8_t attr) {
    Cell c = AttrCell(ch, attr, p.ice);
    if (glyphs512) {
      // The foreground's bright bit picks the second 256 glyphs.
      c.ch = static_cast<uint16_t>(ch + (attr & 8 ? 256 : 0));
      c.fg &= 7;
    }
    PutCell(p, static_cast<int>(at % h.width), static_cast<int>(at / h.width), c);
    ++at;
  };
  if (!(h.flags & kCompressed)) {
    while (at < total && in.Left() >= 2) {
      const uint8_t ch = in.Byte();
      put(ch, in.Byte());
    }
    return at == total;
  }
  while (at < total && in.Left() > 0) {
    const uint8_t b = in.Byte();
    const auto run = static_cast<Run>(b >> 6);
    const size_t count = std::min<size_t>((b & 63u) + 1, total - at);
    uint8_t ch = 0, attr = 0;
    if (run == kCharRepeats || run == kBothRepeat) ch = in.Byte();
    if (run == kAttrRepeats || run == kBothRepeat) attr = in.Byte();
    for (size_t i = 0; i < count && !in.bad; ++i) {
      if (run == kNoRepeat || run == kAttrRepeats) ch = in.Byte();
      if (run == kNoRepeat || run == kCharRepeats) attr = in.Byte();
      if (!in.bad) put(ch, attr);
    }
  }
  return at == total;
}

}  // namespace

bool ReadXBin(Bytes data, const SauceHints& sauce, Picture& p, std::string& error) {
  ByteReader in{data};
  if (!in.Is("XBIN\x1a")) {
    error = "not an XBin file";
    return false;
  }
  XBinHeader h;
  h.width = in.Word();
  h.height = in.Word();
  h.font_height = in.Byte();
  h.flags = in.Byte();
  if (in.bad) {
    error = "the XBin header is cut short";
    return false;
  }
  if (h.width < 1 || h.width > kMaxColumns || h.height < 1) {
    error = "the XBin header gives a size of " + std::to_string(h.width) + " x " +
            std::to_string(h.height);
    return false;
  }
  p = {};
  p.format = "XBin";
  StartPicture(p, h.width);
  p.ice = (h.flags & kNonBlink) != 0;
  if (h.flags & kHasPalette) {
    if (!ReadPalette6(in, p)) {
      error = "the XBin palette is cut short";
      return false;
    }
  }
  const bool glyphs512 = (h.flags & (kHasFont | k512)) == (kHasFont | k512);
  if (h.flags & kHasFont) {
    if (h.font_height < 1 || h.font_height > 32) {
      error = "the XBin font is " + std::to_string(h.font_height) + " rows high";
      return false;
    }
    if (!ReadFont(in, h.font_height, glyphs512 ? 512 : 256, p.font)) {
      error = "the XBin font is cut short";
      return false;
    }
  }
  if (sauce.present && sauce.data_type == kSauceXBin && (sauce.tinfo1 || sauce.tinfo2) &&
      (sauce.tinfo1 != h.width || sauce.tinfo2 != h.height))
    p.notes.push_back("SAUCE gives " + std::to_string(sauce.tinfo1) + " x " +
                      std::to_string(sauce.tinfo2) + "; the XBin header's " +
                      std::to_string(h.width) + " x " + std::to_string(h.height) + " is used");
  int height = h.height;
  if (height > MaxRows(p)) {
    height = MaxRows(p);
    p.notes.push_back("only the first " + std::to_string(height) + " rows are read");
  }
  h.height = height;
  if (!ReadCells(in, h, glyphs512, p)) p.notes.push_back("the XBin picture data ends early");
  // The header's height stands even where the data ended early.
  GrowTo(p, height);
  return true;
}

}  // namespace formats
