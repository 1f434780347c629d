#include "pc/hostkit/tone_stream.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pc::hostkit {

namespace {

// A modest level: about a quarter of full scale, like a speaker in a case.
constexpr int16_t kAmplitude = 6000;
// The delay-locked loop's bandwidth: wide for the first second after a start,
// to settle quickly on the device's rate, then narrow, to smooth callback
// jitter of a few milliseconds down to a few samples.
constexpr double kSettleLoopHz = 0.5;
constexpr double kLoopHz = 0.1;
constexpr int kSettleCalls = 100;
// The stream's time closes its gap to the loop's over this many buffers, and
// runs at most this much faster or slower than the device while it does.
constexpr double kChaseBuffers = 16;
constexpr double kMaxChase = 0.005;
// A call this far from its expected time follows a stall (of the audio
// thread, or an underrun): the loop starts again from it. The stream's own
// time starts again only when it is this far behind or ahead.
constexpr double kStallNs = 50e6;
constexpr double kRestartNs = 500e6;
// Sound cards keep within a fraction of a percent of their nominal rate; a
// device paced by sleeps (SDL's disk writer) lags by a tenth on a busy machine.
constexpr double kMaxRateError = 0.25;

}  // namespace

bool ToneQueue::Push(const StampedTone& change) {
  size_t tail = tail_.load(std::memory_order_relaxed);
  if (tail - head_.load(std::memory_order_acquire) == kCapacity) return false;
  slots_[tail % kCapacity] = change;
  tail_.store(tail + 1, std::memory_order_release);
  return true;
}

bool ToneQueue::Empty() const {
  return head_.load(std::memory_order_acquire) == tail_.load(std::memory_order_acquire);
}

const StampedTone* ToneQueue::Front() const {
  size_t head = head_.load(std::memory_order_relaxed);
  if (head == tail_.load(std::memory_order_acquire)) return nullptr;
  return &slots_[head % kCapacity];
}

void ToneQueue::Pop() {
  head_.store(head_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

void StreamClock::Advance(uint64_t now_ns, int samples, int sample_rate) {
  double nominal = 1e9 / sample_rate;
  double now = static_cast<double>(now_ns);
  if (!locked) {
    locked = true;
    buffer_ns = render_ns = now;
    ns_per_sample = slope = nominal;
    position = 0;
    count = samples;
    calls = 0;
    return;
  }
  double period = count * ns_per_sample;
  double expected = buffer_ns + period;
  double error = now - expected;
  position += static_cast<uint64_t>(count);
  render_ns += count * slope;
  count = samples;
  if (std::fabs(error) > kStallNs) {
    // Changes already handed over keep their spacing: the stream catches up
    // with the device slowly, below, instead of jumping over them.
    buffer_ns = now;  // keeps the rate learnt so far
    if (std::fabs(buffer_ns - render_ns) > kRestartNs) render_ns = now;
  } else {
    // Second-order loop (as in F. Adriaensen, "Using a DLL to filter time").
    double bandwidth = ++calls < kSettleCalls ? kSettleLoopHz : kLoopHz;
    double omega = 2 * std::numbers::pi * bandwidth * period * 1e-9;
    buffer_ns = expected + std::numbers::sqrt2 * omega * error;
    ns_per_sample += omega * omega * error / (period / ns_per_sample);
    ns_per_sample =
        std::clamp(ns_per_sample, nominal * (1 - kMaxRateError), nominal * (1 + kMaxRateError));
  }
  // The stream's own time follows the loop without jumps: it closes the gap
  // over a few buffers by running a little faster or slower, so that a
  // correction stretches notes by a fraction instead of moving one edge.
  slope = ns_per_sample + (buffer_ns - render_ns) / (kChaseBuffers * samples);
  slope = std::clamp(slope, ns_per_sample * (1 - kMaxChase), ns_per_sample * (1 + kMaxChase));
}

double StreamClock::PositionOf(uint64_t host_ns, uint64_t latency_ns) const {
  double since = static_cast<double>(host_ns) + static_cast<double>(latency_ns) - render_ns;
  return static_cast<double>(position) + since / slope;
}

void ToneStamper::WaitEnded(uint64_t deadline_ns, uint64_t end_ns, bool reached) {
  waited_ = reached;
  deadline_ns_ = deadline_ns;
  end_ns_ = end_ns;
  host_work_ns_ = 0;
}

uint64_t ToneStamper::Stamp(uint64_t now_ns) {
  constexpr uint64_t kNsPerMs = 1000000;
  uint64_t stamp = now_ns / kNsPerMs * kNsPerMs;
  if (waited_ && now_ns >= end_ns_ && now_ns - deadline_ns_ <= kCatchUpNs) {
    uint64_t since = now_ns - end_ns_;
    stamp = deadline_ns_ + since - std::min(host_work_ns_, since);
  }
  stamp = std::max(stamp, last_ns_);
  last_ns_ = stamp;
  return stamp;
}

void ToneRenderer::Generate(int16_t* out, int count, uint32_t hz, double& phase, int sample_rate) {
  if (hz == 0 || hz * 2 > static_cast<uint32_t>(sample_rate)) {
    // Silence, and above the Nyquist frequency nothing audible either.
    std::fill(out, out + count, int16_t{0});
    return;
  }
  double step = static_cast<double>(hz) / sample_rate;
  for (int i = 0; i < count; ++i) {
    out[i] = phase < 0.5 ? kAmplitude : static_cast<int16_t>(-kAmplitude);
    phase += step;
    if (phase >= 1.0) phase -= 1.0;
  }
}

void ToneRenderer::Render(int16_t* out, int count, uint64_t now_ns, ToneQueue& queue) {
  clock_.Advance(now_ns, count, sample_rate_);
  int at = 0;
  while (const StampedTone* change = queue.Front()) {
    double offset =
        clock_.PositionOf(change->host_ns, latency_ns_) - static_cast<double>(clock_.position);
    double sample = std::floor(offset + 0.5);
    if (sample >= count) break;  // a later buffer's
    if (sample < 0) ++late_;
    int start = std::max(at, static_cast<int>(std::max(sample, 0.0)));
    Generate(out + at, start - at, hz_, phase_, sample_rate_);
    at = start;
    hz_ = change->hz;
    queue.Pop();
  }
  Generate(out + at, count - at, hz_, phase_, sample_rate_);
}

}  // namespace pc::hostkit
