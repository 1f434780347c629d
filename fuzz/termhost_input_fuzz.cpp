// The terminal host's input decoder on arbitrary bytes: byte 0xFF in the
// input stands for 30 ms passing (so the Esc timeout is exercised too).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "pc/terminal/input_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pc::terminal::InputDecoder d;
  uint64_t now = 0;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0xFF) {
      now += 30;
      d.Tick(now);
    } else {
      d.Feed(data[i], now);
    }
  }
  d.Tick(now + 1000);
  if (d.Deadline()) std::abort();  // nothing may stay pending after the timeout
  for (const auto& e : d.TakeEvents())
    if (e.kind == pc::terminal::InputEvent::Kind::Mouse && (e.x < 1 || e.y < 1)) std::abort();
  return 0;
}
