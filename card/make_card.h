// Making a card in one command: brisvane --make-card PICTURE CARD writes the
// player (its own executable up to where a payload starts, so a card makes
// cards too) followed by the picture into a new executable file.
#pragma once

#include <string>
#include <string_view>

namespace card {

// Exit statuses of --make-card.
inline constexpr int kMakeCardDone = 0;
inline constexpr int kMakeCardFailed = 1;  // a file could not be read or written
inline constexpr int kMakeCardUsage = 2;   // not exactly a picture and a card name

// Makes `card` from the player in `own_file` and the screen file `picture`.
// The card is a new file (an existing one is never overwritten) with mode 0755
// less the umask, written whole or not at all (pc/file_io.h: an ending signal
// in the middle leaves nothing either); the picture must be a regular file of
// at most the screen files' 16 MiB and no program (no ELF file, so no card).
// On failure nothing is left behind and `message` holds one line for the user
// (without newline).
int MakeCard(std::string_view own_file, const std::string& picture, const std::string& card,
             std::string* message);

// Called after each block written to the card, when set (a test interrupts
// the copy there).
inline void (*g_make_card_block_written)() = nullptr;

// The --make-card command: args are what follows --make-card. A failure is
// reported on standard error; returns the exit status.
int MakeCardCommand(std::string_view own_file, int argc, char** args);

}  // namespace card
