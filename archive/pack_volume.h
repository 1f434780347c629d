// Packs as read-only volumes of the DOS file layer: a zip through our own
// reader, the other formats through libarchive. Folders a pack only implies
// (by its members' names) are there too; a name that comes twice keeps its
// first entry; names that would leave the pack are not listed. A member is
// read whole when it is opened, its CRC-32 checked, and refused when it is
// larger than kMaxVolumeFileBytes.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "pc/dos.h"

namespace archive {

// The largest member a pack's volume reads: a handle holds its file whole.
constexpr uint64_t kMaxVolumeFileBytes = 32u << 20;

// Whether a Linux name is that of a pack taken as a volume (by its extension).
bool ClaimsPack(std::string_view name);
// The pack at a Linux path as a volume; null with a message for the user.
std::unique_ptr<pc::Volume> OpenPackVolume(const std::string& path, std::string& error);

// What the DOS file layer takes to open packs.
inline constexpr pc::VolumeOpener kPackOpener{ClaimsPack, OpenPackVolume};

}  // namespace archive
