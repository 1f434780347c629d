// Any bytes drawn twice on the headless host, on a screen of any width with
// 24-bit colours and a small scroll-back: handed over in pieces (AnsiWrite,
// text a run at a time) and one byte at a time (AnsiWriteChar). Video memory,
// the 24-bit colours, the BIOS data area, the display controller, the
// scroll-back and where each drawing stopped must be the same.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "pc/headless/headless_host.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "render/ansi.h"
#include "render/console.h"
#include "viewer/scrollback.h"

namespace {

struct Drawn {
  std::vector<uint16_t> vram, kept;
  std::vector<uint64_t> colors, kept_colors;
  std::vector<uint8_t> bda, crtc;
  size_t taken = 0;
  bool operator==(const Drawn&) const = default;
};

Drawn Draw(std::span<const uint8_t> bytes, int cols, size_t piece) {
  pc::MachineScope machine;
  pc::HeadlessScope host;
  pc::PcConfig config;
  config.any_width = cols != 80;
  config.cols = static_cast<uint16_t>(cols);
  config.true_color = true;
  pc::ResetPc(config);
  render::InitConsole();
  render::DetectScreen();
  render::AnsiReset();
  render::Ansi().trueColor = true;
  render::Ansi().wideParams = cols > 255;
  viewer::StartScrollBack(50, false);
  const bool& full = viewer::g_scroll_back().full;
  Drawn d;
  if (piece == 0) {
    for (; d.taken < bytes.size() && !full; ++d.taken) render::AnsiWriteChar(bytes[d.taken]);
  } else {
    while (d.taken < bytes.size() && !full) {
      const size_t n = std::min(piece, bytes.size() - d.taken);
      const size_t took = render::AnsiWrite(bytes.subspan(d.taken, n), &full);
      d.taken += took;
      if (took < n) break;
    }
  }
  viewer::StopScrollBack();
  const pc::Pc& p = pc::g_pc();
  d.vram.assign(p.vram.begin(), p.vram.end());
  d.colors = p.true_colors;
  d.bda.assign(p.bda.begin(), p.bda.end());
  d.crtc.assign(p.crtc.begin(), p.crtc.end());
  d.crtc.push_back(p.crtc_index);
  d.crtc.push_back(p.cursor_col_high);
  const viewer::RowStore& rows = viewer::g_scroll_back().rows;
  for (size_t r = 0; r < rows.size(); ++r) {
    d.kept.insert(d.kept.end(), rows.Row(r), rows.Row(r) + rows.cols);
    if (const uint64_t* c = rows.RowColors(r))
      d.kept_colors.insert(d.kept_colors.end(), c, c + rows.cols);
  }
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first byte: the width; the second: the pieces' size (0: one piece).
  constexpr int kWidths[] = {80, 1, 2, 7, 40, 79, 81, 132, 255, 256, 300, 1000};
  const int cols = kWidths[data[0] % std::size(kWidths)];
  const size_t piece = data[1] == 0 ? size : data[1];
  const std::span<const uint8_t> bytes(data + 2, size - 2);
  if (!(Draw(bytes, cols, piece) == Draw(bytes, cols, 0))) abort();
  return 0;
}
