#include "filemgr/copyengine.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/msgbox.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "pc/sim_host.h"
#include "render/console.h"
#include "tests/support/start_dialogs.h"
#include "tests/support/temp_dir.h"
#include "toolkit/toolkit.h"

using namespace render;
using namespace toolkit;
using namespace filemgr;

namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

std::string Blob(size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + seed * 13 + i / 251) & 0xFF);
  return s;
}

// Several blocks and a short last one.
const std::string kA = Blob(25000, 1);
const std::string kB = Blob(300, 2);
// Exactly one buffer.
const std::string kFull = Blob(kCopyBufferSize, 3);
// Marks a directory in a Files map, and a file expected to be gone.
const std::string kDir = "<dir>";
const std::string kGone = "<gone>";

struct CopyEngineTest : ::testing::Test {
  pc::MachineScope machine;  // a fresh machine for every test
  pc::SimHost host;
  fs::path root;

  void SetUp() override {
    zvtest::StartDialogs();
    root = zvtest::MakeTempDir("zv-copy-");
    ASSERT_FALSE(root.empty());
    pc::g_dos().cwd = root.string();
  }
  void TearDown() override { zvtest::RemoveTempDir(root); }

  void Put(const Files& files, std::initializer_list<std::string> read_only = {}) {
    for (const auto& [path, bytes] : files) {
      if (bytes == kDir) {
        fs::create_directories(root / path);
      } else {
        fs::create_directories((root / path).parent_path());
        std::ofstream(root / path, std::ios::binary) << bytes;
      }
    }
    for (const std::string& path : read_only)
      fs::permissions(root / path,
                      fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                      fs::perm_options::remove);
  }

  // Every entry under the root: files with their bytes, directories as kDir.
  Files Tree() const { return zvtest::ReadTree(root, kDir); }

  static bool AllClosed() {
    for (const pc::DosFile& f : pc::g_dos().files)
      if (f.fd >= 0) return false;
    return true;
  }
};

enum class Op { Copy, Move };

struct Fault {
  pc::DosOp op;
  int error;
};

struct Case {
  const char* what;
  Op op;
  Files extra;  // besides a.txt (kA), b.txt (kB) and the directory sub
  std::vector<std::string> read_only;
  std::vector<Fault> faults;
  const char* source;
  const char* dest;
  bool result;
  const char* category;
  Files changes;  // the tree afterwards, as edits of the tree before
};

