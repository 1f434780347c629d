#include "pc/hostkit/speaker_audio.h"

#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

namespace pc::hostkit {

namespace {

// The few functions of SDL2 used here, resolved from the library at run time.
struct SdlApi {
  decltype(&SDL_LogSetOutputFunction) LogSetOutputFunction;
  decltype(&SDL_SetHint) SetHint;
  decltype(&SDL_InitSubSystem) InitSubSystem;
  decltype(&SDL_QuitSubSystem) QuitSubSystem;
  decltype(&SDL_OpenAudioDevice) OpenAudioDevice;
  decltype(&SDL_PauseAudioDevice) PauseAudioDevice;
  decltype(&SDL_CloseAudioDevice) CloseAudioDevice;
};

// The library's run-time name (its soname): present wherever SDL2 is installed.
constexpr const char* kSdlLibrary = "libSDL2-2.0.so.0";

template <typename F>
bool Resolve(void* lib, const char* name, F& f) {
  f = reinterpret_cast<F>(dlsym(lib, name));
  return f != nullptr;
}

// Loaded once per process and kept: SDL's threads may outlive a device.
const SdlApi* LoadSdl() {
  static SdlApi api;
  static const SdlApi* loaded = []() -> const SdlApi* {
    void* lib = dlopen(kSdlLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!lib) return nullptr;
    bool ok = Resolve(lib, "SDL_LogSetOutputFunction", api.LogSetOutputFunction) &&
              Resolve(lib, "SDL_SetHint", api.SetHint) &&
              Resolve(lib, "SDL_InitSubSystem", api.InitSubSystem) &&
              Resolve(lib, "SDL_QuitSubSystem", api.QuitSubSystem) &&
              Resolve(lib, "SDL_OpenAudioDevice", api.OpenAudioDevice) &&
              Resolve(lib, "SDL_PauseAudioDevice", api.PauseAudioDevice) &&
              Resolve(lib, "SDL_CloseAudioDevice", api.CloseAudioDevice);
    if (!ok) {
      dlclose(lib);
      return nullptr;
    }
    return &api;
  }();
  return loaded;
}

void DiscardLog(void*, int, SDL_LogPriority, const char*) {}

// Runs f with standard error sent to /dev/null: the ALSA library prints its
// complaints (no card, no configuration) straight to fd 2.
template <typename F>
auto WithStderrSilenced(F f) {
  int saved = dup(2);
  int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (saved >= 0 && null_fd >= 0) dup2(null_fd, 2);
  auto result = f();
  if (saved >= 0) {
    dup2(saved, 2);
    close(saved);
  }
  if (null_fd >= 0) close(null_fd);
  return result;
}

uint64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

}  // namespace

SpeakerAudio::~SpeakerAudio() {
  Close();
}

void SpeakerAudio::Callback(void* self, uint8_t* stream, int len) {
  auto* me = static_cast<SpeakerAudio*>(self);
  me->renderer_->Render(reinterpret_cast<int16_t*>(stream), len / 2, MonotonicNs(), me->queue_);
}

bool SpeakerAudio::Open() {
  if (device_ || tried_) return device_ != 0;
  tried_ = true;
  const SdlApi* sdl = LoadSdl();
  if (!sdl) return false;
  sdl->LogSetOutputFunction(DiscardLog, nullptr);
  sdl->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  device_ = WithStderrSilenced([this, sdl]() -> uint32_t {
    if (sdl->InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;
    SDL_AudioSpec want{}, have{};
    want.freq = kSampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = kBufferSamples;
    want.callback = &SpeakerAudio::Callback;
    want.userdata = this;
    renderer_ = std::make_unique<ToneRenderer>(kSampleRate, kLatencyNs);
    // No allowed changes: SDL converts to whatever the device wants.
    SDL_AudioDeviceID dev = sdl->OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (dev == 0) sdl->QuitSubSystem(SDL_INIT_AUDIO);
    return dev;
  });
  paused_ = true;
  if (device_ && hz_ != 0) SetTone(hz_, MonotonicNs());
  return device_ != 0;
}

bool SpeakerAudio::FlushPending() {
  if (pending_ && queue_.Push(*pending_)) pending_.reset();
  return !pending_;
}

void SpeakerAudio::SetTone(uint32_t hz, uint64_t at_ns) {
  hz_ = hz;
  if (!device_) return;
  last_change_ns_ = at_ns;
  // A full queue means over a thousand changes within a few buffers: the
  // newest of them stands for the rest.
  if (!FlushPending() || !queue_.Push({at_ns, hz})) pending_ = StampedTone{at_ns, hz};
  if (hz != 0) Resume();
}

void SpeakerAudio::Resume() {
  if (!device_ || !paused_) return;
  renderer_->Restart();  // the audio thread is stopped: nothing else touches it
  LoadSdl()->PauseAudioDevice(device_, 0);
  paused_ = false;
}

std::optional<uint64_t> SpeakerAudio::PauseIfSilent(uint64_t now_ns) {
  if (!device_ || paused_ || hz_ != 0) return std::nullopt;
  // The last change must have been played: out of the queue, and its buffer made.
  uint64_t played = last_change_ns_ + kLatencyNs + kLatencyNs / 2;
  if (!FlushPending() || !queue_.Empty() || now_ns < played)
    return std::max(played, now_ns + kLatencyNs / 2);
  LoadSdl()->PauseAudioDevice(device_, 1);
  paused_ = true;
  return std::nullopt;
}

void SpeakerAudio::Close() {
  if (!device_) return;
  const SdlApi* sdl = LoadSdl();
  WithStderrSilenced([this, sdl] {
    sdl->CloseAudioDevice(device_);
    sdl->QuitSubSystem(SDL_INIT_AUDIO);
    return 0;
  });
  device_ = 0;
}

}  // namespace pc::hostkit
