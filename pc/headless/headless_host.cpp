#include "pc/headless/headless_host.h"

namespace pc {

void HeadlessHost::WaitUntil(uint64_t deadline_ms, bool /*wake_on_input*/) {
  // Nothing can arrive: a wait without limit would never end, so the program
  // ends there instead.
  if (deadline_ms == kForever) throw HeadlessExit{kWaitedForever};
  if (deadline_ms > now_ms_) now_ms_ = deadline_ms;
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
