/*
 * Reads a directory's entries through the DOS search calls, filters them by the request's
 * attribute words, sorts them with directories first, and shows them in a framed pop-up list
 * driven by ListRun. ListRun decodes each event with ListInputOf, moves the position with the pure
 * StepList, redraws, then acts on what the step leaves: choose, cancel or scroll while the button
 * is held. OpenBox saves the window, colours, cursor and mouse state and CloseBox restores them,
 * so every list open is paired with a close. The tag list keeps its entries and marks in the
 * shared PickLists record, so NextTag, called afterwards, hands the marked names out one at a
 * time.
 */
#include "screens/picklist.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "pc/cp437.h"
#include "pc/pc.h"
#include "render/console.h"
#include "toolkit/toolkit.h"

using namespace render;
using namespace toolkit;

namespace screens {

namespace {

namespace mev = pc::mouseev;

// Put in front of directory names so that the byte sort places every directory before any
// printable name.
constexpr uint8_t kDirSortChar = 0x01;
// The cell drawn in the mark column of a marked entry in a tag list.
constexpr uint8_t kMarkChar = 0x10;
// Drawn on the right frame when entries lie above or below the rows shown.
constexpr uint8_t kUpArrow = 0x18, kDownArrow = 0x19;
// Names are padded to this width so the SIZE&DATE text of every row starts in the same column.
constexpr int kNameWidth = 15;

// One BIOS timer tick: 65,536 PIT cycles at 1.193182 MHz, about 54.9 ms.
constexpr uint64_t kTickMs = 55;

// Region codes besides the rows (1..rows).
constexpr uint16_t kDragCode = 0x8002, kUpCode = 0x8003, kDownCode = 0x8004;

// The request once parsed; attr holds the DOS attribute bits of the attribute words, 0 when none
// was given.
struct Options {
  std::string mask;
  uint8_t attr = 0;
  bool no_ext = false, normal = false, size_date = false, add_dirs = false;
  std::string seed;
};

// The mask runs to the first blank, and option words are found as substrings anywhere after it.
// For example, "*.txt hidden seed=readme.txt" gives mask "*.TXT", attr faHidden and seed
// "README.TXT".
Options ParseRequest(std::string_view request) {
  std::string s = UpperStr(TrimRight(TrimLeft(Cut(request, 79))));
  Options o;
  size_t blank = s.find(' ');
  o.mask = s.substr(0, blank);
  std::string rest = blank == std::string::npos ? "" : s.substr(blank);
  auto has = [&](const char* word) { return rest.find(word) != std::string::npos; };
  o.no_ext = has("NOEXTENSION");
  if (has("READONLY")) o.attr |= pc::faReadOnly;
  if (has("HIDDEN")) o.attr |= pc::faHidden;
  if (has("SYSTEM")) o.attr |= pc::faSysFile;
  if (has("DIRECTORY")) o.attr |= pc::faDirectory;
  if (has("ANYFILE")) o.attr |= pc::faAnyFile;
  o.normal = has("NORMAL");
  o.size_date = has("SIZE&DATE");
  o.add_dirs = has("ADDDIRECTORIES");
  // The seed runs from after "SEED=" to the next blank or to the end.
  if (size_t p = rest.find("SEED="); p != std::string::npos) {
    o.seed = rest.substr(p + 5);
    o.seed = o.seed.substr(0, o.seed.find(' '));
  }
  return o;
}

bool IsDirEntry(const ListEntry& e) {
  return !e.Name.empty() && static_cast<uint8_t>(e.Name[0]) == kDirSortChar;
}

// The name as the row shows it: without the sort character of a directory.
std::string_view Shown(const ListEntry& e) {
  std::string_view n = e.Name;
  return IsDirEntry(e) ? n.substr(1) : n;
}

// who names the calling list in the fatal message when the kit's heap cannot take one more entry.
void AddEntry(EntryList& list, ListEntry e, const char* who) {
  if (!list.push_back(std::move(e)))
    FatalError(kErrNoMemory, std::string("Insufficient Memory ") + who);
}

// The Linux name of the entry a search step has just put into r.
std::string_view FoundRealName(const pc::SearchRec& r) {
  // r.next counts the found entries already handed out, so the entry just returned sits at next -
  // 1; outside that range the DOS name is used.
  return r.next > 0 && r.next <= r.found.size() ? std::string_view(r.found[r.next - 1].real)
                                                : std::string_view(r.Name);
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return UpCaseChar(static_cast<uint8_t>(x)) == UpCaseChar(static_cast<uint8_t>(y));
         });
}

