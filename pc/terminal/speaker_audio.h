// The PC speaker on the sound card: a square wave at the current tone, made by
// SDL2's audio callback on its own thread. The emulation only stores a
// frequency; the callback reads it and keeps the wave's phase continuous
// across changes. Without an audio device everything here is a no-op.
#pragma once

#include <atomic>
#include <cstdint>

namespace pc::terminal {

class SpeakerAudio {
 public:
  SpeakerAudio() = default;
  ~SpeakerAudio();
  SpeakerAudio(const SpeakerAudio&) = delete;
  SpeakerAudio& operator=(const SpeakerAudio&) = delete;

  // Opens the default output device (48 kHz, mono, 480-sample buffers).
  // Returns whether a device is open; libraries' messages are kept off the
  // terminal. Safe to call again: a failed attempt is not repeated.
  bool Open();
  bool open() const { return device_ != 0; }
  // The tone to sound from now on; 0 is silence.
  void SetTone(uint32_t hz);
  // Stops the device's callbacks while silent (so an idle program does not
  // wake up 100 times a second); the next tone starts it again.
  void PauseIfSilent();
  void Close();

  // Samples of the square wave for a tone, from a running phase (fraction of
  // a period in 0..1), for tests of the wave generator.
  static void Generate(int16_t* out, int count, uint32_t hz, double& phase, int sample_rate);

 private:
  static void Callback(void* self, uint8_t* stream, int len);

  uint32_t device_ = 0;
  bool tried_ = false;
  bool paused_ = true;
  int sample_rate_ = 48000;
  std::atomic<uint32_t> hz_{0};
  double phase_ = 0;  // only the callback thread touches it
};

}  // namespace pc::terminal
