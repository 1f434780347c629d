/*
 * Checks the PSF font decoder and loader. DecodeFont is given PSF1 and PSF2 images, plain and
 * gzipped, built by the test font maker, and each decoded glyph is compared with the PatternRow
 * rows the maker drew for that glyph number. Fonts with a Unicode table must land their glyphs on
 * the code page 437 cell characters, and broken images must be refused with a reason text.
 * LoadFont runs in a forked child for each path, so a file that blocks fails one case rather than
 * hanging the suite.
 */
#include "pc/pixels/psf_font.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/pixels/font_maker.h"
#include "tests/support/temp_dir.h"

namespace pc::pixels {
namespace {

using zvtest::PatternRow;

// Glyph c of the font, rows as the first byte of each.
std::vector<uint8_t> Rows(const Font& f, int c) {
  std::vector<uint8_t> rows;
  for (int y = 0; y < f.height; ++y)
    rows.push_back(f.Glyph(static_cast<uint8_t>(c))[y * f.row_bytes]);
  return rows;
}
// The rows the font maker draws for glyph g; a decoded glyph equal to them was read from slot g of
// the file.
std::vector<uint8_t> Pattern(int g, int height) {
  std::vector<uint8_t> rows;
  for (int y = 0; y < height; ++y) rows.push_back(PatternRow(g, y));
  return rows;
}

TEST(PsfFont, BothVersionsPlainAndCompressedGiveTheGlyphsInOrder) {
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    int width, height;
  };
  const Case cases[] = {
      {"psf1", zvtest::MakePsf1(16), 8, 16},
      {"psf1.gz", zvtest::Gzip(zvtest::MakePsf1(14)), 8, 14},
      {"psf2", zvtest::MakePsf2(8, 16, 256), 8, 16},
      {"psf2 wide", zvtest::MakePsf2(12, 24, 300), 12, 24},
      {"psf2.gz", zvtest::Gzip(zvtest::MakePsf2(8, 8, 256)), 8, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Font f;
    std::string error;
    ASSERT_TRUE(DecodeFont(c.file, f, &error)) << error;
    EXPECT_EQ(f.width, c.width);
    EXPECT_EQ(f.height, c.height);
    // These characters run up to 0xFF, the last of 256 cells, so a glyph read from the wrong
    // offset or with the wrong height shows up; the 300-glyph font must still give cell c the
    // file's glyph c.
    for (int ch : {0x01, 0x41, 0xC4, 0xFF}) EXPECT_EQ(Rows(f, ch), Pattern(ch, c.height)) << ch;
  }
}

TEST(PsfFont, UnicodeTableMapsGlyphsToCodePage437) {
  // Glyph g of the file is drawn for cell character 255 - g.
  std::vector<int> reversed(256);
  // With the table reversed, cell 0x41 must show glyph 0xBE, so a decoder that ignored the table
  // would fail.
  for (int g = 0; g < 256; ++g) reversed[g] = 255 - g;
  for (const auto& file :
       {zvtest::MakePsf1(16, reversed), zvtest::MakePsf2(8, 16, 256, reversed)}) {
    Font f;
    ASSERT_TRUE(DecodeFont(file, f, nullptr));
    for (int ch : {0x01, 0x41, 0xB3, 0xC4, 0xDB})
      EXPECT_EQ(Rows(f, ch), Pattern(255 - ch, 16)) << ch;
  }
  // A font of fewer glyphs that names only some: the others take their own
  // number where the font has it, and are blank beyond it.
  Font f;
  // This font has 128 glyphs, and its table names glyph 0 as 'B' and glyph 1 as 'A'. 'C' is 67,
  // below 128, so it keeps glyph 67; 0xC4 is 196, past the last glyph, so it is blank.
  ASSERT_TRUE(DecodeFont(zvtest::MakePsf2(8, 16, 128, {'B', 'A'}), f, nullptr));
  EXPECT_EQ(Rows(f, 'A'), Pattern(1, 16));
  EXPECT_EQ(Rows(f, 'B'), Pattern(0, 16));
  EXPECT_EQ(Rows(f, 'C'), Pattern('C', 16));
  EXPECT_EQ(Rows(f, 0xC4), std::vector<uint8_t>(16, 0));
}

TEST(PsfFont, BrokenFilesAreRefusedWithAReason) {
  // Overwrites one little-endian 32-bit word of a good PSF2 header. The cases use offset 8 for the
  // header size, 16 for the glyph count, 20 for the bytes per glyph, 24 for the height and 28 for
  // the width.
  auto psf2 = [](int at, uint32_t value) {
    auto f = zvtest::MakePsf2(8, 16, 256);
    for (int i = 0; i < 4; ++i) f[at + i] = static_cast<uint8_t>(value >> (8 * i));
    return f;
  };
  auto cut = [](std::vector<uint8_t> f, size_t n) {
    f.resize(n);
    return f;
  };
  // The first two bytes are those of a PSF1 file, so only the size can refuse it; its zeros gzip
  // to far less, so the gzip case must be refused on the inflated size.
  std::vector<uint8_t> huge(kMaxFontBytes + 10, 0);
  huge[0] = 0x36, huge[1] = 0x04;
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    const char* reason;
  };
  // The psf1 cut keeps the 4-byte header and 255 of the 256 glyphs of 16 bytes; the psf2 cut keeps
  // the 32-byte header and 200 glyphs. A header size of 4 lies inside the header itself, and
  // 0x7FFFFFFF lies past the end.
  const Case cases[] = {
      {"empty", {}, "not a PSF font"},
      {"text", {'h', 'e', 'l', 'l', 'o'}, "not a PSF font"},
      {"psf1 header", {0x36, 0x04, 0}, "header is cut short"},
      {"psf1 glyphs", cut(zvtest::MakePsf1(16), 4 + 255 * 16), "glyphs are cut short"},
      {"psf1 height 0", {0x36, 0x04, 0, 0}, "glyph height"},
      {"psf2 header", cut(zvtest::MakePsf2(8, 16, 256), 20), "header is cut short"},
      {"psf2 glyphs", cut(zvtest::MakePsf2(8, 16, 256), 32 + 16 * 200), "glyphs are cut short"},
      {"psf2 width 0", psf2(28, 0), "glyph size"},
      {"psf2 width 33", psf2(28, 33), "glyph size"},
      {"psf2 height 65", psf2(24, 65), "glyph size"},
      {"psf2 glyph bytes", psf2(20, 17), "glyph bytes"},
      {"psf2 no glyphs", psf2(16, 0), "glyph count"},
      {"psf2 count overflow", psf2(16, 0xFFFFFFFF), "glyph count"},
      {"psf2 header past end", psf2(8, 0x7FFFFFFF), "header is cut short"},
      {"psf2 header too small", psf2(8, 4), "header is cut short"},
      {"gzip cut", cut(zvtest::Gzip(zvtest::MakePsf1(16)), 40), "damaged or cut short"},
      {"gzip garbage", {0x1F, 0x8B, 8, 0, 1, 2, 3, 4, 5, 6, 7}, "damaged or cut short"},
      {"too large", huge, "too large"},
      {"gzip too large", zvtest::Gzip(huge), "too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Font f;
    std::string error;
    EXPECT_FALSE(DecodeFont(c.file, f, &error));
    // Reasons are matched as substrings, so the message may carry more text around them.
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

TEST(PsfFont, LoadNamesTheFileInItsReasons) {
  zvtest::TempDir dir("psf");
  ASSERT_TRUE(dir.ok());
  std::string good = dir.path() + "/good.psf.gz", bad = dir.path() + "/bad.psf";
  auto gz = zvtest::Gzip(zvtest::MakePsf1(16));
  std::ofstream(good, std::ios::binary).write(reinterpret_cast<const char*>(gz.data()), gz.size());
  std::ofstream(bad) << "not a font";
  Font f;
  std::string error;
  EXPECT_TRUE(LoadFont(good, f, &error)) << error;
  EXPECT_EQ(Rows(f, 'A'), Pattern('A', 16));
  std::string fifo = dir.path() + "/fifo.psf", big = dir.path() + "/big.psf";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A PSF header in front of more than any font holds.
  std::ofstream(big, std::ios::binary)
      << std::string("\x36\x04\x00\x10", 4) << std::string(kMaxFontBytes, '\0');
  // Each reason must appear together with the path in single quotes; /dev/null and /dev/zero are
  // character devices, and reading /dev/zero to its end would never finish.
  const std::pair<std::string, const char*> cases[] = {
      {dir.path() + "/missing.psf", "No such file or directory"},
      {bad, "not a PSF font"},
      {dir.path(), "a directory"},
      {fifo, "not a regular file"},  // no writer: opening it in earnest would wait for ever
      {"/dev/null", "not a regular file"},
      {"/dev/zero", "not a regular file"},
      {big, "larger than 4194304 bytes"},
  };
  for (const auto& [path, reason] : cases) {
    SCOPED_TRACE(path);
    // In a child with an alarm: a font that blocks fails the case, not the suite.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    if (pid == 0) {
      // SIGALRM's default action ends the child, so a hang shows up as a signal in the WIFEXITED
      // check below.
      alarm(30);
      close(fds[0]);
      std::string why;
      Font font;
      bool loaded = LoadFont(path, font, &why);
      ssize_t ignored = write(fds[1], why.data(), why.size());
      (void)ignored;
      // _exit leaves the forked copy of the test process without running its exit handlers or
      // flushing its copied output buffers.
      _exit(loaded ? 0 : 1);
    }
    // The parent must drop its own write end, or read would never see end of file.
    close(fds[1]);
    error.clear();
    char buf[512];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) error.append(buf, n);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status))
        << "the font loader did not end (signal " << WTERMSIG(status) << ")";
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(error.find("'" + path + "'"), std::string::npos) << error;
    EXPECT_NE(error.find(reason), std::string::npos) << error;
  }
}

