#include "card/card.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "card/make_card.h"
#include "pc/dos.h"
#include "pc/host.h"
#include "pc/pc.h"
#include "pc/runtime.h"
#include "render/ansi.h"
#include "render/console.h"

namespace {

// Reading the card in blocks of this size keeps file access cheap.
constexpr uint16_t kBlock = 255;

void Check(int error) {
  if (error != 0) pc::RunError(error);
}

// Reads exactly `count` bytes at `pos`; false when the file ends first.
bool ReadAt(uint16_t handle, uint64_t pos, uint8_t* buf, uint16_t count) {
  if (pos > UINT32_MAX) return false;
  Check(pc::DosSeek(handle, static_cast<uint32_t>(pos)));
  uint16_t got = 0;
  Check(pc::DosRead(handle, buf, count, &got));
  return got == count;
}

// ELF field reader for either byte order.
struct ElfFields {
  bool big_endian = false;
  uint64_t Get(const uint8_t* p, int size) const {
    uint64_t v = 0;
    for (int i = 0; i < size; ++i) {
      int at = big_endian ? i : size - 1 - i;
      v = v << 8 | p[at];
    }
    return v;
  }
};

// Offsets in the file header and in the program and section headers, for the
// 32-bit and the 64-bit class (System V ABI, ELF file format).
struct ElfLayout {
  int word;  // size of an address or offset field
  int e_phoff, e_shoff, e_ehsize, e_phentsize, e_phnum, e_shentsize, e_shnum;
  int p_offset, p_filesz;
  int sh_type, sh_offset, sh_size;
};
constexpr ElfLayout kElf32{4,    0x1C, 0x20, 0x28, 0x2A, 0x2C, 0x2E,
                           0x30, 0x04, 0x10, 0x04, 0x10, 0x14};
constexpr ElfLayout kElf64{8,    0x20, 0x28, 0x34, 0x36, 0x38, 0x3A,
                           0x3C, 0x08, 0x20, 0x04, 0x18, 0x20};
constexpr uint32_t kShtNobits = 8;  // a section that takes no room in the file (.bss)

}  // namespace

bool ElfImageSize(const ElfReader& read_at, uint64_t file_size, uint32_t* size) {
  std::array<uint8_t, 64> h{};
  if (!read_at(0, h.data(), 52)) return false;  // 52: the 32-bit header
  if (std::memcmp(h.data(),
                  "\x7F"
                  "ELF",
                  4) != 0)
    return false;
  if (h[4] != 1 && h[4] != 2) return false;
  if (h[5] != 1 && h[5] != 2) return false;
  const ElfLayout& L = h[4] == 2 ? kElf64 : kElf32;
  if (h[4] == 2 && !read_at(0, h.data(), 64)) return false;
  const ElfFields f{h[5] == 2};

  const uint64_t phoff = f.Get(&h[L.e_phoff], L.word), shoff = f.Get(&h[L.e_shoff], L.word);
  const uint64_t phentsize = f.Get(&h[L.e_phentsize], 2), shentsize = f.Get(&h[L.e_shentsize], 2);
  uint64_t phnum = f.Get(&h[L.e_phnum], 2), shnum = f.Get(&h[L.e_shnum], 2);
  uint64_t end = f.Get(&h[L.e_ehsize], 2);
  std::array<uint8_t, 64> e{};
  // Whether count entries of entsize bytes from `at` lie inside the file:
  // headers that claim more are no player's, and their tables are never read.
  auto fits = [&](uint64_t at, uint64_t count, uint64_t entsize) {
    return at <= file_size && count <= (file_size - at) / entsize;
  };

  // More than 65,279 sections: the count is in the first section header.
  if (shnum == 0 && shoff != 0 && shentsize >= static_cast<uint64_t>(L.sh_size + L.word)) {
    if (!read_at(shoff, e.data(), static_cast<uint16_t>(L.sh_size + L.word))) return false;
    shnum = f.Get(&e[L.sh_size], L.word);
  }
  if (phnum > 0 && phentsize >= static_cast<uint64_t>(L.p_filesz + L.word)) {
    if (!fits(phoff, phnum, phentsize)) return false;
    end = std::max(end, phoff + phnum * phentsize);
    for (uint64_t i = 0; i < phnum; ++i) {
      if (!read_at(phoff + i * phentsize, e.data(), static_cast<uint16_t>(L.p_filesz + L.word)))
        return false;
      if (!fits(f.Get(&e[L.p_offset], L.word), f.Get(&e[L.p_filesz], L.word), 1)) return false;
      end = std::max(end, f.Get(&e[L.p_offset], L.word) + f.Get(&e[L.p_filesz], L.word));
    }
  }
  if (shnum > 0 && shentsize >= static_cast<uint64_t>(L.sh_size + L.word)) {
    if (!fits(shoff, shnum, shentsize)) return false;
    end = std::max(end, shoff + shnum * shentsize);
    for (uint64_t i = 0; i < shnum; ++i) {
      if (!read_at(shoff + i * shentsize, e.data(), static_cast<uint16_t>(L.sh_size + L.word)))
        return false;
      if (f.Get(&e[L.sh_type], 4) == kShtNobits) continue;
      if (!fits(f.Get(&e[L.sh_offset], L.word), f.Get(&e[L.sh_size], L.word), 1)) return false;
      end = std::max(end, f.Get(&e[L.sh_offset], L.word) + f.Get(&e[L.sh_size], L.word));
    }
  }
  // Contents past the end of the file: not a player either.
  if (end > file_size) return false;
  *size = static_cast<uint32_t>(end);
  return true;
}

bool ElfImageSize(uint16_t handle, uint32_t* size) {
  uint32_t file_size = 0;
  Check(pc::DosFileSize(handle, &file_size));
  return ElfImageSize([handle](uint64_t pos, uint8_t* buf,
                               uint16_t count) { return ReadAt(handle, pos, buf, count); },
                      file_size, size);
}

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
    if (first == "--make-card")
      return MakeCardCommand(own_file, static_cast<int>(args.size()) - 2, args.data() + 2);
  }
  const int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  pc::ResetPc();
  CardMain(count, args.data(), own_file);
}
