// The ADF reader on any bytes with any SAUCE hints: never a read outside
// the bytes, and a picture within the cell limit whose cells fill its rows.
// Input: SAUCE data type, file type, TInfo1 and flags, then the file.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "formats/readers.h"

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
  if (!formats::ReadAdf(bytes, sauce, p, error)) return 0;
  if (p.cells.size() > formats::kMaxCells ||
      p.cells.size() != static_cast<size_t>(p.rows) * static_cast<size_t>(p.width))
    abort();
  formats::UsedRows(p);
  return 0;
}