// Real is kept only when the Linux name differs by more than case. A directory becomes
// "\x01[NAME]" with no Info and ignores NOEXTENSION; with NOEXTENSION, "README.TXT" becomes
// "README".
ListEntry MakeEntry(const pc::SearchRec& r, const Options& o) {
  ListEntry e;
  std::string_view real = FoundRealName(r);
  if (!SameIgnoringCase(real, r.Name)) e.Real = pc::Utf8ToCp437(real);
  if (r.Attr & pc::faDirectory) {
    e.Name = std::string(1, static_cast<char>(kDirSortChar)) + "[" + r.Name + "]";
    return e;
  }
  e.Name = o.no_ext ? r.Name.substr(0, r.Name.find('.')) : r.Name;
  if (o.size_date) e.Info = SizeDateText(r.Size, r.Time);
  return e;
}

// Reads, filters and sorts the entries of dir matching the mask's name part.
// An entry is plain when it has no attribute bit but the archive and the
// read-only bits.
EntryList ReadEntries(const Options& o, const std::string& dir, const std::string& pattern,
                      const char* who) {
  // seen holds the names the first pass kept, so the directory pass does not list one twice.
  EntryList list;
  std::set<std::string> seen;
  pc::SearchRec r;
  for (int err = pc::DosFindFirst(dir + pattern, o.attr, &r); err == 0; err = pc::DosFindNext(&r)) {
    // Only "." is skipped; ".." stays and is listed as "[..]".
    if (r.Name == ".") continue;
    // The archive bit is ignored both for being plain and for matching the attribute words.
    uint8_t a = r.Attr & static_cast<uint8_t>(~pc::faArchive);
    bool plain = (a & ~pc::faReadOnly) == 0;
    // With no attribute words only plain entries are kept. With HIDDEN alone, a read-only file has
    // no bit in common with attr and NORMAL is off, so it is dropped.
    bool keep = o.attr == 0 ? plain : ((a & o.attr) != 0 || (o.normal && plain));
    if (!keep) continue;
    if (o.add_dirs) seen.insert(r.Name);
    AddEntry(list, MakeEntry(r, o), who);
  }
  // ADDDIRECTORIES lists every subdirectory through "*.*", whatever the mask's name part is.
  if (o.add_dirs) {
    for (int err = pc::DosFindFirst(dir + "*.*", pc::faDirectory, &r); err == 0;
         err = pc::DosFindNext(&r)) {
      if (!(r.Attr & pc::faDirectory) || r.Name == "." || seen.count(r.Name)) continue;
      AddEntry(list, MakeEntry(r, o), who);
    }
  }
  // std::string compares bytes as unsigned characters.
  list.stable_sort([](const ListEntry& a, const ListEntry& b) { return a.Name < b.Name; });
  return list;
}

// Frame corners in screen positions. Rows counts the lines between the top and bottom frames,
// never less than 1; Inner counts the columns between the side frames.
struct ListRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Rows() const { return std::max(bottom - top - 1, 1); }
  int Inner() const { return right - left - 1; }
};

// The width comes from the options, and the settings' Right is used only when the title would not
// fit. The bottom shrinks to fit few entries: with Top 11, Bottom 21 and 4 entries, bottom becomes
// 16, which leaves 4 rows.
ListRect ListBox(const ListSettings& s, bool tag, const Options& o, int entries) {
  ListRect b;
  b.left = s.Left;
  b.top = s.Top;
  b.right = s.Left + (tag ? 18 : 17);
  // Without extensions or directories the names are shorter, so the box is six columns narrower.
  if (o.no_ext && !o.add_dirs) b.right = s.Left + (tag ? 12 : 11);
  if (o.size_date) b.right += 26;
  if (static_cast<int>(s.Title.size()) > b.right - b.left - 1) b.right = s.Right;
  b.bottom = s.Bottom;
  if (entries < b.bottom - b.top - 1) b.bottom = b.top + entries + 1;
  return b;
}

// What a list changes around it and puts back when it closes.
struct Surroundings {
  // Window corners as Con holds them, counted from 0; CloseBox adds 1 when it sets them back.
  uint16_t wmin_x = 0;
  uint8_t wmin_y = 0;
  uint16_t wmax_x = 0;
  uint8_t wmax_y = 0;
  uint8_t cur_row = 0, cur_col = 0;
  uint16_t shape = 0;
};

