// Every mode of both programs against every kind of failure: the exit status,
// a message on standard error that names the file printably (the names here
// hold an ESC), and nothing on standard output for the file that failed. The
// modes on the terminal run on a pseudo-terminal whose bytes are checked too.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/output_check.h"
#include "tests/support/temp_dir.h"

#ifndef ZV_ZEVO
#define ZV_ZEVO ""
#endif
#ifndef ZV_BRISVANE
#define ZV_BRISVANE ""
#endif

namespace {

using zvtest::OutputKind;
using zvtest::StrayOutput;

// The names: each holds an ESC, which a message must show as "\e".
const std::string kMissing = "\x1b[31mmissing.ans";
const std::string kLocked = "\x1b]0;locked.ans";  // no read permission
const std::string kFifo = "\x1b[6nfifo.ans";
const std::string kDevice = "\x1b[2Jnull.ans";  // a link to /dev/null
const std::string kDir = "\x1b[1mdir.ans";
const std::string kLarge = "\x1b[7mlarge.ans";  // sparse, over the 16 MiB limit
const std::string kGood = "good.ans";

std::string Escaped(const std::string& name) {
  std::string s;
  for (char c : name) s += c == '\x1b' ? std::string("\\e") : std::string(1, c);
  return s;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Outcome {
  int status = -1;  // the exit status; 128 + N after signal N
  std::string out, err, tty;
};

struct Launch {
  std::vector<std::string> args;  // after the program
  std::string out = "stdout";     // standard output: a file of the directory, or a path
  bool terminal = false;          // a pseudo-terminal as the controlling terminal
  bool as_nobody = false;         // run as nobody (when the test runs as root)
  rlim_t file_limit = RLIM_INFINITY;
};

// Runs the program in `dir` without a shell. On a terminal, q is typed until it
// ends (the viewer waits for it); the time limit only ends a program that hangs.
Outcome RunProgram(const std::string& dir, const std::string& program, const Launch& l) {
  int master = -1;
  std::string slave;
  if (l.terminal) {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return {};
    slave = ptsname(master);
    winsize ws{};
    ws.ws_col = 80, ws.ws_row = 25;
    ioctl(master, TIOCSWINSZ, &ws);
  }
  const std::string out = l.out.find('/') == std::string::npos ? dir + "/" + l.out : l.out;
  const std::string err = dir + "/stderr";
  std::vector<std::string> words = {program};
  words.insert(words.end(), l.args.begin(), l.args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return {};
  if (pid == 0) {
    setsid();
    int in = l.terminal ? open(slave.c_str(), O_RDWR) : open("/dev/null", O_RDONLY);
    if (in < 0 || (l.terminal && ioctl(in, TIOCSCTTY, 0) != 0)) _exit(126);
    int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (o < 0 || e < 0 || chdir(dir.c_str()) != 0) _exit(126);
    dup2(in, 0), dup2(o, 1), dup2(e, 2);
    if (l.file_limit != RLIM_INFINITY) {
      const rlimit lim{l.file_limit, l.file_limit};
      setrlimit(RLIMIT_FSIZE, &lim);
    }
    if (l.as_nobody && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
      _exit(126);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  Outcome r;
  int status = 0;
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto next_q = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  pid_t done = 0;
  while ((done = waitpid(pid, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < give_up) {
    if (master >= 0) {
      pollfd p{master, POLLIN, 0};
      poll(&p, 1, 50);
      char buf[4096];
      for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;)
        r.tty.append(buf, static_cast<size_t>(n));
      if (std::chrono::steady_clock::now() > next_q) {
        (void)!write(master, "q", 1);
        next_q += std::chrono::milliseconds(500);
      }
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  if (done == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    ADD_FAILURE() << "did not end";
  }
  if (master >= 0) {
    char buf[4096];
    for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;)
      r.tty.append(buf, static_cast<size_t>(n));
    close(master);
  }
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (l.out.find('/') == std::string::npos) r.out = ReadAll(out);
  r.err = ReadAll(err);
  return r;
}

struct FailuresTest : ::testing::Test {
  zvtest::TempDir dir{"zvfail"};
  void SetUp() override {
    ASSERT_EQ(access(ZV_ZEVO, X_OK), 0) << ZV_ZEVO;
    ASSERT_EQ(access(ZV_BRISVANE, X_OK), 0) << ZV_BRISVANE;
    ASSERT_TRUE(dir.ok());
    namespace fs = std::filesystem;
    const std::string d = dir.path() + "/";
    // Others may enter: the unreadable row runs as nobody when this is root.
    fs::permissions(d, fs::perms::others_exec | fs::perms::group_exec, fs::perm_options::add);
    fs::copy_file(ZV_SOURCE_DIR "/samples/sunset.ans", d + kGood);
    std::ofstream(d + kLocked) << "\x1b[31mred\r\n";
    chmod((d + kLocked).c_str(), 0);
    ASSERT_EQ(mkfifo((d + kFifo).c_str(), 0644), 0);
    fs::create_symlink("/dev/null", d + kDevice);
    fs::create_directory(d + kDir);
    std::ofstream(d + kLarge) << "x";
    fs::resize_file(d + kLarge, (16u << 20) + 1);
  }
};

TEST_F(FailuresTest, EveryModeAgainstEveryKindOfFailure) {
  const std::string zevo = ZV_ZEVO, card = ZV_BRISVANE;
  const bool root = geteuid() == 0;
  struct Case {
    std::string program;
    Launch launch;
    int status;
    std::string err;  // a line standard error must hold; "" for none
  };
  auto no_file = [](const std::string& name) { return Escaped(name) + ": "; };
  std::vector<Case> cases;
  // The modes that read a file and say so on standard error.
  for (const char* mode : {"--print", "--info", "--png=out.png"}) {
    const std::string m = mode, p = "zevo: ";
    cases.push_back({zevo, {{m, kMissing}}, 1, p + no_file(kMissing) + "No such file"});
    cases.push_back({zevo,
                     {{m, kLocked}, "stdout", false, root},
                     1,
                     p + no_file(kLocked) + "Permission denied"});
    cases.push_back({zevo, {{m, kFifo}}, 1, p + no_file(kFifo)});
    cases.push_back({zevo, {{m, kDevice}}, 1, p + no_file(kDevice)});
    cases.push_back({zevo, {{m, kDir}}, 1, p + no_file(kDir)});
    // --info reads only the record at the end: a file of any size.
    if (m != "--info") cases.push_back({zevo, {{m, kLarge}}, 1, p + no_file(kLarge)});
    cases.push_back({zevo, {{m, "--\x1b[5m"}}, 2, "zevo: --\\e[5m: unknown option, see --help"});
  }
  // Standard output that takes nothing: "zevo: standard output: <reason>",
  // status 1.
  cases.push_back(
      {zevo, {{"--print", kGood}, "/dev/full"}, 1, "zevo: standard output: No space left"});
  cases.push_back(
      {zevo, {{"--info", kGood}, "/dev/full"}, 1, "zevo: standard output: No space left"});
  // A PNG that cannot be written whole (SIGXFSZ ignored, the name printable).
  cases.push_back({zevo,
                   {{"--png=\x1b[4mout.png", kGood}, "stdout", false, false, 1024},
                   1,
                   Escaped("\x1b[4mout.png")});
  // The viewer names failed files in its status line and ends on q.
  cases.push_back({zevo, {{"--view", kMissing}, "stdout", true}, 0, ""});
  cases.push_back({zevo, {{"--view", kFifo, kDir}, "stdout", true}, 0, ""});
  cases.push_back({zevo, {{"--view", "--\x1b[5m"}}, 2, "zevo: --\\e[5m: unknown option"});
  // The show with a FILE of the current directory: "Invalid Command,
  // Filename or Directory!" on its screen, status 2.
  cases.push_back({zevo, {{kMissing}, "stdout", true}, 2, ""});
  cases.push_back({zevo, {{kFifo}, "stdout", true}, 2, ""});
  cases.push_back({zevo, {{kDevice}, "stdout", true}, 2, ""});
  cases.push_back({zevo, {{kLocked}, "stdout", true, root}, 2, ""});
  // A card from a picture that cannot be read, or into a file that cannot be
  // written (the 16 MiB limit and SIGXFSZ ignored).
  const std::string c = "brisvane: ";
  cases.push_back({card, {{"--make-card", kMissing, "card"}}, 1, c + no_file(kMissing)});
  cases.push_back(
      {card, {{"--make-card", kLocked, "card"}, "stdout", false, root}, 1, c + no_file(kLocked)});
  cases.push_back({card, {{"--make-card", kFifo, "card"}}, 1, c + no_file(kFifo)});
  cases.push_back({card, {{"--make-card", kDevice, "card"}}, 1, c + no_file(kDevice)});
  cases.push_back({card, {{"--make-card", kDir, "card"}}, 1, c + no_file(kDir)});
  cases.push_back({card, {{"--make-card", kLarge, "card"}}, 1, c + no_file(kLarge)});
  cases.push_back({card,
                   {{"--make-card", kGood, "\x1b[9mcard"}, "stdout", false, false, 65536},
                   1,
                   c + Escaped("\x1b[9mcard")});
  cases.push_back({card, {{"--make-card", kGood, "/dev/full"}}, 1, c + "/dev/full"});
  cases.push_back({card,
                   {{"--make-card", kGood, "card", "--\x1b[5m"}},
                   2,
                   "brisvane: --\\e[5m: unknown option"});

  for (const Case& k : cases) {
    std::string what = k.program.substr(k.program.rfind('/') + 1);
    for (const std::string& a : k.launch.args) what += " " + Escaped(a);
    SCOPED_TRACE(what + (k.launch.out[0] == '/' ? " >" + k.launch.out : ""));
    const Outcome r = RunProgram(dir.path(), k.program, k.launch);
    EXPECT_EQ(r.status, k.status) << r.err;
    if (!k.err.empty()) {
      EXPECT_NE(r.err.find(k.err), std::string::npos) << r.err;
    }
    EXPECT_EQ(StrayOutput(r.err, OutputKind::Text), "") << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(StrayOutput(r.tty, OutputKind::Terminal), "");
    // Nothing is left behind by a failed write.
    for (const char* made : {"out.png", "\x1b[4mout.png", "card", "\x1b[9mcard"}) {
      const std::string path = dir.path() + "/" + made;
      EXPECT_FALSE(std::filesystem::exists(path)) << Escaped(made);
      std::filesystem::remove(path);
    }
  }
}

}  // namespace
