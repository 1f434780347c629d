// Making a card in one command: brisvane --make-card PICTURE CARD writes the
// player (its own executable up to where a payload starts, so a card makes
// cards too) followed by the picture into a new executable file.
#pragma once

#include <string>
#include <string_view>

// Exit statuses of --make-card.
inline constexpr int kMakeCardDone = 0;
inline constexpr int kMakeCardFailed = 1;  // a file could not be read or written
inline constexpr int kMakeCardUsage = 2;   // not exactly a picture and a card name

// Makes `card` from the player in `own_file` and the screen file `picture`.
// The card is a new file (an existing one is never overwritten) with mode 0755
// less the umask; the picture must be a regular file. On failure nothing is
// left behind and `message` holds one line for the user (without newline).
int MakeCard(std::string_view own_file, const std::string& picture, const std::string& card,
             std::string* message);

// The --make-card command: args are what follows --make-card. A failure is
// reported on standard error; returns the exit status.
int MakeCardCommand(std::string_view own_file, int argc, char** args);
