// The window host's class over SDL2 (loaded at run time): for the host's own
// code and its tests. Programs use window_host.h, which names no SDL type.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pc/host.h"
#include "pc/pixels/pixel_renderer.h"
#include "pc/pixels/psf_font.h"
#include "pc/terminal/frame_renderer.h"
#include "pc/terminal/input_decoder.h"
#include "pc/terminal/speaker_audio.h"
#include "pc/terminal/tone_stream.h"
#include "pc/window/sdl_video.h"
#include "pc/window/window_host.h"

namespace pc::window {

// The SDL key event (not text) as the key the terminal host would deliver;
// false for keys that arrive as text (SDL_TEXTINPUT) or mean nothing to the PC.
bool KeyEventFor(SDL_Keycode sym, uint16_t mod, terminal::InputEvent* event);

class WindowHost final : public Host {
 public:
  WindowHost(const SdlVideo& sdl, pixels::Font font, const WindowOptions& options);
  ~WindowHost() override;

  uint64_t NowMs() override;
  uint32_t MsSinceMidnight() override;
  void Poll() override;
  void WaitUntil(uint64_t deadline_ms, bool wake_on_input) override;
  void SetTone(uint32_t hz) override;
  bool HasAudio() override;
  void Bell() override;
  void WriteStdout(std::string_view text) override;
  [[noreturn]] void Exit(int code) override;
  void SetTakeInput(bool take) override;
  bool InputPending() override;

  // Opens the window now; false with the reason when SDL cannot.
  bool Open(std::string* error);
  // The picture last drawn (the renderer's pixels), and the window's whole
  // contents as shown, read back from the renderer; for tests.
  const pixels::RgbImage& picture() const { return picture_; }
  bool ReadWindow(pixels::RgbImage& out);
  // Where the picture stands in the window's output pixels.
  SDL_Rect picture_rect() const { return dst_; }

  static constexpr uint64_t kFrameMs = 16;  // about 60 frames a second
  // Half periods of the VGA's blinks at 70 frames a second: characters 32
  // frames on and 32 off (the terminal host's 450 ms), the cursor 8 and 8.
  static constexpr uint64_t kBlinkHalfMs = 450;
  static constexpr uint64_t kCursorHalfMs = 115;

 private:
  void EnsureOpen();
  bool Service();
  bool HandleEvent(const SDL_Event& e);
  bool Deliver(const terminal::InputEvent& e);
  bool MouseEvent(int x, int y, uint32_t sdl_buttons);
  void DrawFrame(uint64_t now);
  void Present();
  void Layout();
  // Notes how a wait ended: at its deadline (reached) or by input.
  void EndWait(uint64_t deadline_ms, bool reached);

  const SdlVideo& sdl_;
  pixels::Font font_;
  WindowOptions options_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int texture_w_ = 0, texture_h_ = 0;
  SDL_Rect dst_{};
  terminal::ScreenImage image_;
  pixels::RgbImage picture_;
  terminal::ScreenImage drawn_;  // what picture_ shows
  bool drawn_blink_ = false, drawn_cursor_ = false, have_drawn_ = false;
  terminal::InputDecoder text_;  // typed text into keys, as from a terminal
  terminal::SpeakerAudio audio_;
  terminal::ToneStamper stamper_;
  bool open_ = false;
  bool quitting_ = false;
  bool take_input_ = true;
  bool drop_text_ = false;  // the text of a key already taken as Alt- or Ctrl-key
  bool need_present_ = false;
  bool blinks_ = false;      // the picture has blinking cells
  uint32_t mouse_held_ = 0;  // SDL button mask as the button events tell it
  uint64_t start_ms_ = 0;
  uint64_t next_poll_ms_ = 0;
  uint64_t last_frame_ms_ = 0;
};

}  // namespace pc::window
