// Bytes the terminal's pixel picture sends, Sixel beside the kitty graphics
// protocol (PNG images), and both beside the text cells' frame renderer over
// the same frames:
//  - full pictures: the screen after each file of the corpus, 720 x 400 at
//    scale 1, each sent whole to a fresh terminal; the largest Sixel one is
//    held against the ~60 KB a 16-colour frame may take;
//  - the corpus played slowly (a frame every 16 bytes), a generated file of
//    200 coloured lines that scroll, and a generated ansimation (a sprite
//    drawn over a still picture with cursor moves, the way animated BBS
//    screens do it), played the same way: bytes per frame, and the frames a
//    second a 9,600 baud line carries at that size.
// Arguments: the workload, then the side (0 Sixel, 1 kitty, 2 text cells).
// The counters carry the byte figures (the same on every run); the times are
// the encoders' cost. After the runs: the byte ratios Sixel / kitty and
// pixels / text, and Sixel's time over kitty's from interleaved pairs. Before
// them, the job is checked: a corpus picture sent by either protocol and read
// back as a terminal reads it is the renderer's picture.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/scrolling_file.h"
#include "pc/hostkit/display.h"
#include "pc/pixels/kitty_graphics.h"
#include "pc/pixels/png_file.h"
#include "pc/pixels/psf_font.h"
#include "pc/pixels/sixel.h"
#include "pc/sim_host.h"
#include "pc/terminal/frame_renderer.h"
#include "pc/terminal/pixel_frames.h"
#include "render/ansi.h"
#include "tests/pixels/graphics_decoders.h"
#include "tests/support/corpus.h"
#include "tests/support/start_console.h"

using namespace render;

