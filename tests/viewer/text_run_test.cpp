// Whole buffers through AnsiWrite, which hands text to the console a run at a
// time, against the same bytes fed one by one through AnsiWriteChar: every
// cell, attribute, 24-bit colour, the cursor, the display controller, the
// scroll-back, the interpreter's state and every call to the host the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "pc/host.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/sim_host.h"
#include "render/ansi.h"
#include "render/console.h"
#include "render/music.h"
#include "tests/support/corpus.h"
#include "viewer/scrollback.h"

using namespace render;

namespace {

// A host that never polls and writes down every call made to it; its clock
// jumps to each deadline.
class CallLog final : public pc::Host {
 public:
  // The audio flag only sets what HasAudio reports, so a case can make the interpreter believe a
  // speaker is present while every tone still only lands in the call log.
  explicit CallLog(bool audio) : audio_(audio) {}
  std::vector<std::string> calls;
  uint64_t NowMs() override {
    calls.push_back("now");
    return now_;
  }
  uint32_t MsSinceMidnight() override {
    calls.push_back("midnight");
    return static_cast<uint32_t>(now_);
  }
  void Poll() override { calls.push_back("poll"); }
  // Reporting that it never polls lets ConsoleWriteText take whole runs with this host; the last
  // test shows a SimHost in its place gets none.
  bool Polls() const override { return false; }
  void WaitUntil(uint64_t deadline_ms, bool wake) override {
    calls.push_back("wait " + std::to_string(deadline_ms) + (wake ? " wake" : ""));
    // The clock only moves forward: kForever and deadlines already past leave it alone, so waiting
    // for music or a bell costs no real time yet advances NowMs.
    if (deadline_ms != pc::kForever && deadline_ms > now_) now_ = deadline_ms;
  }
  void SetTakeInput(bool take) override { calls.push_back(take ? "take" : "leave"); }
  bool InputPending() override { return false; }
  void SetTone(uint32_t hz) override { calls.push_back("tone " + std::to_string(hz)); }
  bool HasAudio() override { return audio_; }
  void Bell() override { calls.push_back("bell"); }
  void WriteStdout(std::string_view text) override {
    calls.push_back("stdout " + std::string(text));
  }
  // Throwing turns an exit into an exception the test can see instead of ending the test process.
  [[noreturn]] void Exit(int) override { throw std::runtime_error("exit"); }

 private:
  bool audio_;
  uint64_t now_ = 1000;
};

// A named byte string plus the machine options it is drawn under; the defaults are an 80-column
// true-colour screen with a scroll-back that drops its oldest rows.
struct Case {
  Case(std::string n, std::string b) : name(std::move(n)), bytes(std::move(b)) {}
  std::string name;
  std::string bytes;
  int cols = 80;
  bool true_color = true;
  size_t scroll_back = viewer::kScrollBackRows;
  bool drop_oldest = true;
  bool audio = false;
  // Console set-up after power-on (a window, a cursor), or nothing.
  std::function<void()> setup;

