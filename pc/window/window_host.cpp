/*
 * Turns SDL's key, text, mouse and window events into the PC's input events, and shows the
 * captured screen as a texture scaled into a resizable window. RunWithWindowHost loads the font
 * and SDL, installs one function-static WindowHost and runs the program on it. The window opens
 * lazily: TakeDevices calls Open the first time devices are needed. DrawFrame re-renders only when
 * the screen image, blink phase or cursor phase has changed, and Present then lays the picture out
 * and shows it. TakeEvents either drains every event or handles only window events and leaves
 * input queued, and Sleep keeps that queued input from turning each wait into a busy loop.
 */
#include <time.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "pc/hostkit/linux_side.h"
#include "pc/pc.h"
#include "pc/runtime.h"
#include "pc/window/sdl_window.h"

namespace pc::window {

namespace {

using hostkit::InputEvent;

// Border pixels around the picture in a window of the picture's own size.
constexpr int kMargin = 16;

// The keypad's keys without Num Lock, as the cursor keys they are then.
uint8_t KeypadScan(SDL_Keycode sym) {
  // Returns 0 for any other key, which KeyEventFor reads as "not a keypad cursor key".
  switch (sym) {
    case SDLK_KP_7:
      return scan::kHome;
    case SDLK_KP_8:
      return scan::kUp;
    case SDLK_KP_9:
      return scan::kPgUp;
    case SDLK_KP_4:
      return scan::kLeft;
    case SDLK_KP_6:
      return scan::kRight;
    case SDLK_KP_1:
      return scan::kEnd;
    case SDLK_KP_2:
      return scan::kDown;
    case SDLK_KP_3:
      return scan::kPgDn;
    case SDLK_KP_0:
      return scan::kIns;
    case SDLK_KP_PERIOD:
      return scan::kDel;
    default:
      return 0;
  }
}

// Cursor and function keys become scan-only (extended) events; any other key gives 0.
uint8_t ExtendedScan(SDL_Keycode sym) {
  switch (sym) {
    case SDLK_UP:
      return scan::kUp;
    case SDLK_DOWN:
      return scan::kDown;
    case SDLK_LEFT:
      return scan::kLeft;
    case SDLK_RIGHT:
      return scan::kRight;
    case SDLK_HOME:
      return scan::kHome;
    case SDLK_END:
      return scan::kEnd;
    case SDLK_PAGEUP:
      return scan::kPgUp;
    case SDLK_PAGEDOWN:
      return scan::kPgDn;
    case SDLK_INSERT:
      return scan::kIns;
    case SDLK_DELETE:
      return scan::kDel;
    default:
      break;
  }
  // SDL numbers F1 to F10 consecutively, so SDLK_F3 gives kF1 + 2; F11 and F12 take their own
  // constants.
  if (sym >= SDLK_F1 && sym <= SDLK_F10) return static_cast<uint8_t>(scan::kF1 + (sym - SDLK_F1));
  if (sym == SDLK_F11) return scan::kF11;
  if (sym == SDLK_F12) return scan::kF12;
  return 0;
}

// Ctrl with the keys whose control characters a terminal sends (as the
// terminal host delivers them).
bool CtrlPunctuation(SDL_Keycode sym, InputEvent* event) {
  // Ctrl-2 has no character, so it goes as extended code 3; each of the others is its control
  // character together with the key's scan code.
  switch (sym) {
    case SDLK_2:
      *event = InputEvent::Ext(0x03);
      return true;  // Ctrl-@
    case SDLK_BACKSLASH:
      *event = InputEvent::Key(0x1C, 0x2B);
      return true;
    case SDLK_RIGHTBRACKET:
      *event = InputEvent::Key(0x1D, 0x1B);
      return true;
    case SDLK_6:
      *event = InputEvent::Key(0x1E, 0x07);
      return true;
    case SDLK_MINUS:
      *event = InputEvent::Key(0x1F, 0x0C);
      return true;
    default:
      return false;
  }
}

// SDL's video drivers that show nothing: SDL falls back to them where no
// display is reachable, and the program would run unseen.
bool ShowsNothing(const char* driver) {
  // A null driver name counts as empty, which matches none of the names.
  std::string_view d = driver ? driver : "";
  return d == "offscreen" || d == "dummy" || d == "evdev";
}

// An empty variable counts as unset, so both must be unset or empty for this to be true.
bool NoDisplay() {
  auto unset = [](const char* name) {
    const char* v = std::getenv(name);
    return !v || !*v;
  };
  return unset("DISPLAY") && unset("WAYLAND_DISPLAY");
}

constexpr const char* kNoDisplay = "no display (DISPLAY and WAYLAND_DISPLAY are not set)";

}  // namespace

// The order matters: the fixed keys first, then cursor and function keys, then the keypad (only
// without Num Lock), then Alt with a letter or digit, Ctrl with a letter, and Ctrl with
// punctuation. Alt and Ctrl held together give false.
bool KeyEventFor(SDL_Keycode sym, uint16_t mod, InputEvent* event) {
  const bool alt = mod & KMOD_ALT, ctrl = mod & KMOD_CTRL, shift = mod & KMOD_SHIFT;
  switch (sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      *event = InputEvent::Key(13, scan::kEnter);
      return true;
    case SDLK_ESCAPE:
      *event = InputEvent::Key(27, scan::kEsc);
      return true;
    case SDLK_BACKSPACE:
      *event = InputEvent::Key(8, scan::kBackspace);
      return true;
    case SDLK_TAB:
      *event = shift ? InputEvent::Ext(scan::kTab) : InputEvent::Key(9, scan::kTab);
      return true;
    default:
      break;
  }
  if (uint8_t s = ExtendedScan(sym)) {
    *event = InputEvent::Ext(s);
    return true;
  }
  // With Num Lock on, a keypad key is neither a letter nor a digit, so it ends in false and its
  // digit arrives as SDL_TEXTINPUT instead.
  if (uint8_t s = KeypadScan(sym); s && !(mod & KMOD_NUM)) {
    *event = InputEvent::Ext(s);
    return true;
  }
  bool letter = sym >= SDLK_a && sym <= SDLK_z, digit = sym >= SDLK_0 && sym <= SDLK_9;
  // For letters and digits, SDL's keycode is the ASCII character itself, so the low byte is
  // 'a'..'z' or '0'..'9'.
  auto code = static_cast<uint8_t>(sym);
  if (alt && !ctrl && letter) {
    *event = InputEvent::Ext(hostkit::AsciiScanCode(code));
    return true;
  }
  if (alt && !ctrl && digit) {  // Alt-1 ... Alt-0 are 78h ... 81h (the BIOS's codes)
    *event = InputEvent::Ext(static_cast<uint8_t>(hostkit::AsciiScanCode(code) + 0x76));
    return true;
  }
  // The character is the letter's position in the alphabet: Ctrl-A gives 1 and Ctrl-Z gives 26.
  // Ctrl-C goes as its own event instead.
  if (ctrl && !alt && letter) {
    *event = sym == SDLK_c ? InputEvent::CtrlC()
                           : InputEvent::Key(static_cast<uint8_t>(code - 'a' + 1),
                                             hostkit::AsciiScanCode(code));
    return true;
  }
  return ctrl && !alt && CtrlPunctuation(sym, event);
}

// A failure to load the font or SDL returns 2 before any host is installed; otherwise the
// program's return code is passed to Halt.
int RunWithWindowHost(int argc, char** argv, const std::string& font_path, WindowOptions options,
                      int (*program_main)(int argc, char** argv)) {
  hostkit::IgnoreWriteSignals();
  const char* name = argc > 0 ? argv[0] : "program";
  pixels::Font font;
  std::string error;
  if (!pixels::LoadFont(font_path, font, &error)) {
    std::fprintf(stderr, "%s: %s\n", name, Printable(error).c_str());
    return 2;
  }
  const SdlVideo* sdl = LoadSdlVideo(&error);
  if (!sdl) {
    std::fprintf(stderr, "%s: no window: %s\n", name, error.c_str());
    return 2;
  }
  // Lives until the process ends: Exit never returns.
  static WindowHost* host = new WindowHost(*sdl, std::move(font), options);
  SetHost(host);
  int code = program_main(argc, argv);
  Halt(code);
}

WindowHost::WindowHost(const SdlVideo& sdl, pixels::Font font, const WindowOptions& options)
    : LiveHost(options.sound, options.mouse), sdl_(sdl), font_(std::move(font)), options_(options) {
  // SIGINT and SIGTERM keep their own action (the process ends with the
  // signal's status) instead of becoming SDL's quit request.
  sdl_.SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
}

WindowHost::~WindowHost() {
  if (texture_) sdl_.SDL_DestroyTexture(texture_);
  if (renderer_) sdl_.SDL_DestroyRenderer(renderer_);
  if (window_) sdl_.SDL_DestroyWindow(window_);
  if (open_) sdl_.SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool WindowHost::Open(std::string* error) {
  if (open_) return true;
  // Without a display SDL would only find a driver that shows nothing, after
  // its display libraries have complained on standard error; a driver asked
  // for by name (the Linux console's kmsdrm) is tried.
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (NoDisplay() && (!asked || !*asked) && !options_.invisible_ok) {
    if (error) *error = kNoDisplay;
    return false;
  }
  // Set before the video subsystem starts, so the scaled texture keeps sharp pixel edges.
  sdl_.SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  if (sdl_.SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (error) *error = NoDisplay() ? kNoDisplay : sdl_.SDL_GetError();
    return false;
  }
  const char* driver = sdl_.SDL_GetCurrentVideoDriver();
  if (!options_.invisible_ok && ShowsNothing(driver)) {
    sdl_.SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (error)
      *error = NoDisplay() ? std::string(kNoDisplay)
                           : "the video driver \"" + std::string(driver) + "\" shows nothing";
    return false;
  }
  open_ = true;
  // For example, 80 columns of 9-pixel cells and 25 rows of a 16-pixel font give pw = 720 + 32 =
  // 752 and ph = 400 + 32 = 432; with aspect on, ph = 540 + 32 = 572.
  int cw = pixels::CellWidth(font_, {.nine_dots = options_.nine_dots});
  int pw = DisplayCols() * cw + 2 * kMargin;
  int ph =
      (options_.aspect ? DisplayCols() * cw * 3 / 4 : DisplayRows() * font_.height) + 2 * kMargin;
  int w = options_.width, h = options_.height;
  if (w <= 0 || h <= 0) {
    // This starting rectangle is the assumed screen size if the query leaves it unchanged.
    SDL_Rect usable{0, 0, 1280, 1024};
    sdl_.SDL_GetDisplayUsableBounds(0, &usable);
    // This is the largest whole multiple that fits 90% of the usable area, and at least 1. For
    // example, a usable area of 1920x1040 with 752x432 gives min(1728/752, 936/432) = 2, so the
    // window is 1504x864.
    int scale = std::max(1, std::min(usable.w * 9 / 10 / pw, usable.h * 9 / 10 / ph));
    w = scale * pw, h = scale * ph;
  }
  window_ =
      sdl_.SDL_CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                            w, h, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  // The renderer is only attempted when the window exists; a failure of either step reports SDL's
  // error.
  if (window_) renderer_ = sdl_.SDL_CreateRenderer(window_, -1, 0);
  if (!renderer_) {
    if (error) *error = sdl_.SDL_GetError();
    return false;
  }
  sdl_.SDL_SetWindowMinimumSize(window_, 160, 100);
  // With text input on, printable keys arrive as SDL_TEXTINPUT, which HandleEvent passes through
  // the input decoder.
  sdl_.SDL_StartTextInput();
  return true;
}

// Does nothing once the window and renderer exist. If opening fails, the process ends with 2 after
// closing audio, and control never returns to the program.
void WindowHost::TakeDevices() {
  if (window_ && renderer_) return;
  std::string error;
  if (!Open(&error)) {
    std::fprintf(stderr, "%s: cannot open a window: %s\n", Printable(options_.title).c_str(),
                 error.c_str());
    audio_.Close();
    std::_Exit(2);
  }
}

// Fits the picture into the renderer's output. For example, output 1600x900 with a 720x400 picture
// gives scale 2, so 1440x800 at (80,50). Output 600x400 gives scale 0; since 600*400 <= 400*720,
// the picture becomes 600x333 at (0,33).
void WindowHost::Layout() {
  int ow = 0, oh = 0;
  sdl_.SDL_GetRendererOutputSize(renderer_, &ow, &oh);
  int pw = std::max(picture_.width, 1);
  // The max with 1 keeps the divisions safe before any picture exists; with aspect on, a picture
  // 720 wide is shown 540 high.
  int ph = std::max(options_.aspect ? pw * 3 / 4 : picture_.height, 1);
  int scale = std::min(ow / pw, oh / ph);
  int w, h;
  if (scale >= 1) {
    w = pw * scale, h = ph * scale;
  } else if (static_cast<int64_t>(ow) * ph <=
             static_cast<int64_t>(oh) * pw) {  // smaller than the picture
    w = ow, h = static_cast<int>(static_cast<int64_t>(ow) * ph / pw);
  } else {
    h = oh, w = static_cast<int>(static_cast<int64_t>(oh) * pw / ph);
  }
  dst_ = {(ow - w) / 2, (oh - h) / 2, w, h};
}

// Maps window points to output pixels, then to 1-based cells, and clamps points in the border to
// the nearest edge cell. For example, with 80 columns and dst_ 1440 wide at x 80, output x 800
// gives (800-80)*80/1440 = 40, so column 41.
bool WindowHost::MouseEvent(int x, int y, uint32_t sdl_buttons) {
  if (dst_.w <= 0 || dst_.h <= 0) return false;  // no picture to point at yet
  // Window points to output pixels (they differ on a high-density display).
  int ww = 1, wh = 1, ow = 1, oh = 1;
  sdl_.SDL_GetWindowSize(window_, &ww, &wh);
  sdl_.SDL_GetRendererOutputSize(renderer_, &ow, &oh);
  int64_t px = static_cast<int64_t>(x) * ow / std::max(ww, 1) - dst_.x;
  int64_t py = static_cast<int64_t>(y) * oh / std::max(wh, 1) - dst_.y;
  int col =
      static_cast<int>(std::clamp<int64_t>(px * DisplayCols() / dst_.w, 0, DisplayCols() - 1)) + 1;
  int row =
      static_cast<int>(std::clamp<int64_t>(py * DisplayRows() / dst_.h, 0, DisplayRows() - 1)) + 1;
  uint8_t buttons = 0;
  if (sdl_buttons & SDL_BUTTON_LMASK) buttons |= mousebtn::kLeft;
  if (sdl_buttons & SDL_BUTTON_RMASK) buttons |= mousebtn::kRight;
  if (sdl_buttons & SDL_BUTTON_MMASK) buttons |= mousebtn::kMiddle;
  return DeliverInput(InputEvent::Mouse(col, row, buttons));
}

// Returns whether any input reached the PC. quitting_ is set before Halt so that later TakeEvents
// calls discard events during the exit chain.
bool WindowHost::HandleEvent(const SDL_Event& e, uint64_t now) {
  switch (e.type) {
    case SDL_QUIT:
      quitting_ = true;
      Halt(0);
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
        quitting_ = true;
        Halt(0);
      }
      need_present_ = true;  // exposed, resized, shown: draw the picture again
      return false;
    case SDL_KEYDOWN: {
      drop_text_ = false;
      const SDL_Keysym& k = e.key.keysym;
      // Alt-Enter toggles full screen and is not given to the PC; its text, if any follows, is
      // dropped.
      if ((k.mod & KMOD_ALT) && (k.sym == SDLK_RETURN || k.sym == SDLK_KP_ENTER)) {
        bool full = sdl_.SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN;
        sdl_.SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        drop_text_ = true;
        return false;
      }
      InputEvent key;
      if (!KeyEventFor(k.sym, k.mod, &key)) return false;
      // The text SDL sends after an Alt or Ctrl key would repeat the key as a plain character, so
      // it is marked to be dropped.
      drop_text_ = k.mod & (KMOD_ALT | KMOD_CTRL);
      return DeliverInput(key);
    }
    case SDL_TEXTINPUT: {
      // Only the one text event that follows such a key is dropped.
      if (drop_text_) {
        drop_text_ = false;
        return false;
      }
      // One text event can hold several characters, so the decoder may produce several events.
      input_.Feed(std::string_view(e.text.text), now);
      bool delivered = false;
      for (const InputEvent& key : input_.TakeEvents()) delivered |= DeliverInput(key);
      return delivered;
    }
    case SDL_MOUSEWHEEL: {
      // SDL counts notches away from the user as positive, unless flipped.
      int notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? e.wheel.y : -e.wheel.y;
      return notches != 0 && DeliverInput(InputEvent::Wheel(notches));
    }
    case SDL_MOUSEMOTION:
      return MouseEvent(e.motion.x, e.motion.y, e.motion.state);
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      // The event's own button, whatever the pointer's state says by now.
      uint32_t mask = SDL_BUTTON(e.button.button);
      mouse_held_ = e.type == SDL_MOUSEBUTTONDOWN ? (mouse_held_ | mask) : (mouse_held_ & ~mask);
      return MouseEvent(e.button.x, e.button.y, mouse_held_);
    }
    default:
      return false;
  }
}

