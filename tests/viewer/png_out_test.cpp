// --png: corpus files written as PNG pictures, decoded with libpng and checked
// pixel by pixel against the font and the VGA colours of each cell.
#include "viewer/png_out.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "pc/hostkit/display.h"
#include "pc/pixels/png_file.h"
#include "tests/support/corpus.h"
#include "tests/support/dir_listing.h"
#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"
#include "tests/viewer/sauce_fixture.h"
#include "viewer/files.h"
#include "viewer/offscreen.h"

namespace viewer {
namespace {

struct Decoded {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

bool DecodePng(const std::string& path, Decoded& out) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
  png.format = PNG_FORMAT_RGB;
  out.width = static_cast<int>(png.width), out.height = static_cast<int>(png.height);
  out.rgb.resize(PNG_IMAGE_SIZE(png));
  return png_image_finish_read(&png, nullptr, out.rgb.data(), 0, nullptr) != 0;
}

// Every pixel of every cell: the font's bit says foreground or background
// (the ninth column repeats the eighth for C0h-DFh), in the VGA colour the
// attribute names; a blinking cell shows its glyph.
int WrongPixels(const Decoded& png, const Picture& picture, const pc::pixels::Font& font, int cw) {
  int wrong = 0;
  for (int row = 0; row < png.height / font.height; ++row)
    for (int col = 0; col < picture.cols; ++col) {
      uint16_t cell = picture.Cell(col, row);
      auto ch = static_cast<uint8_t>(cell), attr = static_cast<uint8_t>(cell >> 8);
      if (ch == 0 || ch == 0xFF) ch = ' ';
      pc::hostkit::Rgb fg = pc::hostkit::kVgaRgb[attr & 15];
      pc::hostkit::Rgb bg = pc::hostkit::kVgaRgb[picture.blink ? (attr >> 4) & 7 : attr >> 4];
      for (int y = 0; y < font.height; ++y)
        for (int x = 0; x < cw; ++x) {
          int fx = x < 8 ? x : (ch >= 0xC0 && ch <= 0xDF ? 7 : -1);
          bool on = fx >= 0 && font.Pixel(ch, fx, y);
          pc::hostkit::Rgb want = on ? fg : bg;
          const uint8_t* p =
              png.rgb.data() + ((row * font.height + y) * png.width + col * cw + x) * 3;
          wrong += p[0] != want.r || p[1] != want.g || p[2] != want.b;
        }
    }
  return wrong;
}

TEST(Png, CorpusFilesDecodeToTheirCellsInTheFont) {
  if (!std::filesystem::exists(pc::pixels::kDefaultFontPath)) GTEST_SKIP() << "no default font";
  pc::pixels::Font font;
  ASSERT_TRUE(pc::pixels::LoadFont(pc::pixels::kDefaultFontPath, font, nullptr));
  zvtest::TempDir dir("png");
  struct Case {
    const char* file;
    bool nine;
    int8_t blink_lock;
    int rows;    // the picture's rows
    bool blink;  // the picture's attribute bit 7 blinks
  };
  const Case cases[] = {
      {"ansi/ansilove__cl_-al05.ans", true, -1, 25, true},       // SAUCE, 80 x 25
      {"ansi/ansilove__bs-ansilove.ans", false, -1, 23, false},  // SAUCE's iCE flag
      {"ansi/ansilove__bs-ansilove.ans", true, 1, 23, true},     // --blink over it
      {"ansi/moebius__changelog.ans", true, -1, 0, true},        // a tall file, 44 columns
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string path = (zvtest::kCorpus / c.file).string();
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    pc::pixels::PixelArgs args;
    args.png = dir.path() + "/out.png";
    // As --font and --cell-width choose them, over the files' SAUCE hints.
    args.font = pc::pixels::kDefaultFontPath, args.font_given = true;
    args.nine_dots = c.nine, args.cell_width_given = true;
    std::string errors;
    ASSERT_EQ(RunPng(path, args, c.blink_lock, errors), 0) << errors;
    Decoded png;
    ASSERT_TRUE(DecodePng(args.png, png));

    ScreenFile file;
    std::string error;
    ASSERT_TRUE(LoadScreenFile(path, file, error));
    OffscreenOptions options;
    options.blink_lock = c.blink_lock;
    options.cols = DrawWidth(file.sauce);
    Picture picture = DrawOffscreen(file.bytes, file.sauce, options);
    int rows = c.rows ? c.rows : DrawnRows(picture);
    if (!c.rows) {
      EXPECT_GT(rows, 200);
    }
    EXPECT_EQ(picture.blink, c.blink);
    EXPECT_EQ(png.width, picture.cols * (c.nine ? 9 : 8));
    EXPECT_EQ(png.height, rows * 16);
    EXPECT_EQ(WrongPixels(png, picture, font, c.nine ? 9 : 8), 0);
  }
}

// A picture taller than the viewer's scroll-back (5,000 rows and a screen)
// keeps every row.
TEST(Png, TallPictureKeepsEveryRow) {
  if (!std::filesystem::exists(pc::pixels::kDefaultFontPath)) GTEST_SKIP() << "no default font";
  zvtest::TempDir dir("pngtall");
  std::string tall;
  for (int i = 1; i <= 5100; ++i) tall += "row\r\n";
  const std::string path = dir.path() + "/tall.ans";
  std::ofstream(path, std::ios::binary) << tall;
  pc::pixels::PixelArgs args;
  args.font = pc::pixels::kDefaultFontPath;
  args.png = dir.path() + "/tall.png";
  std::string errors;
  ASSERT_EQ(RunPng(path, args, -1, errors), 0) << errors;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&png, args.png.c_str()));
  EXPECT_EQ(png.height, 5100u * 16);
  png_image_free(&png);
}

