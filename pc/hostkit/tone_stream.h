// The speaker's tone as a stream of samples, with every change at its own
// sample. The emulation hands over time-stamped changes (host clock, in
// nanoseconds) through a lock-free queue; the audio thread renders each buffer
// and puts each change at the sample that its time maps to. Nothing here
// touches an audio library, so all of it runs in tests with made-up clocks.
//
// The mapping from the host clock to the stream: the renderer is told when
// each buffer is asked for. A delay-locked loop smooths those times (devices
// call back with jitter) and follows the device's own sample rate as the host
// clock sees it. A change made at host time t sounds `latency_ns` after the
// smoothed time at which the stream passes t: a constant delay, chosen to be
// longer than one buffer so that every change is known before its buffer is
// made. A change that arrives too late for its sample anyway (a stalled
// producer) takes effect at the start of the buffer being made: late changes
// never pile up into a growing delay.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace pc::hostkit {

struct StampedTone {
  uint64_t host_ns = 0;  // when the emulated speaker changed, on the host's monotonic clock
  uint32_t hz = 0;       // the new tone; 0 is silence
};

// Single producer (the emulation's thread), single consumer (the audio
// thread), no locks: each side owns one index and publishes it with release.
class ToneQueue {
 public:
  static constexpr size_t kCapacity = 1024;

  // Producer side. False when full.
  bool Push(const StampedTone& change);
  bool Empty() const;

  // Consumer side.
  const StampedTone* Front() const;
  void Pop();

 private:
  std::array<StampedTone, kCapacity> slots_{};
  std::atomic<size_t> head_{0};  // next to read; written by the consumer
  std::atomic<size_t> tail_{0};  // next to write; written by the producer
};

// The host time of the stream's samples, from the times of the device's calls.
struct StreamClock {
  bool locked = false;
  double buffer_ns = 0;      // when the current buffer was asked for, smoothed
  double ns_per_sample = 0;  // the device's sample period on the host clock
  // The host time of the current buffer's first sample as the stream renders
  // it (before the latency), and its sample period: continuous from buffer to
  // buffer, following buffer_ns and ns_per_sample.
  double render_ns = 0;
  double slope = 0;
  uint64_t position = 0;  // samples made before the current buffer
  int count = 0;          // samples in the current buffer
  int calls = 0;          // since the start

  // A call for `count` samples at host time `now_ns`; moves the clock to that
  // buffer. The first call, and any after a gap far off the expected time (a
  // pause, an underrun), start the clock afresh.
  void Advance(uint64_t now_ns, int count, int sample_rate);
  // The stream position (fractional) at which host time t sounds, latency included.
  double PositionOf(uint64_t host_ns, uint64_t latency_ns) const;
};

// The time of a tone change as the program sees it, from the host's clock.
// Shortly after a timed wait the program's time is the wait's deadline plus
// what it did since: the time the host took to wake it, and the host's own
// work (drawing frames, starting the audio device), are not the program's.
// A program woken later than its delays catch up counts from the clock again
// (whole milliseconds, as it reads it), and so do the stamps. Stamps never go
// backwards.
class ToneStamper {
 public:
  // How far behind the clock a stamp may be: as far as the console's delays
  // catch up (20 ms); a change is never handed over too late for its sample
  // as long as this is shorter than the audio's latency.
  static constexpr uint64_t kCatchUpNs = 20000000;

  // A wait ended at end_ns: at its deadline (reached) or early, by input.
  void WaitEnded(uint64_t deadline_ns, uint64_t end_ns, bool reached);
  // Time the host spent on its own work since the last wait.
  void AddHostWork(uint64_t ns) { host_work_ns_ += ns; }
  // The stamp of a change made at host time now_ns.
  uint64_t Stamp(uint64_t now_ns);

 private:
  bool waited_ = false;  // the last wait ended at its deadline
  uint64_t deadline_ns_ = 0;
  uint64_t end_ns_ = 0;
  uint64_t host_work_ns_ = 0;
  uint64_t last_ns_ = 0;
};

class ToneRenderer {
 public:
  ToneRenderer(int sample_rate, uint64_t latency_ns)
      : sample_rate_(sample_rate), latency_ns_(latency_ns) {}

  // Fills out[0..count) for a call of the device at host time now_ns, taking
  // from the queue every change that falls before the buffer's end.
  void Render(int16_t* out, int count, uint64_t now_ns, ToneQueue& queue);
  // The next call starts the clock afresh (after the device was paused).
  void Restart() { clock_.locked = false; }

  uint32_t hz() const { return hz_; }
  const StreamClock& clock() const { return clock_; }
  // Changes that came too late for their sample since the start.
  uint64_t late_changes() const { return late_; }

  // Samples of the square wave for a tone, from a running phase (fraction of
  // a period in 0..1). Silence, and tones above the Nyquist frequency, are 0.
  static void Generate(int16_t* out, int count, uint32_t hz, double& phase, int sample_rate);

 private:
  int sample_rate_;
  uint64_t latency_ns_;
  StreamClock clock_;
  uint32_t hz_ = 0;
  double phase_ = 0;
  uint64_t late_ = 0;
};

}  // namespace pc::hostkit
