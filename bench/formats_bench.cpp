// Files per second over the licensed art-format corpus (XBin, BIN, ADF, IDF,
// TundraDraw, PCBoard, other BBS colour codes, wide and 24-bit ANSI, SAUCE
// hints): every file through zevo's --print (256 colours) and through --png
// (a PNG file written for each), side by side with libansilove (the library
// of the ansilove program), which writes a PNG file of each with the reader
// its extension names, as the ansilove program chooses. libansilove's
// settings are printed with the figures. Before any timing each file is
// drawn by both sides: a file either side cannot draw is left out of every
// run, and the pictures' sizes are listed (the formats' widths must agree;
// heights differ where a side drops trailing blank rows or reads SAUCE's
// aspect). Runs interleave over 7 repetitions; the ratios are the medians of
// the pairs' CPU times with their range.
//
// The corpus is ../shared/corpus/formats beside the sources, or the folder
// named by ZV_FORMATS_CORPUS.
#include <ansilove.h>
#include <benchmark/benchmark.h>
#include <png.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "pc/pixels/psf_font.h"
#include "viewer/command_line.h"
#include "viewer/files.h"
#include "viewer/png_out.h"

namespace {

namespace fs = std::filesystem;

fs::path CorpusDir() {
  if (const char* dir = std::getenv("ZV_FORMATS_CORPUS")) return dir;
  return fs::path(ZV_SOURCE_DIR) / "../shared/corpus/formats";
}

fs::path OutDir() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / "zv-formats-bench";
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

const char kPeerSettings[] =
    "libansilove 0.4: the reader of the file's extension (.bin .adf .idf .tnd .xb .pcb, else "
    "ANSI), bits=9 (9-pixel cells), icecolors and columns from SAUCE, dos=false, its own fonts "
    "and PNG encoder, ansilove_savefile to a file";

// libansilove: the file as a PNG file at target; its picture size in w, h.
bool PeerPng(const std::string& path, const std::string& target, int* w = nullptr,
             int* h = nullptr) {
  std::string error;
  formats::SauceInfo sauce;
  viewer::ReadSauceFile(path, sauce, error);
  ansilove_ctx ctx{};
  ansilove_options options{};
  if (ansilove_init(&ctx, &options) != 0) return false;
  options.bits = 9;
  options.dos = false;
  const bool found = sauce.status == formats::SauceStatus::Found;
  options.icecolors = found && sauce.record.ice();
  const std::string ext = Lower(fs::path(path).extension().string());
  if (found && sauce.record.data_type == 5)
    options.columns = static_cast<int16_t>(sauce.record.file_type * 2);
  if (found && sauce.record.data_type == 1 && sauce.record.tinfo[0] > 0)
    options.columns = static_cast<int16_t>(sauce.record.tinfo[0]);
  int (*reader)(ansilove_ctx*, ansilove_options*) = ansilove_ansi;
  if (ext == ".bin") reader = ansilove_binary;
  if (ext == ".adf") reader = ansilove_artworx;
  if (ext == ".idf") reader = ansilove_icedraw;
  if (ext == ".tnd") reader = ansilove_tundra;
  if (ext == ".xb") reader = ansilove_xbin;
  if (ext == ".pcb") reader = ansilove_pcboard;
  const bool ok = ansilove_loadfile(&ctx, path.c_str()) == 0 && reader(&ctx, &options) == 0 &&
                  ansilove_savefile(&ctx, target.c_str()) == 0;
  ansilove_clean(&ctx);
  if (ok && w && h) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&png, target.c_str()))
      *w = static_cast<int>(png.width), *h = static_cast<int>(png.height);
    png_image_free(&png);
  }
  return ok;
}

const pc::pixels::Font& DefaultFont() {
  static pc::pixels::Font font;
  static const bool loaded = pc::pixels::LoadFont("", font, nullptr);
  (void)loaded;
  return font;
}

