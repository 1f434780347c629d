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
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "slideshow/showmodes.h"
#include "tests/support/corpus.h"
#include "tests/support/tmux.h"
#include "tests/support/zip_writer.h"

using namespace slideshow;

namespace {

namespace fs = std::filesystem;
using zvtest::Quote;
using zvtest::ReadFile;
using zvtest::Shell;

const std::string kZevo = ZV_ZEVO;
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
// extra: more files (path in the copy: bytes) made before the start; runner: a
// command line put before the program (prlimit ...); rows: the pane's height.
class ZevoPane : public zvtest::TmuxPane {
 public:
  explicit ZevoPane(const std::string& args, const std::map<std::string, std::string>& extra = {},
                    const std::string& runner = "", int rows = 25)
      : TmuxPane("zvze", 30000), work_(InDir("work")) {
    fs::create_directory(work_);
    for (const std::string& name : SampleNames(true))
      fs::copy_file(kSamples + "/" + name, work_ + "/" + name);
    fs::create_directory(work_ + "/copies");
    for (const auto& [path, bytes] : extra) {
      fs::create_directories(fs::path(work_ + "/" + path).parent_path());
      std::ofstream(work_ + "/" + path, std::ios::binary) << bytes;
    }
    Start(RecordedRun(work_, "echo started > " + Quote(InDir("started")) + "\n" + runner +
                                 Quote(kZevo) + " " + args),
          80, rows);
  }

  const std::string& Work() const { return work_; }
  void Send(const std::string& text) const { SendRaw(text); }
  void Key(const std::string& name) const { SendKey(name); }

  // From the main menu: the file manager's Copy of the first file listed
  // (`first`, which must show) to `dest`, typed in one write.
  void CopyFirstFile(const std::string& first, const std::string& dest) const {
    Send("f");
    ASSERT_TRUE(WaitForText("Tag")) << Capture();
    Send("c");
    ASSERT_TRUE(WaitForText("Select file(s) to COPY")) << Capture();
    ASSERT_TRUE(WaitForText(first)) << Capture();
    Send(" ");
    Key("Enter");
    ASSERT_TRUE(WaitForText("Enter the destination Filename or Directory")) << Capture();
    Send(dest);
    Key("Enter");
  }
  // From the file manager's page back to the main menu, and the end.
  void QuitFromFileManager() const {
    ASSERT_TRUE(WaitForText("Set Mask")) << Capture();
    Send("q");
    ASSERT_TRUE(WaitMenu()) << Capture();
    Send("q");
    ExpectRestored("0");
  }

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

  // A show on its first file goes on to the second with N.
  void ShowsTwoFiles(const std::vector<std::string>& shown) const {
    ASSERT_TRUE(WaitForText("Viewing: " + shown[0])) << Capture();
    Send("n");
    ASSERT_TRUE(WaitForText("Viewing: " + shown[1], 90000)) << Capture();
  }

