// End to end: a real card (this build's player with a payload appended) runs
// in an 80 x 25 tmux pane on the terminal host. The pane must show the drawn
// payload and the closing line; a key ends the card with exit code 0.
//
// Skipped when tmux is not installed. Waits poll the pane with a generous
// limit; nothing depends on how long anything takes.
#include "tests/support/tmux.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#ifndef ZV_BRISVANE
#define ZV_BRISVANE ""
#endif

namespace {

using zvtest::Quote;

class CardPane : public zvtest::TmuxPane {
 public:
  explicit CardPane(const std::string& payload, int rows = 25)
      : TmuxPane("zvcardtmux", 15000, "TERM=xterm-256color") {
    {
      std::ifstream player(ZV_BRISVANE, std::ios::binary);
      std::ofstream card(InDir("card"), std::ios::binary);
      card << player.rdbuf() << payload;
    }
    chmod(InDir("card").c_str(), 0755);
    Start("cd " + Quote(Dir()) + "\n" +
              "./card\n"
              "echo $? > rc\n"
              // The key that ended the card must still be there for the next reader.
              "stty raw -echo; dd bs=1 count=1 of=next 2>/dev/null; stty sane\n"
              "touch done\n"
              "exec sleep 600\n",
          80, rows);
  }
  bool Done() const { return Exists("done"); }
  std::string NextInput() const { return Word("next"); }
  std::string ExitCode() const { return Word("rc"); }

 private:
  std::string Word(const std::string& name) const {
    std::ifstream f(InDir(name));
    std::string s;
    f >> s;
    return s;
  }
};

TEST(CardTmux, RealCardDrawsItsPayloadAndClosingLine) {
  if (!zvtest::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  // Clear screen, a framed word at row 10, column 30, a short tune, a last word.
  std::string payload =
      "\x0c\x16\x08\x0a\x1e\x16\x01\x1f"
      "TMUX CARD PAYLOAD"
      "\x1b[MT255L64CEG\x0e"
      "\x1b[12;30H\x1b[1;33mafter the tune";
  CardPane pane(payload);
  std::vector<std::string> lines;
  ASSERT_TRUE(pane.WaitFor([&] {
    lines = pane.Lines();
    return lines.size() >= 25 && lines[24].find("BRISVANE") != std::string::npos;
  })) << "no closing line";
  EXPECT_EQ(lines[9].substr(29, 17), "TMUX CARD PAYLOAD");
  EXPECT_EQ(lines[11].substr(29, 14), "after the tune");
  EXPECT_EQ(lines[24].substr(0, 56), std::string(24, ' ') + "BRISVANE 1.0 -  Press any key...");
  EXPECT_FALSE(pane.Done());  // waiting for a key

  pane.Tmux("send-keys -t t x");
  ASSERT_TRUE(pane.WaitFor([&] { return pane.Done(); })) << "the card did not end on a key";
  EXPECT_EQ(pane.ExitCode(), "0");
  EXPECT_EQ(pane.NextInput(), "x");  // the card left the key unread
}

// On a 24-row terminal that does not grow when asked (tmux), the card shows
// 24 of its 25 rows, and the window follows the drawing: a text that scrolls
// the screen, then the closing line on the last row, are seen.
TEST(CardTmux, ClosingLineSeenOnA24RowTerminal) {
  if (!zvtest::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  std::string payload = "\x0c\x1b[1;1HTOP LINE OF THE CARD\x1b[5;1H";
  for (int i = 1; i <= 30; ++i) payload += "scrolled line " + std::to_string(i) + "\r\n";
  CardPane pane(payload, 24);
  std::vector<std::string> lines;
  ASSERT_TRUE(pane.WaitFor([&] {
    lines = pane.Lines();
    return lines.size() >= 24 && lines[23].find("BRISVANE") != std::string::npos;
  })) << pane.Capture();
  EXPECT_EQ(pane.Capture().find("too small"), std::string::npos);
  // The 25 rows less the first: the text scrolled up to row 24 of 25, then
  // the closing line on row 25.
  EXPECT_EQ(lines[22], "scrolled line 30") << pane.Capture();
  EXPECT_EQ(lines[0], "scrolled line 8") << pane.Capture();
  EXPECT_EQ(lines[23].substr(0, 56), std::string(24, ' ') + "BRISVANE 1.0 -  Press any key...");

  pane.Tmux("send-keys -t t x");
  ASSERT_TRUE(pane.WaitFor([&] { return pane.Done(); })) << "the card did not end on a key";
  EXPECT_EQ(pane.ExitCode(), "0");
}

// Esc during a long tune (two minutes of whole notes) goes on to the closing
// line; the Esc is used up, the next key ends the card and stays for the shell.
TEST(CardTmux, EscGoesOnToTheClosingLine) {
  if (!zvtest::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  CardPane pane("\x0cPLAYING\x1b[MF T32 L1 CDEFGABCCDEFGABC\x0eNEVER SHOWN");
  ASSERT_TRUE(pane.WaitForText("PLAYING")) << pane.Capture();
  pane.Tmux("send-keys -t t Escape");
  ASSERT_TRUE(pane.WaitForText("BRISVANE 1.0 -  Press any key...")) << pane.Capture();
  EXPECT_EQ(pane.Capture().find("NEVER SHOWN"), std::string::npos);
  EXPECT_FALSE(pane.Done());
  pane.Tmux("send-keys -t t y");
  ASSERT_TRUE(pane.WaitFor([&] { return pane.Done(); })) << pane.Capture();
  EXPECT_EQ(pane.ExitCode(), "0");
  EXPECT_EQ(pane.NextInput(), "y");
}

}  // namespace
