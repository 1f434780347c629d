// Both programs run as processes: their whole command line is read before any
// host starts, every message starts with the program's name and quotes the
// user's words printably, and the exit status tells a usage error (2) from a
// failure (1).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "pc/pixels/psf_font.h"
#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"

#ifndef ZV_ZEVO
#define ZV_ZEVO ""
#endif
#ifndef ZV_BRISVANE
#define ZV_BRISVANE ""
#endif

namespace {

using zvtest::Quote;

struct Outcome {
  int status;
  std::string out, err;
};

// Runs `program` with the arguments (shell words) and the environment
// assignments before it, without a terminal; standard error apart; standard
// input from /dev/null, or piped from the shell command `input`. The time
// limit only ends a program that wrongly waits for a terminal.
Outcome Start(const std::string& program, const std::string& args, const std::string& env = "",
              const std::string& input = "") {
  static const zvtest::TempDir dir("zvdoor");
  const std::string err_file = dir.path() + "/stderr";
  // bash for the $'...' words; setsid: no controlling terminal to take.
  const std::string cmd = "cd " + Quote(dir.path()) + " && " +
                          (input.empty() ? "" : input + " | ") + env + " timeout 20 setsid -w " +
                          Quote(program) + " " + args + (input.empty() ? " </dev/null" : "") +
                          " 2>" + Quote(err_file);
  zvtest::ShellResult r = zvtest::RunShell("bash -c " + Quote(cmd));
  std::ifstream in(err_file, std::ios::binary);
  return {r.status, r.out, std::string(std::istreambuf_iterator<char>(in), {})};
}

bool NoControlBytes(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c < 0x20 && c != '\n') || c == 0x7F) return false;
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0)
      return false;  // a C1 control in UTF-8
  }
  return true;
}

struct DoorTest : ::testing::Test {
  void SetUp() override {
    ASSERT_EQ(access(ZV_ZEVO, X_OK), 0) << ZV_ZEVO;
    ASSERT_EQ(access(ZV_BRISVANE, X_OK), 0) << ZV_BRISVANE;
  }
};

TEST_F(DoorTest, UsageErrorsAndHostileWordsInBothPrograms) {
  const std::string zevo = ZV_ZEVO, card = ZV_BRISVANE;
  struct Case {
    std::string program, args;
    int status;
    std::string err;  // exactly
  } cases[] = {
      {zevo, "--veiw f.ans", 2, "zevo: --veiw: unknown option, see --help\n"},
      {zevo, "--colour=256", 2, "zevo: --colour=256: unknown option, see --help\n"},
      {zevo, "? --bogus", 2, "zevo: --bogus: unknown option, see --help\n"},
      {card, "--bogus", 2, "brisvane: --bogus: unknown option, see --help\n"},
      {card, "slow --png=x.png", 2, "brisvane: --png=x.png: unknown option, see --help\n"},
      {zevo, "--cell-width=$'\\e[31m'", 2, "zevo: --cell-width is 8 or 9, not '\\e[31m'\n"},
      {card, "--color=$'\\e]0;X\\a'", 2,
       "brisvane: unknown colour mode '\\e]0;X\\a' (truecolor, 256 or 16)\n"},
      {zevo, "$'--\\xe2\\x80\\xae' x", 2, "zevo: --\\u202E: unknown option, see --help\n"},
      {zevo, "--print $'\\e[6n.ans'", 1, "zevo: \\e[6n.ans: No such file or directory\n"},
      {zevo, "--info $'\\x9b2J.ans'", 1, "zevo: \\x9B2J.ans: No such file or directory\n"},
      {zevo, "--png=o.png $'\\e]0;X\\a.ans' --font=/no/$'\\e[2J'", 2,
       "zevo: cannot open the font file '/no/\\e[2J': No such file or directory\n"},
      {zevo, "--png=o.png --window x.ans", 2, "zevo: --window does nothing with --png\n"},
      {zevo, "--aspect x.ans", 2,
       "zevo: --aspect does nothing with the slide show on the terminal\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Outcome r = Start(c.program, c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(NoControlBytes(r.err)) << r.err;
  }
}

// A terminal that cannot position the cursor gets no screen: a message and
// status 1, before the terminal is touched.
TEST_F(DoorTest, TerminalThatCannotPositionTheCursorIsRefused) {
  const std::string message =
      ": This program needs a terminal that can position the cursor (TERM=dumb)\n";
  struct Case {
    std::string program, args, name;
  } cases[] = {{ZV_ZEVO, "", "zevo"},
               {ZV_ZEVO, "--view " + Quote(ZV_SOURCE_DIR "/samples"), "zevo"},
               {ZV_BRISVANE, "slow", "brisvane"}};
  for (const auto& [program, args, name] : cases) {
    SCOPED_TRACE(name + " " + args);
    Outcome r = Start(program, args, "TERM=dumb");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, name + message);
    EXPECT_EQ(r.out, "");
  }
  // Output that needs no terminal still works there.
  Outcome r = Start(ZV_ZEVO, "--print --color=none " + Quote(ZV_SOURCE_DIR "/samples/sunset.ans"),
                    "TERM=dumb");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(r.out.empty());
  EXPECT_EQ(Start(ZV_BRISVANE, "--version", "TERM=dumb").out, "brisvane 1.0\n");
}