// Saves everything before changing anything. The full-screen window is set first, so the pushed
// window, which reaches two columns past the right frame and one row below the bottom, is not
// clipped by the caller's window.
Surroundings OpenBox(const ListRect& b, const ListSettings& s, std::string_view title) {
  Surroundings saved{Con().WindMinX, Con().WindMinY, Con().WindMaxX, Con().WindMaxY};
  pc::BiosGetCursor(&saved.cur_row, &saved.cur_col, &saved.shape);
  SetWindow(1, 1, Con().ScreenCols, Con().ScreenRows);
  PushWindow(b.left, b.top, b.right + 2, b.bottom + 1);
  PushColors();
  SetColors(s.NormalFg, s.NormalBg, s.NormalFg, s.NormalBg);
  CursorOff();
  Box(b.left, b.top, b.right, b.bottom, s.Style, title);
  PushMouse();
  return saved;
}

// Undoes OpenBox in reverse order, mouse first. A saved shape with bit 0x2000 set is the hidden
// cursor, so the kit's flag follows it.
void CloseBox(const Surroundings& saved) {
  MouseRegionsOff();
  PopMouse();
  PopWindow();
  PopColors();
  SetWindow(saved.wmin_x + 1, saved.wmin_y + 1, saved.wmax_x + 1, saved.wmax_y + 1);
  pc::BiosSetCursorPos(saved.cur_row, saved.cur_col);
  pc::BiosSetCursorShape(saved.shape);
  Kit().cursor_on = (saved.shape & 0x2000) == 0;
}

// The box shown instead of an empty list, until Esc or a right click on it.
void EmptyListBox(const ListSettings& s, int width) {
  // Three rows high. "No Files" is centred in the inner width: with width 14 the inner width is
  // 12, (12 - 8) / 2 = 2, so the text starts at left + 3.
  ListRect b{s.Left, s.Top, s.Left + width - 1, s.Top + 2};
  Surroundings saved = OpenBox(b, s, "Press <Esc>");
  Say(b.left + 1 + std::max(b.Inner() - 8, 0) / 2, b.top + 1, "No Files");
  AddMouseRegion(b.left, b.top, b.right, b.bottom, kBoxRegionCode, mev::kRightUp);
  MouseRegionsOn();
  for (;;) {
    EventRec ev;
    WaitEvent(ev);
    // The region reports only a right release, so any mouse event with its code ends the box; for
    // keys only Esc does.
    if (ev.Kind == kMouseEvent ? ev.Code() == kBoxRegionCode : ev.Char() == 27) break;
  }
  CloseBox(saved);
}

bool LeftHeld() {
  return ReadMouse().LeftHeld();
}

// One running list over entries already read. marks_ is null for the pick list, and entries and
// marks must outlive the run. The constructor reads the scroll-mark cells and the bottom frame
// from the screen, so it has to run after OpenBox has drawn the box.
class ListRun {
 public:
  ListRun(const ListRect& box, const ListSettings& s, const EntryList& entries, MarkList* marks)
      : b_(box), entries_(entries), marks_(marks) {
    normal_ = MakeAttr(s.NormalFg, s.NormalBg);
    bar_ = MakeAttr(s.BarFg, s.BarBg);
    // Marks are drawn in foreground 0 on the list's normal background.
    mark_attr_ = MakeAttr(0, s.NormalBg);
    pos_.count = static_cast<int>(entries.size());
    pos_.rows = b_.Rows();
    pos_.box_top = b_.top;
    pos_.box_bottom = b_.bottom;
    under_up_ = ReadCell(b_.right, b_.bottom - 2);
    under_down_ = ReadCell(b_.right, b_.bottom - 1);
    for (int x = b_.left + 1; x < b_.right; ++x) bottom_line_.push_back(ReadCell(x, b_.bottom));
  }

  // The chosen entry, or -1 after Esc.
  int Run(int start) {
    // Callers pass a non-empty list, because clamp needs count of at least 1.
    pos_.cur = std::clamp(start, 0, pos_.count - 1);
    // Centres the start entry: with 9 rows and start 20, first is 16. first is not limited by the
    // count, so rows past the last entry are drawn blank.
    pos_.first = std::max(pos_.cur - pos_.rows / 2, 0);
    Draw();
    AddRegions();
    for (;;) {
      EventRec ev;
      WaitEvent(ev);
      ListInput in = ListInputOf(ev);
      // Stamped here because ListInputOf leaves it 0; double clicks compare these ticks.
      in.tick = pc::BiosTicks();
      // The letter search passes over marked entries.
      ListStep step = StepList(pos_, in, Tag(), [this, &in](int e) {
        return !Marked(e) && StartsWith(Entry(e), static_cast<uint8_t>(in.arg));
      });
      // The mark flips before the new position is taken, as ListStep asks.
      if (step.toggle >= 0 && Tag()) Toggle(step.toggle);
      pos_ = step.pos;
      Draw();
      switch (step.then) {
        case ListThen::kGoOn:
          break;
        case ListThen::kChoose:
          // Enter with nothing marked marks the highlighted entry, so TagFile then returns 1.
          if (Tag() && marks_->empty()) Toggle(pos_.cur);
          return pos_.cur;
        case ListThen::kCancel:
          return -1;
        case ListThen::kHoldUp:
          HoldScroll(ListIntent::kUp, [this] { return PointerAt(b_.right, b_.bottom - 2); });
          break;
        case ListThen::kHoldDown:
          HoldScroll(ListIntent::kDown, [this] { return PointerAt(b_.right, b_.bottom - 1); });
          break;
        case ListThen::kHoldAbove:
          HoldScroll(ListIntent::kUp, [this] { return ReadMouse().row <= b_.top; });
          break;
        case ListThen::kHoldBelow:
          HoldScroll(ListIntent::kDown, [this] { return ReadMouse().row >= b_.bottom; });
          break;
      }
    }
  }

