// The real zevo in a real terminal: tmux runs the built program in an 80 x 25
// pane over a copy of the samples; keys go in with send-keys, the screen comes
// back with capture-pane. Every end must leave the terminal as it found it.
//
// The copy holds the screen files of the samples but those with ANSI music: a tune holds the
// drawing up for as long as it plays, which would only make the session slow.
//
// Skipped when tmux is missing or zevo is not built. Waits poll the pane with
// generous limits; nothing depends on how long anything takes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "slideshow/showmodes.h"
#include "tests/support/tmux.h"

namespace {

namespace fs = std::filesystem;
using zvtest::Quote;
using zvtest::ReadFile;
using zvtest::Shell;

const std::string kZevo = std::string(ZV_BINARY_DIR) + "/slideshow/zevo";
const std::string kSamples = std::string(ZV_SOURCE_DIR) + "/samples";

bool HasMusic(const std::string& path) {
  std::string bytes = ReadFile(path);
  return bytes.find("\x1b[M") != std::string::npos && bytes.find('\x0e') != std::string::npos;
}

// The screen files among the samples, without those with music, as the
// program shows their names (upper case, in its order) or by their real names.
std::vector<std::string> SampleNames(bool real_names = false) {
  std::vector<std::string> real;
  for (auto& e : fs::directory_iterator(kSamples)) {
    std::string ext = e.path().extension().string();
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (e.is_regular_file() && IsScreenExt(ext) && !HasMusic(e.path().string()))
      real.push_back(e.path().filename().string());
  }
  std::sort(real.begin(), real.end());
  std::vector<std::string> out;
  for (std::string n : real) {
    if (!real_names)
      for (char& c : n) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    out.push_back(n);
  }
  return out;
}

// A tmux server of its own whose one pane runs zevo in a copy of the samples.
class ZevoPane : public zvtest::TmuxPane {
 public:
  // extra: a further file (name, bytes) put beside the samples.
  explicit ZevoPane(const std::string& args, const std::pair<std::string, std::string>& extra = {})
      : TmuxPane("zvze", 30000), work_(InDir("work")) {
    fs::create_directory(work_);
    for (const std::string& name : SampleNames(true))
      fs::copy_file(kSamples + "/" + name, work_ + "/" + name);
    if (!extra.first.empty())
      std::ofstream(work_ + "/" + extra.first, std::ios::binary) << extra.second;
    fs::create_directory(work_ + "/copies");
    Start(RecordedRun(
        work_, "echo started > " + Quote(InDir("started")) + "\n" + Quote(kZevo) + " " + args));
  }

  const std::string& Work() const { return work_; }
  void Send(const std::string& text) const { SendRaw(text); }
  void Key(const std::string& name) const { SendKey(name); }

  // The main menu, with no list over it and its own status line.
  bool WaitMenu() const {
    return WaitFor([&] {
      std::string s = Capture();
      return s.find("The Current Directory Is:") != std::string::npos &&
             s.find("F1:Help") != std::string::npos &&
             s.find("Change Directory") == std::string::npos &&
             s.find("View Screens") == std::string::npos;
    });
  }

