// Every output file is written whole or not at all: each writer (--png,
// --make-card, the file manager's copy) against each failure (a full disk, the
// file-size limit, an ending signal in the middle) and each kind of target (a
// symbolic link, a device, an existing file). Each case runs in a child
// process; afterwards the target's directory, and the one its link points
// into, hold byte for byte what they held, or the new file whole in place of
// the old.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "card/make_card.h"
#include "filemgr/copyengine.h"
#include "pc/dos.h"
#include "pc/file_io.h"
#include "pc/machine.h"
#include "pc/pixels/psf_font.h"
#include "pc/sim_host.h"
#include "tests/support/start_dialogs.h"
#include "tests/support/temp_dir.h"
#include "viewer/exports.h"
#include "viewer/png_out.h"

using namespace filemgr;
using namespace card;

#ifndef ZV_BRISVANE
#define ZV_BRISVANE ""
#endif

namespace {

namespace fs = std::filesystem;

const std::string kOld = "the old file, kept on failure";

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each entry of a directory: a file's bytes, where a link points, a device's
// numbers.
using Listing = std::map<std::string, std::string>;
Listing ListDir(const std::string& dir) {
  Listing out;
  for (auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    struct stat st {};
    lstat(e.path().c_str(), &st);
    if (S_ISLNK(st.st_mode))
      out[name] = "-> " + fs::read_symlink(e.path()).string();
    else if (S_ISREG(st.st_mode))
      out[name] = ReadAll(e.path().string());
    else if (S_ISCHR(st.st_mode))
      out[name] = "(device " + std::to_string(major(st.st_rdev)) + "," +
                  std::to_string(minor(st.st_rdev)) + ")";
    else
      out[name] = "(other)";
  }
  return out;
}

// Runs fn in a child process: its exit status, 128 + N after signal N.
int InChild(const std::function<int()>& fn) {
  const pid_t pid = fork();
  if (pid == 0) {
    alarm(60);
    _exit(fn());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A host whose first pause ends the process with SIGTERM: the copy engine
// pauses with its progress notice once its new file is made.
class SignalledHost : public pc::SimHost {
 public:
  void WaitUntil(uint64_t, bool) override {
    kill(getpid(), SIGTERM);
    for (;;) pause();
  }
};

enum class Writer { Png, Card, Copy, Gif, Apng };
const char* NameOf(Writer w) {
  switch (w) {
    case Writer::Png:
      return "--png";
    case Writer::Card:
      return "--make-card";
    case Writer::Gif:
      return "--gif";
    case Writer::Apng:
      return "--apng";
    default:
      return "copy";
  }
}

// Writes dir/target.bin from dir/pic.ans with the writer, in this process;
// returns 0 when the writer says it wrote the file.
int Write(Writer w, const std::string& dir, bool signal_in_the_middle) {
  const std::string picture = dir + "/pic.ans", target = dir + "/target.bin";
  if (signal_in_the_middle) pc::g_out_file_written = [] { kill(getpid(), SIGTERM); };
  switch (w) {
    case Writer::Png: {
      pc::MachineScope machine;
      pc::pixels::PixelArgs pixels;
      pixels.png = target;
      std::string errors;
      return viewer::RunPng(picture, pixels, -1, errors);
    }
    case Writer::Gif:
    case Writer::Apng: {
      pc::MachineScope machine;
      viewer::ExportArgs exports;
      (w == Writer::Gif ? exports.gif : exports.apng) = target;
      std::string errors;
      return viewer::RunAnimation(picture, exports, {}, 0, -1, errors);
    }
    case Writer::Card: {
      std::string message;
      return MakeCard(ZV_BRISVANE, picture, target, &message);
    }
    case Writer::Copy: {
      pc::MachineScope machine;
      std::unique_ptr<pc::SimHost> host = signal_in_the_middle ? std::make_unique<SignalledHost>()
                                                               : std::make_unique<pc::SimHost>();
      zvtest::StartDialogs();
      pc::g_dos().cwd = dir;
      // SIGXFSZ ignored, as every host of the file manager has it.
      signal(SIGXFSZ, SIG_IGN);
      return CopyFileTo("PIC.ANS", "TARGET.BIN") ? 0 : 1;
    }
  }
  return 9;
}

// A small file system for the full disk; not there where mounting is not
// allowed (not root, no CAP_SYS_ADMIN).
struct SmallTmpfs {
  std::string dir;
  bool mounted = false;
  explicit SmallTmpfs(const std::string& at) : dir(at) {
    fs::create_directory(dir);
    mounted = mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") == 0;
  }
  ~SmallTmpfs() {
    if (mounted) umount2(dir.c_str(), MNT_DETACH);
  }
};

enum class Failure { FullDisk, FileSizeLimit, Signal, Symlink, Device, Existing };
const char* NameOf(Failure f) {
  switch (f) {
    case Failure::FullDisk:
      return "full disk";
    case Failure::FileSizeLimit:
      return "file-size limit";
    case Failure::Signal:
      return "a signal in the middle";
    case Failure::Symlink:
      return "the target a symlink";
    case Failure::Device:
      return "the target a device";
    case Failure::Existing:
      return "an existing file";
  }
  return "";
}

TEST(WholeOrNothing, EveryWriterAgainstEveryFailure) {
  if (!fs::exists(pc::pixels::kDefaultFontPath)) GTEST_SKIP() << "no default font";
  ASSERT_EQ(access(ZV_BRISVANE, X_OK), 0) << ZV_BRISVANE;
  zvtest::TempDir tmp("zvwhole");
  ASSERT_TRUE(tmp.ok());
  SmallTmpfs small(tmp.path() + "/small");
  const std::string picture = ReadAll(ZV_SOURCE_DIR "/samples/sunset.ans");
  const std::string other = tmp.path() + "/other";  // where the link points

  // Each writer's whole file, written to a new name.
  std::map<Writer, std::string> whole;
  for (Writer w : {Writer::Png, Writer::Card, Writer::Copy, Writer::Gif, Writer::Apng}) {
    const std::string dir = tmp.path() + "/whole" + std::to_string(static_cast<int>(w));
    fs::create_directory(dir);
    std::ofstream(dir + "/pic.ans", std::ios::binary) << picture;
    ASSERT_EQ(InChild([&] { return Write(w, dir, false); }), 0) << NameOf(w);
    whole[w] = ReadAll(dir + "/target.bin");
    ASSERT_GT(whole[w].size(), 2048u) << NameOf(w);  // over the limits below
  }

  // How a case ends: refused or cut with everything left as it was, ended by
  // the signal with everything as it was, or the new file whole at the name
  // (Replaced), or in the file the link at the name points to.
  enum class Ends { Unchanged, Killed, Replaced, ReplacedThroughLink };
  struct Case {
    Writer writer;
    Failure failure;
    Ends ends;
  };
  const Case cases[] = {
      {Writer::Png, Failure::FullDisk, Ends::Unchanged},
      {Writer::Png, Failure::FileSizeLimit, Ends::Unchanged},
      {Writer::Png, Failure::Signal, Ends::Killed},
      {Writer::Png, Failure::Symlink, Ends::ReplacedThroughLink},
      {Writer::Png, Failure::Device, Ends::Unchanged},
      {Writer::Png, Failure::Existing, Ends::Replaced},
      // A card is always a new file: an existing name of any kind is refused.
      {Writer::Card, Failure::FullDisk, Ends::Unchanged},
      {Writer::Card, Failure::FileSizeLimit, Ends::Unchanged},
      {Writer::Card, Failure::Signal, Ends::Killed},
      {Writer::Card, Failure::Symlink, Ends::Unchanged},
      {Writer::Card, Failure::Device, Ends::Unchanged},
      {Writer::Card, Failure::Existing, Ends::Unchanged},
      // The copy replaces an existing file (the file manager asked first); a
      // link at the name is replaced by the new file, the file it named kept.
      {Writer::Copy, Failure::FullDisk, Ends::Unchanged},
      {Writer::Copy, Failure::FileSizeLimit, Ends::Unchanged},
      {Writer::Copy, Failure::Signal, Ends::Killed},
      {Writer::Copy, Failure::Symlink, Ends::Replaced},
      {Writer::Copy, Failure::Device, Ends::Unchanged},
      {Writer::Copy, Failure::Existing, Ends::Replaced},
      // The animations as the picture.
      {Writer::Gif, Failure::FullDisk, Ends::Unchanged},
      {Writer::Gif, Failure::FileSizeLimit, Ends::Unchanged},
      {Writer::Gif, Failure::Signal, Ends::Killed},
      {Writer::Gif, Failure::Symlink, Ends::ReplacedThroughLink},
      {Writer::Gif, Failure::Device, Ends::Unchanged},
      {Writer::Gif, Failure::Existing, Ends::Replaced},
      {Writer::Apng, Failure::FullDisk, Ends::Unchanged},
      {Writer::Apng, Failure::FileSizeLimit, Ends::Unchanged},
      {Writer::Apng, Failure::Signal, Ends::Killed},
      {Writer::Apng, Failure::Symlink, Ends::ReplacedThroughLink},
      {Writer::Apng, Failure::Device, Ends::Unchanged},
      {Writer::Apng, Failure::Existing, Ends::Replaced},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << NameOf(c.writer) << ", " << NameOf(c.failure));
    const bool full = c.failure == Failure::FullDisk;
    if (full && !small.mounted) {
      std::printf("skipped (cannot mount a tmpfs here): %s, full disk\n", NameOf(c.writer));
      continue;
    }
    const std::string dir = (full ? small.dir : tmp.path()) + "/case" + std::to_string(n++);
    fs::create_directory(dir);
    fs::remove_all(other);
    fs::create_directory(other);
    std::ofstream(dir + "/pic.ans", std::ios::binary) << picture;
    ASSERT_TRUE(ReadAll(dir + "/pic.ans") == picture);
    switch (c.failure) {
      case Failure::Symlink:
        std::ofstream(other + "/real.bin") << kOld;
        fs::create_symlink(other + "/real.bin", dir + "/target.bin");
        break;
      case Failure::Device:  // /dev/null's numbers, on a node of the test's
        ASSERT_EQ(mknod((dir + "/target.bin").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
        break;
      default:
        // A card is always a new file: it fails on the way to a new name.
        if (c.writer != Writer::Card || c.failure == Failure::Existing)
          std::ofstream(dir + "/target.bin") << kOld;
        break;
    }
    if (full) {  // the rest of the file system taken
      std::ofstream fill(dir + "/fill", std::ios::binary);
      fill << std::string(128 << 10, 'x');
    }
    const Listing before = ListDir(dir), before_other = ListDir(other);

    const int status = InChild([&] {
      if (c.failure == Failure::FileSizeLimit) {
        const rlimit limit{2048, 2048};
        setrlimit(RLIMIT_FSIZE, &limit);
      }
      return Write(c.writer, dir, c.failure == Failure::Signal);
    });

    Listing expected = before, expected_other = before_other;
    switch (c.ends) {
      case Ends::Unchanged:
        EXPECT_NE(status, 0);
        EXPECT_LT(status, 128) << "ended by signal " << status - 128;
        break;
      case Ends::Killed:
        EXPECT_EQ(status, 128 + SIGTERM);
        break;
      case Ends::Replaced:
        EXPECT_EQ(status, 0);
        expected["target.bin"] = whole[c.writer];
        break;
      case Ends::ReplacedThroughLink:
        EXPECT_EQ(status, 0);
        expected_other["real.bin"] = whole[c.writer];
        break;
    }
    const Listing after = ListDir(dir), after_other = ListDir(other);
    EXPECT_EQ(after.size(), expected.size());
    for (const auto& [name, bytes] : expected) {
      const auto it = after.find(name);
      if (it == after.end()) {
        ADD_FAILURE() << name << " is gone";
        continue;
      }
      EXPECT_TRUE(it->second == bytes)
          << name << ": " << it->second.size() << " bytes, not " << bytes.size();
    }
    for (const auto& [name, bytes] : after)
      EXPECT_TRUE(expected.count(name)) << name << " was left";
    EXPECT_TRUE(after_other == expected_other);
    if (full) fs::remove_all(dir);  // room for the next writer
  }
}

}  // namespace
