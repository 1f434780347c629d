// The viewer through the simulated host: where a picture opens, the keys,
// moving between files, files it refuses, and the draw delay.
#include "viewer/viewer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "pc/pc.h"
#include "pc/sim_host.h"
#include "tests/support/start_console.h"
#include "tests/support/temp_dir.h"
#include "tests/viewer/sauce_fixture.h"
#include "viewer/command_line.h"

namespace {

std::string NumberedRows(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += "row " + std::to_string(i) + "\r\n";
  return s;
}

std::string Trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// A key as the script gives it: a character, or an extended key (ch 0); or
// with neither, a turn of the mouse wheel.
struct Key {
  uint8_t ch, scan;
  int wheel = 0;
};
constexpr Key Wheel(int notches) {
  return {0, 0, notches};
}
constexpr Key Ext(uint8_t scan) {
  return {0, scan};
}
constexpr Key kTab{'\t', pc::scan::kTab};

class ViewerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.ok()); }
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = dir_.path() + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // Runs the viewer afresh over the files with these keys. With end_with_q
  // false the run stops when the keys are used up, with the screen as the
  // viewer shows it; returns whether the viewer ended by itself.
  bool Run(const std::vector<std::string>& files, const std::vector<Key>& keys,
           uint32_t delay_us = 0) {
    PowerOn();
    viewer::g_view().files = files;
    viewer::g_view().delay_us = delay_us;
    for (const Key& k : keys) {
      if (k.wheel != 0)
        host_->Wheel(k.wheel);
      else
        host_->Key(k.ch, k.scan);
    }
    try {
      viewer::RunViewer();
    } catch (const pc::SimStarved&) {
      return false;
    }
    return true;
  }
  std::string Row(int row) const { return Trimmed(host_->Row(row)); }
  // A fresh machine on a new simulated host, the interpreter started.
  void PowerOn() {
    host_.reset();  // the old host gives the machine up before the machine goes
    machine_.reset();
    machine_ = std::make_unique<pc::MachineScope>();
    host_ = std::make_unique<pc::SimHost>();
    zvtest::StartInterpreter();
  }

  zvtest::TempDir dir_{"zvview"};
  std::unique_ptr<pc::MachineScope> machine_;
  std::unique_ptr<pc::SimHost> host_;
};

TEST_F(ViewerTest, OpensAtTheEndAndScrollsThroughThePicture) {
  viewertest::RecordFields fields;
  fields.title = "Tall One";
  fields.author = "Zed";
  fields.group = "Crew";
  const std::string tall =
      Write("tall picture.ans", viewertest::WithSauce(NumberedRows(100), fields));
  using namespace pc::scan;
  struct Step {
    std::vector<Key> keys;
    std::string first, last;  // rows 1 and 24 of the screen
  } steps[] = {
      {{}, "row 77", "row 100"},
      {{Ext(kHome)}, "row 1", "row 24"},
      {{Ext(kHome), Ext(kUp)}, "row 1", "row 24"},
      {{Ext(kHome), Ext(kDown)}, "row 2", "row 25"},
      {{Ext(kHome), Ext(kPgDn)}, "row 25", "row 48"},
      {{Ext(kHome), Ext(kPgDn), Ext(kPgUp), Ext(kPgUp)}, "row 1", "row 24"},
      {{Ext(kHome), Ext(kEnd)}, "row 77", "row 100"},
      {{Ext(kDown)}, "row 77", "row 100"},
      {{Ext(kPgUp), Ext(kPgUp), Ext(kPgUp), Ext(kPgUp)}, "row 1", "row 24"},
      {{Key{'x', 0x2D}}, "row 77", "row 100"},
      {{Wheel(-2)}, "row 71", "row 94"},  // three rows a notch
      {{Ext(kHome), Wheel(1)}, "row 4", "row 27"},
      {{Wheel(5)}, "row 77", "row 100"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << s.keys.size() << " keys, then " << s.first);
    EXPECT_FALSE(Run({tall}, s.keys));
    EXPECT_EQ(Row(1), s.first);
    EXPECT_EQ(Row(24), s.last);
  }
  // The status line: name, place, SAUCE fields, the rows shown.
  Run({tall}, {});
  const std::string status = Row(25);
  EXPECT_EQ(status.find(" tall picture.ans  Tall One by Zed / Crew  "), 0u) << status;
  EXPECT_TRUE(status.ends_with("  1/1  rows 77-100 of 100")) << status;
  EXPECT_EQ(host_->Attr(1, 25), 0x1F);
  // Tab hides it: the picture takes all 25 rows, its last row at the bottom.
  Run({tall}, {kTab});
  EXPECT_EQ(Row(1), "row 76");
  EXPECT_EQ(Row(25), "row 100");
  Run({tall}, {kTab, kTab});
  EXPECT_EQ(Row(25).substr(0, 17), " tall picture.ans");
}

