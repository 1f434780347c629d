// The size of an ELF executable at the start of a file: where the card
// player ends and its payload starts. Read from the file's own headers, so
// every build of the player finds its payload without a size written into it
// by hand.
#pragma once

#include <cstdint>
#include <functional>

namespace card {

// Reads exactly `count` bytes of a file at `pos` into `buf`; false when the
// file ends first.
using ElfReader = std::function<bool(uint64_t pos, uint8_t* buf, uint16_t count)>;

// The size of the ELF executable at the start of a file of file_size bytes:
// the furthest end of its file header, program headers, section headers and
// of every segment and section with contents in the file, never beyond the
// file's end. False when the file does not start with an ELF header, ends
// before a header, or when its headers claim more than the file holds (each
// table is checked against the file's size before it is read).
bool ElfImageSize(const ElfReader& read_at, uint64_t file_size, uint32_t* size);

// The same for a file open on the PC; a failed read or positioning is a
// run-time error.
bool ElfImageSize(uint16_t handle, uint32_t* size);

}  // namespace card
