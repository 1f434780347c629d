// The headless host: runs the emulated PC with no terminal, keyboard or sound,
// for drawing a screen file into video memory and reading the result. Its clock
// is virtual and jumps to every deadline, so delays and music cost no time;
// no key ever arrives; standard output is collected; the end of the program
// is thrown as HeadlessExit for the caller to catch.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pc/host.h"

namespace pc {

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
  void SetTone(uint32_t) override {}
  bool HasAudio() override { return false; }
  void Bell() override {}
  void WriteStdout(std::string_view text) override { stdout_ += text; }
  [[noreturn]] void Exit(int code) override;

  const std::string& stdout_text() const { return stdout_; }

 private:
  uint64_t now_ms_ = 0;
  std::string stdout_;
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
