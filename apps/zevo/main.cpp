// zevo: the slide show on the terminal host, on the alternate screen, or with
// --window in a window of its own; the command line may instead ask for the
// viewer, printing, SAUCE information or a PNG picture (--png). The whole
// command line is read here, once, before any host starts.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "archive/pack_volume.h"
#include "pc/dos.h"
#include "pc/pixels/png_file.h"
#include "pc/runtime.h"
#include "pc/terminal/terminal_host.h"
#include "pc/window/window_host.h"
#include "slideshow/zevo.h"
#include "viewer/batch_png.h"
#include "viewer/command_line.h"
#include "viewer/files.h"
#include "viewer/png_out.h"
#include "viewer/viewer.h"

using namespace slideshow;

namespace apps {
namespace {

// The viewer over "-" with a pipe on standard input: the picture is read
// whole first, then the keys come from the terminal, as a pager takes them.
void TakeStandardInputBeforeKeys(const std::vector<std::string>& files) {
  if (std::find(files.begin(), files.end(), viewer::kStandardInput) == files.end() || ::isatty(0))
    return;
  std::vector<uint8_t> bytes;
  std::string error;
  viewer::ReadStandardInput(bytes, error);  // kept for the viewer, which says any error
  const int tty = ::open("/dev/tty", O_RDONLY | O_CLOEXEC);
  if (tty < 0) return;
  ::dup2(tty, 0);
  ::close(tty);
}

constexpr int kUsageExit = 2;
constexpr std::string_view kName = "zevo";

void WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// A line for standard error (a message of the program, its name first).
void Say(const std::string& message) {
  WriteAll(2, std::string(kName) + ": " + message + "\n");
}

// argv for the hosts: the program's name, "--" (the options are read: what
// follows is the program's, whatever it looks like) and the rest, with a
// terminating null.
struct Argv {
  std::vector<std::string> strings;
  std::vector<char*> ptrs;
  explicit Argv(const std::vector<std::string>& rest) : strings{std::string(kName), "--"} {
    strings.insert(strings.end(), rest.begin(), rest.end());
    for (std::string& s : strings) ptrs.push_back(s.data());
    ptrs.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(strings.size()); }
};

// Runs a program (the show or the viewer) on the host the options chose.
int RunOnHost(const viewer::ZevoArgs& z, const std::vector<std::string>& rest,
              int (*program_main)(int argc, char** argv)) {
  Argv argv(rest);
  if (z.pixels.window) {
    pc::window::WindowOptions options{
        .title = "zevo", .nine_dots = z.pixels.nine_dots, .aspect = z.pixels.aspect};
    return pc::window::RunWithWindowHost(argv.argc(), argv.ptrs.data(), z.pixels.font, options,
                                         program_main);
  }
  pc::terminal::TerminalOptions options = z.host;
  options.screen = pc::terminal::ScreenChoice::Alternate;
  options.font = z.pixels.font;
  options.nine_dots = z.pixels.nine_dots;
  options.aspect = z.pixels.aspect;
  if (z.pixels.scale_given) options.scale = z.pixels.scale;
  options.png = pc::pixels::EncodePng;  // zevo writes PNG files anyway
  return pc::terminal::RunWithTerminalHost(argv.argc(), argv.ptrs.data(), options, program_main);
}

}  // namespace

int Main(int argc, char** argv) {
  const std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
  viewer::ZevoArgs z;
  std::string error;
  if (!viewer::ParseZevoArgs(args, z, error)) {
    Say(error);
    return kUsageExit;
  }
  if (z.help || z.version) {
    WriteAll(1, z.version ? VersionText() : HelpText());
    return 0;
  }

  std::string errors;
  viewer::StdoutState stdout_state;
  const viewer::TextSink out = [&stdout_state](std::string_view text) {
    return viewer::WriteStdout(stdout_state, text);
  };
  int code = 0;
  switch (viewer::RunOf(z)) {
    case viewer::kRunPng:
      code =
          viewer::RunPng(z.rest.front(), z.pixels, z.options.blink_lock, errors, z.options.width);
      break;
    case viewer::kRunPngBatch:
      code = viewer::RunBatchPng(z.rest, viewer::BatchDir(z), z.pixels, z.options.blink_lock,
                                 z.batch, ::isatty(2) ? 2 : -1, errors);
      break;
    case viewer::kRunMusic:
      code = viewer::RunMusic(z.rest.front(), z.exports.music, z.options.delay_us,
                              z.options.blink_lock, errors);
      break;
    case viewer::kRunAnimation:
      code = viewer::RunAnimation(z.rest.front(), z.exports, z.pixels, z.options.delay_us,
                                  z.options.blink_lock, errors);
      break;
    case viewer::kRunThumbnail:
      code = viewer::RunThumbnail(z.rest[0], z.rest[1], z.exports.thumbnail, z.pixels,
                                  z.options.blink_lock, errors);
      break;
    case viewer::kRunInfo:
      code = viewer::RunInfo(z.rest, out, errors);
      break;
    case viewer::kRunPrint: {
      std::optional<pc::terminal::ColorDepth> depth;
      if (!z.options.color_none)
        depth = z.host.color.value_or(pc::terminal::DetectCapsFromEnv().color);
      code = viewer::RunPrint(z.rest, depth, z.options.blink_lock, out, errors, z.options.width);
      break;
    }
    case viewer::kRunView:
    case viewer::kRunViewPixels:
    case viewer::kRunViewWindow: {
      std::vector<std::string> list_errors;
      viewer::g_view().files = viewer::ExpandPaths(z.rest, list_errors);
      for (const std::string& e : list_errors) errors += std::string(kName) + ": " + e + "\n";
      if (viewer::g_view().files.empty()) {
        errors += std::string(kName) + ": no screen files to show\n";
        code = 1;
        break;
      }
      viewer::g_view().delay_us = z.options.delay_us;
      viewer::g_view().blink_lock = z.options.blink_lock;
      viewer::g_view().width = z.options.width;
      TakeStandardInputBeforeKeys(viewer::g_view().files);
      // One picture in the window: its SAUCE record's letter spacing, aspect
      // and font where the command line chose none.
      viewer::ZevoArgs hinted = z;
      if (const auto& files = viewer::g_view().files; files.size() == 1 && z.pixels.window) {
        formats::SauceInfo sauce;
        std::string why;
        std::vector<std::string> notes;
        if (viewer::ReadSauceFile(files[0], sauce, why))
          hinted.pixels = viewer::HintedPixels(sauce, z.pixels, notes);
        for (const std::string& n : notes)
          errors += std::string(kName) + ": " + pc::Printable(files[0]) + ": " + n + "\n";
      }
      WriteAll(2, errors);
      // The viewer has its list: the host gets no arguments.
      return RunOnHost(hinted, {}, viewer::ViewProgram);
    }
    default:
      viewer::InstallShowHooks(z.options);
      // Packs are read-only directories of the show.
      pc::g_dos().opener = archive::kPackOpener;
      return RunOnHost(z, z.rest, ZevoMain);
  }
  code = viewer::FinishStdout(stdout_state, code, errors);
  WriteAll(2, errors);
  return code;
}

}  // namespace apps

int main(int argc, char** argv) {
  return apps::Main(argc, argv);
}
