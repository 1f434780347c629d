#include "dialogs/msgbox.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "pc/sim_host.h"
#include "render/console.h"
#include "tests/support/start_dialogs.h"
#include "toolkit/toolkit.h"

using namespace render;
using namespace toolkit;
using namespace dialogs;

namespace {

using pc::mousebtn::kRight;
namespace scan = pc::scan;

using Cells = std::vector<uint16_t>;

// The simulated host that also photographs the screen whenever the program
// sleeps, so a waiting box can be inspected as the user saw it.
class ProbeHost : public pc::SimHost {
 public:
  using pc::SimHost::SimHost;
  std::vector<Cells> shots;
  std::vector<bool> cursor_shown;
  void WaitUntil(uint64_t deadline_ms, bool wake_on_input) override {
    shots.push_back(All());
    cursor_shown.push_back(CursorVisible());
    pc::SimHost::WaitUntil(deadline_ms, wake_on_input);
  }
  void Forget() {
    shots.clear();
    cursor_shown.clear();
  }
  Cells All() const {
    Cells c;
    for (int y = 1; y <= 25; ++y)
      for (int x = 1; x <= 80; ++x) c.push_back(Cell(x, y));
    return c;
  }
};

uint8_t Ch(const Cells& s, int x, int y) {
  return CellChar(s[static_cast<size_t>((y - 1) * 80 + x - 1)]);
}
uint8_t At(const Cells& s, int x, int y) {
  return CellAttr(s[static_cast<size_t>((y - 1) * 80 + x - 1)]);
}
template <size_t N>
std::string Bytes(const char (&s)[N]) {
  return std::string(s, N - 1);
}
std::string Text(const Cells& s, int x, int y, int len) {
  std::string t;
  for (int i = 0; i < len; ++i) t += static_cast<char>(Ch(s, x + i, y));
  return t;
}

// Cells that differ between two screens outside a rectangle.
int ChangedOutside(const Cells& a, const Cells& b, int x1, int y1, int x2, int y2) {
  int n = 0;
  for (int y = 1; y <= 25; ++y) {
    for (int x = 1; x <= 80; ++x) {
      size_t i = static_cast<size_t>((y - 1) * 80 + x - 1);
      if ((x < x1 || x > x2 || y < y1 || y > y2) && a[i] != b[i]) ++n;
    }
  }
  return n;
}

// Everything a closed box must leave as it found it.
struct Outside {
  Cells screen;
  int cur_x, cur_y;
  uint16_t shape;
  uint16_t win[4];
  size_t color_depth, windows, regions, region_depth;
  bool regions_on;
  ColorSet colors;

  static Outside Take(const ProbeHost& h) {
    uint16_t shape = 0;
    pc::BiosGetCursor(nullptr, nullptr, &shape);
    return {h.All(),
            CursorX(),
            CursorY(),
            shape,
            {Con().WindMinX, Con().WindMinY, Con().WindMaxX, Con().WindMaxY},
            Kit().color_stack.size(),
            Kit().windows.size(),
            Kit().regions.size(),
            Kit().region_stack.size(),
            Kit().regions_on,
            Kit().colors};
  }
  void ExpectSame(const Outside& o) const {
    EXPECT_EQ(screen, o.screen) << "screen not restored";
    EXPECT_EQ(cur_x, o.cur_x);
    EXPECT_EQ(cur_y, o.cur_y);
    EXPECT_EQ(shape, o.shape);
    EXPECT_EQ(std::vector<uint8_t>(win, win + 4), std::vector<uint8_t>(o.win, o.win + 4));
    EXPECT_EQ(color_depth, o.color_depth);
    EXPECT_EQ(windows, o.windows);
    EXPECT_EQ(regions, o.regions);
    EXPECT_EQ(region_depth, o.region_depth);
    EXPECT_EQ(regions_on, o.regions_on);
    EXPECT_EQ(colors.say, o.colors.say);
    EXPECT_EQ(colors.cur, o.colors.cur);
  }
};

struct MsgBoxTest : ::testing::Test {
  pc::MachineScope machine;  // a fresh machine for every test
  ProbeHost host;

