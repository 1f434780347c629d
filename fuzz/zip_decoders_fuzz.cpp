// Our own decoders (shrink, reduce 1-4, implode in its four kinds,
// deflate64) over any data: the first byte picks the decoder, the next two
// the output size.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "archive/codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const int pick = data[0] % 9;
  std::vector<uint8_t> out(static_cast<size_t>(data[1] | data[2] << 8));
  const std::span<const uint8_t> in(data + 3, size - 3);
  std::string error;
  if (pick == 0) {
    archive::Unshrink(in, out, error);
  } else if (pick <= 4) {
    archive::Unreduce(in, pick, out, error);
  } else if (pick <= 7) {
    archive::Explode(in, static_cast<uint16_t>((pick - 4) * 2), out, error);
  } else {
    archive::Inflate64(in, out, error);
  }
  return 0;
}