 private:
  bool Tag() const { return marks_ != nullptr; }
  bool Marked(int e) const {
    return Tag() && std::find(marks_->begin(), marks_->end(), e) != marks_->end();
  }
  const ListEntry& Entry(int e) const { return entries_[static_cast<size_t>(e)]; }

  // Row i shows entry first + i; rows past the last entry are filled with blanks. A tag list gives
  // up the row's first cell to the mark column.
  void DrawRow(int i) {
    int e = pos_.first + i;
    int y = b_.top + 1 + i;
    int x = b_.left + 1;
    int width = b_.Inner();
    std::string text;
    if (e < pos_.count) {
      std::string name(Shown(Entry(e)));
      name.resize(std::max(name.size(), static_cast<size_t>(kNameWidth)), ' ');
      text = " " + name + Entry(e).Info;
    }
    if (Tag()) {
      WriteCell(x++, y, MakeCell(e < pos_.count && Marked(e) ? kMarkChar : ' ', mark_attr_));
      --width;
    }
    uint8_t attr = e == pos_.cur ? bar_ : normal_;
    for (int i2 = 0; i2 < width; ++i2) {
      uint8_t ch = i2 < static_cast<int>(text.size()) ? static_cast<uint8_t>(text[i2]) : ' ';
      WriteCell(x + i2, y, MakeCell(ch, attr));
    }
  }

  // The bottom frame line shows the highlighted entry's Linux name where the
  // list shows an alias for it, cut from the left to fit between the corners.
  void DrawRealName() {
    // Puts the saved frame back first, so a longer name shown for the previous entry is erased.
    for (size_t i = 0; i < bottom_line_.size(); ++i)
      WriteCell(b_.left + 1 + static_cast<int>(i), b_.bottom, bottom_line_[i]);
    const std::string& real = Entry(pos_.cur).Real;
    // Nothing is shown when fewer than five cells lie between the corners.
    int room = static_cast<int>(bottom_line_.size()) - 4;  // a frame piece and a blank each side
    if (real.empty() || room < 1) return;
    // At most room characters are kept, between one blank on each side, drawn from two cells past
    // the left corner in the frame's own attribute.
    std::string text = " " + FitLeft(real, std::min(real.size(), static_cast<size_t>(room))) + " ";
    uint8_t attr = CellAttr(bottom_line_.front());
    for (size_t i = 0; i < text.size(); ++i)
      WriteCell(b_.left + 2 + static_cast<int>(i), b_.bottom,
                MakeCell(static_cast<uint8_t>(text[i]), attr));
  }

  void Draw() {
    for (int i = 0; i < pos_.rows; ++i) DrawRow(i);
    DrawRealName();
    // A mark is drawn only where its cell lies below the top frame. Otherwise the saved cell is
    // put back, so the mark disappears once the list reaches that end.
    if (b_.bottom - 2 > b_.top)
      WriteCell(b_.right, b_.bottom - 2,
                pos_.UpShown() ? MakeCell(kUpArrow, CellAttr(under_up_)) : under_up_);
    if (b_.bottom - 1 > b_.top)
      WriteCell(b_.right, b_.bottom - 1,
                pos_.DownShown() ? MakeCell(kDownArrow, CellAttr(under_down_)) : under_down_);
  }

