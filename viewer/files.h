// Screen files from Linux paths, for the options beside the show: reading a
// file whole with its SAUCE record, reading only the record, and turning the
// command line's paths into the list of files to show. Only regular files are
// read; a FIFO, a device or a directory is refused before anything is read
// from it, so nothing can block.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/sauce.h"

namespace viewer {

// Larger files are refused: art is kilobytes, and a file this size would take
// minutes to draw.
constexpr uint64_t kMaxScreenFileBytes = 16u << 20;

struct ScreenFile {
  std::string path;
  std::vector<uint8_t> bytes;
  formats::SauceInfo sauce;
};

// The name that stands for standard input wherever a file is read.
constexpr const char* kStandardInput = "-";

// Standard input read whole, once for the process (a pipe is read as it
// comes, to its end), up to kMaxScreenFileBytes; every later call gives the
// same bytes. False with the reason when it cannot be read or is larger.
bool ReadStandardInput(std::vector<uint8_t>& out, std::string& error);

// Reads the file whole and its record ("-": standard input). False with a
// message for the user (the reason, without the path).
bool LoadScreenFile(const std::string& path, ScreenFile& file, std::string& error);
// Reads only the record from the file's end (a file of any size).
bool ReadSauceFile(const std::string& path, formats::SauceInfo& sauce, std::string& error);

// A member of a pack, named "pack.zip:MEMBER" or "pack.zip/MEMBER" (when
// no such Linux path exists): the pack's path and the member's name. Loading
// and reading the record take such names like files; the member is read into
// memory whole, under the same size limit, and only when its CRC-32 holds.
bool SplitMemberPath(const std::string& path, std::string& pack, std::string& member);
// Whether the path is a regular file named *.zip (any case).
bool IsZipPack(const std::string& path);
// Whether the path is a regular file named as a pack of any format read
// (zip, and what archive/other_formats.h lists): taken as zip packs are.
bool IsPack(const std::string& path);
// What --info says of a pack: its FILE_ID.DIZ first when it has one, then a
// line per member (size, method, name, why it is refused). False with a
// message when the pack cannot be read.
bool DescribePack(const std::string& path, std::string& text, std::string& error);

// Whether a Linux file name has one of the show's screen extensions, in any case.
bool HasScreenExtension(const std::string& name);

// Each argument as files to show: a directory gives its screen files in the
// order of their names' bytes, a zip pack its FILE_ID.DIZ and then its screen
// members in the same order (as "pack.zip:MEMBER"), anything else stands for itself (it is checked
// when it is loaded). Directories that cannot be listed add a message.
std::vector<std::string> ExpandPaths(const std::vector<std::string>& args,
                                     std::vector<std::string>& errors);

}  // namespace viewer