  // Each builder changes a copy and returns it, so chains such as Case(...).Cols(7).NoTrueColor()
  // build one case from a temporary.
  Case Cols(int n) const {
    Case c = *this;
    c.cols = n;
    return c;
  }
  Case NoTrueColor() const {
    Case c = *this;
    c.true_color = false;
    return c;
  }
  // A scroll-back that keeps at most rows rows and refuses more instead of dropping the oldest, so
  // it sets its full flag and the drawing stops; rows 0 makes the first scrolled row fill it.
  Case StopAfter(size_t rows) const {
    Case c = *this;
    c.scroll_back = rows;
    c.drop_oldest = false;
    return c;
  }
  Case Speaker() const {
    Case c = *this;
    c.audio = true;
    return c;
  }
  Case Setup(std::function<void()> f) const {
    Case c = *this;
    c.setup = std::move(f);
    return c;
  }
};

// GoogleTest calls this to print a parameter in failure messages, so only the name is shown rather
// than the raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

// Everything the drawing leaves behind.
struct Outcome {
  std::vector<uint16_t> vram;
  std::vector<uint64_t> true_colors;
  std::vector<uint8_t> bda, crtc;
  int crtc_index = 0, cursor_col_high = 0;
  viewer::Picture picture;
  size_t dropped = 0;
  bool full = false;
  size_t taken = 0;
  std::vector<uint8_t> interpreter;  // the ScreenState's fields that matter
  uint8_t console_attr = 0;
  uint64_t pen = 0;
  std::vector<std::string> calls;
};

// Draws a case on a fresh machine: as runs in pieces of `piece` bytes (0: one
// buffer), or byte by byte. Both stop after the byte that fills a scroll-back
// that keeps no more.
Outcome Draw(const Case& c, bool runs, size_t piece = 0) {
  pc::MachineScope machine;
  CallLog host(c.audio);
  pc::SetHost(&host);
  pc::PcConfig config;
  if (c.cols != 80) {
    config.any_width = true;
    config.cols = static_cast<uint16_t>(c.cols);
  }
  config.true_color = c.true_color;
  pc::ResetPc(config);
  InitConsole();
  DetectScreen();
  AnsiReset();
  Ansi().trueColor = c.true_color;
  Ansi().wideParams = c.cols > 255;
  if (c.setup) c.setup();
  viewer::StartScrollBack(c.scroll_back, c.drop_oldest);
  // Set-up made its own host calls; clearing them leaves only the calls made while drawing, which
  // the two ways must share.
  host.calls.clear();
  const auto* data = reinterpret_cast<const uint8_t*>(c.bytes.data());
  const std::span<const uint8_t> bytes(data, c.bytes.size());
  // A reference, not a copy: both loops test it after each step and AnsiWrite gets its address, so
  // they all see the moment the scroll-back fills.
  const bool& full = viewer::g_scroll_back().full;
  Outcome o;
  if (runs) {
    // Piece 0 means one call for the whole buffer; for example 130 bytes in pieces of 64 are
    // written as 64, 64 and 2.
    const size_t step = piece == 0 ? bytes.size() : piece;
    for (size_t at = 0; at < bytes.size() && !full; at += step) {
      const size_t n = std::min(step, bytes.size() - at);
      const size_t took = AnsiWrite(bytes.subspan(at, n), &full);
      o.taken += took;
      // Fewer bytes taken than given means AnsiWrite stopped inside the piece, so later pieces are
      // not offered and taken counts only the bytes consumed.
      if (took < n) break;
    }
  } else {
    // The count rises after each byte is written, so the byte that fills the scroll-back is
    // counted before the condition stops the loop; the run path must report the same count.
    for (size_t i = 0; i < bytes.size() && !full; ++i, ++o.taken) AnsiWriteChar(bytes[i]);
  }
  const pc::Pc& p = pc::g_pc();
  o.vram.assign(p.vram.begin(), p.vram.end());
  o.true_colors = p.true_colors;
  o.bda.assign(p.bda.begin(), p.bda.end());
  o.crtc.assign(p.crtc.begin(), p.crtc.end());
  o.crtc_index = p.crtc_index;
  o.cursor_col_high = p.cursor_col_high;
  o.picture = viewer::CapturePicture();
  o.dropped = viewer::g_scroll_back().dropped;
  o.full = full;
  const ScreenState& a = Ansi();
  // The interpreter's fields are packed into one byte vector so a single comparison covers them
  // all and prints them on a mismatch.
  o.interpreter = {static_cast<uint8_t>(a.state),  a.attr,   a.paramIndex, a.insertMode,
                   static_cast<uint8_t>(a.savedX), a.savedY, a.musicLen};
  o.interpreter.insert(o.interpreter.end(), a.params.begin(), a.params.end());
  // The 64-bit colour word is split into eight bytes, lowest first.
  for (int shift = 0; shift < 64; shift += 8)
    o.interpreter.push_back(static_cast<uint8_t>(a.colors >> shift));
  o.console_attr = Con().ConsoleAttr;
  o.pen = p.true_color_pen;
  o.calls = host.calls;
  // The scroll-back is stopped and the host unset before the local CallLog is destroyed; the
  // MachineScope, declared first, goes last.
  viewer::StopScrollBack();
  pc::SetHost(nullptr);
  return o;
}

// Large buffers are compared with EXPECT_TRUE and a short message so a mismatch does not print
// thousands of cells.
void ExpectSame(const Outcome& got, const Outcome& want) {
  EXPECT_EQ(got.taken, want.taken);
  EXPECT_EQ(got.full, want.full);
  EXPECT_EQ(got.dropped, want.dropped);
  EXPECT_TRUE(got.vram == want.vram) << "video memory differs";
  EXPECT_TRUE(got.true_colors == want.true_colors) << "24-bit colours differ";
  EXPECT_EQ(got.bda, want.bda);
  EXPECT_EQ(got.crtc, want.crtc);
  EXPECT_EQ(got.crtc_index, want.crtc_index);
  EXPECT_EQ(got.cursor_col_high, want.cursor_col_high);
  EXPECT_EQ(got.picture.kept_rows, want.picture.kept_rows);
  EXPECT_TRUE(got.picture.cells == want.picture.cells) << "scroll-back or screen rows differ";
  EXPECT_TRUE(got.picture.colors == want.picture.colors) << "their 24-bit colours differ";
  EXPECT_EQ(got.picture.cursor_col, want.picture.cursor_col);
  EXPECT_EQ(got.picture.cursor_row, want.picture.cursor_row);
  EXPECT_EQ(got.interpreter, want.interpreter);
  EXPECT_EQ(got.console_attr, want.console_attr);
  EXPECT_EQ(got.pen, want.pen);
  EXPECT_EQ(got.calls, want.calls);
}

std::string Lines(int n, int width) {
  std::string s;
  for (int i = 0; i < n; ++i) {
    std::string line = "line " + std::to_string(i) + " ";
    while (static_cast<int>(line.size()) < width) line += static_cast<char>('a' + line.size() % 26);
    s += line.substr(0, static_cast<size_t>(width)) + "\r\n";
  }
  return s;
}

// The widths 1, 3, 7, 79, 80, 81, 299 and 300 put line ends just before, at and after the last
// column, where wrapping and scrolling are decided.
std::vector<Case> Cases() {
  return {
      Case("wrap at the last column on the last row",
           "\x1b[25;1H" + std::string(80, 'A') + "B" + std::string(160, 'C') + "\r\nD"),
      Case("cursor at the last column, then CR, BS and LF",
           "\x1b[25;80HX\x08\x08YZ\r\x08\nabc\x08\x08\x08\x08\x08\x08\n\n"),
      Case("scrolling past the screen", Lines(120, 79) + Lines(10, 80)),
      Case("scroll-back that stops in the middle of a run", Lines(60, 80) + "never drawn")
          .StopAfter(7),
      Case("scroll-back that keeps nothing", std::string(2500, 'x')).StopAfter(0),
      Case("24-bit colours at a width of 1",
           "\x1b[38;2;1;2;3mab\x1b[1;200;100;50tcd\r\ne\n\x1b[0mf" + Lines(30, 3))
          .Cols(1),
      Case("24-bit colours at a width of 300", "\x1b[48;5;200m" + Lines(40, 299) +
                                                   "\x1b[38;2;9;8;7m" + Lines(5, 300) +
                                                   "\x1b[1;290H" + std::string(30, 'w'))
          .Cols(300),
      Case("attributes alone at a width of 7", "\x1b[1;33;44m" + Lines(20, 9))
          .Cols(7)
          .NoTrueColor(),
      Case("^Z and other controls in the text",
           "ab\x1a"
           "cd\x01\x02\x09\x0b\x1f"
           "ef\x7f\xff\x1a\r\ngh"),
      Case("AVATAR runs, attributes, positions, patterns and insert mode",
           "\x16\x01\x1e"
           "ab\x19\xdb\x50"
           "cd\x16\x08\x18\x4e"
           "xyz\x16\x09"
           "ins\r\n"
           "\x16\x19\x03"
           "ABC\x30\x0c"
           "after\x16\x01\x4f" +
               Lines(30, 80)),
      Case("AVATAR scroll areas and clearing", Lines(10, 60) + "\x16\x0a\x02\x02\x02\x08\x28"
                                                               "mid\x16\x0b\x01\x01\x01\x19\x50"
                                                               "\x16\x0c\x1f\x03\x05"
                                                               "end"),
      Case("music and a bell in the middle of text, with a speaker",
           "before\x07\x07 \x1b[MFT200 L8 CDE\x0e after\x1b[MBO3 G\rA\n\x0e" + Lines(30, 80))
          .Speaker(),
      Case("bells without a speaker", "one\x07two\x07\x07three" + Lines(3, 20)),
      Case("sequences cut by the ends of pieces",
           "\x1b[1;31mred\x1b[44mblue\x1b[s\x1b[10;70Hright edge text\x1b[u back\x1b[5D" +
               Lines(30, 81)),
      Case("a window that is not the whole screen",
           Lines(30, 55) + std::string(200, 'w') + "\n\n\r\x08x")
          .Setup([] { SetWindow(10, 5, 50, 15); }),
      Case("a window the full width and not the full height", Lines(40, 80) + std::string(170, 'z'))
          .Setup([] { SetWindow(1, 3, 80, 20); }),
      Case("a cursor outside the window", "past the edge" + Lines(3, 30) + "\x08\x08 bs").Setup([] {
        // The cursor is placed after the window is set, so drawing starts from this BIOS position.
        SetWindow(5, 5, 20, 10);
        pc::BiosSetCursorPos(7, 40);
      }),
  };
}

class TextRunTest : public ::testing::TestWithParam<Case> {};

// Byte-by-byte drawing is the reference; it is drawn once and compared with runs as one buffer,
// single bytes, and pieces of 5 and 64 that split escape and AVATAR sequences across calls.
TEST_P(TextRunTest, RunsLeaveWhatBytesOneByOneLeave) {
  const Outcome want = Draw(GetParam(), false);
  for (size_t piece : {size_t{0}, size_t{1}, size_t{5}, size_t{64}}) {
    SCOPED_TRACE("pieces of " + std::to_string(piece));
    ExpectSame(Draw(GetParam(), true, piece), want);
  }
}

// Test names may hold only letters, digits and underscores, so every other character becomes '_';
// the cast keeps isalnum defined for bytes above 127.
INSTANTIATE_TEST_SUITE_P(Inputs, TextRunTest, ::testing::ValuesIn(Cases()),
                         [](const auto& param_info) {
                           std::string name;
                           for (char ch : param_info.param.name)
                             name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return name;
                         });

// Every corpus file at the exports' width and two others, as one buffer.
TEST(TextRunCorpus, EveryFileAtThreeWidths) {
  const std::vector<std::string> files = zvtest::CorpusContents();
  // Without corpus files the loops below would pass having checked nothing.
  ASSERT_FALSE(files.empty());
  // A width of 260 is above 255, which is where Draw turns on wide parameters.
  for (int cols : {80, 40, 260}) {
    for (size_t i = 0; i < files.size(); ++i) {
      SCOPED_TRACE(zvtest::CorpusFiles()[i].filename().string() + " at " + std::to_string(cols));
      const Case c = Case("corpus", files[i]).Cols(cols);
      // Each Draw powers on a fresh machine, so the two outcomes share no state.
      ExpectSame(Draw(c, true), Draw(c, false));
    }
  }
}

// The runs are taken where nothing watches between bytes, and only there.
TEST(TextRunConsole, TakesTextOnlyWhereNothingWatchesBetweenBytes) {
  const std::string text = "plain text\r\nmore";
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  pc::MachineScope machine;
  {
    // The CallLog lives only in this block, and the host is unset before the block ends.
    CallLog quiet(false);
    pc::SetHost(&quiet);
    pc::ResetPc();
    InitConsole();
    EXPECT_EQ(ConsoleWriteText(bytes), text.size());
    EXPECT_EQ(ConsoleWriteText(bytes.subspan(0, 3)), 3u);
    const uint8_t bell[] = {'a', 7, 'b'};
    // The run stops before the bell, taking only 'a', since a bell needs the host between bytes.
    EXPECT_EQ(ConsoleWriteText(bell), 1u);
    Con().BreakPending = true;
    // With a break pending nothing is taken, so the byte-by-byte path can act on it.
    EXPECT_EQ(ConsoleWriteText(bytes), 0u);
    Con().BreakPending = false;
    Con().CheckSnow = true;
    // Snow checking also makes the run take nothing.
    EXPECT_EQ(ConsoleWriteText(bytes), 0u);
    pc::SetHost(nullptr);
  }
  pc::SimHost polled;
  InitConsole();
  // After a SimHost is constructed and the console initialised again, no text is taken as a run.
  EXPECT_EQ(ConsoleWriteText(bytes), 0u);
}

}  // namespace
