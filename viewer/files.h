// Screen files from Linux paths, for the options beside the show: reading a
// file whole with its SAUCE record, reading only the record, and turning the
// command line's paths into the list of files to show. Only regular files are
// read; a FIFO, a device or a directory is refused before anything is read
// from it, so nothing can block.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "viewer/sauce.h"

namespace viewer {

// Larger files are refused: art is kilobytes, and a file this size would take
// minutes to draw.
constexpr uint64_t kMaxScreenFileBytes = 16u << 20;

struct ScreenFile {
  std::string path;
  std::vector<uint8_t> bytes;
  SauceInfo sauce;
};

// Reads the file whole and its record. False with a message for the user
// (the reason, without the path).
bool LoadScreenFile(const std::string& path, ScreenFile& file, std::string& error);
// Reads only the record from the file's end (a file of any size).
bool ReadSauceFile(const std::string& path, SauceInfo& sauce, std::string& error);

// Whether a Linux file name has one of the show's screen extensions, in any case.
bool HasScreenExtension(const std::string& name);

// Each argument as files to show: a directory gives its screen files in the
// order of their names' bytes, anything else stands for itself (it is checked
// when it is loaded). Directories that cannot be listed add a message.
std::vector<std::string> ExpandPaths(const std::vector<std::string>& args,
                                     std::vector<std::string>& errors);

}  // namespace viewer
