// The options beside the show, and --info and --print over good and bad files.
#include "viewer/command_line.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"
#include "tests/viewer/sauce_fixture.h"

namespace {

using viewer::Mode;

// No byte of a message may act on the terminal: its only control is the line
// end the program adds.
bool Printable(const std::string& text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  return text.find("\xc2\x9b") == std::string::npos;
}

TEST(CommandLine, OptionsAndTheirMistakes) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    Mode mode;
    std::vector<std::string> rest;
    std::string error;  // a piece of the message
  } cases[] = {
      {{"DIR"}, true, Mode::Show, {"DIR"}, ""},
      {{"--sauce", "--ice", "x.ans"}, true, Mode::Show, {"x.ans"}, ""},
      {{"--view", "a b.ans", "--baud=2400", "dir"}, true, Mode::View, {"a b.ans", "dir"}, ""},
      {{"--print", "--color=256", "a.ans"}, true, Mode::Print, {"a.ans"}, ""},
      {{"--print", "--color", "none", "a.ans"}, true, Mode::Print, {"a.ans"}, ""},
      {{"--info", "--", "--odd-name.ans"}, true, Mode::Info, {"--odd-name.ans"}, ""},
      {{"--view", "--print", "a"}, false, Mode::View, {}, "only one of"},
      {{"--ice", "--blink"}, false, Mode::Show, {}, "exclude"},
      {{"--delay=20", "x.ans"}, false, Mode::Show, {}, "go with --view"},
      {{"--view", "--delay=abc", "x"}, false, Mode::View, {}, "milliseconds"},
      {{"--view", "--baud=0", "x"}, false, Mode::View, {}, "line speed"},
      {{"--print", "--width=160", "x"}, true, Mode::Print, {"x"}, ""},
      {{"--print", "--width=1001", "x"}, false, Mode::Print, {}, "columns from 1 to 1000"},
      {{"--width=40", "x"}, false, Mode::Show, {}, "--width does nothing"},
      {{"--color=none", "x.ans"}, false, Mode::Show, {}, "goes with --print"},
      {{"--view"}, false, Mode::View, {}, "needs a file"},
      {{"--info", "--color=256"}, false, Mode::Info, {}, "no file"},
      // Unknown options are refused wherever they stand; "--" ends the
      // options once, and the show takes what follows as it comes.
      {{"--veiw", "f.ans"}, false, Mode::Show, {}, "--veiw: unknown option, see --help"},
      {{"--colour=256"}, false, Mode::Show, {}, "--colour=256: unknown option, see --help"},
      {{"x.ans", "--bogus"}, false, Mode::Show, {}, "--bogus: unknown option"},
      {{"--", "--veiw", "--"}, true, Mode::Show, {"--veiw", "--"}, ""},
      {{"-x.ans", "?", "-"}, true, Mode::Show, {"-x.ans", "?", "-"}, ""},
      {{"--view", "--delay", "20", "x"}, true, Mode::View, {"x"}, ""},
      {{"--view", "--delay"}, false, Mode::View, {}, "--delay needs a value"},
      {{"--ice=1", "x"}, false, Mode::Show, {}, "--ice takes no value"},
      {{"--png", "o.png", "--aspect", "a.ans"}, true, Mode::Show, {"a.ans"}, ""},
      {{"--window", "--aspect", "--font=f.psf", "--view", "d"}, true, Mode::View, {"d"}, ""},
      // The terminal's pixels take the pixel display's options and the run's own.
      {{"--pixels=sixel", "--aspect", "--cell-width=8", "--sauce", "x"},
       true,
       Mode::Show,
       {"x"},
       ""},
      {{"--pixels", "auto", "--view", "--delay=5", "--font=f", "d"}, true, Mode::View, {"d"}, ""},
      {{"--pixels=off", "--color=16", "x"}, true, Mode::Show, {"x"}, ""},
      {{"--pixels=kitty", "--scale=3", "--view", "d"}, true, Mode::View, {"d"}, ""},
      {{"--scale=2", "x"}, false, Mode::Show, {}, "--scale does nothing with the slide show on"},
      {{"--window", "--scale=2", "x"}, false, Mode::Show, {}, "--scale does nothing with the"},
      {{"--pixels=off", "--aspect", "x"}, false, Mode::Show, {}, "--aspect does nothing with the"},
      {{"--pixels=kitty", "--window", "x"},
       false,
       Mode::Show,
       {},
       "--pixels does nothing with the"},
      {{"--pixels=kitty", "--print", "x"}, false, Mode::Print, {}, "--pixels does nothing with"},
      {{"--pixels=sixels"}, false, Mode::Show, {}, "unknown pixel mode 'sixels' (sixel, kitty"},
      // Options that would do nothing in the run the others choose.
      {{"--png=o.png", "--window", "a.ans"},
       false,
       Mode::Show,
       {},
       "--window does nothing with --png"},
      {{"--png=o.png", "--color=256", "a"},
       false,
       Mode::Show,
       {},
       "--color does nothing with --png"},
      {{"--png=o.png", "--view", "a"}, false, Mode::View, {}, "--png goes with no other"},
      {{"--png=o.png", "a", "b"}, false, Mode::Show, {}, "--png needs one screen file"},
      {{"--aspect", "x"}, false, Mode::Show, {}, "--aspect does nothing with the slide show on"},
      {{"--cell-width=8", "x"}, false, Mode::Show, {}, "--cell-width does nothing with the slide"},
      {{"--print", "--window", "a"}, false, Mode::Print, {}, "--window does nothing with --print"},
      {{"--info", "--blink", "a"}, false, Mode::Info, {}, "--blink does nothing with --info"},
      {{"--view", "--sauce", "a"}, false, Mode::View, {}, "--sauce does nothing with --view"},
      // A user's argument is quoted with its control bytes escaped.
      {{"--cell-width=\x1b[31m"}, false, Mode::Show, {}, "not '\\e[31m'"},
      {{"--color=\x1b]0;X\a\2332J"}, false, Mode::Show, {}, "'\\e]0;X\\a\\x9B2J'"},
      {{"--\x1b[6n"}, false, Mode::Show, {}, "--\\e[6n: unknown option"},
      {{"--\xe2\x80\xae=x"}, false, Mode::Show, {}, "--\\u202E=x: unknown option"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front() + (c.args.size() > 1 ? " " + c.args[1] : ""));
    viewer::ZevoArgs z;
    std::string error;
    EXPECT_EQ(viewer::ParseZevoArgs(c.args, z, error), c.ok) << error;
    if (c.ok) {
      EXPECT_EQ(z.options.mode, c.mode);
      EXPECT_EQ(z.rest, c.rest);
    } else {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
      EXPECT_TRUE(Printable(error)) << error;
    }
  }
  viewer::ZevoArgs z;
  std::string error;
  ASSERT_TRUE(viewer::ParseZevoArgs({"--view", "--delay=7", "x"}, z, error));
  EXPECT_EQ(z.options.delay_us, 7000u);
  ASSERT_TRUE(viewer::ParseZevoArgs({"--color", "16", "--", "--color=256"}, z, error));
  EXPECT_EQ(z.host.color, pc::terminal::ColorDepth::Palette16);
  EXPECT_EQ(z.rest, std::vector<std::string>{"--color=256"});
  // The terminal's pixels take a scale only when one is given.
  ASSERT_TRUE(viewer::ParseZevoArgs({"--pixels=sixel", "x"}, z, error));
  EXPECT_FALSE(z.pixels.scale_given);
  ASSERT_TRUE(viewer::ParseZevoArgs({"--pixels=sixel", "--scale=1", "x"}, z, error));
  EXPECT_TRUE(z.pixels.scale_given);
  EXPECT_EQ(z.pixels.scale, 1);
  // --help and --version are answered whatever else is given.
  ASSERT_TRUE(viewer::ParseZevoArgs({"x", "--aspect", "--help"}, z, error));
  EXPECT_TRUE(z.help);
  EXPECT_EQ(viewer::BaudDelayUs(2400), 4167u);
  EXPECT_EQ(viewer::BaudDelayUs(14400), 694u);
}

class FilesTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = dir_.path() + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  zvtest::TempDir dir_{"zvinfo"};
};

TEST_F(FilesTest, InfoListsRecordsAndRefusesWhatIsNoFile) {
  viewertest::RecordFields fields;
  fields.title = "Caf\x82";  // code page 437 e-acute
  const std::string art = Write("with record.ans", viewertest::WithSauce("art", fields));
  const std::string plain = Write("plain.ans", "art\x1a");
  const std::string fifo = dir_.path() + "/pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string big = Write("big.ans", "");
  ASSERT_EQ(truncate(big.c_str(), 100 << 20), 0);

  std::string out, errors;
  EXPECT_EQ(viewer::RunInfo({art, plain, big}, out, errors), 0);
  EXPECT_NE(out.find(art + ":\nTitle:     Caf\u00e9\n"), std::string::npos) << out;
  EXPECT_NE(out.find(plain + ":\nno SAUCE record\n"), std::string::npos) << out;
  EXPECT_NE(out.find(big + ":\nno SAUCE record\n"), std::string::npos)
      << out;  // only its end is read
  EXPECT_EQ(errors, "");

  out.clear();
  EXPECT_EQ(viewer::RunInfo({fifo, "/dev/zero", dir_.path()}, out, errors), 1);
  EXPECT_EQ(out, "");
  EXPECT_NE(errors.find(fifo + ": not a regular file"), std::string::npos) << errors;
  EXPECT_NE(errors.find("/dev/zero: not a regular file"), std::string::npos) << errors;
  EXPECT_NE(errors.find(dir_.path() + ": a directory"), std::string::npos) << errors;
}

