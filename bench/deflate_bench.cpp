// A palette picture's scanlines to a zlib stream: our rows' encoder beside
// zlib's compress2 at level 6 (what libpng's default makes of them) and, where
// libdeflate is installed, libdeflate's zlib stream at level 6. Each iteration
// compresses every picture of a set: the raw scanlines of real pictures
// (NAME.d<bits>.s<stride>.raw or .raw.gz in the directory $ZV_DEFLATE_ROWS,
// else the tests' two corpus pictures) and a blank 80 x 25 picture of 9 x 16
// cells. Before any timing every side's stream is decoded by zlib and compared
// with the rows, and the sizes of all three are listed per picture with our
// size over zlib's. The runs interleave over 7 repetitions; the CPU time
// ratios are printed as the median of the pairs with their range, with each
// side's MB/s of raw rows.
#include <benchmark/benchmark.h>
#include <zlib.h>

#ifdef ZV_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "pc/pixels/deflate_rows.h"

namespace {

struct Rows {
  std::string name;
  size_t stride = 0;
  std::vector<uint8_t> raw;
  pc::pixels::RowsHint hint;
};

constexpr int kZlibLevel = 6;
constexpr int kLibdeflateLevel = 6;

// The hint a caller of the PNG writer knows: cells 9 pixels wide when the
// picture's width is a whole number of them, else 8; 16 scanlines (the VGA
// font's, that of nearly every corpus picture).
pc::pixels::RowsHint HintFor(size_t stride, int bits) {
  pc::pixels::RowsHint hint;
  hint.bits_per_pixel = bits;
  const size_t width = (stride - 1) * 8 / static_cast<size_t>(bits);
  hint.cell_width = width % 9 == 0 ? 9 : 8;
  hint.cell_height = 16;
  return hint;
}

std::vector<uint8_t> ReadAll(const std::filesystem::path& path) {
  std::vector<uint8_t> out;
  gzFile in = gzopen(path.c_str(), "rb");  // reads plain files as they are
  if (!in) return out;
  uint8_t buf[1 << 16];
  int n;
  while ((n = gzread(in, buf, sizeof buf)) > 0) out.insert(out.end(), buf, buf + n);
  gzclose(in);
  return out;
}

std::vector<Rows> LoadPictures() {
  const char* env = std::getenv("ZV_DEFLATE_ROWS");
  const std::filesystem::path dir =
      env ? std::filesystem::path(env) : std::filesystem::path(ZV_SOURCE_DIR) / "tests/data/pixels";
  std::vector<Rows> sets;
  const std::regex pattern(R"((.*)\.d(\d+)\.s(\d+)\.raw(\.gz)?)");
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    std::smatch m;
    const std::string file = entry.path().filename().string();
    if (!std::regex_match(file, m, pattern)) continue;
    Rows r;
    r.name = m[1];
    const int bits = std::stoi(m[2]);
    r.stride = std::stoul(m[3]);
    r.raw = ReadAll(entry.path());
    if (bits != 4 || r.stride < 2 || r.raw.empty() || r.raw.size() % r.stride) continue;
    r.hint = HintFor(r.stride, bits);
    sets.push_back(std::move(r));
  }
  std::sort(sets.begin(), sets.end(), [](const Rows& a, const Rows& b) { return a.name < b.name; });
  return sets;
}

// Set 0: the real pictures; set 1: a blank 80 x 25 picture.
const std::vector<Rows>& Set(int which) {
  static const std::vector<Rows> pictures = LoadPictures();
  static const std::vector<Rows> blank = [] {
    Rows r;
    r.name = "blank 80x25";
    r.stride = 1 + 720 / 2;
    r.raw.assign(r.stride * 25 * 16, 0);
    r.hint = HintFor(r.stride, 4);
    return std::vector<Rows>{r};
  }();
  return which == 0 ? pictures : blank;
}

const char* SetName(int which) {
  return which == 0 ? "real pictures" : "blank 80x25";
}

size_t RawBytes(const std::vector<Rows>& set) {
  size_t n = 0;
  for (const Rows& r : set) n += r.raw.size();
  return n;
}

std::vector<uint8_t> Ours(const Rows& r) {
  return pc::pixels::DeflateRows(r.raw.data(), r.stride, r.raw.size() / r.stride, r.hint);
}

std::vector<uint8_t> Zlib(const Rows& r) {
  uLongf n = compressBound(r.raw.size());
  std::vector<uint8_t> out(n);
  compress2(out.data(), &n, r.raw.data(), r.raw.size(), kZlibLevel);
  out.resize(n);
  return out;
}

#ifdef ZV_HAVE_LIBDEFLATE
libdeflate_compressor* Libdeflate() {
  static libdeflate_compressor* c = libdeflate_alloc_compressor(kLibdeflateLevel);
  return c;
}

std::vector<uint8_t> LibdeflateStream(const Rows& r) {
  std::vector<uint8_t> out(libdeflate_zlib_compress_bound(Libdeflate(), r.raw.size()));
  out.resize(
      libdeflate_zlib_compress(Libdeflate(), r.raw.data(), r.raw.size(), out.data(), out.size()));
  return out;
}
#endif

