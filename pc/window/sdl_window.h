// The window host's class over SDL2 (loaded at run time): for the host's own
// code and its tests. Programs use window_host.h, which names no SDL type.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pc/hostkit/display.h"
#include "pc/hostkit/input_decoder.h"
#include "pc/hostkit/live_host.h"
#include "pc/pixels/pixel_renderer.h"
#include "pc/pixels/psf_font.h"
#include "pc/window/sdl_video.h"
#include "pc/window/window_host.h"

namespace pc::window {

// The SDL key event (not text) as the key the terminal host would deliver;
// false for keys that arrive as text (SDL_TEXTINPUT) or mean nothing to the PC.
bool KeyEventFor(SDL_Keycode sym, uint16_t mod, hostkit::InputEvent* event);

// The window's side of the live host (see pc/hostkit/live_host.h): SDL's
// events into keys and mouse events, frames through the pixel renderer into a
// texture, sleeps in SDL's event wait.
class WindowHost final : public hostkit::LiveHost {
 public:
  WindowHost(const SdlVideo& sdl, pixels::Font font, const WindowOptions& options);
  ~WindowHost() override;

  void Bell() override;
  [[noreturn]] void Exit(int code) override;
  bool InputPending() override;

  // Opens the window now; false with the reason when SDL cannot, or when its
  // video driver shows nothing (unless the options allow that).
  bool Open(std::string* error);
  // The picture last drawn (the renderer's pixels), and the window's whole
  // contents as shown, read back from the renderer; for tests.
  const pixels::RgbImage& picture() const { return picture_; }
  bool ReadWindow(pixels::RgbImage& out);
  // Where the picture stands in the window's output pixels.
  SDL_Rect picture_rect() const { return dst_; }

 private:
  void TakeDevices() override;
  bool TakeEvents(uint64_t now) override;
  bool DrawFrame(uint64_t now) override;
  bool Sleep(uint64_t wake_ms, bool input_wakes) override;
  bool CellsBlink() const override { return blinks_; }
  bool CursorBlinks() const override { return drawn_.cursor_visible; }

  bool HandleEvent(const SDL_Event& e, uint64_t now);
  bool MouseEvent(int x, int y, uint32_t sdl_buttons);
  void Present();
  void Layout();

  const SdlVideo& sdl_;
  pixels::Font font_;
  WindowOptions options_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int texture_w_ = 0, texture_h_ = 0;
  SDL_Rect dst_{};
  hostkit::ScreenImage image_;
  pixels::RgbImage picture_;
  hostkit::ScreenImage drawn_;  // what picture_ shows
  bool drawn_blink_ = false, drawn_cursor_ = false, have_drawn_ = false;
  bool open_ = false;
  bool quitting_ = false;
  bool drop_text_ = false;  // the text of a key already taken as Alt- or Ctrl-key
  bool need_present_ = false;
  bool blinks_ = false;      // the picture has blinking cells
  uint32_t mouse_held_ = 0;  // SDL button mask as the button events tell it
};

}  // namespace pc::window
