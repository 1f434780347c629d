// zevo: the slide show on the terminal host, on the alternate screen, or with
// --window in a window of its own; the command line may instead ask for the
// viewer, printing, SAUCE information or a PNG picture (--png).
#include <cstdio>
#include <string>

#include "pc/pixels/pixel_args.h"
#include "pc/window/window_host.h"
#include "viewer/command_line.h"
#include "viewer/png_out.h"

namespace {

pc::pixels::PixelArgs g_pixels;

int RunInWindow(int argc, char** argv, const pc::terminal::TerminalOptions& /*terminal*/,
                int (*program_main)(int argc, char** argv)) {
  pc::window::WindowOptions options{
      .title = "zevo", .nine_dots = g_pixels.nine_dots, .aspect = g_pixels.aspect};
  return pc::window::RunWithWindowHost(argc, argv, g_pixels.font, options, program_main);
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  if (!pc::pixels::ParsePixelArgs(argc, argv, g_pixels, &error)) {
    std::fprintf(stderr, "zevo: %s\n", error.c_str());
    return 2;
  }
  if (!g_pixels.png.empty()) return viewer::PngCommandLine(argc, argv, g_pixels);
  if (g_pixels.window) viewer::RunHost() = RunInWindow;
  return viewer::ZevoCommandLine(argc, argv);
}
