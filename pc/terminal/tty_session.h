// The terminal as a device: raw mode on the controlling terminal, and its
// restoration at every end of the process, signals and crashes included.
//
// While the session is active:
//  - the tty is in raw mode (no echo, no line editing, no signals from keys);
//  - the process's standard output and error, when they are this terminal,
//    are caught in memory files and written out after the terminal is
//    restored, so that nothing but the renderer's bytes reaches the screen;
//  - every signal whose default action ends the process (SIGTERM, SIGHUP,
//    SIGINT, SIGQUIT, SIGUSR1/2, SIGALRM, SIGPIPE, SIGXFSZ, SIGXCPU, ...)
//    restores the terminal and then takes that action, unless it was ignored
//    at start (a terminal that takes nothing, a stalled connection, is given
//    a second without progress, then the process ends anyway); so do, as far as a handler can,
//    SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT (on an alternate stack, with only
//    async-signal-safe calls and a restore string prepared beforehand);
//  - SIGTSTP restores the terminal before the process stops; SIGCONT and
//    SIGWINCH are reported through a self-pipe that the host polls.
// Restoring uses TCSANOW: input that the program left unread stays for the shell.
#pragma once

#include <string_view>

namespace pc::terminal {

class TtySession {
 public:
  TtySession() = default;
  ~TtySession();
  TtySession(const TtySession&) = delete;
  TtySession& operator=(const TtySession&) = delete;

  // Opens the controlling terminal (/dev/tty, or another terminal device).
  // False when there is none.
  bool Open(const char* path = "/dev/tty");
  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // The read end of the signal self-pipe (poll it for POLLIN).
  int signal_fd() const;

  // Raw mode, then `init` written to the terminal. `restore` is what Leave
  // (or a signal) writes before the terminal modes are restored.
  bool Enter(std::string_view init, std::string_view restore);
  bool active() const;
  // Replaces the restore bytes (at most 511).
  void SetRestore(std::string_view restore);
  // Writes the restore bytes, restores the saved modes, and releases the
  // caught output. Idempotent; also run by the signal handlers and at exit().
  void Leave();

  // Writes all of it; false when the terminal is gone.
  bool Write(std::string_view bytes);
  // The terminal's size; false when the ioctl fails.
  bool Size(int* cols, int* rows) const;

  struct Signals {
    bool resized = false;    // SIGWINCH
    bool continued = false;  // SIGCONT: the modes may have been changed meanwhile
  };
  // Drains the self-pipe.
  Signals TakeSignals();

 private:
  int fd_ = -1;
};

}  // namespace pc::terminal
