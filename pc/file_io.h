// Linux files read and written with care, for everything the programs read
// beside the emulated PC (fonts, pictures for a card) and every file they
// write (pictures, cards, exports).
//
// Reading: only regular files, opened without blocking (a FIFO without a
// writer, a terminal or a device never hangs the program), and never more
// than a limit.
//
// Writing: whole or not at all. The bytes go to a new temporary file beside
// the target (same directory, created exclusively, its mode from the umask),
// which takes the target's name only once every byte is written and the file
// is closed. A failure removes the temporary file and nothing else: a name the
// program did not create is never removed. A target that is a symbolic link
// is written by replacing the file the link names, the same way; a link to
// nothing, and an existing target that is not a regular file (a device, a
// FIFO, a directory), are refused. While a temporary file exists, the signals
// that end the process remove it first; SIGXFSZ is ignored, so a write past
// the file-size limit fails with EFBIG and is reported.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pc {

// Larger screen files are refused wherever one is read: art is kilobytes, and
// a file this size would take minutes to draw.
constexpr uint64_t kMaxScreenFileBytes = 16u << 20;

// Reads a regular file whole into out. False, with the reason (the path not
// named), for anything else, a file that cannot be read, or one larger than
// `limit` bytes.
bool ReadRegularFile(const std::string& path, uint64_t limit, std::vector<uint8_t>& out,
                     std::string* why);

struct OutFileOptions {
  mode_t mode = 0666;   // less the umask
  bool replace = true;  // false: the target must not exist (it is never overwritten)
};

// One output file under way. Open, write, then commit or discard; a record
// going out of scope discards what it did not commit.
struct OutFile {
  std::string path;        // the name given
  std::string final_path;  // the name the file takes: path, or what a link at path names
  std::string temp_path;   // the temporary file while one is open
  int fd = -1;
  int slot = -1;  // its entry in the list the signal handlers remove
  int error = 0;  // errno of the first failure
  bool replace = true;

  OutFile() = default;
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;
  ~OutFile();
};

// Checks the target and creates the temporary file. False with the reason
// (the path not named) and f.error set: EEXIST for an existing target that
// may not be replaced.
bool OutFileOpen(OutFile& f, const std::string& path, const OutFileOptions& options,
                 std::string* why);
// Appends bytes; after the first failure nothing more is written.
bool OutFileWrite(OutFile& f, const void* data, size_t size);
// Called after each write that OutFileWrite made, when set (a test interrupts
// a writer there).
inline void (*g_out_file_written)() = nullptr;
// Closes the temporary file and gives it the target's name. On any failure
// (of this or an earlier write) the temporary file is removed and the reason
// given.
bool OutFileCommit(OutFile& f, std::string* why);
// Removes the temporary file, if any.
void OutFileDiscard(OutFile& f);

// The bytes as the whole file at path.
bool WriteWholeFile(const std::string& path, std::span<const uint8_t> bytes,
                    const OutFileOptions& options, std::string* why);

// Async-signal-safe: removes every temporary file under way (for a handler of
// the program's own that ends the process).
void RemovePendingOutFiles();

// Hands an ending signal on, from inside a handler: to the handler `before`
// describes when it is one, else to the signal's default action (the process
// ends or stops). Async-signal-safe.
void PassOnSignal(int sig, siginfo_t* info, void* context, const struct sigaction* before);

}  // namespace pc
