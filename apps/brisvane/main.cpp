// brisvane: the card player on the terminal, or with --window in a window of
// its own. A card is this executable with a screen file appended:
// brisvane --make-card picture.avt card
// The whole command line is read here, once, before any host starts.
#include <unistd.h>

#include <string>
#include <vector>

#include "card/card.h"
#include "card/command_line.h"
#include "card/make_card.h"
#include "pc/terminal/terminal_host.h"
#include "pc/window/window_host.h"

using namespace card;

namespace apps {
namespace {

constexpr int kUsageExit = 2;
constexpr std::string_view kName = "brisvane";

void WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

int ProgramMain(int argc, char** argv) {
  return BrisvaneMain(argc, argv, kOwnExecutable);
}

}  // namespace

int Main(int argc, char** argv) {
  const std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
  BrisvaneArgs b;
  std::string error;
  if (!ParseBrisvaneArgs(args, b, error)) {
    WriteAll(2, std::string(kName) + ": " + error + "\n");
    return kUsageExit;
  }
  if (b.help || b.version) {
    // The usage names the card as it was started.
    WriteAll(1, b.version ? CardVersionText() : CardHelpText(argc > 0 ? argv[0] : ""));
    return 0;
  }
  if (b.make_card) {
    std::vector<char*> files;
    for (std::string& f : b.rest) files.push_back(f.data());
    return MakeCardCommand(kOwnExecutable, static_cast<int>(files.size()), files.data());
  }

  // The player's own argument (s or slow) after "--": whatever it looks like,
  // the options are read.
  std::vector<std::string> strings{std::string(kName), "--"};
  strings.insert(strings.end(), b.rest.begin(), b.rest.end());
  std::vector<char*> host_argv;
  for (std::string& s : strings) host_argv.push_back(s.data());
  host_argv.push_back(nullptr);
  const int host_argc = static_cast<int>(strings.size());
  if (b.pixels.window) {
    pc::window::WindowOptions options{.title = "brisvane",
                                      .nine_dots = b.pixels.nine_dots,
                                      .aspect = b.pixels.aspect,
                                      .mouse = false};
    return pc::window::RunWithWindowHost(host_argc, host_argv.data(), b.pixels.font, options,
                                         ProgramMain);
  }
  pc::terminal::TerminalOptions options = b.host;
  // The picture stays on the terminal after the card ends.
  options.screen = pc::terminal::ScreenChoice::Normal;
  options.mouse = false;  // the card takes no mouse input
  options.font = b.pixels.font;
  options.nine_dots = b.pixels.nine_dots;
  options.aspect = b.pixels.aspect;
  if (b.pixels.scale_given) options.scale = b.pixels.scale;
  return pc::terminal::RunWithTerminalHost(host_argc, host_argv.data(), options, ProgramMain);
}

}  // namespace apps

int main(int argc, char** argv) {
  return apps::Main(argc, argv);
}
