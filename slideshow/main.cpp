// zevo: the slide show on the terminal host, on the alternate screen.
#include "pc/terminal/terminal_host.h"
#include "slideshow/zevo.h"

int main(int argc, char** argv) {
  pc::terminal::TerminalOptions options;
  options.screen = pc::terminal::ScreenChoice::Alternate;
  return pc::terminal::RunWithTerminalHost(argc, argv, options, ZevoMain);
}
