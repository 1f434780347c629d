// What every host on real devices (a terminal, a window) shares: the system's
// clocks, standard output, the PC speaker on the sound card, input events
// delivered to the PC, and the one policy of polling and waiting:
//
//  - Poll is cheap: it reads the clock only every few calls (the stride
//    doubles while the clock stands still and drops to 1 when a frame's time
//    has gone by), and takes input and draws a frame at most once a frame.
//  - WaitUntil takes input in and ends at input (when asked to), at an Esc
//    that cut the drawing (PcWaitCut), or at its deadline. Before sleeping it
//    brings the display up to date, one frame per kFrameMs at most; a wait
//    that lasts past the next frame anyway draws at once. It wakes for the
//    next frame, the next blink phase that shows, a lone Esc's decision, and
//    lets the audio thread sleep through a long silence.
//  - While input is not taken (SetTakeInput(false)), it stays where it is; a
//    wait for input wakes as soon as some is waiting, other waits sleep on.
//
// A host supplies only what differs: taking its devices, taking events in,
// presenting a frame and sleeping until a time or input.
#pragma once

#include <cstdint>
#include <string_view>

#include "pc/host.h"
#include "pc/hostkit/input_decoder.h"
#include "pc/hostkit/speaker_audio.h"
#include "pc/hostkit/tone_stream.h"

namespace pc::hostkit {

class LiveHost : public Host {
 public:
  // sound: whether SetTone may open an audio device; mouse: whether pointer
  // and wheel events reach the PC.
  LiveHost(bool sound, bool mouse);
  ~LiveHost() override;

  uint64_t NowMs() override;
  uint32_t MsSinceMidnight() override;
  void Poll() final;
  void WaitUntil(uint64_t deadline_ms, bool wake_on_input) final;
  void SetTone(uint32_t hz) override;
  bool HasAudio() override;
  void WriteStdout(std::string_view text) override;
  void SetTakeInput(bool take) override { take_input_ = take; }

  // How often the display may be redrawn and input taken while busy.
  static constexpr uint64_t kFrameMs = 16;  // about 60 frames a second
  // Half periods of the VGA's blinks at 70 frames a second: characters 32
  // frames on and 32 off (0.46 s each), the cursor 8 and 8.
  static constexpr uint64_t kBlinkHalfMs = 450;
  static constexpr uint64_t kCursorHalfMs = 115;
  // Most polls between two reads of the clock.
  static constexpr uint32_t kMaxPollStride = 256;

 protected:
  // Takes the devices (the terminal, the window) at the first poll or wait.
  virtual void TakeDevices() = 0;
  // Takes pending events in; returns whether a key or mouse event reached the PC.
  virtual bool TakeEvents(uint64_t now) = 0;
  // Brings the display up to date; returns whether a frame went out.
  virtual bool DrawFrame(uint64_t now) = 0;
  // Sleeps until wake_ms (kForever: without limit), an event of the host's
  // own, or, with input_wakes, input. False when nothing could ever wake it.
  virtual bool Sleep(uint64_t wake_ms, bool input_wakes) = 0;
  // Which blinks the last frame shows: blinking cells, a blinking cursor.
  virtual bool CellsBlink() const { return false; }
  virtual bool CursorBlinks() const { return false; }

  // The next frame waits a frame time from now (or for the next wait that
  // lasts longer).
  void HoldNextFrame();
  // Milliseconds from now until wake_ms, for a sleep: -1 for kForever.
  int SleepTimeoutMs(uint64_t wake_ms);
  // The blink phases at `now`: true while blinking cells show their glyph,
  // and while the cursor shows.
  bool BlinkOn(uint64_t now) const;
  bool CursorOn(uint64_t now) const;
  // One event into the PC: a key into the keyboard buffer, Ctrl-C for the
  // keyboard to decide, the pointer (x and y: picture cells, from 1) and the
  // wheel to the mouse driver. Returns whether it reached the PC.
  bool DeliverInput(const InputEvent& e);

  bool active_ = false;  // the devices are taken
  bool take_input_ = true;
  InputDecoder input_;  // bytes or typed text into events
  SpeakerAudio audio_;

 private:
  void EnsureActive();
  void Frame(uint64_t now);
  // The next change of a blink phase that shows, or kForever.
  uint64_t NextBlinkChange(uint64_t now) const;
  // Notes how a wait ended: at its deadline (reached) or by input.
  void EndWait(uint64_t deadline_ms, bool reached);

  bool sound_ = true;
  bool mouse_ = true;
  ToneStamper stamper_;
  uint64_t start_ms_ = 0;
  uint64_t next_poll_ms_ = 0;
  uint64_t last_frame_ms_ = 0;
  uint32_t polls_left_ = 1, poll_stride_ = 1;
  uint64_t last_clock_ms_ = 0;
};

}  // namespace pc::hostkit
