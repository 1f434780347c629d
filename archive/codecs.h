// The decoders of a zip member's data, one per compression method. Each one
// fills `out`, sized to the member's recorded size, exactly: data that ends
// before it is full, data that would go on past it (a bomb or a damaged
// member) and data that breaks its method's rules all give false and a
// message for the user. Nothing here allocates more than a fixed table.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace archive {

inline constexpr const char* kEndsEarly =
    "the compressed data ends before the recorded size; damaged";
inline constexpr const char* kGoesOn =
    "decompresses to more than its recorded size (damaged, or a zip bomb); not read";
inline constexpr const char* kDamaged = "the compressed data is damaged";

// Method 1, shrink: LZW with 9- to 13-bit codes and partial clearing.
bool Unshrink(std::span<const uint8_t> in, std::span<uint8_t> out, std::string& error);
// Methods 2 to 5, reduce with compression factor 1 to 4: follower sets, then
// runs copied from up to 4 KiB back.
bool Unreduce(std::span<const uint8_t> in, int factor, std::span<uint8_t> out, std::string& error);
// Method 6, implode: Shannon-Fano trees over literals, lengths and distances.
// The member's general purpose flags say the window (bit 1) and whether
// literals have a tree (bit 2).
bool Explode(std::span<const uint8_t> in, uint16_t flags, std::span<uint8_t> out,
             std::string& error);
// Method 8 through zlib.
bool Inflate(std::span<const uint8_t> in, std::span<uint8_t> out, std::string& error);
// Method 9, deflate with a 64 KiB window, 16-bit lengths and two more
// distance codes (our own inflater; zlib does not read it).
bool Inflate64(std::span<const uint8_t> in, std::span<uint8_t> out, std::string& error);
// Method 12 through libbz2.
bool Bunzip2(std::span<const uint8_t> in, std::span<uint8_t> out, std::string& error);
// Method 14 through liblzma: the zip's own 4-byte header and the properties,
// then an LZMA stream, with an end mark when flag bit 1 is set.
bool UnLzma(std::span<const uint8_t> in, uint16_t flags, std::span<uint8_t> out,
            std::string& error);

// The name of a method for messages ("deflate", "method 97").
std::string MethodName(uint16_t method);

}  // namespace archive
