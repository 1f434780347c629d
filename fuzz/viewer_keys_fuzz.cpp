// The viewer's keys on the simulated host while files draw. The first byte
// picks the draw delay and whether the speaker is there; then come keys, two
// bytes each (the time to the next one, and which key: any the viewer knows,
// a stray key, Ctrl-C, a wheel turn), until a 0xFF byte; the rest is split
// into two screen files at its first NUL. Whatever the keys, the viewer never
// ends the program, and when it waits for a key or has ended its state holds:
// the file shown is one of the list, the view's first row is in range, the
// speaker is silent, the drawing's key watch is off and Ctrl-C is a key again
// after it ends.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/sim_host.h"
#include "render/console.h"
#include "tests/support/start_console.h"
#include "tests/support/temp_dir.h"
#include "viewer/viewer.h"

using namespace render;

namespace {

struct Key {
  uint8_t ch, scan;
};
constexpr Key kKeys[] = {
    {' ', pc::scan::kSpace},
    {'q', 0x10},
    {27, pc::scan::kEsc},
    {'\t', pc::scan::kTab},
    {13, 0x1C},
    {8, 0x0E},
    {'x', 0x2D},
    {0, pc::scan::kLeft},
    {0, pc::scan::kRight},
    {0, pc::scan::kUp},
    {0, pc::scan::kDown},
    {0, pc::scan::kPgUp},
    {0, pc::scan::kPgDn},
    {0, pc::scan::kHome},
    {0, pc::scan::kEnd},
};
constexpr size_t kKeyCount = sizeof kKeys / sizeof kKeys[0];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const std::string dir = zvtest::MakeTempDir("zvviewkeysfuzz");
  if (dir.empty()) std::abort();
  pc::MachineScope machine;
  pc::SimHost host;
  host.SetAudio((data[0] & 1) != 0);
  zvtest::StartInterpreter();
  viewer::g_view() = {};
  viewer::g_view().delay_us = (data[0] >> 1) * 500u;  // 0 to 63.5 ms a byte

  size_t i = 1;
  uint64_t at = 0;
  for (; i + 1 < size && data[i] != 0xFF; i += 2) {
    at += data[i] * 10u;
    const uint8_t which = data[i + 1];
    if (which < kKeyCount)
      host.KeyAt(at, kKeys[which].ch, kKeys[which].scan);
    else if (which < 0xE0)
      host.KeyAt(at, which, 0x2D);  // any other character
    else if (which < 0xF0)
      host.CtrlCAt(at);
    else
      host.MouseAt(at, 1, 1, 0);
  }
  const std::string rest(reinterpret_cast<const char*>(data) + std::min(i + 1, size),
                         size - std::min(i + 1, size));
  const size_t cut = rest.find('\0');
  const std::string first = dir + "/a.ans", second = dir + "/b.ans";
  std::ofstream(first, std::ios::binary | std::ios::trunc) << rest.substr(0, cut);
  std::ofstream(second, std::ios::binary | std::ios::trunc)
      << (cut == std::string::npos ? std::string() : rest.substr(cut + 1));
  viewer::g_view().files = {first, second};

  bool ended = true;
  try {
    viewer::RunViewer();
  } catch (const pc::SimStarved&) {
    ended = false;  // waiting for a key in the browsing
  } catch (const pc::SimExit&) {
    std::abort();  // the viewer ends itself, never the program
  }
  const viewer::ViewerState& v = viewer::g_view();
  if (pc::g_pc().tone_hz != 0 || pc::g_pc().watch_any) std::abort();
  if (ended) {
    if (!Con().CheckBreak || !host.CursorVisible()) std::abort();
  } else {
    if (v.index >= v.files.size()) std::abort();
    const int window = v.status ? Con().ScreenRows - 1 : Con().ScreenRows;
    if (v.top != viewer::ClampTop(v.top, v.total_rows, window)) std::abort();
    if (v.status &&
        host.Row(Con().ScreenRows).find(std::to_string(v.index + 1) + "/2") == std::string::npos)
      std::abort();
  }
  return 0;
}
