// brisvane's command line read by one table: --help, --version, --make-card,
// the terminal's --color and the window's options. What is left is the
// player's own argument (s or slow) or the two files of --make-card.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pc/pixels/pixel_args.h"
#include "pc/terminal/terminal_host.h"

namespace card {

// What a run of brisvane does, one bit each: the options' table rows name
// the runs in which they do anything.
enum CardRunBit : uint32_t {
  kCardPlay = 1,        // the card on the terminal
  kCardPlayWindow = 2,  // the card in a window
  kCardMake = 4,        // --make-card
  kCardPlayPixels = 8,  // the card on the terminal, --pixels other than off
};

struct BrisvaneArgs {
  pc::pixels::PixelArgs pixels;        // --window, --aspect, --font, --cell-width
  pc::terminal::TerminalOptions host;  // --color
  bool help = false;                   // --help, -h
  bool version = false;                // --version
  bool make_card = false;              // --make-card PICTURE CARD
  // The player's arguments or the files of --make-card, without "--".
  std::vector<std::string> rest;
};

// Reads args (without argument 0). False with a message (without the
// program's name) for an unknown option, a bad value or an option that does
// nothing in the run the others choose.
bool ParseBrisvaneArgs(const std::vector<std::string>& args, BrisvaneArgs& b, std::string& error);
// The run the options choose (a CardRunBit).
uint32_t CardRunOf(const BrisvaneArgs& b);

}  // namespace card