// Returns whether any input was delivered.
bool WindowHost::TakeEvents(uint64_t now) {
  SDL_Event e;
  if (quitting_) {
    // The exit chain is running: events are dropped, so that a wait sleeps.
    while (sdl_.SDL_PollEvent(&e)) {
    }
    return false;
  }
  bool delivered = false;
  if (take_input_) {
    while (sdl_.SDL_PollEvent(&e)) delivered |= HandleEvent(e, now);
  } else {
    // Only the window's own events: input stays queued.
    sdl_.SDL_PumpEvents();
    // In SDL's numbering, the types from SDL_QUIT to SDL_SYSWMEVENT cover quit, application,
    // display and window events, which all sit below the keyboard events.
    while (sdl_.SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_QUIT, SDL_SYSWMEVENT) > 0)
      HandleEvent(e, now);
  }
  return delivered;
}

// blink_on is fixed to true when no cell blinks, so the blink phase alone never forces a redraw;
// the same holds for the cursor when it is hidden. The swap keeps the new image in drawn_ and
// reuses the old buffer for the next capture. The texture is recreated only when the picture's
// size changes. Returns true when the frame was presented.
bool WindowHost::DrawFrame(uint64_t now) {
  hostkit::CaptureScreen(image_);
  blinks_ = image_.blink_enabled && std::any_of(image_.cells.begin(), image_.cells.end(),
                                                [](uint16_t c) { return c & 0x8000; });
  bool blink_on = !blinks_ || BlinkOn(now);
  bool cursor_on = !image_.cursor_visible || CursorOn(now);
  if (!have_drawn_ || image_ != drawn_ || blink_on != drawn_blink_ || cursor_on != drawn_cursor_) {
    pixels::RenderPixels(image_, font_, {.nine_dots = options_.nine_dots}, blink_on, cursor_on,
                         picture_);
    std::swap(drawn_, image_);
    drawn_blink_ = blink_on, drawn_cursor_ = cursor_on, have_drawn_ = true;
    if (!texture_ || texture_w_ != picture_.width || texture_h_ != picture_.height) {
      if (texture_) sdl_.SDL_DestroyTexture(texture_);
      texture_ =
          sdl_.SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                 picture_.width, picture_.height);
      texture_w_ = picture_.width, texture_h_ = picture_.height;
    }
    if (texture_)
      sdl_.SDL_UpdateTexture(texture_, nullptr, picture_.rgb.data(), picture_.width * 3);
    need_present_ = true;
  }
  if (!need_present_) return false;
  Present();
  return true;
}

