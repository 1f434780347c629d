#include "pc/runtime.h"

#include <cstdio>
#include <cstdlib>

#include "pc/host.h"

namespace pc {

RuntimeState g_runtime;

namespace {

[[noreturn]] void Terminate() {
  // Run the exit chain: each procedure may install its predecessor again.
  while (g_runtime.ExitProc) {
    ExitProcType proc = g_runtime.ExitProc;
    g_runtime.ExitProc = nullptr;
    proc();
  }
  if (g_runtime.ErrorAddr != 0) WriteStdOut(RuntimeErrorText() + "\r\n");
  ActiveHost().Exit(g_runtime.ExitCode);
  std::abort();  // Exit does not return
}

}  // namespace

void WriteStdOut(std::string_view text) {
  if (g_runtime.StdOut)
    g_runtime.StdOut(text);
  else
    ActiveHost().WriteStdout(text);
}

std::string RuntimeErrorText() {
  // The code address is the segment:offset of the failing call in the
  // original; here it only needs to be stable, so it is a fixed fake address.
  char buf[64];
  std::snprintf(buf, sizeof buf, "Runtime error %d at %04X:%04X.", g_runtime.ExitCode,
                g_runtime.ErrorAddr >> 16, g_runtime.ErrorAddr & 0xFFFF);
  return buf;
}

void Halt(int code) {
  g_runtime.ExitCode = code;
  g_runtime.ErrorAddr = 0;
  Terminate();
}

void RunError(int code) {
  g_runtime.ExitCode = code;
  g_runtime.ErrorAddr = 0x0000'0A3Cu;
  Terminate();
}

}  // namespace pc
