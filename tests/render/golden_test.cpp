// Golden screens: chosen corpus files played through the interpreter on the
// simulated host, compared with reviewed dumps of the whole screen (glyphs,
// attribute bytes and the cursor) in tests/render/golden/.
//
// To regenerate after an intended change:
//   ZV_UPDATE_GOLDEN=1 build/release/tests/render_tests --gtest_filter='Golden*'
// then read `git diff tests/render/golden` before committing: a person checks
// every changed cell against what the file should show.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "pc/sim_host.h"
#include "render/ansi.h"
#include "tests/support/corpus.h"
#include "tests/support/cp437_utf8.h"
#include "tests/support/start_console.h"

using namespace render;

namespace {

namespace fs = std::filesystem;

// Each file covers interpreter features the others do not.
const char* const kGoldenFiles[] = {
    "ansi/icy__blademaster_issue136.ans",  // SGR colours, erase to end of line
    "ansi/icy__cp_1.ans",                  // cursor save and restore, cursor moves
    "ansi/icy__bug1.ans",                  // cursor moves, insert lines
    "ansi/icy__cp_2.ans",                  // delete lines
    "ansi/icy__test_scroll.ans",           // scrolling the whole screen
    "ansi/ansilove__bs-ansilove.ans",      // high-intensity backgrounds, ^Z and its record drawn
    "avatar/icy__parrot2.avt",             // AVATAR attributes and repeats
    "avatar/icy__Members01.avt",           // AVATAR over more rows than the screen
};

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// 25 rows of glyphs, a blank line, 25 rows of attribute bytes in hex, the cursor.
std::string Dump(const pc::SimHost& host) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) out += zvtest::kCp437Utf8[host.Char(col, row)];
    out += '\n';
  }
  out += '\n';
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      uint8_t a = host.Attr(col, row);
      out += kHex[a >> 4];
      out += kHex[a & 15];
    }
    out += '\n';
  }
  out +=
      "cursor " + std::to_string(host.CursorCol()) + "," + std::to_string(host.CursorRow()) + "\n";
  return out;
}

// The first line that differs, numbered from 1 in the dump, both versions.
std::string FirstDifference(const std::string& got, const std::string& want) {
  size_t g = 0, w = 0;
  for (int line = 1;; ++line) {
    size_t ge = got.find('\n', g), we = want.find('\n', w);
    std::string gl = got.substr(g, ge == std::string::npos ? std::string::npos : ge - g);
    std::string wl = want.substr(w, we == std::string::npos ? std::string::npos : we - w);
    if (gl != wl) return "\nline " + std::to_string(line) + "\n got: " + gl + "\nwant: " + wl;
    if (ge == std::string::npos || we == std::string::npos) return "\n(lengths differ)";
    g = ge + 1;
    w = we + 1;
  }
}

TEST(Golden, CorpusScreensMatchTheirReviewedDumps) {
  const bool update = std::getenv("ZV_UPDATE_GOLDEN") != nullptr;
  for (const char* name : kGoldenFiles) {
    SCOPED_TRACE(name);
    std::string bytes = ReadAll(zvtest::kCorpus / name);
    ASSERT_FALSE(bytes.empty());
    pc::MachineScope machine;
    pc::SimHost host;
    zvtest::StartInterpreter();
    for (char c : bytes) AnsiWriteChar(static_cast<uint8_t>(c));
    std::string got = Dump(host);
    fs::path golden = fs::path(ZV_SOURCE_DIR) / "tests/render/golden" /
                      (fs::path(name).filename().string() + ".txt");
    if (update) {
      std::ofstream(golden, std::ios::binary) << got;
      continue;
    }
    std::string want = ReadAll(golden);
    ASSERT_FALSE(want.empty()) << golden << " missing: regenerate with ZV_UPDATE_GOLDEN=1";
    if (got != want)
      ADD_FAILURE() << "screen differs from " << golden << FirstDifference(got, want);
  }
}

}  // namespace
