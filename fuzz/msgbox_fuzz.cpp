// MsgBox with arbitrary text, options, settings and scripted keys and mouse.
// Input: 6 setting bytes, then text 0xFE options 0xFE script. The script is
// 3-byte events: (kind, a, b). After the box the screen and the kit's stacks
// must be as before, and nothing may have been drawn outside the saved area.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "dialogs/msgbox.h"
#include "pc/sim_host.h"
#include "render/console.h"
#include "tests/support/start_dialogs.h"
#include "toolkit/toolkit.h"

using namespace render;
using namespace toolkit;
using namespace dialogs;

namespace {

using Cells = std::vector<uint16_t>;

Cells AllCells() {
  const uint16_t* v = pc::VideoPtr(pc::ActiveVideoSegment(), 0);
  return Cells(v, v + 80 * pc::DisplayRows());
}

// Cells outside the newest saved window that differ from `before`.
bool ChangedOutsideSaved(const Cells& now, const Cells& before) {
  const SavedWindow* w = Kit().windows.empty() ? nullptr : &Kit().windows.back();
  for (int y = 1; y <= pc::DisplayRows(); ++y)
    for (int x = 1; x <= 80; ++x) {
      bool inside = w && x >= w->x1 && x <= w->x2 && y >= w->y1 && y <= w->y2;
      size_t i = static_cast<size_t>((y - 1) * 80 + x - 1);
      if (!inside && now[i] != before[i]) return true;
    }
  return false;
}

class FuzzHost : public pc::SimHost {
 public:
  using pc::SimHost::SimHost;
  Cells before;
  int idle_waits = 0;
  void WaitUntil(uint64_t deadline_ms, bool wake_on_input) override {
    if (ChangedOutsideSaved(AllCells(), before)) abort();
    // Boxes that tick (timeouts, the scrolling prompt) would wait for ever.
    if (ScriptDone() && ++idle_waits > 20) throw pc::SimStarved();
    pc::SimHost::WaitUntil(deadline_ms, wake_on_input);
  }
};

std::string_view Next(std::string_view& rest) {
  size_t p = rest.find('\xFE');
  std::string_view part = rest.substr(0, p);
  rest = p == std::string_view::npos ? std::string_view() : rest.substr(p + 1);
  return part;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  pc::PcConfig cfg;
  if (data[0] & 1) {
    cfg.adapter = pc::Adapter::Mda;
    cfg.start_mode = 7;
  }
  if (data[0] & 2) cfg.rows = 50;
  cfg.mouse_present = (data[0] & 4) == 0;
  FuzzHost host(cfg);
  zvtest::StartDialogs();
  for (int y = 1; y <= pc::DisplayRows(); ++y)
    for (int x = 1; x <= 80; ++x)
      WriteCell(x, y, MakeCell(static_cast<uint8_t>(x + y), static_cast<uint8_t>(x * 3 + y)));
  // Style without growth: 20 steps of 20 ms add nothing but time.
  MsgTitle(data[1] & 0x04 ? 255 : data[2], data[3] & 0xBF, (data[1] & 0x08) ? "Title" : "");
  MsgColors(data[4] & 0x0F, data[4] >> 4, data[5] & 0x0F, data[5] >> 4);
  SetHiColors(data[5] >> 4, data[4] & 7);

  std::string_view rest(reinterpret_cast<const char*>(data) + 6, size - 6);
  std::string text(Next(rest));
  std::string options(Next(rest));
  switch (data[1] & 3) {
    case 0:
      break;
    case 1:
      options = std::string(1, static_cast<char>((data[1] >> 4) % 5));
      break;
    case 2:
      options = "Buttons=" + options;
      break;
    default:
      options.clear();
      break;
  }
  for (size_t i = 0; i + 3 <= rest.size(); i += 3) {
    auto k = static_cast<uint8_t>(rest[i]);
    auto a = static_cast<uint8_t>(rest[i + 1]);
    auto b = static_cast<uint8_t>(rest[i + 2]);
    switch (k & 3) {
      case 0:
        host.Key(a, pc::ScanCodeOf(a));
        break;
      case 1:
        host.Ext(a);
        break;
      case 2:
        host.MouseTo(a % 80 + 1, b % pc::DisplayRows() + 1, static_cast<uint8_t>((k >> 2) & 7));
        break;
      default:
        host.KeyAt(host.NowMs() + a * 20u, b, pc::ScanCodeOf(b));
        break;
    }
  }

  host.before = AllCells();
  size_t colors = Kit().color_stack.size(), regions = Kit().region_stack.size();
  uint16_t shape = 0;
  pc::BiosGetCursor(nullptr, nullptr, &shape);
  bool stay = options.size() == 1 && (options[0] == 0 || options[0] == 1);
  try {
    MsgBox(text, options);
  } catch (const pc::SimStarved&) {
    return 0;  // the box was still waiting: nothing to compare
  } catch (const pc::SimExit&) {
    abort();  // a fatal report: a stack ran empty or out of memory
  }
  if (Kit().color_stack.size() != colors || Kit().region_stack.size() != regions) abort();
  if (ChangedOutsideSaved(AllCells(), host.before)) abort();
  if (stay) {
    if (Kit().windows.size() != (Msg().KeptBoxes > 0 ? 1u : 0u)) abort();
    MsgClose();
  }
  if (!Kit().windows.empty() || AllCells() != host.before) abort();
  uint16_t now_shape = 0;
  pc::BiosGetCursor(nullptr, nullptr, &now_shape);
  if (now_shape != shape) abort();
  return 0;
}