TEST(PsfFont, DefaultFontIsTheVgaShapes) {
  if (!std::filesystem::exists(kDefaultFontPath))
    GTEST_SKIP() << kDefaultFontPath << " is not installed";
  Font f;
  std::string error;
  ASSERT_TRUE(LoadFont(kDefaultFontPath, f, &error)) << error;
  ASSERT_EQ(f.width, 8);
  ASSERT_EQ(f.height, 16);
  EXPECT_EQ(Rows(f, ' '), std::vector<uint8_t>(16, 0));
  EXPECT_EQ(Rows(f, 0xDB), std::vector<uint8_t>(16, 0xFF));  // full block
  // The single horizontal line reaches both sides of the glyph; the vertical
  // one stands in the middle of every row.
  auto line = Rows(f, 0xC4);
  EXPECT_EQ(std::count(line.begin(), line.end(), 0xFF), 1);
  auto bar = Rows(f, 0xB3);
  // 0x18 lights the two middle pixels of the eight.
  EXPECT_EQ(std::count(bar.begin(), bar.end(), 0x18), 16);
  // The upper half block, as code page 437 orders the glyphs.
  auto half = Rows(f, 0xDF);
  // Rows 0 to 6 must be full and rows 8 to 15 blank; row 7 is not checked.
  EXPECT_EQ(std::count(half.begin(), half.begin() + 7, 0xFF), 7);
  EXPECT_EQ(std::count(half.begin() + 8, half.end(), 0), 8);
}

}  // namespace
}  // namespace pc::pixels
