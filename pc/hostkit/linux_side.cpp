/*
 * Reads the system clocks in milliseconds or nanoseconds and gives the local time of day in
 * milliseconds. Writes text straight to descriptor 1 after flushing stdio, and ignores SIGXFSZ and
 * SIGPIPE.
 */
#include "pc/hostkit/linux_side.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace pc::hostkit {

uint64_t ClockMs(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  // Sub-millisecond nanoseconds are truncated: 2 s and 345678901 ns give 2345.
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

uint64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

uint32_t LocalMsSinceMidnight() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  time_t secs = ts.tv_sec;
  tm local{};
  localtime_r(&secs, &local);
  // Example: 01:02:03 plus 4000000 ns gives 3723004.
  return static_cast<uint32_t>((local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) * 1000 +
                               ts.tv_nsec / 1000000);
}

void WriteAllStdout(std::string_view text) {
  // Flushed first so that text already held by stdio comes out before this text.
  std::fflush(stdout);
  const char* p = text.data();
  size_t n = text.size();
  while (n > 0) {
    ssize_t w = write(1, p, n);
    // A write interrupted by a signal is retried; any other error, or zero bytes written, ends the
    // loop with the rest unwritten.
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    p += w;
    n -= static_cast<size_t>(w);
  }
}

void IgnoreWriteSignals() {
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
}

}  // namespace pc::hostkit