// Beyond its scroll-back the viewer says how many of the first rows it lost.
TEST_F(ViewerTest, AFullScrollBackIsSaidInTheStatusLine) {
  // 5,100 line ends: the cursor ends on row 5,101, so 5,076 rows scrolled off.
  EXPECT_FALSE(Run({Write("tall.ans", NumberedRows(5100))}, {}));
  EXPECT_EQ(Row(24), "row 5100");
  EXPECT_NE(Row(25).find("scroll-back full: first 76 rows dropped"), std::string::npos) << Row(25);
  EXPECT_EQ(host_->Attr(1, 25), 0x4E);
  EXPECT_FALSE(Run({Write("tall.ans", NumberedRows(5000))}, {}));
  EXPECT_EQ(Row(25).find("dropped"), std::string::npos) << Row(25);
}

TEST_F(ViewerTest, KeysMoveBetweenFilesAndEndTheViewer) {
  const std::string a = Write("a.ans", "first file");
  const std::string b = Write("b.ans", "second file");
  const std::string c = Write("c.ans", "third file");
  using namespace pc::scan;
  struct Case {
    std::vector<Key> keys;
    std::string shown;  // row 1 when the keys are used up
  } cases[] = {
      {{{' ', kSpace}}, "second file"},
      {{{'\r', kEnter}}, "second file"},
      {{Ext(kRight), Ext(kRight)}, "third file"},
      {{Ext(kRight), Ext(kLeft)}, "first file"},
      {{Ext(kRight), {8, kBackspace}}, "first file"},
      {{Ext(kLeft)}, "first file"},  // nothing before the first
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.shown);
    EXPECT_FALSE(Run({a, b, c}, k.keys));
    EXPECT_EQ(Row(1), k.shown);
  }
  // q, Q and Esc end it, as does moving on from the last file; the screen
  // is left clear with the cursor shown.
  for (const std::vector<Key>& keys :
       std::vector<std::vector<Key>>{{{'q', 0x10}},
                                     {{'Q', 0x10}},
                                     {{27, kEsc}},
                                     {{' ', kSpace}, {' ', kSpace}, {' ', kSpace}}}) {
    EXPECT_TRUE(Run({a, b, c}, keys));
    EXPECT_EQ(Trimmed(host_->Screen().substr(0, 80)), "");
    EXPECT_TRUE(host_->CursorVisible());
  }
}

