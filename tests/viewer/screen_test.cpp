// The scroll-back screen, the blink choice and the printed text, through the
// simulated host and the headless one.
#include <gtest/gtest.h>
#include <vterm.h>

#include <string>
#include <vector>

#include "pc/cp437.h"
#include "pc/hostkit/display.h"
#include "pc/pc.h"
#include "pc/sim_host.h"
#include "pc/terminal/term_caps.h"
#include "render/ansi.h"
#include "render/console.h"
#include "tests/support/start_console.h"
#include "tests/viewer/sauce_fixture.h"
#include "viewer/offscreen.h"
#include "viewer/scrollback.h"
#include "viewer/text_out.h"

using namespace render;

namespace {

using viewertest::Bytes;

// "row N" on each of n lines, each line ended by CR LF.
std::string NumberedRows(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += "row " + std::to_string(i) + "\r\n";
  return s;
}

std::string RowText(const viewer::Picture& p, int row) {
  std::string s;
  for (int c = 0; c < p.cols; ++c) s += static_cast<char>(p.Cell(c, row) & 0xFF);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { zvtest::StartInterpreter(); }
  void Draw(const std::string& bytes) {
    for (char c : bytes) AnsiWriteChar(static_cast<uint8_t>(c));
  }
  pc::MachineScope machine_;  // a fresh machine for every test
  pc::SimHost host_;
};

TEST_F(ScreenTest, KeepsScrolledRowsInOrderUpToTheLimit) {
  viewer::StartScrollBack(40);
  Draw(NumberedRows(100));
  const viewer::Picture p = viewer::CapturePicture();
  // 101 lines went by (the last one empty): 76 scrolled off, 40 of them kept.
  EXPECT_EQ(viewer::g_scroll_back().dropped, 36u);
  ASSERT_EQ(p.kept_rows, 40);
  EXPECT_EQ(p.rows, 65);
  EXPECT_EQ(RowText(p, 0), "row 37");
  EXPECT_EQ(RowText(p, 39), "row 76");
  EXPECT_EQ(RowText(p, 40), "row 77");  // the screen's first row
  EXPECT_EQ(RowText(p, 63), "row 100");
  EXPECT_EQ(viewer::UsedRows(p), 64);
}

TEST_F(ScreenTest, KeepsOnlyRowsThatLeaveTheFullScreen) {
  viewer::StartScrollBack();
  // Colours survive, and a line feed inside a smaller window keeps nothing.
  Draw("\x1b[1;33;44mfirst\r\n" + NumberedRows(24));
  SetWindow(1, 1, 80, 10);
  Draw(NumberedRows(30));
  SetWindow(1, 1, 80, 25);
  const viewer::Picture p = viewer::CapturePicture();
  ASSERT_EQ(p.kept_rows, 1);
  EXPECT_EQ(RowText(p, 0), "first");
  EXPECT_EQ(p.Cell(0, 0) >> 8, 0x1E);
  viewer::StopScrollBack();
  Draw(NumberedRows(30));
  EXPECT_EQ(viewer::g_scroll_back().rows.size(), 1u);  // stopped: nothing more kept
}

// Rows handed on with and without 24-bit colours, of another width, and
// past the limit: each keeps its own colours, 0 where it came without.
TEST_F(ScreenTest, KeptRowsKeepTheirOwnColours) {
  viewer::StartScrollBack(3);
  const uint16_t cells[4] = {0x0741, 0x0742, 0x0743, 0x0744};
  const uint64_t colors[4] = {11, 12, 13, 14};
  Con().RowScrolledOff(cells, nullptr, 4);
  Con().RowScrolledOff(cells, colors, 4);
  Con().RowScrolledOff(cells + 1, colors + 1, 2);  // narrower: the rest 0
  const viewer::RowStore& rows = viewer::g_scroll_back().rows;
  ASSERT_EQ(rows.size(), 3u);
  const std::vector<uint64_t> kept(rows.RowColors(0), rows.RowColors(0) + 12);
  EXPECT_EQ(kept, (std::vector<uint64_t>{0, 0, 0, 0, 11, 12, 13, 14, 12, 13, 0, 0}));
  EXPECT_EQ(rows.Row(2)[0], 0x0742);
  EXPECT_EQ(rows.Row(2)[2], 0);
  Con().RowScrolledOff(cells + 3, nullptr, 1);  // the first row's place, without colours
  EXPECT_EQ(rows.Row(2)[0], 0x0744);
  EXPECT_EQ(rows.RowColors(2)[0], 0u);
  EXPECT_EQ(rows.RowColors(0)[0], 11u);
  viewer::StopScrollBack();
}

TEST_F(ScreenTest, BlinkChoiceFromSauceAndTheUser) {
  viewertest::RecordFields ice;
  ice.flags = 1;
  const formats::SauceInfo with_ice = formats::ReadSauce(Bytes(viewertest::WithSauce("x", ice)));
  const formats::SauceInfo without = formats::ReadSauce(Bytes(viewertest::WithSauce("x")));
  const formats::SauceInfo none = formats::ReadSauce(Bytes("x"));
  struct Row {
    int8_t lock;
    const formats::SauceInfo* sauce;
    bool blink;
  } rows[] = {
      {-1, &none, true}, {-1, &without, true}, {-1, &with_ice, false},
      {0, &none, false}, {0, &without, false}, {1, &with_ice, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "lock " << int{r.lock} << " ice " << r.sauce->record.ice());
    pc::ResetPc();
    viewer::ApplyBlinkChoice(r.lock, *r.sauce);
    EXPECT_EQ(pc::g_pc().blink_enabled, r.blink);
  }
}

// A locked choice outlasts what programs do to the switch: mode sets, the
// BIOS toggle and the mode-control port.
TEST_F(ScreenTest, LockedBlinkOutlastsTheProgramsSwitching) {
  for (int8_t lock : {int8_t{0}, int8_t{1}}) {
    SCOPED_TRACE(int{lock});
    pc::LockBlink(lock);
    pc::BiosSetMode(3);
    EXPECT_EQ(pc::g_pc().blink_enabled, lock == 1);
    pc::BiosSetBlink(lock == 0);
    EXPECT_EQ(pc::g_pc().blink_enabled, lock == 1);
  }
  pc::PcConfig cga;
  cga.adapter = pc::Adapter::Cga;
  pc::ResetPc(cga);
  pc::LockBlink(0);
  pc::PortOut(pc::port::kColorModeControl, 0x29);
  EXPECT_FALSE(pc::g_pc().blink_enabled);
  pc::LockBlink(-1);
  pc::PortOut(pc::port::kColorModeControl, 0x29);
  EXPECT_TRUE(pc::g_pc().blink_enabled);
}

// --- Printed text, read back by libvterm and compared cell for cell.

struct VtCell {
  char32_t glyph;
  int fg, bg;  // palette indices as sent (the 256-colour form)
  bool blink;
};

class Vt {
 public:
  Vt(int cols, int rows) : vt_(vterm_new(rows, cols)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
  }
  ~Vt() { vterm_free(vt_); }
  void Feed(const std::string& text) {
    // Line ends as a terminal with output processing sees them.
    std::string crlf;
    for (char c : text) {
      if (c == '\n') crlf += '\r';
      crlf += c;
    }
    vterm_input_write(vt_, crlf.data(), crlf.size());
  }
  VtCell At(int col, int row) {
    VTermScreenCell cell;
    vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
    VtCell out{cell.chars[0] ? cell.chars[0] : U' ', -1, -1, cell.attrs.blink != 0};
    if (VTERM_COLOR_IS_INDEXED(&cell.fg)) out.fg = cell.fg.indexed.idx;
    if (VTERM_COLOR_IS_INDEXED(&cell.bg)) out.bg = cell.bg.indexed.idx;
    if (VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)) out.bg = -1;
    return out;
  }