const Case kCases[] = {
    // Copies that succeed.
    {"new name", Op::Copy, {}, {}, {}, "A.TXT", "NEW.TXT", true, "None", {{"new.txt", kA}}},
    {"directory with backslash",
     Op::Copy,
     {},
     {},
     {},
     "A.TXT",
     "SUB\\",
     true,
     "None",
     {{"sub/a.txt", kA}}},
    {"directory with slash",
     Op::Copy,
     {},
     {},
     {},
     "A.TXT",
     "SUB/",
     true,
     "None",
     {{"sub/a.txt", kA}}},
    {"over an existing file",
     Op::Copy,
     {},
     {},
     {},
     "A.TXT",
     "B.TXT",
     true,
     "None",
     {{"b.txt", kA}}},
    {"onto itself", Op::Copy, {}, {}, {}, "A.TXT", "A.TXT", true, "None", {}},
    {"onto itself through the directory", Op::Copy, {}, {}, {}, "A.TXT", ".\\", true, "None", {}},
    {"read-only source",
     Op::Copy,
     {},
     {"a.txt"},
     {},
     "A.TXT",
     "NEW.TXT",
     true,
     "None",
     {{"new.txt", kA}}},
    {"empty source",
     Op::Copy,
     {{"e.txt", ""}},
     {},
     {},
     "E.TXT",
     "NEW.TXT",
     true,
     "None",
     {{"new.txt", ""}}},
    {"exactly one buffer",
     Op::Copy,
     {{"f.txt", kFull}},
     {},
     {},
     "F.TXT",
     "NEW.TXT",
     true,
     "None",
     {{"new.txt", kFull}}},
    // Into a directory a file keeps its real name; a typed name is used as given.
    {"real name into a directory",
     Op::Copy,
     {{"Sunset.ans", kB}},
     {},
     {},
     "SUNSET.ANS",
     "SUB\\",
     true,
     "None",
     {{"sub/Sunset.ans", kB}}},
    {"upper-case real name into a directory",
     Op::Copy,
     {{"LOUD.TXT", kB}},
     {},
     {},
     "LOUD.TXT",
     "SUB/",
     true,
     "None",
     {{"sub/LOUD.TXT", kB}}},
    {"long name through its alias into a directory",
     Op::Copy,
     {{"a long name.ans", kB}},
     {},
     {},
     "ALONGN~1.ANS",
     "SUB\\",
     true,
     "None",
     {{"sub/a long name.ans", kB}}},
    {"into a directory beside a twin in another case",
     Op::Copy,
     {{"Sunset.ans", kB}, {"sub/sunset.ans", kA}},
     {},
     {},
     "SUNSET.ANS",
     "SUB\\",
     true,
     "None",
     {{"sub/Sunset.ans", kB}}},
    {"over its own name in a directory",
     Op::Copy,
     {{"Sunset.ans", kB}, {"sub/Sunset.ans", kA}},
     {},
     {},
     "SUNSET.ANS",
     "SUB\\",
     true,
     "None",
     {{"sub/Sunset.ans", kB}}},
    {"typed upper-case name",
     Op::Copy,
     {{"Sunset.ans", kB}},
     {},
     {},
     "SUNSET.ANS",
     "SUB\\DAWN.ANS",
     true,
     "None",
     {{"sub/dawn.ans", kB}}},
    // Copies that fail.
    {"missing source", Op::Copy, {}, {}, {}, "NONE.TXT", "B.TXT", false, "File Access", {}},
    {"source refused",
     Op::Copy,
     {},
     {},
     {{pc::DosOp::Open, 5}},
     "A.TXT",
     "B.TXT",
     false,
     "File Access",
     {}},
    {"existing directory without separator",
     Op::Copy,
     {},
     {},
     {},
     "A.TXT",
     "SUB",
     false,
     "File Creation",
     {}},
    {"missing directory",
     Op::Copy,
     {},
     {},
     {},
     "A.TXT",
     "NODIR\\X.TXT",
     false,
     "File Creation",
     {}},
    {"read-only destination",
     Op::Copy,
     {},
     {"b.txt"},
     {},
     "A.TXT",
     "B.TXT",
     false,
     "File Creation",
     {}},
    {"create refused",
     Op::Copy,
     {},
     {},
     {{pc::DosOp::Create, 5}},
     "A.TXT",
     "B.TXT",
     false,
     "File Creation",
     {}},
    {"disk full",
     Op::Copy,
     {},
     {},
     {{pc::DosOp::Write, 0}},
     "A.TXT",
     "B.TXT",
     false,
     "Disk Read/Write",
     {}},
    {"write error",
     Op::Copy,
     {},
     {},
     {{pc::DosOp::Write, 101}},
     "A.TXT",
     "NEW.TXT",
     false,
     "Disk Read/Write",
     {}},
    {"read error",
     Op::Copy,
     {},
     {},
     {{pc::DosOp::Read, 100}},
     "A.TXT",
     "B.TXT",
     false,
     "Disk Read/Write",
     {}},
    {"close of the copy fails",
     Op::Copy,
     {},
     {},
     {{pc::DosOp::Close, 101}},
     "A.TXT",
     "B.TXT",
     false,
     "Disk Read/Write",
     {}},
    // The partial copy cannot be removed: it stays beside the destination,
    // which is untouched, and the program goes on.
    {"disk full, clean-up refused",
     Op::Copy,
     {},
     {},
     {{pc::DosOp::Write, 0}, {pc::DosOp::Delete, 5}},
     "A.TXT",
     "B.TXT",
     false,
     "Disk Read/Write",
     {{"zv000000.$$$", ""}}},
    // Moves.
    {"move by rename",
     Op::Move,
     {},
     {},
     {},
     "A.TXT",
     "SUB\\",
     true,
     "None",
     {{"a.txt", kGone}, {"sub/a.txt", kA}}},
    {"move keeps the real name",
     Op::Move,
     {{"Sunset.ans", kB}},
     {},
     {},
     "SUNSET.ANS",
     "SUB/",
     true,
     "None",
     {{"Sunset.ans", kGone}, {"sub/Sunset.ans", kB}}},
    {"move across drives keeps the real name",
     Op::Move,
     {{"Sunset.ans", kB}},
     {},
     {{pc::DosOp::Rename, 17}},
     "SUNSET.ANS",
     "SUB\\",
     true,
     "File Access",
     {{"Sunset.ans", kGone}, {"sub/Sunset.ans", kB}}},
    {"move over its own name in a directory",
     Op::Move,
     {{"Sunset.ans", kB}, {"sub/Sunset.ans", kA}},
     {},
     {},
     "SUNSET.ANS",
     "SUB\\",
     true,
     "File Access",
     {{"Sunset.ans", kGone}, {"sub/Sunset.ans", kB}}},
    {"move by rename, slash",
     Op::Move,
     {},
     {},
     {},
     "A.TXT",
     "SUB/NEW.TXT",
     true,
     "None",
     {{"a.txt", kGone}, {"sub/new.txt", kA}}},
    {"move read-only by rename",
     Op::Move,
     {},
     {"a.txt"},
     {},
     "A.TXT",
     "SUB\\",
     true,
     "None",
     {{"a.txt", kGone}, {"sub/a.txt", kA}}},
    {"move across drives",
     Op::Move,
     {},
     {},
     {{pc::DosOp::Rename, 17}},
     "A.TXT",
     "SUB\\",
     true,
     "File Access",
     {{"a.txt", kGone}, {"sub/a.txt", kA}}},
    {"move onto an existing name",
     Op::Move,
     {},
     {},
     {},
     "A.TXT",
     "B.TXT",
     true,
     "File Access",
     {{"a.txt", kGone}, {"b.txt", kA}}},
    {"move onto itself", Op::Move, {}, {}, {}, "A.TXT", "A.TXT", false, "File Access", {}},
    {"move missing source", Op::Move, {}, {}, {}, "NONE.TXT", "SUB\\", false, "File Access", {}},
    {"move to a directory without separator",
     Op::Move,
     {},
     {},
     {},
     "A.TXT",
     "SUB",
     false,
     "File Creation",
     {}},
    {"move across drives, create refused",
     Op::Move,
     {},
     {},
     {{pc::DosOp::Rename, 17}, {pc::DosOp::Create, 5}},
     "A.TXT",
     "B.TXT",
     false,
     "File Creation",
     {}},
    {"move across drives, disk full",
     Op::Move,
     {},
     {},
     {{pc::DosOp::Rename, 17}, {pc::DosOp::Write, 0}},
     "A.TXT",
     "B.TXT",
     false,
     "Disk Read/Write",
     {}},
    {"move across drives, close fails",
     Op::Move,
     {},
     {},
     {{pc::DosOp::Rename, 17}, {pc::DosOp::Close, 101}},
     "A.TXT",
     "SUB\\",
     false,
     "Disk Read/Write",
     {}},
    // The copy is complete and in place; the source stays.
    {"move across drives, read-only source",
     Op::Move,
     {},
     {"a.txt"},
     {{pc::DosOp::Rename, 17}},
     "A.TXT",
     "SUB\\",
     false,
     "File Access",
     {{"sub/a.txt", kA}}},
    {"move across drives, delete refused",
     Op::Move,
     {},
     {},
     {{pc::DosOp::Rename, 17}, {pc::DosOp::Delete, 5}},
     "A.TXT",
     "SUB\\",
     false,
     "File Access",
     {{"sub/a.txt", kA}}},
};

