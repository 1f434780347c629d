// The Linux side of every live host: the clocks and the process's standard
// output.
#pragma once

#include <time.h>

#include <cstdint>
#include <string_view>

namespace pc::hostkit {

// A clock in milliseconds (CLOCK_MONOTONIC, or the cheap CLOCK_MONOTONIC_COARSE).
uint64_t ClockMs(clockid_t clock);
// CLOCK_MONOTONIC in nanoseconds, for the speaker's stamps.
uint64_t MonotonicNs();
// The local time of day in milliseconds since midnight.
uint32_t LocalMsSinceMidnight();
// All of a text written to standard output (after what stdio holds).
void WriteAllStdout(std::string_view text);
// A write past the file-size limit or into a closed pipe fails with an error
// that the program reports (a copy's "Disk Read/Write"), instead of ending the
// process in the middle of it: SIGXFSZ and SIGPIPE are ignored.
void IgnoreWriteSignals();

}  // namespace pc::hostkit
