// The formats of plain cells (a character byte, then an attribute byte): BIN
// (cells only), ArtWorx ADF (a palette and a font first) and iCE Draw IDF
// (a header with the picture's corners, run-length-coded cells, then the font
// and the palette).
#include <algorithm>

#include "formats/reader_kit.h"
#include "formats/readers.h"

namespace formats {

namespace {

// BIN's width when nothing says otherwise: the common width of BIN art.
constexpr int kBinWidth = 160;
// ADF and IDF: 80 columns, the 8 x 16 font of 256 glyphs.
constexpr int kTextWidth = 80, kFontHeight = 16, kFontBytes = 256 * kFontHeight;
// ADF's palette: 64 EGA colours, of which the attribute's 16 are these.
constexpr size_t kAdfPaletteEntries = 64;
constexpr uint8_t kEgaOfAttr[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
constexpr uint8_t kAdfVersion = 1;
// IDF: its id, then x1, y1, x2, y2; a run is 01h 00h, a 16-bit count, one cell.
constexpr size_t kIdfHeaderSize = 12, kIdfPaletteBytes = 48;

// Cells row after row, `width` a row, until the bytes or the cell limit end.
void ReadPlainCells(ByteReader& in, Picture& p) {
  size_t at = 0;
  const size_t most = static_cast<size_t>(MaxRows(p)) * static_cast<size_t>(p.width);
  while (in.Left() >= 2 && at < most) {
    const uint8_t ch = in.Byte();
    PutCell(p, static_cast<int>(at % p.width), static_cast<int>(at / p.width),
            AttrCell(ch, in.Byte(), p.ice));
    ++at;
  }
  if (in.Left() >= 2)
    p.notes.push_back("only the first " + std::to_string(p.rows) + " rows are read");
}

}  // namespace

bool ReadBin(Bytes data, const SauceHints& sauce, int width, Picture& p, std::string& error) {
  if (data.size() < 2) {
    error = "no cells";
    return false;
  }
  if (width <= 0)
    width = sauce.present && sauce.data_type == kSauceBinaryText && sauce.file_type > 0
                ? 2 * sauce.file_type
                : kBinWidth;
  p = {};
  p.format = "BIN";
  StartPicture(p, width);
  p.ice = sauce.present && sauce.ice();
  ByteReader in{data};
  ReadPlainCells(in, p);
  return true;
}

bool ReadAdf(Bytes data, const SauceHints& /*sauce*/, Picture& p, std::string& error) {
  ByteReader in{data};
  if (in.Byte() != kAdfVersion) {
    error = "not an ArtWorx file (version " + std::to_string(data.empty() ? 0 : data[0]) + ")";
    return false;
  }
  const Bytes ega = in.Take(kAdfPaletteEntries * 3);
  p = {};
  p.format = "ArtWorx ADF";
  StartPicture(p, kTextWidth);
  p.ice = true;  // the editor's pictures use 16 backgrounds
  if (in.bad || !ReadFont(in, kFontHeight, 256, p.font)) {
    error = "the ArtWorx palette or font is cut short";
    return false;
  }
  for (size_t i = 0; i < 16; ++i) {
    const size_t e = kEgaOfAttr[i] * size_t{3};
    p.palette[i] = {Dac6(ega[e]), Dac6(ega[e + 1]), Dac6(ega[e + 2])};
  }
  p.own_palette = true;
  ReadPlainCells(in, p);
  return true;
}

bool ReadIdf(Bytes data, const SauceHints& /*sauce*/, Picture& p, std::string& error) {
  ByteReader in{data};
  if (!in.Is("\x04"
             "1.4") &&
      !in.Is("\x04"
             "1.3")) {
    error = "not an iCE Draw file";
    return false;
  }
  const int x1 = in.Word();
  in.Word();
  const int x2 = in.Word();
  in.Word();
  const size_t tail = kFontBytes + kIdfPaletteBytes;
  if (in.bad || data.size() < kIdfHeaderSize + tail) {
    error = "the iCE Draw file is cut short";
    return false;
  }
  if (x2 < x1 || x2 - x1 + 1 > kMaxColumns) {
    error = "the iCE Draw header gives columns " + std::to_string(x1) + " to " + std::to_string(x2);
    return false;
  }
  p = {};
  p.format = "iCE Draw IDF";
  StartPicture(p, x2 - x1 + 1);
  p.ice = true;
  // The font and the palette end the file.
  ByteReader end{data.subspan(data.size() - tail)};
  ReadFont(end, kFontHeight, 256, p.font);
  ReadPalette6(end, p);
  ByteReader body{data.subspan(kIdfHeaderSize, data.size() - kIdfHeaderSize - tail)};
  const size_t most = static_cast<size_t>(MaxRows(p)) * static_cast<size_t>(p.width);
  size_t at = 0;
  while (body.Left() >= 2 && at < most) {
    uint8_t ch = body.Byte(), attr = body.Byte();
    size_t count = 1;
    if (ch == 1 && attr == 0) {
      count = body.Word();
      ch = body.Byte();
      attr = body.Byte();
      if (body.bad) break;
    }
    const Cell cell = AttrCell(ch, attr, p.ice);
    // A run never goes past the cell limit, however long it says it is.
    for (count = std::min(count, most - at); count > 0; --count, ++at)
      PutCell(p, static_cast<int>(at % p.width), static_cast<int>(at / p.width), cell);
  }
  if (at >= most && body.Left() > 0)
    p.notes.push_back("only the first " + std::to_string(p.rows) + " rows are read");
  return true;
}

}  // namespace formats