TEST_F(CopyEngineTest, FailureTableAndEveryByte) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    Files before = {{"a.txt", kA}, {"b.txt", kB}, {"sub", kDir}};
    before.insert(c.extra.begin(), c.extra.end());
    Put(before);
    for (const std::string& ro : c.read_only) Put({}, {ro});
    for (const Fault& f : c.faults) pc::DosFailNext(f.op, f.error);

    bool ok = c.op == Op::Copy ? CopyFileTo(c.source, c.dest) : MoveFileTo(c.source, c.dest);

    EXPECT_EQ(ok, c.result);
    EXPECT_EQ(CopyEngine().FileErrorType, c.category);
    EXPECT_TRUE(AllClosed());
    Files expected = before;
    for (const auto& [path, bytes] : c.changes) {
      if (bytes == kGone)
        expected.erase(path);
      else
        expected[path] = bytes;
    }
    Files got = Tree();
    EXPECT_EQ(got.size(), expected.size());
    for (const auto& [path, bytes] : expected) {
      if (!got.count(path)) {
        ADD_FAILURE() << path << " is missing";
        continue;
      }
      EXPECT_TRUE(got[path] == bytes) << path << ": " << got[path].size() << " bytes";
    }
  }
}

// A disk that fills up half-way through a copy over an existing file: the
// old file stays whole, the partial copy goes, and the next copy is clean.
TEST_F(CopyEngineTest, HalfWayFailureKeepsTheOldFile) {
  Put({{"a.txt", kA}, {"b.txt", kB}});
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 15000;  // the first block fits, the second does not
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  bool ok = CopyFileTo("A.TXT", "B.TXT");
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, old_handler);

  EXPECT_FALSE(ok);
  EXPECT_EQ(CopyEngine().FileErrorType, "Disk Read/Write");
  EXPECT_EQ(CopyEngine().BytesRead, kCopyBufferSize);
  EXPECT_EQ(CopyEngine().BytesWritten, 15000 - kCopyBufferSize);
  EXPECT_EQ(Tree(), (Files{{"a.txt", kA}, {"b.txt", kB}}));
  EXPECT_TRUE(AllClosed());

  EXPECT_TRUE(CopyFileTo("A.TXT", "B.TXT"));
  EXPECT_EQ(CopyEngine().FileErrorType, "None");
  EXPECT_EQ(Tree(), (Files{{"a.txt", kA}, {"b.txt", kA}}));
}

