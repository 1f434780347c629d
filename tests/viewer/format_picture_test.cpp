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

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "formats/readers.h"
#include "formats/sauce.h"
#include "pc/pixels/pixel_args.h"
#include "tests/support/cp437_utf8.h"
#include "tests/support/temp_dir.h"
#include "viewer/command_line.h"
#include "viewer/offscreen.h"
#include "viewer/png_out.h"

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

// A file no reader takes, as --print and --png draw it: the interpreter's
// picture at the file's width, its used rows.
bool Draw(const std::string& name, formats::Picture& p) {
  viewer::ScreenFile file;
  std::string error, note;
  if (!viewer::LoadScreenFile((kData / name).string(), file, error)) return false;
  const viewer::Picture drawn = viewer::DrawForExport(file, -1, 0, note);
  p = viewer::FromDrawnPicture(drawn);
  p.rows = std::min(p.rows, viewer::DrawnRows(drawn));
  p.cells.resize(static_cast<size_t>(p.rows) * static_cast<size_t>(p.width));
  return note.empty();
}

// One file of each reader, and each reader's features.
const char* const kGoldenFiles[] = {
    "itm__CT-XBIN.XB",            // XBin: palette, font, compression, non-blink
    "itm__42_WOLVR.XB",           // XBin, uncompressed; its SAUCE gives another height
    "icy__welcome.xb",            // XBin 26 columns, compressed, no palette, no font
    "itm__HU-ERMAG.BIN",          // BIN 202 columns from SAUCE BinaryText, iCE
    "ansilove__bs-alove.bin",     // BIN without SAUCE: 160 columns
    "ansilove__bs-alove.adf",     // ADF: EGA palette, font
    "itm__MD-XMAS.IDF",           // IDF: runs, font and palette at the end
    "itm__test1.tnd",             // TundraDraw: each colour command
    "ansilove__bs-alove.tnd",     // TundraDraw: a whole picture in 24-bit colours
    "ansilove__bs-alove.pcb",     // PCBoard @X codes
    "mweb__zoids.xb",             // XBin with an 8-line font of its own
    "mweb__xz-divinestylers.xb",  // XBin 172 columns, compressed; SAUCE says 0 x 0
    "sbbs__musical.bin",          // BIN 10 columns from SAUCE BinaryText, iCE
    "itm__US-NCPL1.ADF",          // ADF whose SAUCE calls it character data
    "itm__test1.idf",             // IDF of one short row
    "itm__SCREEN4.PCB",           // PCBoard @X codes
    "enigma__DM-ENIG.PCB",        // PCBoard @X codes of a BBS menu
};

// Files the interpreter draws at their SAUCE width, some in 24-bit colours.
const char* const kDrawnGoldenFiles[] = {
    "moebius__controlcharacters.ans",  // 75 columns
    "moebius__changelog.ans",          // 44 columns, 255 rows
    "rtxt__testcase.ans",              // 160 columns, lines wrapped there; ESC[1;R;G;Bt
    "pablo__Brush.ans",                // 16 columns, ESC[0;R;G;Bt and ESC[1;R;G;Bt
    "rtxtgo__ansi-cpf.ans",            // no SAUCE: 80; SGR 38;5, 48;5, 38;2, 48;2
    "icy__ExtendedColors.ans",         // SGR 38;5 over the 256 colours
};

