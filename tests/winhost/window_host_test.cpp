// The window host on SDL's dummy video driver (no display needed): input
// pushed through SDL's event queue reaches the PC, and the window shows the
// renderer's picture, scaled.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>

#include "pc/pc.h"
#include "pc/runtime.h"
#include "pc/window/sdl_window.h"
#include "tests/pixels/font_maker.h"

namespace pc::window {
namespace {

using hostkit::InputEvent;

// Each test resets the PC and makes a 1504 by 864 host the active one before opening it. TearDown
// destroys the host before clearing that registration.
class WindowHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Overwriting both variables makes SDL use its dummy drivers even when a display or sound
    // device exists; they are set before LoadSdlVideo and Open.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string error;
    sdl_ = LoadSdlVideo(&error);
    // If SDL cannot be loaded, the test is skipped with LoadSdlVideo's message instead of failing.
    if (!sdl_) GTEST_SKIP() << error;
    ResetPc();
    pixels::Font font;
    // A font 16 pixels high gives 9 by 16 cells with nine dots, so 80 by 25 cells make the 720 by
    // 400 picture the tests expect.
    ASSERT_TRUE(pixels::DecodeFont(zvtest::MakePsf1(16), font, nullptr));
    // Twice the picture with its margins: the picture at scale 2.
    host_ = std::make_unique<WindowHost>(
        *sdl_, font,
        WindowOptions{.sound = false, .width = 1504, .height = 864, .invisible_ok = true});
    SetHost(host_.get());
    ASSERT_TRUE(host_->Open(&error)) << error;
  }
  void TearDown() override {
    host_.reset();
    SetHost(nullptr);
  }
  // SDL_PushEvent returns 1 only when the event was queued, so a filtered or failed push fails the
  // test.
  void Push(SDL_Event e) { ASSERT_EQ(sdl_->SDL_PushEvent(&e), 1) << sdl_->SDL_GetError(); }
  // The release repeats the same keysym and modifiers, as a real key would.
  void PushKey(SDL_Keycode sym, uint16_t mod) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    Push(e);
    e.type = SDL_KEYUP;
    Push(e);
  }
  void PushText(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // The event is zeroed and at most size-1 bytes are copied, so the text always ends in a zero
    // byte and longer input is cut.
    std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
    Push(e);
  }
  void PushMouse(uint32_t type, int x, int y, uint8_t button) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      // Motion carries a mask of held buttons, built with SDL_BUTTON, while a button event carries
      // the button's number.
      e.motion.x = x, e.motion.y = y, e.motion.state = button ? SDL_BUTTON(button) : 0;
    } else {
      e.button.x = x, e.button.y = y, e.button.button = button;
    }
    Push(e);
  }
  // Takes in what is queued.
  void Take() { host_->WaitUntil(host_->NowMs() + 20, true); }
  // Empties the PC keyboard buffer; each word is scan << 8 | character, as K builds it. For
  // example, K('a', 0x1E) is 0x1E61.
  std::vector<uint16_t> Keys() {
    std::vector<uint16_t> keys;
    uint16_t k;
    while (KbdPeek(&k)) keys.push_back(KbdRead());
    return keys;
  }

  const SdlVideo* sdl_ = nullptr;
  std::unique_ptr<WindowHost> host_;
};

uint16_t K(uint8_t ch, uint8_t scan) {
  return static_cast<uint16_t>(scan << 8 | ch);
}

