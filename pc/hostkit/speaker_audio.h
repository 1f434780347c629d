// The PC speaker on the sound card: the SDL2 glue around ToneRenderer. SDL2 is
// loaded when the first tone needs it, not linked: a machine without the
// library (or without an audio device) plays silently, and a program that never
// sounds never loads it. The emulation hands over each change with its host
// time; SDL's audio thread renders them at their samples (tone_stream.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "pc/hostkit/tone_stream.h"

namespace pc::hostkit {

class SpeakerAudio {
 public:
  // 48 kHz with 480-sample buffers: 10 ms per buffer.
  static constexpr int kSampleRate = 48000;
  static constexpr int kBufferSamples = 480;
  // A change sounds this long after its host time: three buffers, so that the
  // buffer holding its sample is made after the change was handed over, even
  // when the device calls back early or the program was woken late.
  static constexpr uint64_t kLatencyNs = 3ull * kBufferSamples * 1000000000ull / kSampleRate;

  SpeakerAudio() = default;
  ~SpeakerAudio();
  SpeakerAudio(const SpeakerAudio&) = delete;
  SpeakerAudio& operator=(const SpeakerAudio&) = delete;

  // Loads SDL2 and opens the default output device (48 kHz, mono, 480-sample
  // buffers). Returns whether a device is open; libraries' messages are kept
  // off the terminal. Safe to call again: a failed attempt is not repeated.
  bool Open();
  bool open() const { return device_ != 0; }
  // Starts the device's callbacks if they were paused (also done by SetTone).
  void Resume();
  // The tone from host time at_ns (CLOCK_MONOTONIC) on; 0 is silence. Times
  // must not go backwards.
  void SetTone(uint32_t hz, uint64_t at_ns);
  // Stops the device's callbacks while silent (so an idle program does not
  // wake up 100 times a second); the next tone starts it again. While the last
  // changes are still to be played it waits: then it returns the host time
  // (ns) at which to ask again.
  std::optional<uint64_t> PauseIfSilent(uint64_t now_ns);
  void Close();

 private:
  static void Callback(void* self, uint8_t* stream, int len);
  // Hands over the change that found the queue full, if any.
  bool FlushPending();

  uint32_t device_ = 0;
  bool tried_ = false;
  bool paused_ = true;
  uint32_t hz_ = 0;  // the last tone handed over
  uint64_t last_change_ns_ = 0;
  std::optional<StampedTone> pending_;  // newest change not yet in the queue
  ToneQueue queue_;
  // Made at Open with the device's rate; then used only by the audio thread.
  std::unique_ptr<ToneRenderer> renderer_;
};

}  // namespace pc::hostkit
