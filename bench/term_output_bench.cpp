// Bytes the frame renderer sends to the terminal, against what a picture
// needs at least, over the screen files of the test corpus:
//  - a full picture (the screen after a file, drawn on a fresh 80 x 25
//    terminal) against its lower bound: the UTF-8 bytes of its 2000 glyphs and
//    the SGR bytes of its colour changes in reading order;
//  - each file played slowly (one frame per 16 bytes, as the card player's
//    slow mode at 1 ms a byte and 60 frames a second) against the file's size;
//  - a generated file of 200 coloured lines that scroll, played the same way.
// The counters carry the byte figures; the times are the renderer's cost.
// Before any timing the renderer's bytes are replayed into libvterm (80 x 25,
// UTF-8): every picture, and the last frame of every file played slowly, must
// show each cell's glyph, or the benchmark stops without figures (a renderer
// that left cells out would beat its bound).
// Arguments: the colour depth (0: 256 colours, 1: truecolor, 2: 16 colours),
// plus 4 for a terminal whose erase keeps the background (terminfo "bce",
// as xterm and the Linux console; tmux's description has not got it).
#include <benchmark/benchmark.h>
#include <vterm.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/scrolling_file.h"
#include "pc/cp437.h"
#include "pc/hostkit/display.h"
#include "pc/sim_host.h"
#include "pc/terminal/frame_renderer.h"
#include "pc/terminal/terminal_host.h"
#include "render/ansi.h"
#include "tests/support/corpus.h"
#include "tests/support/start_console.h"

using namespace render;

namespace {

using pc::hostkit::CaptureScreen;
using pc::hostkit::ScreenImage;
using pc::terminal::ColorDepth;
using pc::terminal::FrameRenderer;
using pc::terminal::TermCaps;

constexpr size_t kBytesPerFrame = 16;

const std::vector<std::string>& Corpus() {
  static const std::vector<std::string> files = zvtest::CorpusContents();
  return files;
}

using zvbench::ScrollingFile;

TermCaps Caps(int64_t arg) {
  TermCaps caps;
  caps.color = (arg & 3) == 1   ? ColorDepth::TrueColor
               : (arg & 3) == 2 ? ColorDepth::Palette16
                                : ColorDepth::Palette256;
  caps.bce = (arg & 4) != 0;
  return caps;
}

// The SGR bytes of one colour change (in the form the renderer uses).
size_t SgrBytes(const TermCaps& caps, int old_fg, int old_bg, int fg, int bg) {
  auto digits = [](int n) { return n >= 100 ? 3u : n >= 10 ? 2u : 1u; };
  auto one = [&](bool foreground, int c) -> size_t {
    switch (caps.color) {
      case ColorDepth::TrueColor: {
        const auto& rgb = pc::hostkit::kVgaRgb[c];
        return 5 + digits(rgb.r) + digits(rgb.g) + digits(rgb.b);  // 38;2;r;g;b
      }
      case ColorDepth::Palette256:
        return 5 + digits(pc::terminal::kVgaTo256[c]);  // 38;5;n
      case ColorDepth::Palette16:
        return 2 + (!foreground && (c & 8) ? 1 : 0);  // 3n, 9n, 4n, 10n
    }
    return 0;
  };
  size_t params = 0, count = 0;
  if (fg != old_fg) params += one(true, fg), ++count;
  if (bg != old_bg) params += one(false, bg), ++count;
  return count == 0 ? 0 : 3 + params + (count - 1);  // ESC [ ... m with separators
}

size_t LowerBound(const ScreenImage& img, const TermCaps& caps) {
  size_t bytes = 0;
  int fg = -1, bg = -1;
  std::string glyph;
  for (uint16_t cell : img.cells) {
    auto look = pc::hostkit::LookOf(cell, img.blink_enabled, true);
    glyph.clear();
    pc::AppendUtf8(glyph, pc::kCp437Glyph[look.ch]);
    bytes += glyph.size() + SgrBytes(caps, fg, bg, look.fg, look.bg);
    fg = look.fg;
    bg = look.bg;
  }
  return bytes;
}

// Plays a file on a fresh console; every kBytesPerFrame bytes (and at the
// end) a frame goes to the renderer. Returns the bytes it sent.
size_t PlaySlowly(const std::string& file, const TermCaps& caps, ScreenImage& img) {
  pc::SimHost host;
  zvtest::StartInterpreter();
  FrameRenderer renderer(caps);
  renderer.SetTerminalSize(80, 25);
  std::string out;
  size_t sent = 0;
  for (size_t i = 0; i < file.size(); ++i) {
    AnsiWriteChar(static_cast<uint8_t>(file[i]));
    if ((i + 1) % kBytesPerFrame == 0 || i + 1 == file.size()) {
      CaptureScreen(img);
      out.clear();
      renderer.Render(img, true, out);
      sent += out.size();
    }
  }
  return sent;
}

const char kPeerSettings[] =
    "bound: per cell the UTF-8 bytes of its code page 437 glyph plus, at each colour change in "
    "reading order, ESC [ ... m in the renderer's form (38;2;r;g;b, 38;5;n or 3n/9n/4n/10n); "
    "played files: the file's own bytes";

// The cells of `img` that a terminal fed `bytes` shows with another glyph.
int WrongCells(const std::string& bytes, const ScreenImage& img) {
  VTerm* vt = vterm_new(25, 80);
  vterm_set_utf8(vt, 1);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  vterm_input_write(vt, bytes.data(), bytes.size());
  int wrong = 0;
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen, VTermPos{r, c}, &cell);
      const auto look =
          pc::hostkit::LookOf(img.cells[static_cast<size_t>(r * 80 + c)], img.blink_enabled, true);
      const char32_t ours = look.ch == 0 ? U' ' : pc::kCp437Glyph[look.ch];
      const char32_t theirs = cell.chars[0] ? cell.chars[0] : U' ';
      wrong += ours != theirs;
    }
  vterm_free(vt);
  return wrong;
}

