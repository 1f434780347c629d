// The machine start-up that tests repeat, layered by library: this one needs
// only zv_render; start_kit.h adds the toolkit, start_dialogs.h the dialogs.
#pragma once

#include "render/ansi.h"
#include "render/console.h"
#include "render/music.h"

namespace zvtest {

// A fresh console on the PC that is powered on: the screen detected.
inline void StartConsole() {
  render::Con() = {};
  render::InitConsole();
  render::DetectScreen();
}

// The console and a fresh screen-file interpreter with its music player.
inline void StartInterpreter() {
  StartConsole();
  render::Music() = {};
  render::AnsiReset();
}

}  // namespace zvtest
