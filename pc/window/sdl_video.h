// SDL2's video and event functions, loaded at run time from the shared
// library: a program that never opens a window needs no SDL video, and a
// machine without the library gets a message instead of a failed start.
#pragma once

#include <SDL2/SDL.h>

#include <string>

namespace pc::window {

// The functions used, as (name) entries; each becomes a member of SdlVideo
// with the same name and SDL's own signature.
// clang-format off
#define ZV_SDL_VIDEO_FUNCTIONS(X)                                                          \
  X(SDL_InitSubSystem) X(SDL_QuitSubSystem) X(SDL_GetError) X(SDL_SetHint)                 \
  X(SDL_CreateWindow) X(SDL_DestroyWindow) X(SDL_GetWindowSize) X(SDL_SetWindowFullscreen) \
  X(SDL_GetWindowFlags) X(SDL_SetWindowMinimumSize) X(SDL_GetDisplayUsableBounds)          \
  X(SDL_CreateRenderer) X(SDL_DestroyRenderer) X(SDL_GetRendererOutputSize)                \
  X(SDL_SetRenderDrawColor) X(SDL_RenderClear) X(SDL_RenderCopy) X(SDL_RenderPresent)      \
  X(SDL_RenderReadPixels) X(SDL_CreateTexture) X(SDL_DestroyTexture) X(SDL_UpdateTexture)  \
  X(SDL_PollEvent) X(SDL_PeepEvents) X(SDL_PumpEvents) X(SDL_WaitEventTimeout)             \
  X(SDL_PushEvent) X(SDL_StartTextInput) X(SDL_Delay) X(SDL_GetCurrentVideoDriver)
// clang-format on

struct SdlVideo {
#define ZV_SDL_MEMBER(name) decltype(&::name) name = nullptr;
  ZV_SDL_VIDEO_FUNCTIONS(ZV_SDL_MEMBER)
#undef ZV_SDL_MEMBER
};

// The shared library's name (SDL2's stable ABI).
inline constexpr const char* kSdlLibrary = "libSDL2-2.0.so.0";

// Loads the library once and returns its functions; null, with the reason,
// when it or one of the functions is missing.
const SdlVideo* LoadSdlVideo(std::string* error);

}  // namespace pc::window
