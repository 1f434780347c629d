// The zip reader over any bytes: the end records, the central directory, and
// reading every member through its method.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/zip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  archive::ZipArchive zip;
  std::string error;
  if (!archive::OpenZipBytes(std::vector<uint8_t>(data, data + size), zip, error)) return 0;
  std::vector<uint8_t> out;
  for (const archive::ZipMember& m : zip.members) archive::ReadMember(zip, m, 1u << 20, out, error);
  return 0;
}
