#include "pc/file_io.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace pc {

namespace {

std::string Reason(int err) {
  return std::strerror(err);
}

// --- Reading ---------------------------------------------------------------

bool ReadAll(int fd, uint64_t limit, std::vector<uint8_t>& out, std::string* why) {
  out.clear();
  uint8_t buf[1 << 16];
  for (;;) {
    ssize_t r = read(fd, buf, sizeof buf);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      *why = Reason(errno);
      return false;
    }
    if (r == 0) return true;
    // The file may have grown since fstat: the limit counts what is read.
    if (out.size() + static_cast<size_t>(r) > limit) {
      *why = "larger than " + std::to_string(limit) + " bytes";
      return false;
    }
    out.insert(out.end(), buf, buf + r);
  }
}

// --- The temporary files the signal handlers remove ------------------------

// Room for the temporary files of one process at once (a batch export keeps
// one per thread).
constexpr int kSlots = 64;
struct Slot {
  std::atomic<bool> taken{false};  // claimed by a writer
  std::atomic<bool> armed{false};  // path holds a file to remove
  char path[PATH_MAX] = {};
};
Slot g_slots[kSlots];

int ClaimSlot(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kSlots; ++i) {
    bool expected = false;
    if (g_slots[i].taken.compare_exchange_strong(expected, true)) {
      std::memcpy(g_slots[i].path, path.c_str(), path.size() + 1);
      g_slots[i].armed.store(true);
      return i;
    }
  }
  return -1;  // more at once than the handlers keep: such a file is only left on a signal
}

void ReleaseSlot(int& slot) {
  if (slot < 0) return;
  g_slots[slot].armed.store(false);
  g_slots[slot].taken.store(false);
  slot = -1;
}

// The signals whose default action ends the process (signal(7)), crashes
// included; SIGPIPE and SIGXFSZ are left to the program (a write fails).
constexpr int kEndingSignals[] = {SIGTERM, SIGHUP,    SIGINT,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                                  SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS,  SIGTRAP, SIGIO,   SIGPWR,
                                  SIGSEGV, SIGBUS,    SIGFPE,  SIGILL,  SIGABRT};
struct sigaction g_previous[NSIG];

// Removes the files, then does what was to be done before: the handler that
// was installed (the terminal's restore), or the signal's own action.
void OnEndingSignal(int sig, siginfo_t* info, void* context) {
  int saved_errno = errno;
  RemovePendingOutFiles();
  PassOnSignal(sig, info, context, &g_previous[sig]);
  errno = saved_errno;
}

// Checked at every open: a handler installed since (the terminal's, when the
// terminal is taken after a first file) is chained to in its turn.
void InstallHandlers() {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  // Past the file-size limit a write fails with EFBIG instead of the process
  // ending with a cut file.
  signal(SIGXFSZ, SIG_IGN);
  for (int sig : kEndingSignals) {
    struct sigaction now {};
    sigaction(sig, nullptr, &now);
    if ((now.sa_flags & SA_SIGINFO) && now.sa_sigaction == OnEndingSignal) continue;
    // A signal ignored at start (nohup, background jobs) stays ignored.
    if (!(now.sa_flags & SA_SIGINFO) && now.sa_handler == SIG_IGN) continue;
    g_previous[sig] = now;
    struct sigaction sa {};
    sa.sa_sigaction = OnEndingSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_SIGINFO | SA_RESTART | (now.sa_flags & SA_ONSTACK);
    sigaction(sig, &sa, nullptr);
  }
}

// --- Writing ---------------------------------------------------------------

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ".NAME.XXXXXX" beside the target (the name cut so that the whole stays
// within NAME_MAX).
std::string TempName(const std::string& final_path) {
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  uint8_t random[6] = {};
  if (getrandom(random, sizeof random, GRND_NONBLOCK) != sizeof random) {
    static std::atomic<unsigned> counter{0};
    unsigned v = static_cast<unsigned>(getpid()) * 2654435761u + counter++;
    for (uint8_t& r : random) r = static_cast<uint8_t>(v), v = v >> 5 | v << 27;
  }
  std::string name = "." + BaseOf(final_path).substr(0, 200) + ".";
  for (uint8_t r : random) name += kDigits[r % 36];
  std::string dir = DirectoryOf(final_path);
  return (dir == "/" ? "" : dir) + "/" + name;
}

bool Fail(OutFile& f, int err, std::string* why) {
  f.error = err;
  if (why) *why = Reason(err);
  return false;
}

bool Refuse(OutFile& f, int err, const char* reason, std::string* why) {
  f.error = err;
  if (why) *why = reason;
  return false;
}

// Where the file goes: the path itself, or the file a symbolic link there
// names. False for a target that must not be replaced.
bool ResolveTarget(OutFile& f, std::string* why) {
  struct stat st {};
  if (lstat(f.path.c_str(), &st) != 0) {
    if (errno != ENOENT) return Fail(f, errno, why);
    f.final_path = f.path;
    return true;
  }
  if (!f.replace) return Fail(f, EEXIST, why);
  f.final_path = f.path;
  if (S_ISLNK(st.st_mode)) {
    char* resolved = realpath(f.path.c_str(), nullptr);
    if (!resolved)
      return Refuse(f, errno, "a symbolic link to a file that does not exist; not followed", why);
    f.final_path = resolved;
    free(resolved);
    if (stat(f.final_path.c_str(), &st) != 0) return Fail(f, errno, why);
  }
  if (!S_ISREG(st.st_mode))
    return Refuse(f, S_ISDIR(st.st_mode) ? EISDIR : EINVAL,
                  "not a regular file (a directory, device or FIFO); not replaced", why);
  return true;
}

bool WriteAll(int fd, const uint8_t* p, size_t n, int* err) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) {
      *err = errno;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// The temporary file takes the final name; without replace, only while that
// name is free.
int Rename(const OutFile& f) {
  if (f.replace) return rename(f.temp_path.c_str(), f.final_path.c_str()) == 0 ? 0 : errno;
  if (renameat2(AT_FDCWD, f.temp_path.c_str(), AT_FDCWD, f.final_path.c_str(), RENAME_NOREPLACE) ==
      0)
    return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without RENAME_NOREPLACE: a hard link fails the same way
  // on an existing name.
  if (link(f.temp_path.c_str(), f.final_path.c_str()) != 0) return errno;
  unlink(f.temp_path.c_str());
  return 0;
}

}  // namespace

