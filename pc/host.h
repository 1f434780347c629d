// The host: what connects the emulated PC to the world. Everything above pc/
// reaches time, input, sound and the display only through the PC layer, which
// calls the active host. Two hosts exist: the terminal host (a real terminal,
// keyboard, mouse and sound card) and the simulated host used by the tests
// (scripted input, a virtual clock, a tone log).
#pragma once

#include <cstdint>
#include <string_view>

namespace pc {

class Host {
 public:
  virtual ~Host() = default;

  // Monotonic milliseconds; the only clock the programs see.
  virtual uint64_t NowMs() = 0;
  // Local time of day in milliseconds since midnight, for the BIOS tick count.
  virtual uint32_t MsSinceMidnight() = 0;

  // Cheap, called often from busy paths (every character written, every key
  // poll): may take pending input into the keyboard buffer and the mouse
  // driver, and may put a frame on the display.
  virtual void Poll() = 0;
  // False for a host whose Poll never does anything (nothing to take in, no
  // display to bring up): the PC then skips the call on its busy paths.
  // Asked once, when the host is set.
  virtual bool Polls() const { return true; }
  // Sleep until NowMs() >= deadline_ms, or, with wake_on_input, until a key or
  // mouse event has arrived. Pending input is taken in; the display is brought
  // up to date before sleeping. Never busy-waits.
  virtual void WaitUntil(uint64_t deadline_ms, bool wake_on_input) = 0;

  // While take is false the host leaves typed input where it is: nothing is
  // taken into the keyboard buffer, and WaitUntil with wake_on_input wakes as
  // soon as input is waiting, so a key stays for whatever reads the terminal
  // after the program (as the PC's keyboard buffer outlives a program).
  virtual void SetTakeInput(bool take) = 0;
  // Input waiting at the host that has not been taken into the PC.
  virtual bool InputPending() = 0;

  // The speaker's square wave: 0 is silence.
  virtual void SetTone(uint32_t hz) = 0;
  // Whether SetTone is audible; without audio the BIOS beep rings Bell().
  virtual bool HasAudio() = 0;
  virtual void Bell() = 0;

  // Text for the process's standard output when the program is not drawing
  // (usage texts, the run time's error report after the screen is restored).
  virtual void WriteStdout(std::string_view text) = 0;

  // Ends the process (or, on the simulated host, the program run under test).
  [[noreturn]] virtual void Exit(int code) = 0;
};

// The current machine's host (pc/machine.h). The PC layer never runs without one.
Host& ActiveHost();
// The active host, or null before any is set.
Host* CurrentHost();
void SetHost(Host* host);

// Deadline used for "wait for input without limit".
constexpr uint64_t kForever = UINT64_MAX;

}  // namespace pc
