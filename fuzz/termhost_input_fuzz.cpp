// The terminal host's input decoder on arbitrary bytes: byte 0xFF in the
// input stands for 30 ms passing (so the Esc timeout is exercised too).
// Between those marks the bytes arrive as one read; a second decoder gets
// them one at a time, and both must give the same events.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "pc/hostkit/input_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pc::hostkit::InputDecoder whole, one;
  uint64_t now = 0;
  size_t start = 0;
  auto deliver = [&](size_t end) {
    whole.Feed(std::string_view(reinterpret_cast<const char*>(data) + start, end - start), now);
    for (size_t i = start; i < end; ++i) one.Feed(data[i], now);
    if (whole.TakeEvents() != one.TakeEvents()) std::abort();
  };
  for (size_t i = 0; i < size; ++i) {
    if (data[i] != 0xFF) continue;
    deliver(i);
    start = i + 1;
    now += 30;
    whole.Tick(now);
    one.Tick(now);
  }
  deliver(size);
  whole.Tick(now + 1000);
  one.Tick(now + 1000);
  if (whole.Deadline()) std::abort();  // nothing may stay pending after the timeout
  auto events = whole.TakeEvents();
  if (events != one.TakeEvents()) std::abort();
  for (const auto& e : events)
    if (e.kind == pc::hostkit::InputEvent::Kind::Mouse && (e.x < 1 || e.y < 1)) std::abort();
  return 0;
}
