// AnsiWriteChar with the music player on the simulated host. The first byte
// picks the screen (25 or 50 rows, colour or monochrome, VGA or an older
// adapter, a smaller window) and whether keys or Ctrl-Break arrive while the
// stream plays; the rest is the screen file. After every byte: the speaker is
// silent, the cursor is inside the window, the interpreter's indexes are in
// range, and nothing outside the screen's cells has changed.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "pc/sim_host.h"
#include "render/ansi.h"
#include "render/console.h"
#include "render/music.h"
#include "tests/support/start_console.h"

using namespace render;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  pc::PcConfig cfg;
  if (data[0] & 1) {
    cfg.adapter = pc::Adapter::VgaMono;
    cfg.start_mode = 7;
  }
  // The adapters without an EGA or VGA BIOS: 25 rows, and a BIOS data area
  // that says so only by a 0 row count.
  if (data[0] & 64) cfg.adapter = data[0] & 1 ? pc::Adapter::Mda : pc::Adapter::Cga;
  if ((data[0] & 65) == 65 && (data[0] & 128)) cfg.adapter = pc::Adapter::Hercules;
  if (data[0] & 2) cfg.rows = 50;
  pc::SimHost host(cfg);
  zvtest::StartInterpreter();
  if (data[0] & 4) SetWindow(3, 2, 70, 20);
  if (data[0] & 8) host.KeyAt(700, 'x', pc::ScanCodeOf('x'));
  if (data[0] & 16) host.ExtAt(1500, pc::scan::kF1);
  if (data[0] & 32) host.CtrlBreakAt(40);

  const int cells = Con().VideoCols * Con().VideoRows;
  uint16_t* vram = VideoBuffer();
  std::vector<uint16_t> beyond(vram + cells, vram + cells + 256);
  try {
    for (size_t i = 1; i < size; ++i) {
      AnsiWriteChar(data[i]);
      if (pc::g_pc().tone_hz != 0) abort();
      if (Ansi().paramIndex < 1 || Ansi().paramIndex > kMaxAvtArgs) abort();
      if (Ansi().musicLen > kMusicPiece) abort();
      int x = Con().WindMinX + CursorX() - 1, y = Con().WindMinY + CursorY() - 1;
      if (x < Con().WindMinX || x > Con().WindMaxX || y < Con().WindMinY || y > Con().WindMaxY)
        abort();
    }
  } catch (const pc::SimExit& e) {
    if (e.code != 255) abort();  // only Ctrl-Break ends a screen file
  }
  if (!std::equal(beyond.begin(), beyond.end(), vram + cells)) abort();
  if (Music().MusicOctave > 7 || Music().MusicLength < 1 || Music().MusicLength > 64 ||
      Music().MusicTempo < 32 || Music().MusicTempo > 255)
    abort();
  return 0;
}