TEST(Png, UnusableFontFileOrPictureEndWithAMessage) {
  zvtest::TempDir dir("png");
  std::string sample = ZV_SOURCE_DIR "/samples/sunset.ans";
  struct Case {
    std::string font, file, out;
    int code;
    const char* message;
  };
  const Case cases[] = {
      {dir.path() + "/none.psf", sample, dir.path() + "/a.png", 2, "cannot open the font file"},
      {sample, sample, dir.path() + "/a.png", 2, "is not usable: it is not a PSF font"},
      {pc::pixels::kDefaultFontPath, dir.path() + "/none.ans", dir.path() + "/a.png", 1,
       "none.ans"},
      {pc::pixels::kDefaultFontPath, sample, dir.path() + "/no/such/dir/a.png", 1, "cannot write"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    if (c.code == 1 && !std::filesystem::exists(pc::pixels::kDefaultFontPath)) continue;
    pc::pixels::PixelArgs args;
    args.font = c.font;
    args.png = c.out;
    std::string errors;
    EXPECT_EQ(RunPng(c.file, args, -1, errors), c.code);
    EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
    EXPECT_FALSE(std::filesystem::exists(c.out));
  }
}

// What libpng says of the file: colour type and bit depth, and its pixels.
struct Header {
  int color_type = -1, bit_depth = 0;
};
Header ReadHeader(const std::string& path) {
  Header h;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return h;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (!setjmp(png_jmpbuf(png))) {
    png_init_io(png, f);
    png_read_info(png, info);
    h.color_type = png_get_color_type(png, info);
    h.bit_depth = png_get_bit_depth(png, info);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return h;
}

// The PNG at path: its colour type and bit depth, and each of its pixels
// that of picture(x / scale, y / scale) in a picture width x height.
void ExpectPng(const std::string& path, int color_type, int bit_depth, int width, int height,
               int scale, const std::function<pc::hostkit::Rgb(int, int)>& picture) {
  const Header h = ReadHeader(path);
  EXPECT_EQ(h.color_type, color_type);
  EXPECT_EQ(h.bit_depth, bit_depth);
  Decoded png;
  ASSERT_TRUE(DecodePng(path, png));
  ASSERT_EQ(png.width, width * scale);
  ASSERT_EQ(png.height, height * scale);
  int wrong = 0;
  for (int y = 0; y < png.height; ++y)
    for (int x = 0; x < png.width; ++x) {
      const pc::hostkit::Rgb want = picture(x / scale, y / scale);
      const uint8_t* got = png.rgb.data() + (static_cast<size_t>(y) * png.width + x) * 3;
      wrong += got[0] != want.r || got[1] != want.g || got[2] != want.b;
    }
  EXPECT_EQ(wrong, 0);
}

// The picture as a 4-bit palette PNG for 16 colours, 8-bit up to 256 and RGB
// beyond; each enlarged by whole factors: pixel (x, y) of the PNG is pixel
// (x / scale, y / scale) of the renderer's picture.
TEST(Png, PaletteDepthFollowsTheColoursAndScaleEnlarges) {
  zvtest::TempDir dir("png");
  ASSERT_TRUE(dir.ok());
  auto image_of = [](int colours) {
    pc::pixels::RgbImage img;
    img.width = 37, img.height = 11;
    img.rgb.resize(static_cast<size_t>(img.width) * img.height * 3);
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < img.width; ++x) {
        int c = (x * 7 + y * 3) % colours;
        uint8_t* p = img.rgb.data() + (y * img.width + x) * 3;
        p[0] = static_cast<uint8_t>(c * 37), p[1] = static_cast<uint8_t>(c / 7), p[2] = 200;
      }
    return img;
  };
  struct Case {
    int colours, scale, color_type, bit_depth;
  };
  const Case cases[] = {
      {2, 1, PNG_COLOR_TYPE_PALETTE, 4},   {16, 1, PNG_COLOR_TYPE_PALETTE, 4},
      {16, 3, PNG_COLOR_TYPE_PALETTE, 4},  {17, 1, PNG_COLOR_TYPE_PALETTE, 8},
      {256, 2, PNG_COLOR_TYPE_PALETTE, 8}, {257, 1, PNG_COLOR_TYPE_RGB, 8},
      {300, 4, PNG_COLOR_TYPE_RGB, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.colours) + " colours, scale " + std::to_string(c.scale));
    pc::pixels::RgbImage img = image_of(c.colours);
    std::string out = dir.path() + "/p.png", error;
    ASSERT_TRUE(pc::pixels::WritePng(out, img, &error, {.scale = c.scale})) << error;
    ExpectPng(out, c.color_type, c.bit_depth, img.width, img.height, c.scale, [&](int x, int y) {
      const uint8_t* p = img.At(x, y);
      return pc::hostkit::Rgb{p[0], p[1], p[2]};
    });
  }
  // Palette pictures written from their entries: 4 bits while the pixels
  // show at most 16 colours, whatever the palette's length.
  struct IndexedCase {
    int entries, used, scale, bit_depth, first = 0;  // the entries used: first to first + used
  };
  const IndexedCase indexed_cases[] = {{16, 2, 1, 4},        {16, 16, 3, 4},  {200, 16, 1, 4},
                                       {200, 16, 2, 4, 100}, {200, 17, 2, 8}, {256, 256, 4, 8}};
  for (const IndexedCase& c : indexed_cases) {
    SCOPED_TRACE(std::to_string(c.used) + " of " + std::to_string(c.entries) + " entries, scale " +
                 std::to_string(c.scale));
    pc::pixels::IndexedImage img;
    img.width = 37, img.height = 11;
    for (int i = 0; i < c.entries; ++i)
      img.palette.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 7});
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < img.width; ++x)
        img.pixels.push_back(static_cast<uint8_t>((x * 7 + y * 3) % c.used + c.first));
    std::string out = dir.path() + "/p.png", error;
    ASSERT_TRUE(pc::pixels::WritePng(out, img, &error, {.scale = c.scale})) << error;
    ExpectPng(out, PNG_COLOR_TYPE_PALETTE, c.bit_depth, img.width, img.height, c.scale,
              [&](int x, int y) { return img.palette[img.Row(y)[x]]; });
  }
}

