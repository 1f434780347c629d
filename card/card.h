// The card player: an executable with a screen file appended to it. Run, it
// plays the appended bytes through the interpreter, writes its closing line on
// the last row and waits for a key.
//
// The player part is the ELF executable at the start of the file; its size,
// and so where the payload starts, is read from the ELF headers of the file
// itself, so every build of the player finds its payload without a size
// written into it by hand.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "card/elf_image.h"
#include "pc/machine.h"

namespace card {

struct CardState {
  bool SlowMode = false;     // 1 ms after every byte
  std::string CardFileName;  // the program's own executable
  // Where the payload starts: the size of the player executable.
  uint32_t PayloadOffset = 0;
};

// The card player of the current machine.
inline CardState& Card() {
  return pc::Record<CardState>();
}

// The running program's own executable. Argument 0 is not a path when the
// program was found through PATH; the kernel's link always is.
inline constexpr std::string_view kOwnExecutable = "/proc/self/exe";

// Opens the card file `name` for reading and feeds every byte after the player
// to the interpreter. A file that cannot be opened plays nothing.
void PlayCard(std::string_view name);

// The program: start-up, playback of own_file, the closing line, the key wait.
// Ends through pc::Halt.
[[noreturn]] void CardMain(int argc, char** argv, std::string_view own_file);

// The plain texts for --help (-h) and --version on standard output; the usage
// line names the program as it was started (the last part of argument 0).
std::string CardHelpText(std::string_view program);
std::string CardVersionText();

// The whole program as the host runs it, as zevo does: a first argument "--"
// is dropped; a first argument --help (-h) or --version writes its text and
// ends with 0 before the PC is powered on; otherwise the PC is powered on and
// CardMain plays own_file. Only the program's arguments count here, never
// the card's payload.
int BrisvaneMain(int argc, char** argv, std::string_view own_file);

}  // namespace card
