// End to end: a real card (this build's player with a payload appended) runs
// in an 80 x 25 tmux pane on the terminal host. The pane must show the drawn
// payload and the closing line; a key ends the card with exit code 0.
//
// Skipped when tmux is not installed. Waits poll the pane with a generous
// limit; nothing depends on how long anything takes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifndef ZV_BRISVANE
#define ZV_BRISVANE ""
#endif

namespace {

namespace fs = std::filesystem;

std::string Shell(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

bool WaitFor(const std::function<bool()>& cond, int limit_ms = 15000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  while (std::chrono::steady_clock::now() < end) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return cond();
}

class CardPane {
 public:
  explicit CardPane(const std::string& payload) {
    char tmpl[] = "/tmp/zvcardtmuxXXXXXX";
    dir_ = mkdtemp(tmpl);
    socket_ = "zvcard" + std::to_string(getpid());
    {
      std::ifstream player(ZV_BRISVANE, std::ios::binary);
      std::ofstream card(dir_ + "/card", std::ios::binary);
      card << player.rdbuf() << payload;
    }
    chmod((dir_ + "/card").c_str(), 0755);
    std::ofstream script(dir_ + "/run.sh");
    script << "cd " << Quote(dir_) << "\n"
           << "./card\n"
           << "echo $? > rc\n"
           // The key that ended the card must still be there for the next reader.
           << "stty raw -echo; dd bs=1 count=1 of=next 2>/dev/null; stty sane\n"
           << "touch done\n"
           << "exec sleep 600\n";
    script.close();
    Tmux("new-session -d -x 80 -y 25 -s t " + Quote("sh " + Quote(dir_ + "/run.sh")));
  }
  ~CardPane() {
    Tmux("kill-server");
    fs::remove_all(dir_);
  }
  std::string Tmux(const std::string& args) const {
    return Shell("env -u TMUX TERM=xterm-256color tmux -L " + socket_ + " -f /dev/null " + args +
                 " 2>&1");
  }
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::istringstream in(Tmux("capture-pane -p -t t"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  bool Done() const { return access((dir_ + "/done").c_str(), F_OK) == 0; }
  std::string NextInput() const {
    std::ifstream f(dir_ + "/next");
    std::string s;
    f >> s;
    return s;
  }
  std::string ExitCode() const {
    std::ifstream f(dir_ + "/rc");
    std::string s;
    f >> s;
    return s;
  }

 private:
  std::string dir_, socket_;
};

TEST(CardTmux, RealCardDrawsItsPayloadAndClosingLine) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  // Clear screen, a framed word at row 10, column 30, a short tune, a last word.
  std::string payload =
      "\x0c\x16\x08\x0a\x1e\x16\x01\x1f"
      "TMUX CARD PAYLOAD"
      "\x1b[MT255L64CEG\x0e"
      "\x1b[12;30H\x1b[1;33mafter the tune";
  CardPane pane(payload);
  std::vector<std::string> lines;
  ASSERT_TRUE(WaitFor([&] {
    lines = pane.Lines();
    return lines.size() >= 25 && lines[24].find("BRISVANE") != std::string::npos;
  })) << "no closing line";
  EXPECT_EQ(lines[9].substr(29, 17), "TMUX CARD PAYLOAD");
  EXPECT_EQ(lines[11].substr(29, 14), "after the tune");
  EXPECT_EQ(lines[24].substr(0, 56), std::string(24, ' ') + "BRISVANE 1.0 -  Press any key...");
  EXPECT_FALSE(pane.Done());  // waiting for a key

  pane.Tmux("send-keys -t t x");
  ASSERT_TRUE(WaitFor([&] { return pane.Done(); })) << "the card did not end on a key";
  EXPECT_EQ(pane.ExitCode(), "0");
  EXPECT_EQ(pane.NextInput(), "x");  // the card left the key unread
}

}  // namespace
