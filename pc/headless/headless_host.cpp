#include "pc/headless/headless_host.h"

namespace pc {

void HeadlessHost::WaitUntil(uint64_t deadline_ms, bool /*wake_on_input*/) {
  // Nothing can arrive: a wait without limit would never end, so the program
  // ends there instead.
  if (deadline_ms == kForever) throw HeadlessExit{kWaitedForever};
  if (deadline_ms <= now_ms_) return;
  if (on_wait_) on_wait_(now_ms_);
  now_ms_ = deadline_ms;
}

void HeadlessHost::SetTone(uint32_t hz) {
  if (tones_) tones_->push_back({now_ms_, hz});
}

void HeadlessHost::Exit(int code) {
  throw HeadlessExit{code};
}

HeadlessScope::HeadlessScope() : previous_(CurrentHost()) {
  SetHost(&host_);
}
HeadlessScope::~HeadlessScope() {
  SetHost(previous_);
}

}  // namespace pc
