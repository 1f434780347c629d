// Bytes the terminal's pixel picture sends (--pixels=sixel and kitty), side
// by side with the text cells' frame renderer over the same frames, over the
// screen files of the shared corpus:
//  - a full picture (the screen after a file, 720 x 400 at scale 1): bytes
//    per picture, the largest, and the ratio to the text frame;
//  - each file played slowly (a frame every 16 bytes): bytes per frame, and
//    the frames a second a 9,600 baud line carries at that size;
//  - a generated file of 200 coloured lines that scroll, played the same way.
// Argument: 0 Sixel, 1 kitty (PNG). The counters carry the byte figures; the
// times are the encoders' cost.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "pc/hostkit/display.h"
#include "pc/pixels/png_file.h"
#include "pc/pixels/psf_font.h"
#include "pc/sim_host.h"
#include "pc/terminal/frame_renderer.h"
#include "pc/terminal/pixel_frames.h"
#include "render/ansi.h"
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

const std::vector<std::string>& Corpus() {
  static const std::vector<std::string> files = zvtest::CorpusContents();
  return files;
}

const pc::pixels::Font* DefaultFont() {
  static pc::pixels::Font font;
  static bool ok = pc::pixels::LoadFont(pc::pixels::kDefaultFontPath, font, nullptr);
  return ok ? &font : nullptr;
}

PixelFrames Frames(int64_t arg) {
  PixelFrames f(*DefaultFont(), {.protocol = arg == 1 ? PixelProtocol::Kitty : PixelProtocol::Sixel,
                                 .scale = 1,
                                 .png = pc::pixels::EncodePng});
  // Cells of 10 x 20 on a terminal of 80 x 25 cells: room for 800 x 480.
  f.SetTerminalSize(80, 25, 10, 20);
  return f;
}

std::string ScrollingFile() {
  std::string f;
  for (int i = 0; i < 200; ++i) {
    char head[32];
    std::snprintf(head, sizeof head, "\x1b[%d;3%dmLine %03d ", i % 2, 1 + i % 7, i);
    std::string line = head;
    while (line.size() < 58) line += "scrolling text ";
    line.resize(58);
    f += line + "\r\n";
  }
  return f;
}

struct Sent {
  size_t pixels = 0, text = 0, frames = 0;
};

// Plays a file on a fresh console; every kBytesPerFrame bytes (and at the
// end) a frame goes to both renderers.
void PlaySlowly(const std::string& file, int64_t arg, Sent& sent) {
  pc::SimHost host;
  zvtest::StartInterpreter();
  PixelFrames frames = Frames(arg);
  pc::terminal::FrameRenderer text;
  text.SetTerminalSize(80, 25);
  ScreenImage img;
  std::string out;
  for (size_t i = 0; i < file.size(); ++i) {
    AnsiWriteChar(static_cast<uint8_t>(file[i]));
    if ((i + 1) % kBytesPerFrame == 0 || i + 1 == file.size()) {
      CaptureScreen(img);
      out.clear();
      if (frames.Render(img, true, true, out)) ++sent.frames;
      sent.pixels += out.size();
      out.clear();
      text.Render(img, true, out);
      sent.text += out.size();
    }
  }
}

void Report(benchmark::State& state, const Sent& s) {
  const double per_frame =
      static_cast<double>(s.pixels) / static_cast<double>(std::max<size_t>(s.frames, 1));
  state.counters["bytes_per_frame"] = per_frame;
  state.counters["ratio_to_text"] = static_cast<double>(s.pixels) / static_cast<double>(s.text);
  state.counters["fps_at_9600"] = kBytesPerSecondAt9600 / per_frame;
}

void BM_FullPictures(benchmark::State& state) {
  if (Corpus().empty()) return state.SkipWithError("corpus folder absent: ../shared/corpus");
  if (!DefaultFont()) return state.SkipWithError("default font absent (console-data)");
  std::vector<ScreenImage> pictures;
  for (const std::string& f : Corpus()) {
    pc::SimHost host;
    zvtest::StartInterpreter();
    for (char c : f) AnsiWriteChar(static_cast<uint8_t>(c));
    pictures.emplace_back();
    CaptureScreen(pictures.back());
  }
  size_t sent = 0, text_sent = 0, largest = 0;
  std::string out;
  for (auto _ : state) {
    sent = text_sent = largest = 0;
    for (const ScreenImage& img : pictures) {
      PixelFrames frames = Frames(state.range(0));
      out.clear();
      frames.Render(img, true, true, out);
      sent += out.size();
      largest = std::max(largest, out.size());
      pc::terminal::FrameRenderer text;
      text.SetTerminalSize(80, 25);
      out.clear();
      text.Render(img, true, out);
      text_sent += out.size();
    }
  }
  state.counters["pictures"] = static_cast<double>(pictures.size());
  state.counters["bytes_per_picture"] =
      static_cast<double>(sent) / static_cast<double>(pictures.size());
  state.counters["largest"] = static_cast<double>(largest);
  state.counters["ratio_to_text"] = static_cast<double>(sent) / static_cast<double>(text_sent);
}
BENCHMARK(BM_FullPictures)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_CorpusPlayedSlowly(benchmark::State& state) {
  if (Corpus().empty()) return state.SkipWithError("corpus folder absent: ../shared/corpus");
  if (!DefaultFont()) return state.SkipWithError("default font absent (console-data)");
  Sent s;
  for (auto _ : state) {
    s = {};
    for (const std::string& f : Corpus()) PlaySlowly(f, state.range(0), s);
  }
  Report(state, s);
}
BENCHMARK(BM_CorpusPlayedSlowly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ScrollingFile(benchmark::State& state) {
  if (!DefaultFont()) return state.SkipWithError("default font absent (console-data)");
  const std::string file = ScrollingFile();
  Sent s;
  for (auto _ : state) {
    s = {};
    PlaySlowly(file, state.range(0), s);
  }
  Report(state, s);
}
BENCHMARK(BM_ScrollingFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