// Keys that also make text push both events, as SDL does, and must still give exactly one key.
// Text alone is mapped to code page 437 with scan 0; with Alt or Ctrl held, the text is ignored in
// favour of a character 0 or a control code.
TEST_F(WindowHostTest, KeysArriveWithTheTerminalHostsCodes) {
  struct Case {
    const char* name;
    SDL_Keycode sym;  // 0: text only
    uint16_t mod;
    const char* text;  // what SDL types for the key, if anything
    std::vector<uint16_t> keys;
  };
  const Case cases[] = {
      {"letter", SDLK_a, 0, "a", {K('a', 0x1E)}},
      {"shifted", SDLK_1, KMOD_LSHIFT, "!", {K('!', 0x02)}},
      {"code page 437", 0, 0, "é", {K(0x82, 0)}},
      {"two characters", 0, 0, "ü½", {K(0x81, 0), K(0xAB, 0)}},
      {"Enter", SDLK_RETURN, 0, nullptr, {K(13, 0x1C)}},
      {"keypad Enter", SDLK_KP_ENTER, 0, nullptr, {K(13, 0x1C)}},
      {"Esc", SDLK_ESCAPE, 0, nullptr, {K(27, 0x01)}},
      {"Backspace", SDLK_BACKSPACE, 0, nullptr, {K(8, 0x0E)}},
      {"Tab", SDLK_TAB, 0, nullptr, {K(9, 0x0F)}},
      {"Shift-Tab", SDLK_TAB, KMOD_LSHIFT, nullptr, {K(0, 0x0F)}},
      {"Up", SDLK_UP, 0, nullptr, {K(0, 0x48)}},
      {"PgDn", SDLK_PAGEDOWN, 0, nullptr, {K(0, 0x51)}},
      {"Del", SDLK_DELETE, 0, nullptr, {K(0, 0x53)}},
      {"keypad Home without Num Lock", SDLK_KP_7, 0, nullptr, {K(0, 0x47)}},
      {"keypad 7 with Num Lock", SDLK_KP_7, KMOD_NUM, "7", {K('7', 0x08)}},
      {"F1", SDLK_F1, 0, nullptr, {K(0, 0x3B)}},
      {"F10", SDLK_F10, 0, nullptr, {K(0, 0x44)}},
      {"F12", SDLK_F12, 0, nullptr, {K(0, 0x86)}},
      {"Alt-X", SDLK_x, KMOD_LALT, "x", {K(0, 0x2D)}},
      {"Alt-1", SDLK_1, KMOD_LALT, "1", {K(0, 0x78)}},
      {"Alt-0", SDLK_0, KMOD_RALT, "0", {K(0, 0x81)}},
      {"Ctrl-A", SDLK_a, KMOD_LCTRL, nullptr, {K(1, 0x1E)}},
      {"Ctrl-Z", SDLK_z, KMOD_RCTRL, nullptr, {K(26, 0x2C)}},
      {"Ctrl-]", SDLK_RIGHTBRACKET, KMOD_LCTRL, nullptr, {K(0x1D, 0x1B)}},
      {"Shift alone", SDLK_LSHIFT, KMOD_LSHIFT, nullptr, {}},
  };
  // The buffer is emptied on every pass, so keys from one case cannot leak into the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.sym) PushKey(c.sym, c.mod);
    if (c.text) PushText(c.text);
    Take();
    EXPECT_EQ(Keys(), c.keys);
  }
}

// The window's Ctrl-C must leave the same single key as the path the terminal host uses.
TEST_F(WindowHostTest, CtrlCIsTheKeyboardsCtrlC) {
  PushKey(SDLK_c, KMOD_LCTRL);
  Take();
  std::vector<uint16_t> from_window = Keys();
  KbdCtrlC();  // as the terminal host delivers byte 3: the PC decides what it is
  EXPECT_EQ(from_window, Keys());
  EXPECT_EQ(from_window.size(), 1u);
}

// While input is not taken, SDL keeps the event: WaitUntil returns early, yet no key arrives until
// SetTakeInput(true) and a Take.
TEST_F(WindowHostTest, InputStaysQueuedWhileNotTaken) {
  host_->SetTakeInput(false);
  PushKey(SDLK_RETURN, 0);
  host_->WaitUntil(host_->NowMs() + 5000, true);  // wakes at once: input is waiting
  EXPECT_TRUE(Keys().empty());
  EXPECT_TRUE(host_->InputPending());
  host_->SetTakeInput(true);
  Take();
  EXPECT_EQ(Keys(), std::vector<uint16_t>{K(13, 0x1C)});
  EXPECT_FALSE(host_->InputPending());
}

// Bits are ORed together, so one SDL event that raises several mouse events shows all of them.
uint16_t g_events = 0;
int g_col = 0, g_row = 0;
void Handler(uint16_t events, uint8_t, int col, int row) {
  g_events |= events;
  g_col = col, g_row = row;
}

// At scale 2, a cell covers 18 by 32 window pixels. x = 18*10+1 lies in the eleventh column and y
// = 32*4+31 on the fifth row, and the last pixel (1439, 799) is cell 80, 25. Point 0, 0 in the
// border counts as cell 1, 1, and because the pointer jumped there, the press also reports kMove.
TEST_F(WindowHostTest, MouseEventsInCells) {
  MouseSetHandler(0x7F, Handler);
  host_->Poll();
  SDL_Rect r = host_->picture_rect();
  ASSERT_EQ(r.w, 1440);  // 80 cells of 9 pixels, twice
  ASSERT_EQ(r.h, 800);
  struct Case {
    uint32_t type;
    int x, y;
    uint8_t button;
    uint16_t events;
    int col, row;
    uint8_t held;
  };
  const Case cases[] = {
      {SDL_MOUSEMOTION, r.x + 18 * 10 + 1, r.y + 32 * 4 + 31, 0, mouseev::kMove, 11, 5, 0},
      {SDL_MOUSEBUTTONDOWN, r.x + 18 * 10 + 1, r.y + 32 * 4 + 31, SDL_BUTTON_LEFT,
       mouseev::kLeftDown, 11, 5, mousebtn::kLeft},
      {SDL_MOUSEMOTION, r.x + 1439, r.y + 799, SDL_BUTTON_LEFT, mouseev::kMove, 80, 25,
       mousebtn::kLeft},
      {SDL_MOUSEBUTTONUP, r.x + 1439, r.y + 799, SDL_BUTTON_LEFT, mouseev::kLeftUp, 80, 25, 0},
      {SDL_MOUSEBUTTONDOWN, 0, 0, SDL_BUTTON_RIGHT, mouseev::kRightDown | mouseev::kMove, 1, 1,
       mousebtn::kRight},  // the border: the nearest cell
      {SDL_MOUSEBUTTONUP, 0, 0, SDL_BUTTON_RIGHT, mouseev::kRightUp, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " at " << c.x << "," << c.y);
    g_events = 0;
    PushMouse(c.type, c.x, c.y, c.button);
    Take();
    EXPECT_EQ(g_events, c.events);
    EXPECT_EQ(g_col, c.col);
    EXPECT_EQ(g_row, c.row);
    EXPECT_EQ(g_pc().mouse_buttons, c.held);
  }
  // The wheel: notches towards the user count up, as the terminal host gives them.
  MouseReadWheel();
  for (int y : {-1, -2, 1}) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = y;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    Push(e);
  }
  Take();
  EXPECT_EQ(MouseReadWheel(), 2);
  // The handler is removed because it writes to globals of this file.
  MouseSetHandler(0, nullptr);
}