  // Rows report left press and release with codes 1 to rows. The whole-screen region reports moves
  // and the left release, for drags that leave the box.
  void AddRegions() {
    for (int i = 0; i < pos_.rows; ++i)
      AddMouseRegion(b_.left + 1, b_.top + 1 + i, b_.right - 1, b_.top + 1 + i,
                     static_cast<uint16_t>(i + 1), mev::kLeftDown | mev::kLeftUp);
    AddMouseRegion(b_.right, b_.bottom - 2, b_.right, b_.bottom - 2, kUpCode, mev::kLeftDown);
    AddMouseRegion(b_.right, b_.bottom - 1, b_.right, b_.bottom - 1, kDownCode, mev::kLeftDown);
    AddMouseRegion(b_.left, b_.top, b_.right, b_.bottom, kBoxRegionCode, mev::kRightDown);
    AddMouseRegion(1, 1, Con().ScreenCols, Con().ScreenRows, kDragCode, mev::kMove | mev::kLeftUp);
    MouseRegionsOn();
  }

  // Whether the letter search stops at the entry: its shown text starts with
  // c, or, for a directory, the name inside the bracket does.
  static bool StartsWith(const ListEntry& e, uint8_t c) {
    // "\x01[SRC]" is shown as "[SRC]", so it stops for both '[' and 'S'.
    std::string_view shown = Shown(e);
    if (shown.empty()) return false;
    if (UpCaseChar(static_cast<uint8_t>(shown[0])) == c) return true;
    return IsDirEntry(e) && shown.size() > 1 && UpCaseChar(static_cast<uint8_t>(shown[1])) == c;
  }

  // Marks stay in the order they were made; unmarking removes the entry from the middle of the
  // list. Each toggle redraws.
  void Toggle(int e) {
    auto it = std::find(marks_->begin(), marks_->end(), e);
    if (it != marks_->end())
      marks_->erase_at(static_cast<size_t>(it - marks_->begin()));
    else if (!marks_->push_back(e))
      FatalError(kErrNoMemory, "Insufficient Memory [TagItems]");
    Draw();
  }

  static bool PointerAt(int col, int row) {
    MouseNow m = ReadMouse();
    return m.col == col && m.row == row;
  }

  // Steps (one entry a timer tick) while the left button stays held where
  // `there` says.
  template <typename Where>
  void HoldScroll(ListIntent step, Where there) {
    // One step a tick. The inner wait ends early when the button is let go or the pointer leaves
    // the place.
    while (LeftHeld() && there()) {
      pos_ = StepList(pos_, {step}, Tag(), nullptr).pos;
      Draw();
      uint64_t deadline = pc::PcNowMs() + kTickMs;
      while (pc::PcNowMs() < deadline && LeftHeld() && there()) pc::PcWaitUntil(deadline, true);
    }
    // Mouse events queued during the hold are dropped. Because a release may be among them, a
    // release seen here is replayed as kDragEnd so that dragging is cleared.
    DropMouseEvents();
    if (!LeftHeld()) pos_ = StepList(pos_, {ListIntent::kDragEnd}, Tag(), nullptr).pos;
  }

  ListRect b_;
  const EntryList& entries_;
  MarkList* marks_;
  ListPos pos_;
  uint8_t normal_ = 7, bar_ = 0x70, mark_attr_ = 0;
  uint16_t under_up_ = 0, under_down_ = 0;
  std::vector<uint16_t> bottom_line_;  // the frame between the bottom corners
};

// The seed must equal the whole stored name, upper case included; when nothing matches, the list
// starts on entry 0.
int StartEntry(const EntryList& entries, const std::string& seed) {
  if (seed.empty()) return 0;
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].Name == seed) return static_cast<int>(i);
  return 0;
}

// The corners are ordered whatever way they are given. A title longer than the inner width widens
// the box, but not past column 80: Left 11 with a 30-character title gives Right 42.
void SetList(ListSettings& s, int x1, int y1, int x2, int y2, uint8_t style,
             std::string_view title) {
  s.Left = static_cast<uint8_t>(std::min(x1, x2));
  s.Right = static_cast<uint8_t>(std::max(x1, x2));
  s.Top = static_cast<uint8_t>(std::min(y1, y2));
  s.Bottom = static_cast<uint8_t>(std::max(y1, y2));
  s.Style = style;
  s.Title = Cut(title, 80);
  int len = static_cast<int>(s.Title.size());
  if (len > s.Right - s.Left - 1) s.Right = static_cast<uint8_t>(std::min(s.Left + len + 1, 80));
}

void SetColours(ListSettings& s, uint8_t nfg, uint8_t nbg, uint8_t bfg, uint8_t bbg) {
  s.NormalFg = nfg;
  s.NormalBg = nbg;
  s.BarFg = bfg;
  s.BarBg = bbg;
}

// Both clears give their heap share back with the elements.
void DropTagList() {
  PickLists().TagMarks.clear();
  PickLists().TagEntries.clear();
}

