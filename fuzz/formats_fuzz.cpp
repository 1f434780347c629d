// One format reader on any bytes with any SAUCE hints: never a read outside
// the bytes, and a picture within the cell limit whose cells fill its rows.
// Input: SAUCE data type, file type, TInfo1 and flags, then the file. The
// build makes one target a reader, naming it in ZV_FORMAT_READER.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "formats/readers.h"

namespace {

using namespace formats;

// BIN also takes a width: 0 (the reader chooses) or the file type byte.
[[maybe_unused]] bool ReadBinAnyWidth(Bytes bytes, const SauceHints& sauce, Picture& p,
                                      std::string& error) {
  return ReadBin(bytes, sauce, sauce.file_type % 3 == 0 ? 0 : sauce.file_type, p, error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const formats::SauceHints sauce{.present = (data[0] & 1) != 0,
                                  .data_type = static_cast<uint8_t>(data[0] >> 1),
                                  .file_type = data[1],
                                  .tinfo1 = data[2],
                                  .flags = data[3]};
  const formats::Bytes bytes(data + 4, size - 4);
  formats::Picture p;
  std::string error;
  if (!ZV_FORMAT_READER(bytes, sauce, p, error)) return 0;
  if (p.cells.size() > formats::kMaxCells ||
      p.cells.size() != static_cast<size_t>(p.rows) * static_cast<size_t>(p.width))
    abort();
  formats::UsedRows(p);
  return 0;
}
