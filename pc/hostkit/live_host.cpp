#include "pc/hostkit/live_host.h"

#include <algorithm>
#include <climits>

#include "pc/hostkit/linux_side.h"
#include "pc/pc.h"

namespace pc::hostkit {

namespace {

constexpr uint64_t kNsPerMs = 1000000;
static_assert(ToneStamper::kCatchUpNs + 5 * kNsPerMs <= SpeakerAudio::kLatencyNs);

// A sleep longer than this in silence lets the audio thread sleep too.
constexpr uint64_t kLongSleepMs = 100;

}  // namespace

LiveHost::LiveHost(bool sound, bool mouse) : sound_(sound), mouse_(mouse) {
  start_ms_ = NowMs();
}

LiveHost::~LiveHost() {
  audio_.Close();
}

uint64_t LiveHost::NowMs() {
  return ClockMs(CLOCK_MONOTONIC);
}

uint32_t LiveHost::MsSinceMidnight() {
  return LocalMsSinceMidnight();
}

void LiveHost::EnsureActive() {
  if (active_) return;
  TakeDevices();
  active_ = true;
}

void LiveHost::HoldNextFrame() {
  last_frame_ms_ = NowMs();
}

void LiveHost::Frame(uint64_t now) {
  if (DrawFrame(now)) last_frame_ms_ = now;
}

void LiveHost::Poll() {
  // This runs for every character written: even the coarse clock, read each
  // time, would cost a fifth of the interpreter's time. The clock is read
  // every poll_stride_ polls; the stride doubles while reads find the clock
  // unmoved (a fast loop) and drops to 1 when a read finds a frame's time
  // gone by (slow polls), so frames and Ctrl-C stay on time either way.
  if (--polls_left_ > 0) return;
  uint64_t now = ClockMs(CLOCK_MONOTONIC_COARSE);
  if (now == last_clock_ms_)
    poll_stride_ = std::min(poll_stride_ * 2, kMaxPollStride);
  else if (now >= last_clock_ms_ + kFrameMs)
    poll_stride_ = 1;
  last_clock_ms_ = now;
  polls_left_ = poll_stride_;
  if (now < next_poll_ms_) return;
  next_poll_ms_ = now + kFrameMs;
  uint64_t start = MonotonicNs();
  EnsureActive();
  TakeEvents(now);
  if (now >= last_frame_ms_ + kFrameMs) Frame(now);
  stamper_.AddHostWork(MonotonicNs() - start);
}

void LiveHost::EndWait(uint64_t deadline_ms, bool reached) {
  stamper_.WaitEnded(deadline_ms * kNsPerMs, MonotonicNs(), reached);
}

uint64_t LiveHost::NextBlinkChange(uint64_t now) const {
  auto next = [&](uint64_t half) { return start_ms_ + ((now - start_ms_) / half + 1) * half; };
  uint64_t wake = kForever;
  if (CellsBlink()) wake = std::min(wake, next(kBlinkHalfMs));
  if (CursorBlinks()) wake = std::min(wake, next(kCursorHalfMs));
  return wake;
}

bool LiveHost::BlinkOn(uint64_t now) const {
  return ((now - start_ms_) / kBlinkHalfMs) % 2 == 0;
}

bool LiveHost::CursorOn(uint64_t now) const {
  return ((now - start_ms_) / kCursorHalfMs) % 2 == 0;
}

int LiveHost::SleepTimeoutMs(uint64_t wake_ms) {
  if (wake_ms == kForever) return -1;
  // Measured from now, after the drawing, which may have taken a while.
  uint64_t now = NowMs();
  return wake_ms > now ? static_cast<int>(std::min<uint64_t>(wake_ms - now, INT_MAX)) : 0;
}

void LiveHost::WaitUntil(uint64_t deadline_ms, bool wake_on_input) {
  // A deadline already past (a delay loop catching up) costs no more than a Poll.
  if (!wake_on_input && deadline_ms <= NowMs()) {
    Poll();
    EndWait(deadline_ms, true);
    return;
  }
  EnsureActive();
  bool input = false;
  for (;;) {
    uint64_t now = NowMs();
    input |= TakeEvents(now);
    if (wake_on_input && (input || (!take_input_ && InputPending()))) {
      EndWait(deadline_ms, false);
      return;
    }
    if (!wake_on_input && PcWaitCut()) {  // Esc ended the drawing
      EndWait(deadline_ms, false);
      return;
    }
    if (now >= deadline_ms) {
      EndWait(deadline_ms, true);
      return;
    }

    // Bring the display up to date before sleeping, one frame per kFrameMs at
    // most. A wait that lasts past the next frame anyway (a key wait, a pause)
    // draws at once: the picture is complete and due now, not a frame later.
    uint64_t wake = deadline_ms;
    if (now >= last_frame_ms_ + kFrameMs || deadline_ms >= last_frame_ms_ + kFrameMs)
      Frame(now);
    else
      wake = std::min(wake, last_frame_ms_ + kFrameMs);
    wake = std::min(wake, NextBlinkChange(now));
    if (auto esc = input_.Deadline()) wake = std::min(wake, *esc);
    if (wake > now + kLongSleepMs) {
      if (auto again_ns = audio_.PauseIfSilent(MonotonicNs()))
        wake = std::min(wake, *again_ns / kNsPerMs + 1);
    }
    // Input left where it is must not end a sleep that is not waiting for it.
    if (!Sleep(wake, take_input_ || wake_on_input)) return;
  }
}

bool LiveHost::DeliverInput(const InputEvent& e) {
  switch (e.kind) {
    case InputEvent::Kind::Key:
      KbdHostKey(e.ch, e.scan);
      return true;
    case InputEvent::Kind::CtrlC:
      KbdCtrlC();
      return true;
    case InputEvent::Kind::Mouse:
      if (!mouse_) return false;
      MouseHostUpdate(e.x, e.y, e.buttons);
      return true;
    case InputEvent::Kind::Wheel:
      if (!mouse_) return false;
      MouseHostWheel(e.wheel);
      return true;
  }
  return false;
}

void LiveHost::SetTone(uint32_t hz) {
  if (!sound_) return;
  // Opening and starting the device are the host's work, not the program's
  // time (see ToneStamper).
  uint64_t start = MonotonicNs();
  if (hz != 0 && audio_.Open()) audio_.Resume();
  stamper_.AddHostWork(MonotonicNs() - start);
  audio_.SetTone(hz, stamper_.Stamp(MonotonicNs()));
}

bool LiveHost::HasAudio() {
  return sound_ && audio_.Open();
}

void LiveHost::WriteStdout(std::string_view text) {
  // While a terminal's picture is up, standard output (when it is the
  // terminal) is caught by its session and written out after the terminal is
  // restored.
  WriteAllStdout(text);
}

}  // namespace pc::hostkit