std::string WithoutBlanks(std::string_view s) {
  std::string r;
  for (char c : s)
    if (c != ' ') r += c;
  return r;
}

// A directory entry's name without its sort character and brackets.
std::string DirName(const ListEntry& e) {
  std::string_view s = Shown(e);
  if (s.size() >= 2 && s.front() == '[' && s.back() == ']') s = s.substr(1, s.size() - 2);
  return std::string(s);
}

}  // namespace

// Hours above 12 lose 12 and take 'p', so 13:05 shows "01:05p". Noon stays "12" with 'a' and
// midnight shows "00" with 'a'. The year keeps two digits.
std::string SizeDateText(uint32_t size, uint32_t packed_time) {
  pc::DateTime dt = pc::UnpackTime(packed_time);
  int hour = dt.Hour;
  char half = 'a';
  if (hour > 12) {
    hour -= 12;
    half = 'p';
  }
  char buf[48];
  std::snprintf(buf, sizeof buf, "%9lu %02u-%02u-%02u %02d:%02u%c",
                static_cast<unsigned long>(size), static_cast<unsigned>(dt.Month),
                static_cast<unsigned>(dt.Day), static_cast<unsigned>(dt.Year % 100u), hour,
                static_cast<unsigned>(dt.Min), half);
  return buf;
}

namespace {

using LI = ListIntent;

// The keys of both lists. Ctrl-E, Ctrl-X, Ctrl-R, Ctrl-C and Ctrl-A act as
// Up, Down, PgUp, PgDn and Home; scan code 0Fh without a character is Shift-Tab.
constexpr KeyBinding<LI> kListKeys[] = {
    {0, pc::scan::kUp, LI::kUp},
    {0, pc::scan::kTab, LI::kUp},
    {0, pc::scan::kDown, LI::kDown},
    {0, pc::scan::kPgUp, LI::kPageUp},
    {0, pc::scan::kPgDn, LI::kPageDown},
    {0, pc::scan::kHome, LI::kHome},
    {0, pc::scan::kEnd, LI::kEnd},
    {5, 0, LI::kUp},
    {24, 0, LI::kDown},
    {9, 0, LI::kDown},
    {18, 0, LI::kPageUp},
    {3, 0, LI::kPageDown},
    {1, 0, LI::kHome},
    {13, 0, LI::kEnter},
    {27, 0, LI::kEsc},
    {' ', 0, LI::kSpace},
};

// A release comes before a press and a move in one report: it does all they do.
constexpr MouseBinding<LI> kListMouse[] = {
    {kBoxRegionCode, kBoxRegionCode, mev::kRightDown, LI::kEsc},
    {kUpCode, kUpCode, mev::kLeftDown, LI::kArrowUp},
    {kDownCode, kDownCode, mev::kLeftDown, LI::kArrowDown},
    {kDragCode, kDragCode, mev::kLeftUp, LI::kDragEnd},
    {kDragCode, kDragCode, mev::kMove, LI::kDragMove},
    {1, kBoxRegionCode - 1, mev::kLeftUp, LI::kRelease},
    {1, kBoxRegionCode - 1, mev::kLeftDown, LI::kPress},
};

// Counts across midnight: then = kTicksPerDay - 2 and now = 1 gives 3.
uint32_t TicksBetween(uint32_t then, uint32_t now) {
  return (now + pc::kTicksPerDay - then) % pc::kTicksPerDay;
}

// Stops on the last entry; when cur passes the bottom row, the view scrolls by one.
ListPos StepDown(ListPos p) {
  if (p.cur >= p.count - 1) return p;
  ++p.cur;
  if (p.cur >= p.first + p.rows) ++p.first;
  return p;
}

// Stops on entry 0; when cur rises above the top row, the view scrolls up to it.
ListPos StepUp(ListPos p) {
  if (p.cur <= 0) return p;
  --p.cur;
  if (p.cur < p.first) p.first = p.cur;
  return p;
}

// The next entry after the current one where the search stops, wrapping to
// the top; back on the current one when there is none.
ListPos Search(ListPos p, const std::function<bool(int)>& stops) {
  // The loop ends at the latest when the search has wrapped back to the start entry, after count
  // steps.
  const int start = p.cur;
  for (;;) {
    if (p.cur >= p.count - 1)
      p.first = p.cur = 0;
    else
      p = StepDown(p);
    if (p.cur == start || stops(p.cur)) return p;
  }
}

}  // namespace