 private:
  std::string work_;
};

#define SKIP_WITHOUT_ZEVO() ZV_SKIP_WITHOUT_TMUX_OR(kZevo)

TEST(ZevoTmux, SessionOverTheSamples) {
  SKIP_WITHOUT_ZEVO();
  std::vector<std::string> shown = SampleNames();
  ASSERT_GE(shown.size(), 2u);
  ZevoPane pane("");
  ASSERT_TRUE(pane.WaitMenu()) << pane.Capture();
  EXPECT_EQ(pane.Display("#{pane_width}x#{pane_height}"), "80x25");
  EXPECT_EQ(pane.Display("#{alternate_on}"), "1");
  EXPECT_NE(pane.Capture().find("The Current Directory Is: " + pane.Work()), std::string::npos);

  // Manual: two files, then End.
  pane.Send("m");
  ASSERT_TRUE(pane.WaitForText("Viewing: " + shown[0])) << pane.Capture();
  pane.Send("n");
  ASSERT_TRUE(pane.WaitForText("Viewing: " + shown[1], 90000)) << pane.Capture();
  pane.Send("e");
  ASSERT_TRUE(pane.WaitMenu()) << pane.Capture();

  // Auto with one second: the status bar, the next file by itself, E.
  pane.Send("a");
  ASSERT_TRUE(pane.WaitForText("Enter Delay Time")) << pane.Capture();
  pane.Send("1");
  pane.Key("Enter");
  ASSERT_TRUE(pane.WaitFor(
      [&] {
        std::string s = pane.Capture();
        // The Auto bar writes the name from column 10, right after the colon.
        return s.find("Viewing:" + shown[1]) != std::string::npos &&
               s.find("Delay: 1 Sec.") != std::string::npos;
      },
      90000))
      << pane.Capture();
  pane.Send("e");
  ASSERT_TRUE(pane.WaitMenu()) << pane.Capture();

  // Pick: the first two entries of the list, tagged.
  pane.Send("p");
  ASSERT_TRUE(pane.WaitForText("View Screens")) << pane.Capture();
  pane.Send("  ");
  pane.Key("Enter");
  ASSERT_TRUE(pane.WaitForText("Viewing: " + shown[0])) << pane.Capture();
  pane.Send("n");
  ASSERT_TRUE(pane.WaitForText("Viewing: " + shown[1], 90000)) << pane.Capture();
  pane.Send("n");
  ASSERT_TRUE(pane.WaitMenu()) << pane.Capture();

  // File manager: copy the first file into copies\.
  pane.Send("f");
  ASSERT_TRUE(pane.WaitForText("Tag")) << pane.Capture();
  pane.Send("c");
  ASSERT_TRUE(pane.WaitForText("Select file(s) to COPY")) << pane.Capture();
  pane.Send(" ");
  pane.Key("Enter");
  ASSERT_TRUE(pane.WaitForText("Enter the destination Filename or Directory")) << pane.Capture();
  pane.Send("copies\\");
  pane.Key("Enter");
  std::string copy = pane.Work() + "/copies/" + [&] {
    std::string n = shown[0];
    for (char& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return n;
  }();
  ASSERT_TRUE(pane.WaitFor([&] { return fs::exists(copy); })) << pane.Capture();
  EXPECT_EQ(ReadFile(copy), ReadFile(kSamples + "/" + fs::path(copy).filename().string()));
  ASSERT_TRUE(pane.WaitForText("Set Mask")) << pane.Capture();
  pane.Send("q");
  ASSERT_TRUE(pane.WaitMenu()) << pane.Capture();

  // Change Directory: into copies, back through [..], Esc.
  pane.Send("c");
  ASSERT_TRUE(pane.WaitForText("Highlight DIRECTORY")) << pane.Capture();
  pane.Key("Down");
  pane.Key("Enter");
  ASSERT_TRUE(pane.WaitForText("CHANGED TO =>> " + pane.Work() + "/copies")) << pane.Capture();
  pane.Key("Enter");
  ASSERT_TRUE(pane.WaitFor([&] {
    std::string s = pane.Capture();
    // Blanks to the end of the row: nothing of the longer path is left.
    return s.find("CHANGED TO =>> " + pane.Work() + "\n") != std::string::npos;
  })) << pane.Capture();
  pane.Key("Escape");
  ASSERT_TRUE(pane.WaitMenu()) << pane.Capture();
  EXPECT_NE(pane.Capture().find("The Current Directory Is: " + pane.Work() + " "),
            std::string::npos)
      << pane.Capture();

  pane.Send("q");
  pane.ExpectRestored("0");
}

TEST(ZevoTmux, UsageScreen) {
  SKIP_WITHOUT_ZEVO();
  ZevoPane pane("?");
  ASSERT_TRUE(pane.WaitForText("The Zevotron 2.04")) << pane.Capture();
  EXPECT_NE(pane.Capture().find("Now....On With The Show!! ....Press a key......"),
            std::string::npos);
  pane.Send("x");
  pane.ExpectRestored("0");
}

TEST(ZevoTmux, OneFileFromTheCommandLine) {
  SKIP_WITHOUT_ZEVO();
  // A silent pause of about two seconds (P1 at tempo 120) keeps the picture up.
  ZevoPane pane("shown.ans", {"shown.ans", "\x1b[2J\x1b[5;10HONE FILE SHOWN\x1b[MT120P1\x0e"});
  EXPECT_TRUE(pane.WaitForText("ONE FILE SHOWN")) << pane.Capture();
  pane.ExpectRestored("0");
  EXPECT_EQ(pane.Capture().find("ONE FILE SHOWN"), std::string::npos);  // cleared at the end
}

TEST(ZevoTmux, InvalidArgument) {
  SKIP_WITHOUT_ZEVO();
  ZevoPane pane("nosuch.ans");
  EXPECT_TRUE(pane.WaitForText("Invalid Command, Filename or Directory!")) << pane.Capture();
  pane.ExpectRestored("2");
}

TEST(ZevoTmux, HelpIsPlainText) {
  SKIP_WITHOUT_ZEVO();
  ZevoPane pane("--color=256 --help");
  pane.ExpectRestored("0");
  EXPECT_NE(pane.Capture().find("Usage: zevo"), std::string::npos) << pane.Capture();
  // Plain text: not a single control sequence.
  std::string out = Shell(Quote(kZevo) + " --help 2>&1 </dev/null");
  EXPECT_EQ(out.rfind("Usage: zevo", 0), 0u) << out;
  EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
  EXPECT_EQ(Shell(Quote(kZevo) + " --version 2>&1 </dev/null"), "zevo (The Zevotron) 2.04\n");
}

}  // namespace
