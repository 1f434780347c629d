#include "filemgr/copyengine.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "dialogs/msgbox.h"
#include "pc/dos.h"
#include "pc/file_io.h"
#include "render/console.h"

using namespace render;
using namespace dialogs;

namespace filemgr {

namespace {

namespace fs = std::filesystem;

// The copy engine's record, by its short name.
CopyEngineState& E() {
  return CopyEngine();
}

// Strings of the run time: a longer value keeps its first characters.
constexpr size_t kSourceNameLen = 12, kDestNameLen = 255;

// Names tried for the new file beside the destination: ZV000000.$$$ upwards.
constexpr int kMaxTempNames = 1000000;

bool IsSep(char c) {
  return c == '\\' || c == '/';
}

bool Fail(std::string_view category) {
  E().FileErrorType = category.substr(0, kFileErrorTypeLen);
  E().Success = false;
  return false;
}

// The Linux path of a DOS name, existing or not; empty when it cannot be made.
std::string RealPath(std::string_view dos_name) {
  std::string real;
  return pc::DosRealPath(dos_name, &real) == 0 ? real : std::string();
}

// Into a directory the file goes under its real name ("Sunset.ans", not the
// "sunset.ans" its DOS name would make); a name typed as the destination is
// used as given.
void CommonStart(std::string_view source, std::string_view dest) {
  E().Success = true;
  E().FileErrorType = kErrNone;
  E().SourceName = source.substr(0, kSourceNameLen);
  E().DestName = dest.substr(0, kDestNameLen);
  E().DestReal.clear();
  if (!E().DestName.empty() && IsSep(E().DestName.back())) {
    std::string dir = RealPath(E().DestName), src = RealPath(E().SourceName);
    if (!dir.empty() && !src.empty())
      E().DestReal = (fs::path(dir) / fs::path(src).filename()).string();
    E().DestName = (E().DestName + E().SourceName).substr(0, kDestNameLen);
  }
}

// The Linux path of the destination; empty when it cannot be made.
std::string DestPath() {
  return E().DestReal.empty() ? RealPath(E().DestName) : E().DestReal;
}

void ShowProgress(std::string_view verb) {
  MsgBox(std::string(verb) + E().SourceName + " => " + E().DestName, MsgStay);
  DelayMs(kProgressPauseMs);
}

// Whether the destination could be created as DOS creates a file: its
// directory exists, and it is absent or a regular file that may be written.
bool DestinationWritable() {
  std::string real = DestPath();
  if (real.empty()) return false;
  std::error_code ec;
  fs::file_status st = fs::status(real, ec);
  if (!fs::exists(st)) return true;
  return fs::is_regular_file(st) && (st.permissions() & fs::perms::owner_write) != fs::perms::none;
}

bool SourceIsDestination() {
  std::string ra = RealPath(E().SourceName), rb = DestPath();
  std::error_code ec;
  return !ra.empty() && !rb.empty() && fs::equivalent(ra, rb, ec);
}

// Signals whose default action ends the process without a crash: while a new
// file is being written, each of them removes it first. Those ignored when the
// copy starts stay ignored.
constexpr int kGuardedSignals[] = {SIGTERM, SIGHUP,  SIGINT,  SIGQUIT, SIGUSR1,   SIGUSR2,
                                   SIGALRM, SIGXCPU, SIGXFSZ, SIGPIPE, SIGVTALRM, SIGPROF};
constexpr size_t kGuardedCount = sizeof kGuardedSignals / sizeof kGuardedSignals[0];

// The new file while it is neither in place nor removed, for the signal
// handler: only what a handler may read safely, prepared beforehand.
struct TempGuard {
  char path[PATH_MAX] = {};
  volatile sig_atomic_t armed = 0;
  struct sigaction saved[kGuardedCount] = {};
  bool installed[kGuardedCount] = {};
};
TempGuard g_guard;

// Async-signal-safe: removes the new file, then does what the signal did
// before the copy began: the host's handler (which puts the terminal back and
// ends the process), or the default end.
void OnFatalSignal(int sig, siginfo_t* info, void* context) {
  int saved_errno = errno;
  if (g_guard.armed) {
    g_guard.armed = 0;
    unlink(g_guard.path);
  }
  size_t i = 0;
  while (i < kGuardedCount && kGuardedSignals[i] != sig) ++i;
  const struct sigaction* before = i < kGuardedCount ? &g_guard.saved[i] : nullptr;
  pc::PassOnSignal(sig, info, context, before);
  errno = saved_errno;
}

// Blocks the guarded signals for its lifetime, so that making or removing the
// new file and arming or lifting its guard happen as one step.
class GuardedSignalsBlocked {
 public:
  GuardedSignalsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kGuardedSignals) sigaddset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~GuardedSignalsBlocked() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  GuardedSignalsBlocked(const GuardedSignalsBlocked&) = delete;
  GuardedSignalsBlocked& operator=(const GuardedSignalsBlocked&) = delete;

