// showscreen [--plain] NAME
//
// Draws one of the program's screens on the simulated PC and prints the text
// screen: in colour for a terminal, or with --plain as text rows followed by
// the attribute bytes in hex. NAME is a library name (KorBnr, ModeMnu,
// ViewMsg, AutoMsg, DrawDel, GetDelay, ZEVOHLP; any case) or FileMgr /
// FileMgrHlp. A screen with a menu is shown with its bar on the first choice.
#include <cstdio>
#include <iostream>
#include <string>

#include "pc/cp437.h"
#include "pc/runtime.h"
#include "pc/sim_host.h"
#include "render/console.h"
#include "screens/menu.h"
#include "screens/screenlib.h"
#include "toolkit/toolkit.h"

using namespace render;
using namespace toolkit;
using namespace screens;

namespace {

// PC colour numbers to ANSI colour numbers.
constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void PutGlyph(uint8_t ch) {
  std::string utf8;
  pc::AppendUtf8(utf8, pc::kCp437Glyph[ch]);
  std::fputs(utf8.c_str(), stdout);
}

void PrintColour(const pc::SimHost& host) {
  int last = -1;
  for (int r = 1; r <= pc::DisplayRows(); ++r) {
    for (int c = 1; c <= pc::DisplayCols(); ++c) {
      int a = host.Attr(c, r);
      if (a != last) {
        int fg = a & 7, bg = (a >> 4) & 7;
        std::printf("\x1b[0;%d;%dm", (a & 8 ? 90 : 30) + kAnsi[fg], 40 + kAnsi[bg]);
        last = a;
      }
      PutGlyph(host.Char(c, r));
    }
    std::printf("\x1b[0m\n");
    last = -1;
  }
}

void PrintPlain(const pc::SimHost& host) {
  for (int r = 1; r <= pc::DisplayRows(); ++r) {
    std::printf("%2d |", r);
    for (int c = 1; c <= pc::DisplayCols(); ++c) PutGlyph(host.Char(c, r));
    std::printf("|\n");
  }
  for (int r = 1; r <= pc::DisplayRows(); ++r) {
    std::printf("%2d ", r);
    for (int c = 1; c <= pc::DisplayCols(); ++c) std::printf("%02X", host.Attr(c, r));
    std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool plain = false;
  std::string name;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--plain")
      plain = true;
    else
      name = a;
  }
  if (name.empty()) {
    std::cerr << "usage: showscreen [--plain] NAME\n"
                 "  NAME: KorBnr ModeMnu ViewMsg AutoMsg DrawDel GetDelay ZEVOHLP FileMgr "
                 "FileMgrHlp\n";
    return 2;
  }
  pc::SimHost host;
  InitConsole();
  DetectScreen();
  InitToolkit();
  Menu() = {};
  std::string key = LibraryName(name);
  try {
    if (key == "FILEMGR ")
      PopMem(FileManagerScreen());
    else if (key == "FILEMGRH")
      PopMem(FileManagerHelpScreen());
    else
      PopLibMem(ScreenLibrary(), name);
  } catch (const pc::SimStarved&) {
    // The screen's menu waits for a key: show it as it stands.
  } catch (const pc::SimExit& e) {
    std::cerr << host.Screen() << "\nthe program ended with code " << e.code << "\n";
    return 1;
  }
  if (plain)
    PrintPlain(host);
  else
    PrintColour(host);
  return 0;
}