// Printable characters from '!' to '~' that no key binding takes become letters; space is bound to
// kSpace, so it never searches.
ListInput ListInputOf(const EventRec& ev) {
  ListInput in;
  in.intent = EventIntent(ev, kListKeys, kListMouse, LI::kNone);
  if (ev.Kind == kMouseEvent) {
    // A move carries the pointer's screen row, and every other mouse event carries its region
    // code.
    in.arg = in.intent == LI::kDragMove ? ev.Row() : ev.Code();
  } else if (in.intent == LI::kNone && ev.Char() >= 0x21 && ev.Char() <= 0x7E) {
    in.intent = LI::kLetter;
    in.arg = UpCaseChar(ev.Char());
  }
  return in;
}

// Pure: the caller applies the toggle and the then action. With a null stops, letters leave the
// position unchanged.
ListStep StepList(const ListPos& pos, const ListInput& in, bool tag,
                  const std::function<bool(int)>& stops) {
  ListStep r{pos};
  ListPos& p = r.pos;
  switch (in.intent) {
    case LI::kNone:
      break;
    case LI::kUp:
      p = StepUp(p);
      break;
    case LI::kDown:
      p = StepDown(p);
      break;
    case LI::kPageUp:
      // One step at a time, so a page stops at either end instead of overshooting it.
      for (int i = 0; i < p.rows; ++i) p = StepUp(p);
      break;
    case LI::kPageDown:
      for (int i = 0; i < p.rows; ++i) p = StepDown(p);
      break;
    case LI::kHome:
      p.first = p.cur = 0;
      break;
    case LI::kEnd:
      while (p.cur < p.count - 1) p = StepDown(p);
      break;
    case LI::kSpace:
      // Space marks the entry in a tag list, then moves down.
      if (tag) r.toggle = p.cur;
      p = StepDown(p);
      break;
    case LI::kEnter:
      r.then = ListThen::kChoose;
      break;
    case LI::kEsc:
      r.then = ListThen::kCancel;
      break;
    case LI::kLetter:
      if (stops) p = Search(p, stops);
      break;
    case LI::kArrowUp:
      // A press on a mark that is not shown does nothing.
      if (p.UpShown()) r.then = ListThen::kHoldUp;
      break;
    case LI::kArrowDown:
      if (p.DownShown()) r.then = ListThen::kHoldDown;
      break;
    case LI::kDragMove:
      // Only a drag that began with a press on a row scrolls, once the pointer reaches the top
      // frame row or the bottom frame row.
      if (!p.dragging) break;
      if (in.arg <= p.box_top)
        r.then = ListThen::kHoldAbove;
      else if (in.arg >= p.box_bottom)
        r.then = ListThen::kHoldBelow;
      break;
    case LI::kDragEnd:
      p.dragging = false;
      break;
    case LI::kPress:
    case LI::kRelease: {
      // The row is counted from 1, so with first 10 a press on row 3 is entry 12. Rows below the
      // last entry are ignored.
      const int e = p.first + in.arg - 1;
      if (in.arg < 1 || e >= p.count) break;
      p.cur = e;
      // Press starts a drag and a release ends it; a press highlights the entry without toggling
      // it.
      p.dragging = in.intent == LI::kPress;
      if (in.intent == LI::kPress) break;
      // A double click: a second release on the same entry within five ticks.
      constexpr uint32_t kDoubleClickTicks = 5;
      const bool twice =
          e == p.last_release && TicksBetween(p.last_release_tick, in.tick) <= kDoubleClickTicks;
      // After a double click the first release is forgotten, so a third release starts a new pair.
      p.last_release = twice ? -1 : e;
      p.last_release_tick = in.tick;
      // Each release flips the mark, so the two releases of a double click leave the mark as it
      // was before the choice.
      if (tag) r.toggle = e;
      if (twice) r.then = ListThen::kChoose;
      break;
    }
  }
  return r;
}

// Sets where the pick list opens and its title; the settings persist between calls.
void PickWindow(int x1, int y1, int x2, int y2, uint8_t style, std::string_view title) {
  SetList(PickLists().PickSet, x1, y1, x2, y2, style, title);
}

void TagWindow(int x1, int y1, int x2, int y2, uint8_t style, std::string_view title) {
  SetList(PickLists().TagSet, x1, y1, x2, y2, style, title);
}

void PickColors(uint8_t normal_fg, uint8_t normal_bg, uint8_t bar_fg, uint8_t bar_bg) {
  SetColours(PickLists().PickSet, normal_fg, normal_bg, bar_fg, bar_bg);
}

void TagColors(uint8_t normal_fg, uint8_t normal_bg, uint8_t bar_fg, uint8_t bar_bg) {
  SetColours(PickLists().TagSet, normal_fg, normal_bg, bar_fg, bar_bg);
}