// Ours: the file as --png writes it; its picture size in w, h.
bool OurPng(const std::string& path, const std::string& target, int* w = nullptr,
            int* h = nullptr) {
  std::vector<std::string> notes;
  std::string failure;
  const bool ok = viewer::WriteFilePng(path, target, DefaultFont(), {}, -1, notes, failure);
  if (ok && w && h) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&png, target.c_str()))
      *w = static_cast<int>(png.width), *h = static_cast<int>(png.height);
    png_image_free(&png);
  }
  return ok;
}

// The corpus's files both sides draw, in name order; the sizes listed.
const std::vector<std::string>& Files() {
  static const std::vector<std::string> files = [] {
    std::vector<std::string> all, kept;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(CorpusDir(), ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      const fs::path& p = it->path();
      if (!it->is_regular_file() || p.parent_path().filename() == "licenses" ||
          p.parent_path() == CorpusDir())
        continue;
      all.push_back(p.string());
    }
    std::sort(all.begin(), all.end());
    std::printf("%-48s %11s %11s\n", "file", "ours", "libansilove");
    for (const std::string& f : all) {
      int ow = 0, oh = 0, pw = 0, ph = 0;
      const bool ours = OurPng(f, (OutDir() / "ours.png").string(), &ow, &oh);
      const bool theirs = PeerPng(f, (OutDir() / "peer.png").string(), &pw, &ph);
      std::printf("%-48s %5dx%-5d %5dx%-5d%s\n", fs::relative(f, CorpusDir()).c_str(), ow, oh, pw,
                  ph, ours && theirs ? "" : "  left out");
      if (ours && theirs) kept.push_back(f);
    }
    std::printf("%zu of %zu files drawn by both\n\n", kept.size(), all.size());
    return kept;
  }();
  return files;
}

void Count(benchmark::State& state) {
  state.counters["files_per_second"] = benchmark::Counter(
      static_cast<double>(Files().size() * state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Print(benchmark::State& state) {
  for (auto _ : state) {
    std::string out, errors;
    viewer::RunPrint(Files(), pc::terminal::ColorDepth::Palette256, -1, out, errors);
    benchmark::DoNotOptimize(out.data());
  }
  Count(state);
}
BENCHMARK(BM_Print)->Unit(benchmark::kMillisecond);

void BM_Png(benchmark::State& state) {
  const std::string target = (OutDir() / "ours.png").string();
  for (auto _ : state)
    for (const std::string& f : Files()) benchmark::DoNotOptimize(OurPng(f, target));
  Count(state);
}
BENCHMARK(BM_Png)->Unit(benchmark::kMillisecond);

void BM_Ansilove(benchmark::State& state) {
  const std::string target = (OutDir() / "peer.png").string();
  for (auto _ : state)
    for (const std::string& f : Files()) benchmark::DoNotOptimize(PeerPng(f, target));
  Count(state);
}
BENCHMARK(BM_Ansilove)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args = zvbench::InterleavedArgs(argc, argv, 7);
  int count = static_cast<int>(args.size()) - 1;
  benchmark::Initialize(&count, args.data());
  if (Files().empty()) {
    std::printf("no corpus files in %s\n", CorpusDir().c_str());
    return 1;
  }
  std::printf("peer: %s\n", kPeerSettings);
  zvbench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // CPU time: on a shared machine the wall clock counts the neighbours too.
  const auto& peer = reporter.cpu_ms_runs["BM_Ansilove"];
  zvbench::PrintSpread("format corpus: libansilove's CPU time / ours through --png",
                       zvbench::RatioSpread(peer, reporter.cpu_ms_runs["BM_Png"]));
  zvbench::PrintSpread("format corpus: libansilove's CPU time (PNG) / ours through --print",
                       zvbench::RatioSpread(peer, reporter.cpu_ms_runs["BM_Print"]));
  fs::remove_all(OutDir());
  benchmark::Shutdown();
  return 0;
}
