// Pictures per second: a screen file's picture to pixels, to a PNG file's
// bytes, and the whole way from the file's bytes to PNG, for an 80 x 25 file
// and the corpus's tallest; side by side with libansilove, which turns the
// same files into PNG pictures (its parse, render and encode in one call).
// libansilove's settings are printed with the figures: 9-pixel cells
// (bits = 9) and nothing else, so both sides make a 720-pixel-wide picture of
// the same rows; before any timing both pictures are decoded and compared
// (size, and how many pixels differ: the two fonts' shapes differ slightly),
// and a peer making a picture of another size stops the benchmark. The runs
// of both sides interleave over 7 repetitions; the ratios are printed as the
// median of the pairs with their range, then the PNG sizes of both over the
// corpus's ANSI files.
//
// The PNGs' own compressor is measured beside zlib's by deflate_bench.
#include <ansilove.h>
#include <benchmark/benchmark.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/ratio_reporter.h"
#include "pc/pixels/png_file.h"
#include "pc/pixels/psf_font.h"
#include "tests/support/corpus.h"
#include "viewer/batch_png.h"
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

void Count(benchmark::State& state, const pc::pixels::IndexedImage& img) {
  state.counters["pictures_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetLabel(std::to_string(img.width) + "x" + std::to_string(img.height));
}

void BM_Pixels(benchmark::State& state) {
  const Subject& s = Load(static_cast<int>(state.range(0)));
  if (!Ready(state, s)) return;
  pc::pixels::IndexedImage img;
  for (auto _ : state) {
    viewer::PictureIndexed(s.picture, *DefaultFont(), true, img);
    benchmark::DoNotOptimize(img.pixels.data());
  }
  Count(state, img);
}
BENCHMARK(BM_Pixels)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Png(benchmark::State& state) {
  const Subject& s = Load(static_cast<int>(state.range(0)));
  if (!Ready(state, s)) return;
  pc::pixels::IndexedImage img;
  std::vector<uint8_t> png;
  for (auto _ : state) {
    viewer::PictureIndexed(s.picture, *DefaultFont(), true, img);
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
  pc::pixels::IndexedImage img;
  std::vector<uint8_t> png;
  for (auto _ : state) {
    viewer::Picture picture = viewer::DrawOffscreen(s.file.bytes, s.file.sauce);
    viewer::PictureIndexed(picture, *DefaultFont(), true, img);
    pc::pixels::EncodePng(img, png, nullptr);
    benchmark::DoNotOptimize(png.data());
  }
  Count(state, img);
}
BENCHMARK(BM_FileToPng)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// libansilove's settings, the same for every run and the check.
ansilove_options PeerOptions(const viewer::ScreenFile& file) {
  ansilove_options options{};
  options.bits = 9;     // 9-pixel cells, as ours
  options.dos = false;  // no DOS aspect stretch (a resample to 1.35x the height)
  options.icecolors = file.sauce.status == formats::SauceStatus::Found && file.sauce.record.ice();
  return options;
}
const char kPeerSettings[] =
    "libansilove ansilove_ansi: bits=9 (9-pixel cells), dos=false (no aspect stretch), "
    "icecolors from SAUCE, columns=80 (default), its own 8x16 font and PNG encoder";

// libansilove's reader of a file, by its name's extension as zevo's
// readers take it (ANSI for the rest).
using PeerReaderFn = int (*)(ansilove_ctx*, ansilove_options*);
std::string LowerExtension(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}
PeerReaderFn PeerReader(const std::string& path) {
  static const std::map<std::string, PeerReaderFn> kReaders = {
      {".adf", ansilove_artworx}, {".bin", ansilove_binary}, {".idf", ansilove_icedraw},
      {".pcb", ansilove_pcboard}, {".tnd", ansilove_tundra}, {".xb", ansilove_xbin}};
  const auto it = kReaders.find(LowerExtension(path));
  return it == kReaders.end() ? ansilove_ansi : it->second;
}

// The file as libansilove's PNG bytes; empty on failure.
std::vector<uint8_t> PeerPng(const std::string& path, const viewer::ScreenFile& file) {
  ansilove_ctx ctx{};
  ansilove_options options{};
  ansilove_init(&ctx, &options);
  options = PeerOptions(file);
  std::vector<uint8_t> out;
  if (ansilove_loadfile(&ctx, path.c_str()) == 0 && PeerReader(path)(&ctx, &options) == 0)
    out.assign(ctx.png.buffer, ctx.png.buffer + ctx.png.length);
  ansilove_clean(&ctx);
  return out;
}

// The sets of files: the ANSI folder of the tests' licensed corpus (0), of
// the real corpus beside the worktree (1; ZV_REAL_CORPUS names another), and
// the real corpus's picture formats (2: XBin, BIN, ArtWorx, iCE Draw,
// TundraDraw, PCBoard, each to its reader on both sides).
std::string CorpusDir(int which) {
  if (which == 0) return (zvtest::kCorpus / "ansi").string();
  const char* real = std::getenv("ZV_REAL_CORPUS");
  const std::string root = real ? real : ZV_SOURCE_DIR "/../shared/corpus";
  return root + (which == 1 ? "/ansi" : "/formats");
}
const char* CorpusName(int which) {
  return which == 0   ? "tests/data/corpus/ansi"
         : which == 1 ? "the real corpus's ansi"
                      : "the real corpus's formats";
}
// The set's files, sorted.
std::vector<std::string> SetFiles(int which) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(CorpusDir(which), ec);
       !ec && it != std::filesystem::end(it); it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    const std::string ext = LowerExtension(it->path().string());
    const bool wanted =
        which == 2 ? PeerReader(it->path().string()) != ansilove_ansi : it.depth() == 0;
    if (wanted) out.push_back(it->path().string());
  }
  std::sort(out.begin(), out.end());
  if (which != 2) return out;
  // The same name comes in several formats: each file copied under a name of
  // its own, so that every picture is written.
  static const std::string copies =
      (std::filesystem::temp_directory_path() / "zv-formats-set").string();
  std::filesystem::remove_all(copies, ec);
  std::filesystem::create_directories(copies, ec);
  for (size_t i = 0; i < out.size(); ++i) {
    const std::string copy =
        copies + "/" + std::to_string(i) + "_" + std::filesystem::path(out[i]).filename().string();
    std::filesystem::copy_file(out[i], copy, ec);
    out[i] = copy;
  }
  return out;
}

