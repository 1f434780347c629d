// A directory's entries with their contents, for tests that check a failed
// write left a directory exactly as it was.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace zvtest {

// A file's bytes as they are when short, else as their size and a hash (a
// failure message stays readable).
inline std::string Short(const std::string& bytes) {
  if (bytes.size() <= 64) return bytes;
  uint64_t h = 14695981039346656037ull;  // FNV-1a
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  return std::to_string(bytes.size()) + " bytes, hash " + std::to_string(h);
}

// Each entry of a directory: a file's bytes, where a link points, or the kind
// of anything else (a device is never read).
inline std::map<std::string, std::string> Listing(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (auto& e : std::filesystem::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    if (e.is_symlink()) {
      out[name] = "-> " + std::filesystem::read_symlink(e.path()).string();
    } else if (e.is_regular_file()) {
      std::ifstream in(e.path(), std::ios::binary);
      out[name] = Short(std::string(std::istreambuf_iterator<char>(in), {}));
    } else {
      out[name] = e.is_character_file() ? "(character device)" : "(other)";
    }
  }
  return out;
}

}  // namespace zvtest