  // From the main menu, the file manager copies the file (its name as shown)
  // into copies\, and the menu is back.
  void CopyIntoCopies(const std::string& shown_name) const {
    Send("f");
    ASSERT_TRUE(WaitForText("Tag")) << Capture();
    Send("c");
    ASSERT_TRUE(WaitForText("Select file(s) to COPY")) << Capture();
    Send(" ");
    Key("Enter");
    ASSERT_TRUE(WaitForText("Enter the destination Filename or Directory")) << Capture();
    Send("copies\\");
    ASSERT_TRUE(WaitForText("COPIES\\")) << Capture();  // the field as it is typed
    Key("Enter");
    std::string name = shown_name;
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string copy = work_ + "/copies/" + name;
    ASSERT_TRUE(WaitFor([&] { return fs::exists(copy); })) << Capture();
    EXPECT_EQ(ReadFile(copy), ReadFile(kSamples + "/" + name));
    ASSERT_TRUE(WaitForText("Set Mask")) << Capture();
    Send("q");
    ASSERT_TRUE(WaitMenu()) << Capture();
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
  ASSERT_NO_FATAL_FAILURE(pane.ShowsTwoFiles(shown));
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
  ASSERT_NO_FATAL_FAILURE(pane.ShowsTwoFiles(shown));
  pane.Send("n");
  ASSERT_TRUE(pane.WaitMenu()) << pane.Capture();

  // File manager: copy the first file into copies\.
  ASSERT_NO_FATAL_FAILURE(pane.CopyIntoCopies(shown[0]));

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

// tmux does not obey the request to grow to 25 rows: zevo shows 24 of them,
// the window following what changes and the cursor, so that the status bars,
// the lists and the prompts of a show and a copy are all seen.
TEST(ZevoTmux, ShowAndCopyOnA24RowTerminal) {
  SKIP_WITHOUT_ZEVO();
  std::vector<std::string> shown = SampleNames();
  ASSERT_GE(shown.size(), 2u);
  ZevoPane pane("", {}, "", 24);
  ASSERT_TRUE(pane.WaitMenu()) << pane.Capture();
  EXPECT_EQ(pane.Display("#{pane_width}x#{pane_height}"), "80x24");
  EXPECT_EQ(pane.Capture().find("too small"), std::string::npos);
  // The menu's command bar and status line (rows 17 and 24 of 25) are shown.
  EXPECT_NE(pane.Capture().find("Manual  Auto  Pick"), std::string::npos) << pane.Capture();

  // Manual: the status bar on the last row with each file's name.
  pane.Send("m");
  ASSERT_NO_FATAL_FAILURE(pane.ShowsTwoFiles(shown));
  pane.Send("e");
  ASSERT_TRUE(pane.WaitMenu()) << pane.Capture();

  // File manager: copy the first file into copies\.
  ASSERT_NO_FATAL_FAILURE(pane.CopyIntoCopies(shown[0]));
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
  ZevoPane pane("shown.ans", {{"shown.ans", "\x1b[2J\x1b[5;10HONE FILE SHOWN\x1b[MT120P1\x0e"}});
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

// Under a file-size limit smaller than the file, a copy fails with the
// "Disk Read/Write" box instead of ending the program: no new file is left
// behind, the source and the old destination are as they were, and the
// terminal is restored at the end.
TEST(ZevoTmux, CopyUnderAFileSizeLimit) {
  SKIP_WITHOUT_ZEVO();
  if (std::system("command -v prlimit >/dev/null 2>&1") != 0) GTEST_SKIP() << "no prlimit";
  std::string big(300000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 997);
  // "0big.dat" comes first in the list.
  ZevoPane pane("", {{"0big.dat", big}, {"copies/0big.dat", "the old copy"}},
                "prlimit --fsize=100000 ");
  ASSERT_TRUE(pane.WaitMenu()) << pane.Capture();
  ASSERT_NO_FATAL_FAILURE(pane.CopyFirstFile("0BIG.DAT", "copies\\"));
  ASSERT_TRUE(pane.WaitForText("copies/0big.dat exists. Replace it? (Y/N)")) << pane.Capture();
  pane.Send("y");
  ASSERT_TRUE(pane.WaitForText("Disk Read/Write")) << pane.Capture();
  pane.Key("Enter");
  ASSERT_NO_FATAL_FAILURE(pane.QuitFromFileManager());
  EXPECT_EQ(ReadFile(pane.Work() + "/0big.dat"), big);
  EXPECT_EQ(ReadFile(pane.Work() + "/copies/0big.dat"), "the old copy");
  for (const auto& e : fs::directory_iterator(pane.Work() + "/copies"))
    EXPECT_EQ(e.path().filename().string().rfind("ZV", 0), std::string::npos) << e.path();
}

// A destination of 20 characters pasted in one write (more than the PC's
// keyboard buffer holds) arrives whole.
TEST(ZevoTmux, PastedDestinationArrivesWhole) {
  SKIP_WITHOUT_ZEVO();
  ZevoPane pane("", {{"0first.ans", "first"}, {"sub/deeper/keep", ""}});
  ASSERT_TRUE(pane.WaitMenu()) << pane.Capture();
  ASSERT_NO_FATAL_FAILURE(pane.CopyFirstFile("0FIRST.ANS", "sub/deeper/copy1.ans"));
  ASSERT_TRUE(pane.WaitFor([&] { return fs::exists(pane.Work() + "/sub/deeper/copy1.ans"); }))
      << pane.Capture();
  EXPECT_EQ(ReadFile(pane.Work() + "/sub/deeper/copy1.ans"), "first");
  ASSERT_NO_FATAL_FAILURE(pane.QuitFromFileManager());
}

// Esc while a file draws ends the drawing: here two minutes of music in a file
// given on the command line, after which the program ends.
TEST(ZevoTmux, EscEndsTheDrawing) {
  SKIP_WITHOUT_ZEVO();
  ZevoPane pane("slow.ans",
                {{"slow.ans", "\x1b[2JDRAWING\x1b[MF T32 L1 CDEFGABCCDEFGABC\x0eNEVER SHOWN"}});
  ASSERT_TRUE(pane.WaitForText("DRAWING")) << pane.Capture();
  pane.Key("Escape");
  pane.ExpectRestored("0");
}

// Names that carry terminal controls (ESC, C1, BEL), bytes that are not UTF-8
// and newlines, in the directory the program starts in, in its files and in a
// directory below it: the raw output to the terminal holds only the
// renderer's own sequences, and the window title stays.
TEST(ZevoTmux, HostileNamesNeverReachTheTerminalRaw) {
  SKIP_WITHOUT_ZEVO();
  // In octal: 302 233 is C1 CSI in UTF-8, 233 the same as one byte.
  const std::string dir = "d\x1b]0;PWNED\x07\302\23331m\xff\nx";
  const std::string sub = "\x1b[2J\2335mred\xfe";
  std::map<std::string, std::string> files = {
      {dir + "/\x1b]0;PWNED\x07.ans", "one"},   {dir + "/\302\23331m.ans", "two"},
      {dir + "/x\xfe\xffy.ans", "three"},       {dir + "/new\nline.ans", "four"},
      {dir + "/" + sub + "/inner.ans", "five"},
  };
  // The pane's bytes are recorded from the start (tests/support/tmux.h).
  ZevoPane pane(Quote(dir), files);
  ASSERT_TRUE(pane.WaitMenu()) << pane.Capture();
  // The pick list of files, then Change Directory into the sub-directory.
  pane.Send("p");
  ASSERT_TRUE(pane.WaitForText("View Screens")) << pane.Capture();
  pane.Key("Escape");
  ASSERT_TRUE(pane.WaitMenu()) << pane.Capture();
  pane.Send("c");
  ASSERT_TRUE(pane.WaitForText("Highlight DIRECTORY")) << pane.Capture();
  pane.Key("Down");
  pane.Key("Enter");
  ASSERT_TRUE(pane.WaitForText("CHANGED TO =>>")) << pane.Capture();
  pane.Key("Escape");
  ASSERT_TRUE(pane.WaitMenu()) << pane.Capture();
  pane.Send("q");
  pane.ExpectRestored("0");
  ASSERT_TRUE(pane.WaitFor([&] { return pane.RawOutput().find("rc=0") != std::string::npos; }));
  const std::string raw = pane.RawOutput();
  ASSERT_NE(raw.find("The Current Directory Is:"), std::string::npos);
  EXPECT_EQ(zvtest::StrayOutput(raw, zvtest::OutputKind::Terminal), "");
  EXPECT_EQ(pane.Display("#{pane_title}").find("PWNED"), std::string::npos);
}

}  // namespace

namespace {

// The one child of a process (zevo under the pane's shell), or 0.
pid_t OnlyChildOf(const std::string& parent) {
  std::string children =
      zvtest::Trim(ReadFile("/proc/" + parent + "/task/" + parent + "/children"));
  if (children.empty() || children.find(' ') != std::string::npos) return 0;
  return static_cast<pid_t>(std::stol(children));
}

// A fatal signal while the file manager copies leaves no new file beside the
// destination, and the terminal as it was found; the program ends with the
// signal's status.
TEST(ZevoTmux, ASignalDuringACopyLeavesNoNewFile) {
  SKIP_WITHOUT_ZEVO();
  std::string big(4 << 20, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 997);
  for (int sig : {SIGTERM, SIGINT, SIGXCPU}) {
    SCOPED_TRACE(strsignal(sig));
    ZevoPane pane("", {{"0big.dat", big}});
    ASSERT_TRUE(pane.WaitMenu()) << pane.Capture();
    pid_t zevo = OnlyChildOf(pane.Display("#{pane_pid}"));
    ASSERT_GT(zevo, 0);
    ASSERT_NO_FATAL_FAILURE(pane.CopyFirstFile("0BIG.DAT", "copies\\"));
    // The new file is made before the progress notice's pause.
    const std::string temp = pane.Work() + "/copies/zv000000.$$$";
    ASSERT_TRUE(pane.WaitFor([&] { return fs::exists(temp); })) << pane.Capture();
    ASSERT_EQ(kill(zevo, sig), 0);
    ASSERT_NO_FATAL_FAILURE(pane.ExpectRestored(std::to_string(128 + sig)));
    EXPECT_TRUE(fs::is_empty(pane.Work() + "/copies"));
    EXPECT_EQ(ReadFile(pane.Work() + "/0big.dat"), big);
  }
}

// The two smallest ANSI files of the corpus without music.
std::vector<std::string> SmallCorpusArt() {
  std::vector<std::string> art;
  for (const fs::path& p : zvtest::CorpusFiles())
    if (p.extension() == ".ans" && !HasMusic(p.string())) art.push_back(ReadFile(p.string()));
  std::sort(art.begin(), art.end(),
            [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
  art.resize(std::min<size_t>(art.size(), 2));
  return art;
}

// A zip pack made here from corpus art is a directory of the show: an Auto
// show inside it (a member that fails its CRC gets a box, not a picture), a
// subfolder entered and left, a Copy out of it under the member's real name,
// a Delete refused with the file manager's error box, the pack unchanged.
TEST(ZevoTmux, InsideAZipPack) {
  SKIP_WITHOUT_ZEVO();
  std::vector<std::string> art = SmallCorpusArt();
  ASSERT_EQ(art.size(), 2u);
  zvtest::ZipEntrySpec damaged = zvtest::Entry("DAMAGED.ANS", "\x1b[2JNEVER SHOWN WHOLE", 8);
  damaged.crc = 0x12345678;
  const std::string pack =
      zvtest::MakeZip({zvtest::Entry("A night sky.ans", art[0], 8), zvtest::Entry("B.ANS", art[1]),
                       damaged, zvtest::Entry("FILE_ID.DIZ", "A test pack"),
                       zvtest::Entry("art/C.ANS", "\x1b[2JSUBFOLDER", 8)});
  ZevoPane pane("pack.zip", {{"pack.zip", pack}});
  ASSERT_TRUE(pane.WaitMenu()) << pane.Capture();
  EXPECT_NE(pane.Capture().find("The Current Directory Is: " + pane.Work() + "/pack.zip"),
            std::string::npos)
      << pane.Capture();

  // Auto with one second: the second file by itself, then the damaged one's box.
  pane.Send("a");
  ASSERT_TRUE(pane.WaitForText("Enter Delay Time")) << pane.Capture();
  pane.Send("1");
  pane.Key("Enter");
  ASSERT_TRUE(pane.WaitFor(
      [&] {
        std::string s = pane.Capture();
        return s.find("Viewing:B.ANS") != std::string::npos &&
               s.find("Delay: 1 Sec.") != std::string::npos;
      },
      90000))
      << pane.Capture();
  ASSERT_TRUE(pane.WaitForText("DAMAGED.ANS can not be shown", 90000)) << pane.Capture();
  EXPECT_EQ(pane.Capture().find("NEVER SHOWN"), std::string::npos);
  pane.Send(" ");
  ASSERT_TRUE(pane.WaitMenu()) << pane.Capture();

  // Change Directory: into the pack's folder and out by [..].
  pane.Send("c");
  ASSERT_TRUE(pane.WaitForText("Highlight DIRECTORY")) << pane.Capture();
  pane.Key("Down");
  pane.Key("Enter");
  ASSERT_TRUE(pane.WaitForText("CHANGED TO =>> " + pane.Work() + "/pack.zip/art"))
      << pane.Capture();
  pane.Key("Enter");
  ASSERT_TRUE(pane.WaitForText("CHANGED TO =>> " + pane.Work() + "/pack.zip\n")) << pane.Capture();
  pane.Key("Escape");
  ASSERT_TRUE(pane.WaitMenu()) << pane.Capture();

  // Copy out into a real directory: the member's real name and its bytes.
  ASSERT_NO_FATAL_FAILURE(pane.CopyFirstFile("ANIGHT~1.ANS", "..\\copies\\"));
  const std::string copy = pane.Work() + "/copies/A night sky.ans";
  ASSERT_TRUE(pane.WaitFor([&] { return fs::exists(copy); })) << pane.Capture();
  EXPECT_EQ(ReadFile(copy), art[0]);
  ASSERT_TRUE(pane.WaitForText("Set Mask")) << pane.Capture();

  // Delete: refused with the error box; the pack stays as it was.
  pane.Send("d");
  ASSERT_TRUE(pane.WaitForText("the file(s) to DELETE!")) << pane.Capture();
  pane.Send(" ");
  pane.Key("Enter");
  ASSERT_TRUE(pane.WaitForText("Confirm each Delete")) << pane.Capture();
  pane.Send("n");
  ASSERT_TRUE(pane.WaitForText("\"ERROR\" Deleting File! => ANIGHT~1.ANS", 30000))
      << pane.Capture();
  pane.Send(" ");
  ASSERT_NO_FATAL_FAILURE(pane.QuitFromFileManager());
  EXPECT_EQ(ReadFile(pane.Work() + "/pack.zip"), pack);
}

}  // namespace
