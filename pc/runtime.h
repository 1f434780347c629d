// The language run time's program end: the chain of exit procedures, the exit
// code, and the run-time error report. Every end of a program passes through
// Halt (or RunError), which runs the chain, then hands the exit code to the host.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pc/machine.h"

namespace pc {

using ExitProcType = void (*)();

struct RuntimeState {
  // The head of the exit chain. An exit procedure installs itself by saving the
  // old value and storing itself; Halt calls the head after clearing it, and a
  // procedure passes control on by storing its saved predecessor back.
  ExitProcType ExitProc = nullptr;
  int ExitCode = 0;
  // Non-zero after a run-time error: the "code address" of the report.
  uint32_t ErrorAddr = 0;
  // Standard output of the program (the console installs itself here).
  void (*StdOut)(std::string_view text) = nullptr;
  // The program's arguments, without argument 0.
  std::string ProgramPath;
};

// The run time of the current machine.
inline RuntimeState& g_runtime() {
  return Record<RuntimeState>();
}

// End the program with this exit code: run the exit chain, then the host ends.
[[noreturn]] void Halt(int code);
// A run-time error: exit code and report "Runtime error N at XXXX:XXXX.".
[[noreturn]] void RunError(int code);
// The report's text for the current ExitCode and ErrorAddr.
std::string RuntimeErrorText();
// Write to the program's standard output.
void WriteStdOut(std::string_view text);
// A user's text (an argument, a name) made safe to quote in a message on a
// terminal: control bytes, DEL, C1 controls and bytes that are not UTF-8 come
// out as \e, \n, \t, \r, \a or \xNN, the line and paragraph separators and
// the bidirectional controls as \uNNNN; printable text, UTF-8 included, stays.
std::string Printable(std::string_view text);
// One byte as Printable shows a byte that is not text: \e, \n, \t, \r, \a or
// \xNN.
void AppendEscaped(std::string& out, uint8_t byte);

// Run-time error numbers of the input/output routines.
namespace ioerr {
constexpr int kFileNotFound = 2, kPathNotFound = 3, kTooManyFiles = 4, kAccessDenied = 5,
              kInvalidHandle = 6, kInvalidAccessCode = 12, kInvalidDrive = 15,
              kCannotRemoveDir = 16, kNotSameDevice = 17, kNoMoreFiles = 18, kDiskReadError = 100,
              kDiskWriteError = 101, kFileNotAssigned = 102, kFileNotOpen = 103,
              kFileNotOpenForInput = 104, kFileNotOpenForOutput = 105, kInvalidNumericFormat = 106,
              kDiskWriteProtected = 150, kCrcError = 154;
}

}  // namespace pc
