#include "pc/terminal/speaker_audio.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>

namespace pc::terminal {

namespace {

// 48 kHz with 480-sample buffers: 10 ms of latency per buffer, small enough
// for the note lengths of ANSI music (a 1/64 note at tempo 255 lasts 15 ms).
constexpr int kSampleRate = 48000;
constexpr int kBufferSamples = 480;
// A modest level: about a quarter of full scale, like a speaker in a case.
constexpr int16_t kAmplitude = 6000;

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

}  // namespace

SpeakerAudio::~SpeakerAudio() {
  Close();
}

void SpeakerAudio::Generate(int16_t* out, int count, uint32_t hz, double& phase, int sample_rate) {
  if (hz == 0 || hz * 2 > static_cast<uint32_t>(sample_rate)) {
    // Silence, and above the Nyquist frequency nothing audible either.
    for (int i = 0; i < count; ++i) out[i] = 0;
    return;
  }
  double step = static_cast<double>(hz) / sample_rate;
  for (int i = 0; i < count; ++i) {
    out[i] = phase < 0.5 ? kAmplitude : static_cast<int16_t>(-kAmplitude);
    phase += step;
    if (phase >= 1.0) phase -= 1.0;
  }
}

void SpeakerAudio::Callback(void* self, uint8_t* stream, int len) {
  auto* me = static_cast<SpeakerAudio*>(self);
  Generate(reinterpret_cast<int16_t*>(stream), len / 2, me->hz_.load(std::memory_order_relaxed),
           me->phase_, me->sample_rate_);
}

bool SpeakerAudio::Open() {
  if (device_ || tried_) return device_ != 0;
  tried_ = true;
  SDL_LogSetOutputFunction(DiscardLog, nullptr);
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  device_ = WithStderrSilenced([this]() -> uint32_t {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;
    SDL_AudioSpec want{}, have{};
    want.freq = kSampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = kBufferSamples;
    want.callback = &SpeakerAudio::Callback;
    want.userdata = this;
    // No allowed changes: SDL converts to whatever the device wants.
    SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (dev == 0) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return 0;
    }
    sample_rate_ = have.freq;
    return dev;
  });
  paused_ = true;
  if (device_ && hz_.load() != 0) SetTone(hz_.load());
  return device_ != 0;
}

void SpeakerAudio::SetTone(uint32_t hz) {
  hz_.store(hz, std::memory_order_relaxed);
  if (device_ && hz != 0 && paused_) {
    SDL_PauseAudioDevice(device_, 0);
    paused_ = false;
  }
}

void SpeakerAudio::PauseIfSilent() {
  if (device_ && !paused_ && hz_.load(std::memory_order_relaxed) == 0) {
    SDL_PauseAudioDevice(device_, 1);
    paused_ = true;
  }
}

void SpeakerAudio::Close() {
  if (!device_) return;
  WithStderrSilenced([this] {
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return 0;
  });
  device_ = 0;
}

}  // namespace pc::terminal