TEST_F(ViewerTest, RefusedFilesAreNamedInTheStatusLine) {
  const std::string fifo = dir_.path() + "/pipe.ans";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string big = dir_.path() + "/big.ans";
  ASSERT_EQ(truncate(Write("big.ans", "").c_str(), 100 << 20), 0);  // sparse: costs nothing
  const std::string broken = Write("broken.ans", "art\x1a" + std::string("SAUCE00 cut"));
  struct Case {
    std::string path, message;
  } cases[] = {
      {fifo, "not a regular file"},
      {"/dev/zero", "not a regular file"},
      {dir_.path(), "a directory"},
      {big, "104857600 bytes"},
      {dir_.path() + "/missing.ans", "No such file"},
      {broken, "cut short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_FALSE(Run({c.path, c.path}, {}));
    EXPECT_NE(Row(25).find(c.message), std::string::npos) << Row(25);
    EXPECT_NE(Row(25).find("1/2"), std::string::npos) << Row(25);
    EXPECT_EQ(host_->Attr(1, 25), 0x4E);
  }
  EXPECT_EQ(Row(1), "art");  // what comes before a broken record is still shown
}

// Delays under a millisecond add up: at 14,400 baud a byte takes 0.69 ms.
TEST_F(ViewerTest, DrawDelayFollowsTheModemSpeed) {
  struct Case {
    uint32_t baud;
    size_t bytes;
    uint64_t ms;
  } cases[] = {{2400, 2400, 10000}, {9600, 960, 1000}, {14400, 1440, 1000}, {14400, 7, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.baud);
    const std::string path = Write("timed.ans", std::string(c.bytes, 'x'));
    Run({path}, {}, viewer::BaudDelayUs(c.baud));
    // Within a millisecond of bytes x 10 bits / baud.
    EXPECT_NEAR(static_cast<double>(host_->NowMs()), static_cast<double>(c.ms), 1.0);
  }
}

TEST_F(ViewerTest, AKeyWhileDrawingFinishesAtOnceOrEnds) {
  const std::string path = Write("slow.ans", std::string(2400, 'x') + "end");
  auto run_with_key_at = [&](uint8_t ch, uint8_t scan) {
    PowerOn();
    viewer::g_view().files = {path};
    viewer::g_view().delay_us = viewer::BaudDelayUs(2400);
    host_->KeyAt(1000, ch, scan);
    try {
      viewer::RunViewer();
      return true;
    } catch (const pc::SimStarved&) {
      return false;
    }
  };
  EXPECT_FALSE(run_with_key_at('x', 0x2D));
  EXPECT_LT(host_->NowMs(), 1100u);  // the rest came at once
  EXPECT_NE(host_->Screen().find("end"), std::string::npos);
  EXPECT_TRUE(run_with_key_at('q', 0x10));
  EXPECT_LT(host_->NowMs(), 1100u);
}

// A key ends the drawing at the virtual time it comes, whatever holds the
// drawing up (a delay, music of one piece or of many, bells with and without
// sound, nothing at all): Space gives the rest of the picture at once and
// silently, q, Esc and Ctrl-C end the viewer, Tab gives the rest and hides the
// status line, Left gives the rest and stays (nothing before the first file).
TEST_F(ViewerTest, AKeyEndsTheDrawingAtOnceWhateverHoldsItUp) {
  const std::string piece = "\x1b[MF T120 L4 CDEFGAB CDEFGAB\x0e";  // 7 s
  std::string pieces;
  for (int i = 0; i < 5; ++i) pieces += "\x1b[MF T120 L4 CDEFGA\x0e piece\r\n";  // 3 s each
  struct State {
    const char* name;
    std::string bytes;
    uint32_t delay_us;
    uint64_t key_ms;  // when the key comes
    bool sound = true;
  } states[] = {
      {"plain", NumberedRows(3000), 0, 0},
      {"draw delay", std::string(2400, 'x'), 5000, 1000},
      {"baud", std::string(2400, 'x'), viewer::BaudDelayUs(2400), 1000},
      {"one piece of music", "before" + piece, 0, 1000},
      {"many pieces of music", pieces, 0, 1000},
      {"music with a draw delay", pieces, 1000, 1000},
      {"bells with sound", std::string(100, '\a'), 0, 1000},  // 25 s of beeps
      {"bells without sound", std::string(2400, '\a'), 5000, 1000, false},
  };
  enum class After { Ends, Shown, StatusHidden };
  struct Press {
    const char* name;
    uint8_t ch, scan;  // ch 3 with no scan code: Ctrl-C from the terminal
    After after;
  } presses[] = {
      {"Space", ' ', pc::scan::kSpace, After::Shown},
      {"q", 'q', 0x10, After::Ends},
      {"Esc", 27, pc::scan::kEsc, After::Ends},
      {"Ctrl-C", 3, 0, After::Ends},
      {"Left", 0, pc::scan::kLeft, After::Shown},
      {"Tab", '\t', pc::scan::kTab, After::StatusHidden},
      {"h", 'h', 0x23, After::Shown},
      {"l", 'l', 0x26, After::Shown},
  };
  for (const State& st : states) {
    const std::string path = Write("held.ans", st.bytes + "\r\nthe end");
    for (const Press& k : presses) {
      SCOPED_TRACE(testing::Message() << st.name << ", " << k.name);
      PowerOn();
      host_->SetAudio(st.sound);
      viewer::g_view().files = {path};
      viewer::g_view().delay_us = st.delay_us;
      if (k.ch == 3 && k.scan == 0)
        host_->CtrlCAt(st.key_ms);
      else
        host_->KeyAt(st.key_ms, k.ch, k.scan);
      bool ended = true;
      try {
        viewer::RunViewer();
      } catch (const pc::SimStarved&) {
        ended = false;
      } catch (const pc::SimExit& e) {  // the viewer ends, not the program
        ADD_FAILURE() << "the program ended with " << e.code;
      }
      EXPECT_EQ(ended, k.after == After::Ends);
      EXPECT_EQ(host_->NowMs(), st.key_ms);
      for (const pc::ToneChange& t : host_->Tones()) {
        EXPECT_TRUE(t.at_ms < st.key_ms || t.hz == 0) << t.hz << " Hz at " << t.at_ms;
      }
      // Without sound the bell rings at most once a beep's length.
      EXPECT_LE(host_->Bells(), static_cast<int>(st.key_ms / pc::kBeepMs) + 1);
      switch (k.after) {
        case After::Ends:  // the screen left blank, the cursor back
          EXPECT_EQ(host_->Screen().find_first_not_of(" \n"), std::string::npos);
          EXPECT_TRUE(host_->CursorVisible());
          break;
        case After::Shown:
          EXPECT_NE(host_->Screen().find("the end"), std::string::npos);  // the whole picture
          EXPECT_NE(Row(25).find("1/1"), std::string::npos) << Row(25);
          break;
        case After::StatusHidden:
          EXPECT_NE(host_->Screen().find("the end"), std::string::npos);
          EXPECT_EQ(Row(25).find("1/1"), std::string::npos) << Row(25);
          break;
      }
    }
  }
}

// Left while the second file draws: its drawing ends at once and the first
// file is shown.
// A picture wider than the screen (SAUCE width 160) scrolls sideways by half
// a screen with l and h, up to its last column; the status line names the
// columns shown.
TEST_F(ViewerTest, AWidePictureScrollsSideways) {
  viewertest::RecordFields wide;
  wide.width = 160;
  std::string line;
  for (int c = 0; c < 160; c += 10)
    line += "col" + std::to_string(c) + std::string(10 - 3 - std::to_string(c).size(), '.');
  const std::string path = Write("wide.ans", viewertest::WithSauce(line + line, wide));
  struct Case {
    std::vector<Key> keys;
    std::string row1_starts, columns;
  } cases[] = {
      {{}, "col0......col10", "columns 1-80 of 160"},
      {{{'l', 0x26}}, "col40.....col50", "columns 41-120 of 160"},
      {{{'l', 0x26}, {'l', 0x26}, {'l', 0x26}}, "col80.....col90", "columns 81-160 of 160"},
      {{{'l', 0x26}, {'l', 0x26}, {'h', 0x23}}, "col40.....", "columns 41-120 of 160"},
      {{{'h', 0x23}}, "col0......", "columns 1-80 of 160"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(Run({path}, c.keys));
    EXPECT_EQ(Row(1).find(c.row1_starts), 0u) << Row(1);
    EXPECT_EQ(Row(2).find(c.row1_starts), 0u) << "the second row, not wrapped at 80";
    EXPECT_NE(Row(25).find(c.columns), std::string::npos) << Row(25);
  }
}

TEST_F(ViewerTest, AFormatPictureIsShownAsItsReaderReadsIt) {
  // XBin: its header, then 4 x 2 cells (character, attribute), no palette
  // or font. Drawn as a stream, the header's ^Z would end it at once.
  std::string xbin("XBIN\x1a\x04\x00\x02\x00\x10\x00", 11);
  for (const char* row : {"Hi!!", "ok  "})
    for (int c = 0; c < 4; ++c) xbin += std::string{row[c], row[0] == 'H' ? '\x1e' : '\x4f'};
  const std::string path = Write("tiny.xb", xbin);
  EXPECT_FALSE(Run({path}, {}));
  EXPECT_EQ(Row(1), "Hi!!");
  EXPECT_EQ(Row(2), "ok");
  const viewer::Picture& p = viewer::g_view().picture;
  ASSERT_EQ(p.cols, 4);
  EXPECT_EQ(p.Cell(0, 0), 0x1E00 | 'H');
  EXPECT_EQ(p.Cell(1, 1), 0x4F00 | 'k');
}

TEST_F(ViewerTest, LeftWhileDrawingGoesBackAtOnce) {
  const std::string first = Write("a first.ans", "first file");
  const std::string slow = Write("b slow.ans", std::string(2400, 'x'));
  PowerOn();
  viewer::g_view().files = {first, slow};
  viewer::g_view().delay_us = 5000;  // 12 s for the second file
  host_->Ext(pc::scan::kRight);
  host_->ExtAt(1000, pc::scan::kLeft);
  EXPECT_THROW(viewer::RunViewer(), pc::SimStarved);
  EXPECT_LT(host_->NowMs(), 1100u);
  EXPECT_EQ(Row(1), "first file");
  EXPECT_NE(Row(25).find("1/2"), std::string::npos) << Row(25);
}

}  // namespace

namespace {

// A long name and a long SAUCE text share the line: both stay readable.
TEST(StatusLine, NameAndSauceShareTheRoom) {
  viewer::ViewerState view;
  view.files = {"a", "b"};
  view.total_rows = 100;
  view.sauce.status = formats::SauceStatus::Found;
  view.sauce.record.title = "Rorschach";
  view.sauce.record.author = "Someone";
  struct Case {
    std::string name, starts, has;
  } cases[] = {
      {"short.ans", " short.ans  Rorschach by Someone ", "1/2  rows 1-24 of 100 "},
      {std::string(70, 'n') + ".ans", " ..nnnn", "  Rorschach"},
  };
  for (const Case& c : cases) {
    view.name = c.name;
    const std::string line = viewer::StatusText(view, 1, 24, 80);
    EXPECT_EQ(line.size(), 80u);
    EXPECT_EQ(line.find(c.starts), 0u) << line;
    EXPECT_NE(line.find(c.has), std::string::npos) << line;
    EXPECT_TRUE(line.ends_with("1/2  rows 1-24 of 100 ")) << line;
  }
}

}  // namespace
