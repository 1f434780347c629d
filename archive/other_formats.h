// Packs of the other formats of the period, as far as libarchive reads them
// (LHA/LZH, RAR, 7-Zip, CAB, tar): their entries listed, and one entry read
// whole under a size limit, the library's own checks (CRC included) in force.
// This header names nothing of the library, so that its C names stay in one
// file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace other_formats {

struct Header {
  std::string name;  // as stored, UTF-8 where the library can tell
  bool dir = false;
  bool regular = false;  // a plain file (links and devices are neither)
  bool encrypted = false;
  uint64_t size = 0;
  int64_t mtime = 0;  // seconds since 1970
};

// Whether a Linux name has an extension of these packs, in any case.
bool HasPackExtension(std::string_view name);
// Every entry's header, in the order stored; refused past max_entries.
bool ListPack(const std::string& path, uint64_t max_entries, std::vector<Header>& out,
              std::string& error);
// The data of the entry at that place in the order stored; refused once it
// passes max_bytes, or when the library reports damage.
bool ReadEntry(const std::string& path, size_t ordinal, uint64_t max_bytes,
               std::vector<uint8_t>& out, std::string& error);

}  // namespace other_formats
