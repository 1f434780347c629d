// The SAUCE reader on any bytes, whole or as the tail of a larger file, and
// the text it makes of them: never a read outside the bytes, and a picture
// end that lies inside the file.
// Input: how the bytes are given (whole, or a tail of a file that is larger by
// the second byte's count of kilobytes), then the file's last bytes.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "viewer/sauce.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const bool tail = data[0] & 1;
  const uint64_t extra = tail ? uint64_t{data[1]} * 1024 : 0;
  std::span<const uint8_t> bytes(data + 2, size - 2);
  const uint64_t file_size = bytes.size() + extra;
  const viewer::SauceInfo info = viewer::ReadSauce(bytes, file_size);
  if (info.content_end > file_size) abort();
  if (!tail && viewer::DrawLength(bytes, info) > bytes.size()) abort();
  if (viewer::DescribeSauce(info).empty()) abort();
  return 0;
}
