// The frame of the slide show program: start-up, the command line, the usage
// text and the exit handler through which every end of the program passes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pc/machine.h"

namespace slideshow {

// Exit code after "Invalid Command, Filename or Directory!".
constexpr int kInvalidCommandExit = 2;

// The units in their start-up order: console, video, interpreter, kit,
// message box, copy engine memory check, direct video.
void StartUp();
// The program body over its arguments (without argument 0). Never returns.
[[noreturn]] void Main(const std::vector<std::string>& args);
// The show state's initial values and the kit's settings.
void InitShowState();
// The usage screen; waits for a key (left unread) and ends the program.
[[noreturn]] void ShowUsage();
// Exit procedure: the red report for a non-zero exit code, then the normal
// attribute, a clear screen, the cursor and the start directory back.
void ExitHandler();

// The plain texts for --help (-h) and --version on standard output.
std::string HelpText();
std::string VersionText();

// The whole program as the host runs it: powers the PC on unless the first
// argument is --help, -h or --version.
int ZevoMain(int argc, char** argv);
// Called once the PC is powered on, before start-up, so that options beside
// the show can set the machine up. Nil: nothing is called.
struct PowerOnHookRec {
  void (*hook)() = nullptr;
};
inline auto& PowerOnHook() {
  return pc::Record<PowerOnHookRec>().hook;
}

}  // namespace slideshow