TEST_F(CopyEngineTest, ProgressNoticeStaysWithItsPause) {
  Put({{"a.txt", kA}, {"sub", kDir}});
  uint64_t start = host.NowMs();
  ASSERT_TRUE(CopyFileTo("A.TXT", "SUB\\"));
  EXPECT_EQ(host.NowMs() - start, kProgressPauseMs);
  EXPECT_NE(host.Screen().find("Copying A.TXT => SUB\\A.TXT"), std::string::npos);
  EXPECT_EQ(WindowDepth(), 1);

  start = host.NowMs();
  ASSERT_TRUE(MoveFileTo("A.TXT", "NEW.TXT"));
  EXPECT_EQ(host.NowMs() - start, kProgressPauseMs);
  EXPECT_NE(host.Screen().find("Moving A.TXT => NEW.TXT"), std::string::npos);
  EXPECT_EQ(WindowDepth(), 1);  // the next box closed the one before
}

TEST_F(CopyEngineTest, FailureBeforeTheTransferShowsNothing) {
  Put({{"a.txt", kA}});
  std::string blank = host.Screen();
  EXPECT_FALSE(CopyFileTo("NONE.TXT", "X.TXT"));
  EXPECT_FALSE(CopyFileTo("A.TXT", "NODIR\\"));
  EXPECT_EQ(host.Screen(), blank);
  EXPECT_EQ(host.NowMs(), 0u);
}

// The rename also counts as refused when the last directory search failed;
// the file has gone to its destination all the same and nothing is lost.
TEST_F(CopyEngineTest, MoveReadsAndResetsTheSearchStatus) {
  Put({{"a.txt", kA}, {"sub", kDir}});
  pc::g_dos().DosError = 18;
  EXPECT_FALSE(MoveFileTo("A.TXT", "SUB\\"));
  EXPECT_EQ(CopyEngine().FileErrorType, "File Access");
  EXPECT_EQ(pc::g_dos().DosError, 0);
  EXPECT_EQ(Tree(), (Files{{"sub", kDir}, {"sub/a.txt", kA}}));
}

// Permission bits: the new file is made no more open than the source and the
// file it replaces, and keeps that from its creation (seen on the new file
// that a failed write and a failed removal leave behind); a new destination
// then has the source's bits, a replaced one its own.
TEST_F(CopyEngineTest, CopiesKeepTheirPermissions) {
  struct PermCase {
    fs::perms source;
    std::optional<fs::perms> dest;  // an existing b.txt
    fs::perms temp, after;
  };
  using P = fs::perms;
  const P p600 = P::owner_read | P::owner_write;
  const P p644 = p600 | P::group_read | P::others_read;
  const P p755 = P::owner_all | P::group_read | P::group_exec | P::others_read | P::others_exec;
  const P p640 = p600 | P::group_read;
  const PermCase cases[] = {
      {p600, std::nullopt, p600, p600},    // a private file stays private
      {p755, std::nullopt, p755, p755},    // a program stays runnable
      {P::all, std::nullopt, p755, p755},  // the umask still applies
      {p644, p600, p600, p600},            // a private file replaced by a public one
      {p600, p644, p600, p644},            // the replaced file's own bits come back
      {p644, p640, p640, p640},
  };
  mode_t old_umask = umask(022);
  for (const PermCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::oct << static_cast<int>(c.source) << " over "
                                    << (c.dest ? static_cast<int>(*c.dest) : -1));
    TearDown();
    SetUp();
    Put({{"a.txt", kA}});
    fs::permissions(root / "a.txt", c.source);
    if (c.dest) {
      Put({{"b.txt", kB}});
      fs::permissions(root / "b.txt", *c.dest);
    }
    pc::DosFailNext(pc::DosOp::Write, 0);  // a full disk
    pc::DosFailNext(pc::DosOp::Delete, 5);
    EXPECT_FALSE(CopyFileTo("A.TXT", "B.TXT"));
    const fs::path temp = root / "zv000000.$$$";
    ASSERT_TRUE(fs::exists(temp));
    EXPECT_EQ(fs::status(temp).permissions(), c.temp);
    fs::remove(temp);

    ASSERT_TRUE(CopyFileTo("A.TXT", "B.TXT"));
    EXPECT_EQ(fs::status(root / "b.txt").permissions(), c.after);
    EXPECT_EQ(fs::status(root / "a.txt").permissions(), c.source);
  }
  umask(old_umask);
}