 private:
  sigset_t old_;
};

// With the guarded signals blocked. A path too long for the buffer goes
// unguarded.
void ArmGuard(const std::string& real) {
  if (real.size() >= sizeof g_guard.path) return;
  std::memcpy(g_guard.path, real.c_str(), real.size() + 1);
  g_guard.armed = 1;
  struct sigaction sa {};
  sa.sa_sigaction = OnFatalSignal;
  sa.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&sa.sa_mask);
  for (int sig : kGuardedSignals) sigaddset(&sa.sa_mask, sig);
  for (size_t i = 0; i < kGuardedCount; ++i) {
    g_guard.installed[i] = false;
    if (sigaction(kGuardedSignals[i], nullptr, &g_guard.saved[i]) != 0) continue;
    bool ignored =
        !(g_guard.saved[i].sa_flags & SA_SIGINFO) && g_guard.saved[i].sa_handler == SIG_IGN;
    if (!ignored) g_guard.installed[i] = sigaction(kGuardedSignals[i], &sa, nullptr) == 0;
  }
}

// With the guarded signals blocked: the handlers of before the copy again.
void LiftGuard() {
  if (!g_guard.armed) return;
  for (size_t i = 0; i < kGuardedCount; ++i)
    if (g_guard.installed[i]) sigaction(kGuardedSignals[i], &g_guard.saved[i], nullptr);
  g_guard = {};
}

// One transfer: the source open for reading, and the new file that will
// become the destination. A fatal signal removes the new file as long as it
// is neither in place nor removed; the guard is lifted when the transfer
// ends, whichever way it ends.
struct Transfer {
  uint16_t source = 0;
  uint16_t temp = 0;
  std::string temp_name;  // DOS name, in the destination's directory
  std::string temp_real;

  Transfer() = default;
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  ~Transfer() {
    GuardedSignalsBlocked blocked;
    LiftGuard();
  }
};

// The permission bits of a file, or nullopt when it does not exist.
std::optional<fs::perms> PermsOf(const std::string& real) {
  std::error_code ec;
  fs::file_status st = fs::status(real, ec);
  if (real.empty() || !fs::exists(st)) return std::nullopt;
  return st.permissions() & fs::perms::mask;
}

// The new file is no more open than the source, nor than the file it
// replaces, from its creation on: cp's rule, so that a private file never
// shows to others while it is being copied.
uint32_t TempPerms() {
  fs::perms perms = PermsOf(RealPath(E().SourceName)).value_or(fs::perms::all);
  if (auto old = PermsOf(RealPath(E().DestName))) perms &= *old;
  return static_cast<uint32_t>(perms & fs::perms::all);
}

// Creates a file of an unused name in the destination's directory.
bool CreateBeside(Transfer& t) {
  std::string_view dest = E().DestName;
  size_t cut = dest.find_last_of("\\/");
  std::string dir(cut == std::string_view::npos ? std::string_view() : dest.substr(0, cut + 1));
  for (int n = 0; n < kMaxTempNames; ++n) {
    char name[24];
    std::snprintf(name, sizeof name, "ZV%06d.$$$", n);
    std::string real = RealPath(dir + name);
    if (real.empty()) return false;
    std::error_code ec;
    if (fs::exists(fs::symlink_status(real, ec))) continue;
    t.temp_name = dir + name;
    t.temp_real = real;
    GuardedSignalsBlocked blocked;
    if (pc::DosCreate(t.temp_name, &t.temp, TempPerms()) != 0) return false;
    ArmGuard(t.temp_real);
    return true;
  }
  return false;
}

