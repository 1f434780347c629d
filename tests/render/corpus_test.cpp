// Every screen file of the test corpus plays through the interpreter, with
// the music player, on the simulated host: no crash, no sanitizer report, the
// cursor always on the screen, the speaker silent at the end.
#include "tests/support/corpus.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pc/sim_host.h"
#include "render/ansi.h"
#include "render/console.h"
#include "render/music.h"
#include "tests/support/start_console.h"

using namespace render;

namespace {

namespace fs = std::filesystem;

TEST(Corpus, EveryFilePlaysThrough) {
  std::vector<fs::path> files = zvtest::CorpusFiles();
  ASSERT_FALSE(files.empty()) << "no screen files in " << zvtest::kCorpus;
  pc::MachineScope machine;
  pc::SimHost host;
  zvtest::StartInterpreter();
  // One run over all files, as a slide show plays them: nothing is reset in
  // between.
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    bool on_screen = true;
    for (char c : bytes) {
      AnsiWriteChar(static_cast<uint8_t>(c));
      on_screen &= CursorX() >= 1 && CursorX() <= 80 && CursorY() >= 1 && CursorY() <= 25;
    }
    EXPECT_TRUE(on_screen);
    EXPECT_EQ(pc::g_pc().tone_hz, 0u);
  }
}

// The project's own samples: they play to the end, back in the ground state,
// with music that sounds and holds the drawing for a watchable while.
TEST(Samples, PlayThroughWithTheirMusic) {
  for (const char* name : {"harbour.avt", "carillon.ans"}) {
    SCOPED_TRACE(name);
    std::ifstream in(fs::path(ZV_SOURCE_DIR) / "samples" / name, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    pc::MachineScope machine;
    pc::SimHost host;
    zvtest::StartInterpreter();
    for (char c : bytes) AnsiWriteChar(static_cast<uint8_t>(c));
    EXPECT_EQ(Ansi().state, AnsiMode::Ground);
    EXPECT_FALSE(host.Tones().empty());
    EXPECT_GT(host.NowMs(), 5000u);
    EXPECT_LT(host.NowMs(), 60000u);
    EXPECT_EQ(host.Row(25), std::string(80, ' '));  // kept free for a card's closing line
  }
}

}  // namespace
