// The programs load the sound library (SDL2) at their first tone. These
// helpers find that library, hide it from a command (a private mount
// namespace with /dev/null bound over the file: present but not loadable),
// and read what SDL's disk audio driver wrote (16-bit mono samples).
#pragma once

#include <dlfcn.h>
#include <link.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/shell.h"

namespace zvtest {

// The soname the programs load.
inline constexpr const char* kSoundLibrary = "libSDL2-2.0.so.0";

// The file the loader finds for the soname; "" when it is not installed.
inline std::string SoundLibraryPath() {
  void* lib = dlopen(kSoundLibrary, RTLD_LAZY | RTLD_LOCAL);
  if (!lib) return {};
  link_map* map = nullptr;
  std::string path;
  if (dlinfo(lib, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name) path = map->l_name;
  dlclose(lib);
  return path;
}

// A shell command that runs `command` with the library hidden; "" when this
// machine does not permit a private mount namespace. Without the library
// installed, the command as it is.
inline std::string WithoutSoundLibrary(const std::string& command) {
  std::string lib = SoundLibraryPath();
  if (lib.empty()) return command;
  std::string hide = "mount --bind /dev/null " + Quote(lib);
  if (RunShell("unshare -rm sh -c " + Quote(hide) + " 2>/dev/null").status != 0) return {};
  return "unshare -rm sh -c " + Quote(hide + " && exec sh -c \"$0\"") + " " + Quote(command);
}

inline std::vector<int16_t> ReadSamples(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

}  // namespace zvtest
