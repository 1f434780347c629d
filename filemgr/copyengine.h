// Copying and moving one file, with a progress notice in a message box left on
// the screen. Neither routine shows its own failures: it returns false and
// leaves the category in CopyEngine.FileErrorType for the caller's error box.
//
// A copy never touches the destination before it is complete: the bytes go
// into a new file beside it, which takes the destination's place only after
// it has been written and closed. On any failure that new file is removed and
// an existing destination is left as it was. A move deletes its source only
// after the copy is in place. The new file has the source's permission bits
// (less the umask) from its creation on, and never more than the file it
// replaces, which keeps its own permissions. A signal that ends the process
// while the new file is being written (TERM, HUP, INT, QUIT, USR1, ALRM,
// XCPU...) removes it first, then takes its course as before the copy began.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pc/machine.h"

namespace filemgr {

// The transfer buffer: one DOS read and one DOS write of at most this many
// bytes per step.
constexpr uint16_t kCopyBufferSize = 10241;
// CheckCopyMemory warns when the largest free block is below this.
constexpr uint32_t kCopyMemoryNeeded = 10240;
// How long a progress notice stands before the work starts.
constexpr uint32_t kProgressPauseMs = 700;
// FileErrorType is a string of at most 15 characters.
constexpr size_t kFileErrorTypeLen = 15;

// The failure categories.
inline constexpr std::string_view kErrNone = "None";
inline constexpr std::string_view kErrFileAccess = "File Access";
inline constexpr std::string_view kErrFileCreation = "File Creation";
inline constexpr std::string_view kErrDiskReadWrite = "Disk Read/Write";

struct CopyEngineState {
  // Category of the last failure; "None" after a clean copy or rename, empty
  // before the first. The file manager stores its own categories here too.
  std::string FileErrorType;
  std::string SourceName;  // the source as passed, at most 12 characters
  std::string DestName;    // the destination, completed with SourceName for a directory
  // For a directory destination, the Linux path of the new file: the source
  // keeps its real name there. Empty when the destination is a name.
  std::string DestReal;
  uint16_t BytesRead = 0, BytesWritten = 0;
  bool Success = false;
};

// The copy engine of the current machine.
inline CopyEngineState& CopyEngine() {
  return pc::Record<CopyEngineState>();
}
// The machine's own, so that copying needs no heap of its own.
struct CopyBufferRec {
  uint8_t bytes[kCopyBufferSize];
};
inline uint8_t (&CopyBuffer())[kCopyBufferSize] {
  return pc::Record<CopyBufferRec>().bytes;
}

// Copies Source (a name in the current directory) to Dest, a file name or a
// directory ending in "\" or "/". True when the copy is complete and in place.
bool CopyFileTo(std::string_view source, std::string_view dest);
// The Linux path of the existing file that copying or moving Source to Dest
// would replace; empty when it would replace none: a new name, the source
// itself, or a destination that cannot be written (the transfer fails).
// Whatever case a typed name has, the file it resolves to counts.
std::string ReplacedFile(std::string_view source, std::string_view dest);
// Moves Source to Dest by a DOS rename; when the rename is refused (another
// drive, an existing name), copies and then deletes the source. True when the
// file is at its destination and no longer at its source.
bool MoveFileTo(std::string_view source, std::string_view dest);
// Start-up check: a message box when memory is too short for copying.
void CheckCopyMemory();

}  // namespace filemgr
