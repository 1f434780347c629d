// Offscreen pictures on machines of their own: one made in the middle of a
// running show leaves the show as it was, and two threads draw at once.
#include "viewer/offscreen.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <latch>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "formats/sauce.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "render/ansi.h"
#include "render/console.h"
#include "slideshow/showstate.h"
#include "slideshow/zevo.h"
#include "tests/slideshow/zevo_fixture.h"
#include "tests/viewer/sauce_fixture.h"

using namespace render;
using namespace slideshow;

namespace {

std::vector<uint8_t> Bytes(const std::string& s) {
  return {s.begin(), s.end()};
}

// A picture that changes much of what a PC keeps: 60 rows scrolled in colour,
// an iCE record (bright backgrounds), a tune, the cursor moved.
std::string BusyPicture() {
  std::string art = "\x1b[2J\x1b[1;33;45m";
  for (int r = 1; r <= 60; ++r) art += "busy line " + std::to_string(r) + "\x1b[K\r\n";
  art += "\x1b[MT200 L16 CDEFG\x0e\x1b[10;40H\x1b[5;44mX";
  viewertest::RecordFields ice;
  ice.flags = 1;
  return viewertest::WithSauce(art, ice);
}

void ExpectSamePicture(const viewer::Picture& got, const viewer::Picture& want) {
  EXPECT_EQ(got.cols, want.cols);
  EXPECT_EQ(got.rows, want.rows);
  EXPECT_EQ(got.kept_rows, want.kept_rows);
  EXPECT_EQ(got.blink, want.blink);
  EXPECT_EQ(got.cursor_col, want.cursor_col);
  EXPECT_EQ(got.cursor_row, want.cursor_row);
  EXPECT_TRUE(got.cells == want.cells);
}

// What a running show has: its screen and the machine's state.
struct ShowSnapshot {
  std::vector<uint16_t> vram;
  std::vector<uint8_t> bda, crtc;
  bool blink = false;
  uint8_t border = 0;
  const pc::Host* host = nullptr;
  int cursor_x = 0, cursor_y = 0;
  uint8_t console_attr = 0, ansi_attr = 0;
  AnsiMode ansi_state{};
  std::string cur_file, cwd;
  size_t tones = 0;
  uint64_t now_ms = 0;