// The mask's directory is resolved to its real path when it can be, and given a trailing slash.
// PickRec is reset before the list opens, so Esc and an empty list leave it zeroed.
std::string PickFile(std::string_view request) {
  const ListSettings& s = PickLists().PickSet;
  Options o = ParseRequest(request);
  std::string dir, name, ext;
  pc::FSplit(o.mask, &dir, &name, &ext);
  std::string prefix;
  if (!dir.empty()) {
    std::string real;
    prefix = pc::DosRealPath(dir, &real) == 0 ? real : dir;
    if (prefix.back() != '/' && prefix.back() != '\\') prefix += '/';
  }
  EntryList entries = ReadEntries(o, prefix, name + ext, "[PickFile]");
  PickLists().PickRec = {};
  if (entries.empty()) {
    EmptyListBox(s, 14);
    return {};
  }
  ListRect b = ListBox(s, false, o, static_cast<int>(entries.size()));
  Surroundings saved = OpenBox(b, s, s.Title);
  int chosen = ListRun(b, s, entries, nullptr).Run(StartEntry(entries, o.seed));
  CloseBox(saved);

  std::string result;
  if (chosen >= 0) {
    const ListEntry& e = entries[static_cast<size_t>(chosen)];
    if (IsDirEntry(e)) {
      // A directory's record is filled by hand, because it may not match the mask's attributes.
      result = prefix + WithoutBlanks(DirName(e));
      PickLists().PickRec.Attr = kListDirAttr;
      PickLists().PickRec.Name = WithoutBlanks(DirName(e));
    } else {
      std::string file = WithoutBlanks(Shown(e));
      // NOEXTENSION puts the mask's extension back: with mask "*.TXT", a chosen "README" gives
      // "README.TXT".
      if (o.no_ext) file += ext;
      result = prefix + file;
      // The record is refilled by a search for the chosen name and zeroed when that search fails.
      if (pc::DosFindFirst(result, o.attr, &PickLists().PickRec) != 0) PickLists().PickRec = {};
    }
  }
  return result;
}

uint16_t TagFile(std::string_view request) {
  const ListSettings& s = PickLists().TagSet;
  // A new tag list drops the previous list's entries and marks first.
  DropTagList();
  Options o = ParseRequest(request);
  // The directory part runs up to the last slash or backslash; the rest of the mask is the
  // pattern.
  size_t cut = o.mask.find_last_of("\\/");
  PickLists().TagDir = cut == std::string::npos ? "" : o.mask.substr(0, cut + 1);
  PickLists().TagAttr = o.attr;
  PickLists().TagEntries =
      ReadEntries(o, PickLists().TagDir, o.mask.substr(PickLists().TagDir.size()), "[TagFile]");
  const EntryList& entries = PickLists().TagEntries;
  // The box is sized before the empty check, so the "No Files" box has the width the list would
  // have had.
  ListRect b = ListBox(s, true, o, static_cast<int>(entries.size()));
  if (entries.empty()) {
    EmptyListBox(s, b.right - b.left + 1);
    return 0;
  }
  Surroundings saved = OpenBox(b, s, s.Title);
  int chosen = ListRun(b, s, entries, &PickLists().TagMarks).Run(StartEntry(entries, o.seed));
  CloseBox(saved);
  if (chosen < 0) {
    // Esc clears the marks but keeps the entries until the next TagFile.
    PickLists().TagMarks.clear();
    return 0;
  }
  return static_cast<uint16_t>(PickLists().TagMarks.size());
}

void NextTag(std::string& name) {
  // TagRec and name are cleared first, so with no marks left the caller gets an empty name and a
  // zeroed record.
  PickLists().TagRec = {};
  name.clear();
  if (PickLists().TagMarks.empty()) return;
  int e = PickLists().TagMarks.front();
  PickLists().TagMarks.erase_at(0);
  const ListEntry& entry = PickLists().TagEntries[static_cast<size_t>(e)];
  if (IsDirEntry(entry)) {
    // Names are cut to 12 characters before the record is filled.
    name = Cut(DirName(entry), 12);
    PickLists().TagRec.Attr = kListDirAttr;
    PickLists().TagRec.Name = name;
  } else {
    name = Cut(Shown(entry), 12);
    if (pc::DosFindFirst(PickLists().TagDir + name, PickLists().TagAttr, &PickLists().TagRec) != 0)
      PickLists().TagRec = {};
  }
  // Once the last mark is taken, the entries are dropped as well, giving their heap share back.
  if (PickLists().TagMarks.empty()) PickLists().TagEntries.clear();
}

}  // namespace screens
