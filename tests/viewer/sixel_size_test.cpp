// The cost of a whole screen in the terminal's pixels: the screen each corpus
// file leaves, 720 x 400 in the VGA's 16 colours, as one Sixel image is at
// most 60 KB, and a terminal reads it back to the very pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "pc/hostkit/display.h"
#include "pc/pixels/picture_update.h"
#include "pc/pixels/pixel_renderer.h"
#include "pc/pixels/psf_font.h"
#include "pc/pixels/sixel.h"
#include "pc/sim_host.h"
#include "tests/pixels/graphics_decoders.h"
#include "tests/support/corpus.h"
#include "tests/support/start_console.h"

using namespace render;

namespace {

constexpr size_t kFullSixelLimit = 60 * 1024;

TEST(SixelSize, EveryCorpusScreenFitsIn60KbAndReadsBackExactly) {
  pc::pixels::Font font;
  if (!pc::pixels::LoadFont(pc::pixels::kDefaultFontPath, font, nullptr))
    GTEST_SKIP() << "the default font (console-data) is not installed";
  const auto files = zvtest::CorpusContents();
  ASSERT_FALSE(files.empty());
  size_t largest = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(zvtest::CorpusFiles()[i].filename().string());
    // A fresh simulated host and interpreter for each file, so no screen state carries over from
    // the previous corpus file.
    pc::SimHost host;
    zvtest::StartInterpreter();
    for (char c : files[i]) AnsiWriteChar(static_cast<uint8_t>(c));
    pc::hostkit::ScreenImage screen;
    pc::hostkit::CaptureScreen(screen);
    pc::pixels::RgbImage picture;
    pc::pixels::RenderPixels(screen, font, {}, true, true, picture);
    ASSERT_EQ(picture.width, 720);
    ASSERT_EQ(picture.height, 400);
    std::string sixel;
    // Encodes the whole 720 x 400 picture as one image; its byte count feeds both the limit check
    // and the largest size.
    ASSERT_TRUE(pc::pixels::EncodeSixel(picture, pc::pixels::WholeOf(picture), sixel));
    largest = std::max(largest, sixel.size());
    EXPECT_LE(sixel.size(), kFullSixelLimit);

    zvtest::SixelCanvas canvas;
    canvas.width = 720, canvas.height = 400;
    // Every pixel starts as {-1, -1, -1}, which no decoded colour can equal, so a pixel the Sixel
    // image leaves unpainted fails the comparison below.
    canvas.px.assign(720 * 400, {-1, -1, -1});
    zvtest::SixelImage info;
    std::string why;
    ASSERT_TRUE(zvtest::DecodeSixel(sixel, canvas, 0, 0, info, why)) << why;
    for (int y = 0; y < 400; ++y)
      for (int x = 0; x < 720; ++x) {
        const uint8_t* p = picture.At(x, y);
        // Sixel colours come in whole per cent steps, so each expected channel goes through
        // SixelPercent before it is compared with the decoded pixel.
        ASSERT_EQ(canvas.At(x, y), (std::array<int, 3>{pc::pixels::SixelPercent(p[0]),
                                                       pc::pixels::SixelPercent(p[1]),
                                                       pc::pixels::SixelPercent(p[2])}))
            << x << "," << y;
      }
  }
  // Reports the biggest encoding seen across the corpus as a test property, alongside the pass or
  // fail of the 60 KB limit.
  RecordProperty("largest_sixel_bytes", static_cast<int>(largest));
}

}  // namespace