 private:
  VTerm* vt_;
  VTermScreen* screen_;
};

TEST(PrintTest, ColourTextMatchesThePictureCellForCell) {
  // A tall picture with every colour, bright backgrounds, blinking cells and
  // IBM graphics, printed in both blink modes.
  std::string art;
  for (int r = 0; r < 40; ++r) {
    for (int c = 0; c < 79; ++c) {
      const int attr = (r * 7 + c) & 0xFF;
      art += "\x1b[0;" + std::string(attr & 8 ? "1;" : "") + std::string(attr & 0x80 ? "5;" : "") +
             std::to_string(30 + (attr & 7)) + ";" + std::to_string(40 + ((attr >> 4) & 7)) + "m";
      art += static_cast<char>(c % 3 == 0 ? 0xDB : c % 3 == 1 ? 'A' + r % 26 : 0x03);
    }
    art += "\x1b[0m\r\n";
  }
  for (int8_t lock : {int8_t{1}, int8_t{0}}) {
    SCOPED_TRACE(int{lock});
    viewer::OffscreenOptions options;
    options.blink_lock = lock;
    const std::vector<uint8_t> bytes = Bytes(art);
    const viewer::Picture p = viewer::DrawOffscreen(bytes, formats::ReadSauce(bytes), options);
    ASSERT_EQ(p.kept_rows, 16);
    ASSERT_EQ(viewer::UsedRows(p), 40);
    const std::string text = viewer::PictureText(p, pc::terminal::ColorDepth::Palette256);
    Vt vt(80, 41);
    vt.Feed(text);
    int mismatches = 0;
    for (int r = 0; r < 40; ++r)
      for (int c = 0; c < 80 && mismatches < 5; ++c) {
        const uint16_t cell = p.Cell(c, r);
        const pc::hostkit::CellLook look = pc::hostkit::LookOf(cell, p.blink, true);
        const VtCell got = vt.At(c, r);
        const bool blank = look.ch == ' ' && look.bg == 0;
        if (blank) {  // left out at the end of a line: the default background
          if (got.glyph != U' ') ++mismatches;
          continue;
        }
        const bool ok = got.glyph == pc::kCp437Glyph[look.ch] &&
                        got.fg == pc::terminal::kVgaTo256[look.fg] &&
                        got.bg == pc::terminal::kVgaTo256[look.bg] &&
                        got.blink == (p.blink && (cell & 0x8000) != 0);
        if (!ok) {
          ++mismatches;
          ADD_FAILURE() << "cell " << c << "," << r << " glyph U+" << std::hex
                        << static_cast<uint32_t>(got.glyph) << std::dec << " fg " << got.fg
                        << " bg " << got.bg << " blink " << got.blink;
        }
      }
    EXPECT_EQ(mismatches, 0);
  }
}

TEST(PrintTest, PlainTextTrimsAndCutsAtTheRecord) {
  const std::string file = viewertest::WithSauce("\x1b[44m  hi  \x1b[0m\r\n\x01 \xB0\r\n\r\n\r\n");
  const std::vector<uint8_t> bytes = Bytes(file);
  const viewer::Picture p = viewer::DrawOffscreen(bytes, formats::ReadSauce(bytes));
  // The empty lines drawn after the last cell are no part of the text.
  EXPECT_EQ(viewer::PictureText(p, std::nullopt), "  hi\n\u263A \u2591\n");
  // The coloured form keeps the blue blanks and resets at every line end.
  const std::string colour = viewer::PictureText(p, pc::terminal::ColorDepth::TrueColor);
  EXPECT_NE(colour.find("48;2;0;0;170m  hi  \x1b[0m\n"), std::string::npos) << colour;
}

}  // namespace
