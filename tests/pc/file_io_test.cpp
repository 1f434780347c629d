// Output files written whole or not at all: each failure (a full file system,
// the file-size limit, a signal in the middle) and each kind of target (a new
// name, an existing file, a hard-linked file, a symbolic link, a link to
// nothing, a device, a directory) leaves the target and its directory byte
// for byte as they were, or holds exactly the new bytes.
#include "pc/file_io.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "tests/support/dir_listing.h"
#include "tests/support/temp_dir.h"

namespace pc {
namespace {

namespace fs = std::filesystem;

const std::string kOld = "the old picture, to be kept on failure";

std::vector<uint8_t> Bytes(size_t n) {
  std::vector<uint8_t> b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return b;
}

std::string AsString(const std::vector<uint8_t>& b) {
  return std::string(b.begin(), b.end());
}

std::string ReadAllOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A small tmpfs mounted for the test's life; ok() false where mounting is not
// allowed (not root, no CAP_SYS_ADMIN).
struct SmallTmpfs {
  std::string dir;
  bool mounted = false;
  SmallTmpfs(const std::string& at, const char* size) : dir(at) {
    fs::create_directory(dir);
    mounted = mount("tmpfs", dir.c_str(), "tmpfs", 0, size) == 0;
  }
  ~SmallTmpfs() {
    if (mounted) umount2(dir.c_str(), MNT_DETACH);
  }
};

// Runs fn in a child process; its exit status (128 + signal when a signal
// ended it).
int InChild(const std::function<int()>& fn) {
  pid_t pid = fork();
  if (pid == 0) {
    alarm(60);
    _exit(fn());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

using zvtest::Listing;

TEST(OutFile, FailuresLeaveTargetAndDirectoryAsTheyWere) {
  zvtest::TempDir tmp("zvout");
  ASSERT_TRUE(tmp.ok());
  SmallTmpfs small(tmp.path() + "/small", "size=64k");
  const std::string other = tmp.path() + "/other";
  fs::create_directory(other);

  struct Case {
    const char* name;
    std::function<std::string(const std::string& dir)> setup;  // the target to write
    size_t bytes;
    const char* reason;
    bool in_child_with_fsize_limit = false;
    bool needs_small_fs = false;
  };
  auto existing = [](const std::string& dir) {
    std::ofstream(dir + "/old.png") << kOld;
    return dir + "/old.png";
  };
  const Case cases[] = {
      {"full file system, existing file", existing, 256 << 10, "No space left on device", false,
       true},
      {"full file system, new name", [](const std::string& dir) { return dir + "/new.png"; },
       256 << 10, "No space left on device", false, true},
      {"file-size limit, existing file", existing, 64 << 10, "File too large", true},
      {"file-size limit through a symlink",
       [&](const std::string& dir) {
         std::ofstream(other + "/real.png") << kOld;
         fs::create_symlink(other + "/real.png", dir + "/link.png");
         return dir + "/link.png";
       },
       64 << 10, "File too large", true},
      {"link to nothing",
       [](const std::string& dir) {
         fs::create_symlink(dir + "/nothing.png", dir + "/dangling.png");
         return dir + "/dangling.png";
       },
       100, "symbolic link to a file that does not exist"},
      {"a device", [](const std::string&) { return std::string("/dev/full"); }, 100,
       "not a regular file"},
      {"a symlink to a device",
       [](const std::string& dir) {
         fs::create_symlink("/dev/full", dir + "/full.png");
         return dir + "/full.png";
       },
       100, "not a regular file"},
      {"a directory",
       [](const std::string& dir) {
         fs::create_directory(dir + "/sub.png");
         return dir + "/sub.png";
       },
       100, "not a regular file"},
      {"no such directory", [](const std::string& dir) { return dir + "/none/x.png"; }, 100,
       "No such file or directory"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_small_fs && !small.mounted) {
      std::printf("skipped (cannot mount a tmpfs here): %s\n", c.name);
      continue;
    }
    const std::string dir =
        (c.needs_small_fs ? small.dir : tmp.path()) + "/case" + std::to_string(n++);
    fs::create_directory(dir);
    fs::remove_all(other);
    fs::create_directory(other);
    const std::string target = c.setup(dir);
    struct stat before_st {};
    stat(target.c_str(), &before_st);
    const auto before = Listing(dir), before_other = Listing(other);
    const auto bytes = Bytes(c.bytes);
    std::string why;
    if (c.in_child_with_fsize_limit) {
      // SIGXFSZ at its default: the writer itself must keep it from ending
      // the process with a cut file.
      int status = InChild([&] {
        signal(SIGXFSZ, SIG_DFL);
        rlimit limit{16 << 10, 16 << 10};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::string reason;
        if (WriteWholeFile(target, bytes, {}, &reason)) return 2;
        return reason == c.reason ? 0 : 3;
      });
      EXPECT_EQ(status, 0) << "2: written, 3: another reason, 153: killed by SIGXFSZ";
    } else {
      EXPECT_FALSE(WriteWholeFile(target, bytes, {}, &why));
      EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }
    EXPECT_EQ(Listing(dir), before);
    EXPECT_EQ(Listing(other), before_other);
    struct stat after_st {};
    stat(target.c_str(), &after_st);
    EXPECT_EQ(after_st.st_mode, before_st.st_mode);
    EXPECT_EQ(after_st.st_rdev, before_st.st_rdev);
    EXPECT_EQ(after_st.st_ino, before_st.st_ino);
  }
}

TEST(OutFile, SuccessReplacesWhatTheNameMeans) {
  zvtest::TempDir tmp("zvout");
  ASSERT_TRUE(tmp.ok());
  const std::string dir = tmp.path();
  const auto bytes = Bytes(100000);
  mode_t old_umask = umask(027);

  // A new name: mode 0666 less the umask.
  ASSERT_TRUE(WriteWholeFile(dir + "/new.png", bytes, {}, nullptr));
  struct stat st {};
  ASSERT_EQ(stat((dir + "/new.png").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // An existing file with a second hard link: the name gets the new bytes, the
  // other link keeps the old ones (the file was never written in place).
  std::ofstream(dir + "/old.png") << kOld;
  ASSERT_EQ(link((dir + "/old.png").c_str(), (dir + "/hard.png").c_str()), 0);
  ASSERT_TRUE(WriteWholeFile(dir + "/old.png", bytes, {}, nullptr));
  EXPECT_EQ(ReadAllOf(dir + "/old.png"), AsString(bytes));
  EXPECT_EQ(ReadAllOf(dir + "/hard.png"), kOld);

  // A symbolic link: the file it names is replaced; the link stays a link.
  fs::create_directory(dir + "/sub");
  std::ofstream(dir + "/sub/real.png") << kOld;
  fs::create_symlink("sub/real.png", dir + "/link.png");
  ASSERT_TRUE(WriteWholeFile(dir + "/link.png", bytes, {}, nullptr));
  EXPECT_TRUE(fs::is_symlink(dir + "/link.png"));
  EXPECT_EQ(fs::read_symlink(dir + "/link.png"), "sub/real.png");
  EXPECT_EQ(ReadAllOf(dir + "/sub/real.png"), AsString(bytes));
  umask(old_umask);

  // Nothing else was left in either directory.
  EXPECT_EQ(fs::directory_entry(dir + "/sub").exists(), true);
  std::vector<std::string> names;
  for (auto& e : fs::recursive_directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"hard.png", "link.png", "new.png", "old.png",
                                             "real.png", "sub"}));
}

TEST(OutFile, WithoutReplaceAnExistingNameIsNeverTouched) {
  zvtest::TempDir tmp("zvout");
  ASSERT_TRUE(tmp.ok());
  const std::string dir = tmp.path();
  std::ofstream(dir + "/card") << kOld;
  fs::create_symlink("nowhere", dir + "/dangling");
  for (const char* name : {"card", "dangling"}) {
    SCOPED_TRACE(name);
    OutFile f;
    std::string why;
    EXPECT_FALSE(OutFileOpen(f, dir + "/" + name, {.mode = 0755, .replace = false}, &why));
    EXPECT_EQ(f.error, EEXIST);
  }
  // Made meanwhile by someone else: the commit fails and leaves that file.
  OutFile f;
  ASSERT_TRUE(OutFileOpen(f, dir + "/late", {.replace = false}, nullptr));
  ASSERT_TRUE(OutFileWrite(f, "mine", 4));
  std::ofstream(dir + "/late") << "theirs";
  std::string why;
  EXPECT_FALSE(OutFileCommit(f, &why));
  EXPECT_EQ(f.error, EEXIST) << why;
  EXPECT_EQ(Listing(dir), (std::map<std::string, std::string>{
                              {"card", kOld}, {"dangling", "-> nowhere"}, {"late", "theirs"}}));
}

// A signal in the middle of a write: the temporary file goes before the
// process ends, through whatever handler was there before (here one that
// ends with status 7, as the terminal's restores the terminal first).
TEST(OutFile, SignalInTheMiddleRemovesTheTemporaryFile) {
  zvtest::TempDir tmp("zvout");
  ASSERT_TRUE(tmp.ok());
  const std::string dir = tmp.path();
  std::ofstream(dir + "/old.png") << kOld;
  for (bool handler_before : {false, true}) {
    SCOPED_TRACE(handler_before ? "chained to the handler before" : "the default action");
    int status = InChild([&] {
      if (handler_before) signal(SIGTERM, [](int) { _exit(7); });
      OutFile f;
      if (!OutFileOpen(f, dir + "/old.png", {}, nullptr)) return 2;
      auto bytes = Bytes(1 << 20);
      OutFileWrite(f, bytes.data(), bytes.size());
      if (!fs::exists(f.temp_path)) return 3;
      kill(getpid(), SIGTERM);
      return 4;
    });
    EXPECT_EQ(status, handler_before ? 7 : 128 + SIGTERM);
    EXPECT_EQ(Listing(dir), (std::map<std::string, std::string>{{"old.png", kOld}}));
  }
}

TEST(ReadRegularFile, OnlyRegularFilesWithinTheLimit) {
  zvtest::TempDir tmp("zvin");
  ASSERT_TRUE(tmp.ok());
  const std::string dir = tmp.path();
  std::ofstream(dir + "/ten") << "0123456789";
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
  std::vector<uint8_t> out;
  std::string why;
  ASSERT_TRUE(ReadRegularFile(dir + "/ten", 10, out, &why)) << why;
  EXPECT_EQ(AsString(out), "0123456789");
  const std::pair<std::string, const char*> refused[] = {
      {dir + "/fifo", "not a regular file"},  // without a writer: never waited for
      {"/dev/zero", "not a regular file"},
      {dir, "a directory"},
      {dir + "/none", "No such file or directory"},
  };
  for (const auto& [path, reason] : refused) {
    EXPECT_FALSE(ReadRegularFile(path, 10, out, &why)) << path;
    EXPECT_NE(why.find(reason), std::string::npos) << why;
  }
  EXPECT_FALSE(ReadRegularFile(dir + "/ten", 9, out, &why));
  EXPECT_EQ(why, "larger than 9 bytes");
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace pc
