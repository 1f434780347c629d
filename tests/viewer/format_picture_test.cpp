// Files of the art formats read into pictures (tests/data/formats, real files
// with their licences there), compared with reviewed dumps of their cells and
// colours in tests/viewer/formats_golden/; and what --print, --png and --info
// make of such pictures.
//
// To regenerate after an intended change:
//   ZV_UPDATE_GOLDEN=1 build/tests/viewer_tests --gtest_filter='FormatGolden*'
// then read `git diff tests/viewer/formats_golden` before committing: a person
// checks the changed cells and colours against what the file should show.
#include "viewer/format_picture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "formats/readers.h"
#include "tests/support/cp437_utf8.h"
#include "viewer/command_line.h"

namespace {

namespace fs = std::filesystem;

const fs::path kData = fs::path(ZV_SOURCE_DIR) / "tests/data/formats";

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Hex(uint32_t v, int digits) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string s;
  for (int i = digits - 1; i >= 0; --i) s += kHex[(v >> (4 * i)) & 15];
  return s;
}

// The picture's format, size, palette, font and notes; its glyphs; then its
// colours: a palette picture as attribute bytes (background, foreground; the
// blink bit and, with 512 glyphs, the second bank's bit as the file has
// them), a 24-bit one as two numbers into its list of colours a cell.
std::string Dump(const formats::Picture& p) {
  std::string out = std::string(p.format) + " " + std::to_string(p.width) + " x " +
                    std::to_string(p.rows) + (p.ice ? " ice" : " blink") + "\npalette";
  for (const auto& c : p.palette) out += " " + Hex(c.r << 16 | c.g << 8 | c.b, 6);
  out += "\nfont " + (p.font.IsDefault() ? std::string("default")
                                         : "8x" + std::to_string(p.font.height) + " " +
                                               std::to_string(p.font.glyphs));
  for (const std::string& n : p.notes) out += "\nnote " + n;
  out += "\n\n";
  bool rgb = false;
  for (int r = 0; r < p.rows; ++r) {
    for (int c = 0; c < p.width; ++c) {
      out += zvtest::kCp437Utf8[p.At(c, r).ch & 255];
      rgb |= formats::IsRgb(p.At(c, r).fg) || formats::IsRgb(p.At(c, r).bg);
    }
    out += '\n';
  }
  out += '\n';
  std::map<formats::Color, int> numbers;
  std::string rows;
  for (int r = 0; r < p.rows; ++r) {
    for (int c = 0; c < p.width; ++c) {
      const formats::Cell& cell = p.At(c, r);
      if (rgb) {
        for (formats::Color col : {cell.fg, cell.bg}) {
          auto [it, fresh] = numbers.emplace(col, static_cast<int>(numbers.size()));
          rows += Hex(static_cast<uint32_t>(it->second), 2);
        }
        rows += ' ';
      } else {
        const uint32_t fg = cell.fg | (cell.ch >= 256 ? 8u : 0u);
        rows += Hex((cell.blink ? 8u : 0u) << 4 | cell.bg << 4 | fg, 2);
      }
    }
    rows += '\n';
  }
  if (rgb) {
    std::map<int, formats::Color> by_number;
    for (auto [col, n] : numbers) by_number[n] = col;
    out += "colours";
    for (auto [n, col] : by_number) out += " " + Hex(col & 0xFFFFFF, 6);
    out += "\n";
  }
  return out + rows;
}

bool Read(const std::string& name, formats::Picture& p) {
  viewer::ScreenFile file;
  std::string error;
  return viewer::LoadScreenFile((kData / name).string(), file, error) &&
         viewer::ReadFormatPicture(file, p);
}

// One file of each reader, and each reader's features.
const char* const kGoldenFiles[] = {
    "itm__CT-XBIN.XB",         // XBin: palette, font, compression, non-blink
    "itm__42_WOLVR.XB",        // XBin, uncompressed; its SAUCE gives another height
    "icy__welcome.xb",         // XBin 26 columns, compressed, no palette, no font
    "itm__HU-ERMAG.BIN",       // BIN 202 columns from SAUCE BinaryText, iCE
    "ansilove__bs-alove.bin",  // BIN without SAUCE: 160 columns
    "ansilove__bs-alove.adf",  // ADF: EGA palette, font
    "itm__MD-XMAS.IDF",        // IDF: runs, font and palette at the end
    "itm__test1.tnd",          // TundraDraw: each colour command
    "ansilove__bs-alove.tnd",  // TundraDraw: a whole picture in 24-bit colours
    "ansilove__bs-alove.pcb",  // PCBoard @X codes
};

TEST(FormatGolden, EachReaderMatchesItsReviewedDump) {
  const bool update = std::getenv("ZV_UPDATE_GOLDEN") != nullptr;
  for (const char* name : kGoldenFiles) {
    SCOPED_TRACE(name);
    formats::Picture p;
    ASSERT_TRUE(Read(name, p));
    const std::string got = Dump(p);
    const fs::path golden =
        fs::path(ZV_SOURCE_DIR) / "tests/viewer/formats_golden" / (std::string(name) + ".txt");
    if (update) {
      std::ofstream(golden, std::ios::binary) << got;
      continue;
    }
    const std::string want = ReadAll(golden);
    ASSERT_FALSE(want.empty()) << golden << " missing: regenerate with ZV_UPDATE_GOLDEN=1";
    EXPECT_TRUE(got == want) << "picture differs from " << golden;
  }
}

}  // namespace