// The width and height of a PNG file from its header.
std::pair<int, int> PngSize(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  unsigned char h[24] = {};
  in.read(reinterpret_cast<char*>(h), sizeof h);
  auto be32 = [&](int at) { return h[at] << 24 | h[at + 1] << 16 | h[at + 2] << 8 | h[at + 3]; };
  return {be32(16), be32(20)};
}

// --aspect gives the picture the 4:3 of the screen: 25 rows of 16 pixels
// are as tall as three quarters of the width.
TEST_F(DoorTest, PngAtTheMonitorsAspect) {
  if (!std::filesystem::exists(pc::pixels::kDefaultFontPath)) GTEST_SKIP() << "no default font";
  zvtest::TempDir dir("zvdoorpng");
  const std::string sample = Quote(ZV_SOURCE_DIR "/samples/sunset.ans");
  const std::string square = dir.path() + "/square.png", tall = dir.path() + "/tall.png",
                    narrow = dir.path() + "/narrow.png";
  ASSERT_EQ(Start(ZV_ZEVO, "--png=" + Quote(square) + " " + sample).status, 0);
  ASSERT_EQ(Start(ZV_ZEVO, "--aspect --png " + Quote(tall) + " " + sample).status, 0);
  ASSERT_EQ(Start(ZV_ZEVO, "--cell-width=8 --aspect --png=" + Quote(narrow) + " " + sample).status,
            0);
  const auto [w, h] = PngSize(square);
  const int rows = h / 16;
  ASSERT_EQ(w, 720);
  ASSERT_GT(rows, 0);
  EXPECT_EQ(PngSize(tall), std::pair(720, 720 * 3 * rows / 100));    // 25 rows: 540
  EXPECT_EQ(PngSize(narrow), std::pair(640, 640 * 3 * rows / 100));  // 25 rows: 480
}

// "-" is standard input, a pipe here, for --print, --info and --png, up to
// the screen files' size limit.
TEST_F(DoorTest, StandardInputIsAFile) {
  zvtest::TempDir dir("zvdoorstdin");
  const std::string brush = Quote(ZV_SOURCE_DIR "/tests/data/formats/pablo__Brush.ans");
  const std::string png = dir.path() + "/brush.png";
  struct Case {
    std::string args, input;
    int status;
    std::string out, err;  // pieces of each
  } cases[] = {
      {"--print --color=16 -", "printf '\\033[1;31mpiped'", 0, "\x1b[0;91;40mpiped", ""},
      {"--print --color=none -", "true", 0, "", ""},
      {"--info -", "cat " + brush, 0, "-:\nTitle:", ""},
      {"--png=" + Quote(png) + " -", "cat " + brush, 0, "", ""},
      {"--print -", "head -c 17000000 /dev/zero", 1, "", "zevo: -: more than 16 MiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Outcome r = Start(ZV_ZEVO, c.args, "", c.input);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
  // 16 x 8 cells at the record's width, its letters 8 pixels apart.
  EXPECT_EQ(PngSize(png), std::pair(16 * 8, 8 * 16));
}

}  // namespace