void WindowHost::Present() {
  need_present_ = false;
  Layout();
  // The border's low 4 bits index the 16 VGA colours.
  hostkit::Rgb border = hostkit::kVgaRgb[drawn_.border & 15];
  sdl_.SDL_SetRenderDrawColor(renderer_, border.r, border.g, border.b, 255);
  sdl_.SDL_RenderClear(renderer_);
  if (texture_) sdl_.SDL_RenderCopy(renderer_, texture_, nullptr, &dst_);
  sdl_.SDL_RenderPresent(renderer_);
}

// Opens the window if needed and draws the frame. The pixels are read before RenderPresent, since
// SDL leaves the back buffer undefined after a present.
bool WindowHost::ReadWindow(pixels::RgbImage& out) {
  TakeDevices();
  DrawFrame(NowMs());
  Layout();
  hostkit::Rgb border = hostkit::kVgaRgb[drawn_.border & 15];
  sdl_.SDL_SetRenderDrawColor(renderer_, border.r, border.g, border.b, 255);
  sdl_.SDL_RenderClear(renderer_);
  if (texture_) sdl_.SDL_RenderCopy(renderer_, texture_, nullptr, &dst_);
  sdl_.SDL_GetRendererOutputSize(renderer_, &out.width, &out.height);
  out.rgb.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height) * 3);
  bool ok = sdl_.SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB24, out.rgb.data(),
                                      out.width * 3) == 0;
  sdl_.SDL_RenderPresent(renderer_);
  return ok;
}

