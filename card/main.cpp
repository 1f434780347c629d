// brisvane: the card player on the terminal. A card is this executable with a
// screen file appended: brisvane --make-card picture.avt card
#include "card/card.h"
#include "pc/terminal/terminal_host.h"

namespace {

int ProgramMain(int argc, char** argv) {
  return BrisvaneMain(argc, argv, kOwnExecutable);
}

}  // namespace

int main(int argc, char** argv) {
  pc::terminal::TerminalOptions options;
  // The picture stays on the terminal after the card ends.
  options.screen = pc::terminal::ScreenChoice::Normal;
  options.mouse = false;  // the card takes no mouse input
  return pc::terminal::RunWithTerminalHost(argc, argv, options, ProgramMain);
}