bool SameJob() {
  std::printf("peer: %s\n", kPeerSettings);
  std::vector<std::string> files = Corpus();
  files.push_back(ScrollingFile());
  for (int64_t arg : {0, 1, 2, 4}) {
    const TermCaps caps = Caps(arg);
    int wrong = 0;
    for (const std::string& f : files) {
      // The whole picture at once, then the file played frame by frame.
      pc::SimHost host;
      zvtest::StartInterpreter();
      for (char c : f) AnsiWriteChar(static_cast<uint8_t>(c));
      ScreenImage img;
      CaptureScreen(img);
      FrameRenderer renderer(caps);
      renderer.SetTerminalSize(80, 25);
      std::string out;
      renderer.Render(img, true, out);
      wrong += WrongCells(out, img);
      zvtest::StartInterpreter();
      FrameRenderer slow(caps);
      slow.SetTerminalSize(80, 25);
      std::string all;
      for (size_t i = 0; i < f.size(); ++i) {
        AnsiWriteChar(static_cast<uint8_t>(f[i]));
        if ((i + 1) % kBytesPerFrame == 0 || i + 1 == f.size()) {
          CaptureScreen(img);
          out.clear();
          slow.Render(img, true, out);
          all += out;
        }
      }
      wrong += WrongCells(all, img);
    }
    std::printf("same job, argument %d: %zu files, pictures and played files, %d cells wrong\n",
                static_cast<int>(arg), files.size(), wrong);
    if (wrong != 0) return false;
  }
  return true;
}

void BM_FullPictures(benchmark::State& state) {
  if (Corpus().empty()) return state.SkipWithError("corpus folder absent: tests/data/corpus");
  const TermCaps caps = Caps(state.range(0));
  // The pictures, once.
  std::vector<ScreenImage> pictures;
  for (const std::string& f : Corpus()) {
    pc::SimHost host;
    zvtest::StartInterpreter();
    for (char c : f) AnsiWriteChar(static_cast<uint8_t>(c));
    pictures.emplace_back();
    CaptureScreen(pictures.back());
  }
  size_t sent = 0, bound = 0;
  double worst = 0;
  std::string out;
  for (auto _ : state) {
    sent = bound = 0;
    worst = 0;
    for (const ScreenImage& img : pictures) {
      FrameRenderer renderer(caps);
      renderer.SetTerminalSize(80, 25);
      out.clear();
      renderer.Render(img, true, out);
      size_t lb = LowerBound(img, caps);
      sent += out.size();
      bound += lb;
      worst = std::max(worst, static_cast<double>(out.size()) / static_cast<double>(lb));
    }
  }
  state.counters["sent"] = static_cast<double>(sent);
  state.counters["bound"] = static_cast<double>(bound);
  state.counters["ratio"] = static_cast<double>(sent) / static_cast<double>(bound);
  state.counters["worst"] = worst;
}
BENCHMARK(BM_FullPictures)->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_CorpusPlayedSlowly(benchmark::State& state) {
  if (Corpus().empty()) return state.SkipWithError("corpus folder absent: tests/data/corpus");
  const TermCaps caps = Caps(state.range(0));
  size_t sent = 0, bytes = 0;
  ScreenImage img;
  for (auto _ : state) {
    sent = bytes = 0;
    for (const std::string& f : Corpus()) {
      sent += PlaySlowly(f, caps, img);
      bytes += f.size();
    }
  }
  state.counters["sent"] = static_cast<double>(sent);
  state.counters["file_bytes"] = static_cast<double>(bytes);
  state.counters["ratio"] = static_cast<double>(sent) / static_cast<double>(bytes);
}
BENCHMARK(BM_CorpusPlayedSlowly)->Arg(0)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_ScrollingFile(benchmark::State& state) {
  const TermCaps caps = Caps(state.range(0));
  const std::string file = ScrollingFile();
  size_t sent = 0;
  ScreenImage img;
  for (auto _ : state) sent = PlaySlowly(file, caps, img);
  state.counters["sent"] = static_cast<double>(sent);
  state.counters["file_bytes"] = static_cast<double>(file.size());
  state.counters["ratio"] = static_cast<double>(sent) / static_cast<double>(file.size());
}
BENCHMARK(BM_ScrollingFile)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(5)
    ->Arg(6)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!SameJob()) {
    std::printf("the renderer shows another picture: no figures\n");
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