  static ShowSnapshot Take(pc::SimHost& host) {
    ShowSnapshot s;
    s.vram.assign(pc::g_pc().vram.begin(), pc::g_pc().vram.end());
    s.bda.assign(pc::g_pc().bda.begin(), pc::g_pc().bda.end());
    s.crtc.assign(pc::g_pc().crtc.begin(), pc::g_pc().crtc.end());
    s.blink = pc::g_pc().blink_enabled;
    s.border = pc::g_pc().border;
    s.host = pc::CurrentHost();
    s.cursor_x = CursorX();
    s.cursor_y = CursorY();
    s.console_attr = Con().ConsoleAttr;
    s.ansi_attr = Ansi().attr;
    s.ansi_state = Ansi().state;
    s.cur_file = ShowState().CurFileName.str();
    s.cwd = pc::g_dos().cwd;
    s.tones = host.Tones().size();
    s.now_ms = host.NowMs();
    return s;
  }
  bool operator==(const ShowSnapshot&) const = default;
};

// A Manual show of the files of the current directory from the main menu,
// then Quit, on the current machine and this host; `during` runs at the
// show's first wait for a key with A.ANS shown. The screens of every sleep
// and how the run ended.
std::pair<std::vector<std::string>, int> RunShow(zvtest::ZevoHost& host,
                                                 const std::function<void()>& during) {
  bool done = false;
  host.on_input_wait = [&](zvtest::ZevoHost&) {
    if (done || ShowState().CurFileName.str() != "A.ANS") return;
    done = true;
    during();
  };
  host.Keys("MNNEQ");
  std::string arg0 = "zevo";
  char* argv[] = {arg0.data(), nullptr};
  int code = -1;
  try {
    pc::ActiveHost().Exit(ZevoMain(1, argv));
  } catch (const pc::SimExit& e) {
    code = e.code;
  } catch (const pc::SimStarved&) {
    code = -2;
  }
  EXPECT_TRUE(done);
  std::vector<std::string> screens;
  for (const zvtest::Nap& n : host.naps) screens.push_back(n.screen);
  return {screens, code};
}

using MidShowTest = zvtest::ZevoTest;

TEST_F(MidShowTest, AnOffscreenPictureLeavesTheRunningShowUntouched) {
  Put("a.ans", "\x1b[2J\x1b[1;36mFILE A\x1b[5;5H\x1b[44mblue");
  Put("b.ans", "\x1b[2JFILE B");
  const std::vector<uint8_t> busy = Bytes(BusyPicture());
  const formats::SauceInfo sauce = formats::ReadSauce(busy);
  viewer::OffscreenOptions options;
  options.scroll_back = 30;
  // The picture as drawn with no show around it.
  const viewer::Picture alone = viewer::DrawOffscreen(busy, sauce, options);
  ASSERT_EQ(alone.kept_rows, 30);
  ASSERT_FALSE(alone.blink);
  // The show as it goes without the picture.
  std::pair<std::vector<std::string>, int> plain;
  {
    pc::MachineScope fresh;
    zvtest::ZevoHost quiet;
    ASSERT_EQ(pc::DosChDir(root), 0);
    plain = RunShow(quiet, [] {});
  }

  viewer::Picture during_show;
  bool untouched = false;
  const auto shown = RunShow(host, [&] {
    const ShowSnapshot before = ShowSnapshot::Take(host);
    during_show = viewer::DrawOffscreen(busy, sauce, options);
    untouched = ShowSnapshot::Take(host) == before;
  });
  EXPECT_TRUE(untouched);
  ExpectSamePicture(during_show, alone);
  EXPECT_EQ(shown.second, plain.second);
  EXPECT_EQ(shown.first, plain.first);
}

// Two files drawn over and over on two threads at once come out as each
// does alone.
TEST(OffscreenThreads, TwoPicturesDrawnAtOnceMatchThemDrawnInTurn) {
  std::vector<std::vector<uint8_t>> files;
  for (const char* name : {"sunset.ans", "rocket.ans"}) {
    std::ifstream in(std::string(ZV_SOURCE_DIR) + "/samples/" + name, std::ios::binary);
    files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    ASSERT_FALSE(files.back().empty()) << name;
  }
  files.push_back(Bytes(BusyPicture()));
  // A long one, so that the two threads' drawings overlap.
  std::string scroller;
  for (int r = 0; r < 3000; ++r)
    scroller += "\x1b[" + std::to_string(31 + r % 7) + "mline " + std::to_string(r) + "\r\n";
  files.push_back(Bytes(scroller));
  std::vector<viewer::Picture> alone;
  for (const auto& f : files) alone.push_back(viewer::DrawOffscreen(f, formats::ReadSauce(f)));

  constexpr int kRounds = 12;
  std::vector<std::vector<viewer::Picture>> drawn(2);
  std::latch start(2);
  auto draw = [&](size_t t) {
    start.arrive_and_wait();
    for (int i = 0; i < kRounds; ++i) {
      const auto& f = files[(t + static_cast<size_t>(i)) % files.size()];
      drawn[t].push_back(viewer::DrawOffscreen(f, formats::ReadSauce(f)));
    }
  };
  std::thread first(draw, 0), second(draw, 1);
  first.join();
  second.join();
  for (size_t t = 0; t < 2; ++t) {
    ASSERT_EQ(drawn[t].size(), static_cast<size_t>(kRounds));
    for (int i = 0; i < kRounds; ++i) {
      SCOPED_TRACE(testing::Message() << "thread " << t << " round " << i);
      ExpectSamePicture(drawn[t][static_cast<size_t>(i)],
                        alone[(t + static_cast<size_t>(i)) % files.size()]);
    }
  }
}

}  // namespace

