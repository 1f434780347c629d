// brisvane: the card player on the terminal, or with --window in a window of
// its own. A card is this executable with a screen file appended:
// brisvane --make-card picture.avt card
#include <cstdio>
#include <string>

#include "card/card.h"
#include "pc/pixels/pixel_args.h"
#include "pc/terminal/terminal_host.h"
#include "pc/window/window_host.h"

namespace {

int ProgramMain(int argc, char** argv) {
  return BrisvaneMain(argc, argv, kOwnExecutable);
}

}  // namespace

int main(int argc, char** argv) {
  pc::pixels::PixelArgs pixels;
  std::string error;
  if (!pc::pixels::ParsePixelArgs(argc, argv, pixels, &error)) {
    std::fprintf(stderr, "brisvane: %s\n", error.c_str());
    return 2;
  }
  if (pixels.window) {
    pc::window::WindowOptions options{.title = "brisvane",
                                      .nine_dots = pixels.nine_dots,
                                      .aspect = pixels.aspect,
                                      .mouse = false};
    return pc::window::RunWithWindowHost(argc, argv, pixels.font, options, ProgramMain);
  }
  pc::terminal::TerminalOptions options;
  // The picture stays on the terminal after the card ends.
  options.screen = pc::terminal::ScreenChoice::Normal;
  options.mouse = false;  // the card takes no mouse input
  return pc::terminal::RunWithTerminalHost(argc, argv, options, ProgramMain);
}
