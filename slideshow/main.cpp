// zevo: the slide show on the terminal host, on the alternate screen, or with
// --window in a window of its own.
#include <cstdio>
#include <string>

#include "pc/pixels/pixel_args.h"
#include "pc/terminal/terminal_host.h"
#include "pc/window/window_host.h"
#include "slideshow/zevo.h"

int main(int argc, char** argv) {
  pc::pixels::PixelArgs pixels;
  std::string error;
  if (!pc::pixels::ParsePixelArgs(argc, argv, pixels, &error)) {
    std::fprintf(stderr, "zevo: %s\n", error.c_str());
    return 2;
  }
  if (pixels.window) {
    pc::window::WindowOptions options{
        .title = "zevo", .nine_dots = pixels.nine_dots, .aspect = pixels.aspect};
    return pc::window::RunWithWindowHost(argc, argv, pixels.font, options, ZevoMain);
  }
  pc::terminal::TerminalOptions options;
  options.screen = pc::terminal::ScreenChoice::Alternate;
  return pc::terminal::RunWithTerminalHost(argc, argv, options, ZevoMain);
}
