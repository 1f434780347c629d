// Pictures per second: a screen file's picture to pixels, to a PNG file's
// bytes, and the whole way from the file's bytes to PNG, for an 80 x 25 file
// and the corpus's tallest; side by side with libansilove, which turns the
// same files into PNG pictures (its parse, render and encode in one call).
// After the runs the ratios of the whole-way rates are printed.
#include <ansilove.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "pc/pixels/png_file.h"
#include "pc/pixels/psf_font.h"
#include "tests/support/corpus.h"
#include "viewer/files.h"
#include "viewer/offscreen.h"
#include "viewer/png_out.h"

namespace {

// An 80 x 25 picture with a SAUCE record, and the tallest picture (1282 rows).
const char* const kFiles[] = {"ansi/ansilove__cl_-al05.ans", "ansi/icy__zv-tutorial.ans"};

struct Subject {
  std::string path;
  viewer::ScreenFile file;
  viewer::Picture picture;
  bool ok = false;
};

const Subject& Load(int which) {
  static std::map<int, Subject> subjects;
  Subject& s = subjects[which];
  if (s.path.empty()) {
    s.path = (zvtest::kCorpus / kFiles[which]).string();
    std::string error;
    s.ok = viewer::LoadScreenFile(s.path, s.file, error);
    if (s.ok) s.picture = viewer::DrawOffscreen(s.file.bytes, s.file.sauce);
  }
  return s;
}

const pc::pixels::Font* DefaultFont() {
  static pc::pixels::Font font;
  static bool ok = pc::pixels::LoadFont(pc::pixels::kDefaultFontPath, font, nullptr);
  return ok ? &font : nullptr;
}

bool Ready(benchmark::State& state, const Subject& s) {
  if (!s.ok)
    state.SkipWithError("corpus file absent");
  else if (!DefaultFont())
    state.SkipWithError("default font absent (console-data)");
  else
    return true;
  return false;
}

void Count(benchmark::State& state, const pc::pixels::RgbImage& img) {
  state.counters["pictures_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetLabel(std::to_string(img.width) + "x" + std::to_string(img.height));
}

void BM_Pixels(benchmark::State& state) {
  const Subject& s = Load(static_cast<int>(state.range(0)));
  if (!Ready(state, s)) return;
  pc::pixels::RgbImage img;
  for (auto _ : state) {
    viewer::PicturePixels(s.picture, *DefaultFont(), true, img);
    benchmark::DoNotOptimize(img.rgb.data());
  }
  Count(state, img);
}
BENCHMARK(BM_Pixels)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Png(benchmark::State& state) {
  const Subject& s = Load(static_cast<int>(state.range(0)));
  if (!Ready(state, s)) return;
  pc::pixels::RgbImage img;
  std::vector<uint8_t> png;
  for (auto _ : state) {
    viewer::PicturePixels(s.picture, *DefaultFont(), true, img);
    pc::pixels::EncodePng(img, png, nullptr);
    benchmark::DoNotOptimize(png.data());
  }
  Count(state, img);
}
BENCHMARK(BM_Png)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The file's bytes to PNG bytes: offscreen drawing, pixels, encoding.
void BM_FileToPng(benchmark::State& state) {
  const Subject& s = Load(static_cast<int>(state.range(0)));
  if (!Ready(state, s)) return;
  pc::pixels::RgbImage img;
  std::vector<uint8_t> png;
  for (auto _ : state) {
    viewer::Picture picture = viewer::DrawOffscreen(s.file.bytes, s.file.sauce);
    viewer::PicturePixels(picture, *DefaultFont(), true, img);
    pc::pixels::EncodePng(img, png, nullptr);
    benchmark::DoNotOptimize(png.data());
  }
  Count(state, img);
}
BENCHMARK(BM_FileToPng)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// libansilove: the file to PNG bytes in memory, 9-pixel cells (its "dos" mode).
void BM_Ansilove(benchmark::State& state) {
  const Subject& s = Load(static_cast<int>(state.range(0)));
  if (!Ready(state, s)) return;
  for (auto _ : state) {
    ansilove_ctx ctx{};
    ansilove_options options{};
    ansilove_init(&ctx, &options);
    options.bits = 9;
    options.dos = true;
    options.icecolors =
        s.file.sauce.status == viewer::SauceStatus::Found && s.file.sauce.record.ice();
    if (ansilove_loadfile(&ctx, s.path.c_str()) != 0 || ansilove_ansi(&ctx, &options) != 0) {
      state.SkipWithError("libansilove failed");
      ansilove_clean(&ctx);
      return;
    }
    benchmark::DoNotOptimize(ctx.png.buffer);
    ansilove_clean(&ctx);
  }
  state.counters["pictures_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Ansilove)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  zvbench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (int i = 0; i < 2; ++i) {
    std::string arg = "/" + std::to_string(i);
    double ours = reporter.ms["BM_FileToPng" + arg], theirs = reporter.ms["BM_Ansilove" + arg];
    if (ours > 0 && theirs > 0)
      std::printf("%s: file to PNG %.1f pictures/s, libansilove %.1f pictures/s: ratio %.2f\n",
                  kFiles[i], 1000 / ours, 1000 / theirs, theirs / ours);
  }
  benchmark::Shutdown();
  return 0;
}