  void SetUp() override { Start(); }
  void Start() {
    host.Forget();
    zvtest::StartDialogs();
    // A busy background: every cell differs from its neighbours.
    for (int y = 1; y <= 25; ++y)
      for (int x = 1; x <= 80; ++x)
        WriteCell(x, y,
                  MakeCell(static_cast<uint8_t>('a' + (x * 7 + y) % 26),
                           static_cast<uint8_t>((x * 3 + y * 5) & 0x7F)));
    MoveCursor(5, 20);
    Kit().regions_on = true;  // the caller's own mouse state, to be kept
  }

  // A box that closes: the screen and the kit are checked to be as before.
  uint8_t Ask(std::string_view text, std::string_view options) {
    Outside before = Outside::Take(host);
    screen_before = before.screen;
    host.Forget();
    uint8_t r = MsgBox(text, options);
    Outside::Take(host).ExpectSame(before);
    return r;
  }
  // Nothing was drawn outside the rectangle while the box was shown.
  void ExpectOnlyInside(const Cells& shot, int x1, int y1, int x2, int y2) const {
    EXPECT_EQ(ChangedOutside(shot, screen_before, x1, y1, x2, y2), 0);
  }
  Cells screen_before;
  // The screen the user saw before the first input arrived.
  const Cells& Shown() const { return host.shots.at(0); }
};

// --- Geometry

// A box before any caller has changed a setting: centred, style 1, no title,
// black on light grey for frame and text.
TEST_F(MsgBoxTest, FiveLettersWaitingIsTheKnownBox) {
  const MsgSettingsRec& m = Msg().Settings;
  EXPECT_EQ(m.TopRow, 255);
  EXPECT_EQ(m.Style, 1);
  EXPECT_EQ(m.Title, "");
  EXPECT_EQ(std::vector<int>({m.TextFg, m.TextBg, m.FrameFg, m.FrameBg}),
            std::vector<int>({0, 7, 0, 7}));
  EXPECT_EQ(std::vector<int>({m.SelectedFg, m.SelectedBg, m.ButtonFg, m.ButtonBg}),
            std::vector<int>({15, 0, 0, 7}));
  host.Keys("x");
  EXPECT_EQ(Ask("Hello", MsgWait), 'X');
  const Cells& s = Shown();
  EXPECT_EQ(Ch(s, 30, 11), 218);  // frame 30..51, rows 11..13
  EXPECT_EQ(Ch(s, 51, 11), 191);
  EXPECT_EQ(Ch(s, 30, 13), 192);
  EXPECT_EQ(Ch(s, 51, 13), 217);
  EXPECT_NE(Ch(s, 29, 11), 218);
  EXPECT_EQ(Text(s, 31, 11, 20), std::string(20, '\xC4'));  // no title in the top edge
  EXPECT_EQ(At(s, 30, 11), 0x70);                           // frame colours
  EXPECT_EQ(At(s, 40, 11), 0x70);
  EXPECT_EQ(Text(s, 32, 13, 18), " Press any key... ");
  EXPECT_EQ(Text(s, 31, 12, 20), std::string(7, ' ') + "Hello" + std::string(8, ' '));
  EXPECT_EQ(At(s, 31, 12), 0x70);  // interior in the text colours
  EXPECT_EQ(MsgBoxLeft(), 30);
  EXPECT_EQ(MsgBoxTop(), 11);
  EXPECT_FALSE(host.cursor_shown.at(0)) << "hidden while waiting";
}

TEST_F(MsgBoxTest, WidestLineFillsTheScreen) {
  std::string line(80, '=');
  line[75] = '>';
  line[76] = '!';
  MsgBox(line, MsgStay);
  EXPECT_EQ(host.Char(1, 11), 218);
  EXPECT_EQ(host.Char(80, 11), 191);
  EXPECT_EQ(host.Char(3, 12), '=');
  EXPECT_EQ(host.Char(78, 12), '>');  // cut after 76 characters
  EXPECT_EQ(host.Char(79, 12), ' ');
  EXPECT_EQ(MsgBoxLeft(), 1);
}

TEST_F(MsgBoxTest, MoveUpKeepsTopRowAndShowsWhatFits) {
  struct Case {
    uint8_t top_row;
    int lines;
    std::string_view options;
    int t, b;
  } cases[] = {
      {20, 8, MsgStay, 16, 25},  // bottom would be 29: moved up to the last row
      {3, 2, MsgStay, 3, 6},
      {255, 30, MsgStay, 1, 25},  // taller than the screen: 23 lines shown
      {255, 22, MsgStay, 1, 24},  // centring would put the top edge on row 0
      {255, 30, "Buttons=Ok", 1, 25},
  };
  for (const Case& c : cases) {
    Start();
    Outside before = Outside::Take(host);
    std::string text;
    for (int i = 1; i <= c.lines; ++i) text += (i > 1 ? ";L" : "L") + std::to_string(i);
    MsgSettings().TopRow = c.top_row;
    if (c.options == MsgStay) {
      MsgBox(text, c.options);
    } else {
      host.Keys("\r");
      MsgBox(text, c.options);
    }
    const Cells& s = c.options == MsgStay ? host.All() : host.shots.at(0);
    SCOPED_TRACE(c.lines);
    EXPECT_EQ(MsgBoxTop(), c.t);
    EXPECT_EQ(MsgSettings().TopRow, c.top_row);
    int x = MsgBoxLeft();
    EXPECT_EQ(Ch(s, x, c.t), 218);
    EXPECT_EQ(Ch(s, x, c.b), 192);
    EXPECT_EQ(Text(s, x + 2, c.t + 1, 2), "L1");
    if (c.options != MsgStay) {
      EXPECT_EQ(Text(s, x + 2, c.b - 4, 3), "L20");  // buttons keep three rows
      EXPECT_EQ(Text(s, x + 3, c.b - 2, 2), "Ok");
    } else if (c.lines > 23) {
      EXPECT_EQ(Text(s, x + 2, c.b - 1, 3), "L23");
    }
    if (c.options == MsgStay) {
      MsgClose();
      EXPECT_EQ(host.All(), before.screen);
    }
  }
}

TEST_F(MsgBoxTest, FiftyRowScreen) {
  pc::PcConfig cfg;
  cfg.rows = 50;
  ProbeHost h(cfg);
  Start();
  MsgBox("x", MsgStay);
  EXPECT_EQ(MsgBoxTop(), 23);  // (50 - 3) div 2
  MsgTitle(48, 1, "");
  MsgBox("a;b;c", MsgStay);
  EXPECT_EQ(MsgBoxTop(), 46);
  EXPECT_EQ(h.Char(MsgBoxLeft(), 50), 192);
  MsgClose();
}

// --- Markup

TEST_F(MsgBoxTest, LinesAndCentring) {
  // Without "centertext" every line starts at L; with it each is centred, and
  // the blank left before the keyword belongs to the last line.
  MsgBox("ab;abcd;abcdef", MsgStay);
  int L = MsgBoxLeft() + 2;
  EXPECT_EQ(L, 38);
  EXPECT_EQ(host.Text(L, 11, 2), "ab");
  EXPECT_EQ(host.Text(L, 12, 4), "abcd");
  EXPECT_EQ(host.Text(L, 13, 6), "abcdef");
  MsgBox("ab;abcd;abcdef CeNtErTeXt", MsgStay);
  L = MsgBoxLeft() + 2;
  EXPECT_EQ(L, 37);  // w = 7
  EXPECT_EQ(host.Text(L, 11, 7), "  ab   ");
  EXPECT_EQ(host.Text(L, 12, 7), " abcd  ");
  EXPECT_EQ(host.Text(L, 13, 8), "abcdef  ");
  EXPECT_EQ(host.Char(L + 8, 13), 179);
  MsgBox("a;;b", MsgStay);
  EXPECT_EQ(host.Char(MsgBoxLeft(), 10), 218);  // three lines: rows 10..14
  EXPECT_EQ(host.Text(MsgBoxLeft() + 2, 12, 1), " ");
  EXPECT_EQ(host.Text(MsgBoxLeft() + 2, 13, 1), "b");
  MsgClose();
  EXPECT_EQ(Kit().windows.size(), 0u);
}

TEST_F(MsgBoxTest, TimeoutKeyword) {
  // Without digits the keyword is text and there is no limit.
  host.KeyAt(60000, 'k', pc::ScanCodeOf('k'));
  EXPECT_EQ(Ask("Wait timeout= here", MsgWait), 'K');
  EXPECT_EQ(host.NowMs(), 60000u);
  EXPECT_NE(Text(Shown(), 1, 12, 80).find("Wait timeout= here"), std::string::npos);

  uint64_t t0 = host.NowMs();
  EXPECT_EQ(Ask("Going timeout=5", MsgWait), 0);
  EXPECT_GE(host.NowMs() - t0, 4990u);  // 91 ticks, then one more
  EXPECT_LE(host.NowMs() - t0, 5100u);
  EXPECT_NE(Text(Shown(), 1, 12, 80).find("Going "), std::string::npos);
  EXPECT_EQ(Text(Shown(), 1, 12, 80).find("timeout"), std::string::npos);

  // Six digits at most are read (and removed); the value stops at 32,767.
  host.Keys("q");
  Ask("T TIMEOUT=1234567x", MsgWait);
  EXPECT_NE(Text(Shown(), 1, 12, 80).find("T 7x"), std::string::npos);
}

TEST_F(MsgBoxTest, EmptyTextShowsNothing) {
  EXPECT_EQ(Ask("", MsgWait), 0);
  EXPECT_EQ(Ask("centertext", "YN"), 0);
  EXPECT_EQ(Ask("timeout=3", MsgWait), 0);
  EXPECT_EQ(MsgBoxLeft(), 40);
  EXPECT_EQ(MsgBoxTop(), 255);
  EXPECT_TRUE(host.shots.empty());
}

// --- Options and results

TEST_F(MsgBoxTest, OptionsFormsAndResults) {
  struct Case {
    const char* name;
    std::string_view options;
    std::function<void(ProbeHost&)> script;
    uint8_t result;
    bool prompt;
  } cases[] = {
      {"wait any key", MsgWait, [](ProbeHost& h) { h.Keys("a"); }, 'A', true},
      {"wait F1", MsgWaitHilite, [](ProbeHost& h) { h.Ext(scan::kF1); }, 187, true},
      {"wait click", MsgWaitScroll, [](ProbeHost& h) { h.Click(35, 12); }, ' ', true},
      {"wait right click", MsgWait, [](ProbeHost& h) { h.Click(30, 13, kRight); }, ' ', true},
      {"click off the box", MsgWait,
       [](ProbeHost& h) {
         h.Click(29, 12);
         h.Keys("z");
       },
       'Z', true},
      {"empty", "", [](ProbeHost& h) { h.Keys("q"); }, 'Q', false},
      {"YN", "YN",
       [](ProbeHost& h) {
         h.Keys("x\x1b");
         h.Click(40, 12);
         h.Keys("y");
       },
       'Y', false},
      {"yn esc", "yn\x1b", [](ProbeHost& h) { h.Keys("\x1b"); }, 27, false},
      {"click as space", "YN ", [](ProbeHost& h) { h.Click(40, 12); }, ' ', false},
      {"cp437 letters", "\x8E", [](ProbeHost& h) { h.Key(0x84, 0x28); }, 0x8E, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start();
    c.script(host);
    EXPECT_EQ(Ask("Hello", c.options), c.result);
    EXPECT_EQ(Text(Shown(), 30, 13, 22).find("Press") != std::string::npos, c.prompt);
    EXPECT_TRUE(host.ScriptDone());
  }
}

TEST_F(MsgBoxTest, PromptModes) {
  MsgColors(15, 1, 0, 7);
  host.Keys("a");
  Ask("Hello", MsgWaitHilite);
  EXPECT_EQ(At(Shown(), 32, 13), 0x1F);
  EXPECT_EQ(At(Shown(), 49, 13), 0x1F);
  EXPECT_EQ(At(Shown(), 31, 13), 0x1F);  // the frame itself

  host.Keys("a");
  Ask("Hello", MsgWait);
  EXPECT_EQ(At(Shown(), 32, 13), 0x70);

  // The scrolling prompt turns left by one every three ticks.
  host.KeyAt(host.NowMs() + 700, 'a', pc::ScanCodeOf('a'));
  Ask("Hello", MsgWaitScroll);
  std::vector<std::string> seen;
  for (const Cells& s : host.shots) {
    std::string p = Text(s, 32, 13, 18);
    if (seen.empty() || seen.back() != p) seen.push_back(p);
  }
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen[0], " Press any key... ");
  EXPECT_EQ(seen[1], "Press any key...  ");
  EXPECT_EQ(seen[2], "ress any key...  P");
}

TEST_F(MsgBoxTest, WithoutMouseTheKeysStillAnswer) {
  pc::PcConfig cfg;
  cfg.mouse_present = false;
  ProbeHost h(cfg);
  Start();
  h.Click(40, 12);
  h.Keys("y");
  EXPECT_EQ(MsgBox("Hello", "YN "), 'Y');
  EXPECT_TRUE(Kit().regions.empty());
}

// --- Buttons

struct ButtonCase {
  const char* name;
  std::function<void(ProbeHost&)> script;
  uint8_t result;
};

TEST_F(MsgBoxTest, ButtonsByKeysAndMouse) {
  // "Sure?" with Yes/No: row " Yes    No   " (13), L = 34, T = 9, B = 14,
  // buttons on row 12: " Yes " at 34, " No " at 41.
  ButtonCase cases[] = {
      {"enter", [](ProbeHost& h) { h.Keys("\r"); }, 'Y'},
      {"tab enter", [](ProbeHost& h) { h.Keys("\t\r"); }, 'N'},
      {"space wraps", [](ProbeHost& h) { h.Keys("  \r"); }, 'Y'},
      {"right",
       [](ProbeHost& h) {
         h.Ext(scan::kRight);
         h.Keys("\r");
       },
       'N'},
      {"shift-tab",
       [](ProbeHost& h) {
         h.Ext(scan::kTab);
         h.Keys("\r");
       },
       'N'},
      {"hot key", [](ProbeHost& h) { h.Keys("xn"); }, 'N'},
      {"esc", [](ProbeHost& h) { h.Keys("\x1b"); }, 27},
      {"right click", [](ProbeHost& h) { h.Click(46, 10, kRight); }, 27},
      {"click no", [](ProbeHost& h) { h.Click(42, 12); }, 'N'},
      {"click yes face end", [](ProbeHost& h) { h.Click(38, 12); }, 'Y'},
      {"click shadow column",
       [](ProbeHost& h) {
         h.Click(39, 12);
         h.Keys("\r");
       },
       'Y'},
      {"press no, release off",
       [](ProbeHost& h) {
         h.MouseTo(42, 12, 1);
         h.MouseTo(60, 20, 0);
         h.Keys("\r");
       },
       'N'},
  };
  for (const ButtonCase& c : cases) {
    SCOPED_TRACE(c.name);
    Start();
    c.script(host);
    EXPECT_EQ(Ask("Sure?", "Buttons=Yes No"), c.result);
    EXPECT_TRUE(host.ScriptDone());
  }
}

TEST_F(MsgBoxTest, ButtonHighlightAndShadow) {
  host.Ext(scan::kLeft);  // from the first to the last
  host.Keys("\r");
  EXPECT_EQ(Ask("Sure?", "Buttons=Yes No"), 'N');
  const Cells& first = host.shots.at(0);
  EXPECT_EQ(Text(first, 34, 12, 5), " Yes ");
  EXPECT_EQ(Text(first, 41, 12, 4), " No ");
  EXPECT_EQ(At(first, 34, 12), 0x0F);
  EXPECT_EQ(Ch(first, 39, 12), 220);
  EXPECT_EQ(At(first, 39, 12), 0x70);  // black on the text background
  EXPECT_EQ(Text(first, 34, 13, 7), " \xDF\xDF\xDF\xDF\xDF ");
  EXPECT_EQ(At(first, 41, 12), 0x70);
  const Cells& second = host.shots.at(1);
  EXPECT_EQ(At(second, 34, 12), 0x70);
  EXPECT_EQ(Ch(second, 39, 12), ' ');
  EXPECT_EQ(Text(second, 35, 13, 5), "     ");
  EXPECT_EQ(At(second, 41, 12), 0x0F);
  EXPECT_EQ(Ch(second, 45, 12), 220);
  EXPECT_EQ(Text(second, 41, 13, 6), " \xDF\xDF\xDF\xDF ");

  // A press on another button moves the highlight there, and it leaves again.
  host.MouseTo(42, 12, 1);
  host.Keys("\t\r");
  EXPECT_EQ(Ask("Sure?", "Buttons=Yes No"), 'Y');
  EXPECT_EQ(At(host.shots.at(1), 34, 12), 0x70);
  EXPECT_EQ(At(host.shots.at(1), 41, 12), 0x0F);
  const Cells& back = host.shots.at(2);
  EXPECT_EQ(At(back, 34, 12), 0x0F);
  EXPECT_EQ(At(back, 41, 12), 0x70);
  EXPECT_EQ(Text(back, 42, 13, 4), "    ");
}

TEST_F(MsgBoxTest, MonoButtons) {
  pc::PcConfig mono;
  mono.adapter = pc::Adapter::Mda;
  mono.start_mode = 7;
  ProbeHost h(mono);
  Start();
  h.Keys("\r");
  EXPECT_EQ(MsgBox("Sure?", "Buttons=Yes No"), 'Y');
  // Labels end in two blanks, faces have no shadow: " Yes   No  " (11), L = 35.
  EXPECT_EQ(Text(h.shots.at(0), 35, 12, 11), " Yes   No  ");
  EXPECT_EQ(At(h.shots.at(0), 35, 12), 0x0F);
  EXPECT_EQ(Ch(h.shots.at(0), 36, 13), ' ');
  // Sixteen buttons at most.
  std::string many = "Buttons=";
  for (char ch = 'a'; ch <= 't'; ++ch) many += std::string(1, ch) + " ";
  h.Keys("qp");
  EXPECT_EQ(MsgBox("Pick", many), 'P');
  EXPECT_TRUE(h.ScriptDone());
}

TEST_F(MsgBoxTest, ButtonRowsAndLayouts) {
  // Spaces are trimmed and runs collapse; hot keys come out upper-cased; two
  // lines without centring put the row at L.
  host.Keys("o");
  EXPECT_EQ(Ask("A;longer line here", "xx BUTTONS=  ok   cancel  "), 'O');
  int L = MsgBoxLeft() + 2;
  EXPECT_EQ(L, 33);
  EXPECT_EQ(Text(Shown(), L, 13, 4), " ok ");
  EXPECT_EQ(Text(Shown(), L + 6, 13, 8), " cancel ");

  // Whole labels within 76 columns: the fourth is dropped, and nothing is
  // drawn beyond the box.
  host.Keys("d\x1b");
  Ask("Pick", "Buttons=Aaaaaaaaaaaaaaaaaaaa Bbbbbbbbbbbbbbbbbbbb Cccccccccccccccccccc Dddd");
  EXPECT_EQ(Text(Shown(), 1, 12, 80).find("Dddd"), std::string::npos);
  EXPECT_NE(Text(Shown(), 1, 12, 80).find("Cccc"), std::string::npos);
  ExpectOnlyInside(Shown(), MsgBoxLeft(), MsgBoxTop(), 78, MsgBoxTop() + 5);

  // "Buttons=" with no word: only a cancel ends the box.
  host.Keys("\r \x1b");
  EXPECT_EQ(Ask("Nothing", "Buttons="), 27);
  EXPECT_TRUE(host.ScriptDone());
}

TEST_F(MsgBoxTest, ButtonsTimeOut) {
  uint64_t t0 = host.NowMs();
  host.KeyAt(t0 + 1000, '\t', scan::kTab);
  EXPECT_EQ(Ask("Sure? timeout=2", "Buttons=Yes No"), 27);
  EXPECT_GE(host.NowMs() - t0, 1970u);  // 36 ticks, then one more
  EXPECT_LE(host.NowMs() - t0, 2040u);
}

// --- Time

TEST_F(MsgBoxTest, DeadlineJustAfterMidnight) {
  host.SetTimeOfDay(86400000 - 2000);  // 23:59:58
  uint64_t t0 = host.NowMs();
  EXPECT_EQ(Ask("Night timeout=5", MsgWait), 0);
  EXPECT_GE(host.NowMs() - t0, 4900u);  // not at once; the deadline wraps one tick early
  EXPECT_LE(host.NowMs() - t0, 5100u);

  // An ignored key before midnight does not end a box whose deadline lies after it.
  host.SetTimeOfDay(86400000 - 2000);
  t0 = host.NowMs();
  host.KeyAt(t0 + 1000, 'x', pc::ScanCodeOf('x'));
  EXPECT_EQ(Ask("Night timeout=5", "YN"), 0);
  EXPECT_GE(host.NowMs() - t0, 4900u);
  EXPECT_LE(host.NowMs() - t0, 5100u);

  // An ignored key in the deadline's own tick ends the box as the timeout does.
  host.SetTimeOfDay(0);
  t0 = host.NowMs();
  host.KeyAt(t0 + 1000, 'x', pc::ScanCodeOf('x'));  // tick 18 = the deadline
  EXPECT_EQ(Ask("Day timeout=1", "YN"), 0);
  EXPECT_EQ(host.NowMs(), t0 + 1000);
}

// --- Kept boxes

TEST_F(MsgBoxTest, StayTwiceThenClose) {
  Cells original = host.All();
  uint16_t shape = 0;
  pc::BiosGetCursor(nullptr, nullptr, &shape);
  EXPECT_EQ(MsgBox("First box, the wider one", MsgStay), 0);
  EXPECT_EQ(Msg().KeptBoxes, 1);
  EXPECT_TRUE(host.CursorVisible());
  EXPECT_EQ(host.CursorCol(), 5);
  EXPECT_EQ(host.CursorRow(), 20);
  EXPECT_EQ(MsgBox("Second", MsgStayNoCursor), 0);
  EXPECT_TRUE(host.shots.empty()) << "a kept box does not wait";
  EXPECT_EQ(Msg().KeptBoxes, 1);
  EXPECT_EQ(Kit().windows.size(), 1u);
  EXPECT_FALSE(host.CursorVisible());
  // The first box is gone: only the second box differs from the original.
  EXPECT_EQ(ChangedOutside(host.All(), original, MsgBoxLeft(), 11, MsgBoxLeft() + 9, 13), 0);
  MsgClose();
  EXPECT_EQ(Msg().KeptBoxes, 0);
  EXPECT_EQ(host.All(), original);
  EXPECT_TRUE(host.CursorVisible());
  MsgClose();  // nothing left: the stack is not touched
  EXPECT_EQ(Kit().windows.size(), 0u);
  EXPECT_TRUE(Kit().color_stack.empty());
  EXPECT_TRUE(Kit().region_stack.empty());

  // A waiting box closes a kept one before drawing.
  MsgBox("Kept", MsgStay);
  host.Keys("a");
  MsgBox("Next", MsgWait);
  EXPECT_EQ(host.All(), original);
  EXPECT_EQ(Msg().KeptBoxes, 0);
}

TEST_F(MsgBoxTest, CursorShapeRules) {
  pc::BiosSetCursorShape(0x0506);
  host.Keys("a");
  Ask("Hi", MsgWait);

  pc::PcConfig mono;
  mono.adapter = pc::Adapter::Mda;
  mono.start_mode = 7;
  ProbeHost h(mono);
  Start();
  EXPECT_FALSE(Msg().ColorDisplay);
  pc::BiosSetCursorShape(0x0607);
  MsgBox("Hi", MsgStayNoCursor);
  EXPECT_EQ(Msg().SavedCursor, 0x0C0D);
  EXPECT_FALSE(h.CursorVisible());
  MsgClose();
  uint16_t shape = 0;
  pc::BiosGetCursor(nullptr, nullptr, &shape);
  EXPECT_EQ(shape, 0x0C0D);
}

// --- Drawing

TEST_F(MsgBoxTest, ColourCodes) {
  SetHiColors(14, 4);
  size_t depth = Kit().color_stack.size();
  // Text colours 0 on 7 (70h).
  MsgBox(Bytes("a\1b\2c\0d\3e\0f\4g\0h\5i\0j"), MsgStay);
  int x = MsgBoxLeft() + 2;
  struct {
    char ch;
    uint8_t attr;
  } want[] = {{'a', 0x70}, {'b', 0x78}, {'c', 0x70}, {'d', 0x70}, {'e', 0x4E},
              {'f', 0x70}, {'g', 0xF0}, {'h', 0x70}, {'i', 0x07}, {'j', 0x70}};
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(host.Char(x + i, 12), want[i].ch);
    EXPECT_EQ(host.Attr(x + i, 12), want[i].attr) << want[i].ch;
  }
  EXPECT_EQ(Kit().color_stack.size(), depth);
  EXPECT_EQ(host.Char(x + 10, 12), ' ');  // codes take no column
  MsgClose();

