// The headless host: runs the emulated PC with no terminal, keyboard or sound,
// for drawing a screen file into video memory and reading the result. Its clock
// is virtual and jumps to every deadline, so delays and music cost no time;
// no key ever arrives; standard output is collected; the end of the program
// is thrown as HeadlessExit for the caller to catch.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/host.h"

namespace pc {

// A change of the speaker's tone at a time of the virtual clock.
struct HeadlessTone {
  uint64_t at_ms = 0;
  uint32_t hz = 0;  // 0: silence
  bool operator==(const HeadlessTone&) const = default;
};

struct HeadlessExit {
  int code;
};
// The code of HeadlessExit when the program waited for input without limit.
constexpr int kWaitedForever = -1;

class HeadlessHost final : public Host {
 public:
  uint64_t NowMs() override { return now_ms_; }
  uint32_t MsSinceMidnight() override { return static_cast<uint32_t>(now_ms_ % 86400000); }
  void Poll() override {}
  bool Polls() const override { return false; }
  void WaitUntil(uint64_t deadline_ms, bool wake_on_input) override;
  void SetTakeInput(bool) override {}
  bool InputPending() override { return false; }
  void SetTone(uint32_t hz) override;
  // Without a tone log the host has no speaker.
  bool HasAudio() override { return tones_ != nullptr; }
  void Bell() override {}
  void WriteStdout(std::string_view text) override { stdout_ += text; }
  [[noreturn]] void Exit(int code) override;

  const std::string& stdout_text() const { return stdout_; }

  // With a log the host has a speaker, and every change of its tone is kept
  // there with the clock's time (null: none).
  void KeepTones(std::vector<HeadlessTone>* log) { tones_ = log; }
  // Called at every timed wait before the clock moves on, with the time it
  // moves from: what the screen shows then stays until the next wait.
  void OnWait(std::function<void(uint64_t now_ms)> hook) { on_wait_ = std::move(hook); }

 private:
  uint64_t now_ms_ = 0;
  std::string stdout_;
  std::vector<HeadlessTone>* tones_ = nullptr;
  std::function<void(uint64_t)> on_wait_;
};

// Makes a HeadlessHost the active host for its lifetime and gives the
// previous one back after.
class HeadlessScope {
 public:
  HeadlessScope();
  ~HeadlessScope();
  HeadlessScope(const HeadlessScope&) = delete;
  HeadlessScope& operator=(const HeadlessScope&) = delete;
  HeadlessHost& host() { return host_; }

 private:
  HeadlessHost host_;
  Host* previous_;
};

}  // namespace pc