TEST_F(CopyEngineTest, MemoryCheck) {
  std::string blank = host.Screen();
  // The PC as it starts (DOS reports 512 KiB free) has room for the buffer:
  // no box, so the key typed ahead stays unread.
  host.Keys("x");
  CheckCopyMemory();
  EXPECT_EQ(host.IdleLeft(), 1u);
  EXPECT_EQ(host.Screen(), blank);
  EXPECT_EQ(GetKey(), 'x');

  pc::g_pc().max_avail = kCopyMemoryNeeded;
  CheckCopyMemory();
  EXPECT_EQ(host.Screen(), blank);

  pc::g_pc().max_avail = kCopyMemoryNeeded - 1;
  host.Keys("x");
  CheckCopyMemory();
  EXPECT_TRUE(host.ScriptDone());
  EXPECT_EQ(host.Screen(), blank);
}

}  // namespace

namespace {

// A host whose every pause lasts until a signal ends the process: a copy
// stops in its progress notice, its new file made beside the destination.
class PausedForEverHost : public pc::SimHost {
 public:
  void WaitUntil(uint64_t, bool) override {
    for (;;) pause();
  }
};

// The exit status a handler of the host's gives the process (as the terminal
// host's handler ends it after putting the terminal back).
constexpr int kHostHandlerStatus = 70;

// A fatal signal sent by another process while a copy runs leaves no new file
// behind and the old destination as it was, with the signal's default action
// or with the handler a host had installed before the copy.
TEST_F(CopyEngineTest, AFatalSignalDuringACopyRemovesTheNewFile) {
  struct SignalCase {
    int sig;
    bool host_handler;
  };
  const SignalCase cases[] = {{SIGTERM, false}, {SIGHUP, false},  {SIGINT, false},
                              {SIGQUIT, false}, {SIGUSR1, false}, {SIGALRM, false},
                              {SIGXCPU, false}, {SIGTERM, true},  {SIGINT, true}};
  const Files before{{"a.txt", "new"}, {"sub", kDir}, {"sub/a.txt", "old"}};
  for (const SignalCase& c : cases) {
    SCOPED_TRACE(testing::Message() << strsignal(c.sig) << (c.host_handler ? ", host" : ""));
    Put(before);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (c.host_handler) signal(c.sig, [](int) { _exit(kHostHandlerStatus); });
      PausedForEverHost paused;
      zvtest::StartDialogs();
      CopyFileTo("A.TXT", "SUB\\");
      _exit(1);
    }
    const fs::path temp = root / "sub/zv000000.$$$";
    for (int i = 0; i < 60'000 && !fs::exists(temp); ++i) usleep(1000);
    EXPECT_TRUE(fs::exists(temp));
    kill(child, c.sig);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (c.host_handler) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kHostHandlerStatus) << status;
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << status;
    }
    EXPECT_EQ(Tree(), before);
    fs::remove_all(root / "sub");
  }
  // A copy that ends puts the actions of before back.
  struct sigaction old {};
  ASSERT_TRUE(CopyFileTo("A.TXT", "B.TXT"));
  ASSERT_EQ(sigaction(SIGTERM, nullptr, &old), 0);
  EXPECT_EQ(old.sa_handler, SIG_DFL);
}

}  // namespace
