#include "card/card.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "pc/dos.h"
#include "pc/host.h"
#include "pc/pc.h"
#include "pc/runtime.h"
#include "render/ansi.h"
#include "render/console.h"

using namespace render;

namespace card {

namespace {

// Reading the card in blocks of this size keeps file access cheap.
constexpr uint16_t kBlock = 255;

void Check(int error) {
  if (error != 0) pc::RunError(error);
}

}  // namespace

void PlayCard(std::string_view name) {
  uint16_t handle = 0;
  // Reading only: a running executable cannot be opened for writing, nor can
  // a card that is read-only.
  if (pc::DosOpen(name, pc::kOpenRead, &handle) != 0) return;
  if (!ElfImageSize(handle, &Card().PayloadOffset)) {
    // Not a player: there is no payload to find.
    Check(pc::DosClose(handle));
    return;
  }
  Check(pc::DosSeek(handle, Card().PayloadOffset));
  std::array<uint8_t, kBlock> buf;
  // Esc typed meanwhile ends the payload there (used up; music or a beep under
  // way is cut short): the closing line follows.
  pc::KbdWatchEsc(true);
  while (!pc::KbdEscSeen()) {
    uint16_t got = 0;
    Check(pc::DosRead(handle, buf.data(), kBlock, &got));
    for (uint16_t i = 0; i < got && !pc::KbdEscSeen(); ++i) {
      AnsiWriteChar(buf[i]);
      if (Card().SlowMode) DelayMs(1);
    }
    if (got < kBlock) break;
  }
  pc::KbdWatchEsc(false);
  Check(pc::DosClose(handle));
}

void CardMain(int argc, char** argv, std::string_view own_file) {
  InitConsole();
  DetectScreen();
  AnsiReset();

  Card().SlowMode = false;
  Card().CardFileName = std::string(own_file.substr(0, 255));
  HideCursor();
  if (argc > 1 && (argv[1][0] == 's' || argv[1][0] == 'S')) Card().SlowMode = true;
  PlayCard(Card().CardFileName);

  WriteCentered(25, 30, "BRISVANE 1.0 -  Press any key...");
  // The key is left in the buffer for whatever runs after the card.
  // The key is not read: it stays in the terminal for the shell.
  pc::PcSetTakeInput(false);
  while (!KeyWaiting() && !pc::PcInputPending()) pc::PcWaitUntil(pc::kForever, true);
  ShowCursor();
  pc::Halt(0);
}

std::string CardHelpText(std::string_view program) {
  if (size_t slash = program.rfind('/'); slash != std::string_view::npos)
    program.remove_prefix(slash + 1);
  const std::string name = program.empty() ? "brisvane" : pc::Printable(program);
  return "Usage: " + name + " [--color=truecolor|256|16] [s | slow]\n" + "       " + name +
         " --make-card PICTURE CARD\n"
         "BRISVANE 1.0: the card player. A card is this program with a screen file\n"
         "appended; run, it plays the file's animation and music, writes its closing\n"
         "line and waits for a key.\n"
         "\n"
         "  (nothing)   plays the card at full speed\n"
         "  s, slow     plays it slowly (any first argument starting with s or S)\n"
         "  --color=truecolor|256|16\n"
         "              colours for the terminal (default: from COLORTERM and TERM)\n"
         "  --window    plays the card in a window instead of the terminal\n"
         "              (Alt-Enter: full screen; --aspect: the picture at 4:3)\n"
         "  --font=FILE, --cell-width=8|9\n"
         "              the window's PSF console font and pixels per cell (default:\n"
         "              /usr/share/consolefonts/default8x16.psf.gz, 9)\n"
         "  --make-card PICTURE CARD\n"
         "              makes the new card CARD: this player and the screen file PICTURE\n"
         "  -h, --help  this text\n"
         "  --version   the version\n"
         "\n"
         "Making a card from a screen file:\n"
         "  brisvane --make-card picture.avt card\n"
         "or by hand, from a player without payload:\n"
         "  cat brisvane picture.avt > card && chmod +x card\n"
         "\n"
         "Exit status: 0; the error number after an error. --make-card: 0 when the\n"
         "card is made, 1 when a file cannot be read or written (an existing CARD is\n"
         "never overwritten), 2 without a picture and a card name.\n";
}

std::string CardVersionText() {
  return "brisvane 1.0\n";
}

int BrisvaneMain(int argc, char** argv, std::string_view own_file) {
  std::vector<char*> args(argv, argv + argc);
  if (args.size() > 1 && std::string_view(args[1]) == "--") {
    args.erase(args.begin() + 1);
  } else if (args.size() > 1) {
    std::string_view first = args[1];
    if (first == "--help" || first == "-h" || first == "--version") {
      pc::ActiveHost().WriteStdout(first == "--version" ? CardVersionText()
                                                        : CardHelpText(argc > 0 ? argv[0] : ""));
      return 0;
    }
  }
  const int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  pc::ResetPc();
  CardMain(count, args.data(), own_file);
}

}  // namespace card