TEST(FormatGolden, EachReaderMatchesItsReviewedDump) {
  const bool update = std::getenv("ZV_UPDATE_GOLDEN") != nullptr;
  std::vector<std::pair<const char*, bool>> files;
  for (const char* name : kGoldenFiles) files.emplace_back(name, false);
  for (const char* name : kDrawnGoldenFiles) files.emplace_back(name, true);
  for (const auto& [name, drawn] : files) {
    SCOPED_TRACE(name);
    formats::Picture p;
    ASSERT_TRUE(drawn ? Draw(name, p) : Read(name, p));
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

// Real files whose SAUCE records give letter spacing, aspect and font names
// (the Amiga's among them): the flags in words, what the pixel outputs make
// of them, and the PNG's size, against reviewed dumps.
const char* const kHintFiles[] = {
    "ansilove__n-silove.ans",           // 9 pixels, square
    "icy__fil-girauds.ans",             // 9 pixels, stretched, iCE
    "icy__APAM-EXOTICAADD.ANS",         // 8 pixels, stretched
    "icy__anst-rorschach.ans",          // an Amiga font
    "mweb__x0-grandpa-dan.ans",         // an Amiga font, iCE
    "mweb__topaz.ans",                  // an Amiga font, legacy aspect
    "mweb__ibm-vga.ans",                // IBM VGA25G: the 8 x 19 font
    "icysauce__test2.ans",              // a name that is no font's
    "moebius__alpha-king-moebius.ans",  // 9 pixels, legacy aspect
    "sbbs__musical.bin",                // BIN: 8 pixels, square, iCE
};

TEST(FormatGolden, SauceHintsOfRealFiles) {
  const bool update = std::getenv("ZV_UPDATE_GOLDEN") != nullptr;
  zvtest::TempDir dir("zv-hints");
  ASSERT_TRUE(dir.ok());
  for (const char* name : kHintFiles) {
    SCOPED_TRACE(name);
    const std::string path = (kData / name).string();
    viewer::ScreenFile file;
    std::string error;
    ASSERT_TRUE(viewer::LoadScreenFile(path, file, error)) << error;
    pc::pixels::PixelArgs args;
    args.png = (fs::path(dir.path()) / "out.png").string();
    std::string errors;
    ASSERT_EQ(viewer::RunPng(path, args, -1, errors), 0) << errors;
    const std::string png = ReadAll(args.png);
    ASSERT_GE(png.size(), 24u);
    auto be32 = [&png](size_t at) {
      return static_cast<uint8_t>(png[at]) << 24 | static_cast<uint8_t>(png[at + 1]) << 16 |
             static_cast<uint8_t>(png[at + 2]) << 8 | static_cast<uint8_t>(png[at + 3]);
    };
    std::string got = formats::DescribeSauce(file.sauce) + viewer::HintLines(file.sauce) + "png " +
                      std::to_string(be32(16)) + " x " + std::to_string(be32(20)) + "\n";
    // The messages without the temporary path.
    for (size_t at = 0; (at = errors.find(path, at)) != std::string::npos;)
      errors.replace(at, path.size(), name);
    got += errors;
    const fs::path golden = fs::path(ZV_SOURCE_DIR) / "tests/viewer/formats_golden" /
                            (std::string(name) + ".hints.txt");
    if (update) {
      std::ofstream(golden, std::ios::binary) << got;
      continue;
    }
    const std::string want = ReadAll(golden);
    ASSERT_FALSE(want.empty()) << golden << " missing: regenerate with ZV_UPDATE_GOLDEN=1";
    EXPECT_EQ(got, want);
  }
}

using pc::terminal::ColorDepth;

std::string Print(const std::string& path, std::optional<ColorDepth> depth,
                  std::string* errors = nullptr) {
  std::string out, err;
  EXPECT_EQ(viewer::RunPrint({path}, depth, -1, out, err), 0) << err;
  if (errors) *errors = err;
  return out;
}

TEST(FormatPrint, TwentyFourBitColoursInEachDepth) {
  const std::string tnd = (kData / "itm__test1.tnd").string();
  // T in (173,0,173) on black, E (128,128,0) on (173,0,0), S (255,82,85) on
  // (0,170,0), T (82,85,82) on (173,170,173).
  EXPECT_EQ(Print(tnd, ColorDepth::TrueColor),
            "\x1b[0;38;2;173;0;173;48;2;0;0;0mT\x1b[38;2;128;128;0;48;2;173;0;0mE"
            "\x1b[38;2;255;82;85;48;2;0;170;0mS\x1b[38;2;82;85;82;48;2;173;170;173mT\x1b[0m\n");
  EXPECT_EQ(Print(tnd, ColorDepth::Palette256),
            "\x1b[0;38;5;127;48;5;16mT\x1b[38;5;100;48;5;124mE\x1b[38;5;203;48;5;34mS"
            "\x1b[38;5;239;48;5;145mT\x1b[0m\n");
  EXPECT_EQ(Print(tnd, ColorDepth::Palette16),
            "\x1b[0;35;40mT\x1b[33;41mE\x1b[91;42mS\x1b[90;47mT\x1b[0m\n");
  EXPECT_EQ(Print(tnd, std::nullopt), "TEST\n");
}

// An ANSI file's 24-bit colours (drawn by the interpreter) in each depth,
// and --width over the file's 80 columns.
TEST(FormatPrint, TwentyFourBitAnsiInEachDepthAndAtTheGivenWidth) {
  zvtest::TempDir dir("zv-formats");
  const std::string path = (fs::path(dir.path()) / "rgb.ans").string();
  std::ofstream(path, std::ios::binary)
      << "\x1b[1;255;128;0t\x1b[48;2;0;0;64mX\x1b[0m" + std::string(80, '.');
  EXPECT_TRUE(
      Print(path, ColorDepth::TrueColor).starts_with("\x1b[0;38;2;255;128;0;48;2;0;0;64mX"));
  EXPECT_TRUE(Print(path, ColorDepth::Palette256).starts_with("\x1b[0;38;5;208;48;5;17mX"));
  // Brown and bright red are as near: the first of the 16 is taken.
  EXPECT_TRUE(Print(path, ColorDepth::Palette16).starts_with("\x1b[0;33;40mX\x1b[37;40m."));
  std::string out, errors;
  ASSERT_EQ(viewer::RunPrint({path}, std::nullopt, -1, out, errors, 81), 0);
  EXPECT_EQ(out, "X" + std::string(80, '.') + "\n") << "one row of 81";
}

TEST(FormatPrint, EveryColumnOfAWidePictureAndNoTrailingBlankRows) {
  std::string errors;
  const std::string text = Print((kData / "itm__HU-ERMAG.BIN").string(), std::nullopt, &errors);
  EXPECT_EQ(errors, "");
  formats::Picture p;
  ASSERT_TRUE(Read("itm__HU-ERMAG.BIN", p));
  ASSERT_EQ(p.width, 202);
  // The plain text's last line is the picture's last used row, to its last glyph.
  EXPECT_EQ(static_cast<int>(std::count(text.begin(), text.end(), '\n')), formats::UsedRows(p));
  // 1,000 line ends after the last code add no rows.
  zvtest::TempDir dir("zv-formats");
  const std::string pcb = (fs::path(dir.path()) / "feeds.pcb").string();
  std::string bytes = "@X1Fhi";
  for (int i = 0; i < 1000; ++i) bytes += "\r\n";
  std::ofstream(pcb, std::ios::binary) << bytes;
  EXPECT_EQ(Print(pcb, ColorDepth::Palette16), "\x1b[0;97;44mhi\x1b[0m\n");
}

TEST(FormatPrint, AFileNoReaderTakesIsDrawnAsBefore) {
  zvtest::TempDir dir("zv-formats");
  const std::string ansi = "\x1b[1;31mnot an XBin\r\n";
  for (const char* name : {"a.ans", "a.xb"})
    std::ofstream(fs::path(dir.path()) / name, std::ios::binary) << ansi;
  EXPECT_EQ(Print((fs::path(dir.path()) / "a.xb").string(), ColorDepth::Palette16),
            Print((fs::path(dir.path()) / "a.ans").string(), ColorDepth::Palette16));
}

TEST(FormatInfo, SaysTheFormatAndThatTheHeaderWinsOverSauce) {
  std::string out, errors;
  ASSERT_EQ(viewer::RunInfo({(kData / "itm__42_WOLVR.XB").string()}, out, errors), 0);
  EXPECT_NE(out.find("Format: XBin, 80 x 108\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Note: SAUCE gives 80 x 65; the XBin header's 80 x 108 is used\n"),
            std::string::npos)
      << out;
  Print((kData / "itm__42_WOLVR.XB").string(), std::nullopt, &errors);
  EXPECT_NE(errors.find("SAUCE gives 80 x 65"), std::string::npos);
}

TEST(FormatPng, ThePicturesWidthPaletteAndFont) {
  formats::Picture p;
  ASSERT_TRUE(Read("itm__CT-XBIN.XB", p));
  pc::pixels::Font unused;
  pc::pixels::RgbImage image;
  viewer::FormatPicturePixels(p, unused, true, image);
  ASSERT_EQ(image.width, 80 * 9);
  ASSERT_EQ(image.height, 20 * 16);
  // Every pixel of each cell is its foreground or background in the file's
  // palette, set as the file's own font says.
  for (int r = 0; r < p.rows; ++r)
    for (int c = 0; c < p.width; ++c) {
      const formats::Cell& cell = p.At(c, r);
      const uint8_t* glyph = p.font.Glyph(cell.ch);
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x) {
          const auto want = p.RgbOf((glyph[y] >> (7 - x)) & 1 ? cell.fg : cell.bg);
          const uint8_t* px = image.At(c * 9 + x, r * 16 + y);
          ASSERT_EQ((pc::hostkit::Rgb{px[0], px[1], px[2]}), want) << c << "," << r;
        }
    }
  // The palette picture is the same, entry for pixel: the file's 16 colours,
  // then 24-bit ones, up to 256 in all.
  auto same_as_rgb = [&unused](const formats::Picture& picture) {
    pc::pixels::RgbImage rgb;
    pc::pixels::IndexedImage indexed;
    viewer::FormatPicturePixels(picture, unused, true, rgb);
    if (!viewer::FormatPictureIndexed(picture, unused, true, indexed)) return false;
    EXPECT_EQ(indexed.width, rgb.width);
    EXPECT_EQ(indexed.height, rgb.height);
    int wrong = 0;
    for (int y = 0; y < rgb.height; ++y)
      for (int x = 0; x < rgb.width; ++x) {
        const uint8_t* px = rgb.At(x, y);
        wrong += !(indexed.palette.at(indexed.Row(y)[x]) == pc::hostkit::Rgb{px[0], px[1], px[2]});
      }
    EXPECT_EQ(wrong, 0);
    return true;
  };
  EXPECT_TRUE(same_as_rgb(p));
  for (uint8_t i = 0; i < 240; ++i)
    p.cells[i].bg = formats::RgbColor(i, static_cast<uint8_t>(255 - i), 7);
  EXPECT_TRUE(same_as_rgb(p));
  p.cells[240].fg = formats::RgbColor(1, 2, 3);
  EXPECT_FALSE(same_as_rgb(p)) << "257 colours";
  // The run writes it: 202 columns of 9 pixels.
  zvtest::TempDir dir("zv-formats");
  pc::pixels::PixelArgs args;
  args.png = (fs::path(dir.path()) / "out.png").string();
  std::string errors;
  ASSERT_EQ(viewer::RunPng((kData / "itm__HU-ERMAG.BIN").string(), args, -1, errors), 0) << errors;
  const std::string png = ReadAll(args.png);
  ASSERT_GE(png.size(), 24u);
  EXPECT_EQ(static_cast<uint8_t>(png[18]) << 8 | static_cast<uint8_t>(png[19]), 202 * 9);
  // A file's own font keeps its 8-pixel cells, unless --cell-width says 9.
  for (bool given : {false, true}) {
    args.cell_width_given = given;
    ASSERT_EQ(viewer::RunPng((kData / "itm__CT-XBIN.XB").string(), args, -1, errors), 0) << errors;
    const std::string own = ReadAll(args.png);
    ASSERT_GE(own.size(), 24u);
    EXPECT_EQ(static_cast<uint8_t>(own[18]) << 8 | static_cast<uint8_t>(own[19]),
              80 * (given ? 9 : 8));
  }
}

}  // namespace