bool ReadRegularFile(const std::string& path, uint64_t limit, std::vector<uint8_t>& out,
                     std::string* why) {
  std::string reason;
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  bool ok = fd >= 0;
  if (!ok) reason = Reason(errno);
  struct stat st {};
  if (ok && fstat(fd, &st) != 0) ok = false, reason = Reason(errno);
  if (ok && !S_ISREG(st.st_mode)) {
    ok = false;
    reason = S_ISDIR(st.st_mode) ? "a directory" : "not a regular file (a FIFO, socket or device)";
  }
  if (ok && static_cast<uint64_t>(st.st_size) > limit) {
    ok = false;
    reason = "larger than " + std::to_string(limit) + " bytes";
  }
  if (ok) ok = ReadAll(fd, limit, out, &reason);
  if (fd >= 0) close(fd);
  if (!ok && why) *why = reason;
  if (!ok) out.clear();
  return ok;
}

OutFile::~OutFile() {
  OutFileDiscard(*this);
}

bool OutFileOpen(OutFile& f, const std::string& path, const OutFileOptions& options,
                 std::string* why) {
  OutFileDiscard(f);
  f.path = path;
  f.replace = options.replace;
  f.error = 0;
  if (path.empty()) return Fail(f, ENOENT, why);
  if (!ResolveTarget(f, why)) return false;
  InstallHandlers();
  // A signal may come between creating the file and arming its slot: block
  // the ending signals meanwhile.
  sigset_t all, before;
  sigfillset(&all);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temp = TempName(f.final_path);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, options.mode);
    int err = errno;
    if (fd >= 0) {
      f.fd = fd;
      f.temp_path = temp;
      f.slot = ClaimSlot(temp);
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (fd >= 0) return true;
    if (err != EEXIST) return Fail(f, err, why);
  }
  return Fail(f, EEXIST, why);
}

bool OutFileWrite(OutFile& f, const void* data, size_t size) {
  if (f.fd < 0 || f.error != 0) {
    if (f.error == 0) f.error = EBADF;
    return false;
  }
  const bool ok = WriteAll(f.fd, static_cast<const uint8_t*>(data), size, &f.error);
  if (ok && g_out_file_written) g_out_file_written();
  return ok;
}

bool OutFileCommit(OutFile& f, std::string* why) {
  if (f.fd < 0 && f.error == 0) f.error = EBADF;
  if (f.fd >= 0) {
    if (close(f.fd) != 0 && f.error == 0) f.error = errno;
    f.fd = -1;
  }
  // The target may have changed since it was checked: never rename over
  // anything but a regular file or a free name.
  struct stat st {};
  bool changed =
      f.error == 0 && f.replace && lstat(f.final_path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
  if (changed) f.error = EINVAL;
  if (f.error == 0) f.error = Rename(f);
  int err = f.error;
  if (err == 0) {
    ReleaseSlot(f.slot);
    f.temp_path.clear();
    return true;
  }
  OutFileDiscard(f);
  f.error = err;
  if (why)
    *why = changed ? "not a regular file (a directory, device or FIFO); not replaced" : Reason(err);
  return false;
}

void OutFileDiscard(OutFile& f) {
  if (f.fd >= 0) close(f.fd);
  f.fd = -1;
  if (!f.temp_path.empty()) unlink(f.temp_path.c_str());
  f.temp_path.clear();
  ReleaseSlot(f.slot);
}

bool WriteWholeFile(const std::string& path, std::span<const uint8_t> bytes,
                    const OutFileOptions& options, std::string* why) {
  OutFile f;
  if (!OutFileOpen(f, path, options, why)) return false;
  OutFileWrite(f, bytes.data(), bytes.size());
  return OutFileCommit(f, why);
}

void RemovePendingOutFiles() {
  for (Slot& s : g_slots)
    if (s.armed.load()) unlink(s.path);
}

void PassOnSignal(int sig, siginfo_t* info, void* context, const struct sigaction* before) {
  if (before && (before->sa_flags & SA_SIGINFO)) {
    before->sa_sigaction(sig, info, context);
  } else if (before && before->sa_handler != SIG_DFL && before->sa_handler != SIG_IGN) {
    before->sa_handler(sig);
  } else {
    signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
  }
}

}  // namespace pc
