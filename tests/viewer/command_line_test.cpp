// The options beside the show, and --info and --print over good and bad files.
#include "viewer/command_line.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/viewer/sauce_fixture.h"

namespace {

using viewer::Mode;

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
      {{"--print", "--color=256", "a.ans"}, true, Mode::Print, {"--color=256", "a.ans"}, ""},
      {{"--print", "--color", "none", "a.ans"}, true, Mode::Print, {"a.ans"}, ""},
      {{"--info", "--", "--odd-name.ans"}, true, Mode::Info, {"--odd-name.ans"}, ""},
      {{"--view", "--print", "a"}, false, Mode::View, {}, "only one of"},
      {{"--ice", "--blink"}, false, Mode::Show, {}, "exclude"},
      {{"--delay=20", "x.ans"}, false, Mode::Show, {}, "go with --view"},
      {{"--view", "--delay=abc", "x"}, false, Mode::View, {}, "milliseconds"},
      {{"--view", "--baud=0", "x"}, false, Mode::View, {}, "line speed"},
      {{"--color=none", "x.ans"}, false, Mode::Show, {}, "goes with --print"},
      {{"--view"}, false, Mode::View, {}, "needs a file"},
      {{"--info", "--color=256"}, false, Mode::Info, {}, "no file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front() + (c.args.size() > 1 ? " " + c.args[1] : ""));
    viewer::Options o;
    std::string error;
    EXPECT_EQ(viewer::ParseOptions(c.args, o, error), c.ok) << error;
    if (c.ok) {
      EXPECT_EQ(o.mode, c.mode);
      EXPECT_EQ(o.rest, c.rest);
    } else {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
  }
  viewer::Options o;
  std::string error;
  ASSERT_TRUE(viewer::ParseOptions({"--view", "--delay=7", "x"}, o, error));
  EXPECT_EQ(o.delay_us, 7000u);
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
    std::vector<std::string> args = {"zevo"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string trace;
    for (const std::string& a : c.args) trace += a + " ";
    SCOPED_TRACE(trace);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    EXPECT_EQ(viewer::ZevoCommandLine(static_cast<int>(args.size()), argv.data()), c.status);
    EXPECT_NE(entry(c.status).find(c.named), std::string::npos) << entry(c.status);
  }
}

}  // namespace