// Opens the source and the new file. On failure nothing is left open or made.
bool OpenPair(Transfer& t) {
  if (pc::DosOpen(E().SourceName, pc::kOpenRead, &t.source) != 0) return Fail(kErrFileAccess);
  if (!DestinationWritable() || !CreateBeside(t)) {
    pc::DosClose(t.source);
    return Fail(kErrFileCreation);
  }
  return true;
}

// Reads and writes until a read returns nothing; false after a failed read or
// a write that wrote less than was read (a full disk).
bool Pump(const Transfer& t) {
  for (;;) {
    if (pc::DosRead(t.source, CopyBuffer(), kCopyBufferSize, &E().BytesRead) != 0) return false;
    if (E().BytesRead == 0) return true;
    if (pc::DosWrite(t.temp, CopyBuffer(), E().BytesRead, &E().BytesWritten) != 0) return false;
    if (E().BytesWritten != E().BytesRead) return false;
  }
}

// The new file replaces the destination in one step; an old destination keeps
// its permissions.
bool PutInPlace(const Transfer& t) {
  std::string dest = DestPath();
  if (dest.empty()) return false;
  std::error_code ec;
  fs::file_status old = fs::status(dest, ec);
  if (fs::exists(old)) fs::permissions(t.temp_real, old.permissions(), ec);
  fs::rename(t.temp_real, dest, ec);
  return !ec;
}

// Copies through an open pair and closes it. The source is only read, so a
// failed close of it loses nothing; a failed close of the new file may have
// lost its last bytes, so it is removed. A failed removal leaves it behind:
// the destination is untouched either way.
bool Transport(Transfer& t) {
  bool pumped = Pump(t);
  bool closed = pc::DosClose(t.temp) == 0;
  pc::DosClose(t.source);
  // The new file goes into place or away, and its guard is lifted, in one
  // step: a signal never removes a name that is no longer the new file's.
  GuardedSignalsBlocked blocked;
  std::string_view failure = !pumped || !closed ? kErrDiskReadWrite
                             : !PutInPlace(t)   ? kErrFileCreation
                                                : kErrNone;
  if (failure != kErrNone) pc::DosDelete(t.temp_name);
  LiftGuard();
  return failure == kErrNone || Fail(failure);
}

}  // namespace

std::string ReplacedFile(std::string_view source, std::string_view dest) {
  const CopyEngineState saved = E();
  CommonStart(source, dest);
  std::string real = DestPath();
  std::error_code ec;
  bool replaces = !real.empty() && fs::exists(fs::status(real, ec)) && DestinationWritable() &&
                  !SourceIsDestination();
  E() = saved;
  return replaces ? real : std::string();
}

bool CopyFileTo(std::string_view source, std::string_view dest) {
  CommonStart(source, dest);
  Transfer t;
  if (!OpenPair(t)) return false;
  ShowProgress("Copying ");
  return Transport(t);
}

bool MoveFileTo(std::string_view source, std::string_view dest) {
  CommonStart(source, dest);
  ShowProgress("Moving ");
  // The rename also counts as refused when the last directory search failed,
  // normally the look-up that handed this name out.
  int renamed = E().DestReal.empty() ? pc::DosRename(E().SourceName, E().DestName)
                                     : pc::DosRenameToReal(E().SourceName, E().DestReal);
  if (renamed == 0 && pc::g_dos().DosError == 0) return true;
  Fail(kErrFileAccess);
  pc::g_dos().DosError = 0;

  E().Success = true;
  // Copying a file onto itself and deleting the source would delete both.
  if (SourceIsDestination()) return Fail(kErrFileAccess);
  Transfer t;
  if (!OpenPair(t) || !Transport(t)) return false;
  if (pc::DosDelete(E().SourceName) != 0) return Fail(kErrFileAccess);
  // FileErrorType still holds the rename's "File Access"; callers read it only
  // after a false result.
  return E().Success;
}

void CheckCopyMemory() {
  if (pc::DosMaxAvail() < kCopyMemoryNeeded) MsgBox("NOT ENOUGH MEMORY!", MsgWaitScroll);
}

}  // namespace filemgr
