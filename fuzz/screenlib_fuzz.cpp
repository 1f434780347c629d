// The screen-library reader on malformed data: raw records, raw library
// images, and the program's own library and records with bytes overwritten
// or cut off; and random windows encoded, then drawn. Each input ends
// normally, in the fatal report (SimExit) with one of its known details, or
// in a menu waiting for more keys (SimStarved); never in a read outside the
// bytes. A window record without a menu that draws changes no cell outside
// its rectangle and leaves the cursor where it was; an encoded window comes
// back cell for cell.
// Input: mode, machine, then the data (modes 2 and 3: offset lo, offset hi,
// selector, patch bytes; mode 4: left, top, width, height, then cells).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pc/runtime.h"
#include "pc/sim_host.h"
#include "render/console.h"
#include "screens/encoder/sqz_encode.h"
#include "screens/menu.h"
#include "screens/screenlib.h"
#include "tests/support/start_kit.h"
#include "toolkit/toolkit.h"

using namespace render;
using namespace toolkit;
using namespace screens;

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

struct Rect {
  int left = 0, top = 0, right = -1, bottom = -1;
  bool Holds(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};

// The rectangle of a record that is a window without a menu, or none.
bool PlainWindow(const Bytes& r, Rect* rect) {
  if (r.size() >= 36 && r[0] == 'S' && r[1] == 4 && r[21] == 0 && r[32] == 0) {
    *rect = {r[23], r[22], r[25], r[24]};
    return true;
  }
  if (r.size() >= 12 && r[0] == 'S' && r[1] == 3 && (r[11] & 1) == 0) {
    *rect = {r[3], r[2], r[5], r[4]};
    long area = long(rect->right - rect->left + 1) * (rect->bottom - rect->top + 1);
    return area != 1920 && area != 2000;
  }
  return false;
}

std::vector<uint16_t> Snapshot(const pc::SimHost& host) {
  std::vector<uint16_t> cells;
  for (int y = 1; y <= Con().VideoRows; ++y)
    for (int x = 1; x <= Con().VideoCols; ++x) cells.push_back(host.Cell(x, y));
  return cells;
}

// Draws a record; a plain window must keep everything outside its rectangle.
void DrawChecked(const pc::SimHost& host, const Bytes& rec) {
  const std::vector<uint16_t> before = Snapshot(host);
  const int rows = Con().VideoRows, cx = CursorX(), cy = CursorY();
  PopMem(rec);
  Rect rect;
  if (!PlainWindow(rec, &rect) || Con().VideoRows != rows) return;
  const std::vector<uint16_t> after = Snapshot(host);
  size_t i = 0;
  for (int y = 1; y <= Con().VideoRows; ++y)
    for (int x = 1; x <= Con().VideoCols; ++x, ++i)
      if (!rect.Holds(x, y) && after[i] != before[i]) abort();
  if (CursorX() != cx || CursorY() != cy) abort();
}

// A random window inside the screen, encoded as a record, then drawn: every
// cell comes back.
void RoundTrip(const pc::SimHost& host, const uint8_t* data, size_t size) {
  if (size < 4) return;
  sqz::Screen s;
  s.type = 0;
  s.left = 1 + data[0] % 80;
  s.top = 1 + data[1] % Con().VideoRows;
  s.right = s.left + data[2] % (81 - s.left);
  s.bottom = s.top + data[3] % (Con().VideoRows + 1 - s.top);
  data += 4;
  size -= 4;
  const size_t area = static_cast<size_t>((s.right - s.left + 1) * (s.bottom - s.top + 1));
  for (size_t i = 0; i < area; ++i) {
    // Cells repeat the input from its start, so runs and literal blocks both occur.
    uint16_t cell = size >= 2 ? static_cast<uint16_t>(data[(2 * i) % (size - size % 2)] |
                                                      data[(2 * i + 1) % (size - size % 2)] << 8)
                              : 0x0720;
    s.cells.push_back(cell);
  }
  DrawChecked(host, sqz::EncodeRecord(s));
  size_t i = 0;
  for (int y = s.top; y <= s.bottom; ++y)
    for (int x = s.left; x <= s.right; ++x)
      if (host.Cell(x, y) != s.cells[i++]) abort();
}

bool KnownReport(const std::string& screen) {
  for (const char* detail : {"Invalid Saywhat SQZ Format ", "not found in linked screen library",
                             "Unknown Screen Type in SQZ file.", "No menu choices found."})
    if (screen.find(detail) != std::string::npos) return true;
  return false;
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
  pc::g_runtime() = {};
  zvtest::StartKit();
  Menu() = {};
  // A menu gets a few keys and a click, then runs dry.
  host.Keys("\t");
  host.Click(20, 18);
  if (machine & 0x40) host.Keys("\x1b");

  static const std::vector<Bytes> records = ProgramRecords();
  try {
    switch (mode % 5) {
      case 0: {
        Bytes rec(data, data + size);
        DrawChecked(host, rec);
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
      case 3: {
        const Bytes& base = records[(size > 2 ? data[2] : 0) % records.size()];
        Bytes rec = Patched(base, data, size);
        DrawChecked(host, rec);
        break;
      }
      default:
        RoundTrip(host, data, size);
        break;
    }
    // A menu that ended gives back every mouse region list it saved.
    if (!Kit().region_stack.empty()) abort();
  } catch (const pc::SimExit&) {
    if (!KnownReport(host.Screen())) {
      fprintf(stderr, "%s\n", host.Screen().c_str());
      abort();
    }
  } catch (const pc::SimStarved&) {
  }
  return 0;
}
