// The screen-library reader on malformed data: raw records, raw library
// images, and the program's own library and records with bytes overwritten
// or cut off. Each input ends normally, in the fatal report (SimExit), or in
// a menu waiting for more keys (SimStarved); never in a read outside the bytes.
// Input: mode, machine, then the data (modes 2 and 3: offset lo, offset hi,
// selector, patch bytes).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "pc/runtime.h"
#include "pc/sim_host.h"
#include "render/console.h"
#include "screens/menu.h"
#include "screens/screenlib.h"
#include "tests/support/start_kit.h"
#include "toolkit/toolkit.h"

namespace {

using Bytes = std::vector<uint8_t>;

const char* const kNames[] = {"KorBnr",  "ModeMnu",  "ViewMsg", "AutoMsg",
                              "DrawDel", "GetDelay", "ZEVOHLP"};

// The program's records, each cut out of its library slot or stand-alone.
std::vector<Bytes> ProgramRecords() {
  std::vector<Bytes> out;
  ByteSpan lib = ScreenLibrary();
  size_t count = static_cast<size_t>(lib[22] | lib[23] << 8);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* slot = lib.data() + 46 + i * 15;
    auto bcd = [](uint8_t b) { return static_cast<size_t>((b >> 4) * 10 + (b & 15)); };
    size_t at = bcd(slot[8]) * 10000 + bcd(slot[9]) * 100 + bcd(slot[10]);
    size_t len = static_cast<size_t>(slot[11] | slot[12] << 8);
    out.emplace_back(lib.begin() + static_cast<std::ptrdiff_t>(at),
                     lib.begin() + static_cast<std::ptrdiff_t>(at + len));
  }
  for (ByteSpan s : {FileManagerScreen(), FileManagerHelpScreen()})
    out.emplace_back(s.begin(), s.end());
  return out;
}

// Overwrites bytes at the offset the input names; the selector's top bit
// also cuts the data off after the patch.
Bytes Patched(Bytes base, const uint8_t* data, size_t size) {
  if (size < 3 || base.empty()) return base;
  size_t at = static_cast<size_t>(data[0] | data[1] << 8) % base.size();
  bool cut = data[2] & 0x80;
  size_t i = 3;
  for (; i < size && at < base.size(); ++i, ++at) base[at] = data[i];
  if (cut) base.resize(at);
  return base;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t mode = data[0], machine = data[1];
  data += 2;
  size -= 2;

  static const pc::Adapter kAdapters[] = {
      pc::Adapter::Mda,     pc::Adapter::Hercules, pc::Adapter::Cga,     pc::Adapter::EgaColor,
      pc::Adapter::EgaMono, pc::Adapter::VgaColor, pc::Adapter::VgaMono, pc::Adapter::McgaColor};
  pc::PcConfig cfg;
  cfg.adapter = kAdapters[machine & 7];
  bool mono = cfg.adapter == pc::Adapter::Mda || cfg.adapter == pc::Adapter::Hercules ||
              cfg.adapter == pc::Adapter::EgaMono || cfg.adapter == pc::Adapter::VgaMono;
  if (mono) cfg.start_mode = 7;
  static const uint8_t kRows[] = {25, 43, 50, 25};
  bool tall = cfg.adapter != pc::Adapter::Mda && cfg.adapter != pc::Adapter::Hercules &&
              cfg.adapter != pc::Adapter::Cga;
  if (tall) cfg.rows = kRows[(machine >> 3) & 3];
  cfg.mouse_present = (machine & 0x20) == 0;

  pc::SimHost host(cfg);
  pc::g_runtime = {};
  zvtest::StartKit();
  Menu = {};
  // A menu gets a few keys and a click, then runs dry.
  host.Keys("\t");
  host.Click(20, 18);
  if (machine & 0x40) host.Keys("\x1b");

  static const std::vector<Bytes> records = ProgramRecords();
  try {
    switch (mode & 3) {
      case 0: {
        Bytes rec(data, data + size);
        PopMem(rec);
        break;
      }
      case 1: {
        size_t n = size < 8 ? size : 8;
        std::string name(data, data + n);
        Bytes lib(data + n, data + size);
        PopLibMem(lib, name);
        break;
      }
      case 2: {
        ByteSpan real = ScreenLibrary();
        Bytes lib = Patched(Bytes(real.begin(), real.end()), data, size);
        PopLibMem(lib, kNames[(size > 2 ? data[2] : 0) % 7]);
        break;
      }
      default: {
        const Bytes& base = records[(size > 2 ? data[2] : 0) % records.size()];
        Bytes rec = Patched(base, data, size);
        PopMem(rec);
        break;
      }
    }
    // A menu that ended gives back every mouse region list it saved.
    if (!Kit.region_stack.empty()) abort();
  } catch (const pc::SimExit&) {
  } catch (const pc::SimStarved&) {
  }
  return 0;
}