namespace {

using pc::hostkit::CaptureScreen;
using pc::hostkit::ScreenImage;
using pc::terminal::PixelFrames;
using pc::terminal::PixelProtocol;

constexpr size_t kBytesPerFrame = 16;
// A 9,600 baud line carries 960 bytes a second (ten bits a byte).
constexpr double kBytesPerSecondAt9600 = 960;
// What a full 720 x 400 16-colour Sixel frame may take.
constexpr size_t kFullSixelLimit = 60 * 1024;

enum Workload : int64_t { kFull, kCorpus, kScrolling, kAnimation, kWorkloads };
constexpr const char* kWorkloadNames[] = {"full pictures (corpus)", "corpus played slowly",
                                          "scrolling file", "ansimation"};
enum Side : int64_t { kSixel, kKitty, kText, kSides };
constexpr const char* kSideNames[] = {"Sixel", "kitty", "text"};

const std::vector<std::string>& Corpus() {
  static const std::vector<std::string> files = zvtest::CorpusContents();
  return files;
}

const pc::pixels::Font* DefaultFont() {
  static pc::pixels::Font font;
  static bool ok = pc::pixels::LoadFont(pc::pixels::kDefaultFontPath, font, nullptr);
  return ok ? &font : nullptr;
}

using zvbench::ScrollingFile;

// A still picture of shaded blocks, then a 6 x 3 sprite that walks across it
// and back 4 times, each step drawn over the last with cursor moves and the
// place it left restored.
std::string Ansimation() {
  std::string f = "\x1b[0m\x1b[2J";
  for (int row = 1; row <= 24; ++row) {
    char pos[16];
    std::snprintf(pos, sizeof pos, "\x1b[%d;1H", row);
    f += pos;
    f += "\x1b[0;3" + std::to_string(1 + row % 7) + ";4" + std::to_string(row % 4) + "m";
    f.append(80, static_cast<char>(0xB0 + row % 3));
  }
  auto at = [](int row, int col) {
    char pos[16];
    std::snprintf(pos, sizeof pos, "\x1b[%d;%dH", row, col);
    return std::string(pos);
  };
  for (int step = 0; step < 4 * 2 * 70; ++step) {
    const int leg = step / 70, k = step % 70;
    const int col = 2 + (leg % 2 ? 69 - k : k), row = 4 + 4 * (leg % 4);
    for (int y = 0; y < 3; ++y) {
      // The column the sprite leaves gets its background back.
      const int left = leg % 2 ? col + 6 : col - 1;
      f += at(row + y, left) + "\x1b[0;3" + std::to_string(1 + (row + y) % 7) + ";4" +
           std::to_string((row + y) % 4) + "m" + static_cast<char>(0xB0 + (row + y) % 3);
      f += at(row + y, col) + "\x1b[1;33;41m" + std::string(6, static_cast<char>(0xDB - y));
    }
  }
  return f;
}

// The bytes one workload sends on one side.
struct Sent {
  size_t bytes = 0, frames = 0, largest = 0, text_bytes = 0;
};

// A side's renderer: pixel frames on a terminal of 80 x 25 cells of 10 x 20
// (room for 800 x 480: scale 1), or the text cells on 80 x 25.
struct Renderer {
  explicit Renderer(Side s) : side(s) {
    if (side == kText) {
      text.SetTerminalSize(80, 25);
      return;
    }
    pixels = PixelFrames(*DefaultFont(),
                         {.protocol = side == kKitty ? PixelProtocol::Kitty : PixelProtocol::Sixel,
                          .scale = 1,
                          .png = pc::pixels::EncodePng});
    pixels.SetTerminalSize(80, 25, 10, 20);
  }
  bool Render(const ScreenImage& img, std::string& out) {
    return side == kText ? text.Render(img, true, out) : pixels.Render(img, true, true, out);
  }
  Side side;
  PixelFrames pixels;
  pc::terminal::FrameRenderer text;
};

void Count(Sent& sent, bool drawn, const std::string& out) {
  if (drawn) ++sent.frames;
  sent.bytes += out.size();
  sent.largest = std::max(sent.largest, out.size());
}

// Plays a file on a fresh console; every kBytesPerFrame bytes (and at the
// end) a frame.
void PlaySlowly(const std::string& file, Side side, Sent& sent) {
  pc::SimHost host;
  zvtest::StartInterpreter();
  Renderer r(side);
  ScreenImage img;
  std::string out;
  for (size_t i = 0; i < file.size(); ++i) {
    AnsiWriteChar(static_cast<uint8_t>(file[i]));
    if ((i + 1) % kBytesPerFrame == 0 || i + 1 == file.size()) {
      CaptureScreen(img);
      out.clear();
      Count(sent, r.Render(img, out), out);
    }
  }
}

const std::vector<ScreenImage>& FullScreens() {
  static const std::vector<ScreenImage> screens = [] {
    std::vector<ScreenImage> all;
    for (const std::string& f : Corpus()) {
      pc::SimHost host;
      zvtest::StartInterpreter();
      for (char c : f) AnsiWriteChar(static_cast<uint8_t>(c));
      all.emplace_back();
      CaptureScreen(all.back());
    }
    return all;
  }();
  return screens;
}

Sent Run(Workload w, Side side) {
  Sent sent;
  std::string out;
  switch (w) {
    case kFull:
      for (const ScreenImage& img : FullScreens()) {
        Renderer r(side);
        out.clear();
        Count(sent, r.Render(img, out), out);
      }
      break;
    case kCorpus:
      for (const std::string& f : Corpus()) PlaySlowly(f, side, sent);
      break;
    case kScrolling: {
      static const std::string file = ScrollingFile();
      PlaySlowly(file, side, sent);
      break;
    }
    default: {
      static const std::string file = Ansimation();
      PlaySlowly(file, side, sent);
      break;
    }
  }
  return sent;
}

std::map<std::pair<int64_t, int64_t>, Sent>& Figures() {
  static std::map<std::pair<int64_t, int64_t>, Sent> figures;
  return figures;
}

double PerFrame(const Sent& s) {
  return static_cast<double>(s.bytes) / static_cast<double>(std::max<size_t>(s.frames, 1));
}

void BM_Frames(benchmark::State& state) {
  const auto w = static_cast<Workload>(state.range(0));
  const auto side = static_cast<Side>(state.range(1));
  Sent s;
  for (auto _ : state) s = Run(w, side);
  Figures()[{w, side}] = s;
  state.counters["frames"] = static_cast<double>(s.frames);
  state.counters["bytes_per_frame"] = PerFrame(s);
  state.counters["largest"] = static_cast<double>(s.largest);
  state.counters["fps_at_9600"] = kBytesPerSecondAt9600 / PerFrame(s);
}
BENCHMARK(BM_Frames)
    ->ArgsProduct({{kFull, kCorpus, kScrolling, kAnimation}, {kSixel, kKitty, kText}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Both protocols carry the renderer's picture of a corpus file, read back as
// a terminal reads them (Sixel to its percentage steps).
bool SameJob() {
  const ScreenImage& img = FullScreens().front();
  pc::pixels::RgbImage want;
  pc::pixels::RenderPixels(img, *DefaultFont(), {}, true, true, want);
  std::string sixel, kitty, why;
  if (!pc::pixels::EncodeSixel(want, pc::pixels::WholeOf(want), sixel) ||
      !pc::pixels::KittyPlace(want, 1, pc::pixels::KittyFormat::Png, kitty, pc::pixels::EncodePng))
    return false;
  zvtest::SixelCanvas canvas;
  canvas.width = want.width, canvas.height = want.height;
  canvas.px.assign(static_cast<size_t>(want.width) * static_cast<size_t>(want.height),
                   {-1, -1, -1});
  zvtest::SixelImage info;
  zvtest::KittyState st;
  if (!zvtest::DecodeSixel(sixel, canvas, 0, 0, info, why) || !zvtest::ParseKitty(kitty, st, why) ||
      st.images[1].rgb != want.rgb) {
    std::printf("job check: %s\n", why.c_str());
    return false;
  }
  for (int y = 0; y < want.height; ++y)
    for (int x = 0; x < want.width; ++x) {
      const uint8_t* p = want.At(x, y);
      if (canvas.At(x, y) != std::array<int, 3>{pc::pixels::SixelPercent(p[0]),
                                                pc::pixels::SixelPercent(p[1]),
                                                pc::pixels::SixelPercent(p[2])})
        return false;
    }
  return true;
}

void PrintFigures(zvbench::RatioReporter& reporter) {
  std::printf("\nbytes per frame (largest frame), frames a second at 9,600 baud:\n");
  for (int64_t w = 0; w < kWorkloads; ++w) {
    std::printf("%s:\n", kWorkloadNames[w]);
    for (int64_t side = 0; side < kSides; ++side) {
      const Sent& s = Figures()[{w, side}];
      std::printf("  %-6s %10.0f (%zu) over %zu frames, %.2f frames/s\n", kSideNames[side],
                  PerFrame(s), s.largest, s.frames, kBytesPerSecondAt9600 / PerFrame(s));
    }
    const Sent &sixel = Figures()[{w, kSixel}], &kitty = Figures()[{w, kKitty}],
               &text = Figures()[{w, kText}];
    std::printf("  bytes: Sixel / kitty %.2f, Sixel / text %.2f, kitty / text %.2f\n",
                static_cast<double>(sixel.bytes) / static_cast<double>(kitty.bytes),
                static_cast<double>(sixel.bytes) / static_cast<double>(text.bytes),
                static_cast<double>(kitty.bytes) / static_cast<double>(text.bytes));
    const std::string name = "BM_Frames/" + std::to_string(w) + "/";
    const std::string what = std::string(kWorkloadNames[w]) + ": Sixel's CPU time / kitty's";
    zvbench::PrintSpread(what.c_str(),
                         zvbench::RatioSpread(reporter.cpu_ms_runs[name + "0/iterations:1"],
                                              reporter.cpu_ms_runs[name + "1/iterations:1"]));
  }
  const size_t full = Figures()[{kFull, kSixel}].largest;
  std::printf("largest full 720 x 400 Sixel frame: %zu bytes (%s %zu)\n", full,
              full <= kFullSixelLimit ? "within" : "OVER", kFullSixelLimit);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args = zvbench::InterleavedArgs(argc, argv, 3);
  int count = static_cast<int>(args.size()) - 1;
  benchmark::Initialize(&count, args.data());
  if (Corpus().empty() || !DefaultFont()) {
    std::printf("corpus folder or default font (console-data) absent: no figures\n");
    return 1;
  }
  if (!SameJob()) {
    std::printf("the protocols carry different pictures: no figures\n");
    return 1;
  }
  zvbench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintFigures(reporter);
  benchmark::Shutdown();
  return 0;
}
