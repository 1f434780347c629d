#include "card/elf_image.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "pc/dos.h"
#include "pc/runtime.h"

namespace card {

namespace {

void Check(int error) {
  if (error != 0) pc::RunError(error);
}

// Reads exactly `count` bytes at `pos`; false when the file ends first.
bool ReadAt(uint16_t handle, uint64_t pos, uint8_t* buf, uint16_t count) {
  if (pos > UINT32_MAX) return false;
  Check(pc::DosSeek(handle, static_cast<uint32_t>(pos)));
  uint16_t got = 0;
  Check(pc::DosRead(handle, buf, count, &got));
  return got == count;
}

// ELF field reader for either byte order.
struct ElfFields {
  bool big_endian = false;
  uint64_t Get(const uint8_t* p, int size) const {
    uint64_t v = 0;
    for (int i = 0; i < size; ++i) {
      int at = big_endian ? i : size - 1 - i;
      v = v << 8 | p[at];
    }
    return v;
  }
};

// Offsets in the file header and in the program and section headers, for the
// 32-bit and the 64-bit class (System V ABI, ELF file format).
struct ElfLayout {
  int word;  // size of an address or offset field
  int e_phoff, e_shoff, e_ehsize, e_phentsize, e_phnum, e_shentsize, e_shnum;
  int p_offset, p_filesz;
  int sh_type, sh_offset, sh_size;
};
constexpr ElfLayout kElf32{4,    0x1C, 0x20, 0x28, 0x2A, 0x2C, 0x2E,
                           0x30, 0x04, 0x10, 0x04, 0x10, 0x14};
constexpr ElfLayout kElf64{8,    0x20, 0x28, 0x34, 0x36, 0x38, 0x3A,
                           0x3C, 0x08, 0x20, 0x04, 0x18, 0x20};
constexpr uint32_t kShtNobits = 8;  // a section that takes no room in the file (.bss)

}  // namespace

bool ElfImageSize(const ElfReader& read_at, uint64_t file_size, uint32_t* size) {
  std::array<uint8_t, 64> h{};
  if (!read_at(0, h.data(), 52)) return false;  // 52: the 32-bit header
  if (std::memcmp(h.data(),
                  "\x7F"
                  "ELF",
                  4) != 0)
    return false;
  if (h[4] != 1 && h[4] != 2) return false;
  if (h[5] != 1 && h[5] != 2) return false;
  const ElfLayout& L = h[4] == 2 ? kElf64 : kElf32;
  if (h[4] == 2 && !read_at(0, h.data(), 64)) return false;
  const ElfFields f{h[5] == 2};

  const uint64_t phoff = f.Get(&h[L.e_phoff], L.word), shoff = f.Get(&h[L.e_shoff], L.word);
  const uint64_t phentsize = f.Get(&h[L.e_phentsize], 2), shentsize = f.Get(&h[L.e_shentsize], 2);
  uint64_t phnum = f.Get(&h[L.e_phnum], 2), shnum = f.Get(&h[L.e_shnum], 2);
  uint64_t end = f.Get(&h[L.e_ehsize], 2);
  std::array<uint8_t, 64> e{};
  // Whether count entries of entsize bytes from `at` lie inside the file:
  // headers that claim more are no player's, and their tables are never read.
  auto fits = [&](uint64_t at, uint64_t count, uint64_t entsize) {
    return at <= file_size && count <= (file_size - at) / entsize;
  };

  // More than 65,279 sections: the count is in the first section header.
  if (shnum == 0 && shoff != 0 && shentsize >= static_cast<uint64_t>(L.sh_size + L.word)) {
    if (!read_at(shoff, e.data(), static_cast<uint16_t>(L.sh_size + L.word))) return false;
    shnum = f.Get(&e[L.sh_size], L.word);
  }
  if (phnum > 0 && phentsize >= static_cast<uint64_t>(L.p_filesz + L.word)) {
    if (!fits(phoff, phnum, phentsize)) return false;
    end = std::max(end, phoff + phnum * phentsize);
    for (uint64_t i = 0; i < phnum; ++i) {
      if (!read_at(phoff + i * phentsize, e.data(), static_cast<uint16_t>(L.p_filesz + L.word)))
        return false;
      if (!fits(f.Get(&e[L.p_offset], L.word), f.Get(&e[L.p_filesz], L.word), 1)) return false;
      end = std::max(end, f.Get(&e[L.p_offset], L.word) + f.Get(&e[L.p_filesz], L.word));
    }
  }
  if (shnum > 0 && shentsize >= static_cast<uint64_t>(L.sh_size + L.word)) {
    if (!fits(shoff, shnum, shentsize)) return false;
    end = std::max(end, shoff + shnum * shentsize);
    for (uint64_t i = 0; i < shnum; ++i) {
      if (!read_at(shoff + i * shentsize, e.data(), static_cast<uint16_t>(L.sh_size + L.word)))
        return false;
      if (f.Get(&e[L.sh_type], 4) == kShtNobits) continue;
      if (!fits(f.Get(&e[L.sh_offset], L.word), f.Get(&e[L.sh_size], L.word), 1)) return false;
      end = std::max(end, f.Get(&e[L.sh_offset], L.word) + f.Get(&e[L.sh_size], L.word));
    }
  }
  // Contents past the end of the file: not a player either.
  if (end > file_size) return false;
  *size = static_cast<uint32_t>(end);
  return true;
}

bool ElfImageSize(uint16_t handle, uint32_t* size) {
  uint32_t file_size = 0;
  Check(pc::DosFileSize(handle, &file_size));
  return ElfImageSize([handle](uint64_t pos, uint8_t* buf,
                               uint16_t count) { return ReadAt(handle, pos, buf, count); },
                      file_size, size);
}

}  // namespace card
