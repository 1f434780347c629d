// The slide show started as the program starts it, over a temporary
// directory, on a simulated host that notes what the screen showed whenever
// the program slept.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/msgbox.h"
#include "filemgr/copyengine.h"
#include "filemgr/filemanager.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "pc/runtime.h"
#include "pc/sim_host.h"
#include "render/ansi.h"
#include "render/console.h"
#include "render/music.h"
#include "screens/menu.h"
#include "screens/picklist.h"
#include "slideshow/showstate.h"
#include "slideshow/zevo.h"
#include "tests/support/temp_dir.h"
#include "toolkit/fields.h"
#include "toolkit/toolkit.h"

namespace zvtest {

namespace fs = std::filesystem;

// One sleep of the program and what the screen showed then.
struct Nap {
  bool for_input = false;
  uint64_t at_ms = 0;
  uint64_t length_ms = 0;  // up to the deadline
  std::string screen;      // 25 rows joined by '\n'
  uint8_t border = 0;
};

class ZevoHost : public pc::SimHost {
 public:
  std::vector<Nap> naps;
  // Called before every sleep that waits for input / before every sleep.
  std::function<void(ZevoHost&)> on_input_wait;
  std::function<void(ZevoHost&)> on_wait;

  void WaitUntil(uint64_t deadline_ms, bool wake_on_input) override {
    naps.push_back({wake_on_input, NowMs(), deadline_ms - NowMs(), Screen(), pc::g_pc().border});
    if (on_wait) on_wait(*this);
    if (wake_on_input && on_input_wait) on_input_wait(*this);
    pc::SimHost::WaitUntil(deadline_ms, wake_on_input);
  }
};

// How many BIOS beeps (a written BEL: divisor 533h, 896 Hz, for 250 ms on the
// speaker) the tone log holds from entry `from` on.
inline int BiosBeeps(const pc::SimHost& host, size_t from = 0) {
  const auto& t = host.Tones();
  int n = 0;
  for (size_t i = from; i + 1 < t.size(); ++i)
    n += t[i].hz == 896 && t[i + 1].hz == 0 && t[i + 1].at_ms - t[i].at_ms == 250;
  return n;
}

inline std::string RowOf(const std::string& screen, int row) {
  size_t start = 0;
  for (int r = 1; r < row; ++r) start = screen.find('\n', start) + 1;
  return screen.substr(start, screen.find('\n', start) - start);
}
inline bool Shows(const std::string& screen, std::string_view what) {
  return screen.find(what) != std::string::npos;
}

// A screen file that clears the screen and names itself on row 1.
inline std::string Marked(std::string_view name) {
  std::string upper(name);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return "\x1b[2JFILE " + upper;
}

struct ZevoTest : ::testing::Test {
  pc::MachineScope machine;  // a fresh machine for every test
  ZevoHost host;
  std::string root;

  void SetUp() override {
    root = zvtest::MakeTempDir("zvzevo");
    ASSERT_FALSE(root.empty());
    ASSERT_EQ(pc::DosChDir(root), 0);
  }
  void TearDown() override { RemoveTempDir(root); }

  // The program's start-up and settings, as Main makes them before its menu.
  void StartProgram() {
    slideshow::StartUp();
    slideshow::InitShowState();
  }

  void Put(const std::string& path, const std::string& bytes) {
    std::ofstream(root + "/" + path, std::ios::binary) << bytes;
  }
  // Screen files that name themselves.
  void PutMarked(std::initializer_list<std::string> names) {
    for (const std::string& n : names) Put(n, Marked(n));
  }
  void Dir(const std::string& path) { fs::create_directories(root + "/" + path); }

  // Runs the program part; the exit code when the program ended, else -1.
  int Run(const std::function<void()>& body) {
    try {
      body();
    } catch (const pc::SimExit& e) {
      return e.code;
    }
    return -1;
  }

  // The files drawn, in order, by what row 1 showed when the program slept:
  // one entry per sleep of a second or more in an Auto show (its screen
  // delay), and per run of sleeps of a Manual show (its command bar).
  std::vector<std::string> Played(bool for_input) const {
    std::vector<std::string> out;
    std::string last;
    for (const Nap& n : host.naps) {
      if (n.for_input != for_input || (!for_input && n.length_ms < 1000)) continue;
      std::string row = RowOf(n.screen, 1);
      if (row.rfind("FILE ", 0) != 0) {
        last.clear();
        continue;
      }
      std::string name = row.substr(5, row.find(' ', 5) - 5);
      if (for_input && name == last) continue;
      out.push_back(name);
      last = name;
    }
    return out;
  }
  // Beeps of hz lasting ms.
  int Beeps(uint32_t hz, uint64_t ms) const {
    int n = 0;
    const auto& t = host.Tones();
    for (size_t i = 0; i + 1 < t.size(); ++i)
      n += t[i].hz == hz && t[i + 1].hz == 0 && t[i + 1].at_ms - t[i].at_ms == ms;
    return n;
  }
  // The first sleep for input whose screen shows what.
  const Nap* NapWith(std::string_view what) const {
    for (const Nap& n : host.naps)
      if (n.for_input && Shows(n.screen, what)) return &n;
    return nullptr;
  }
};

}  // namespace zvtest