TEST_F(FilesTest, PrintWritesOnlyWhatItCouldDraw) {
  const std::string art = Write("a.ans", viewertest::WithSauce("\x1b[0mhello\r\n"));
  const std::string big = Write("big.ans", "");
  ASSERT_EQ(truncate(big.c_str(), 100 << 20), 0);
  std::string out, errors;
  EXPECT_EQ(viewer::RunPrint({big, art, "/dev/null"}, std::nullopt, -1, out, errors), 1);
  EXPECT_EQ(out, "hello\n");
  EXPECT_NE(errors.find(big + ": 104857600 bytes"), std::string::npos) << errors;
  EXPECT_NE(errors.find("/dev/null: not a regular file"), std::string::npos) << errors;
}

// File names reach standard output and error only made printable: a name
// must never set the window title or ask the terminal to answer.
TEST_F(FilesTest, HostileNamesAreQuotedInInfoAndMessages) {
  const std::string title = Write("\x1b]0;PWNED\a.ans", viewertest::WithSauce("art"));
  const std::string ask = dir_.path() + "/\x1b[6n\xe2\x80\xae.ans";  // missing
  std::string out, errors;
  EXPECT_EQ(viewer::RunInfo({title, ask}, out, errors), 1);
  EXPECT_NE(out.find(dir_.path() + "/\\e]0;PWNED\\a.ans:\n"), std::string::npos) << out;
  EXPECT_NE(errors.find("/\\e[6n\\u202E.ans: "), std::string::npos) << errors;
  out.clear();
  errors.clear();
  EXPECT_EQ(viewer::RunPrint({ask}, std::nullopt, -1, out, errors), 1);
  EXPECT_NE(errors.find("/\\e[6n\\u202E.ans: "), std::string::npos) << errors;
  for (const std::string& text : {out, errors})
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
}

// A picture far taller than the viewer's scroll-back is printed whole.
TEST_F(FilesTest, PrintKeepsEveryRowOfATallPicture) {
  std::string tall;
  for (int i = 1; i <= 12000; ++i) tall += "row " + std::to_string(i) + "\r\n";
  const std::string path = Write("tall.ans", tall);
  std::string out, errors;
  EXPECT_EQ(viewer::RunPrint({path}, std::nullopt, -1, out, errors), 0);
  EXPECT_EQ(errors, "");
  EXPECT_TRUE(out.starts_with("row 1\nrow 2\n")) << out.substr(0, 40);
  EXPECT_TRUE(out.ends_with("\nrow 12000\n")) << out.substr(out.size() - 40);
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 12000);
}

// Each file's picture is handed on as soon as it is drawn, before the next
// file is read: here the next file comes into being only then.
TEST_F(FilesTest, PrintHandsOnEachPictureBeforeReadingTheNext) {
  const std::string first = Write("first.ans", "one");
  const std::string second = dir_.path() + "/second.ans";
  std::vector<std::string> texts;
  std::string errors;
  const viewer::TextSink sink = [&](std::string_view text) {
    texts.emplace_back(text);
    if (texts.size() == 1) Write("second.ans", "two");
    return true;
  };
  EXPECT_EQ(viewer::RunPrint({first, second}, std::nullopt, -1, sink, errors), 0) << errors;
  EXPECT_EQ(texts, (std::vector<std::string>{"one\n", "two\n"}));
  // A sink that fails stops the run: nothing more is drawn or said.
  texts.clear();
  const viewer::TextSink failing = [&](std::string_view text) {
    texts.emplace_back(text);
    return false;
  };
  EXPECT_EQ(viewer::RunPrint({first, second, "/missing"}, std::nullopt, -1, failing, errors), 0);
  EXPECT_EQ(texts.size(), 1u);
  EXPECT_EQ(errors, "");
}

