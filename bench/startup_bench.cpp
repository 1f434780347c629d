// Start-up against cat: how long after it is started a card, zevo, and cat of
// the same screen file into the same terminal take to put their final picture
// on the screen.
//
//   startup_bench [RUNS] [FILE...]
//
// Each program runs on a new 80 x 25 pseudo-terminal as its controlling
// terminal. Everything it writes is recorded with the time it was read; when
// the output has been quiet for 100 ms (cat: when it has ended) the program
// is stopped and the recording is replayed into libvterm: the picture's time
// is that of the first read after which the screen equals the final screen.
// The programs run in turn, RUNS times (default 15), and the medians are
// printed with the differences and ratios against cat.
//
// The card is this build's player with the file appended; zevo is given the
// file under a name without a dot, which it draws with its command bar and
// then waits for a key. Files without ANSI music or BEL suit it: music and
// beeps take their time. ZV_PLAYER and ZV_ZEVO in the environment name other
// builds of the two programs to measure.
//
// Before the timed runs each file is run once by all three: cat must hand
// the terminal the whole file, and the card's and zevo's final screens must
// be drawn alike above their own bottom lines (Agreement at least kSameJob),
// or the benchmark stops without figures (a program that showed less would
// win). cat's picture is not compared: a terminal is not the PC's screen
// (the wrap at the last column, code page 437).
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kQuietMs = 100;    // output this long quiet: the program waits
constexpr int kLimitMs = 10000;  // a run never takes longer
constexpr int kRows = 25, kCols = 80;

struct Chunk {
  double ms;  // since the program was started
  std::string bytes;
};

// Runs argv in dir on a new pseudo-terminal; what it wrote, with times.
std::vector<Chunk> Record(const std::vector<std::string>& argv, const std::string& dir) {
  int master = -1;
  winsize ws{};
  ws.ws_row = kRows;
  ws.ws_col = kCols;
  std::vector<Chunk> out;
  const Clock::time_point t0 = Clock::now();
  pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) return out;
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    setenv("TERM", "xterm-256color", 1);
    setenv("COLORTERM", "truecolor", 1);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  auto since = [&] { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); };
  char buf[65536];
  for (;;) {
    pollfd fd = {master, POLLIN, 0};
    int timeout = out.empty() ? kLimitMs : kQuietMs;
    int r = poll(&fd, 1, timeout);
    if (r <= 0) break;  // quiet: the picture stands
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;  // the program ended and its terminal closed
    out.push_back({since(), std::string(buf, static_cast<size_t>(n))});
    if (since() > kLimitMs) break;
  }
  kill(-pid, SIGTERM);
  kill(pid, SIGTERM);
  // Drain what the program writes as it ends, so that it never blocks.
  for (;;) {
    pollfd fd = {master, POLLIN, 0};
    if (poll(&fd, 1, 200) <= 0 || read(master, buf, sizeof buf) <= 0) break;
  }
  close(master);
  waitpid(pid, nullptr, 0);
  return out;
}

// The screen as one string: every cell's characters, colours and attributes.
std::string Snapshot(VTermScreen* screen) {
  std::string s;
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen, VTermPos{r, c}, &cell);
      s.append(reinterpret_cast<const char*>(cell.chars), sizeof cell.chars);
      s.append(reinterpret_cast<const char*>(&cell.fg), sizeof cell.fg);
      s.append(reinterpret_cast<const char*>(&cell.bg), sizeof cell.bg);
      s += static_cast<char>(cell.attrs.bold | cell.attrs.reverse << 1 | cell.attrs.blink << 2);
    }
  return s;
}

// When the final screen first stood, in ms since the start; -1 without output.
double PictureMs(const std::vector<Chunk>& chunks) {
  if (chunks.empty()) return -1;
  VTerm* vt = vterm_new(kRows, kCols);
  vterm_set_utf8(vt, 1);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_enable_altscreen(screen, 1);
  vterm_screen_reset(screen, 1);
  std::vector<std::string> shots;
  for (const Chunk& c : chunks) {
    vterm_input_write(vt, c.bytes.data(), c.bytes.size());
    shots.push_back(Snapshot(screen));
  }
  vterm_free(vt);
  size_t first = shots.size() - 1;
  while (first > 0 && shots[first - 1] == shots.back()) --first;
  return chunks[first].ms;
}

// The final screen's glyphs, one a cell.
std::vector<uint32_t> FinalGlyphs(const std::vector<Chunk>& chunks) {
  VTerm* vt = vterm_new(kRows, kCols);
  vterm_set_utf8(vt, 1);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_enable_altscreen(screen, 1);
  vterm_screen_reset(screen, 1);
  for (const Chunk& c : chunks) vterm_input_write(vt, c.bytes.data(), c.bytes.size());
  std::vector<uint32_t> glyphs;
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen, VTermPos{r, c}, &cell);
      glyphs.push_back(cell.chars[0] ? cell.chars[0] : ' ');
    }
  vterm_free(vt);
  return glyphs;
}