TEST_F(WindowHostTest, WindowShowsTheRenderersPictureScaled) {
  for (int i = 0; i < 80 * 25; ++i)
    g_pc().vram[i] = static_cast<uint16_t>((i * 37 % 0x7F00) | (i & 0xFF));
  BiosSetBorder(4);
  pixels::RgbImage window;
  ASSERT_TRUE(host_->ReadWindow(window)) << sdl_->SDL_GetError();
  const pixels::RgbImage& pic = host_->picture();
  ASSERT_EQ(pic.width, 720);
  ASSERT_EQ(pic.height, 400);
  SDL_Rect r = host_->picture_rect();
  ASSERT_EQ(window.width, 1504);
  ASSERT_EQ(window.height, 864);
  ASSERT_EQ(r.w, 1440);
  ASSERT_EQ(r.h, 800);
  int wrong = 0;
  for (int y = 0; y < window.height; ++y)
    for (int x = 0; x < window.width; ++x) {
      bool inside = x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
      // Pixels inside the picture must equal the picture pixel at half their offset, so every
      // source pixel covers 2 by 2 window pixels; everything outside must be the border colour.
      const uint8_t* want = inside ? pic.At((x - r.x) / 2, (y - r.y) / 2) : nullptr;
      const uint8_t red[3] = {0xAA, 0, 0};  // border colour 4
      if (!want) want = red;
      // Every mismatch is counted, but only the first four are reported.
      if (std::memcmp(window.At(x, y), want, 3) != 0 && ++wrong < 5)
        ADD_FAILURE() << "window pixel " << x << "," << y;
    }
  EXPECT_EQ(wrong, 0);
}

// Without nine dots, cells are 8 wide, so the picture is 640 by 400, stretched to 640 by 480 for
// 4:3 and centred in 700 by 500: (700-640)/2 = 30 and (500-480)/2 = 10.
TEST_F(WindowHostTest, AspectStretchesTo4By3) {
  host_.reset();
  pixels::Font font;
  ASSERT_TRUE(pixels::DecodeFont(zvtest::MakePsf1(16), font, nullptr));
  host_ = std::make_unique<WindowHost>(*sdl_, font,
                                       WindowOptions{.nine_dots = false,
                                                     .aspect = true,
                                                     .sound = false,
                                                     .width = 700,
                                                     .height = 500,
                                                     .invisible_ok = true});
  SetHost(host_.get());
  std::string error;
  ASSERT_TRUE(host_->Open(&error)) << error;
  host_->Poll();
  SDL_Rect r = host_->picture_rect();
  EXPECT_EQ(r.w, 640);  // 640 x 400 shown at 640 x 480
  EXPECT_EQ(r.h, 480);
  EXPECT_EQ(r.x, 30);
  EXPECT_EQ(r.y, 10);
}

// Prints the marker that the death test looks for on stderr.
void ChainProc() {
  std::fprintf(stderr, "exit chain ran\n");
}

TEST_F(WindowHostTest, CloseButtonEndsTheProgramThroughTheExitChain) {
  for (uint32_t type : {uint32_t{SDL_QUIT}, uint32_t{SDL_WINDOWEVENT}}) {
    // Each case runs in a child process, so setting ExitProc there leaves the test process
    // untouched. Both SDL_QUIT and a window's close event must run the exit chain and end with
    // status 0 rather than returning from WaitUntil(kForever).
    EXPECT_EXIT(
        {
          g_runtime().ExitProc = ChainProc;
          SDL_Event e{};
          e.type = type;
          e.window.event = SDL_WINDOWEVENT_CLOSE;
          Push(e);
          host_->WaitUntil(kForever, true);
        },
        ::testing::ExitedWithCode(0), "exit chain ran");
  }
}

}  // namespace
}  // namespace pc::window