// A negative timeout means no deadline, and SDL then waits for an event with no limit. For
// example, with queued input and a 100 ms timeout, the sleep lasts min(100, kFrameMs).
bool WindowHost::Sleep(uint64_t wake_ms, bool input_wakes) {
  int timeout = SleepTimeoutMs(wake_ms);
  if (!input_wakes && InputPending()) {
    // Input kept for later would end every wait for an event at once: sleep
    // a frame at most instead, so that the window's own events are served.
    sdl_.SDL_Delay(static_cast<uint32_t>(
        timeout < 0 ? kFrameMs : std::min<uint64_t>(static_cast<uint64_t>(timeout), kFrameMs)));
  } else {
    sdl_.SDL_WaitEventTimeout(nullptr, timeout);
  }
  return true;
}

bool WindowHost::InputPending() {
  if (!open_) return false;
  sdl_.SDL_PumpEvents();
  // The first range covers key down, key up, text editing and text input; of the mouse events,
  // only button presses count as pending input.
  return sdl_.SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_TEXTINPUT) > 0 ||
         sdl_.SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONDOWN) >
             0;
}

void WindowHost::Bell() {}

// std::_Exit runs no exit handlers and no static destructors, so stdio is flushed and audio is
// closed here first.
void WindowHost::Exit(int code) {
  if (texture_) sdl_.SDL_DestroyTexture(texture_);
  if (renderer_) sdl_.SDL_DestroyRenderer(renderer_);
  if (window_) sdl_.SDL_DestroyWindow(window_);
  texture_ = nullptr, renderer_ = nullptr, window_ = nullptr;
  audio_.Close();
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace pc::window