  // Codes left open carry to the next line and are closed before the prompt.
  host.Keys("a");
  Ask(Bytes("\0\1A;B"), MsgWait);
  EXPECT_EQ(Text(Shown(), 32, 11, 1), "A");
  EXPECT_EQ(At(Shown(), 32, 11), 0x78);
  EXPECT_EQ(At(Shown(), 32, 12), 0x78);
  EXPECT_EQ(At(Shown(), 33, 13), 0x70);
  EXPECT_EQ(Msg().ColorPushes, 0);
}

TEST_F(MsgBoxTest, CodesWithoutByteZeroShowAndStayInside) {
  // Bytes 1-5 take no width here but are written: the line is cut at the margin.
  std::string line(70, 'x');
  line += "\1\1\1\1\1\1";
  host.Keys("a");
  Ask(line, "");
  ExpectOnlyInside(Shown(), 4, 11, 77, 13);
  MsgBox(line, MsgStay);
  EXPECT_EQ(MsgBoxLeft(), 4);  // w = 70
  EXPECT_EQ(host.Char(6, 12), 'x');
  EXPECT_EQ(host.Char(76, 12), 1);
  EXPECT_EQ(host.Char(77, 12), 179);  // the frame is intact
  MsgClose();
}

TEST_F(MsgBoxTest, StyleShadowAndGrowthRestoreExactly) {
  MsgTitle(255, 0xE4, "Help");
  MsgColors(15, 1, 15, 1);
  host.Keys("a");
  Ask("Some help text", MsgWait);
  const Cells& s = host.shots.back();  // the earlier ones are the growing box
  // kind 4 raised on blue, the title centred, the shadow on the right and below.
  EXPECT_EQ(Ch(s, 30, 11), 214);
  EXPECT_EQ(At(s, 30, 11), 0x19);
  EXPECT_EQ(At(s, 51, 13), 0x10);
  EXPECT_EQ(Text(s, 39, 11, 4), "Help");
  EXPECT_EQ(At(s, 52, 12), 0x08);
  EXPECT_EQ(At(s, 53, 14), 0x08);
  EXPECT_EQ(At(s, 32, 14), 0x08);
  EXPECT_NE(At(s, 31, 14), 0x08);
  EXPECT_EQ(host.SleptMs(), 19u * 20u);  // grown in twentieths
}

TEST_F(MsgBoxTest, CallersWindowAndCursorAreKept) {
  SetWindow(10, 5, 60, 20);
  MoveCursor(3, 4);
  host.Keys("a");
  Ask("Hello", MsgWait);  // Ask compares window and cursor
  EXPECT_EQ(Ch(Shown(), 30, 11), 218);
  EXPECT_EQ(Text(Shown(), 32, 13, 18), " Press any key... ");
}

}  // namespace