std::vector<std::pair<std::string, viewer::ScreenFile>> AnsiFiles(int which = 0);

// libansilove: the file to PNG bytes in memory.
void BM_Ansilove(benchmark::State& state) {
  const Subject& s = Load(static_cast<int>(state.range(0)));
  if (!Ready(state, s)) return;
  for (auto _ : state) {
    ansilove_ctx ctx{};
    ansilove_options options{};
    ansilove_init(&ctx, &options);
    options = PeerOptions(s.file);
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

// Every ANSI file of a corpus (state.range(0)) into a directory, as zevo
// --png=DIR/ does it, on state.range(1) worker threads (0: one per core);
// wall time, as the threads share it.
void BM_BatchPng(benchmark::State& state) {
  const std::string dir = (std::filesystem::temp_directory_path() / "zv-batch-bench").string();
  const std::vector<std::string> src = SetFiles(static_cast<int>(state.range(0)));
  if (src.empty()) {
    state.SkipWithError(("no files at " + CorpusDir(static_cast<int>(state.range(0)))).c_str());
    return;
  }
  const auto jobs = static_cast<unsigned>(state.range(1));
  size_t files = 0;
  for (auto _ : state) {
    std::string errors;
    if (viewer::RunBatchPng(src, dir, {}, -1, {.jobs = jobs}, -1, errors) != 0) {
      state.SkipWithError(errors.c_str());
      break;
    }
    files = std::distance(std::filesystem::directory_iterator(dir), {});
  }
  std::filesystem::remove_all(dir);
  state.counters["files_per_second"] = benchmark::Counter(
      static_cast<double>(files * state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BatchPng)
    ->Args({0, 1})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({1, 0})
    ->Args({2, 1})
    ->Args({2, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// libansilove over the same files, one after another (it has no threads).
void BM_AnsiloveCorpus(benchmark::State& state) {
  static std::map<int64_t, std::vector<std::pair<std::string, viewer::ScreenFile>>> sets;
  const int64_t which = state.range(0);
  if (!sets.count(which)) sets[which] = AnsiFiles(static_cast<int>(which));
  const auto& files = sets[which];
  if (files.empty()) {
    state.SkipWithError("no corpus files");
    return;
  }
  for (auto _ : state)
    for (const auto& [path, file] : files) benchmark::DoNotOptimize(PeerPng(path, file).size());
  state.counters["files_per_second"] = benchmark::Counter(
      static_cast<double>(files.size() * state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AnsiloveCorpus)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

struct Rgb {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};
bool DecodePng(const std::vector<uint8_t>& bytes, Rgb& out) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) return false;
  png.format = PNG_FORMAT_RGB;
  out.width = static_cast<int>(png.width), out.height = static_cast<int>(png.height);
  out.rgb.resize(PNG_IMAGE_SIZE(png));
  return png_image_finish_read(&png, nullptr, out.rgb.data(), 0, nullptr) != 0;
}

// Both sides' pictures of each timed file, decoded: the same size, or the
// peer does another job and the figures mean nothing.
bool SameJob() {
  std::printf("peer: %s\n", kPeerSettings);
  bool ok = true;
  for (int i = 0; i < 2; ++i) {
    const Subject& s = Load(i);
    if (!s.ok || !DefaultFont()) continue;
    pc::pixels::IndexedImage img;
    viewer::PictureIndexed(s.picture, *DefaultFont(), true, img);
    std::vector<uint8_t> ours;
    pc::pixels::EncodePng(img, ours, nullptr);
    Rgb a, b;
    if (!DecodePng(ours, a) || !DecodePng(PeerPng(s.path, s.file), b)) {
      std::printf("%s: a picture does not decode\n", kFiles[i]);
      ok = false;
      continue;
    }
    size_t differ = 0;
    if (a.width == b.width && a.height == b.height)
      for (size_t p = 0; p < a.rgb.size(); p += 3)
        differ += std::memcmp(&a.rgb[p], &b.rgb[p], 3) != 0;
    std::printf("%s: ours %dx%d, libansilove %dx%d; %.2f%% of pixels differ\n", kFiles[i], a.width,
                a.height, b.width, b.height,
                a.rgb.empty()
                    ? 0.0
                    : 300.0 * static_cast<double>(differ) / static_cast<double>(a.rgb.size()));
    if (a.width != b.width || a.height != b.height) ok = false;
  }
  return ok;
}

// The corpus's ANSI files, each with its SAUCE record read.
std::vector<std::pair<std::string, viewer::ScreenFile>> AnsiFiles(int which) {
  std::vector<std::pair<std::string, viewer::ScreenFile>> out;
  std::error_code ec;
  for (const std::string& path : SetFiles(which)) {
    viewer::ScreenFile file;
    std::string error;
    if (viewer::LoadScreenFile(path, file, error)) out.emplace_back(path, std::move(file));
  }
  std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.first < b.first; });
  return out;
}

// PNG bytes of both sides over a corpus's ANSI files.
void PrintSizes(int which) {
  const pc::pixels::Font* font = DefaultFont();
  if (!font) return;
  size_t ours = 0, theirs = 0, files = 0;
  std::vector<double> ratios;
  const std::string dir = (std::filesystem::temp_directory_path() / "zv-size-bench").string();
  for (const auto& [path, file] : AnsiFiles(which)) {
    // Our picture as --png writes it (each format to its reader).
    std::vector<std::string> notes;
    std::string failure;
    std::filesystem::create_directories(dir);
    const std::string target = dir + "/picture.png";
    if (!viewer::WriteFilePng(path, target, *font, {}, -1, notes, failure)) continue;
    std::ifstream in(target, std::ios::binary);
    const std::vector<uint8_t> png{std::istreambuf_iterator<char>(in), {}};
    std::vector<uint8_t> peer = PeerPng(path, file);
    if (png.empty() || peer.empty()) continue;
    ours += png.size(), theirs += peer.size(), ++files;
    ratios.push_back(static_cast<double>(png.size()) / static_cast<double>(peer.size()));
  }
  std::filesystem::remove_all(dir);
  if (files == 0) return;
  std::sort(ratios.begin(), ratios.end());
  std::printf(
      "PNG bytes over %zu files of %s: ours %zu, libansilove %zu: ratio %.2f "
      "(per file: median %.2f, range %.2f-%.2f)\n",
      files, CorpusName(which), ours, theirs,
      static_cast<double>(ours) / static_cast<double>(theirs), ratios[ratios.size() / 2],
      ratios.front(), ratios.back());
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args = zvbench::InterleavedArgs(argc, argv, 7);
  int count = static_cast<int>(args.size()) - 1;
  benchmark::Initialize(&count, args.data());
  if (!SameJob()) {
    std::printf("the peer makes another picture: no figures\n");
    return 1;
  }
  zvbench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (int i = 0; i < 2; ++i) {
    std::string arg = "/" + std::to_string(i);
    // CPU time: on a shared machine the wall clock counts the neighbours too.
    const auto& ours = reporter.cpu_ms_runs["BM_FileToPng" + arg];
    const auto& theirs = reporter.cpu_ms_runs["BM_Ansilove" + arg];
    std::string what = std::string(kFiles[i]) + ": libansilove's CPU time / ours (file to PNG)";
    zvbench::PrintSpread(what.c_str(), zvbench::RatioSpread(theirs, ours));
  }
  // Wall time: the batch's threads share it.
  for (int which = 0; which < 3; ++which) {
    const std::string set = std::to_string(which);
    const auto& one = reporter.ms_runs["BM_BatchPng/" + set + "/1/real_time"];
    const auto& all = reporter.ms_runs["BM_BatchPng/" + set + "/0/real_time"];
    const auto& peer = reporter.ms_runs["BM_AnsiloveCorpus/" + set + "/real_time"];
    if (one.empty() || peer.empty()) continue;
    const std::string name = CorpusName(which);
    zvbench::PrintSpread((name + ": libansilove's time / ours on 1 thread (files/s ratio)").c_str(),
                         zvbench::RatioSpread(peer, one));
    zvbench::PrintSpread(
        (name + ": libansilove's time / ours on every core (files/s ratio)").c_str(),
        zvbench::RatioSpread(peer, all));
    zvbench::PrintSpread((name + ": ours on 1 thread / on every core").c_str(),
                         zvbench::RatioSpread(one, all));
  }
  std::printf("cores: %u\n", std::thread::hardware_concurrency());
  for (int which = 0; which < 3; ++which) PrintSizes(which);
  benchmark::Shutdown();
  return 0;
}