namespace {

struct WidthCase {
  const char* name;
  bool sauce;
  uint8_t data_type, file_type;
  uint16_t tinfo1;
  int given;  // --width, 0 none
  int want;
};

const WidthCase kWidthCases[] = {
    {"no record: 80", false, 1, 1, 160, 0, 80},
    {"ANSI record: its TInfo1", true, 1, 1, 160, 0, 160},
    {"ASCII record", true, 1, 0, 44, 0, 44},
    {"AVATAR record", true, 1, 5, 120, 0, 120},
    {"TInfo1 0: 80", true, 1, 1, 0, 0, 80},
    {"TInfo1 past the widest screen: 80", true, 1, 1, 1001, 0, 80},
    {"a RIP record is no stream: 80", true, 1, 3, 640, 0, 80},
    {"another data type: 80", true, 2, 1, 160, 0, 80},
    {"--width wins", true, 1, 1, 160, 132, 132},
    {"--width 1000", false, 1, 1, 0, 1000, 1000},
};

TEST(DrawWidth, TheRecordsWidthOrTheUsersOr80) {
  for (const WidthCase& c : kWidthCases) {
    SCOPED_TRACE(c.name);
    formats::SauceInfo sauce;
    if (c.sauce) {
      sauce.status = formats::SauceStatus::Found;
      sauce.record.data_type = c.data_type;
      sauce.record.file_type = c.file_type;
      sauce.record.tinfo[0] = c.tinfo1;
    }
    EXPECT_EQ(viewer::DrawWidth(sauce, c.given), c.want);
  }
}

TEST(DrawForExport, AWideRecordDrawsOnAScreenThatWideWithItsColours) {
  viewertest::RecordFields wide;
  wide.width = 120;
  const std::string art = std::string(100, '.') + "\x1b[1;1;2;3tX" + std::string(19, '.') + "Y";
  viewer::ScreenFile file;
  file.bytes = Bytes(viewertest::WithSauce(art, wide));
  file.sauce = formats::ReadSauce(file.bytes);
  std::string note;
  const viewer::Picture p = viewer::DrawForExport(file, -1, 0, note);
  EXPECT_EQ(note, "");
  ASSERT_EQ(p.cols, 120);
  EXPECT_EQ(p.Cell(100, 0) & 0xFF, 'X');
  EXPECT_EQ(p.Colors(100, 0), uint64_t{pc::kTrueColorBit | 0x010203});
  EXPECT_EQ(p.Cell(0, 1) & 0xFF, 'Y') << "wrapped at 120";
  // --width over the record's.
  const viewer::Picture narrow = viewer::DrawForExport(file, -1, 80, note);
  ASSERT_EQ(narrow.cols, 80);
  EXPECT_EQ(narrow.Cell(20, 1) & 0xFF, 'X');
}

// Hostile files: 2 MB of line feeds, bare and as AVATAR repeats (255 line
// feeds for every 3 bytes). The drawing stops where the picture holds its
// most cells, says so, and never scrolls more rows than that; the blank rows
// are no part of an output.
TEST(DrawForExport, LineFeedsWithoutEndAreCutAtTheCellLimit) {
  constexpr size_t kSize = 2 << 20;
  std::string bare(kSize, '\n');
  bare.insert(0, "top");
  std::string repeats;
  while (repeats.size() < kSize) repeats += "\x19\n\xff";
  const std::pair<std::string, int> files[] = {{bare, 1}, {repeats, 0}};
  for (const auto& [bytes, drawn] : files) {
    viewer::ScreenFile file;
    file.bytes = Bytes(bytes);
    file.sauce = formats::ReadSauce(file.bytes);
    std::string note;
    const viewer::Picture p = viewer::DrawForExport(file, -1, 0, note);
    const int kept = static_cast<int>(viewer::kMaxPictureCells / 80);
    EXPECT_EQ(p.kept_rows, kept);
    EXPECT_EQ(p.rows, kept + 25);
    EXPECT_EQ(note, "picture cut after " + std::to_string(kept + 25) + " rows (" +
                        std::to_string(viewer::kMaxPictureCells) + " cells at most)");
    EXPECT_EQ(viewer::DrawnRows(p), drawn) << "the line feeds add no rows to an output";
  }
}

}  // namespace
