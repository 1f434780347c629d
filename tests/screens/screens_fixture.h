// A clean emulated PC with console, kit and menu state for the screen tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "pc/machine.h"
#include "pc/runtime.h"
#include "pc/sim_host.h"
#include "render/console.h"
#include "screens/menu.h"
#include "tests/support/start_kit.h"
#include "toolkit/toolkit.h"

struct ScreenTest : ::testing::Test {
  explicit ScreenTest(const pc::PcConfig& config = {}) : host(config) {}
  pc::MachineScope machine;  // a fresh machine for every test
  pc::SimHost host;

  void SetUp() override { Start(); }
  void Start() {
    pc::g_runtime() = {};
    zvtest::StartKit();
    screens::Menu() = {};
  }

  // Writes text from (col, row); colours holds one letter per character,
  // 'a' for attrs[0], 'b' for attrs[1] and so on (missing letters are 'a').
  void Draw(int col, int row, std::string_view text, std::string_view colours,
            std::initializer_list<uint8_t> attrs) {
    for (size_t i = 0; i < text.size(); ++i) {
      size_t k = i < colours.size() ? static_cast<size_t>(colours[i] - 'a') : 0;
      render::WriteCell(col + static_cast<int>(i), row,
                        render::MakeCell(static_cast<uint8_t>(text[i]), attrs.begin()[k]));
    }
  }

  // Runs f and returns the exit code it ended the program with, or -1.
  template <typename F>
  int ExitCodeOf(F f) {
    try {
      f();
    } catch (const pc::SimExit& e) {
      return e.code;
    }
    return -1;
  }
};
