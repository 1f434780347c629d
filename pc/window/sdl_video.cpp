/*
 * Loads SDL2's shared library once and fills a static SdlVideo with each listed function; the
 * table or the failure message is kept, so every later call returns the same outcome without
 * retrying.
 */
#include "pc/window/sdl_video.h"

#include <dlfcn.h>

namespace pc::window {

const SdlVideo* LoadSdlVideo(std::string* error) {
  static SdlVideo sdl;
  static std::string failure;
  static bool tried = false;
  if (!tried) {
    tried = true;
    // The handle stays open for the whole run: the functions live in it.
    void* lib = dlopen(kSdlLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
      const char* why = dlerror();
      failure = std::string("cannot load ") + kSdlLibrary + ": " + (why ? why : "not found");
    }
// Lookups stop at the first failure, so the message names the first missing function.
#define ZV_SDL_LOAD(name)                                                \
  if (lib && failure.empty()) {                                          \
    sdl.name = reinterpret_cast<decltype(sdl.name)>(dlsym(lib, #name));  \
    if (!sdl.name) failure = std::string(kSdlLibrary) + " lacks " #name; \
  }
    ZV_SDL_VIDEO_FUNCTIONS(ZV_SDL_LOAD)
#undef ZV_SDL_LOAD
  }
  if (!failure.empty()) {
    if (error) *error = failure;
    return nullptr;
  }
  return &sdl;
}

}  // namespace pc::window
