// A zip archive read without trusting it: the end record (zip64 too), the
// central directory with every count, size and offset checked before anything
// is allocated for it, member names as real names, and a member read whole
// into memory through its method with its CRC-32 checked. The archive comes
// from a file (read in pieces with pread) or from bytes in memory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace archive {

// A directory claiming more members than this is refused: packs hold hundreds.
constexpr uint64_t kMaxMembers = 100000;
// The central directory is read whole; 100,000 members with long names fit.
constexpr uint64_t kMaxDirectoryBytes = 32u << 20;

struct ZipMember {
  std::string name;    // UTF-8, '/' between folders, checked to stay inside the pack
  uint16_t flags = 0;  // the general purpose bits
  uint16_t method = 0;
  uint32_t crc32 = 0;
  uint32_t dos_time = 0;  // packed DOS date (high word) and time, as stored
  uint64_t packed_size = 0;
  uint64_t size = 0;
  uint64_t local_offset = 0;  // of its local header, from the start of the file
  bool is_dir = false;
  std::string refusal;  // not empty: listed, never read (encrypted, a link, a name out of the pack)
};

struct ZipArchive {
  std::string path;            // empty when the bytes are in memory
  std::vector<uint8_t> bytes;  // the whole archive, when read from memory
  uint64_t size = 0;
  uint64_t data_end = 0;  // where the central directory starts: members lie before it
  std::vector<ZipMember> members;
};

// Reads the directory of the archive at path. False with a message for the
// user (without the path).
bool OpenZip(const std::string& path, ZipArchive& zip, std::string& error);
// The same over bytes in memory (tests, fuzzing).
bool OpenZipBytes(std::vector<uint8_t> bytes, ZipArchive& zip, std::string& error);

// The member of that name: the exact name first, then one that differs only
// in the case of ASCII letters (DOS packs store capitals). Null when none.
const ZipMember* FindMember(const ZipArchive& zip, std::string_view name);

// Reads a member whole. Members larger than max_bytes are refused before
// anything is allocated; the data must decode to exactly the recorded size
// and CRC-32, or nothing is returned.
bool ReadMember(const ZipArchive& zip, const ZipMember& member, uint64_t max_bytes,
                std::vector<uint8_t>& out, std::string& error);

// A stored name made safe: backslashes as separators, "." and empty parts
// dropped; an absolute name, a drive or ".." leaves it empty. is_dir tells
// whether it ended in a separator.
std::string InsideName(std::string name, bool& is_dir);

// Whether a name ends in ".zip", in any case.
bool HasZipExtension(std::string_view name);

}  // namespace archive
