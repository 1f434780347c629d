#include "viewer/command_line.h"

#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <string_view>

#include "pc/cp437.h"
#include "pc/dos.h"
#include "pc/pc.h"
#include "pc/terminal/terminal_host.h"
#include "render/ansi.h"
#include "render/console.h"
#include "slideshow/playfile.h"
#include "slideshow/zevo.h"
#include "viewer/files.h"
#include "viewer/offscreen.h"
#include "viewer/text_out.h"
#include "viewer/viewer.h"

namespace viewer {

namespace {

// Bits a byte takes on a serial line: start, eight data, stop.
constexpr uint32_t kBitsPerByte = 10;
constexpr uint32_t kMaxDelayMs = 1000;
constexpr int kUsageExit = 2;

// The options of the show's hooks.
struct ShowOptions {
  Options options;
};
Options& g_options() {
  return pc::Record<ShowOptions>().options;
}

bool ParseNumber(std::string_view text, uint32_t& value) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

std::string ToUtf8(std::string_view cp437_text) {
  std::string out;
  for (char c : cp437_text) {
    const auto b = static_cast<uint8_t>(c);
    if (b == '\n')
      out += '\n';
    else
      pc::AppendUtf8(out, pc::kCp437Glyph[b]);
  }
  return out;
}

// A line for standard error about one file.
void Note(std::string& errors, const std::string& path, const std::string& message) {
  errors += "zevo: " + path + ": " + message + "\n";
}

// The show with --sauce: a file's record and what follows its ^Z are not
// drawn, and its iCE flag chooses the blink switch for it.
uint32_t SauceDrawLength(uint16_t handle) {
  uint32_t size = 0;
  if (pc::DosFileSize(handle, &size) != 0 || size > kMaxScreenFileBytes) return UINT32_MAX;
  std::vector<uint8_t> bytes(size);
  uint32_t done = 0;
  while (done < size) {
    uint16_t got = 0;
    const auto want = static_cast<uint16_t>(std::min<uint32_t>(size - done, 0xFFFF));
    if (pc::DosRead(handle, bytes.data() + done, want, &got) != 0 || got == 0) break;
    done += got;
  }
  pc::DosSeek(handle, 0);
  bytes.resize(done);
  const SauceInfo sauce = ReadSauce(bytes);
  ApplyBlinkChoice(g_options().blink_lock, sauce);
  return static_cast<uint32_t>(DrawLength(bytes, sauce));
}

void LockBlinkAtPowerOn() {
  pc::LockBlink(g_options().blink_lock);
}

int ViewProgram(int /*argc*/, char** /*argv*/) {
  pc::ResetPc();
  InitConsole();
  DetectScreen();
  AnsiReset();
  RunViewer();
  return 0;
}

// argv for the hosts: argument 0 and the rest, with a terminating null.
struct Argv {
  std::vector<std::string> strings;
  std::vector<char*> ptrs;
  Argv(const char* arg0, const std::vector<std::string>& rest) : strings{arg0} {
    strings.insert(strings.end(), rest.begin(), rest.end());
    for (std::string& s : strings) ptrs.push_back(s.data());
    ptrs.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(strings.size()); }
};

void WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace

void InstallShowHooks(const Options& options) {
  g_options() = options;
  PowerOnHook() = options.blink_lock >= 0 ? LockBlinkAtPowerOn : nullptr;
  DrawLengthHook() = options.sauce ? SauceDrawLength : nullptr;
}

int RunOnTerminal(int argc, char** argv, const pc::terminal::TerminalOptions& options,
                  int (*program_main)(int argc, char** argv)) {
  return pc::terminal::RunWithTerminalHost(argc, argv, options, program_main);
}

uint32_t BaudDelayUs(uint32_t baud) {
  return baud == 0 ? 0
                   : static_cast<uint32_t>((uint64_t{kBitsPerByte} * 1000000 + baud / 2) / baud);
}

bool ParseOptions(const std::vector<std::string>& args, Options& o, std::string& error) {
  o = {};
  bool done = false;
  auto set_mode = [&](Mode m, std::string_view name) {
    if (o.mode != Mode::Show && o.mode != m) {
      error = "only one of --view, --print and --info may be given (" + std::string(name) + ")";
      return false;
    }
    o.mode = m;
    return true;
  };
  bool timed = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    if (done || !a.starts_with("--")) {
      o.rest.push_back(args[i]);
      continue;
    }
    if (a == "--") {
      done = true;
      o.rest.push_back(args[i]);
      continue;
    }
    uint32_t n = 0;
    if (a == "--view") {
      if (!set_mode(Mode::View, a)) return false;
    } else if (a == "--print") {
      if (!set_mode(Mode::Print, a)) return false;
    } else if (a == "--info") {
      if (!set_mode(Mode::Info, a)) return false;
    } else if (a == "--sauce") {
      o.sauce = true;
    } else if (a == "--ice" || a == "--blink") {
      const int8_t lock = a == "--blink" ? 1 : 0;
      if (o.blink_lock >= 0 && o.blink_lock != lock) {
        error = "--ice and --blink exclude each other";
        return false;
      }
      o.blink_lock = lock;
    } else if (a.starts_with("--delay=")) {
      if (!ParseNumber(a.substr(8), n) || n > kMaxDelayMs) {
        error = "--delay wants milliseconds from 0 to " + std::to_string(kMaxDelayMs);
        return false;
      }
      o.delay_us = n * 1000;
      timed = true;
    } else if (a.starts_with("--baud=")) {
      if (!ParseNumber(a.substr(7), n) || n < 10 || n > 10000000) {
        error = "--baud wants a line speed in bits a second, such as 2400, 9600 or 14400";
        return false;
      }
      o.delay_us = BaudDelayUs(n);
      timed = true;
    } else if (a == "--color=none" ||
               (a == "--color" && i + 1 < args.size() && args[i + 1] == "none")) {
      if (a == "--color") ++i;
      o.color_none = true;
    } else {
      o.rest.push_back(args[i]);  // the show's or the terminal host's
      continue;
    }
    o.any = true;
  }
  if (timed && o.mode != Mode::View) {
    error = "--delay and --baud go with --view";
    return false;
  }
  if (o.color_none && o.mode != Mode::Print) {
    error = "--color=none goes with --print";
    return false;
  }
  if (o.mode != Mode::Show) {
    // "--" only ends the options here.
    std::erase(o.rest, std::string("--"));
    bool paths = false;
    for (const std::string& r : o.rest) paths |= !r.starts_with("--color");
    if (!paths) {
      error = o.mode == Mode::View ? "--view needs a file or directory" : "no file given";
      return false;
    }
  }
  return true;
}

int RunInfo(const std::vector<std::string>& files, std::string& out, std::string& errors) {
  int code = 0;
  for (const std::string& path : files) {
    SauceInfo sauce;
    std::string error;
    if (!ReadSauceFile(path, sauce, error)) {
      Note(errors, path, error);
      code = 1;
      continue;
    }
    out += path + ":\n" + ToUtf8(DescribeSauce(sauce));
  }
  return code;
}

int RunPrint(const std::vector<std::string>& files, std::optional<pc::terminal::ColorDepth> depth,
             int8_t blink_lock, std::string& out, std::string& errors) {
  int code = 0;
  for (const std::string& path : files) {
    ScreenFile file;
    std::string error;
    if (!LoadScreenFile(path, file, error)) {
      Note(errors, path, error);
      code = 1;
      continue;
    }
    for (const std::string& problem : file.sauce.problems) Note(errors, path, problem);
    OffscreenOptions options;
    options.blink_lock = blink_lock;
    out += PictureText(DrawOffscreen(file.bytes, file.sauce, options), depth);
  }
  return code;
}

int ZevoCommandLine(int argc, char** argv) {
  const char* arg0 = argc > 0 ? argv[0] : "zevo";
  std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
  pc::terminal::TerminalOptions host_options;
  host_options.screen = pc::terminal::ScreenChoice::Alternate;
  std::string error;
  // --help and --version first: the show answers them.
  if (args.empty() || args[0] == "--help" || args[0] == "--version" ||
      !ParseOptions(args, g_options(), error) || !g_options().any) {
    if (!error.empty()) {
      WriteAll(2, std::string(arg0) + ": " + error + "\n");
      return kUsageExit;
    }
    return RunHost()(argc, argv, host_options, ZevoMain);
  }
  Argv rest(arg0, g_options().rest);
  int rest_argc = rest.argc();
  if (!pc::terminal::ParseTerminalArgs(rest_argc, rest.ptrs.data(), host_options, &error)) {
    WriteAll(2, std::string(arg0) + ": " + error + "\n");
    return kUsageExit;
  }
  const std::vector<std::string> paths(rest.ptrs.begin() + 1, rest.ptrs.begin() + rest_argc);
  if (g_options().mode != Mode::Show && paths.empty()) {  // "--color 256" took the last one
    WriteAll(2, std::string(arg0) + ": no file given\n");
    return kUsageExit;
  }

  std::string out, errors;
  int code = 0;
  switch (g_options().mode) {
    case Mode::Info:
      code = RunInfo(paths, out, errors);
      break;
    case Mode::Print: {
      std::optional<pc::terminal::ColorDepth> depth;
      if (!g_options().color_none)
        depth = host_options.color.value_or(pc::terminal::DetectCapsFromEnv().color);
      code = RunPrint(paths, depth, g_options().blink_lock, out, errors);
      break;
    }
    case Mode::View: {
      std::vector<std::string> list_errors;
      g_view().files = ExpandPaths(paths, list_errors);
      for (const std::string& e : list_errors) errors += "zevo: " + e + "\n";
      if (g_view().files.empty()) {
        errors += "zevo: no screen files to show\n";
        code = 1;
        break;
      }
      g_view().delay_us = g_options().delay_us;
      g_view().blink_lock = g_options().blink_lock;
      WriteAll(2, errors);
      // The host's options are taken already; the viewer has its list.
      Argv host_argv(arg0, {});
      return RunHost()(host_argv.argc(), host_argv.ptrs.data(), host_options, ViewProgram);
    }
    case Mode::Show:
      InstallShowHooks(g_options());
      return RunHost()(rest_argc, rest.ptrs.data(), host_options, ZevoMain);
  }
  WriteAll(1, out);
  WriteAll(2, errors);
  return code;
}

}  // namespace viewer