// Standard output that cannot take the output: a full file system (a small
// tmpfs when one can be mounted, else /dev/full) is an error with status 1;
// a closed pipe ends the output quietly, as it does for cat.
TEST_F(FilesTest, WriteErrorsOnStandardOutputAreSaid) {
  const std::string zevo = ZV_ZEVO;
  if (access(zevo.c_str(), X_OK) != 0) GTEST_SKIP() << "not built: " << zevo;
  using zvtest::Quote;
  std::string art;  // more than a pipe holds
  for (int i = 0; i < 20000; ++i) art += "\x1b[1;3" + std::to_string(i % 8) + "mrow\r\n";
  const std::string big = Write("big.ans", viewertest::WithSauce(art));
  const std::string mnt = dir_.path() + "/full";
  std::string full_target = "/dev/full";
  if (zvtest::RunShell("mkdir -p " + Quote(mnt) + " && mount -t tmpfs -o size=16k tmpfs " +
                       Quote(mnt) + " 2>/dev/null")
          .status == 0)
    full_target = mnt + "/out";
  else if (access("/dev/full", W_OK) != 0)
    GTEST_SKIP() << "no full file system to write to";
  struct Case {
    std::string mode, target;
    int status;
    std::string error;
  } cases[] = {
      {"--print", full_target, 1, "zevo: standard output: No space left on device\n"},
      {"--info", "/dev/full", 1, "zevo: standard output: No space left on device\n"},
      {"--print", "", 0, ""},  // a pipe closed early
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode + " > " + c.target);
    const std::string run =
        Quote(zevo) + " " + c.mode + " " + Quote(big) + " 2>" + Quote(dir_.path() + "/err");
    // With SIGPIPE ignored a closed pipe comes as EPIPE, not as the signal.
    const std::string rc = dir_.path() + "/rc";
    zvtest::RunShell("trap '' PIPE; " +
                     (c.target.empty()
                          ? "{ " + run + "; echo $? >" + Quote(rc) + "; } | head -c 10 >/dev/null"
                          : run + " >" + Quote(c.target) + "; echo $? >" + Quote(rc)));
    EXPECT_EQ(zvtest::Shell("cat " + Quote(rc)), std::to_string(c.status) + "\n");
    EXPECT_EQ(zvtest::Shell("cat " + Quote(dir_.path() + "/err")), c.error);
  }
  if (full_target != "/dev/full") zvtest::RunShell("umount " + Quote(mnt));
}

// The exit status of each mode beside the show, and the manual page's EXIT
// STATUS naming it: its entry for the status names the mode (or "usage
// error").
TEST_F(FilesTest, ExitStatusAsTheManualPageTellsIt) {
  std::ifstream in(ZV_SOURCE_DIR "/man/zevo.1");
  const std::string page(std::istreambuf_iterator<char>(in), {});
  const size_t from = page.find(".SH EXIT STATUS\n");
  ASSERT_NE(from, std::string::npos);
  const std::string section = page.substr(from, page.find("\n.SH ", from + 1) - from);
  // The text of the entry ".TP\n.B <status>\n...".
  auto entry = [&](int status) {
    const std::string head = ".TP\n.B " + std::to_string(status) + "\n";
    const size_t at = section.find(head);
    if (at == std::string::npos) return std::string();
    return section.substr(at, section.find(".TP\n", at + head.size()) - at);
  };
  const std::string art = Write("a.ans", "art");
  const std::string missing = dir_.path() + "/missing.ans";
  const std::string empty_dir = dir_.path() + "/no screen files";
  ASSERT_EQ(mkdir(empty_dir.c_str(), 0700), 0);
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* named;  // as the page writes it
  } cases[] = {
      {{"--info", art}, 0, "\\-\\-info"},
      {{"--print", "--color=none", art}, 0, "\\-\\-print"},
      {{"--info", missing}, 1, "\\-\\-info"},
      {{"--print", missing}, 1, "\\-\\-print"},
      {{"--view", empty_dir}, 1, "\\-\\-view"},
      {{"--info"}, 2, "usage error"},
      {{"--view", "--delay=abc", art}, 2, "usage error"},
      {{"--ice", "--blink", art}, 2, "usage error"},
  };
  for (const Case& c : cases) {
    std::string command = zvtest::Quote(ZV_ZEVO);
    for (const std::string& a : c.args) command += " " + zvtest::Quote(a);
    SCOPED_TRACE(command);
    EXPECT_EQ(zvtest::RunShell(command + " >/dev/null 2>&1 </dev/null").status, c.status);
    EXPECT_NE(entry(c.status).find(c.named), std::string::npos) << entry(c.status);
  }
}

}  // namespace