using zvtest::Listing;

// The real program with --png over each failure: the target and its
// directory afterwards hold byte for byte what they held before.
// A record's letter spacing, aspect and font name choose the cell width,
// the 4:3 stretch and the font, unless the command line chose them; a name
// without a font here is drawn in the VGA's, with a note.
TEST(Png, SauceHintsUnlessTheCommandLineChose) {
  zvtest::TempDir dir("hints");
  ASSERT_TRUE(dir.ok());
  constexpr uint8_t k8 = 0x02, k9 = 0x04, kStretch = 0x08, kSquare = 0x10;
  const int stretched = AspectHeight(720, 1);
  struct Case {
    const char* name;
    uint8_t flags;
    const char* font;
    std::vector<std::string> options;
    int width, height;
    const char* note;
  };
  const Case cases[] = {
      {"8 pixels", k8, "IBM VGA", {}, 640, 16, ""},
      {"9 pixels", k9, "IBM VGA", {}, 720, 16, ""},
      {"--cell-width wins", k9, "IBM VGA", {"--cell-width=8"}, 640, 16, ""},
      {"stretch", k9 | kStretch, "IBM VGA", {}, 720, stretched, ""},
      {"--no-aspect wins", k9 | kStretch, "IBM VGA", {"--no-aspect"}, 720, 16, ""},
      {"--aspect wins", kSquare, "IBM VGA", {"--aspect"}, 720, stretched, ""},
      {"EGA font", 0, "IBM EGA", {}, 720, 14, ""},
      {"VGA50 font, code page 437", 0, "IBM VGA50 437", {}, 720, 8, ""},
      {"--font wins",
       0,
       "IBM EGA",
       {"--font=" + std::string(pc::pixels::kVgaFontPath)},
       720,
       16,
       ""},
      {"Amiga", 0, "Amiga Topaz 1", {}, 720, 16, "no font for 'Amiga Topaz 1' here"},
      {"another code page", 0, "IBM VGA 866", {}, 720, 16, "no code page 866 font"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    viewertest::RecordFields fields;
    fields.flags = c.flags;
    fields.font = c.font;
    const std::string path = dir.path() + "/hint.ans", file = viewertest::WithSauce("x", fields);
    std::ofstream(path, std::ios::binary) << file;
    const std::string info = HintLines(formats::ReadSauce(viewertest::Bytes(file)));
    EXPECT_EQ(info.rfind("Honoured:  ", 0), 0u) << info;
    if (*c.note) {
      EXPECT_NE(info.find(std::string("Note:      ") + c.note), std::string::npos) << info;
    }
    std::vector<std::string> words = c.options;
    words.push_back("--png=" + dir.path() + "/hint.png");
    std::vector<char*> argv{const_cast<char*>("zevo")};
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(argv.size()) - 1;
    pc::pixels::PixelArgs args;
    std::string errors;
    ASSERT_TRUE(pc::pixels::ParsePixelArgs(argc, argv.data(), args, &errors)) << errors;
    ASSERT_EQ(RunPng(path, args, -1, errors), 0) << errors;
    Decoded png;
    ASSERT_TRUE(DecodePng(args.png, png));
    EXPECT_EQ(png.width, c.width);
    EXPECT_EQ(png.height, c.height);
    if (*c.note)
      EXPECT_NE(errors.find(c.note), std::string::npos) << errors;
    else
      EXPECT_EQ(errors, "");
  }
}

// The default font's every code (the VGA's ROM font from fonts-pc, installed
// by scripts/deps.sh) in a 16 x 16 XBin without a font of its own, against a
// reviewed picture. Regenerate with ZV_UPDATE_GOLDEN=1 and look at it.
TEST(Png, DefaultFontGolden) {
  zvtest::TempDir dir("vga");
  ASSERT_TRUE(dir.ok());
  std::string xbin = std::string("XBIN\x1a") + std::string{16, 0, 16, 0, 16, 0};
  for (int c = 0; c < 256; ++c) xbin += {static_cast<char>(c), 0x07};
  const std::string path = dir.path() + "/codes.xb";
  std::ofstream(path, std::ios::binary) << xbin;
  const std::string golden =
      std::string(ZV_SOURCE_DIR) + "/tests/viewer/formats_golden/vga-default-font.png";
  pc::pixels::PixelArgs args;
  args.png = std::getenv("ZV_UPDATE_GOLDEN") ? golden : dir.path() + "/codes.png";
  std::string errors;
  ASSERT_EQ(RunPng(path, args, -1, errors), 0) << errors;
  Decoded got, want;
  ASSERT_TRUE(DecodePng(args.png, got));
  ASSERT_TRUE(DecodePng(golden, want)) << golden;
  EXPECT_EQ(got.width, 16 * 9);
  EXPECT_EQ(got.height, 16 * 16);
  EXPECT_TRUE(got.rgb == want.rgb) << "differs from " << golden;
}

TEST(Png, FailedWriteLeavesTargetAndDirectoryAlone) {
  const std::string zevo = ZV_ZEVO;
  if (!std::filesystem::exists(pc::pixels::kDefaultFontPath)) GTEST_SKIP() << "no default font";
  zvtest::TempDir tmp("pngfail");
  ASSERT_TRUE(tmp.ok());
  const std::string sample = ZV_SOURCE_DIR "/samples/sunset.ans", old = "old picture";
  // A file system with room for the old picture and not much more.
  const std::string small = tmp.path() + "/small";
  std::filesystem::create_directory(small);
  const bool mounted = mount("tmpfs", small.c_str(), "tmpfs", 0, "size=8k") == 0;
  struct Unmount {
    std::string at;
    ~Unmount() {
      if (!at.empty()) umount2(at.c_str(), MNT_DETACH);
    }
  } unmount{mounted ? small : ""};
  struct Case {
    const char* name;
    std::string dir;  // the target's directory
    std::string target, prefix, message;
  };
  const std::string d = tmp.path() + "/d";
  std::vector<Case> cases = {
      {"file-size limit, existing file", d, "old.png", "prlimit --fsize=2048 ", "File too large"},
      {"file-size limit through a symlink", d, "link.png", "prlimit --fsize=2048 ",
       "File too large"},
      {"a device", d, "full", "", "not a regular file"},
  };
  if (mounted)
    cases.push_back({"full file system", small, "old.png", "", "No space left on device"});
  else
    std::printf("skipped (cannot mount a tmpfs here): the full file system\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::create_directory(c.dir);
    for (auto& e : std::filesystem::directory_iterator(c.dir)) std::filesystem::remove_all(e);
    std::ofstream(c.dir + "/old.png") << old;
    std::ofstream(c.dir + "/real.png") << old;
    std::filesystem::create_symlink("real.png", c.dir + "/link.png");
    // /dev/full's own numbers, on a node of the test's (the program once
    // removed what it could not write).
    ASSERT_EQ(mknod((c.dir + "/full").c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
    if (c.dir == small) {  // fill the rest
      std::ofstream fill(c.dir + "/fill", std::ios::binary);
      fill << std::string(64 << 10, 'x');
    }
    auto before = Listing(c.dir);
    zvtest::ShellResult r = zvtest::RunShell(c.prefix + zvtest::Quote(zevo) +
                                             " --png=" + zvtest::Quote(c.dir + "/" + c.target) +
                                             " " + zvtest::Quote(sample) + " 2>&1");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    struct stat st {};
    ASSERT_EQ(lstat((c.dir + "/full").c_str(), &st), 0) << "the device node was removed";
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_TRUE(std::filesystem::is_symlink(c.dir + "/link.png"));
    EXPECT_EQ(Listing(c.dir), before);
  }
}

}  // namespace
}  // namespace viewer
