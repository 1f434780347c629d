// The readers on made-up bytes: XBin's runs, the choice of reader, files cut
// anywhere, and hostile files whose work and memory stay within the cell limit.
#include "formats/readers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using formats::Bytes;
using formats::Cell;
using formats::Format;
using formats::Picture;
using formats::SauceHints;

// Builds reader input from a test string of raw bytes. The length comes from size() and not from a
// terminating NUL, so strings built with an explicit length keep their embedded zero bytes.
Bytes B(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Builds an 11-byte XBin header: the five-byte signature, width and height as 16-bit little-endian
// values, a fixed byte of 16, then the flag byte. Callers append the cell data, or nothing at all
// to test a header alone.
std::string XBinHeader(int width, int height, uint8_t flags) {
  std::string h = "XBIN\x1a";
  for (int v : {width, height}) {
    // The low byte comes first, so a width of 300 becomes 0x2C then 0x01.
    h += static_cast<char>(v & 0xFF);
    h += static_cast<char>(v >> 8);
  }
  h += static_cast<char>(16);
  h += static_cast<char>(flags);
  return h;
}

// These are the flag bits as the tests set them. 4 turns on run compression, and 8 turns off
// blinking so that attribute bit 7 means a bright background.
constexpr uint8_t kCompressed = 4, kNonBlink = 8;

// A compressed run starts with a byte whose top two bits pick the kind and whose low six bits hold
// the count less one. So 0x01, 0x41, 0x81 and 0xC1 each cover two cells, and the four runs fill
// exactly the 8 x 1 picture.
TEST(XBin, EachKindOfRunGivesItsCells) {
  // 8 x 1: two plain cells, a repeated character, a repeated attribute, a
  // repeated cell.
  const std::string data = XBinHeader(8, 1, kCompressed | kNonBlink) +
                           std::string(
                               "\x01"
                               "A\x1f"
                               "B\x2f",
                               5) +  // no repeat, 2 cells
                           std::string(
                               "\x41"
                               "C\x10\x20",
                               4) +  // 'C' twice, 2 attributes
                           std::string(
                               "\x81\x4e"
                               "DE",
                               4) +  // attribute 4Eh twice
                           std::string(
                               "\xc1"
                               "F\x8c",
                               3);  // 'F' on 8Ch twice
  Picture p;
  std::string error;
  ASSERT_TRUE(formats::ReadXBin(B(data), {}, p, error)) << error;
  ASSERT_EQ(p.rows, 1);
  // These are the expected cells in order. The plain run keeps both its attributes, the character
  // run gives C on 10h and 20h, the attribute run gives D and E on 4Eh, and the cell run gives F
  // on 8Ch twice.
  const std::string chars = "ABCCDEFF";
  const uint8_t attrs[] = {0x1f, 0x2f, 0x10, 0x20, 0x4e, 0x4e, 0x8c, 0x8c};
  for (int c = 0; c < 8; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(p.At(c, 0), formats::AttrCell(static_cast<uint8_t>(chars[c]), attrs[c], true));
  }
  // Non-blink: bit 7 is a bright background.
  EXPECT_EQ(p.At(7, 0).bg, 8u);
  // Because bit 7 went to the background, it cannot also set blink.
  EXPECT_FALSE(p.At(7, 0).blink);
}

TEST(XBin, WithoutTheNonBlinkFlagBitSevenBlinks) {
  // This is a single cell with flags 0. Attribute 9Ch splits into foreground C from the low
  // nibble, and the high nibble 9 gives the blink bit plus background 1.
  const std::string data = XBinHeader(1, 1, 0) + "A\x9c";
  Picture p;
  std::string error;
  ASSERT_TRUE(formats::ReadXBin(B(data), {}, p, error));
  EXPECT_EQ(p.At(0, 0), (Cell{.ch = 'A', .blink = true, .fg = 0xc, .bg = 1}));
}

TEST(XBin, HeaderWinsOverSauceAndSaysSo) {
  // Twelve bytes are six two-byte cells. That is enough for the header's 2 x 3, but not for the 2
  // x 9 that SAUCE states.
  const std::string data = XBinHeader(2, 3, 0) + std::string(12, 'x');
  SauceHints sauce{.present = true, .data_type = formats::kSauceXBin, .tinfo1 = 2, .tinfo2 = 9};
  Picture p;
  std::string error;
  ASSERT_TRUE(formats::ReadXBin(B(data), sauce, p, error));
  EXPECT_EQ(p.rows, 3);
  // Exactly one note records the disagreement, and the row count follows the header.
  ASSERT_EQ(p.notes.size(), 1u);
  EXPECT_EQ(p.notes[0], "SAUCE gives 2 x 9; the XBin header's 2 x 3 is used");
}

TEST(XBin, RefusesSizesBeyondThePicture) {
  Picture p;
  std::string error;
  // A width of zero, and a width one past kMaxColumns, are both refused even though the height of
  // 5 is valid.
  EXPECT_FALSE(formats::ReadXBin(B(XBinHeader(0, 5, 0)), {}, p, error));
  EXPECT_FALSE(formats::ReadXBin(B(XBinHeader(formats::kMaxColumns + 1, 5, 0)), {}, p, error));
  // Only six bytes arrive, the signature and one width byte, so no complete header can be read.
  EXPECT_FALSE(formats::ReadXBin(B("XBIN\x1a\x01"), {}, p, error));
}

// One detection row holds the file's bytes, its SAUCE hints, the name whose extension is the last
// resort, and the expected format.
struct DetectCase {
  std::string bytes;
  SauceHints sauce;
  std::string name;
  Format want;
};

TEST(Detect, ContentAndSauceFirstThenTheExtension) {
  const SauceHints bin{.present = true, .data_type = formats::kSauceBinaryText, .file_type = 40};
  const SauceHints pcb{
      .present = true, .data_type = formats::kSauceCharacter, .file_type = formats::kSaucePcBoard};
  // A signature in the content wins over a contrary extension, as with the TundraDraw start in a
  // .bin file, and SAUCE types come next. Two @X codes with no Esc byte count as PcBoard, while
  // one code or an Esc byte leaves a stream. Only the extension of the last path component counts,
  // in any letter case, so a.bin/plain stays a stream.
  const std::vector<DetectCase> cases = {
      {"XBIN\x1a....", {}, "a.ans", Format::XBin},
      {"\x18TUNDRA24", {}, "a.bin", Format::Tundra},
      {"\x04"
       "1.4rest",
       {},
       "a.ans",
       Format::Idf},
      {"AB", bin, "a.ans", Format::Bin},
      {"text", pcb, "a.ans", Format::PcBoard},
      {"@X07hello @X1Fworld", {}, "a.ans", Format::PcBoard},
      {"\x1b[0m@X07 @X1F", {}, "a.ans", Format::Stream},  // Esc: an ANSI file
      {"@X07 once", {}, "a.ans", Format::Stream},
      {"AB", {}, "dir.x/A.BIN", Format::Bin},
      {"AB", {}, "a.adf", Format::Adf},
      {"AB", {}, "a.Xb", Format::XBin},
      {"AB", {}, "a.pcb", Format::PcBoard},
      {"AB", {}, "a.bin/plain", Format::Stream},
      {"\x1b[31mred", {}, "a.ans", Format::Stream},
  };
  for (const DetectCase& c : cases) {
    SCOPED_TRACE(c.name + " " + c.bytes);
    EXPECT_EQ(formats::DetectFormat(B(c.bytes), c.sauce, c.name), c.want);
  }
}

TEST(Bin, WidthFromSauceBinaryTextElse160) {
  // 340 bytes of 07h make 170 two-byte cells.
  const std::string cells(2 * 170, '\x07');
  Picture p;
  std::string error;
  // Without SAUCE the width is 160, so 170 cells need 2 rows, and the second row is only partly
  // filled.
  ASSERT_TRUE(formats::ReadBin(B(cells), {}, 0, p, error));
  EXPECT_EQ(p.width, 160);
  EXPECT_EQ(p.rows, 2);
  // With binary-text SAUCE, file_type 5 gives a width of 10, twice the file type. The same 170
  // cells then make 17 rows.
  SauceHints sauce{.present = true, .data_type = formats::kSauceBinaryText, .file_type = 5};
  ASSERT_TRUE(formats::ReadBin(B(cells), sauce, 0, p, error));
  EXPECT_EQ(p.width, 10);
  EXPECT_EQ(p.rows, 17);
}

TEST(PcBoard, CodesClearAndColumns) {
  Picture p;
  std::string error;
  // Trace: @CLS@ wipes the junk. @X1F sets attribute 1Fh for a and b. @X7 has only one hex digit,
  // so its @ is drawn at column 2. The CR LF starts row 1. @POS:5@ moves to column 5, which is
  // index 4, where d keeps 1Fh. The ^Z ends the file, so lost is never drawn.
  ASSERT_TRUE(formats::ReadPcBoard(B("junk@CLS@@X1Fab@X7 c\r\n@POS:5@d\x1alost"), {}, p, error));
  ASSERT_EQ(p.rows, 2);
  EXPECT_EQ(p.At(0, 0), formats::AttrCell('a', 0x1f, false));
  EXPECT_EQ(p.At(2, 0).ch, '@');  // not a code: text
  EXPECT_EQ(p.At(4, 1), formats::AttrCell('d', 0x1f, false));
}

TEST(Tundra, ColourCommandsDrawTheirCharacter) {
  // Command 1 moves the cursor, command 2 draws its character with a foreground colour, and
  // command 6 draws with both foreground and background. A plain byte is drawn with the colours
  // left by the last command.
  const std::string data = std::string("\x18TUNDRA24", 9) +
                           std::string("\x01\0\0\0\x01\0\0\0\x02", 9) +  // row 1, column 2
                           std::string(
                               "\x02"
                               "A\0\x10\x20\x30",
                               6) +
                           std::string(
                               "\x06"
                               "B\0\1\2\3\0\4\5\6",
                               10) +
                           "C";
  Picture p;
  std::string error;
  ASSERT_TRUE(formats::ReadTundra(B(data), {}, p, error));
  ASSERT_EQ(p.rows, 2);
  // The foreground-only command leaves the background at 0.
  EXPECT_EQ(p.At(2, 1), (Cell{.ch = 'A', .fg = formats::RgbColor(0x10, 0x20, 0x30), .bg = 0}));
  const Cell b{.ch = 'B', .fg = formats::RgbColor(1, 2, 3), .bg = formats::RgbColor(4, 5, 6)};
  EXPECT_EQ(p.At(3, 1), b);
  // C follows B on the same row and keeps B's background.
  EXPECT_EQ(p.At(4, 1).ch, 'C');
  EXPECT_EQ(p.At(4, 1).bg, b.bg);
}

// Whatever a file says, a picture never holds more than kMaxCells cells, and
// each byte costs at most a run of cells up to that limit.
TEST(Hostile, WorkAndMemoryStayWithinTheCellLimit) {
  std::string error;
  Picture p;
  // 2 MB of line feeds, then a character far below: nothing is kept.
  std::string feeds(2u << 20, '\n');
  // The x lands 2,097,152 rows down (2u << 20). That is more rows than the cell limit allows, so
  // the x is dropped and a single note reports it.
  feeds += 'x';
  ASSERT_TRUE(formats::ReadPcBoard(B(feeds), {}, p, error));
  EXPECT_EQ(p.rows, 0);
  ASSERT_EQ(p.notes.size(), 1u);
  // A TundraDraw cursor sent to the last row.
  std::string far =
      std::string("\x18TUNDRA24", 9) + std::string("\x01\xff\xff\xff\xff\0\0\0\0", 9) + "x";
  // The position command's row field is all FFh bytes, far past the limit, so the x is not kept
  // and no rows are made.
  ASSERT_TRUE(formats::ReadTundra(B(far), {}, p, error));
  EXPECT_EQ(p.rows, 0);
  // IDF runs of 65,535 cells, 300,000 of them: cut at the limit.
  std::string idf = std::string(
      "\x04"
      "1.4\0\0\0\0\x4f\0\0\0",
      12);
  // 300,000 runs of 65,535 cells ask for far more than kMaxCells, and each run costs only six
  // bytes of input.
  for (int i = 0; i < 300000; ++i)
    idf += std::string(
        "\x01\0\xff\xff"
        "A\x07",
        6);
  idf += std::string(4096 + 48, '\0');
  ASSERT_TRUE(formats::ReadIdf(B(idf), {}, p, error));
  EXPECT_LE(p.cells.size(), formats::kMaxCells);
  // The picture is cut to whole rows. rows equals MaxRows for its width, and the last kept row
  // still ends in A at column index 79.
  EXPECT_EQ(p.rows, formats::MaxRows(p));
  EXPECT_EQ(p.At(79, p.rows - 1).ch, 'A');
  // An XBin of 4000 x 65535 compressed cells from a few bytes.
  std::string xb = XBinHeader(formats::kMaxColumns, 0xFFFF, kCompressed);
  // Each three-byte run starting with FFh repeats cell A on 07h 64 times. About 300,000 input
  // bytes therefore ask for 6.4 million cells on top of the declared size.
  for (int i = 0; i < 100000; ++i)
    xb +=
        "\xff"
        "A\x07";
  ASSERT_TRUE(formats::ReadXBin(B(xb), {}, p, error));
  EXPECT_LE(p.cells.size(), formats::kMaxCells);
  EXPECT_EQ(p.rows, formats::MaxRows(p));
}

// Every prefix of a small file of each format reads or is refused, without
// reading past it (the sanitizer build checks the reads).
TEST(Hostile, FilesCutAnywhere) {
  // Each file is a small complete file of its format, so every shorter prefix is a different place
  // to cut it.
  const std::vector<std::pair<Format, std::string>> files = {
      {Format::XBin, XBinHeader(3, 2, 1 | 2 | kCompressed) + std::string(48 + 16 * 256, '\x11') +
                         std::string("\x02"
                                     "abcdef\xc3"
                                     "x\x07",
                                     10)},
      {Format::Adf, std::string("\x01", 1) + std::string(192 + 4096, '\x3f') +
                        "a\x07"
                        "b\x1f"},
      {Format::Idf, std::string("\x04"
                                "1.4\0\0\0\0\x02\0\0\0",
                                12) +
                        std::string("\x01\0\x03\0x\x07", 6) + std::string(4096 + 48, '\x21')},
      {Format::Tundra, std::string("\x18TUNDRA24\x06"
                                   "A\0\1\2\3\0\4\5\6\x01\0\0\0\1\0\0\0\1B",
                                   29)},
  };
  for (const auto& [format, bytes] : files) {
    // n runs from 0, an empty input, up to the full length. The return value is ignored because
    // both accepting and refusing are allowed.
    for (size_t n = 0; n <= bytes.size(); ++n) {
      Picture p;
      std::string error;
      formats::ReadPicture(format, B(bytes.substr(0, n)), {}, p, error);
      // Whatever the reader decided, the picture stays consistent: its cell array holds exactly
      // rows x width cells.
      EXPECT_EQ(p.cells.size(), static_cast<size_t>(p.rows) * static_cast<size_t>(p.width));
    }
  }
}

}  // namespace
