#include "viewer/viewer.h"

#include <algorithm>
#include <filesystem>

#include "pc/cp437.h"
#include "pc/host.h"
#include "pc/pc.h"
#include "render/ansi.h"
#include "render/console.h"
#include "viewer/files.h"
#include "viewer/format_picture.h"
#include "viewer/offscreen.h"

using namespace render;

namespace viewer {

namespace {

constexpr uint8_t kStatusAttr = 0x1F;  // bright white on blue
constexpr uint8_t kErrorAttr = 0x4E;   // yellow on red
constexpr uint8_t kBlankAttr = 0x07;
constexpr uint8_t kEsc = 27, kTab = 9, kBackspace = 8, kEnter = 13, kCtrlC = 3;
// While nothing delays the drawing, keys are looked at every this many bytes.
constexpr size_t kKeyCheckBytes = 4096;
// Rows a notch of the mouse wheel scrolls, as terminals do.
constexpr int kWheelRows = 3;

enum class Step : uint8_t { Next, Previous, Quit };

int ScreenRows() {
  return Con().ScreenRows;
}
int WindowRows() {
  return g_view().status ? ScreenRows() - 1 : ScreenRows();
}

// One key from the keyboard buffer, waiting for it (asleep in the host).
void ReadKey(uint8_t& ch, uint8_t& scan) {
  while (!KeyWaiting()) pc::PcWaitUntil(pc::kForever, true);
  ch = GetKey();
  scan = ch == 0 ? GetKey() : 0;
}

void ShowView() {
  const Picture& p = g_view().picture;
  const int window = WindowRows();
  const int cols = Con().ScreenCols;
  uint16_t* cells = VideoBuffer();
  for (int y = 0; y < window; ++y) {
    const int row = g_view().top + y;
    for (int x = 0; x < cols; ++x) {
      uint16_t cell = MakeCell(' ', kBlankAttr);
      if (row < p.rows && g_view().left + x < p.cols) cell = p.Cell(g_view().left + x, row);
      cells[y * cols + x] = cell;
    }
  }
  if (!g_view().status) return;
  const int last = std::min(g_view().top + window, g_view().total_rows);
  const std::string text = StatusText(g_view(), g_view().top + 1, last, cols);
  const uint8_t attr = g_view().error.empty() ? kStatusAttr : kErrorAttr;
  for (int x = 0; x < cols; ++x)
    cells[(ScreenRows() - 1) * cols + x] =
        MakeCell(static_cast<uint8_t>(text[static_cast<size_t>(x)]), attr);
}

Step Browse() {
  g_view().top = ClampTop(g_view().total_rows, g_view().total_rows, WindowRows());
  g_view().left = 0;
  pc::MouseReadWheel();  // turns made while the picture was drawn do not count
  for (;;) {
    ShowView();
    const int window = WindowRows();
    const int cols = Con().ScreenCols;
    int top = g_view().top;
    int left = g_view().left;
    // The wheel scrolls while no key waits.
    while (!KeyWaiting()) {
      if (const int notches = pc::MouseReadWheel(); notches != 0) {
        top += notches * kWheelRows;
        break;
      }
      pc::PcWaitUntil(pc::kForever, true);
    }
    uint8_t ch = 0, scan = 0;
    if (KeyWaiting()) ReadKey(ch, scan);
    switch (ActionOfKey(ch, scan)) {
      case ViewAction::LineUp:
        --top;
        break;
      case ViewAction::LineDown:
        ++top;
        break;
      case ViewAction::PageUp:
        top -= window;
        break;
      case ViewAction::PageDown:
        top += window;
        break;
      case ViewAction::Home:
        top = 0;
        break;
      case ViewAction::End:
        top = g_view().total_rows;
        break;
      case ViewAction::ToggleStatus: {
        // The bottom row stays where it is on the screen.
        const bool at_end = top + window >= g_view().total_rows;
        g_view().status = !g_view().status;
        if (at_end) top = g_view().total_rows;
        break;
      }
      case ViewAction::Next:
        return Step::Next;
      case ViewAction::Previous:
        if (g_view().index > 0) return Step::Previous;
        break;  // nothing before the first: the picture stays as it is
      case ViewAction::Quit:
        return Step::Quit;
      case ViewAction::ColumnsLeft:
        left -= cols / 2;
        break;
      case ViewAction::ColumnsRight:
        left += cols / 2;
        break;
      case ViewAction::None:
        break;
    }
    g_view().top = ClampTop(top, g_view().total_rows, WindowRows());
    g_view().left = ClampTop(left, g_view().picture.cols, cols);
  }
}

// Loads and draws the current file into g_view; false when the user ended
// the viewer while it drew.
bool PrepareFile() {
  const std::string& path = g_view().files[g_view().index];
  g_view().name = pc::Utf8ToCp437(std::filesystem::path(path).filename().string());
  g_view().sauce = {};
  g_view().error.clear();
  ScreenFile file;
  std::string error;
  bool go_on = true;
  if (LoadScreenFile(path, file, error)) {
    g_view().sauce = file.sauce;
    formats::Picture art;
    if (ReadFormatPicture(file, art, g_view().width)) {
      // XBin, BIN and the other formats: their picture as a whole, no drawing.
      g_view().picture = ToDrawnPicture(art);
      if (g_view().blink_lock < 0) pc::BiosSetBlink(g_view().picture.blink);
      if (!art.notes.empty()) g_view().error = art.notes.front();
    } else if (DrawWidth(file.sauce, g_view().width) != Con().ScreenCols) {
      std::string note;
      g_view().picture = DrawForExport(file, g_view().blink_lock, g_view().width, note);
      g_view().error = note;
    } else {
      go_on = DrawLive(file.bytes, file.sauce);
      g_view().picture = CapturePicture();
      if (g_scroll_back().dropped != 0)
        g_view().error =
            "scroll-back full: first " + std::to_string(g_scroll_back().dropped) + " rows dropped";
    }
    if (file.sauce.status == formats::SauceStatus::Broken && !file.sauce.problems.empty())
      g_view().error = file.sauce.problems.front();
  } else {
    // Nothing to draw: the status line tells why.
    SetWindow(1, 1, Con().ScreenCols, Con().ScreenRows);
    Con().ConsoleAttr = kBlankAttr;
    ClearWindow();
    StartScrollBack();
    StopScrollBack();
    g_view().error = error;
    g_view().picture = CapturePicture();
  }
  g_view().total_rows = std::max(UsedRows(g_view().picture), ScreenRows() - 1);
  g_view().total_rows = std::min(g_view().total_rows, g_view().picture.rows);
  return go_on;
}

}  // namespace

ViewAction ActionOfKey(uint8_t ch, uint8_t scan) {
  if (ch == 0) {
    switch (scan) {
      case pc::scan::kUp:
        return ViewAction::LineUp;
      case pc::scan::kDown:
        return ViewAction::LineDown;
      case pc::scan::kPgUp:
        return ViewAction::PageUp;
      case pc::scan::kPgDn:
        return ViewAction::PageDown;
      case pc::scan::kHome:
        return ViewAction::Home;
      case pc::scan::kEnd:
        return ViewAction::End;
      case pc::scan::kRight:
        return ViewAction::Next;
      case pc::scan::kLeft:
        return ViewAction::Previous;
      default:
        return ViewAction::None;
    }
  }
  switch (ch) {
    case ' ':
    case kEnter:
      return ViewAction::Next;
    case kBackspace:
      return ViewAction::Previous;
    case kTab:
      return ViewAction::ToggleStatus;
    case 'q':
    case 'Q':
    case kEsc:
    case kCtrlC:
      return ViewAction::Quit;
    case 'h':
      return ViewAction::ColumnsLeft;
    case 'l':
      return ViewAction::ColumnsRight;
    default:
      return ViewAction::None;
  }
}

int ClampTop(int top, int total, int window) {
  return std::clamp(top, 0, std::max(0, total - window));
}

std::string StatusText(const ViewerState& view, int first_row, int last_row, int width) {
  const std::string place =
      std::to_string(view.index + 1) + "/" + std::to_string(view.files.size());
  std::string about;
  if (!view.error.empty()) {
    about = view.error;
  } else if (view.sauce.status == formats::SauceStatus::Found) {
    const formats::SauceRecord& s = view.sauce.record;
    about = s.title.empty() ? "(untitled)" : s.title;
    if (!s.author.empty()) about += " by " + s.author;
    if (!s.group.empty()) about += " / " + s.group;
  }
  std::string rows = "rows " + std::to_string(first_row) + "-" + std::to_string(last_row) + " of " +
                     std::to_string(view.total_rows);
  if (view.picture.cols > width)
    rows += ", columns " + std::to_string(view.left + 1) + "-" +
            std::to_string(std::min(view.left + width, view.picture.cols)) + " of " +
            std::to_string(view.picture.cols);
  // When both do not fit, the name keeps up to two thirds of the room (losing its
  // start) and the SAUCE text the rest (losing its end).
  const auto w = static_cast<size_t>(std::max(width, 0));
  const std::string right = "  " + place + "  " + rows + " ";
  std::string name = " " + view.name;
  std::string middle = about.empty() ? "" : "  " + about;
  const size_t room = w > right.size() ? w - right.size() : 0;
  if (name.size() + middle.size() > room) {
    const size_t name_room =
        std::min(name.size(), std::max(room * 2 / 3, room - std::min(room, middle.size())));
    if (name.size() > name_room)
      name = name_room > 3 ? " .." + name.substr(name.size() - (name_room - 3)) : "";
    middle.resize(std::min(middle.size(), room - name.size()));
  }
  std::string line = name + middle;
  if (line.size() + right.size() <= w)
    line += std::string(w - line.size() - right.size(), ' ') + right;
  line.resize(w, ' ');
  return line;
}

bool DrawLive(Bytes file, const formats::SauceInfo& sauce) {
  SetWindow(1, 1, Con().ScreenCols, Con().ScreenRows);
  Con().ConsoleAttr = kBlankAttr;
  ClearWindow();
  AnsiReset();
  // 24-bit colours as the nearest of the screen's.
  Ansi().trueColor = true;
  ApplyBlinkChoice(g_view().blink_lock, sauce);
  StartScrollBack();
  // A key typed from now on ends every wait of the drawing (the delay, music,
  // a beep) at once; one typed ahead acts as if typed now.
  pc::KbdWatchKeys(true);
  if (KeyWaiting()) {
    uint8_t ch = 0, scan = 0;
    ReadKey(ch, scan);
    pc::KbdHostKey(ch, scan);
  }
  const size_t length = formats::DrawLength(file, sauce);
  uint32_t delay_us = g_view().delay_us;
  uint32_t owed_us = 0;
  bool keyed = false;
  bool go_on = true;
  uint16_t then = 0;  // a key the browsing takes after the drawing
  for (size_t i = 0; i < length; ++i) {
    AnsiWriteChar(file[i]);
    if (!keyed && delay_us != 0) {
      // Delays under a millisecond add up: the console's running deadline
      // keeps the whole file at bytes x delay.
      owed_us += delay_us;
      if (owed_us >= 1000) {
        DelayMs(owed_us / 1000);
        owed_us %= 1000;
      }
    }
    // Nothing else takes the host's input while nothing waits.
    if (!keyed && delay_us == 0 && i % kKeyCheckBytes == 0) pc::PcPoll();
    uint16_t key = 0;
    if (!keyed && pc::KbdWatchedKey(&key)) {
      keyed = true;
      const auto ch = static_cast<uint8_t>(key & 0xFF);
      const auto scan = static_cast<uint8_t>(key >> 8);
      const ViewAction action = ActionOfKey(ch, ch == 0 ? scan : 0);
      if (action == ViewAction::Quit) {
        go_on = false;
        break;
      }
      // Any other key: the rest at once, silently. Going back and the status
      // line then act as well; a key that would go on only ends the drawing.
      if (action == ViewAction::Previous || action == ViewAction::ToggleStatus) then = key;
    }
  }
  pc::KbdWatchKeys(false);
  if (then != 0) {
    const auto ch = static_cast<uint8_t>(then & 0xFF);
    pc::KbdHostKey(ch, static_cast<uint8_t>(then >> 8));
  }
  StopScrollBack();
  return go_on;
}

void RunViewer() {
  // Ctrl-C is a key here, and ends the viewer as q does.
  const bool check_break = Con().CheckBreak;
  SetCheckBreak(false);
  HideCursor();
  g_view().index = 0;
  while (g_view().index < g_view().files.size()) {
    if (!PrepareFile()) break;
    const Step step = Browse();
    if (step == Step::Quit) break;
    if (step == Step::Next)
      ++g_view().index;
    else
      --g_view().index;
  }
  Con().ConsoleAttr = Con().NormalAttr;
  SetWindow(1, 1, Con().ScreenCols, Con().ScreenRows);
  ClearWindow();
  ShowCursor();
  SetCheckBreak(check_break);
}

}  // namespace viewer