// Above the last row (where the programs show their own line): of the cells
// non-blank on either screen, the share that shows the same glyph on both.
double Agreement(const std::vector<uint32_t>& one, const std::vector<uint32_t>& other) {
  size_t either = 0, both = 0;
  for (size_t i = 0; i < static_cast<size_t>((kRows - 1) * kCols); ++i) {
    const bool a = i < one.size() && one[i] != ' ', b = i < other.size() && other[i] != ' ';
    either += a || b;
    both += a && b && one[i] == other[i];
  }
  return either == 0 ? 1 : static_cast<double>(both) / static_cast<double>(either);
}

constexpr double kSameJob = 0.95;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 15;
  if (runs < 1) runs = 15;
  std::vector<std::string> files;
  for (int i = 2; i < argc; ++i) files.push_back(argv[i]);
  if (files.empty()) {
    files.push_back(ZV_SOURCE_DIR "/samples/rocket.ans");
    const fs::path corpus = ZV_SOURCE_DIR "/tests/data/corpus/ansi";
    for (const char* name : {"ansilove__cl_-al05.ans", "icy__Members01.ans", "icy__k1-bombq.ans"})
      if (fs::exists(corpus / name)) files.push_back((corpus / name).string());
  }
  const char* player_path = std::getenv("ZV_PLAYER");
  const char* zevo_env = std::getenv("ZV_ZEVO");
  const std::string zevo = zevo_env ? zevo_env : ZV_ZEVO;
  char tmpl[] = "/tmp/zvstartupXXXXXX";
  if (mkdtemp(tmpl) == nullptr) return 1;
  const std::string dir = tmpl;
  const std::string player = ReadAll(player_path ? player_path : ZV_BRISVANE);
  const std::string cat = "/bin/cat";

  std::printf(
      "peer: %s PICTURE on an 80 x 25 pty (TERM=xterm-256color, COLORTERM=truecolor); the card: "
      "%s with the file appended; zevo: %s PICTURE\n",
      cat.c_str(), player_path ? player_path : ZV_BRISVANE, zevo.c_str());
  for (const std::string& file : files) {
    const std::string picture = ReadAll(file);
    std::ofstream(dir + "/PICTURE", std::ios::binary) << picture;
    std::ofstream(dir + "/card", std::ios::binary) << player << picture;
    fs::permissions(dir + "/card", fs::perms::owner_all);
    // cat: the whole file reached the terminal (the pty adds a CR to each LF).
    size_t sent = 0;
    for (const Chunk& c : Record({cat, "PICTURE"}, dir)) sent += c.bytes.size();
    const size_t lfs = static_cast<size_t>(std::count(picture.begin(), picture.end(), '\n'));
    const double alike = Agreement(FinalGlyphs(Record({dir + "/card"}, dir)),
                                   FinalGlyphs(Record({zevo, "PICTURE"}, dir)));
    std::printf(
        "same job, %s: cat wrote %zu of %zu bytes; the card's and zevo's screens alike "
        "in %.1f%% of their drawn cells (at least %.0f%%)\n",
        fs::path(file).filename().c_str(), sent, picture.size() + lfs, 100 * alike, 100 * kSameJob);
    if (sent != picture.size() + lfs || alike < kSameJob) {
      std::printf("a program does another job: no figures\n");
      fs::remove_all(dir);
      return 1;
    }
  }
  std::printf("medians of %d runs; ms from start to the final picture on an 80 x 25 pty\n", runs);
  std::printf("%-28s %7s %8s %8s %8s %9s %9s %8s %8s\n", "file", "bytes", "cat", "card", "zevo",
              "card-cat", "zevo-cat", "card/cat", "zevo/cat");
  for (const std::string& file : files) {
    const std::string picture = ReadAll(file);
    {
      std::ofstream(dir + "/PICTURE", std::ios::binary) << picture;
      std::ofstream(dir + "/card", std::ios::binary) << player << picture;
      fs::permissions(dir + "/card", fs::perms::owner_all);
    }
    std::vector<double> t_cat, t_card, t_zevo;
    for (int i = 0; i < runs; ++i) {
      t_cat.push_back(PictureMs(Record({cat, "PICTURE"}, dir)));
      t_card.push_back(PictureMs(Record({dir + "/card"}, dir)));
      t_zevo.push_back(PictureMs(Record({zevo, "PICTURE"}, dir)));
    }
    double c = Median(t_cat), k = Median(t_card), z = Median(t_zevo);
    std::printf("%-28.28s %7zu %8.2f %8.2f %8.2f %+9.2f %+9.2f %8.2f %8.2f\n",
                fs::path(file).filename().c_str(), picture.size(), c, k, z, k - c, z - c, k / c,
                z / c);
  }
  fs::remove_all(dir);
  return 0;
}