bool DecodesTo(const std::vector<uint8_t>& z, const std::vector<uint8_t>& raw) {
  std::vector<uint8_t> back(raw.size() + 1);
  uLongf n = back.size();
  if (uncompress(back.data(), &n, z.data(), z.size()) != Z_OK) return false;
  back.resize(n);
  return back == raw;
}

template <typename Encode>
void Run(benchmark::State& state, Encode encode) {
  const std::vector<Rows>& set = Set(static_cast<int>(state.range(0)));
  if (set.empty()) {
    state.SkipWithError("no raw rows (set ZV_DEFLATE_ROWS)");
    return;
  }
  size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (const Rows& r : set) {
      std::vector<uint8_t> z = encode(r);
      bytes += z.size();
      benchmark::DoNotOptimize(z.data());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(RawBytes(set)));
  state.counters["stream_bytes"] = static_cast<double>(bytes);
  state.SetLabel(SetName(static_cast<int>(state.range(0))));
}

void BM_Ours(benchmark::State& state) {
  Run(state, Ours);
}
void BM_Zlib6(benchmark::State& state) {
  Run(state, Zlib);
}
BENCHMARK(BM_Ours)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Zlib6)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
#ifdef ZV_HAVE_LIBDEFLATE
void BM_Libdeflate6(benchmark::State& state) {
  Run(state, LibdeflateStream);
}
BENCHMARK(BM_Libdeflate6)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
#endif

// Every side's streams decode to the rows; the sizes per picture. False
// when a stream is wrong.
bool CheckAndListSizes() {
  bool ok = true;
  for (int which = 0; which < 2; ++which) {
    const std::vector<Rows>& set = Set(which);
    std::printf("%s: %zu pictures, %zu bytes of rows\n", SetName(which), set.size(), RawBytes(set));
    std::printf("  %-40s %9s %8s %8s %8s %7s\n", "picture", "rows", "ours", "zlib 6", "ldf 6",
                "ours/z");
    size_t ours_total = 0, zlib_total = 0, ldf_total = 0, over = 0;
    for (const Rows& r : set) {
      const std::vector<uint8_t> ours = Ours(r), zlib = Zlib(r);
      size_t ldf = 0;
      ok &= DecodesTo(ours, r.raw) && DecodesTo(zlib, r.raw);
#ifdef ZV_HAVE_LIBDEFLATE
      const std::vector<uint8_t> l = LibdeflateStream(r);
      ok &= DecodesTo(l, r.raw);
      ldf = l.size();
#endif
      const double ratio = static_cast<double>(ours.size()) / static_cast<double>(zlib.size());
      over += ratio > 1.05;
      std::printf("  %-40s %9zu %8zu %8zu %8zu %7.3f%s\n", r.name.c_str(), r.raw.size(),
                  ours.size(), zlib.size(), ldf, ratio, ratio > 1.05 ? " over +5 %" : "");
      ours_total += ours.size(), zlib_total += zlib.size(), ldf_total += ldf;
    }
    std::printf(
        "  total: ours %zu, zlib level %d %zu, libdeflate level %d %zu (0: not built in); "
        "ours/zlib %.4f; pictures over +5 %%: %zu\n",
        ours_total, kZlibLevel, zlib_total, kLibdeflateLevel, ldf_total,
        static_cast<double>(ours_total) / static_cast<double>(std::max<size_t>(zlib_total, 1)),
        over);
  }
  return ok;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args = zvbench::InterleavedArgs(argc, argv, 7);
  int count = static_cast<int>(args.size()) - 1;
  benchmark::Initialize(&count, args.data());
  if (!CheckAndListSizes()) {
    std::printf("a stream does not decode to its rows: no figures\n");
    return 1;
  }
  zvbench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (int which = 0; which < 2; ++which) {
    const std::string arg = "/" + std::to_string(which);
    const std::string set = SetName(which);
    // CPU time: on a shared machine the wall clock counts the neighbours too.
    const auto& ours = reporter.cpu_ms_runs["BM_Ours" + arg];
    const auto& zlib = reporter.cpu_ms_runs["BM_Zlib6" + arg];
    const auto& ldf = reporter.cpu_ms_runs["BM_Libdeflate6" + arg];
    if (ours.empty() || zlib.empty()) continue;
    const double mb = static_cast<double>(RawBytes(Set(which))) / 1e6;
    std::printf("%s: MB/s of rows (median CPU time): ours %.0f, zlib level %d %.0f", set.c_str(),
                mb / Median(ours) * 1e3, kZlibLevel, mb / Median(zlib) * 1e3);
    if (!ldf.empty())
      std::printf(", libdeflate level %d %.0f", kLibdeflateLevel, mb / Median(ldf) * 1e3);
    std::printf("\n");
    zvbench::PrintSpread((set + ": zlib's CPU time / ours").c_str(),
                         zvbench::RatioSpread(zlib, ours));
    zvbench::PrintSpread((set + ": libdeflate's CPU time / ours").c_str(),
                         zvbench::RatioSpread(ldf, ours));
    zvbench::PrintSpread((set + ": zlib's CPU time / libdeflate's").c_str(),
                         zvbench::RatioSpread(zlib, ldf));
  }
  return 0;
}
