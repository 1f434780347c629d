/*
 * Reads zevo's command line into ZevoArgs through one table of option rows, each with an optional
 * check, a setter writing into the ZevoArgs, and the run bits it acts in. ParseZevoArgs parses
 * with the table, then CheckTogether applies the rules across options, RunOf picks the run, and
 * pc::IdleOptions refuses an option that does nothing in that run. The same file runs --info and
 * --print, handing each file's text to a sink as it is made, and writes standard output with every
 * write checked. The show's hooks take no options argument; they read what InstallShowHooks stored
 * under pc::Record<ShowOptions>, so it must run before the hooks are called.
 */
#include "viewer/command_line.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "pc/cp437.h"
#include "pc/dos.h"
#include "pc/pc.h"
#include "pc/runtime.h"
#include "pc/terminal/terminal_host.h"
#include "render/ansi.h"
#include "render/console.h"
#include "slideshow/playfile.h"
#include "slideshow/zevo.h"
#include "viewer/files.h"
#include "viewer/format_picture.h"
#include "viewer/offscreen.h"
#include "viewer/png_out.h"
#include "viewer/text_out.h"
#include "viewer/viewer.h"

using namespace render;
using namespace slideshow;

namespace viewer {

namespace {

// Bits a byte takes on a serial line: start, eight data, stop.
constexpr uint32_t kBitsPerByte = 10;
// The largest --delay in milliseconds; 1000 ms gives 1000000 µs.
constexpr uint32_t kMaxDelayMs = 1000;
constexpr uint32_t kMinBaud = 10, kMaxBaud = 10000000;

// The runs an option does something in.
constexpr uint32_t kRunWindow = kRunShowWindow | kRunViewWindow;
// Every bit set, so --help, -h and --version are never idle in any run.
constexpr uint32_t kRunAny = ~0u;

// The options of the show's hooks.
struct ShowOptions {
  Options options;
};
// The hooks have no parameter for options, so they read this stored copy.
Options& g_options() {
  return pc::Record<ShowOptions>().options;
}

bool ParseNumber(std::string_view text, uint32_t& value) {
  // The whole text must be a number: "12x", "", "+5", " 5" and values above the uint32_t range
  // fail.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

std::string ToUtf8(std::string_view cp437_text) {
  std::string out;
  for (char c : cp437_text) {
    const auto b = static_cast<uint8_t>(c);
    // A newline stays a newline; every other byte, control bytes included, becomes its CP437
    // glyph.
    if (b == '\n')
      out += '\n';
    else
      pc::AppendUtf8(out, pc::kCp437Glyph[b]);
  }
  return out;
}

// A line for standard error about one file.
void Note(std::string& errors, const std::string& path, const std::string& message) {
  errors += "zevo: " + pc::Printable(path) + ": " + message + "\n";
}

// The show with --sauce: a file's record and what follows its ^Z are not
// drawn, and its iCE flag chooses the blink switch for it.
uint32_t SauceDrawLength(uint16_t handle) {
  uint32_t size = 0;
  // UINT32_MAX is returned when the size cannot be read or is too large for a screen file.
  if (pc::DosFileSize(handle, &size) != 0 || size > kMaxScreenFileBytes) return UINT32_MAX;
  std::vector<uint8_t> bytes(size);
  uint32_t done = 0;
  while (done < size) {
    uint16_t got = 0;
    // DosRead takes a 16-bit count, so a large file is read in pieces: 100000 bytes as 65535 and
    // then 34465.
    const auto want = static_cast<uint16_t>(std::min<uint32_t>(size - done, 0xFFFF));
    // A failed or empty read ends the loop, and the record is looked for in the bytes read so far.
    if (pc::DosRead(handle, bytes.data() + done, want, &got) != 0 || got == 0) break;
    done += got;
  }
  // The show reads the file after this, so it must start again from the first byte.
  pc::DosSeek(handle, 0);
  bytes.resize(done);
  const formats::SauceInfo sauce = formats::ReadSauce(bytes);
  // Applies the iCE flag as a side effect before the draw length is returned.
  ApplyBlinkChoice(g_options().blink_lock, sauce);
  return static_cast<uint32_t>(formats::DrawLength(bytes, sauce));
}

void LockBlinkAtPowerOn() {
  pc::LockBlink(g_options().blink_lock);
}

// What the run is called in a message about an option that does nothing in it.
std::string_view RunName(uint32_t run) {
  switch (run) {
    case kRunShow:
      return "the slide show on the terminal";
    case kRunShowWindow:
      return "the slide show in a window";
    case kRunView:
      return "--view on the terminal";
    case kRunViewWindow:
      return "--view in a window";
    case kRunShowPixels:
      return "the slide show in the terminal's pixels";
    case kRunViewPixels:
      return "--view in the terminal's pixels";
    case kRunPrint:
      return "--print";
    case kRunInfo:
      return "--info";
    case kRunPngBatch:
      return "--png into a directory";
    case kRunMusic:
      return "--music";
    case kRunAnimation:
      return "--gif and --apng";
    case kRunThumbnail:
      return "--thumbnail";
    // kRunPng and any other bit come here.
    default:
      return "--png";
  }
}

std::string NumberCheck(std::string_view value, uint32_t least, uint32_t most,
                        std::string message) {
  uint32_t n = 0;
  // An empty string means the value is accepted; otherwise the given message is the error.
  return ParseNumber(value, n) && n >= least && n <= most ? std::string() : message;
}

// The table of zevo's options over z.
std::vector<pc::OptionSpec> ZevoOptions(ZevoArgs& z) {
  Options& o = z.options;
  // A row that takes no value: its target ignores the text and only runs the setter.
  auto flag = [](std::string_view name, uint32_t modes, auto set) {
    return pc::OptionSpec{
        .name = name, .target = [set](std::string_view) { set(); }, .modes = modes};
  };
  std::vector<pc::OptionSpec> table = {
      flag("--help", kRunAny, [&z] { z.help = true; }),
      flag("-h", kRunAny, [&z] { z.help = true; }),
      flag("--version", kRunAny, [&z] { z.version = true; }),
      flag("--view", kRunView | kRunViewWindow, [&o] { o.mode = Mode::View; }),
      flag("--print", kRunPrint, [&o] { o.mode = Mode::Print; }),
      flag("--info", kRunInfo, [&o] { o.mode = Mode::Info; }),
      flag("--sauce", kRunShow | kRunShowWindow, [&o] { o.sauce = true; }),
      flag("--ice", kRunAny & ~kRunInfo, [&o] { o.blink_lock = 0; }),
      flag("--blink", kRunAny & ~kRunInfo, [&o] { o.blink_lock = 1; }),
      {.name = "--delay",
       .takes_value = true,
       .check =
           [](std::string_view v) {
             return NumberCheck(
                 v, 0, kMaxDelayMs,
                 "--delay wants milliseconds from 0 to " + std::to_string(kMaxDelayMs));
           },
       .target =
           [&o](std::string_view v) {
             uint32_t n = 0;
             ParseNumber(v, n);
             // Milliseconds become microseconds: 250 gives 250000.
             o.delay_us = n * 1000;
           },
       .modes = kRunView | kRunViewWindow | kRunMusic | kRunAnimation},
      {.name = "--baud",
       .takes_value = true,
       .check =
           [](std::string_view v) {
             return NumberCheck(
                 v, kMinBaud, kMaxBaud,
                 "--baud wants a line speed in bits a second, such as 2400, 9600 or 14400");
           },
       .target =
           [&o](std::string_view v) {
             uint32_t n = 0;
             ParseNumber(v, n);
             o.delay_us = BaudDelayUs(n);
           },
       .modes = kRunView | kRunViewWindow | kRunMusic | kRunAnimation},
      {.name = "--width",
       .takes_value = true,
       .check =
           [](std::string_view v) {
             return NumberCheck(
                 v, 1, pc::kMaxTextCols,
                 "--width wants columns from 1 to " + std::to_string(pc::kMaxTextCols));
           },
       .target =
           [&z](std::string_view v) {
             uint32_t n = 0;
             ParseNumber(v, n);
             // Set in both places because the batch export reads BatchOptions, not Options.
             z.options.width = static_cast<int>(n);
             z.batch.width = static_cast<int>(n);
           },
       .modes = kRunPrint | kRunPng | kRunPngBatch | kRunView | kRunViewWindow},
  };
  // The exports of one file beside its picture.
  table.push_back({.name = "--music",
                   .takes_value = true,
                   .check =
                       [](std::string_view v) {
                         // SoundKindOf picks the sound format from the name given; any other name
                         // is refused here.
                         return SoundKindOf(std::string(v)) != SoundKind::None
                                    ? std::string()
                                    : "--music writes a .wav, .flac or .ogg file";
                       },
                   .target = [&z](std::string_view v) { z.exports.music = v; },
                   .modes = kRunMusic});
  table.push_back({.name = "--gif",
                   .takes_value = true,
                   .target = [&z](std::string_view v) { z.exports.gif = v; },
                   .modes = kRunAnimation});
  table.push_back({.name = "--apng",
                   .takes_value = true,
                   .target = [&z](std::string_view v) { z.exports.apng = v; },
                   .modes = kRunAnimation});
  table.push_back({.name = "--thumbnail",
                   .takes_value = true,
                   .check =
                       [](std::string_view v) {
                         return NumberCheck(v, kMinThumbnail, kMaxThumbnail,
                                            "--thumbnail wants a size in pixels from " +
                                                std::to_string(kMinThumbnail) + " to " +
                                                std::to_string(kMaxThumbnail));
                       },
                   .target = [&z](std::string_view v) { ParseNumber(v, z.exports.thumbnail); },
                   .modes = kRunThumbnail});
  // The export into a directory.
  const auto jobs = [&z](std::string_view v) {
    uint32_t n = 0;
    ParseNumber(v, n);
    z.batch.jobs = n;
  };
  // One check shared by -j and --jobs so both keep the same range and message.
  const auto jobs_check = [](std::string_view v) {
    return NumberCheck(v, 1, kMaxBatchJobs,
                       "-j wants a number of threads from 1 to " + std::to_string(kMaxBatchJobs));
  };
  table.push_back({.name = "-j",
                   .takes_value = true,
                   .check = jobs_check,
                   .target = jobs,
                   .modes = kRunPngBatch});
  table.push_back({.name = "--jobs",
                   .takes_value = true,
                   .check = jobs_check,
                   .target = jobs,
                   .modes = kRunPngBatch});
  table.push_back(flag("-r", kRunPngBatch, [&z] { z.batch.recursive = true; }));
  table.push_back(flag("--recursive", kRunPngBatch, [&z] { z.batch.recursive = true; }));
  table.push_back({.name = "--output-dir",
                   .takes_value = true,
                   .target = [&z](std::string_view v) { z.batch.output_dir = v; },
                   .modes = kRunPngBatch});
  // The terminal's colours, and none for --print.
  pc::OptionSpec color = pc::terminal::ColorOption(z.host);
  // Wraps the terminal's own check: "none" is accepted here, every other value is checked by the
  // terminal.
  color.check = [terminal = color.check](std::string_view v) {
    return v == "none" ? std::string() : terminal(v);
  };
  color.target = [&z, terminal = color.target](std::string_view v) {
    // "none" sets color_none and never reaches the terminal's setter, which sees only the other
    // values.
    if (v == "none")
      z.options.color_none = true;
    else
      terminal(v);
  };
  color.modes = kRunShow | kRunView | kRunPrint;
  table.push_back(std::move(color));
  pc::OptionSpec pixels = pc::terminal::PixelsOption(z.host);
  pixels.modes = kRunShow | kRunView;
  table.push_back(std::move(pixels));
  // A run in the terminal's pixels takes what the same run in text cells
  // takes, and the pixel display's options.
  for (pc::OptionSpec& row : table) {
    // This runs before the pixel display's rows are appended, so those rows get their runs only
    // from the mapping below.
    if (row.modes & kRunShow) row.modes |= kRunShowPixels;
    if (row.modes & kRunView) row.modes |= kRunViewPixels;
  }
  for (pc::OptionSpec& row : pc::pixels::PixelOptionTable(z.pixels)) {
    constexpr uint32_t kRunAnyPng = kRunPng | kRunPngBatch;
    constexpr uint32_t kRunAnyPixels = kRunShowPixels | kRunViewPixels;
    // --png acts in both PNG runs; --scale also in the pixel runs; --window only in the window
    // runs; --aspect in window, PNG and pixel runs; every other pixel option also in the animation
    // and thumbnail runs.
    row.modes = row.name == "--png"      ? kRunAnyPng
                : row.name == "--scale"  ? kRunAnyPng | kRunAnyPixels
                : row.name == "--window" ? kRunWindow
                : row.name == "--aspect"
                    ? kRunWindow | kRunAnyPng | kRunAnyPixels
                    : kRunWindow | kRunAnyPng | kRunAnyPixels | kRunAnimation | kRunThumbnail;
    table.push_back(std::move(row));
  }
  return table;
}

// The options' own rules, in the words the options always had.
std::string CheckTogether(const pc::ParsedArgs& parsed, const ZevoArgs& z) {
  const Options& o = z.options;
  bool timed = false;
  std::string_view first_mode, first_lock;
  // Walks the options in the order given; the same option given twice is allowed, a different one
  // of the same group is refused, naming the later one: "--view --print" names --print.
  for (const pc::OptionSpec* row : parsed.given) {
    const std::string_view n = row->name;
    if (n == "--view" || n == "--print" || n == "--info") {
      if (!first_mode.empty() && n != first_mode)
        return "only one of --view, --print and --info may be given (" + std::string(n) + ")";
      first_mode = n;
    }
    if (n == "--ice" || n == "--blink") {
      if (!first_lock.empty() && n != first_lock) return "--ice and --blink exclude each other";
      first_lock = n;
    }
    timed |= n == "--delay" || n == "--baud";
  }
  const uint32_t run = RunOf(z);
  if (run == kRunPng || run == kRunPngBatch) {
    if (o.mode != Mode::Show) return "--png goes with no other of --view, --print and --info";
    // Both name the pictures' directory, so they may not both be given.
    if (!z.pixels.png.empty() && !z.batch.output_dir.empty())
      return "--png and --output-dir both name where the pictures go";
    if (run == kRunPng && z.rest.size() != 1) return "--png needs one screen file";
    if (z.rest.empty()) return "no file given";
  }
  if (run == kRunMusic || run == kRunAnimation || run == kRunThumbnail) {
    const ExportArgs& e = z.exports;
    // --gif and --apng count as one, since one animation run writes both.
    const int exports = !e.music.empty() + (!e.gif.empty() || !e.apng.empty()) +
                        (e.thumbnail != 0) + !z.pixels.png.empty() + !z.batch.output_dir.empty();
    if (exports > 1 || o.mode != Mode::Show)
      return "--music, --gif or --apng, --thumbnail and --png each go alone, without --view, "
             "--print and --info";
    if (run == kRunThumbnail) {
      if (z.rest.size() != 2) return "--thumbnail needs a screen file and the picture to write";
    } else if (z.rest.size() != 1) {
      return std::string(RunName(run)) + " needs one screen file";
    }
    // An export run is complete here, so the later rules do not apply to it.
    return "";
  }
  if (timed && o.mode != Mode::View) return "--delay and --baud go with --view";
  if (o.color_none && o.mode != Mode::Print) return "--color=none goes with --print";
  if (o.mode == Mode::View && z.rest.empty()) return "--view needs a file or directory";
  if (o.mode != Mode::Show && z.rest.empty()) return "no file given";
  return "";
}

}  // namespace

void InstallShowHooks(const Options& options) {
  g_options() = options;
  // blink_lock is -1 unless --ice or --blink set it to 0 or 1.
  PowerOnHook() = options.blink_lock >= 0 ? LockBlinkAtPowerOn : nullptr;
  DrawLengthHook() = options.sauce ? SauceDrawLength : nullptr;
}

uint32_t BaudDelayUs(uint32_t baud) {
  // Rounded to the nearest microsecond: 2400 baud gives (10000000 + 1200) / 2400 = 4167, 9600
  // gives 1042; baud 0 gives 0 with no division.
  return baud == 0 ? 0
                   : static_cast<uint32_t>((uint64_t{kBitsPerByte} * 1000000 + baud / 2) / baud);
}

uint32_t RunOf(const ZevoArgs& z) {
  // The exports come first, then the directory export, then --png, whose target picks a directory
  // or single picture; only then the mode, with a window before the terminal's pixels before text
  // cells.
  if (!z.exports.music.empty()) return kRunMusic;
  if (!z.exports.gif.empty() || !z.exports.apng.empty()) return kRunAnimation;
  if (z.exports.thumbnail != 0) return kRunThumbnail;
  if (!z.batch.output_dir.empty()) return kRunPngBatch;
  if (!z.pixels.png.empty()) return IsPngDirectory(z.pixels.png) ? kRunPngBatch : kRunPng;
  const bool in_pixels = z.host.pixel_protocol != pc::terminal::PixelProtocol::Off;
  switch (z.options.mode) {
    case Mode::Print:
      return kRunPrint;
    case Mode::Info:
      return kRunInfo;
    case Mode::View:
      return z.pixels.window ? kRunViewWindow : in_pixels ? kRunViewPixels : kRunView;
    case Mode::Show:
      break;
  }
  return z.pixels.window ? kRunShowWindow : in_pixels ? kRunShowPixels : kRunShow;
}

std::string BatchDir(const ZevoArgs& z) {
  // --output-dir wins; otherwise --png's target, which RunOf already found to be a directory.
  return z.batch.output_dir.empty() ? z.pixels.png : z.batch.output_dir;
}

bool ParseZevoArgs(const std::vector<std::string>& args, ZevoArgs& z, std::string& error) {
  // The table's setters hold references into z, so z is reset before the table is built, and the
  // table is used only while z lives.
  z = {};
  const std::vector<pc::OptionSpec> table = ZevoOptions(z);
  pc::ParsedArgs parsed = pc::ParseArgs(args, table, pc::UnknownOptions::Refuse);
  if (!parsed.ok) {
    error = parsed.error;
    return false;
  }
  z.rest = std::move(parsed.rest);
  // --help and --version skip the cross checks, so they work with any other options.
  if (z.help || z.version) return true;
  error = CheckTogether(parsed, z);
  if (error.empty()) {
    const uint32_t run = RunOf(z);
    // Only the first idle option is reported.
    if (const auto idle = pc::IdleOptions(parsed, run); !idle.empty())
      error = std::string(idle.front()) + " does nothing with " + std::string(RunName(run));
  }
  return error.empty();
}

// The arguments are ignored and 0 is always returned.
int ViewProgram(int /*argc*/, char** /*argv*/) {
  pc::ResetPc();
  InitConsole();
  DetectScreen();
  AnsiReset();
  RunViewer();
  return 0;
}

int RunInfo(const std::vector<std::string>& files, const TextSink& out, std::string& errors) {
  int code = 0;
  for (const std::string& path : files) {
    formats::SauceInfo sauce;
    std::string error;
    if (IsPack(path)) {
      std::string text;
      // A pack is described as a whole, not member by member.
      if (DescribePack(path, text, error)) {
        // A sink that fails stops the run at once; files after it are not read.
        if (!out(text)) break;
      } else {
        Note(errors, path, error);
        // A failed file sets the exit code to 1, but the next files are still read.
        code = 1;
      }
      continue;
    }
    if (!ReadSauceFile(path, sauce, error)) {
      Note(errors, path, error);
      code = 1;
      continue;
    }
    if (!out(pc::Printable(path) + ":\n" + ToUtf8(formats::DescribeSauce(sauce)) +
             ToUtf8(HintLines(sauce)) + FormatInfoLines(path)))
      break;
  }
  return code;
}

int RunPrint(const std::vector<std::string>& files, std::optional<pc::terminal::ColorDepth> depth,
             int8_t blink_lock, const TextSink& out, std::string& errors, int width) {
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
    // A file a format reader can read as a picture is written from that; any other file is drawn
    // offscreen below.
    if (formats::Picture picture; ReadFormatPicture(file, picture, width)) {
      for (const std::string& note : picture.notes) Note(errors, path, note);
      // The file's bytes are released before its text is handed on, so only one of them is held at
      // a time.
      file = {};
      if (!out(FormatPictureText(picture, depth))) break;
      continue;
    }
    std::string note;
    const Picture drawn = DrawForExport(file, blink_lock, width, note);
    file = {};  // the file's bytes go before its text is written
    if (!note.empty()) Note(errors, path, note);
    // A drawing with no colours is written as plain cells; one with colours goes through the same
    // formatting as a read picture.
    const std::string text = drawn.colors.empty()
                                 ? PictureText(drawn, depth)
                                 : FormatPictureText(FromDrawnPicture(drawn), depth);
    if (!out(text)) break;
  }
  return code;
}

int RunInfo(const std::vector<std::string>& files, std::string& out, std::string& errors) {
  // A string sink never fails, so every file is handled.
  return RunInfo(
      files,
      [&out](std::string_view text) {
        out += text;
        return true;
      },
      errors);
}

int RunPrint(const std::vector<std::string>& files, std::optional<pc::terminal::ColorDepth> depth,
             int8_t blink_lock, std::string& out, std::string& errors, int width) {
  return RunPrint(
      files, depth, blink_lock,
      [&out](std::string_view text) {
        out += text;
        return true;
      },
      errors, width);
}

bool WriteStdout(StdoutState& state, std::string_view text) {
  // A short write sends the rest in the next round and EINTR retries; once an error is stored,
  // later calls write nothing.
  while (state.error == 0 && !text.empty()) {
    const ssize_t n = ::write(state.fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of zero bytes has no errno, so EIO is stored and the loop ends.
      state.error = n < 0 ? errno : EIO;
      break;
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
  return state.error == 0;
}

int FinishStdout(StdoutState& state, int code, std::string& errors) {
  // A file system may report a failed write only at the close.
  if (state.error == 0 && ::close(state.fd) != 0 && errno != EINTR) state.error = errno;
  // EPIPE means the reader closed the pipe, so the run's own code stands and nothing is reported.
  if (state.error == 0 || state.error == EPIPE) return code;
  errors += "zevo: standard output: " + std::string(std::strerror(state.error)) + "\n";
  return 1;
}

}  // namespace viewer
