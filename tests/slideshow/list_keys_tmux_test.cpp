// The lists' keys in a real terminal: keys that reach zevo in one write (as
// over SSH) act one after another, none lost. Skipped when tmux is missing or
// zevo is not built; waits poll with generous limits.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/tmux.h"

namespace {

namespace fs = std::filesystem;

const std::string kZevo = ZV_ZEVO;

// Change Directory's list of [..] and five sub-directories; End Up Enter sent
// in one send-keys changes into the one above the last.
TEST(ListKeysTmux, EndUpEnterInOneBurst) {
  ZV_SKIP_WITHOUT_TMUX_OR(kZevo);
  zvtest::TmuxPane pane("zvlk", 30000);
  const std::string work = pane.InDir("work");
  fs::create_directory(work);
  std::ofstream(work + "/pic.ans") << "picture";
  for (const char* d : {"d1", "d2", "d3", "d4", "d5"}) fs::create_directory(work + "/" + d);
  pane.Start(pane.RecordedRun(work, zvtest::Quote(kZevo)));
  auto menu = [&] {
    std::string s = pane.Capture();
    return s.find("F1:Help") != std::string::npos &&
           s.find("Highlight DIRECTORY") == std::string::npos;
  };
  ASSERT_TRUE(pane.WaitFor(menu)) << pane.Capture();

  pane.SendRaw("c");
  ASSERT_TRUE(pane.WaitForText("[D5]")) << pane.Capture();
  pane.SendKey("End Up Enter");
  ASSERT_TRUE(pane.WaitForText("CHANGED TO =>> " + work + "/d4")) << pane.Capture();
  pane.SendKey("Escape");
  ASSERT_TRUE(pane.WaitFor(menu)) << pane.Capture();
  pane.SendRaw("q");
  pane.ExpectRestored("0");
}

}  // namespace
